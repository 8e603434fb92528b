#include "words/map/IdeaWindowController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "bridge/EngineCall.h"
#include "entry/EntryRenderer.h"
#include "entry/EntryTextView.h"
#include "entry/Style.h"
#include "toolkit/AppServices.h"
#include "toolkit/Fonts.h"
#include "toolkit/Pasteboard.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/UserDefaults.h"
#include "words/HistoryRules.h"
#include "words/SmallControls.h"
#include "words/WordsPalette.h"
#include "words/map/IdeaHooks.h"
#include "words/map/IdeaPaneParts.h"
#include "words/map/LegendBar.h"
#include "words/map/LegendModel.h"
#include "words/map/MapView.h"
#include "words/map/ResultsView.h"
#include "words/map/TrailButton.h"

namespace kivomar::words::idea {
namespace {

constexpr double kDefaultWindowWidth = 1100;
// The width the map keeps beside the detail panel (unless the panel would go below 260).
constexpr double kMapReserve = 320;

// The pane's root: a themed view that tells the controller when the window's zoom reaches it.
class PaneRoot : public ThemedView {
 public:
  using ThemedView::ThemedView;
  std::function<void()> onZoom;
  std::function<void()> onResize;

 protected:
  void zoomChanged() override {
    ThemedView::zoomChanged();
    if (onZoom) onZoom();
  }
  void resizeEvent(QResizeEvent* event) override {
    ThemedView::resizeEvent(event);
    if (onResize) onResize();
  }
};

}  // namespace

IdeaWindowController::IdeaWindowController() : theme_(themeNamed(QStringLiteral("dark"))) {
  for (const QString& id : readSeen()) seen_.insert(id);
  build();
}

IdeaWindowController::~IdeaWindowController() {
  searchField_ = nullptr;
  if (search_) search_->field()->removeEventFilter(this);
  if (panel_) panel_->removeEventFilter(this);
  delete results_;
  if (ownWindow_) {
    delete ownWindow_;
  } else if (root_ && !root_->parent()) {
    delete root_;
  }
}

IdeaWindowController& IdeaWindowController::shared() {
  // Kept until the process ends, like every window controller.
  static auto* controller = new IdeaWindowController;
  return *controller;
}

QWidget* IdeaWindowController::root() const { return root_; }

QWidget* IdeaWindowController::window() const {
  if (ideaHost().window) return ideaHost().window();
  return ownWindow_;
}

// ---- Construction

void IdeaWindowController::build() {
  auto* root = new PaneRoot;
  root_ = root;
  root->setFill(theme_.bg);
  root->setRadius(0);
  root->onZoom = [this] { zoomChanged(); };
  root->onResize = [this] { rootResized(); };

  mapView_ = new MapView;
  top_ = new ThemedView;
  top_->setRadius(0);
  trailBar_ = new ThemedView;
  trailBar_->setRadius(0);
  legend_ = new LegendBar;
  legend_->setRadius(0);
  panel_ = new ThemedView;
  panel_->setRadius(0);

  buildTopBar();
  buildTrailBar();
  buildPanel();

  auto* column = new QWidget;
  column_ = column;
  column->setAutoFillBackground(false);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  columnLayout->addWidget(mapView_, 1);
  // The legend keeps the width in sight and follows a sideways scroll, so its chips stay whole in
  // sight whatever part of a wide map is shown.
  legendHolder_ = new QWidget;
  auto* legendLayout = new QHBoxLayout(legendHolder_);
  legendLayout->setContentsMargins(0, 0, 0, 0);
  legendLayout->setSpacing(0);
  legendLayout->addWidget(legend_, 1);
  legendLayout->addStretch(0);
  columnLayout->addWidget(legendHolder_);
  // The map over the legend's lines. Where both do not fit (a short window, a high zoom), or the
  // map needs more room than the column shows to hold every word of its rings, the column
  // scrolls down and sideways, its scroll bars always at the edges of what is in sight, so no
  // word of the map and no chip of the legend is ever out of reach.
  columnScroll_ = new QScrollArea;
  columnScroll_->setFrameShape(QFrame::NoFrame);
  columnScroll_->setWidgetResizable(true);
  columnScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  columnScroll_->setWidget(column);
  columnScroll_->viewport()->setAutoFillBackground(false);
  columnScroll_->installEventFilter(this);
  legend_->installEventFilter(this);
  connect(columnScroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int x) {
    legendHolder_->layout()->setContentsMargins(x, 0, 0, 0);
  });

  auto* body = new QWidget;
  auto* bodyLayout = new QHBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  bodyLayout->addWidget(columnScroll_, 1);
  bodyLayout->addWidget(panel_);

  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top_);
  layout->addWidget(trailBar_);
  layout->addWidget(body, 1);

  // The splitter is the history pane's: a click without a drag stores nothing.
  auto* handle = new PanelSplitter(root);
  handle->onDrag = [this](double x) { dragPanel(x); };
  handle->onEnd = [this] { endPanelDrag(); };
  handle->onReset = [this] { resetPanelWidth(); };
  splitter_ = handle;
  splitter_->hide();
  panel_->hide();
  trailBar_->hide();

  mapView_->onTap = [this](const IdeaWord& word, bool isCenter) { tapWord(word, isCenter); };
  mapView_->onKey = [this](QKeyEvent* event) { return mapKey(event); };
  mapView_->tipFor = [this](const IdeaWord& word) { return relationText(word); };
  mapView_->onSpeakCenter = [this] { speakCenter(); };
  // Dragging the map moves it in the column where it is larger than what is in sight.
  mapView_->onDrag = [this](QPointF moved) {
    QScrollBar* across = columnScroll_->horizontalScrollBar();
    QScrollBar* down = columnScroll_->verticalScrollBar();
    across->setValue(across->value() - qRound(moved.x()));
    down->setValue(down->value() - qRound(moved.y()));
  };
  // A new size may leave more or fewer words without room: the legend's hint counts them.
  mapView_->onLaidOut = [this] {
    // Laid out anew (a new map, a new size): its centre word in sight once the frames took the
    // map's size.
    QMetaObject::invokeMethod(this, [this] { showMapCentre(); }, Qt::QueuedConnection);
    if (legendLeftOut_ == mapView_->layout().leftOut && legendBlamesWindow_ == mapView_->windowTooSmall()) return;
    if (const QJsonObject* map = currentMap()) rebuildLegend(QJsonObject(*map));
  };

  legend_->onPress = [this](const LegendChip& chip) {
    if (!pressLegendChip(mapView_->filter, chip)) return;
    mapView_->update();
    if (const QJsonObject* map = currentMap()) rebuildLegend(QJsonObject(*map));
  };
  legend_->onReset = [this] {
    resetFilter(mapView_->filter);
    mapView_->update();
    if (const QJsonObject* map = currentMap()) rebuildLegend(QJsonObject(*map));
  };

  results_ = new ResultsPopover(search_);
  results_->list()->onPick = [this](const QString& id) { pickResult(id); };

  updateAutoSpeakButton();
  updateModeButton();
  zoomChanged();
  applyTheme();
}

void IdeaWindowController::buildTopBar() {
  auto* bar = new QHBoxLayout(top_);
  backButton_ = PillButton::make(QStringLiteral("← 查詢歷史"), std::nullopt, [this] { back(); });
  backTitle_ = backButton_->title();
  search_ = new SearchBox;
  search_->setPlaceholder(QStringLiteral("搜尋單字、讀音、中文或英文"));
  modeButton_ = PillButton::make(QStringLiteral("EN"), std::nullopt, [this] { toggleMode(); });
  randomButton_ = PillButton::make(QStringLiteral("🎲 隨機"), QStringLiteral("隨機換一個字"), [this] { randomWord(); });
  autoSpeakButton_ = PillButton::make(QString(), std::nullopt, [this] { toggleAutoSpeak(); });
  bar->addWidget(backButton_);
  bar->addStretch(1);
  // The search box takes the free width up to its full size and gives some back in a narrow
  // window, so the buttons beside it never overlap it.
  bar->addWidget(search_, 1000);
  bar->addWidget(modeButton_);
  bar->addWidget(randomButton_);
  bar->addWidget(autoSpeakButton_);

  // Every edit searches at once; the box's own report after a pause only matters for its clear
  // button, which empties the field without an edit.
  connect(search_->field(), &QLineEdit::textEdited, this, [this] { runSearch(); });
  search_->onChange = [this](const QString& text) {
    if (text.isEmpty()) runSearch();
  };
  searchField_ = search_->field();
  searchField_->installEventFilter(this);
}

void IdeaWindowController::buildTrailBar() {
  trailStack_ = new QHBoxLayout(trailBar_);
  trailStack_->setSpacing(0);
}

void IdeaWindowController::buildPanel() {
  panelHead_ = new ThemedView(panel_);
  panelHead_->setRadius(0);
  auto* head = new QHBoxLayout(panelHead_);
  recenter_ = PillButton::make(QStringLiteral("✦ 以它為中心"), std::nullopt, [this] { recenterTapped(); });
  recenter_->setPrimary(true);
  panelTitle_ = plainLabel(QString(), panelHead_);
  panelTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  closeButton_ = PillButton::make(QStringLiteral("×"), QStringLiteral("收起"), [this] { closePanel(); });
  head->addWidget(recenter_);
  head->addWidget(panelTitle_, 1);
  head->addWidget(closeButton_);

  panelText_ = new entry::EntryTextView(panel_);
  panelText_->setFrameShape(QFrame::NoFrame);
  panelText_->setTextInsets(12, 4);
  panelText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panelText_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  panelText_->viewport()->setAutoFillBackground(false);
  panelText_->onAction = [this](const Action& action) { handleAction(action); };

  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panelHead_);
  layout->addWidget(panelText_, 1);

  borderView_ = new ThemedView(panel_);
  borderView_->setRadius(0);
  borderView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  panel_->installEventFilter(this);
}

void IdeaWindowController::fitColumn() {
  // Measured on the column's whole frame, with the scroll bars counted where they will show, so
  // that a bar coming or going (which resizes the column's view) does not change the outcome.
  if (fittingColumn_) return;
  fittingColumn_ = true;
  const double z = zoomFactor();
  const QSize area = columnScroll_->size();
  const int legend = legend_->sizeHint().height();
  const int least = std::min(static_cast<int>(std::lround(LegendBar::kLeastMap * z)), area.height());
  const int underBar = columnScroll_->horizontalScrollBar()->sizeHint().height();
  // The map takes the room every word of its rings needs (at least what is in sight): where that
  // is more than the column shows, the column scrolls down to the words below and sideways to
  // those beside them (its sideways bar then takes a line of what is in sight).
  int width = area.width();
  QSize need;
  bool wide = false;
  int shown = 0;
  auto measure = [&] {
    shown = std::max(area.height() - legend, least);
    QSizeF room = mapView_->roomFor(QSizeF(width, shown) / z);
    wide = std::lround(room.width() * z) > width;
    if (wide) {
      shown = std::max(area.height() - legend - underBar, least);
      room = mapView_->roomFor(QSizeF(width, shown) / z);
    }
    need = QSize(static_cast<int>(std::lround(room.width() * z)), static_cast<int>(std::lround(room.height() * z)));
  };
  measure();
  if (std::max(need.height(), shown) + legend + (wide ? underBar : 0) > area.height()) {
    width -= columnScroll_->verticalScrollBar()->sizeHint().width();
    measure();
  }
  const int height = std::max(need.height(), shown) + legend;
  if (column_->minimumHeight() != height) column_->setMinimumHeight(height);
  const int columnWidth = wide ? need.width() : 0;
  if (column_->minimumWidth() != columnWidth) column_->setMinimumWidth(columnWidth);
  if (legend_->maximumWidth() != width) legend_->setMaximumWidth(width);
  fittingColumn_ = false;
}

void IdeaWindowController::showMapCentre() {
  if (!mapView_->map()) return;
  const double z = zoomFactor();
  const QPointF centre = mapView_->layout().stage.center() * z;
  const QPoint at = mapView_->pos() + centre.toPoint();
  columnScroll_->ensureVisible(at.x(), at.y(), columnScroll_->viewport()->width() / 2, columnScroll_->viewport()->height() / 2);
}

void IdeaWindowController::zoomChanged() {
  const double z = zoomFactor();
  auto px = [z](double v) { return static_cast<int>(std::lround(v * z)); };
  if (auto* bar = top_->layout()) {
    bar->setContentsMargins(px(14), px(8), px(14), px(8));
    bar->setSpacing(px(10));
  }
  search_->setMinimumWidth(px(140));
  search_->setMaximumWidth(px(260));
  backButton_->setMaximumWidth(px(kBackButtonMaxWidth));
  trailStack_->setContentsMargins(px(14), px(3), px(14), px(3));
  if (auto* head = panelHead_->layout()) {
    head->setContentsMargins(px(12), px(8), px(12), px(8));
    head->setSpacing(px(8));
  }
  panelTitle_->setFont(fonts::system(13 * z));
  for (int i = 0; i < trailStack_->count(); ++i) {
    if (auto* label = qobject_cast<QLabel*>(trailStack_->itemAt(i)->widget())) {
      label->setFont(entry::hiraginoFont(false, 12.5 * z));
    }
  }
  results_->list()->setZoom(z);
  results_->fitList();
  // The back button's title is cut to fit its width at the new size.
  backButton_->setTitle(backTitle_);
  const QFontMetricsF metrics(backButton_->titleFont());
  backButton_->setTitle(metrics.elidedText(backTitle_, Qt::ElideRight, (kBackButtonMaxWidth - 22) * z));
  mapView_->setZoom(z);
  if (sel_) {
    setPanelWidth(fittedPanelWidth());
    renderDetail();
  }
  placeSplitter();
  fitColumn();
}

bool IdeaWindowController::eventFilter(QObject* watched, QEvent* event) {
  // Compared by address only: the filter also sees events while the views are being destroyed.
  if (watched == searchField_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!searchKey(key)) return false;
    key->accept();
    return true;
  }
  // The column's room or the legend's lines changed.
  if ((watched == columnScroll_ && event->type() == QEvent::Resize) ||
      (watched == legend_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))) {
    fitColumn();
  }
  if (watched == panel_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
    borderView_->setGeometry(0, 0, 1, panel_->height());
    borderView_->raise();
    placeSplitter();
  }
  return QObject::eventFilter(watched, event);
}

void IdeaWindowController::rootResized() {
  // A narrower or wider window fits the open panel anew, so the map keeps its share.
  if (sel_) {
    const double width = fittedPanelWidth();
    if (std::abs(width - panelWidth_) >= 0.5) setPanelWidth(width);
  }
  placeSplitter();
}

void IdeaWindowController::placeSplitter() {
  if (!splitter_ || !panel_ || !root_) return;
  if (panel_->isHidden()) return;
  const QPoint at = panel_->mapTo(root_.data(), QPoint(0, 0));
  const int width = static_cast<int>(std::lround(8 * zoomFactor()));
  splitter_->setGeometry(at.x() - width / 2, at.y(), width, panel_->height());
  splitter_->raise();
}

void IdeaWindowController::applyTheme() {
  const CallResult settings = engineCall(QStringLiteral("get_settings"), QJsonObject());
  QString name = QStringLiteral("dark");
  if (settings && settings->isObject()) {
    const QJsonValue value = settings->toObject().value(QStringLiteral("theme"));
    if (value.isString()) name = value.toString();
  }
  theme_ = themeNamed(name);
  if (ideaHost().applyWindowTheme) ideaHost().applyWindowTheme(theme_);
  updateAutoSpeakButton();
  mapView_->setTheme(theme_);
  results_->setTheme(theme_);

  root_->setFill(theme_.bg);
  top_->setFill(theme_.bg);
  top_->setBottomBorder(theme_.border);
  trailBar_->setFill(theme_.bg2);
  trailBar_->setBottomBorder(theme_.border);
  legend_->setFill(theme_.bg2);
  panel_->setFill(theme_.bg);
  panelHead_->setFill(theme_.bg2);
  panelHead_->setBottomBorder(theme_.border);
  setTextColor(panelTitle_, theme_.fgDim);
  for (PillButton* button : {backButton_, modeButton_, randomButton_, autoSpeakButton_, recenter_, closeButton_}) {
    button->setTheme(theme_);
  }
  search_->setTheme(theme_);
  panelText_->tipTheme = theme_;
  QPalette palette = panelText_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, theme_.fg);
  panelText_->setPalette(palette);

  if (!trail_.isEmpty()) {
    if (const QJsonObject* map = currentMap()) {
      // The colours baked into the map's lines and the trail's labels follow with the map set again.
      showMap(QJsonObject(*map));
    }
  }
  if (sel_) renderDetail();
}

// ---- The detail panel's width

double IdeaWindowController::zoomFactor() const {
  return root_ ? static_cast<const ThemedView*>(root_.data())->zoom() : 1.0;
}

double IdeaWindowController::windowWidth() const {
  const QWidget* w = window();
  return w ? w->width() / zoomFactor() : kDefaultWindowWidth;
}

void IdeaWindowController::setPanelWidth(double width) {
  panelWidth_ = width;
  const double z = zoomFactor();
  panel_->setFixedWidth(static_cast<int>(std::lround(width * z)));
  placeSplitter();
}

bool IdeaWindowController::panelBesideMap() const { return panelBesideList(windowWidth(), kMapReserve); }

double IdeaWindowController::fittedPanelWidth() const {
  return detailPanelWidth(windowWidth(), kMapReserve, storedDetailPanelWidth());
}

void IdeaWindowController::dragPanel(double x) {
  const double z = zoomFactor();
  setPanelWidth(draggedPanelWidth(x / z, root_->width() / z, windowWidth(), kMapReserve));
}

void IdeaWindowController::endPanelDrag() { saveDetailPanelWidth(panelWidth_); }

void IdeaWindowController::resetPanelWidth() {
  forgetDetailPanelWidth();
  setPanelWidth(fittedPanelWidth());
}

}  // namespace kivomar::words::idea
