// The popup controller's core: building the panel, applying the settings and the theme, rendering
// a payload, the side list, the layout of the side column and the text, reporting the frame and
// hiding from the popup's own controls. Actions, window modes, search and showing live in the
// other PopupController files.
#include "popup/PopupController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QMetaObject>
#include <QScrollBar>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "bridge/EngineCall.h"
#include "bridge/EventDispatcher.h"
#include "entry/EntryTextView.h"
#include "entry/RenderPayload.h"
#include "popup/GlyphButton.h"
#include "popup/PopupColors.h"
#include "popup/PopupGeometry.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "popup/PopupViews.h"
#include "popup/ResizeGrip.h"
#include "popup/SideColumn.h"
#include "toolkit/AppServices.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemePalette.h"
#include "toolkit/ThemedView.h"
#include "toolkit/ZoomRules.h"
#include "toolkit/Contrast.h"

namespace kivomar::popup {
namespace {

constexpr qreal kTextInsetH = 12;
constexpr qreal kTextInsetV = 4;

}  // namespace

void installPopupHooks(std::function<PopupController&()> controller) {
  if (!controller) controller = &PopupController::shared;
  EventTargets& t = eventTargets();
  t.showLookup = [controller](const QJsonObject& event) { controller().showLookup(event); };
  t.hidePopup = [controller] { controller().hidePopup(); };
  t.popupShown = [controller] { return controller().panel()->isVisible(); };
  t.reloadSideList = [controller] { controller().reloadSideList(false); };
  appServices().openSearch = [controller] { controller().openSearchMode(); };
  appServices().applyPopupSettings = [controller] { controller().applyPopupSettings(); };
}

PopupController& PopupController::shared() {
  // Kept for the life of the process: the process ends without tearing its windows down.
  static PopupController* controller = new PopupController;
  return *controller;
}

PopupController::PopupController() : theme_(themeNamed(QStringLiteral("dark"))) {
  build();
  applyPopupSettings();
}

PopupController::~PopupController() {
  panel_->onShownOrActivated = nullptr;
  if (escapeHeld_ && popupKeys().holdEscape) popupKeys().holdEscape(false);
  root_->removeEventFilter(this);
  text_->removeEventFilter(this);
  text_->viewport()->removeEventFilter(this);
  delete panel_;
}

void PopupController::build() {
  panel_ = new PopupPanel;
  root_ = new ThemedView(panel_);
  auto* fill = new QVBoxLayout(panel_);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(root_);

  toolbar_ = new ThemedView(root_);
  toolbar_->setRadius(0);
  searchBar_ = new ThemedView(root_);
  searchBar_->setRadius(0);
  searchBox_ = new ThemedView(searchBar_);
  field_ = new SearchField(searchBox_);

  text_ = new entry::EntryTextView(root_);
  text_->setTextInsets(kTextInsetH, kTextInsetV);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->resize(400, 100);
  scroller_ = new OverlayScroller(text_->verticalScrollBar(), root_);
  textFocusMark_ = new FocusMark(root_);
  // Tab goes on from the entry to the toolbar's buttons.
  text_->setTabChangesFocus(true);
  side_ = new SideColumn(root_);
  suggestBox_ = new SuggestList(root_);
  grip_ = new ResizeGrip(root_);

  brand_ = new ElidedLabel(QStringLiteral("Kivomar"), toolbar_);
  brand_->setFont(fonts::system(12));

  // The toolbar's buttons, in this order.
  sideButton_ = new GlyphButton(QStringLiteral("◧"), QStringLiteral("收起查過的字"), 13, [this] { toggleSide(); }, toolbar_);
  windowButton_ = new GlyphButton(QStringLiteral("固定"), QStringLiteral("固定成一般視窗：留在畫面上、可縮到工作列"), 11.5,
                                  [this] { windowTapped(); }, toolbar_);
  searchButton_ = new GlyphButton(QStringLiteral("🔍"), QStringLiteral("輸入要查的字"), 12, [this] { searchTapped(); }, toolbar_);
  auto* history = new GlyphButton(QStringLiteral("◷"), QStringLiteral("完整功能：查詢歷史、突發奇想"), 13,
                                  [this] { openHistory(); }, toolbar_);
  auto* settings = new GlyphButton(QStringLiteral("⚙"), QStringLiteral("設定"), 13, [this] { openSettings(); }, toolbar_);
  auto* close = new GlyphButton(QStringLiteral("✕"), QStringLiteral("關閉"), 13, [this] { closeTapped(); }, toolbar_);
  buttons_ = {sideButton_, windowButton_, searchButton_, history, settings, close};

  toolbarRow_ = new QHBoxLayout(toolbar_);
  toolbarRow_->setContentsMargins(8, 0, 6, 0);
  toolbarRow_->setSpacing(4);
  toolbarRow_->addWidget(sideButton_);
  toolbarRow_->addWidget(brand_, 0);
  toolbarRow_->addStretch(1);
  for (GlyphButton* b : {windowButton_, searchButton_, history, settings, close}) toolbarRow_->addWidget(b);

  searchBar_->hide();
  field_->setFont(fonts::japanese(14));
  field_->onEdit = [this] { searchTextChanged(); };
  field_->onCommand = [this](FieldCommand command) { return handleFieldCommand(command); };

  side_->onLookup = [this](const SideItem& item) { lookupSideItem(item); };
  side_->onPin = [this](const SideItem& item) { togglePin(item); };
  side_->onDelete = [this](const SideItem& item) { deleteSideItem(item); };
  side_->onSplit = [this](qreal x, bool ended) { resizeSide(x, ended); };
  side_->onZoom = [this](qreal step) { zoomSide(step); };
  side_->hide();
  suggestBox_->hide();
  suggestBox_->onPick = [this](qsizetype i) { pickSuggestion(i); };
  grip_->onBegin = [this] { panel_->keepPlace(); };
  grip_->onEnd = [this] { gripEnded(); };

  text_->onAction = [this](const Action& action) { handleAction(action); };
  text_->wordTip = [this](const QString& lang, const QString& word) { return fetchWordTip(lang, word); };
  panel_->onBackButton = [this] { goBack(); };
  panel_->keyHandler = [this](QKeyEvent* event) { return handleKey(event); };
  panel_->onCloseRequest = [this] { closePanel(); };
  panel_->onMoved = [this] {
    reportFrame();
    if (windowed_) scheduleRectSave();
  };
  panel_->onResized = [this] {
    layoutSide(panel_->width());
    if (windowed_) {
      reportFrame();
      scheduleRectSave();
    }
  };
  panel_->onMinimized = [this] { popupHidden(); };
  panel_->onShownOrActivated = [this] { holdEscapeWhileShown(); };
  root_->onScrollZoom = [this](qreal step) { zoomBy(step); };
  panel_->addDragArea(root_);
  panel_->addDragArea(toolbar_);
  panel_->addDragArea(brand_);
  panel_->addDragArea(searchBar_);

  root_->installEventFilter(this);
  text_->installEventFilter(this);
  text_->viewport()->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Leaving the application while the search box is open closes it; the popup's own window
    // being made anew (固定 / 彈出) is no leaving.
    if (state != Qt::ApplicationActive && !windowRebuilt_ && searching_ && panel_->isVisible()) hidePopup();
  });

  const CallResult version = engineCall(QStringLiteral("app_version"));
  brand_->setText(brandText(version ? std::optional<QJsonValue>(*version) : std::nullopt));
  panel_->resize(static_cast<int>(width_), 300);
}

bool PopupController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == root_ && event->type() == QEvent::Resize) {
    layoutViews();
  } else if (watched == text_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // The entry shows a focus mark when the keyboard came to it from the buttons, not when a click
    // put it there.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    textFocusMark_->setVisible(event->type() == QEvent::FocusIn &&
                               (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason));
  } else if (watched == text_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // A click into the entry wants the keyboard (selection, copy, the back and zoom keys), as
        // a text view makes its panel key; showing never does.
        if (!windowed_ && !panel_->acceptsFocus() && panel_->isVisible()) panel_->makeKey();
        break;
      case QEvent::Wheel: {
        // Ctrl- (or Meta-) wheel over the entry zooms the entry, not the text view's own font.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const WheelZoom zoom = viewWheelZoom(wheel->modifiers(), wheel->angleDelta().y());
        if (zoom.consume) {
          if (zoom.step != 0) zoomBy(zoom.step);
          return true;
        }
        break;
      }
      case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture) break;
        if (const double step = pinchZoomStep(gesture->value()); step != 0) zoomBy(step);
        return true;
      }
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

qreal PopupController::entryTop() const { return searching_ ? toolbarHeight_ + searchBarHeight(zoom_) : toolbarHeight_; }

// The views' frames: the toolbar along the top, the search bar under it while searching, the
// completion list under the search box, the side column and the entry below (under the list while
// it shows), the grip over everything.
void PopupController::layoutViews() {
  const int W = root_->width();
  const int H = root_->height();
  const int bar = static_cast<int>(toolbarHeight_);
  const int top = static_cast<int>(entryTop());
  const int sideW = static_cast<int>(sideWidth_);
  toolbar_->setGeometry(0, 0, W, bar);
  // The search bar, its box and field, and the completions under it at the entry's zoom.
  const int searchH = static_cast<int>(searchBarHeight(zoom_));
  const int inset = static_cast<int>(std::lround(8 * zoom_));
  const int boxGap = static_cast<int>(std::lround(6 * zoom_));
  const int fieldInset = static_cast<int>(std::lround(10 * zoom_));
  searchBar_->setGeometry(0, bar, W, searchH);
  searchBox_->setGeometry(inset, boxGap, std::max(W - 2 * inset, 0), std::max(searchH - 2 * boxGap, 0));
  const int fieldH = std::min(field_->sizeHint().height(), searchBox_->height());
  field_->setGeometry(fieldInset, (searchBox_->height() - fieldH) / 2, std::max(searchBox_->width() - 2 * fieldInset, 0), fieldH);
  suggestBox_->setGeometry(inset, bar + searchH - boxGap + static_cast<int>(std::lround(3 * zoom_)), std::max(W - 2 * inset, 0),
                           suggestBox_->wantedHeight());
  // While completions show, the entry starts under them: the first result's head line stays in
  // sight as the user types. The side column follows the entry's top, so none of its rows stands
  // cut in the margin beside the list.
  const int textTop = searching_ && !suggestBox_->isHidden() ? std::max(top, suggestBox_->geometry().bottom() + 1 + 4) : top;
  side_->setGeometry(0, textTop, sideW + SideColumn::kSplitterReach, std::max(H - 1 - textTop, 0));
  text_->setGeometry(sideW, textTop, std::max(W - sideW, 0), std::max(H - textTop, 0));
  // The thumb keeps clear of the grip's right band.
  scroller_->setGeometry(W - 14, textTop + 2, 8, std::max(H - textTop - 10, 0));
  textFocusMark_->setGeometry(text_->geometry());
  grip_->setGeometry(0, 0, W, H);
  side_->raise();
  textFocusMark_->raise();
  scroller_->raise();
  suggestBox_->raise();
  grip_->raise();
}

void PopupController::applyPopupSettings() {
  const CallResult reply = engineCall(QStringLiteral("get_settings"));
  if (!reply || !reply->isObject()) return;
  const QJsonObject s = reply->toObject();

  const QJsonValue themeName = s.value(QLatin1String("theme"));
  theme_ = themeNamed(themeName.isString() ? themeName.toString() : QStringLiteral("dark"));
  zoom_ = clampedZoom(s.value(QLatin1String("popupZoom")));
  applySearchZoom();
  width_ = clampedPopupWidth(s.value(QLatin1String("popupWidth")));
  maxHeight_ = clampedPopupHeight(s.value(QLatin1String("popupMaxHeight")));
  applyTheme();

  side_->zoom = clampedZoom(s.value(QLatin1String("popupSideZoom")));
  side_->clampScroll();
  side_->update();
  const QJsonValue sideWidth = s.value(QLatin1String("popupSideWidth"));
  side_->baseWidth = sideWidth.isDouble() ? sideWidth.toDouble() : 124;

  const QJsonValue collapsed = s.value(QLatin1String("popupSideCollapsed"));
  sideCollapsed_ = collapsed.isBool() && collapsed.toBool();
  setSideButtonState();
  layoutSide(panel_->isVisible() ? panel_->width() : width_);

  text_->tipTheme = theme_;

  const QJsonValue windowed = s.value(QLatin1String("popupWindowed"));
  const bool wantWindowed = windowed.isBool() && windowed.toBool();
  if (wantWindowed != windowed_) setWindowed(wantWindowed, false, false);

  if (current_ && panel_->isVisible()) render(*current_, true);
}

// Colours of every view from the theme.
void PopupController::applyTheme() {
  const Theme& t = theme_;
  // Tool tips, menus and plain widgets of the application follow the stored theme.
  applyApplicationTheme(t);
  QPalette palette = panel_->palette();
  palette.setColor(QPalette::Window, t.bg);
  palette.setColor(QPalette::WindowText, t.fg);
  palette.setColor(QPalette::Base, t.bg2);
  palette.setColor(QPalette::Text, t.fg);
  palette.setColor(QPalette::ButtonText, t.fg);
  palette.setColor(QPalette::PlaceholderText, t.fgDim);
  palette.setColor(QPalette::Highlight, withAlpha(t.accent, kSelectionTint));
  palette.setColor(QPalette::HighlightedText, entrySelection(t).text);
  palette.setColor(QPalette::ToolTipBase, t.bg2);
  palette.setColor(QPalette::ToolTipText, t.fg);
  panel_->setPalette(palette);

  root_->setFill(t.bg);
  root_->setBorder(t.border);
  toolbar_->setFill(t.bg2);
  toolbar_->setBottomBorder(t.border);
  brand_->color = t.fgDim;
  brand_->update();
  for (GlyphButton* b : buttons_) {
    b->color = t.fgDim;
    b->hoverFill = t.chip;
    b->focusColor = t.accent;
    b->applyColor();
  }
  textFocusMark_->color = t.accent;
  textFocusMark_->update();
  setSearchButtonColor();
  searchBar_->setFill(t.bg);
  searchBar_->setBottomBorder(t.border);
  searchBox_->setFill(t.bg2);
  searchBox_->setBorder(searchBoxBorder(t));

  QPalette fieldPalette = field_->palette();
  fieldPalette.setColor(QPalette::Text, t.fg);
  fieldPalette.setColor(QPalette::PlaceholderText, t.fgDim);
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  fieldPalette.setColor(QPalette::Highlight, withAlpha(t.accent, kSelectionTint));
  fieldPalette.setColor(QPalette::HighlightedText, fieldSelection(t).text);
  field_->setPalette(fieldPalette);
  field_->setPlaceholderText(QStringLiteral("輸入英文、日文或中文…"));

  suggestBox_->theme = t;
  suggestBox_->update();
  side_->theme = t;
  side_->update();
  scroller_->color = t.fgDim;
  scroller_->update();

  QPalette textPalette = text_->palette();
  textPalette.setColor(QPalette::Highlight, withAlpha(t.accent, kSelectionTint));
  textPalette.setColor(QPalette::HighlightedText, entrySelection(t).text);
  textPalette.setColor(QPalette::Base, Qt::transparent);
  text_->setPalette(textPalette);
}

void PopupController::setSideButtonState() {
  sideButton_->setText(sideCollapsed_ ? QStringLiteral("☰") : QStringLiteral("◧"));
  sideButton_->setToolTip(sideCollapsed_ ? QStringLiteral("顯示查過的字") : QStringLiteral("收起查過的字"));
  sideButton_->applyColor();
}

void PopupController::setSearchButtonColor() {
  searchButton_->color = searching_ ? theme_.accent : theme_.fgDim;
  searchButton_->applyColor();
}

void PopupController::render(const QJsonObject& payload, bool keepStack) {
  QElapsedTimer started;
  started.start();
  if (!keepStack) stack_.clear();
  runService(appServices().stopSpeech);
  if (!current_ || *current_ != payload) ++shownSerial_;
  current_ = payload;

  const QString word = entry::payloadWord(payload);
  if (side_->currentWord != word) {
    side_->currentWord = word;
    side_->update();
  }
  QStringList labels;
  for (const QJsonObject& p : stack_) labels << entry::stackLabel(p);

  entry::RenderedEntry rendered = entry::renderPayload(payload, theme_, entry::EntryOptions{}, labels, zoom_);
  text_->hideTip();
  text_->setEntryDocument(std::move(rendered.document));
  text_->verticalScrollBar()->setValue(0);

  const quint64 serial = ++renderSerial_;
  const QJsonValue timing = payload.value(QLatin1String("timing"));
  if (!timing.isObject()) {
    brand_->setToolTip(QString());
    return;
  }
  // The display's time includes the wait for the next turn of the event loop.
  QTimer::singleShot(0, this, [this, serial, started, timing = timing.toObject()] {
    if (serial != renderSerial_) return;
    brand_->setToolTip(timingTooltip(timing, started.elapsed()));
  });
}

void PopupController::reloadSideList(bool resetScroll) {
  const quint64 serial = ++sideSerial_;
  if (resetScroll) {
    side_->scroll = 0;
    side_->update();
  }
  // The reply is read into the column's items on the pool too: a long history's list (every pinned
  // word) takes tens of milliseconds to convert. Only the finished list reaches the main thread.
  QPointer<PopupController> guard(this);
  QThreadPool::globalInstance()->start([guard, serial, resetScroll] {
    const CallResult reply = engineCall(QStringLiteral("sidebar_words"));
    SideList list = sideListOf(reply ? *reply : QJsonValue());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [guard, serial, resetScroll, list = std::move(list)] {
          if (guard && serial == guard->sideSerial_) guard->showSideList(list, resetScroll);
        },
        Qt::QueuedConnection);
  });
}

void PopupController::showSideList(const SideList& list, bool resetScroll) {
  if (list.items != side_->items) {
    side_->items = list.items;
    side_->hover = SideHover::none();
  }
  side_->total = list.total;
  if (resetScroll) side_->scroll = 0;
  side_->clampScroll();
  side_->update();
}

std::optional<QString> PopupController::fetchWordTip(const QString& lang, const QString& text) {
  const CallResult reply = engineCall(QStringLiteral("word_tip"), {{QStringLiteral("lang"), lang}, {QStringLiteral("text"), text}});
  if (!reply || !reply->isString()) return std::nullopt;
  return reply->toString();
}

void PopupController::layoutSide(qreal panelWidth) {
  const qreal width = sideColumnWidth(panelWidth, side_->baseWidth, side_->zoom, sideCollapsed_);
  if (width != sideWidth_) {
    sideWidth_ = width;
    layoutViews();
  }
  side_->setVisible(width > 0);
}

qreal PopupController::layoutText(qreal panelWidth) {
  // The text view takes the width beside the side column; the document wraps inside its insets.
  text_->resize(static_cast<int>(std::max<qreal>(panelWidth - sideWidth_, 0)), text_->height());
  // Setting a width lays the whole document out again, even at the width it has: only a new one.
  const qreal textWidth = text_->viewport()->width();
  if (text_->document()->textWidth() != textWidth) text_->document()->setTextWidth(textWidth);
  // A placed popup is always this high; its content scrolls.
  return maxHeight_;
}

void PopupController::refitHeight() {
  if (!panel_->isVisible() || searching_ || windowed_ || sideWidth_ != 0) return;
  qreal height = layoutText(panel_->width());
  const QRect frame = panel_->geometry();
  // Where the last lookup placed it, the popup keeps the height that leaves the line in sight.
  if (lookupFrame_ && lookupFrame_->topLeft() == frame.topLeft()) height = std::min<qreal>(height, lookupFrame_->height());
  panel_->setGeometry(frame.x(), frame.y(), frame.width(), static_cast<int>(std::lround(height)));
  panel_->repaint();
  reportFrame();
}

void PopupController::reportFrame() {
  const PopupEngine& engine = popupEngine();
  if (!engine.setPopupFrame) return;
  // The whole window: a pinned window's title bar is the popup too.
  const QRectF frame = toEngineRect(QRectF(panel_->frameGeometry()), panel_->windowHandle());
  engine.setPopupFrame(frame.x(), frame.y(), frame.width(), frame.height());
}

void PopupController::holdEscapeWhileShown() {
  // The pinned window is an ordinary window, and search mode and a click into the popup give it
  // the keyboard, where its own keys apply.
  const bool hold = panel_->isVisible() && !windowed_ && !searching_ && !panel_->isActiveWindow();
  if (hold == escapeHeld_) return;
  escapeHeld_ = hold;
  if (popupKeys().holdEscape) popupKeys().holdEscape(hold);
}

void PopupController::popupHidden() {
  if (popupEngine().popupHidden) popupEngine().popupHidden();
}

void PopupController::closePanel() {
  ++shownSerial_;
  text_->hideTip();
  if (!panel_->isVisible()) return;
  runService(appServices().stopSpeech);
  if (searching_) exitSearchMode();
  panel_->hide();
  panel_->setAcceptsFocus(false);
  popupHidden();
}

void PopupController::closeTapped() { closePanel(); }

void PopupController::openHistory() {
  hidePopup();
  runService(appServices().openHistory);
}

void PopupController::openSettings() {
  hidePopup();
  runService(appServices().openSettings);
}

}  // namespace kivomar::popup
