// Engine events to the windows: the process's engine event handler moves every event to the main
// thread, where `dispatchEngineEvent` turns it into one action of the popup, the tray or a window.
//
// The windows plug in through `EventTargets`, a table of hooks that launch fills in (each hook
// reaches its window's shared controller, creating it on first use when the window was never
// opened); tests fill it with recorders. A hook left empty makes its event do nothing, so a window
// that is not built yet costs nothing. Every payload key has a default here, so a malformed payload
// (an empty object) still runs its action.
//
// Threads: `installEngineEventForwarder` and `dispatchEngineEvent` on the main thread only; the
// forwarder itself runs on the engine thread that emitted the event and only queues it.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace kivomar {

struct EventTargets {
  // "lookup": the popup shows the lookup payload.
  std::function<void(const QJsonObject& payload)> showLookup;
  // "hide": the popup hides.
  std::function<void()> hidePopup;
  // "notify": a desktop notification.
  std::function<void(const QString& title, const QString& body)> postNotification;
  // "tooltip": the tray icon's tool tip, or none to remove it.
  std::function<void(const std::optional<QString>& text)> setTrayToolTip;
  // "import-progress", "dictionaries-changed", "update-available": the settings window.
  std::function<void(const QJsonObject& payload)> showImportProgress;
  std::function<void()> dictionariesChanged;
  std::function<void(const QString& version)> showUpdateAvailable;
  // "history-changed": the history pane reloads when the words window is shown on its history
  // tab; the popup's side list reloads, keeping its scroll position, when the popup is shown.
  std::function<bool()> historyTabShown;
  std::function<void()> reloadHistory;
  std::function<bool()> popupShown;
  std::function<void()> reloadSideList;
  // "cloud-changed": the settings window's account section shows the payload.
  std::function<void(const QJsonObject& payload)> renderCloud;
};

// The table the dispatcher uses; launch fills it before the engine starts.
EventTargets& eventTargets();

// Runs the action of one event (exact, case-sensitive names; other names do nothing).
void dispatchEngineEvent(const QString& name, const QJsonObject& payload);

// Makes the process's engine event handler a forwarder that queues every event to the main
// thread, where it reaches `dispatchEngineEvent` in the order its engine thread emitted it. Needs
// the application object; called once at launch, before the engine starts.
void installEngineEventForwarder();

}  // namespace kivomar
