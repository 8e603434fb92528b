/*
 * Turns an engine event's name and JSON payload into a call through a process-wide table of
 * optional hooks. The installed handler runs on the emitting thread and posts a copy of both to
 * the application object; the match by name happens later, in that object's thread. The table has
 * no lock, so filling it and dispatching belong on that one thread.
 */
#include "bridge/EventDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "bridge/EngineCall.h"

namespace kivomar {
namespace {

// Testing first matters: calling an empty std::function throws std::bad_function_call.
template <class F, class... Args>
void call(const F& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

// The member as text when it is one; `fallback` when missing or of another type.
QString textOr(const QJsonObject& payload, const char* key, const QString& fallback) {
  const QJsonValue value = payload.value(QLatin1String(key));
  return value.isString() ? value.toString() : fallback;
}

}  // namespace

EventTargets& eventTargets() {
  static EventTargets targets;
  return targets;
}

void dispatchEngineEvent(const QString& name, const QJsonObject& payload) {
  const EventTargets& t = eventTargets();
  if (name == QLatin1String("lookup")) {
    call(t.showLookup, payload);
  } else if (name == QLatin1String("hide")) {
    call(t.hidePopup);
  } else if (name == QLatin1String("notify")) {
    call(t.postNotification, textOr(payload, "title", QStringLiteral("Kivomar")), textOr(payload, "body", QString()));
  } else if (name == QLatin1String("tooltip")) {
    const QJsonValue text = payload.value(QLatin1String("text"));
    // An empty text is still a text: {"text":""} passes an empty string, while a missing or
    // non-string member passes nullopt.
    call(t.setTrayToolTip, text.isString() ? std::optional<QString>(text.toString()) : std::nullopt);
  } else if (name == QLatin1String("import-progress")) {
    call(t.showImportProgress, payload);
  } else if (name == QLatin1String("dictionaries-changed")) {
    call(t.dictionariesChanged);
  } else if (name == QLatin1String("update-available")) {
    call(t.showUpdateAvailable, textOr(payload, "version", QString()));
  } else if (name == QLatin1String("history-changed")) {
    // The two checks are independent, so one event can reload both; an unset predicate counts as
    // not shown.
    if (t.historyTabShown && t.historyTabShown()) call(t.reloadHistory);
    if (t.popupShown && t.popupShown()) call(t.reloadSideList);
  } else if (name == QLatin1String("cloud-changed")) {
    call(t.renderCloud, payload);
  }
}

void installEngineEventForwarder() {
  setEngineEventHandler([](const QString& name, const QJsonObject& payload) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Queued events of one thread run in the order they were posted.
    QMetaObject::invokeMethod(app, [name, payload] { dispatchEngineEvent(name, payload); }, Qt::QueuedConnection);
  });
}

}  // namespace kivomar
