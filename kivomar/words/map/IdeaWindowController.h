// The word-relation map pane ("突發奇想") of the words window: the map of one centre word of the
// engine's word graph with its related words on rings (MapView.h), the trail of centres visited, the
// legend that filters the map (LegendBar.h), the search field with its results, the random word,
// the auto-speak switch and the detail panel with the dictionary entry of the selected word.
//
// `IdeaWindowController::shared()` is the one instance, made on first use and kept for the process.
// It has no window of its own: its `root` view goes into the words window when the window's map tab
// is selected, and everything it needs of that window goes through `ideaHost()` (IdeaHooks.h).
// Without a host it shows the root in a plain window of its own. Speech and the history pane are
// the application's services (toolkit/AppServices.h).
//
// What the words window calls:
//   * `root()` — the view it hosts on the map tab;
//   * `show(lang, id)` — the map tab's button (no arguments), idea links of the popup and the
//     history pane (a word id and its language), the snapshot mode;
//   * `applyTheme()` — after the settings change the theme;
//   * `focusSearch()` — the find command while the map tab shows;
//   * `windowWillClose()` — the window is closing (the results close).
// The window's zoom reaches the pane through its widgets (`root` is zoomable).
//
// The controller's work is split by subject:
//   IdeaWindowController.cpp  construction, layout, zoom and theme; the detail panel's width
//   IdeaLoading.cpp           opening, loading maps (cache, render token), the trail, the back and
//                             language buttons, the map's keys
//   IdeaDetail.cpp            the detail panel: the entry, recording, its links
//   IdeaSearch.cpp            the legend, search and results, random word, speech, seen words
//
// The engine is reached through the engine-call wrapper: "idea_map" asynchronously (a reply is used
// only while no other load started since), "idea_random", "idea_search", "lookup_quiet",
// "lookup_english_quiet", "record_word" and "get_settings" synchronously. User defaults:
// "kivomar.idea.autoSpeak", "kivomar.ideaSeen.v1" and the detail panel's width shared with the history
// pane (SmallControls.h). Main thread only.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "toolkit/Action.h"
#include "toolkit/Theme.h"
#include "words/map/IdeaModel.h"
#include "words/map/IdeaNavigation.h"

class QKeyEvent;
class QLabel;
class QScrollArea;
class QHBoxLayout;
class QWidget;

namespace kivomar {
class PillButton;
class SearchBox;
class ThemedView;
}  // namespace kivomar

namespace kivomar::entry {
class EntryTextView;
}

namespace kivomar::words::idea {

class LegendBar;
class MapView;
class ResultsPopover;
class TrailButton;

// The user-defaults keys of the pane.
inline constexpr char kAutoSpeakKey[] = "kivomar.idea.autoSpeak";
inline constexpr char kSeenKey[] = "kivomar.ideaSeen.v1";
// The most ids the seen list keeps (the newest).
inline constexpr int kSeenLimit = 5000;

class IdeaWindowController : public QObject {
  Q_OBJECT
 public:
  IdeaWindowController();
  ~IdeaWindowController() override;

  // The application's pane, made on first use.
  static IdeaWindowController& shared();

  QWidget* root() const;

  // ---- Opening, loading and the trail

  // Opens the pane: selects the words window's map tab and themes it; a given language replaces
  // the current one; a given word (from another window) becomes the centre and is not recorded;
  // without one the last centre shows again, or a random word the first time.
  void show(const std::optional<QString>& lang = std::nullopt, const std::optional<QString>& id = std::nullopt);
  // Re-reads the theme setting and recolours the pane.
  void applyTheme();
  // Makes the word the centre (a new trail entry unless it already is the last) and loads its map
  // with its detail open.
  void showWord(const QString& id);
  // Shows the map of `id` in the current language, cached or from the engine.
  void loadMap(const QString& id, bool openDetail);
  void presentMap(const QJsonObject& map, bool openDetail);
  void showMap(const QJsonObject& map);
  // The cached map of the current centre, or null.
  const QJsonObject* currentMap() const;
  void updateModeButton();
  // Back one centre; with one centre left, to the history pane.
  void back();
  // Switches between the Japanese and the English map of the centre.
  void toggleMode();
  // Makes the selected word the centre.
  void recenterTapped();
  void closeWindow();
  // Scrolls the column and the map's frame so that the map's centre word stands in the middle of
  // what is in sight (nothing where the map is whole in sight); after every layout of the map.
  void showMapCentre();
  // The find command: the search field takes the focus.
  void focusSearch();
  // The words window is closing.
  void windowWillClose();
  // The keys of the map: Backspace (or Alt+Left) back, Escape closes the detail or the window,
  // "/" to the search field.
  bool mapKey(QKeyEvent* event);

  // ---- Detail panel

  // Opens the panel on `word` (closes it with none); `keepStack` keeps the panel's back stack.
  void showDetail(const std::optional<IdeaWord>& word, bool keepStack = false);
  // Whether the window holds the panel beside the map. A narrower one (a large zoom on a small
  // screen) opens a new centre's map with the panel closed.
  bool panelBesideMap() const;
  void closePanel();
  QString relationText(const IdeaWord& word) const;
  // A click on a link of the panel's entry.
  void handleAction(const Action& action);
  // The panel width while the splitter is dragged to `x` (root coordinates), at its end, and reset.
  void dragPanel(double x);
  void endPanelDrag();
  void resetPanelWidth();

  // ---- Legend

  void rebuildLegend(const QJsonObject& map);

  // ---- Search, random word, speech and seen words

  void runSearch();
  // The search field's keys: Down, Up, Return, Escape. True when handled.
  bool searchKey(QKeyEvent* event);
  void pickResult(const QString& id);
  void randomWord();
  bool autoSpeak() const;
  void toggleAutoSpeak();
  void updateAutoSpeakButton();
  void speakWord(const IdeaWord& word);
  // A click on a map word (or the centre) and on the centre's speaker.
  void tapWord(const IdeaWord& word, bool isCenter);
  void speakCenter();

  // ---- State and views (for the words window and tests)

  const QString& lang() const { return lang_; }
  const IdeaTrail& trail() const { return trail_; }
  const MapCache& cache() const { return cache_; }
  const Theme& theme() const { return theme_; }
  const std::optional<IdeaWord>& selection() const { return sel_; }
  const QList<IdeaWord>& panelStack() const { return panelStack_; }
  const QSet<QString>& seen() const { return seen_; }
  const QSet<QString>& recorded() const { return recorded_; }
  const QSet<QString>& unrecorded() const { return unrecorded_; }
  int renderToken() const { return renderToken_; }

  MapView* mapView() const { return mapView_; }
  SearchBox* search() const { return search_; }
  PillButton* backButton() const { return backButton_; }
  PillButton* modeButton() const { return modeButton_; }
  PillButton* randomButton() const { return randomButton_; }
  PillButton* autoSpeakButton() const { return autoSpeakButton_; }
  ThemedView* trailBar() const { return trailBar_; }
  QList<TrailButton*> trailButtons() const;
  LegendBar* legend() const { return legend_; }
  QScrollArea* columnScroll() const { return columnScroll_; }
  ThemedView* panel() const { return panel_; }
  PillButton* recenterButton() const { return recenter_; }
  QLabel* panelTitle() const { return panelTitle_; }
  entry::EntryTextView* panelText() const { return panelText_; }
  QWidget* splitter() const { return splitter_; }
  ResultsPopover* results() const { return results_; }
  // The window the pane is in: the host's words window, or its own.
  QWidget* window() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void buildTopBar();
  void buildTrailBar();
  void buildPanel();
  void zoomChanged();
  // Gives the column the legend's lines and the map the room every word of its rings needs (at
  // least its least height, at most what the column shows when that is enough), so that the
  // column scrolls where the two do not fit.
  void fitColumn();
  void rootResized();
  void placeSplitter();
  // The panel's width by the shared rule for the window's width now and the stored width.
  double fittedPanelWidth() const;
  // The words window's width in the pane's points (1100 without a window).
  double windowWidth() const;
  double zoomFactor() const;
  void setPanelWidth(double width);
  void renderDetail();
  // Sends the word to the history ("record_word") once per run, unless it came from another window.
  void record(const IdeaWord& word);
  void stopSpeech();
  void jumpTo(int index);
  void markSeen(const QString& id);

  // Views.
  QPointer<ThemedView> root_;
  MapView* mapView_ = nullptr;
  ThemedView* top_ = nullptr;
  ThemedView* trailBar_ = nullptr;
  QHBoxLayout* trailStack_ = nullptr;
  LegendBar* legend_ = nullptr;
  QWidget* column_ = nullptr;  // the map over the legend
  QWidget* legendHolder_ = nullptr;  // the legend's line of the column, the legend kept in sight in it
  QScrollArea* columnScroll_ = nullptr;  // the column, scrolled where the map needs more room than is in sight
  PillButton* autoSpeakButton_ = nullptr;
  PillButton* backButton_ = nullptr;
  PillButton* modeButton_ = nullptr;
  PillButton* randomButton_ = nullptr;
  SearchBox* search_ = nullptr;
  QObject* searchField_ = nullptr;
  ThemedView* panel_ = nullptr;
  ThemedView* panelHead_ = nullptr;
  PillButton* recenter_ = nullptr;
  QLabel* panelTitle_ = nullptr;
  PillButton* closeButton_ = nullptr;
  entry::EntryTextView* panelText_ = nullptr;
  ThemedView* borderView_ = nullptr;
  QWidget* splitter_ = nullptr;
  ResultsPopover* results_ = nullptr;
  QPointer<QWidget> ownWindow_;

  // State.
  Theme theme_;
  QString lang_ = QStringLiteral("ja");
  MapCache cache_;
  IdeaTrail trail_;
  std::optional<IdeaWord> sel_;
  QList<IdeaWord> panelStack_;
  QSet<QString> seen_;
  QSet<QString> recorded_;
  QSet<QString> unrecorded_;
  int renderToken_ = 0;
  double panelWidth_ = 0;  // 0 while the panel is closed
  QString backTitle_;      // the back button's full title (shown cut to its width)
  int legendLeftOut_ = 0;  // the words without room that the legend's hint counts
  bool legendBlamesWindow_ = false;  // and whether it says a larger window would show them
  bool fittingColumn_ = false;
};

}  // namespace kivomar::words::idea
