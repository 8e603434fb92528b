#include "shell/app/Windows.h"

#include "bridge/EventDispatcher.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardWindow.h"
#include "settings/SettingsWindow.h"
#include "words/map/IdeaWindowController.h"
#include "toolkit/AppServices.h"

namespace kivomar {
namespace {

// A window controller's search field for the find command.
class FocusSearch final : public Searchable {
 public:
  explicit FocusSearch(std::function<void()> focus) : focus_(std::move(focus)) {}
  void focusSearch() override { focus_(); }

 private:
  std::function<void()> focus_;
};

}  // namespace

void installWindows(LaunchEnvironment& env) {
  AppServices& services = appServices();

  // The settings window: the tray's 設定, and the engine's import, update and account events.
  services.openSettings = [] { settings::SettingsWindowController::shared().show(); };
  settings::installSettingsEventTargets();

  // The usage guide and the setup wizard.
  services.openWelcome = [] { onboarding::WelcomeWindowController::shared().show(); };
  services.openWizard = [] { onboarding::WizardWindowController::shared().show(); };

  // The word map (突發奇想), on a window of its own until the words window hosts it.
  services.openWordMap = [](const QString& id, const QString& language) {
    words::idea::IdeaWindowController::shared().show(language, id);
  };
  services.applyIdeaTheme = [] { words::idea::IdeaWindowController::shared().applyTheme(); };

  // The find command (Ctrl+F) in the windows with a search field.
  env.searchableFor = [](QWidget* window) -> Searchable* {
    static FocusSearch map([] { words::idea::IdeaWindowController::shared().focusSearch(); });
    if (window && window == words::idea::IdeaWindowController::shared().window()) return &map;
    return nullptr;
  };
}

}  // namespace kivomar
