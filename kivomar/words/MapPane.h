// The word-map pane ("突發奇想") as the words window sees it. The map is its own controller with its
// own shared instance; the words window takes it from one factory, the first time the map tab or
// an idea link needs it. Until the map is installed with `setMapPaneFactory`, the tab shows an
// empty pane in the theme's background. Main thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "words/SmallControls.h"

namespace kivomar::words {

class WordsWindowController;

class MapPaneController : public Searchable {
 public:
  // The pane's root view, which the words window puts into its content area on the map tab.
  virtual QWidget* root() = 0;
  // Opens the words window on the map tab, in `lang` ("ja" or "en") when given, centred on the
  // word-graph id `id` when given; both absent: the map as it was (the tab's click).
  virtual void show(const std::optional<QString>& id, const std::optional<QString>& lang) = 0;
  // Reads the theme setting and recolours the pane (and the words window).
  virtual void applyTheme() = 0;
  // The words window is closing: transient parts (the results popover) close.
  virtual void windowWillClose() = 0;
  // A control of the pane that the words window shows in its bar, beside the tabs, while the map
  // tab shows: the word search, which has more room there than among the map's buttons. None by
  // default (the pane keeps all its controls).
  virtual QWidget* barField() { return nullptr; }
};

// Makes the map pane for the words window `window` (which owns it).
using MapPaneFactory = std::function<std::unique_ptr<MapPaneController>(WordsWindowController& window)>;

// Installs the map pane's factory; set it before the words window first needs the map.
void setMapPaneFactory(MapPaneFactory factory);
// The installed factory, or the one that makes the empty pane.
MapPaneFactory mapPaneFactory();

}  // namespace kivomar::words
