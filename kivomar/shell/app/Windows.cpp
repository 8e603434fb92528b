#include "shell/app/Windows.h"

#include "bridge/EventDispatcher.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardWindow.h"
#include "settings/SettingsWindow.h"
#include "toolkit/AppServices.h"

namespace kivomar {

void installWindows(LaunchEnvironment& env) {
  (void)env;
  AppServices& services = appServices();

  // The settings window: the tray's 設定, and the engine's import, update and account events.
  services.openSettings = [] { settings::SettingsWindowController::shared().show(); };
  settings::installSettingsEventTargets();

  // The usage guide and the setup wizard.
  services.openWelcome = [] { onboarding::WelcomeWindowController::shared().show(); };
  services.openWizard = [] { onboarding::WizardWindowController::shared().show(); };
}

}  // namespace kivomar
