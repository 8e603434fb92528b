// The lookup popup: one floating panel, made once and reused for every lookup, search and action.
//
// `PopupController::shared()` owns the panel and everything in it: the toolbar (side-column,
// "固定", "🔍", history, settings and close buttons), the search bar with its field and completion
// list, the side column of recent lookups, the entry text view and the resize grip. It
//   * shows an engine "lookup" event beside the line that was read (`showLookup`), hides
//     (`hidePopup`), opens as a search box (`openSearchMode`) and warms up at launch (`warmUp`);
//   * renders payloads (`render`) with a back stack that the entry's links push and the back
//     controls pop (`handleAction`, `goBack`);
//   * searches with completions while the user types (`searchTextChanged` …);
//   * keeps its geometry and zoom in the engine's settings: pinned window mode, size, entry zoom,
//     side-column width, zoom and collapse (`setWindowed`, `gripEnded`, `zoomBy`, …).
//
// It reaches the engine only through the engine-call wrapper, plus `popupEngine()` for the two
// direct functions (frame and hidden); speech and the other windows through `appServices()`. An
// engine error never shows: the popup keeps what it shows or falls back to a default.
//
// The application calls `installPopupHooks()` once at launch: the engine event dispatcher's popup
// hooks ("lookup", "hide", "history-changed") and the search hook of `appServices()` then reach the
// shared instance. Everything runs on the main thread.
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "popup/PopupText.h"
#include "popup/SearchViews.h"
#include "popup/SideGeometry.h"
#include "toolkit/Action.h"
#include "toolkit/Theme.h"
#include "toolkit/Timers.h"

class QHBoxLayout;
class QKeyEvent;

namespace kivomar {
class ThemedView;
namespace entry {
class EntryTextView;
}
}  // namespace kivomar

namespace kivomar::popup {

class GlyphButton;
class ElidedLabel;
class FocusMark;
class OverlayScroller;
class PopupPanel;
class ResizeGrip;
class SideColumn;
class PopupController;

// Fills the engine event dispatcher's popup hooks ("lookup", "hide", the side list's reload on
// "history-changed" while the popup is shown) and the popup's application services (`openSearch`,
// `applyPopupSettings`) with the operations of the controller `controller` gives: by default the
// shared one, made on first use.
void installPopupHooks(std::function<PopupController&()> controller = {});

class PopupController : public QObject {
  Q_OBJECT
 public:
  // The process's popup, made on first use and kept until the process ends.
  static PopupController& shared();

  // A popup of its own (tests); reads the settings and the version from the engine.
  PopupController();
  ~PopupController() override;

  // ---- Shown by the application
  // A "lookup" event {"payload", "x", "y", "lineRect"} (engine screen pixels): the payload beside
  // the line, or in the pinned window where it stands.
  void showLookup(const QJsonObject& event);
  // Hides the popup (a pinned window only leaves search mode).
  void hidePopup();
  // Opens the popup as a search box with the last query; a second call closes it.
  void openSearchMode();
  // Renders a sample once, invisibly, so that the first lookup shows without loading delays.
  void warmUp();

  // ---- Panel
  void applyPopupSettings();
  void render(const QJsonObject& payload, bool keepStack);
  // Reads the side list off the main thread: the reply is read on the thread pool and shown when
  // it arrives (unless a newer reload came first). The engine's side list of a long history (every
  // pinned word, then 5000 others) takes longer than a frame to make and read, so no reload (a
  // lookup, the search box opening, a pin or a deletion, "history-changed") waits for it.
  void reloadSideList(bool resetScroll);
  void layoutSide(qreal panelWidth);
  qreal layoutText(qreal panelWidth);
  void refitHeight();
  void reportFrame();
  void closePanel();
  std::optional<QString> fetchWordTip(const QString& lang, const QString& text);

  // ---- Actions and back stack
  void handleAction(const Action& action);
  void lookupSideItem(const SideItem& item);
  void togglePin(const SideItem& item);
  void deleteSideItem(const SideItem& item);
  void goBack();
  bool handleKey(QKeyEvent* event);

  // ---- Window mode, size and zoom
  void windowTapped();
  void setWindowed(bool on, bool show, bool save);
  void scheduleRectSave();
  void gripEnded();
  void zoomBy(double step);
  void toggleSide();
  void resizeSide(qreal x, bool ended);
  void zoomSide(double step);

  // ---- Search mode
  void searchTapped();
  void enterSearchMode();
  void exitSearchMode();
  void focusSearchField();
  void searchTextChanged();
  void updateSuggestions();
  void runSearch(bool record);
  QJsonObject searchPayload(const QString& query);
  void pickSuggestion(qsizetype index);
  void hideSuggestions();
  void searchFor(const QString& text);
  bool handleFieldCommand(FieldCommand command);

  // ---- Toolbar
  void openHistory();
  void openSettings();
  void closeTapped();

  // ---- State and views (for the snapshot mode and tests)
  PopupPanel* panel() const { return panel_; }
  ThemedView* root() const { return root_; }
  ThemedView* toolbar() const { return toolbar_; }
  ElidedLabel* brand() const { return brand_; }
  const QList<GlyphButton*>& buttons() const { return buttons_; }
  GlyphButton* sideButton() const { return sideButton_; }
  GlyphButton* windowButton() const { return windowButton_; }
  GlyphButton* searchButton() const { return searchButton_; }
  ThemedView* searchBar() const { return searchBar_; }
  ThemedView* searchBox() const { return searchBox_; }
  SearchField* field() const { return field_; }
  SuggestList* suggestBox() const { return suggestBox_; }
  SideColumn* side() const { return side_; }
  ResizeGrip* grip() const { return grip_; }
  entry::EntryTextView* text() const { return text_; }
  const Theme& theme() const { return theme_; }
  double zoom() const { return zoom_; }
  qreal width() const { return width_; }
  qreal maxHeight() const { return maxHeight_; }
  const std::optional<QJsonObject>& current() const { return current_; }
  const QList<QJsonObject>& stack() const { return stack_; }
  bool windowed() const { return windowed_; }
  bool sideCollapsed() const { return sideCollapsed_; }
  qreal sideWidth() const { return sideWidth_; }
  bool searching() const { return searching_; }
  const QString& query() const { return query_; }
  const QList<Completion>& suggestions() const { return suggestions_; }
  std::optional<qsizetype> suggestSel() const { return suggestSel_; }
  // Where the last lookup happened (front-end coordinates).
  struct Anchor {
    QPointF point;
    std::optional<QRectF> lineRect;
  };
  const std::optional<Anchor>& anchor() const { return anchor_; }
  // The top of the entry area: under the toolbar, or under the search bar while searching.
  qreal entryTop() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void layoutViews();
  // The search field's font and the completion list at the entry's zoom (the bar's height follows
  // in `layoutViews`).
  void applySearchZoom();
  void applyTheme();
  void showNewPayload(const QJsonObject& payload, bool refit);
  void recordAndShow(const QJsonObject& payload);
  void scrollEntryBy(qreal delta);
  // Shows or hides the completion list and lays the entry out beside it.
  void showSuggestions(bool shown);
  // After the window changed mode with the search box open: the caret back in the field, and the
  // application's inactivity ignored until the window manager has settled.
  void keepTyping();
  // Brings the panel forward with the keyboard in the search field (the field's text untouched).
  void takeKeyboard();
  void setSideButtonState();
  // Holds Escape (`popupKeys()`) exactly while the floating popup shows without the keyboard.
  void holdEscapeWhileShown();
  void setSearchButtonColor();
  void popupHidden();
  void showSideList(const SideList& list, bool resetScroll);

  PopupPanel* panel_ = nullptr;
  ThemedView* root_ = nullptr;
  ResizeGrip* grip_ = nullptr;
  ThemedView* toolbar_ = nullptr;
  entry::EntryTextView* text_ = nullptr;
  OverlayScroller* scroller_ = nullptr;
  FocusMark* textFocusMark_ = nullptr;
  ElidedLabel* brand_ = nullptr;
  QList<GlyphButton*> buttons_;
  Theme theme_;
  double zoom_ = 1;
  OneShotTimer zoomSave_;
  qreal width_ = 420;
  qreal maxHeight_ = 520;
  std::optional<QJsonObject> current_;
  QList<QJsonObject> stack_;
  std::optional<Anchor> anchor_;
  // The frame the last lookup placement gave the panel (none after the search box opened).
  std::optional<QRect> lookupFrame_;
  qreal toolbarHeight_ = 30;
  bool windowed_ = false;
  GlyphButton* windowButton_ = nullptr;
  QHBoxLayout* toolbarRow_ = nullptr;
  OneShotTimer rectSave_;
  // Set while the window is made anew for the other mode with the search box open: the window
  // system calls the application inactive until the new window has the keyboard, which is no
  // reason to close the search box.
  bool windowRebuilt_ = false;
  bool escapeHeld_ = false;
  OneShotTimer focusSettle_;
  SideColumn* side_ = nullptr;
  qreal sideWidth_ = 0;
  GlyphButton* sideButton_ = nullptr;
  bool sideCollapsed_ = false;
  ThemedView* searchBar_ = nullptr;
  ThemedView* searchBox_ = nullptr;
  SearchField* field_ = nullptr;
  SuggestList* suggestBox_ = nullptr;
  GlyphButton* searchButton_ = nullptr;
  bool searching_ = false;
  QString query_;
  QList<Completion> suggestions_;
  std::optional<qsizetype> suggestSel_;
  OneShotTimer searchTimer_;
  int suggestMax_ = 8;
  int searchDelayMs_ = 140;
  // Counts renders, so that a timing tool tip computed late never lands on a newer display.
  quint64 renderSerial_ = 0;
  // Counts side-list reloads, so that an answer that arrives late never replaces a newer list.
  quint64 sideSerial_ = 0;
  // Counts changes of what the popup shows (another payload, hiding; not a zoom's re-render) and
  // requests of a breakdown, so that a breakdown that arrives late never replaces a newer display.
  quint64 shownSerial_ = 0;
  quint64 analyzeSerial_ = 0;
};

}  // namespace kivomar::popup
