#include "shell/SettingsSnapshot.h"

#include "settings/SettingsWindow.h"
#include "toolkit/Timers.h"

namespace kivomar::settings {

SnapshotKind settingsSnapshotKind() {
  SnapshotKind kind;
  kind.target = [](const QString& arg, const QJsonObject&) -> QWidget* {
    SettingsWindowController& controller = SettingsWindowController::shared();
    controller.show();
    timerService().schedule(kSnapshotPageDelayMs, [arg] {
      SettingsWindowController& c = SettingsWindowController::shared();
      c.selectSettingsPage(c.pageIndex(arg));  // no such page: -1, the first page
    });
    return controller.window();
  };
  return kind;
}

}  // namespace kivomar::settings
