#include "words/map/IdeaWindowController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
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
#include "words/map/IdeaHooks.h"
#include "words/map/LegendBar.h"
#include "words/map/LegendModel.h"
#include "words/map/MapView.h"
#include "words/map/ResultsView.h"
#include "words/map/TrailButton.h"

namespace kivomar::words::idea {
namespace {

const QString kWindowTitle = QStringLiteral("Kivomar 查詢歷史 · 突發奇想");
const QString kNoGraph = QStringLiteral("突發奇想的資料檔 idea.db 不在");
const QString kNoDefinition = QStringLiteral("字典裡沒有這個字的釋義");
constexpr double kDefaultWindowWidth = 1100;
constexpr double kBackButtonMaxWidth = 220;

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

// The drag handle on the detail panel's left edge: a drag reports the pointer's position in the
// parent's coordinates, the release ends the drag and a double click asks for the default width.
class PanelHandle : public QWidget {
 public:
  explicit PanelHandle(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setToolTip(QStringLiteral("拖曳調整左右兩邊的大小；按兩下還原"));
  }
  std::function<void(double x)> onDrag;
  std::function<void()> onEnd;
  std::function<void()> onReset;

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    event->accept();
    if (onReset) onReset();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || !parentWidget() || !onDrag) return;
    onDrag(mapToParent(event->position()).x());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (onEnd) onEnd();
  }
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// The auto-speak user default: on unless a false Boolean is stored.
bool readAutoSpeak() {
  const QVariant value = userDefaults().value(QString::fromLatin1(kAutoSpeakKey));
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // The settings file keeps Booleans as the words "true" and "false".
  if (value.typeId() == QMetaType::QString) return value.toString() != QLatin1String("false");
  return true;
}

QStringList readSeen() {
  const QVariant value = userDefaults().value(QString::fromLatin1(kSeenKey));
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  if (value.typeId() == QMetaType::QString) return {value.toString()};
  if (value.typeId() == QMetaType::QVariantList) {
    QStringList ids;
    for (const QVariant& v : value.toList()) {
      if (v.typeId() == QMetaType::QString) ids << v.toString();
    }
    return ids;
  }
  return {};
}

std::optional<double> readPanelWidth() {
  bool ok = false;
  const double width = userDefaults().value(QString::fromLatin1(kPanelWidthKey)).toDouble(&ok);
  if (!ok) return std::nullopt;
  return width;
}

QList<QJsonObject> entriesOf(const CallResult& reply) {
  QList<QJsonObject> entries;
  if (!reply || !reply->isObject()) return entries;
  const QJsonValue list = reply->toObject().value(QStringLiteral("entries"));
  if (!list.isArray()) return entries;
  for (const QJsonValue& v : list.toArray()) {
    if (v.isObject()) entries.push_back(v.toObject());
  }
  return entries;
}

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
  root->onResize = [this] { placeSplitter(); };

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
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  columnLayout->addWidget(mapView_, 1);
  columnLayout->addWidget(legend_);

  auto* body = new QWidget;
  auto* bodyLayout = new QHBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  bodyLayout->addWidget(column, 1);
  bodyLayout->addWidget(panel_);

  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top_);
  layout->addWidget(trailBar_);
  layout->addWidget(body, 1);

  auto* handle = new PanelHandle(root);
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
  bar->addWidget(search_);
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

void IdeaWindowController::zoomChanged() {
  const double z = zoomFactor();
  auto px = [z](double v) { return static_cast<int>(std::lround(v * z)); };
  if (auto* bar = top_->layout()) {
    bar->setContentsMargins(px(14), px(8), px(14), px(8));
    bar->setSpacing(px(10));
  }
  search_->setFixedWidth(px(260));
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
    setPanelWidth(detailPanelWidth(windowWidth(), readPanelWidth()));
    renderDetail();
  }
  placeSplitter();
}

bool IdeaWindowController::eventFilter(QObject* watched, QEvent* event) {
  // Compared by address only: the filter also sees events while the views are being destroyed.
  if (watched == searchField_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!searchKey(key)) return false;
    key->accept();
    return true;
  }
  if (watched == panel_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
    borderView_->setGeometry(0, 0, 1, panel_->height());
    borderView_->raise();
    placeSplitter();
  }
  return QObject::eventFilter(watched, event);
}

void IdeaWindowController::placeSplitter() {
  if (!splitter_ || !panel_ || !root_) return;
  if (panel_->isHidden()) return;
  const QPoint at = panel_->mapTo(root_.data(), QPoint(0, 0));
  const int width = static_cast<int>(std::lround(8 * zoomFactor()));
  splitter_->setGeometry(at.x() - width / 2, at.y(), width, panel_->height());
  splitter_->raise();
}

// ---- Opening

void IdeaWindowController::show(const std::optional<QString>& lang, const std::optional<QString>& id) {
  const IdeaHost& host = ideaHost();
  if (host.selectMapTab) {
    host.selectMapTab();
  } else if (!ownWindow_) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(kWindowTitle);
    window->setMinimumSize(640, 480 - 52);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_.data());
    window->resize(1100, 720 - 52);
    ownWindow_ = window;
    root_->show();
  }
  applyTheme();

  if (lang && *lang != lang_) {
    lang_ = *lang;
    updateModeButton();
  }
  if (id) {
    unrecorded_.insert(*id);
    showWord(*id);
  } else if (!trail_.isEmpty()) {
    loadMap(trail_.last(), sel_.has_value());
  } else {
    const CallResult reply = engineCall(QStringLiteral("idea_random"), QJsonObject());
    const QJsonValue random = reply && reply->isObject() ? reply->toObject().value(QStringLiteral("id")) : QJsonValue();
    if (random.isString()) {
      unrecorded_.insert(random.toString());
      showWord(random.toString());
    } else {
      mapView_->showMessage(kNoGraph);
    }
  }

  if (QWidget* w = window()) {
    w->show();
    w->raise();
    w->activateWindow();
  }
  mapView_->setFocus(Qt::OtherFocusReason);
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

// ---- Loading and the trail

void IdeaWindowController::showWord(const QString& id) {
  trail_.push(id);
  loadMap(id, true);
}

void IdeaWindowController::loadMap(const QString& id, bool openDetail) {
  stopSpeech();
  const int token = ++renderToken_;
  const QString key = MapCache::key(lang_, id);
  if (const QJsonObject* cached = cache_.find(key)) {
    presentMap(QJsonObject(*cached), openDetail);
    return;
  }
  mapView_->showMessage(QStringLiteral("展開中…"));
  engineCallAsync(QStringLiteral("idea_map"), {{QStringLiteral("id"), id}, {QStringLiteral("lang"), lang_}}, this,
                  [this, token, key, openDetail](const CallResult& reply) {
                    // Only the latest load's reply is wanted, whatever it holds.
                    if (token != renderToken_) return;
                    if (!reply) {
                      mapView_->showMessage(reply.error().message);
                      return;
                    }
                    if (!reply->isObject()) return;
                    const QJsonObject map = reply->toObject();
                    cache_.insert(key, map);
                    presentMap(map, openDetail);
                  });
}

void IdeaWindowController::presentMap(const QJsonObject& map, bool openDetail) {
  showMap(map);
  const QJsonValue center = map.value(QStringLiteral("center"));
  if (openDetail && center.isObject()) showDetail(center.toObject(), false);
}

void IdeaWindowController::showMap(const QJsonObject& map) {
  mapView_->lang = lang_;
  mapView_->seen = seen_;
  if (sel_) {
    mapView_->selected = wordText(*sel_, QStringLiteral("id"));
  } else {
    mapView_->selected.reset();
  }
  mapView_->setMap(map);

  // The trail: shown from two centres on.
  const bool showTrail = trail_.size() >= 2;
  while (QLayoutItem* item = trailStack_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const double z = zoomFactor();
  if (showTrail) {
    for (int i = 0; i < trail_.size(); ++i) {
      if (i > 0) {
        QLabel* separator = plainLabel(QStringLiteral(" › "), trailBar_);
        separator->setFont(entry::hiraginoFont(false, 12.5 * z));
        setTextColor(separator, theme_.fgDim);
        trailStack_->addWidget(separator);
      }
      const bool last = i == trail_.size() - 1;
      auto* button = new TrailButton(trailBar_);
      button->index = i;
      button->handler = [this](int index) { jumpTo(index); };
      button->setText(trailLabel(cache_, lang_, trail_.ids()[i]));
      button->setLook(last, last ? theme_.fg : theme_.accent);
      button->setEnabled(!last);
      button->setZoom(z);
      trailStack_->addWidget(button);
    }
    trailStack_->addStretch(1);
  }
  trailBar_->setVisible(showTrail);

  rebuildLegend(map);

  backTitle_ = backButtonTitle(trail_, cache_, lang_);
  backButton_->setToolTip(backButtonToolTip(trail_));
  const QFontMetricsF metrics(backButton_->titleFont());
  backButton_->setTitle(metrics.elidedText(backTitle_, Qt::ElideRight, (kBackButtonMaxWidth - 22) * z));
  updateModeButton();
}

const QJsonObject* IdeaWindowController::currentMap() const {
  if (trail_.isEmpty()) return nullptr;
  return cache_.find(MapCache::key(lang_, trail_.last()));
}

void IdeaWindowController::updateModeButton() {
  const ModeButtonState state = modeButtonState(lang_, trail_);
  modeButton_->setTitle(state.title);
  modeButton_->setEnabled(state.enabled);
  modeButton_->setToolTip(state.toolTip);
  modeButton_->setPrimary(state.accent);
}

void IdeaWindowController::jumpTo(int index) {
  trail_.cutTo(index);
  loadMap(trail_.last(), true);
}

void IdeaWindowController::back() {
  if (trail_.back()) {
    loadMap(trail_.last(), true);
    return;
  }
  runService(appServices().openHistory);
}

void IdeaWindowController::toggleMode() {
  lang_ = lang_ == QLatin1String("ja") ? QStringLiteral("en") : QStringLiteral("ja");
  mapView_->filter.level.clear();
  mapView_->update();
  updateModeButton();
  if (!trail_.isEmpty()) loadMap(trail_.last(), sel_.has_value());
}

void IdeaWindowController::recenterTapped() {
  if (sel_) showWord(wordText(*sel_, QStringLiteral("id")));
}

void IdeaWindowController::closeWindow() {
  if (QWidget* w = window()) w->close();
}

void IdeaWindowController::focusSearch() {
  if (!window()) return;
  search_->field()->setFocus(Qt::ShortcutFocusReason);
}

void IdeaWindowController::windowWillClose() { results_->close(); }

bool IdeaWindowController::mapKey(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Backspace || (key == Qt::Key_Left && (event->modifiers() & Qt::AltModifier))) {
    back();
    return true;
  }
  if (key == Qt::Key_Escape) {
    if (sel_) {
      closePanel();
    } else {
      closeWindow();
    }
    return true;
  }
  if (event->text() == QLatin1String("/")) {
    focusSearch();
    return true;
  }
  return false;
}

// ---- Detail panel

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

void IdeaWindowController::showDetail(const std::optional<IdeaWord>& word, bool keepStack) {
  if (!word) {
    sel_.reset();
    panelStack_.clear();
    mapView_->selected.reset();
    mapView_->update();
    panel_->hide();
    splitter_->hide();
    panelWidth_ = 0;
    return;
  }
  sel_ = *word;
  if (!keepStack) panelStack_.clear();
  const QString id = wordText(*word, QStringLiteral("id"));
  mapView_->selected = id;
  mapView_->update();
  panel_->show();
  splitter_->show();
  setPanelWidth(detailPanelWidth(windowWidth(), readPanelWidth()));
  borderView_->setFill(theme_.border);

  const bool isCenter = !trail_.isEmpty() && trail_.last() == id;
  recenter_->setVisible(!isCenter);
  panelTitle_->setText(isCenter ? QStringLiteral("中心字") : relationText(*word));

  if (!unrecorded_.contains(id)) {
    const QString lookup = wordTextIf(*word, QStringLiteral("lookup")).value_or(lang_);
    const bool english = lookup == QLatin1String("en");
    const QString text = wordText(*word, english ? QStringLiteral("en") : QStringLiteral("ja"));
    if (!text.isEmpty()) {
      const QString key = (english ? QStringLiteral("en:") : QStringLiteral("ja:")) + text;
      if (!recorded_.contains(key)) {
        recorded_.insert(key);
        QJsonObject params{{QStringLiteral("lang"), english ? QStringLiteral("en") : QStringLiteral("ja")},
                           {QStringLiteral("word"), text}};
        const QString reading = wordText(*word, QStringLiteral("reading"));
        if (!english && !reading.isEmpty()) params.insert(QStringLiteral("reading"), reading);
        (void)engineCall(QStringLiteral("record_word"), params);
      }
    }
  }
  renderDetail();
}

void IdeaWindowController::renderDetail() {
  if (!sel_) return;
  const IdeaWord word = *sel_;
  const double z = zoomFactor();
  entry::EntryRenderer renderer(theme_, z, entry::EntryOptions{true, false, false, true});
  if (!panelStack_.isEmpty()) {
    const IdeaWord previous = panelStack_.last();
    const QString label = wordText(previous, lang_ == QLatin1String("ja") ? QStringLiteral("ja") : QStringLiteral("en"));
    QPointer<IdeaWindowController> self(this);
    renderer.renderActionLink(QStringLiteral("← 回到 ") + label, [self] {
      if (!self || self->panelStack_.isEmpty()) return;
      const IdeaWord back = self->panelStack_.takeLast();
      self->showDetail(back, true);
    });
  }
  const QString lookup = wordTextIf(word, QStringLiteral("lookup")).value_or(lang_);
  bool rendered = false;
  if (lookup == QLatin1String("ja")) {
    const QString ja = wordText(word, QStringLiteral("ja"));
    const QString reading = wordText(word, QStringLiteral("reading"));
    const QList<QJsonObject> all = entriesOf(engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), ja}}));
    QList<QJsonObject> matching;
    for (const QJsonObject& entry : all) {
      if (entry.value(QStringLiteral("expression")).toString() == ja ||
          (!reading.isEmpty() && entry.value(QStringLiteral("reading")).toString() == reading)) {
        matching.push_back(entry);
      }
    }
    const QList<QJsonObject>& entries = matching.isEmpty() ? all : matching;
    if (!entries.isEmpty()) {
      renderer.renderTerms(entries);
      rendered = true;
    }
  } else {
    const QString en = wordText(word, QStringLiteral("en"));
    const QList<QJsonObject> all = engineCallList(QStringLiteral("lookup_english_quiet"), {{QStringLiteral("word"), en}});
    QList<QJsonObject> matching;
    for (const QJsonObject& entry : all) {
      if (entry.value(QStringLiteral("word")).toString().toLower() == en.toLower()) matching.push_back(entry);
    }
    const QList<QJsonObject>& entries = matching.isEmpty() ? all : matching;
    if (!entries.isEmpty()) {
      renderer.renderEach(entries, &entry::EntryRenderer::renderEnglishEntry);
      rendered = true;
    }
  }
  if (!rendered) renderer.renderMessage(kNoDefinition);
  renderer.finishOutput();
  panelText_->hideTip();
  panelText_->setEntryDocument(renderer.takeDocument());
  QTextCursor cursor = panelText_->textCursor();
  cursor.setPosition(0);
  panelText_->setTextCursor(cursor);
  panelText_->horizontalScrollBar()->setValue(0);
  panelText_->verticalScrollBar()->setValue(0);
}

void IdeaWindowController::closePanel() { showDetail(std::nullopt); }

QString IdeaWindowController::relationText(const IdeaWord& word) const { return idea::relationText(word, lang_); }

void IdeaWindowController::handleAction(const Action& action) {
  const AppServices& speech = appServices();
  switch (action.kind()) {
    case Action::Kind::Jp:
    case Action::Kind::Search: {
      const QList<QJsonObject> entries =
          entriesOf(engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), action.text()}}));
      if (entries.isEmpty()) return;
      const QJsonObject& first = entries.first();
      const QString expression = first.value(QStringLiteral("expression")).toString();
      const QJsonValue idea = first.value(QStringLiteral("idea"));
      const bool onMap = idea.isString();
      if (sel_) panelStack_.push_back(*sel_);
      const IdeaWord synthetic{
          {QStringLiteral("id"), onMap ? idea.toString() : QStringLiteral("lookup:") + expression},
          {QStringLiteral("ja"), expression},
          {QStringLiteral("en"), expression},
          {QStringLiteral("reading"), first.value(QStringLiteral("reading")).toString()},
          {QStringLiteral("why"), QStringLiteral("related")},
          {QStringLiteral("lookup"), QStringLiteral("ja")},
      };
      showDetail(synthetic, true);
      recenter_->setVisible(onMap);
      panelTitle_->setText(onMap ? QStringLiteral("釋義裡的字") : QStringLiteral("釋義裡的字（不在關聯圖上）"));
      return;
    }
    case Action::Kind::Idea:
      showWord(action.text());
      return;
    case Action::Kind::SpeakEnglish:
      if (speech.speakEnglishWord) speech.speakEnglishWord(action.text());
      return;
    case Action::Kind::SpeakJapanese:
      if (speech.speakJapanese) speech.speakJapanese(action.text());
      return;
    case Action::Kind::Say:
      if (speech.speak) speech.speak(action.text());
      return;
    case Action::Kind::Copy:
      copyToPasteboard(action.text());
      return;
    case Action::Kind::Run:
      if (action.callback()) action.callback()();
      return;
    case Action::Kind::SearchEnglish:
    case Action::Kind::Kanji:
    case Action::Kind::Analyze:
    case Action::Kind::BackTo:
      return;
  }
}

void IdeaWindowController::dragPanel(double x) {
  const double z = zoomFactor();
  setPanelWidth(draggedPanelWidth(windowWidth(), root_->width() / z, x / z));
}

void IdeaWindowController::endPanelDrag() {
  userDefaults().setValue(QString::fromLatin1(kPanelWidthKey), panelWidth_);
}

void IdeaWindowController::resetPanelWidth() {
  userDefaults().remove(QString::fromLatin1(kPanelWidthKey));
  setPanelWidth(detailPanelWidth(windowWidth(), std::nullopt));
}

// ---- Legend

void IdeaWindowController::rebuildLegend(const QJsonObject& map) {
  if (dropAbsentChar(mapView_->filter, legendPresence(map, lang_))) mapView_->update();
  legend_->setContent(legendContent(map, lang_, mapView_->filter), theme_);
}

// ---- Search, random word, speech and seen words

void IdeaWindowController::runSearch() {
  QString text = search_->field()->text();
  qsizetype start = 0;
  qsizetype end = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  text = text.mid(start, end - start);
  if (text.isEmpty()) {
    results_->close();
    return;
  }
  const QList<QJsonObject> found =
      engineCallList(QStringLiteral("idea_search"), {{QStringLiteral("query"), text}, {QStringLiteral("lang"), lang_}});
  results_->list()->setWords(found, lang_);
  results_->fitList();
  if (!results_->isShown()) {
    results_->showUnderAnchor();
    search_->field()->setFocus(Qt::OtherFocusReason);
    search_->field()->setCursorPosition(static_cast<int>(search_->field()->text().size()));
  }
}

bool IdeaWindowController::searchKey(QKeyEvent* event) {
  ResultsView* list = results_->list();
  switch (event->key()) {
    case Qt::Key_Down:
      list->moveActive(+1);
      return true;
    case Qt::Key_Up:
      list->moveActive(-1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (const auto id = list->activeID()) pickResult(*id);
      return true;
    case Qt::Key_Escape:
      results_->close();
      mapView_->setFocus(Qt::OtherFocusReason);
      return true;
    default:
      return false;
  }
}

void IdeaWindowController::pickResult(const QString& id) {
  results_->close();
  search_->setText(QString());
  mapView_->setFocus(Qt::OtherFocusReason);
  showWord(id);
}

void IdeaWindowController::randomWord() {
  const CallResult reply = engineCall(QStringLiteral("idea_random"), QJsonObject());
  if (!reply || !reply->isObject()) return;
  const QJsonValue id = reply->toObject().value(QStringLiteral("id"));
  if (!id.isString()) return;
  unrecorded_.insert(id.toString());
  showWord(id.toString());
}

bool IdeaWindowController::autoSpeak() const { return readAutoSpeak(); }

void IdeaWindowController::toggleAutoSpeak() {
  const bool on = !autoSpeak();
  userDefaults().setValue(QString::fromLatin1(kAutoSpeakKey), on);
  if (!on) stopSpeech();
  updateAutoSpeakButton();
}

void IdeaWindowController::updateAutoSpeakButton() {
  if (autoSpeak()) {
    autoSpeakButton_->setTitle(QStringLiteral("🔊 點字發音"));
    autoSpeakButton_->setToolTip(QStringLiteral("現在：點一個字就念出來。按一下改成靜音，只在按 🔊 時才發音"));
  } else {
    autoSpeakButton_->setTitle(QStringLiteral("🔇 靜音"));
    autoSpeakButton_->setToolTip(QStringLiteral("現在：點字不發音，按 🔊 才念。按一下改回點字就念出來"));
  }
}

void IdeaWindowController::stopSpeech() { runService(appServices().stopSpeech); }

void IdeaWindowController::speakWord(const IdeaWord& word) {
  const AppServices& speech = appServices();
  if (lang_ == QLatin1String("ja")) {
    if (speech.speakJapanese) speech.speakJapanese(wordText(word, QStringLiteral("ja")));
  } else if (speech.speakEnglishWord) {
    speech.speakEnglishWord(wordText(word, QStringLiteral("en")));
  }
}

void IdeaWindowController::markSeen(const QString& id) {
  if (seen_.contains(id)) return;
  seen_.insert(id);
  QStringList stored = readSeen();
  stored.push_back(id);
  if (stored.size() > kSeenLimit) stored.erase(stored.begin(), stored.begin() + (stored.size() - kSeenLimit));
  userDefaults().setValue(QString::fromLatin1(kSeenKey), stored);
  mapView_->seen = seen_;
}

void IdeaWindowController::tapWord(const IdeaWord& word, bool isCenter) {
  if (isCenter) {
    if (autoSpeak()) speakWord(word);
    showDetail(word, false);
    return;
  }
  const QString id = wordText(word, QStringLiteral("id"));
  markSeen(id);
  if (sel_ && wordText(*sel_, QStringLiteral("id")) == id) {
    // A second click on the selected word makes it the centre.
    showWord(id);
    return;
  }
  if (autoSpeak()) speakWord(word);
  showDetail(word, false);
}

void IdeaWindowController::speakCenter() {
  const QJsonObject* map = currentMap();
  if (!map) return;
  const QJsonValue center = map->value(QStringLiteral("center"));
  if (center.isObject()) speakWord(center.toObject());
}

QList<TrailButton*> IdeaWindowController::trailButtons() const {
  QList<TrailButton*> buttons;
  for (int i = 0; i < trailStack_->count(); ++i) {
    if (auto* button = qobject_cast<TrailButton*>(trailStack_->itemAt(i)->widget())) buttons.push_back(button);
  }
  return buttons;
}

}  // namespace kivomar::words::idea
