#include "app/Windows.h"

#include "bridge/EventDispatcher.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardWindow.h"
#include "settings/SettingsWindow.h"
#include "popup/PopupController.h"
#include "popup/PopupSeams.h"
#include "words/MapPaneHost.h"
#include "words/WordsWindow.h"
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

  // The popup: the engine's "lookup", "hide" and "history-changed" events, the search box of the
  // hot key and the tray, its settings after a save, and what it tells the engine directly.
  popup::installPopupHooks();
  popup::popupEngine().popupHidden = env.popupHidden;
  popup::popupEngine().setPopupFrame = env.setPopupFrame;
  env.warmUpPopup = [] { popup::PopupController::shared().warmUp(); };

  // The settings window: the tray's 設定, and the engine's import, update and account events.
  services.openSettings = [] { settings::SettingsWindowController::shared().show(); };
  settings::installSettingsEventTargets();

  // The usage guide and the setup wizard.
  services.openWelcome = [] { onboarding::WelcomeWindowController::shared().show(); };
  services.openWizard = [] { onboarding::WizardWindowController::shared().show(); };
  // Every window follows the stored settings: what the guide or the wizard stored reaches a settings
  // window already made, what the settings window stored an open guide or wizard.
  services.applySettingsWindow = [] {
    if (settings::SettingsWindowController* window = settings::SettingsWindowController::sharedIfMade()) {
      window->followStoredSettings();
    }
  };
  services.applyOnboardingTheme = [] {
    if (onboarding::WizardWindowController* wizard = onboarding::WizardWindowController::sharedIfMade()) {
      wizard->followStoredSettings();
    }
    if (onboarding::WelcomeWindowController* guide = onboarding::WelcomeWindowController::sharedIfMade()) {
      guide->followStoredSettings();
    }
  };

  // The words window: the history pane and the word map (突發奇想) on its two tabs, opened by the
  // popup's and the guide's links; the history reloads on "history-changed".
  words::installWordMapPane();
  words::installWordsWindowHooks();

  // The find command (Ctrl+F) in the words window: the search field of the tab shown.
  env.searchableFor = [](QWidget* window) -> Searchable* {
    static FocusSearch wordsWindow([] { words::WordsWindowController::shared().focusSearch(); });
    const words::WordsWindowController* shown = words::WordsWindowController::sharedIfMade();
    return window && shown && window == shown->window() ? &wordsWindow : nullptr;
  };
}

void installModeEvents(LaunchEnvironment& env, bool withWindows) {
  if (withWindows) installWindows(env);
  eventTargets().postNotification = env.notify;
  installEngineEventForwarder();
}

}  // namespace kivomar
