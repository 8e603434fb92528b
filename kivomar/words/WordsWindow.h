// The words window "Kivomar 查詢歷史 · 突發奇想": a 52-point bar with two tabs, "查詢歷史" (the
// history pane) and "突發奇想" (the word-map pane), and a summary of the history (on the map tab,
// the map's word search in its room, `MapPaneController::barField`); below it one pane at a time
// fills the window. A short window (a large zoom on a small screen) leaves the room of
// the tabs' notes to the panes: the bar is 36 points high, the notes only tool tips. `WordsWindowController` owns the window, its bar, the switch between
// the panes, the window's zoom (stored as "zoom:idea"), a key monitor that gives the history pane
// its shortcuts, and what happens when the window becomes active or closes (closing only hides it).
//
// The panes are controllers of their own; the window makes each on first use and keeps it: the
// history pane (HistoryPane.h) and the map pane from the map's factory (MapPane.h). Each pane's
// `show` selects its tab and brings the window forward. The application uses one shared window
// (`shared`); tests make windows of their own. Main thread only.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "toolkit/Theme.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/WindowZoom.h"
#include "words/MapPane.h"
#include "words/SmallControls.h"

class QKeyEvent;

namespace kivomar {
class WindowPlacement;
}  // namespace kivomar

namespace kivomar::words {

class HistoryWindowController;

class WordsWindowController : public QObject, public Searchable {
  Q_OBJECT
 public:
  enum class Tab { History = 0, Map = 1 };

  WordsWindowController();
  ~WordsWindowController() override;

  // The application's window, made on first use and kept until the process ends.
  static WordsWindowController& shared();
  // The shared window when it has been made, else null (asking makes nothing).
  static WordsWindowController* sharedIfMade();

  QWidget* window() const { return window_; }
  Tab tab() const { return tab_; }
  WindowTab* historyTab() const { return historyTab_; }
  WindowTab* mapTab() const { return mapTab_; }
  QLabel* note() const { return note_; }
  // The map pane's control shown in the bar on the map tab (none until the map tab first shows).
  QWidget* barField() const { return barField_; }
  ThemedView* top() const { return top_; }
  QWidget* container() const { return container_; }
  QWidget* hosted() const { return hosted_; }
  WindowZoom& zoom() const { return *zoom_; }

  // The panes, made on first use.
  HistoryWindowController& history();
  MapPaneController& map();

  // Shows the pane of `tab`; the pane already shown stays where it is.
  void selectTab(Tab tab);
  // Colours the window and its bar.
  void applyTheme(const Theme& theme);
  // The search field of the pane shown becomes the focus.
  void focusSearch() override;
  // Shows the window, raises and activates it.
  void bringForward();
  // True while the window is visible on the history tab (then "history-changed" reloads the list).
  bool showsHistory() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The key monitor: true when the key was taken.
  bool monitorKey(QObject* watched, QKeyEvent* event);
  void windowDidBecomeKey();
  void windowWillClose();
  void zoomChanged(double zoom);
  // The bar's height and the tabs' notes for the window's height.
  void fitBar();
  // Puts the map pane's bar field (`MapPaneController::barField`) into the bar, in the summary's
  // room, the first time the map tab shows.
  void takeBarField();

  QPointer<QWidget> window_;
  WindowTab* historyTab_ = nullptr;
  WindowTab* mapTab_ = nullptr;
  QLabel* note_ = nullptr;
  ThemedView* top_ = nullptr;
  QWidget* container_ = nullptr;
  QWidget* hosted_ = nullptr;
  QPointer<QWidget> barField_;  // the map pane's control in the bar, shown on the map tab
  Tab tab_ = Tab::History;
  Theme theme_;
  WindowZoom* zoom_ = nullptr;
  WindowPlacement* placement_ = nullptr;
  std::unique_ptr<HistoryWindowController> history_;
  std::unique_ptr<MapPaneController> map_;
};

// Whether a window `height` points high is short: its bar leaves out the tabs' notes.
bool shortWordsWindow(qreal height);

// The snapshot mode's "history" preparation: opens the shared words window on the history tab,
// switches its view to the rings for "rings" and to the list for anything else (without storing
// the choice), reloads and shows the first word's detail; for "empty" no word is chosen, and the
// detail panel says what it is for. Returns the window.
QWidget* showHistorySnapshot(const QString& arg);

// Plugs the shared words window into the application: the event dispatcher's "history-changed"
// hooks (the history pane reloads while the window is visible on its history tab; a window never
// opened is not made), the services that open the history and the word map (`openHistory`,
// `openWordMap`) and those that recolour its panes after the settings were stored
// (`applyHistoryTheme`, `applyIdeaTheme`). Called once at launch.
void installWordsWindowHooks();

}  // namespace kivomar::words
