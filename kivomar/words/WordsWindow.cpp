#include "words/WordsWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

#include "bridge/EventDispatcher.h"
#include "toolkit/Fonts.h"
#include "toolkit/WindowPlacement.h"
#include "words/HistoryPane.h"
#include "words/WordsPalette.h"
#include "toolkit/AppServices.h"

namespace kivomar::words {

namespace {

WordsWindowController* sharedWindow = nullptr;

// The smallest window at zoom 100 %.
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;
// A window shorter than this (points, half the height it opens with) is short.
constexpr qreal kShortHeight = 360;

}  // namespace

bool shortWordsWindow(qreal height) { return height < kShortHeight; }

WordsWindowController& WordsWindowController::shared() {
  // Kept until the process ends, like every window of the application.
  if (!sharedWindow) sharedWindow = new WordsWindowController;
  return *sharedWindow;
}

WordsWindowController* WordsWindowController::sharedIfMade() { return sharedWindow; }

WordsWindowController::WordsWindowController() : theme_(themeNamed(QStringLiteral("dark"))) {
  historyTab_ = new WindowTab(QStringLiteral("🕘"), QStringLiteral("查詢歷史"), QStringLiteral("你查過的單字"));
  mapTab_ = new WindowTab(QStringLiteral("✦"), QStringLiteral("突發奇想"), QStringLiteral("一個字的關聯圖"), true);
  for (WindowTab* t : {historyTab_, mapTab_}) t->setTheme(theme_);
  note_ = new ElidedLabel;
  top_ = new ThemedView;
  container_ = new QWidget;

  window_ = new QWidget(nullptr, Qt::Window);
  window_->setWindowTitle(QStringLiteral("Kivomar 查詢歷史 · 突發奇想"));
  // 1100 × 720, centred the first time, then where the user left it; always inside the screen.
  placement_ = new WindowPlacement(window_, QSize(1100, 720), WindowPlacement::Opening::WhereItWas);
  placement_->setLeastSize(QSize(kMinimumWidth, kMinimumHeight));

  historyTab_->handler = [this] { history().show(); };
  mapTab_->handler = [this] { map().show(std::nullopt, std::nullopt); };
  mapTab_->setToolTip(QStringLiteral("以一個字為中心，展開和它有關的字"));
  historyTab_->setToolTip(historyTab_->note());


  auto* bar = new QHBoxLayout(top_);
  bar->setSpacing(2);
  bar->addWidget(historyTab_, 0, Qt::AlignBottom);
  bar->addWidget(mapTab_, 0, Qt::AlignBottom);
  bar->addSpacing(16);
  bar->addWidget(note_, 1, Qt::AlignVCenter);
  // The summary keeps its room while the map tab hides it: the bar's other items are of fixed
  // size, and the room left free would otherwise be spread between the tabs, moving them apart.
  QSizePolicy notePolicy = note_->sizePolicy();
  notePolicy.setRetainSizeWhenHidden(true);
  note_->setSizePolicy(notePolicy);

  auto* content = new QVBoxLayout(window_);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  content->addWidget(top_);
  content->addWidget(container_, 1);
  auto* hosting = new QVBoxLayout(container_);
  hosting->setContentsMargins(0, 0, 0, 0);
  hosting->setSpacing(0);

  zoom_ = new WindowZoom(window_, QStringLiteral("idea"), this);
  zoom_->setOnZoom([this](double z) { zoomChanged(z); });

  // Through the application's events the controller sees the window's activation and closing,
  // and, as the key monitor, every key of the application (it acts only on keys of this window).
  qApp->installEventFilter(this);
}

WordsWindowController::~WordsWindowController() {
  qApp->removeEventFilter(this);
  history_.reset();
  map_.reset();
  delete window_;
}

HistoryWindowController& WordsWindowController::history() {
  if (!history_) {
    history_ = std::make_unique<HistoryWindowController>(*this);
    history_->root()->setParent(container_);
    history_->root()->hide();
    zoom_->applyZoom();
  }
  return *history_;
}

MapPaneController& WordsWindowController::map() {
  if (!map_) {
    map_ = mapPaneFactory()(*this);
    map_->root()->setParent(container_);
    map_->root()->hide();
    zoom_->applyZoom();
  }
  return *map_;
}

void WordsWindowController::zoomChanged(double z) {
  // The window grows and shrinks with its zoom, as far as its screen allows, and is never narrower
  // than 640 points of its zoom (as far as the screen allows): the list, the map and the detail
  // panel keep the room they have in the smallest window at 100 %.
  placement_->sizeForZoom(z, QSize(zoom_->px(kMinimumWidth), kMinimumHeight));
  fitBar();
  if (auto* bar = qobject_cast<QHBoxLayout*>(top_->layout())) {
    bar->setContentsMargins(zoom_->px(8), zoom_->px(6), zoom_->px(14), 0);
    bar->setSpacing(zoom_->px(2));
  }
  note_->setFont(zoom_->font(fonts::system(12), 12));
  if (history_) history_->zoomChanged(z);
}

void WordsWindowController::fitBar() {
  const bool shortWindow = shortWordsWindow(window_->height() / zoom_->zoom());
  for (WindowTab* tab : {historyTab_, mapTab_}) tab->setNoteShown(!shortWindow);
  top_->setFixedHeight(zoom_->px(shortWindow ? 36 : 52));
}

void WordsWindowController::selectTab(Tab tab) {
  tab_ = tab;
  historyTab_->setCurrent(tab == Tab::History);
  mapTab_->setCurrent(tab == Tab::Map);
  note_->setVisible(tab == Tab::History);
  QWidget* root = tab == Tab::Map ? map().root() : history().root();
  if (tab == Tab::Map) takeBarField();
  if (barField_) barField_->setVisible(tab == Tab::Map);
  if (hosted_ == root) return;
  auto* layout = container_->layout();
  if (hosted_) {
    layout->removeWidget(hosted_);
    hosted_->hide();
  }
  layout->addWidget(root);
  root->show();
  hosted_ = root;
}

void WordsWindowController::takeBarField() {
  if (barField_ || !map_) return;
  QWidget* field = map_->barField();
  auto* bar = qobject_cast<QHBoxLayout*>(top_->layout());
  if (!field || !bar) return;
  barField_ = field;
  // The summary and the field take turns in the room after the tabs; neither keeps it while
  // hidden, and whichever shows fills it, so the tabs stay where they are.
  QSizePolicy notePolicy = note_->sizePolicy();
  notePolicy.setRetainSizeWhenHidden(false);
  note_->setSizePolicy(notePolicy);
  field->setParent(top_);
  bar->addWidget(field, 1, Qt::AlignVCenter);
  // Where the field is as wide as it grows, the room after it stays empty.
  bar->addStretch(0);
}

void WordsWindowController::applyTheme(const Theme& theme) {
  theme_ = theme;
  applyThemePalette(window_, theme);
  top_->setFill(theme.bg2);
  top_->setBottomBorder(theme.border);
  historyTab_->setTheme(theme);
  mapTab_->setTheme(theme);
  QPalette palette = note_->palette();
  palette.setColor(QPalette::WindowText, theme.fgDim);
  note_->setPalette(palette);
}

void WordsWindowController::focusSearch() {
  if (!window_) return;
  if (tab_ == Tab::History) {
    history().focusSearch();
  } else {
    map().focusSearch();
  }
}

void WordsWindowController::bringForward() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

bool WordsWindowController::showsHistory() const {
  return window_ && window_->isVisible() && tab_ == Tab::History;
}

bool WordsWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if (event->type() == QEvent::Resize) fitBar();
    if (event->type() == QEvent::WindowActivate) windowDidBecomeKey();
    if (event->type() == QEvent::Close && window_->isVisible()) windowWillClose();
  }
  if (event->type() == QEvent::KeyPress) return monitorKey(watched, static_cast<QKeyEvent*>(event));
  return false;
}

bool WordsWindowController::monitorKey(QObject* watched, QKeyEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!window_ || !widget || widget->window() != window_) return false;
  // A key travels from the focus up through its parents; look at it once, where it starts.
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == window_ ? widget != focus : widget != window_) return false;
  if (tab_ == Tab::Map) return false;  // the map handles its own keys
  if (qobject_cast<QLineEdit*>(focus)) {
    // A text field is being edited: Escape ends the editing, every other key is the field's.
    if (event->key() != Qt::Key_Escape) return false;
    window_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return history().handleKey(event);
}

void WordsWindowController::windowDidBecomeKey() {
  if (tab_ == Tab::History && history_) history_->reload();
}

void WordsWindowController::windowWillClose() {
  if (history_) history_->windowWillClose();
  if (appServices().stopSpeech) appServices().stopSpeech();
  if (map_) map_->windowWillClose();
}

QWidget* showHistorySnapshot(const QString& arg) {
  HistoryWindowController& pane = HistoryWindowController::shared();
  pane.show();
  pane.viewSwitch()->setSelectedSegment(arg == QLatin1String("rings") ? 1 : 0);
  pane.viewModeChanged();
  pane.reload();
  pane.waitForList();
  if (arg == QLatin1String("empty")) {
    pane.showDetail(std::nullopt, false);
  } else {
    pane.selectFirstItem();
  }
  return WordsWindowController::shared().window();
}

void installWordsWindowHooks() {
  AppServices& services = appServices();
  services.openHistory = [] { HistoryWindowController::shared().show(); };
  services.openWordMap = [](const QString& id, const QString& language) {
    WordsWindowController::shared().map().show(id, language);
  };
  services.applyHistoryTheme = [] { HistoryWindowController::shared().applyTheme(); };
  services.applyIdeaTheme = [] { WordsWindowController::shared().map().applyTheme(); };
  EventTargets& targets = eventTargets();
  targets.historyTabShown = [] {
    const WordsWindowController* window = WordsWindowController::sharedIfMade();
    return window && window->showsHistory();
  };
  targets.reloadHistory = [] { WordsWindowController::shared().history().historyChanged(); };
}

}  // namespace kivomar::words
