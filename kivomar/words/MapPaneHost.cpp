// The word map hosted in the words window: the map's shared controller seen through the window's
// map-pane interface, and the window seen through the map's host hooks.
#include "words/MapPaneHost.h"

#include "words/MapPane.h"
#include "words/WordsWindow.h"
#include "words/map/IdeaHooks.h"
#include "words/map/IdeaWindowController.h"

namespace kivomar::words {
namespace {

class IdeaMapPane final : public MapPaneController {
 public:
  QWidget* root() override { return idea::IdeaWindowController::shared().root(); }
  void show(const std::optional<QString>& id, const std::optional<QString>& lang) override {
    idea::IdeaWindowController::shared().show(lang, id);
  }
  void applyTheme() override { idea::IdeaWindowController::shared().applyTheme(); }
  void focusSearch() override { idea::IdeaWindowController::shared().focusSearch(); }
  void windowWillClose() override { idea::IdeaWindowController::shared().windowWillClose(); }
  QWidget* barField() override { return idea::IdeaWindowController::shared().search(); }
};

}  // namespace

void installWordMapPane() {
  setMapPaneFactory([](WordsWindowController&) { return std::make_unique<IdeaMapPane>(); });
  idea::IdeaHost& host = idea::ideaHost();
  host.selectMapTab = [] {
    WordsWindowController& window = WordsWindowController::shared();
    window.selectTab(WordsWindowController::Tab::Map);
    window.bringForward();
  };
  host.applyWindowTheme = [](const Theme& theme) { WordsWindowController::shared().applyTheme(theme); };
  host.window = []() -> QWidget* {
    const WordsWindowController* window = WordsWindowController::sharedIfMade();
    return window ? window->window() : nullptr;
  };
}

}  // namespace kivomar::words
