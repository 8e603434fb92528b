// A fake engine for the front end's tests. While a `FakeBridge` exists it is the engine-call
// function: every call is recorded (method and parameter object) and answered from a script:
// a fixed "ok" value, an error, or a handler per method; a method without a script answers the
// engine's own "unknown method <name>" error. Calls may arrive on any thread (asynchronous calls
// run on the thread pool), so the record is locked.
//
// Events: `emitEvent` passes an event through the engine event callback exactly as the engine
// would (name and compact JSON text), so the process's event handler sees it.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>

#include "bridge/EngineCall.h"
#include "testing/QtPrinters.h"

namespace kivomar::testing {

class FakeBridge {
 public:
  struct Call {
    QString method;
    QJsonObject params;
  };
  using Handler = std::function<CallResult(const QJsonObject& params)>;

  FakeBridge();
  ~FakeBridge();
  FakeBridge(const FakeBridge&) = delete;
  FakeBridge& operator=(const FakeBridge&) = delete;

  // Scripts: the latest one set for a method holds.
  void reply(const QString& method, const QJsonValue& ok);
  void fail(const QString& method, const QString& message);
  void handle(const QString& method, Handler handler);
  // Answers every method that has no script of its own (instead of the unknown-method error).
  void fallback(Handler handler);

  QList<Call> calls() const;
  QList<Call> callsOf(const QString& method) const;
  QStringList methods() const;  // the methods called, in order
  int count(const QString& method) const;
  void clearCalls();

  // Sends an engine event through the event callback, as the engine does.
  static void emitEvent(const QString& name, const QJsonObject& payload = {});

  // How long a test waits at most for something that should happen: long enough for a loaded
  // machine running a sanitizer build, since a wait ends as soon as its condition holds.
  static constexpr int kPatienceMs = 60'000;

  // Runs the event loop until `done` holds or `timeoutMs` of real time pass (for completions of
  // asynchronous calls, which arrive through the thread pool). Returns whether `done` holds.
  static bool waitUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs);

 private:
  char* answer(std::string_view method, std::string_view json);

  mutable std::mutex mutex_;
  QList<Call> calls_;
  QMap<QString, Handler> handlers_;
  Handler fallback_;
};

}  // namespace kivomar::testing
