/*
 * Keeps one process-wide pane factory and falls back to a plain themed pane while none is set.
 */
#include "words/MapPane.h"

#include "toolkit/ThemedView.h"
#include "words/WordsPalette.h"
#include "words/WordsWindow.h"

namespace kivomar::words {

namespace {

// The map tab until the word map is installed: the theme's background and nothing else.
class EmptyMapPane final : public MapPaneController {
 public:
  explicit EmptyMapPane(WordsWindowController& window) : window_(window), root_(new ThemedView) {}
  // Deleting the root also takes it out of its parent's children, so the pane must go before that
  // parent does.
  ~EmptyMapPane() override { delete root_; }

  QWidget* root() override { return root_; }
  void show(const std::optional<QString>&, const std::optional<QString>&) override {
    window_.selectTab(WordsWindowController::Tab::Map);
    applyTheme();
    window_.bringForward();
  }
  void applyTheme() override {
    const Theme theme = themeFromSettings();
    window_.applyTheme(theme);
    root_->setFill(theme.bg);
  }
  void focusSearch() override {}
  void windowWillClose() override {}

 private:
  WordsWindowController& window_;
  ThemedView* root_;
};

// The local static is built on the first call, so installing works even during static
// initialisation.
MapPaneFactory& installedFactory() {
  static MapPaneFactory factory;
  return factory;
}

}  // namespace

void setMapPaneFactory(MapPaneFactory factory) { installedFactory() = std::move(factory); }

MapPaneFactory mapPaneFactory() {
  // An empty `std::function` tests false, so installing one brings the empty pane back.
  if (installedFactory()) return installedFactory();
  return [](WordsWindowController& window) -> std::unique_ptr<MapPaneController> {
    return std::make_unique<EmptyMapPane>(window);
  };
}

}  // namespace kivomar::words
