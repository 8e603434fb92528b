// The history pane of the words window: every word the user looked up, with a search box, a
// language filter, a sort menu, folders, CSV export and clearing, shown as a list in day groups
// (or by count) or as rings around the newest word, and a detail panel with the full dictionary
// entry of the chosen word.
//
// `HistoryWindowController` is the pane's controller; the words window (WordsWindow.h) makes it,
// hosts its `root` and hands it the window's keys. Its work is split by subject:
//   HistoryPane.cpp     construction, opening, theme, list or rings, keys, reloading the list
//   HistoryFolders.cpp  the folder bar, folder operations and the folder menu of a word
//   HistoryActions.cpp  deleting and restoring a word, clearing the history, the CSV export
//   HistoryDetail.cpp   the detail panel: the entry, links, back stack, splitter and width
// The list and the export read the history off the main thread (`engineCallAsync`), so that a
// long history never holds the window up; the other engine calls are short and synchronous
// (`engineCall`). The outcome of an action the user started is reported beside the control that
// started it (ReportBubble.h), with the engine's failures in words the user can act on
// (toolkit/FailureReason.h); the status line under the folders says what holds for the whole list
// (recording switched off, the history unreadable). Main thread only.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "bridge/EngineCall.h"
#include "toolkit/Action.h"
#include "toolkit/FlowRow.h"
#include "toolkit/Theme.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/Timers.h"
#include "words/Folders.h"
#include "words/HistoryList.h"
#include "words/HistoryRules.h"
#include "words/SmallControls.h"

class QKeyEvent;
class QLabel;

namespace kivomar {
class MessageLine;
}  // namespace kivomar

namespace kivomar::entry {
class EntryTextView;
}

namespace kivomar::words {

class ElidedLabel;
class PageColumn;
class ReportBubble;
class RingsPane;
class WordsWindowController;

class HistoryWindowController : public QObject, public Searchable {
  Q_OBJECT
 public:
  explicit HistoryWindowController(WordsWindowController& window);
  ~HistoryWindowController() override;

  // The pane of the shared words window.
  static HistoryWindowController& shared();

  // An inline folder-name edit in progress: renaming a folder, or creating one.
  struct FolderEdit {
    enum class Kind { Rename, Create };
    Kind kind = Kind::Create;
    qint64 id = 0;  // the folder being renamed
    static FolderEdit rename(qint64 id) { return {Kind::Rename, id}; }
    static FolderEdit create() { return {Kind::Create, 0}; }
    bool operator==(const FolderEdit& other) const {
      return kind == other.kind && (kind == Kind::Create || id == other.id);
    }
  };

  // ---- Opening, theme, view mode and keys

  // Opens the words window on this pane, applies the theme, reloads and focuses the search box;
  // says so in the status line when lookups are not being recorded.
  void show();
  // Reads the theme setting ("dark" when it cannot be read) and recolours the pane and the window.
  void applyTheme();
  // Applies the list / rings switch.
  void viewModeChanged();
  // The pane's shortcuts: Escape closes the rings view's detail or else the window; "/" focuses
  // the search box. True when the key was handled.
  bool handleKey(QKeyEvent* event);
  void focusSearch() override;
  // The words window closes: forget the words deleted in it, close the detail.
  void windowWillClose();
  // The history changed elsewhere (the engine's "history-changed" while the pane is shown): the
  // report of the pane's last operation goes, and the list reloads.
  void historyChanged();
  // The window's zoom changed: labels and rows take the new size.
  void zoomChanged(double zoom);
  bool ringsMode() const;
  // Whether the header's controls are folded behind "更多 ▾" (the pane too short for them and the
  // least of the list: a large zoom on a small screen), and whether the user has opened them.
  bool controlsFolded() const { return folded_; }
  bool foldedControlsOpen() const { return foldOpen_; }
  // Opens or closes the folded controls.
  void toggleFoldedControls();
  // Whether the detail panel closes when it shows no word, with its "×" and Escape: in the rings,
  // and in a window too narrow for the list beside it (HistoryRules.h, `panelBesideList`).
  bool panelClosable() const;

  // ---- The list

  // Asks the engine for the list with the current filters; its reply rebuilds the rows, the rings,
  // the folder bar and the window's summary. A failure only shows "無法讀取查詢歷史". The engine
  // answers off the main thread: a reload asked for while one is under way follows it (the earlier
  // reply is then dropped), and `then` runs once the list shows the latest state. While the
  // engine takes a while, the summary says it is reading.
  void reload(std::function<void()> then = {});
  // A reload is under way.
  bool reloading() const { return listAsked_; }
  // Runs the event loop until the list shows the latest state (the snapshot mode, tests).
  void waitForList();
  // A click on row `row` of the list: opens the word's detail (not for a deleted word, nor for
  // the word already shown).
  void rowClicked(int row);
  // Shows the detail of the first word of the list.
  void selectFirstItem();
  // The filters as the next reload sends them.
  HistoryFilter filter() const;

  // ---- Folders

  // The folder bar keeps to its first lines (`kFolderBarLines`): the folders that do not fit there
  // are listed behind "還有 N 個資料夾" (a menu), so a long list of folders leaves the list its
  // rows. The selected folder always shows. Where the pane is short even with the header's
  // controls folded (`foldersFolded`), the bar keeps to one line: the choice and 「資料夾 ▾」.
  void rebuildFolderBar();
  FolderNameField* addFolderNameField(const QString& text, const QString& placeholder,
                                      std::function<void(const QString&)> done);
  // The menu of the folders the bar leaves out; choosing one selects it.
  void openFoldedFolders(PillButton* anchor, const QList<QJsonObject>& folded);
  // Where the pane is short for the list under the header, the bar keeps to one line: the choice
  // (全部單字 or the selected folder) and 「資料夾 ▾」, whose menu (this) lists 全部單字 and every folder,
  // the chosen one ticked, and ＋ 新資料夾.
  void openFolderChoices(PillButton* anchor);
  // Whether the folder bar is on its one line.
  bool foldersFolded() const { return foldersFolded_; }
  // Folds the bar anew at the next turn of the event loop, when its width or zoom changed.
  void refoldFolderBar();
  QMenu* foldedMenu() const { return foldedMenu_; }
  void deleteFolderTapped(qint64 id);
  // Shows the words of folder `id` (none: every word); ends a folder edit and disarms a delete.
  void selectFolder(std::optional<qint64> id);
  // Opens the folder menu of `item` under the button at `button` (global coordinates).
  void openFolderMenu(const QJsonObject& item, const QRect& button);

  // ---- Deleting, restoring, clearing, exporting

  void deleteOrRestore(const QJsonObject& item);
  void clearAll();
  // Writes the whole history (or the selected folder) to a CSV file the user chooses, a page at a
  // time (HistoryExport.h), the status line counting the words written; the button rests meanwhile.
  void exportCSV();
  bool exporting() const { return exportRunning_; }

  // ---- The detail panel

  void showDetail(const std::optional<QJsonObject>& item, bool keepStack);
  void pushDetail(const QJsonObject& item);
  void popDetail();
  void detailAction(const Action& action);
  void ringsPicked(const QJsonObject& item);
  void closePanelTapped();
  void openIdea();
  void splitterDragged(qreal x);
  void saveDetailPanelWidth();
  void splitterReset();
  // The width the header keeps for its controls, in points (the window's zoom taken out).
  qreal reservedWidth() const;
  // The width of the window's content, in points.
  qreal windowWidth() const;
  // The detail panel's width by the shared rule for the window now, in pixels.
  int fittedPanelWidth() const;
  // The panel's width for the entry it shows: as wide as the entry needs within the fitted width
  // (`detailPanelWidth` with the entry's width), the fitted width itself where the user chose one.
  int wantedPanelWidth() const;

  // ---- Parts, for the window and tests

  QWidget* root() const { return root_; }
  SearchBox* search() const { return search_; }
  Segments* langControl() const { return langControl_; }
  MenuPill* sort() const { return sort_; }
  // The status line: what holds for the whole list.
  QLabel* status() const;
  // The report of the last action, beside the control that started it (hidden when there is none).
  ReportBubble* report() const { return report_; }
  PillButton* clearButton() const { return clearButton_; }
  PillButton* exportButton() const { return exportButton_; }
  // "更多 ▾": the folded controls' button (shown only while they are folded).
  PillButton* moreButton() const { return moreButton_; }
  HistoryListView* list() const { return list_; }
  ThemedView* header() const { return header_; }
  // The header over the list or the rings, scrolling as one page where the pane is too short for
  // the whole header and the least height of the list or the rings.
  PageColumn* page() const { return page_; }
  Segments* viewSwitch() const { return viewSwitch_; }
  RingsPane* rings() const { return rings_; }
  ThemedView* panel() const { return panel_; }
  QLabel* panelTitle() const;
  entry::EntryTextView* panelText() const { return panelText_; }
  PillButton* recenter() const { return recenter_; }
  PillButton* closePanel() const { return closePanel_; }
  PanelSplitter* splitter() const { return splitter_; }
  FlowRow* headerControls() const { return headerControls_; }
  FlowRow* folderBar() const { return folderBar_; }
  const QList<QJsonObject>& folders() const { return folders_; }
  const std::optional<qint64>& folder() const { return folder_; }
  const std::optional<qint64>& removeFolderArmed() const { return removeFolderArmed_; }
  const std::optional<FolderEdit>& folderEdit() const { return folderEdit_; }
  FolderMenu* folderPopover() const { return folderPopover_; }
  const QMap<QString, QJsonObject>& deleted() const { return deleted_; }
  const std::optional<QString>& picked() const { return picked_; }
  const std::optional<QJsonObject>& shown() const { return shown_; }
  const QList<QJsonObject>& panelStack() const { return panelStack_; }
  const std::optional<QString>& shownIdea() const { return shownIdea_; }
  int panelWidth() const { return panelWidth_; }
  const Theme& theme() const { return theme_; }
  bool clearArmed() const { return clearArmed_; }
  const QString& query() const { return query_; }
  const QStringList& langs() const { return langs_; }

  // The clock of the list's day titles and times (tests fix it).
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

 private:
  void build();
  // Shows the reply of "list_history" asked for with `f`.
  void showList(const HistoryFilter& f, const CallResult& reply);
  void exportEnded();
  // The status line: a notice (the recording switched off) or the reading failure.
  void setStatus(const QString& text);
  // The outcome of an operation the user made here (clearing, exporting, deleting, restoring, the
  // folders), beside `anchor` (the control that started it) or `at` (a place in the pane's root);
  // the empty text takes the report away. It holds until the user does something else, or the
  // history changes elsewhere (new lookups, a sync, the popup's pins) or the window closes: by then
  // it no longer describes the list under it.
  void reportStatus(const QString& text, const QWidget* anchor);
  void reportStatus(const QString& text, const QRect& at);
  // Where the row of `item` shows its delete button, in the root's coordinates (the list's top
  // where the row is not in sight).
  QRect rowButtonPlace(const QJsonObject& item) const;
  // The folder name field whose Return is being handled (the folder bar without one): where the
  // outcome of naming a folder is reported.
  const QWidget* editedPlace() const;
  void setPanelWidth(int width);
  // The header's controls and folders keep the room they have beside the open panel also while the
  // panel is closed (the rings with no word chosen), so that switching between 清單 and 圓形, or
  // choosing and closing a word in the rings, never moves a button: 清除全部 never lands where a
  // folder pill stood.
  void fitHeaderRoom();
  // Measures the entry just shown in the room the panel may take and gives the panel its width.
  void fitPanelToEntry();
  void placeSplitter();
  // The panel's title bar: the title, "✦ 看它的關聯圖" and "×" on one line where the panel is wide
  // enough, else the title and "×" on the first line and "✦ 看它的關聯圖" under them.
  void fitPanelHead();
  // The least height of the list or the rings under the header before the page scrolls.
  int bodyLeast() const;
  // Folds the header's controls where the pane is too short for all of them over the least of the
  // list or the rings, and shows them again where it is not.
  void fitControls();
  // The search box's grow entry in the header's row `width` pixels wide: 200 points by choice,
  // narrower to share its line only as far as its whole placeholder shows, unless that would cost
  // the header a line.
  void fitSearchGrow(int width);
  // A menu of `folders` under `anchor` that selects the one chosen; with `choices` also 全部單字 and
  // ＋ 新資料夾, the chosen folder ticked.
  QMenu* folderMenuUnder(PillButton* anchor, const QList<QJsonObject>& folders, bool choices);
  // Shows the controls the folding leaves in sight, and the title of "更多 ▾".
  void showFoldedControls();
  // The width of the list's rows on one line, in points.
  qreal listLineWidth() const;
  // The panel closes or shows its placeholder, and offers its "×", as the window's width says.
  void fitPanelToWidth();
  void viewSwitchChanged(int index);
  void refreshListLook();
  HistoryListLook listLook() const;
  void setPicked(const std::optional<QString>& key);
  bool eventFilter(QObject* watched, QEvent* event) override;

  WordsWindowController& window_;

  SearchBox* search_;
  Segments* langControl_;
  MenuPill* sort_;
  MessageLine* status_;
  ReportBubble* report_ = nullptr;
  PillButton* clearButton_;
  PillButton* exportButton_;
  PillButton* moreButton_;
  QWidget* spacer_ = nullptr;
  bool folded_ = false;
  bool foldOpen_ = false;
  bool foldersFolded_ = false;  // the folder bar keeps to one line
  std::optional<FlowGrow> searchGrow_;  // the search box's grow entry in the header's row
  int fullBarHeight_ = 0;       // the folder bar's height in its full form, at its width
  HistoryListView* list_;
  ThemedView* header_;
  PageColumn* page_ = nullptr;
  QWidget* root_;
  Segments* viewSwitch_;
  RingsPane* rings_;
  ThemedView* panel_;
  ThemedView* panelHead_;
  bool headOneLine_ = false;
  bool headPlaced_ = false;
  ThemedView* panelEdge_ = nullptr;
  ElidedLabel* panelTitle_;
  entry::EntryTextView* panelText_;
  int panelWidth_ = 0;
  qreal entryPoints_ = 0;  // the width the shown entry needs, in points (0: not measured)
  std::optional<QString> picked_;
  std::optional<QJsonObject> shown_;
  QList<QJsonObject> panelStack_;
  PillButton* recenter_;
  PillButton* closePanel_;
  std::optional<QString> shownIdea_;
  PanelSplitter* splitter_;
  FlowRow* headerControls_ = nullptr;
  FlowRow* folderBar_;
  QList<QJsonObject> folders_;
  std::optional<qint64> folder_;
  std::optional<qint64> removeFolderArmed_;
  std::optional<FolderEdit> folderEdit_;
  QPointer<FolderMenu> folderPopover_;
  QMap<QString, QJsonObject> deleted_;
  Theme theme_;
  bool clearArmed_ = false;
  QString query_;
  QStringList langs_;

  bool listAsked_ = false;                   // a "list_history" call is under way
  bool listAgain_ = false;                   // the filters changed meanwhile: ask again
  QList<std::function<void()>> afterList_;   // what waits for the list to show the latest state
  OneShotTimer listBusyTimer_;               // says the history is being read when the reply is slow
  std::optional<QString> noteBeforeBusy_;    // the summary that the reading notice stands in for
  bool exportRunning_ = false;
  OneShotTimer clearTimer_;         // disarms the clear button 3 seconds after it was armed
  OneShotTimer folderDeleteTimer_;  // disarms a folder's delete pill 3 seconds after it was armed
  QPointer<PillButton> removeFolderPill_;  // the selected folder's delete pill
  QPointer<FolderNameField> editedField_;   // the name field whose Return is being handled
  QPointer<QMenu> foldedMenu_;             // the menu of the folders the bar leaves out
  int foldedWidth_ = -1;                   // the bar's width and zoom when it last folded
  double foldedZoom_ = 0;
  bool refoldPosted_ = false;
  double zoom_ = 1;
};

}  // namespace kivomar::words
