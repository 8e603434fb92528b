#include "bridge/EngineCall.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <cstring>
#include <string_view>

#include "common/log.h"

namespace kivomar {
namespace {

constexpr std::string_view kBridgeLog = "kivomar::bridge";

EngineCallFunction g_call;
EngineReleaseFunction g_release;
EngineEventHandler g_handler;

// Reads any JSON value, fragments (a bare number, text, true, null) included: the text is read as
// the only element of an array.
std::expected<QJsonValue, QString> readValue(std::string_view text) {
  QByteArray wrapped;
  wrapped.reserve(static_cast<qsizetype>(text.size()) + 2);
  wrapped.append('[');
  wrapped.append(text.data(), static_cast<qsizetype>(text.size()));
  wrapped.append(']');
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
  if (error.error != QJsonParseError::NoError) return std::unexpected(error.errorString());
  const QJsonArray array = doc.array();
  // "1,2" reads as two elements: that is not one JSON value.
  if (array.size() != 1) return std::unexpected(QStringLiteral("garbage at the end of the document"));
  return array.first();
}

}  // namespace

void setEngineFunctions(EngineCallFunction call, EngineReleaseFunction release) {
  g_call = std::move(call);
  g_release = std::move(release);
}

CallResult readReply(std::string_view reply) {
  auto value = readValue(reply);
  if (!value) return std::unexpected(CallError{value.error()});
  if (!value->isObject()) return std::unexpected(CallError{QStringLiteral("bad result")});
  const QJsonObject envelope = value->toObject();
  if (auto err = envelope.constFind(QStringLiteral("err")); err != envelope.constEnd()) {
    // The text form of the value: a string as it stands, anything else as JSON.
    if (err->isString()) return std::unexpected(CallError{err->toString()});
    QJsonArray holder{*err};
    QByteArray text = QJsonDocument(holder).toJson(QJsonDocument::Compact);
    return std::unexpected(CallError{QString::fromUtf8(text.mid(1, text.size() - 2))});
  }
  if (auto ok = envelope.constFind(QStringLiteral("ok")); ok != envelope.constEnd()) return *ok;
  return QJsonValue(QJsonValue::Null);
}

CallResult engineQuestion(const QString& method, const QJsonObject& params) {
  const QByteArray name = method.toUtf8();
  const QByteArray json = QJsonDocument(params).toJson(QJsonDocument::Compact);
  char* reply = g_call ? g_call(std::string_view(name.constData(), static_cast<size_t>(name.size())),
                                std::string_view(json.constData(), static_cast<size_t>(json.size())))
                       : nullptr;
  CallResult result = std::unexpected(CallError{QStringLiteral("no result")});
  if (reply) {
    result = readReply(std::string_view(reply, std::strlen(reply)));
    if (g_release) g_release(reply);
  }
  return result;
}

CallResult engineCall(const QString& method, const QJsonObject& params) {
  CallResult result = engineQuestion(method, params);
  // Every failure is logged here, once, whatever the caller makes of it: a change that failed and
  // shows nothing on screen still leaves its trace. The parameters are left out (they hold the
  // user's words and addresses).
  if (!result) {
    common::log::warn(kBridgeLog, "engine call {} failed: {}", method.toStdString(), result.error().message.toStdString());
  }
  return result;
}

void engineCallAsync(const QString& method, const QJsonObject& params, QObject* context,
                     std::function<void(CallResult)> completion) {
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([method, params, guard, completion = std::move(completion)]() mutable {
    CallResult result = engineCall(method, params);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Handed to the main thread, which owns the context: it is tested there, where it can only be
    // destroyed by the same thread.
    QMetaObject::invokeMethod(
        app,
        [guard, completion = std::move(completion), result = std::move(result)]() {
          if (guard) completion(result);
        },
        Qt::QueuedConnection);
  });
}

QList<QJsonObject> engineCallList(const QString& method, const QJsonObject& params) {
  CallResult result = engineCall(method, params);
  if (!result || !result->isArray()) return {};
  QList<QJsonObject> list;
  const QJsonArray array = result->toArray();
  list.reserve(array.size());
  for (const QJsonValue& v : array) {
    if (!v.isObject()) return {};
    list.push_back(v.toObject());
  }
  return list;
}

void setEngineEventHandler(EngineEventHandler handler) { g_handler = std::move(handler); }

extern "C" void engineEventCallback(const char* name, size_t name_len, const char* json, size_t json_len) {
  if (!name || !json) return;
  // The engine's buffers live only during this call: both are copied.
  const QString event = QString::fromUtf8(name, static_cast<qsizetype>(name_len));
  const QByteArray payload_bytes(json, static_cast<qsizetype>(json_len));
  const QJsonDocument doc = QJsonDocument::fromJson(payload_bytes);
  const QJsonObject payload = doc.isObject() ? doc.object() : QJsonObject();
  if (g_handler) g_handler(event, payload);
}

std::vector<char32_t> hiraganaFoldedScalars(const QString& text) {
  std::vector<char32_t> out;
  for (char32_t c : text.toUcs4()) out.push_back((c >= 0x30A1 && c <= 0x30F6) ? c - 0x60 : c);
  return out;
}

}  // namespace kivomar
