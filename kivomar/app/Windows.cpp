#include "app/Windows.h"

#include "bridge/EventDispatcher.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardWindow.h"
#include "settings/SettingsWindow.h"
// The popup area joins the application as soon as it is built here (KIVOMAR_HAS_POPUP).
#ifdef KIVOMAR_HAS_POPUP
#include "popup/PopupController.h"
#include "popup/PopupSeams.h"
#endif
#include "words/MapPane.h"
#include "words/WordsWindow.h"
#include "words/map/IdeaHooks.h"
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

// The word map's controller as the words window's map pane.
class WordMapPane final : public words::MapPaneController {
 public:
  QWidget* root() override { return map().root(); }
  void show(const std::optional<QString>& id, const std::optional<QString>& lang) override { map().show(lang, id); }
  void applyTheme() override { map().applyTheme(); }
  void windowWillClose() override { map().windowWillClose(); }
  void focusSearch() override { map().focusSearch(); }

 private:
  static words::idea::IdeaWindowController& map() { return words::idea::IdeaWindowController::shared(); }
};

}  // namespace

void installWindows(LaunchEnvironment& env) {
  AppServices& services = appServices();

#ifdef KIVOMAR_HAS_POPUP
  // The popup: the engine's "lookup", "hide" and "history-changed" events, the search box of the
  // hot key and the tray, its settings after a save, and what it tells the engine directly.
  popup::installPopupHooks();
  popup::popupEngine().popupHidden = env.popupHidden;
  popup::popupEngine().setPopupFrame = env.setPopupFrame;
  env.warmUpPopup = [] { popup::PopupController::shared().warmUp(); };
#endif

  // The settings window: the tray's 設定, and the engine's import, update and account events.
  services.openSettings = [] { settings::SettingsWindowController::shared().show(); };
  settings::installSettingsEventTargets();

  // The usage guide and the setup wizard.
  services.openWelcome = [] { onboarding::WelcomeWindowController::shared().show(); };
  services.openWizard = [] { onboarding::WizardWindowController::shared().show(); };

  // The words window: the history pane and the word map (突發奇想) on its two tabs, opened by the
  // popup's and the guide's links; the history reloads on "history-changed".
  words::setMapPaneFactory([](words::WordsWindowController&) { return std::make_unique<WordMapPane>(); });
  words::idea::IdeaHost& host = words::idea::ideaHost();
  host.selectMapTab = [] {
    words::WordsWindowController& window = words::WordsWindowController::shared();
    window.selectTab(words::WordsWindowController::Tab::Map);
    window.bringForward();
  };
  host.applyWindowTheme = [](const Theme& theme) { words::WordsWindowController::shared().applyTheme(theme); };
  host.window = []() -> QWidget* {
    const words::WordsWindowController* window = words::WordsWindowController::sharedIfMade();
    return window ? window->window() : nullptr;
  };
  words::installWordsWindowHooks();

  // The find command (Ctrl+F) in the words window: the search field of the tab shown.
  env.searchableFor = [](QWidget* window) -> Searchable* {
    static FocusSearch wordsWindow([] { words::WordsWindowController::shared().focusSearch(); });
    const words::WordsWindowController* shown = words::WordsWindowController::sharedIfMade();
    return window && shown && window == shown->window() ? &wordsWindow : nullptr;
  };
}

}  // namespace kivomar
