#include "testing/FakeBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>

#include <cstdlib>
#include <cstring>

namespace kivomar::testing {
namespace {

char* copyOut(const QByteArray& bytes) {
  char* out = static_cast<char*>(std::malloc(static_cast<size_t>(bytes.size()) + 1));
  std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()));
  out[bytes.size()] = '\0';
  return out;
}

QByteArray envelope(const CallResult& result) {
  QJsonObject reply;
  if (result) {
    reply.insert(QStringLiteral("ok"), *result);
  } else {
    reply.insert(QStringLiteral("err"), result.error().message);
  }
  return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

}  // namespace

FakeBridge::FakeBridge() {
  setEngineFunctions([this](std::string_view method, std::string_view json) { return answer(method, json); },
                     [](char* reply) { std::free(reply); });
}

// Calls of `engineCallAsync` still running on the thread pool would answer through this fake after
// it is gone: they finish first, and their completions are delivered (or dropped with their
// context) before the next test.
FakeBridge::~FakeBridge() {
  QThreadPool::globalInstance()->waitForDone(kPatienceMs);
  setEngineFunctions(nullptr, nullptr);
  QCoreApplication::sendPostedEvents();
}

char* FakeBridge::answer(std::string_view method, std::string_view json) {
  const QString name = QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size()));
  const QJsonObject params =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size()))).object();
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({name, params});
    handler = handlers_.value(name, fallback_);
  }
  if (!handler) return copyOut(envelope(std::unexpected(CallError{QStringLiteral("unknown method ") + name})));
  return copyOut(envelope(handler(params)));
}

void FakeBridge::reply(const QString& method, const QJsonValue& ok) {
  handle(method, [ok](const QJsonObject&) -> CallResult { return ok; });
}

void FakeBridge::fail(const QString& method, const QString& message) {
  handle(method, [message](const QJsonObject&) -> CallResult { return std::unexpected(CallError{message}); });
}

void FakeBridge::handle(const QString& method, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_.insert(method, std::move(handler));
}

void FakeBridge::fallback(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

QList<FakeBridge::Call> FakeBridge::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

QList<FakeBridge::Call> FakeBridge::callsOf(const QString& method) const {
  QList<Call> out;
  for (const Call& c : calls()) {
    if (c.method == method) out.push_back(c);
  }
  return out;
}

QStringList FakeBridge::methods() const {
  QStringList out;
  for (const Call& c : calls()) out.push_back(c.method);
  return out;
}

int FakeBridge::count(const QString& method) const { return static_cast<int>(callsOf(method).size()); }

void FakeBridge::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void FakeBridge::emitEvent(const QString& name, const QJsonObject& payload) {
  const QByteArray n = name.toUtf8();
  const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
  engineEventCallback(n.constData(), static_cast<size_t>(n.size()), json.constData(), static_cast<size_t>(json.size()));
}

bool FakeBridge::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace kivomar::testing
