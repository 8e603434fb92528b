#include "words/HistoryPane.h"

#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "bridge/EngineCall.h"
#include "entry/EntryTextView.h"
#include "toolkit/FlowRow.h"
#include "toolkit/Fonts.h"
#include "toolkit/MessageLine.h"
#include "toolkit/UserDefaults.h"
#include "words/Folders.h"
#include "words/HistoryList.h"
#include "words/PageColumn.h"
#include "words/ReportBubble.h"
#include "words/RingsPane.h"
#include "words/WordsPalette.h"
#include "words/WordsWindow.h"

namespace kivomar::words {

namespace {

const QString kHistoryViewKey = QStringLiteral("kivomar.words.historyView");
// The word rows (under a day title) the list keeps under the whole header; where the pane is
// shorter, the header scrolls away above the list.
constexpr int kListLeastRows = 3;
// How long the list may take before the summary says the history is being read.
constexpr int kListBusyMs = 300;

}  // namespace

HistoryWindowController& HistoryWindowController::shared() { return WordsWindowController::shared().history(); }

HistoryWindowController::HistoryWindowController(WordsWindowController& window)
    : window_(window), theme_(themeNamed(QStringLiteral("dark"))) {
  search_ = new SearchBox;
  langControl_ = new Segments({QStringLiteral("全部"), QStringLiteral("日文"), QStringLiteral("英文"), QStringLiteral("漢字")});
  sort_ = MenuPill::make({QStringLiteral("最近查詢"), QStringLiteral("查詢次數")});
  status_ = new MessageLine;
  clearButton_ = PillButton::make(QStringLiteral("清除全部"));
  exportButton_ = PillButton::make(QStringLiteral("匯出 CSV"));
  moreButton_ = PillButton::make(QString(), QStringLiteral("清單或圓形、語言、排序、匯出 CSV、清除全部"));
  list_ = new HistoryListView;
  header_ = new ThemedView;
  root_ = new QWidget;
  viewSwitch_ = new Segments({QStringLiteral("☰ 清單"), QStringLiteral("◎ 圓形")},
                             {QStringLiteral("一列一個單字"), QStringLiteral("最近查的在中央，越外圈越早，每圈順時針")});
  rings_ = new RingsPane;
  panel_ = new ThemedView;
  panelHead_ = new ThemedView;
  panelTitle_ = new ElidedLabel(QStringLiteral("查詢歷史"));
  panelText_ = new entry::EntryTextView;
  recenter_ = PillButton::make(QStringLiteral("✦ 看它的關聯圖"));
  closePanel_ = PillButton::make(QStringLiteral("×"), QStringLiteral("收起"));
  splitter_ = new PanelSplitter;
  folderBar_ = new FlowRow;
  langs_ = {QString(), QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("kanji")};
  build();
}

HistoryWindowController::~HistoryWindowController() {
  if (folderPopover_) {
    folderPopover_->onClose = nullptr;
    folderPopover_->close();
  }
  delete root_;
}

QLabel* HistoryWindowController::status() const { return status_; }
QLabel* HistoryWindowController::panelTitle() const { return panelTitle_; }

void HistoryWindowController::build() {
  // The header: controls, folders, status.
  search_->setPlaceholder(QStringLiteral("搜尋單字、讀音或意思"));
  search_->onChange = [this](const QString& text) {
    query_ = text;
    reload();
  };
  langControl_->onChange = [this](int) {
    showFoldedControls();
    reload();
  };
  sort_->onChange = [this](int) {
    showFoldedControls();
    reload();
  };
  exportButton_->handler = [this] { exportCSV(); };
  clearButton_->handler = [this] { clearAll(); };
  clearButton_->setDanger(true);
  moreButton_->handler = [this] { toggleFoldedControls(); };
  auto* spacer = new QWidget;
  spacer_ = spacer;
  viewSwitch_->setSelectedSegment(userDefaults().value(kHistoryViewKey).toString() == QLatin1String("rings") ? 1 : 0);
  viewSwitch_->onChange = [this](int index) { viewSwitchChanged(index); };

  headerControls_ = new FlowRow;
  headerControls_->setSpacing(8);
  headerControls_->setLineSpacing(8);
  // "更多 ▾" stands right of the search box while the others are folded, and in front of them while
  // they are open.
  for (QWidget* w : {static_cast<QWidget*>(viewSwitch_), static_cast<QWidget*>(search_),
                     static_cast<QWidget*>(moreButton_), static_cast<QWidget*>(langControl_),
                     static_cast<QWidget*>(sort_), spacer, static_cast<QWidget*>(exportButton_),
                     static_cast<QWidget*>(clearButton_)}) {
    w->setParent(headerControls_);
    w->show();
  }
  moreButton_->hide();
  fitSearchGrow(0);
  headerControls_->setGrow(spacer, 0, 0);
  folderBar_->setSpacing(6);
  folderBar_->setLineSpacing(6);
  folderBar_->installEventFilter(this);

  auto* headerStack = new QVBoxLayout(header_);
  headerStack->setContentsMargins(14, 12, 14, 6);
  headerStack->setSpacing(8);
  headerStack->addWidget(headerControls_);
  headerStack->addWidget(folderBar_);
  headerStack->addWidget(status_);
  // The status line takes room only while it says something.
  status_->hide();

  // The list and the rings share the space left of the panel; one of them shows.
  list_->onRowClicked = [this](int row) { rowClicked(row); };
  list_->onFolderButton = [this](const QJsonObject& item, const QRect& button) { openFolderMenu(item, button); };
  list_->onDeleteButton = [this](const QJsonObject& item) { deleteOrRestore(item); };
  rings_->canvas()->onPick = [this](const QJsonObject& item) { ringsPicked(item); };

  // The detail panel: a title bar over the entry.
  recenter_->setPrimary(true);
  recenter_->handler = [this] { openIdea(); };
  recenter_->hide();
  closePanel_->handler = [this] { closePanelTapped(); };
  auto* headRow = new QGridLayout(panelHead_);
  headRow->setContentsMargins(12, 0, 8, 0);
  headRow->setSpacing(8);
  fitPanelHead();
  panelText_->setReadOnly(true);
  panelText_->setFrameShape(QFrame::NoFrame);
  panelText_->setTextInsets(12, 4);
  panelText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panelText_->onAction = [this](const Action& action) { detailAction(action); };
  // No word tips here: they belong to the popup.
  // The entry sits one point in from the panel's left edge, where a line parts it from the list.
  auto* panelColumn = new QVBoxLayout(panel_);
  panelColumn->setContentsMargins(0, 0, 0, 0);
  panelColumn->setSpacing(0);
  panelColumn->addWidget(panelHead_);
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  panelEdge_ = new ThemedView;
  panelEdge_->setFixedWidth(1);
  body->addWidget(panelEdge_);
  body->addWidget(panelText_, 1);
  panelColumn->addLayout(body, 1);
  panel_->hide();
  panel_->installEventFilter(this);

  splitter_->onDrag = [this](qreal x) { splitterDragged(x); };
  splitter_->onEnd = [this] { saveDetailPanelWidth(); };
  splitter_->onReset = [this] { splitterReset(); };

  page_ = new PageColumn(header_);
  page_->addList(list_);
  page_->addBody(rings_);
  page_->leastBody = [this] { return bodyLeast(); };
  page_->beforeLayout = [this] { fitControls(); };
  auto* row = new QHBoxLayout(root_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(page_, 1);
  row->addWidget(panel_);
  splitter_->setParent(root_);
  splitter_->hide();
  report_ = new ReportBubble(root_);
  root_->installEventFilter(this);

  setPanelWidth(0);
  viewModeChanged();
}

// ---- Opening, theme, view mode, keys

void HistoryWindowController::show() {
  window_.selectTab(WordsWindowController::Tab::History);
  applyTheme();
  const CallResult settings = engineCall(QStringLiteral("get_settings"));
  if (settings && settings->isObject()) {
    const QJsonValue record = settings->toObject().value(QLatin1String("recordHistory"));
    if (record.isBool() && !record.toBool()) setStatus(QStringLiteral("目前未記錄查詢歷史，可在設定中開啟。"));
  }
  reload();
  window_.bringForward();
  search_->field()->setFocus(Qt::OtherFocusReason);
}

void HistoryWindowController::applyTheme() {
  const Theme before = theme_;
  theme_ = themeFromSettings();
  window_.applyTheme(theme_);
  rings_->setTheme(theme_);
  panel_->setFill(theme_.bg);
  panel_->setBorder(std::nullopt);
  panelEdge_->setFill(theme_.border);
  panelHead_->setFill(theme_.bg2);
  panelHead_->setBottomBorder(theme_.border);
  setTextColor(panelTitle_, theme_.fgDim);
  header_->setFill(theme_.bg);
  header_->setBottomBorder(theme_.border);
  applyThemePalette(panelText_, theme_);
  search_->setTheme(theme_);
  langControl_->setTheme(theme_);
  viewSwitch_->setTheme(theme_);
  for (PillButton* button :
       {static_cast<PillButton*>(sort_), clearButton_, exportButton_, moreButton_, recenter_, closePanel_}) {
    button->setTheme(theme_);
  }
  rebuildFolderBar();
  setTextColor(status_, theme_.fgDim);
  report_->setTheme(theme_);
  refreshListLook();
  placeSplitter();
  // The panel's entry (or its message) was drawn in the colours of the theme before: drawn again.
  if (theme_ != before && !panel_->isHidden()) showDetail(shown_, true);
}

bool HistoryWindowController::ringsMode() const { return viewSwitch_->selectedSegment() == 1; }

void HistoryWindowController::viewModeChanged() {
  const bool rings = ringsMode();
  list_->setVisible(!rings);
  rings_->setVisible(rings);
  sort_->setEnabled(!rings);  // the rings always order by time
  closePanel_->setVisible(panelClosable());
  if (!shown_) showDetail(std::nullopt, false);
  page_->relayout();
}

bool HistoryWindowController::panelClosable() const {
  return ringsMode() || !panelBesideList(windowWidth(), reservedWidth());
}

void HistoryWindowController::fitPanelToWidth() {
  const bool closable = panelClosable();
  if (closePanel_->isVisibleTo(panelHead_) == closable) return;
  closePanel_->setVisible(closable);
  fitPanelHead();
  if (!shown_) showDetail(std::nullopt, false);
}

void HistoryWindowController::viewSwitchChanged(int index) {
  userDefaults().setValue(kHistoryViewKey, index == 1 ? QStringLiteral("rings") : QStringLiteral("list"));
  viewModeChanged();
  reload();
}

bool HistoryWindowController::handleKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (panelClosable() && shown_) {
      showDetail(std::nullopt, false);
    } else if (window_.window()) {
      window_.window()->close();
    }
    return true;
  }
  const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (event->text() == QLatin1String("/") && held == Qt::NoModifier) {
    focusSearch();
    return true;
  }
  return false;
}

void HistoryWindowController::focusSearch() {
  if (!window_.window()) return;
  search_->field()->setFocus(Qt::ShortcutFocusReason);  // the page scrolls it into sight
}

void HistoryWindowController::windowWillClose() {
  deleted_.clear();
  report_->dismiss();
  showDetail(std::nullopt, false);
}

void HistoryWindowController::zoomChanged(double zoom) {
  const bool changed = zoom != zoom_;
  zoom_ = zoom;
  const WindowZoom& z = window_.zoom();
  status_->setFont(z.font(fonts::system(12), 12));
  panelTitle_->setFont(z.font(fonts::system(12, QFont::DemiBold), 12));
  if (auto* stack = qobject_cast<QVBoxLayout*>(header_->layout())) stack->setSpacing(z.px(8));
  fitHeaderRoom();
  fitPanelHead();
  refreshListLook();
  refoldFolderBar();
  // The entry of the panel is drawn again at the new size (the placeholder too).
  if (changed && panel_->isVisible()) showDetail(shown_, true);
  fitPanelToWidth();
  page_->relayout();
}

void HistoryWindowController::fitSearchGrow(int width) {
  // 200 points by choice, narrowing to 140 to share its line; but not so narrow that it cuts its
  // placeholder (「搜尋單字、…」) where the header has room for the whole one in as many lines.
  const qreal placeholder = search_->placeholderWidth() / search_->zoom();
  const FlowGrow narrow{200, 140};
  const FlowGrow whole{std::max<qreal>(200, placeholder), std::max<qreal>(140, placeholder)};
  const QList<QWidget*> all{viewSwitch_, search_, langControl_, sort_, spacer_, exportButton_, clearButton_};
  const bool roomy = width > 0 && headerControls_->linesAtWidth(width, all, search_, whole) <=
                                      headerControls_->linesAtWidth(width, all, search_, narrow);
  const FlowGrow chosen = roomy ? whole : narrow;
  if (searchGrow_ && searchGrow_->basis == chosen.basis && searchGrow_->min == chosen.min) return;
  searchGrow_ = chosen;
  headerControls_->setGrow(search_, chosen.basis, chosen.min);
}

void HistoryWindowController::reportStatus(const QString& text, const QWidget* anchor) {
  // A folded control reports beside "更多 ▾"; one out of sight otherwise, beside the pane's top.
  if (anchor && !anchor->isVisibleTo(root_) && headerControls_->isAncestorOf(anchor) && moreButton_->isVisibleTo(root_)) {
    anchor = moreButton_;
  }
  const bool seen = anchor && anchor->isVisibleTo(root_);
  reportStatus(text, seen ? QRect(anchor->mapTo(root_, QPoint(0, 0)), anchor->size()) : QRect(0, 0, root_->width(), 0));
}

void HistoryWindowController::reportStatus(const QString& text, const QRect& at) {
  report_->setTheme(theme_);
  report_->report(text, at.intersected(root_->rect()).isEmpty() ? QRect(0, 0, root_->width(), 0) : at);
}

QRect HistoryWindowController::rowButtonPlace(const QJsonObject& item) const {
  const QString key = rowKey(item);
  const QList<HistoryRow>& rows = list_->rows();
  for (int row = 0; row < rows.size(); ++row) {
    if (rows[row].isDay() || rowKey(rows[row].item) != key) continue;
    const QRect button = list_->partRect(row, HistoryListView::Part::DeleteButton);
    if (!list_->isVisibleTo(root_) || !list_->viewport()->rect().intersects(button)) break;
    return QRect(list_->viewport()->mapTo(root_, button.topLeft()), button.size());
  }
  return QRect(list_->mapTo(root_, QPoint(0, 0)), QSize(list_->width(), 0));
}

void HistoryWindowController::historyChanged() {
  report_->dismiss();
  reload();
}

void HistoryWindowController::setStatus(const QString& text) {
  status_->setText(text);
  status_->setVisible(!text.isEmpty());
}

void HistoryWindowController::refreshListLook() { list_->setLook(listLook()); }

HistoryListLook HistoryWindowController::listLook() const {
  HistoryListLook look;
  look.theme = theme_;
  look.zoom = zoom_;
  look.byCount = sort_->indexOfSelectedItem() == 1;
  look.folders = folders_;
  look.empty = emptyListTexts(filter());
  look.now = clock();
  look.picked = picked_;
  return look;
}

// ---- The list

HistoryFilter HistoryWindowController::filter() const {
  HistoryFilter f;
  f.query = query_;
  const int segment = std::max(0, langControl_->selectedSegment());
  f.lang = segment < langs_.size() ? langs_[segment] : QString();
  f.byCount = sort_->indexOfSelectedItem() == 1;
  f.folder = folder_;
  return f;
}

void HistoryWindowController::reload(std::function<void()> then) {
  if (then) afterList_ << std::move(then);
  if (listAsked_) {
    listAgain_ = true;
    return;
  }
  listAsked_ = true;
  const HistoryFilter f = filter();
  QJsonObject request{{"query", f.query}, {"lang", f.lang}, {"sort", f.byCount ? "count" : "recent"}};
  if (f.folder) request.insert(QStringLiteral("folder"), static_cast<qint64>(*f.folder));
  if (!listBusyTimer_.isActive() && !noteBeforeBusy_) {
    listBusyTimer_.start(kListBusyMs, [this] {
      noteBeforeBusy_ = window_.note()->text();
      window_.note()->setText(QStringLiteral("正在讀取查詢歷史…"));
    });
  }
  engineCallAsync(QStringLiteral("list_history"), request, this, [this, f](CallResult reply) {
    listAsked_ = false;
    // The filters or the history changed while the engine read: only the latest state is shown.
    if (listAgain_) {
      listAgain_ = false;
      reload();
      return;
    }
    listBusyTimer_.stop();
    if (noteBeforeBusy_) window_.note()->setText(*std::exchange(noteBeforeBusy_, std::nullopt));
    showList(f, reply);
    if (listAsked_) return;  // a vanished folder asked again
    for (const auto& waiting : std::exchange(afterList_, {})) waiting();
  });
}

void HistoryWindowController::waitForList() {
  if (!listAsked_) return;
  QEventLoop loop;
  afterList_ << [&loop] { loop.quit(); };
  loop.exec();
}

void HistoryWindowController::showList(const HistoryFilter& f, const CallResult& reply) {
  if (!reply || !reply->isObject()) {
    setStatus(QStringLiteral("無法讀取查詢歷史"));
    return;
  }
  const QJsonObject object = reply->toObject();
  folders_ = objectsOf(object.value(QLatin1String("folders")));

  // A selected folder that is gone (deleted here, elsewhere or by a sync): back to every word.
  if (folder_) {
    const bool present = std::any_of(folders_.begin(), folders_.end(), [this](const QJsonObject& entry) {
      return integerOf(entry.value(QLatin1String("id"))) == *folder_;
    });
    if (!present) {
      folder_.reset();
      reload();
      return;
    }
  }
  rebuildFolderBar();

  const QList<QJsonObject> listed = objectsOf(object.value(QLatin1String("items")));
  QList<QJsonObject> items = mergeDeletedWords(listed, deleted_.values(), f);

  // A history longer than the engine lists says so, in the summary and under the rings.
  const qint64 words = integerOf(object.value(QLatin1String("words")));
  const std::optional<qint64> leftOut = wordsLeftOut(listed.size(), words, f);
  window_.note()->setText(summaryNote(words, integerOf(object.value(QLatin1String("lookups"))), leftOut, f.byCount));

  rings_->canvas()->setItems(ringsWords(items), rowKey, ringsEmptyText(f));
  rings_->setLeftOut(leftOut);
  rings_->refreshBar();

  list_->setContents(buildRows(items, f.byCount, clock()), listLook());
  page_->relayout();
}

void HistoryWindowController::setPicked(const std::optional<QString>& key) {
  picked_ = key;
  rings_->canvas()->setSelected(key);
  list_->setPicked(key);
}

void HistoryWindowController::rowClicked(int row) {
  const QList<HistoryRow>& rows = list_->rows();
  if (row < 0 || row >= rows.size() || rows[row].isDay()) return;
  const QJsonObject& item = rows[row].item;
  const QJsonValue deleted = item.value(QLatin1String("deleted"));
  if (deleted.isBool() && deleted.toBool()) return;
  const QString key = rowKey(item);
  if (picked_ == key) return;  // already shown
  setPicked(key);
  showDetail(item, false);
}

void HistoryWindowController::selectFirstItem() {
  for (const HistoryRow& row : list_->rows()) {
    if (row.isDay()) continue;
    setPicked(rowKey(row.item));
    showDetail(row.item, false);
    return;
  }
}

// ---- Layout of the panel and its splitter

void HistoryWindowController::setPanelWidth(int width) {
  panelWidth_ = width;
  panel_->setFixedWidth(std::max(0, width));
  fitHeaderRoom();
  placeSplitter();
}

void HistoryWindowController::fitHeaderRoom() {
  auto* stack = qobject_cast<QVBoxLayout*>(header_->layout());
  if (!stack) return;
  const WindowZoom& z = window_.zoom();
  // In a window that holds the panel beside the list, the header keeps the room the panel may
  // take free at its right, also while the panel is closed or narrower for a short entry. (A
  // narrower window gives the list its whole width whenever no word is shown, in either view.)
  const bool beside = panelBesideList(windowWidth(), reservedWidth());
  const int closed = beside ? std::max(fittedPanelWidth() - std::max(panelWidth_, 0), 0) : 0;
  // The page's scroll bar stands over the right margin when the page scrolls.
  const int right = std::max(z.px(14), page_->scrollBar()->sizeHint().width() + z.px(2));
  stack->setContentsMargins(z.px(14), z.px(12), right + closed, z.px(6));
}

void HistoryWindowController::fitPanelHead() {
  auto* head = qobject_cast<QGridLayout*>(panelHead_->layout());
  if (!head) return;
  const WindowZoom& z = window_.zoom();
  const int gap = z.px(8);
  auto widthOf = [gap](const PillButton* button) { return button->isHidden() ? 0 : gap + button->sizeHint().width(); };
  const int room = panel_->width() - z.px(12 + 8);
  // One line where all fit; else the title and "×" on the first (closer together), "✦ 看它的關聯圖"
  // under them.
  const bool oneLine =
      recenter_->isHidden() || panelTitle_->sizeHint().width() + widthOf(recenter_) + widthOf(closePanel_) <= room;
  if (oneLine != headOneLine_ || !headPlaced_) {
    headOneLine_ = oneLine;
    headPlaced_ = true;
    for (QWidget* w : {static_cast<QWidget*>(panelTitle_), static_cast<QWidget*>(recenter_), static_cast<QWidget*>(closePanel_)}) {
      head->removeWidget(w);
    }
    head->addWidget(panelTitle_, 0, 0);
    if (oneLine) {
      head->addWidget(recenter_, 0, 1);
      head->addWidget(closePanel_, 0, 2);
    } else {
      head->addWidget(closePanel_, 0, 1);
      head->addWidget(recenter_, 1, 0, 1, 2, Qt::AlignLeft);
    }
    head->setColumnStretch(0, 1);
  }
  const int pad = oneLine ? 0 : z.px(6);
  head->setContentsMargins(z.px(12), pad, z.px(8), pad);
  head->setHorizontalSpacing(oneLine ? gap : z.px(4));
  head->setVerticalSpacing(z.px(6));
  const int first = std::max(panelTitle_->sizeHint().height(), closePanel_->isHidden() ? 0 : closePanel_->sizeHint().height());
  panelHead_->setFixedHeight(oneLine ? z.px(34) : 2 * pad + first + head->verticalSpacing() + recenter_->sizeHint().height());
}

void HistoryWindowController::placeSplitter() {
  // The splitter straddles the panel's left edge, over the list and the panel.
  splitter_->setGeometry(panel_->geometry().left() - 4, 0, 8, root_->height());
  splitter_->raise();
}

void HistoryWindowController::fitControls() {
  auto* stack = qobject_cast<QVBoxLayout*>(header_->layout());
  if (!stack || page_->height() <= 0) return;
  const QMargins margins = stack->contentsMargins();
  const int inner = std::max(page_->width() - margins.left() - margins.right(), 1);
  fitSearchGrow(inner);
  const QList<QWidget*> all{viewSwitch_, search_, langControl_, sort_, spacer_, exportButton_, clearButton_};
  // The header with every control shown and the folder bar in its full form, measured at the
  // header's width whatever shows now, so the outcome never depends on itself: its margins, the
  // status line and the gaps between the rows, then the rows.
  const bool status = !status_->isHidden();
  const int others = margins.top() + margins.bottom() + stack->spacing() * (status ? 2 : 1) +
                     (status ? status_->heightForWidth(inner) : 0);
  const int folders = fullBarHeight_ > 0 ? fullBarHeight_ : folderBar_->heightAtWidth(inner);
  // The list's least in either view, so that switching between 清單 and 圓形 never moves a button.
  const int listLeast = list_->dayRowHeight() + kListLeastRows * list_->itemRowHeight(page_->width());
  // First the controls fold behind 更多 ▾; where that is not enough, the folder bar keeps to one line.
  const bool fold = others + headerControls_->heightAtWidth(inner, all) + folders + listLeast > page_->height();
  const bool foldFolders =
      fold && others + headerControls_->heightAtWidth(inner, {search_, moreButton_}) + folders + listLeast > page_->height();
  if (fold != folded_) {
    folded_ = fold;
    foldOpen_ = false;
    showFoldedControls();
  }
  if (foldFolders != foldersFolded_) {
    foldersFolded_ = foldFolders;
    rebuildFolderBar();
  }
}

void HistoryWindowController::toggleFoldedControls() {
  if (!folded_) return;
  foldOpen_ = !foldOpen_;
  showFoldedControls();
  if (foldOpen_) page_->showInHead(clearButton_);
}

void HistoryWindowController::showFoldedControls() {
  const bool shown = !folded_ || foldOpen_;
  for (QWidget* w : {static_cast<QWidget*>(viewSwitch_), static_cast<QWidget*>(langControl_),
                     static_cast<QWidget*>(sort_), spacer_, static_cast<QWidget*>(exportButton_),
                     static_cast<QWidget*>(clearButton_)}) {
    w->setVisible(shown);
  }
  moreButton_->setVisible(folded_);
  const int lang = std::max(0, langControl_->selectedSegment());
  moreButton_->setTitle(foldedControlsTitle(lang < langs_.size() ? languageLabel(langs_[lang]) : QString(),
                                            sort_->indexOfSelectedItem() == 1, foldOpen_));
}

int HistoryWindowController::bodyLeast() const {
  if (ringsMode()) return rings_->leastHeight();
  return list_->dayRowHeight() + kListLeastRows * list_->itemRowHeight(page_->width());
}

bool HistoryWindowController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The folder bar keeps to its lines at its new width.
  if (watched == folderBar_ && type == QEvent::Resize) refoldFolderBar();
  // A narrower or wider window fits the open panel anew, so the list keeps its share; in a window
  // too narrow for both, the panel makes way for the list while it shows no word.
  if (watched == root_ && type == QEvent::Resize) {
    // What the report stood beside has moved.
    report_->dismiss();
    fitPanelToWidth();
    if (panelWidth_ > 0 && !splitter_->dragging()) {
      const int width = wantedPanelWidth();
      if (width != panelWidth_) setPanelWidth(width);
    }
    fitHeaderRoom();
  }
  if (watched == panel_ && type == QEvent::Resize) fitPanelHead();
  if ((watched == panel_ || watched == root_) &&
      (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)) {
    placeSplitter();
  }
  return false;
}

}  // namespace kivomar::words
