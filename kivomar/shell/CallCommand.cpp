#include "shell/CallCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <condition_variable>
#include <mutex>

#include "bridge/EngineCall.h"

namespace kivomar {

std::optional<CallArguments> parseCallArguments(const QStringList& args) {
  if (args.isEmpty()) return std::nullopt;
  CallArguments out;
  out.method = args.first();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (!args[i].startsWith(QLatin1Char('{'))) continue;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(args[i].toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) out.params = doc.object();
    break;
  }
  out.waitSync = args.contains(QStringLiteral("--wait-sync"));
  return out;
}

QString jsonText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      // Numbers as JSON writes them (integers without a fraction).
      const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
      return QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    default:
      return QStringLiteral("null");
  }
}

namespace {

QJsonObject cloudStatus() {
  CallResult r = engineCall(QStringLiteral("cloud_status"));
  return r && r->isObject() ? r->toObject() : QJsonObject();
}

std::optional<double> numberMember(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

void sleepFor(common::Clock& clock, common::Duration d) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  clock.wait_until(lock, cv, clock.now() + d, [] { return false; });
}

// The time of the last sync before the call that asks for one, which the wait compares against.
// It is read before that call: the cloud thread may run the whole pass before the call even
// returns, and a time read afterwards would be that pass's own, which no later status differs from.
// Sync times count whole seconds, so a pass ending in the same second as the last one would leave
// the time as it was: when the last pass ended in the current second, the call waits for the next.
std::optional<double> lastSyncBeforeCall(common::Clock& clock) {
  const std::optional<double> last = numberMember(cloudStatus(), QStringLiteral("lastSyncAt"));
  const int64_t now_ms = clock.wall_ms();
  if (last && static_cast<int64_t>(*last) == now_ms / 1000)
    sleepFor(clock, std::chrono::milliseconds((now_ms / 1000 + 1) * 1000 - now_ms));
  return last;
}

// Waits until the cloud thread has finished a sync after `initial` (the last one before the call),
// or its error has stood past the grace time.
int waitForSync(const std::optional<double>& initial, const std::function<void(const QString&)>& print,
                common::Clock& clock) {
  const common::Instant start = clock.now();
  for (;;) {
    sleepFor(clock, kSyncPollInterval);
    const common::Duration elapsed = clock.now() - start;
    if (elapsed >= kSyncWaitLimit) {
      print(QStringLiteral("timed out"));
      return 1;
    }
    const QJsonObject status = cloudStatus();
    const QJsonValue syncing = status.value(QStringLiteral("syncing"));
    if (syncing.isBool() && syncing.toBool()) continue;
    const std::optional<double> last = numberMember(status, QStringLiteral("lastSyncAt"));
    const bool has_error = status.value(QStringLiteral("lastError")).isString();
    const bool failure = has_error && elapsed > kSyncErrorGrace;
    if (!last && !failure) continue;
    if (failure || !initial || last != initial) {
      print(jsonText(status));
      return failure ? 1 : 0;
    }
  }
}

}  // namespace

QString lockHeldCause(const QString& lockPath) {
  return QStringLiteral("另一個 Kivomar 正在執行，它鎖住了單一執行鎖定檔 %1；"
                        "請先結束它，或讓這次執行使用另一組 XDG_RUNTIME_DIR 與 XDG_DATA_HOME")
      .arg(lockPath);
}

int runCallCommand(const CallArguments& args, const std::function<void(const QString&)>& print, common::Clock& clock,
                   const QString& startProblem) {
  std::optional<double> initial;
  if (args.waitSync) initial = lastSyncBeforeCall(clock);
  CallResult result = engineCall(args.method, args.params);
  if (!result) {
    QString line = QStringLiteral("error: ") + result.error().message;
    if (!startProblem.isEmpty()) line += QStringLiteral(": ") + startProblem;
    print(line);
    return 1;
  }
  print(jsonText(*result));
  if (!args.waitSync) return 0;
  return waitForSync(initial, print, clock);
}

}  // namespace kivomar
