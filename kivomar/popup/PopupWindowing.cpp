// The popup's pinned window mode, its frame saving, the end of a grip resize, the entry zoom and
// the side column's collapse, width and zoom. Every choice is saved through the engine; a failed
// save keeps the new value on screen.
#include <QGuiApplication>
#include <QJsonArray>
#include <QMargins>
#include <QSize>
#include <QSizeF>

#include "bridge/EngineCall.h"
#include "popup/GlyphButton.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "popup/SideColumn.h"
#include "toolkit/WindowPlacement.h"
#include "toolkit/ZoomRules.h"

namespace kivomar::popup {
namespace {

constexpr int kRectSaveMs = 400;
constexpr int kZoomSaveMs = 300;
// How long the window manager may take to give the new window the keyboard after a mode change.
constexpr int kFocusSettleMs = 1000;

}  // namespace

void PopupController::windowTapped() { setWindowed(!windowed_, true, true); }

void PopupController::setWindowed(bool on, bool show, bool save) {
  // With the search box open the window keeps the search mode and the keyboard through the change.
  const bool typing = searching_ && panel_->isVisible();
  if (typing) windowRebuilt_ = true;
  windowed_ = on;
  holdEscapeWhileShown();
  if (save) (void)engineCall(QStringLiteral("set_popup_windowed"), {{QStringLiteral("on"), on}});
  windowButton_->setText(on ? QStringLiteral("彈出") : QStringLiteral("固定"));
  windowButton_->setToolTip(on ? QStringLiteral("改回彈出視窗：跟著游標出現，點別處就收起")
                               : QStringLiteral("固定成一般視窗：留在畫面上、可縮到工作列"));
  windowButton_->applyColor();
  // The window manager's title bar with its close, minimise and maximise controls comes with the
  // ordinary window; it lies outside the content, so the toolbar keeps its inset.
  panel_->setWindowedStyle(on);

  if (!on) {
    if (panel_->isMinimized()) panel_->showNormal();
    reportFrame();
    if (typing) keepTyping();
    return;
  }

  // The whole window, the window manager's title bar and borders included, goes inside the screen;
  // the decorations are known only once the window manager has framed the window, so the panel
  // takes its place again then.
  const ScreenLayout screens = currentScreens();
  const CallResult settings = engineCall(QStringLiteral("get_settings"));
  const QJsonValue stored = settings && settings->isObject() ? settings->toObject().value(QLatin1String("popupWindowRect")) : QJsonValue();
  if (fromStoredRect(stored, screens, QMargins())) {
    // A saved rectangle wins over the current place.
    panel_->place([stored, screens](const QMargins& decorations) { return *fromStoredRect(stored, screens, decorations); });
  } else if (panel_->isVisible()) {
    // A shown panel's place goes to the whole window, so the pinned window covers no more than the
    // panel did: the line beside it stays in sight.
    panel_->placeFrame(panel_->geometry());
  } else {
    const QPointF pointer = currentPointer();
    const QSize size = QSizeF(width_, maxHeight_).toSize();
    panel_->place([screens, pointer, size](const QMargins& decorations) {
      return centredContent(screens, pointer, size, decorations);
    });
  }
  layoutSide(panel_->width());
  layoutText(panel_->width());

  if (!show && !panel_->isVisible()) {
    scheduleRectSave();
    reportFrame();
    return;
  }
  if (!current_) render(searchPayload(QString()), false);
  panel_->orderFront();
  scheduleRectSave();
  reportFrame();
  if (typing) keepTyping();
}

void PopupController::keepTyping() {
  // The caret stays where it was: the user types on.
  takeKeyboard();
  focusSettle_.start(kFocusSettleMs, [this] {
    windowRebuilt_ = false;
    // Had the user left meanwhile, the search box closes now.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive && searching_ && panel_->isVisible()) hidePopup();
  });
}

void PopupController::scheduleRectSave() {
  rectSave_.start(kRectSaveMs, [this] {
    if (!windowed_ || panel_->isMinimized()) return;
    const auto rect = toStoredRect(QRectF(panel_->geometry()), currentScreens());
    (void)engineCall(QStringLiteral("save_popup_window_rect"),
                     {{QStringLiteral("rect"), QJsonArray{rect[0], rect[1], rect[2], rect[3]}}});
  });
}

void PopupController::gripEnded() {
  if (windowed_) {
    scheduleRectSave();
    return;
  }
  const QRect frame = panel_->geometry();
  width_ = frame.width();
  maxHeight_ = frame.height();
  (void)engineCall(QStringLiteral("save_popup_size"),
                   {{QStringLiteral("width"), frame.width()}, {QStringLiteral("height"), frame.height()}});
  reportFrame();
}

void PopupController::zoomBy(double step) {
  const double next = steppedZoom(zoom_, step);
  if (next == zoom_) return;
  zoom_ = next;
  applySearchZoom();
  if (current_) render(*current_, true);
  zoomSave_.start(kZoomSaveMs, [next] { (void)engineCall(QStringLiteral("set_popup_zoom"), {{QStringLiteral("zoom"), next}}); });
}

void PopupController::toggleSide() {
  sideCollapsed_ = !sideCollapsed_;
  setSideButtonState();
  (void)engineCall(QStringLiteral("set_popup_side"), {{QStringLiteral("collapsed"), sideCollapsed_}});
  if (!sideCollapsed_) reloadSideList(false);
  layoutSide(panel_->width());
  if (sideCollapsed_) refitHeight();
}

void PopupController::resizeSide(qreal x, bool ended) {
  side_->baseWidth = splitBaseWidth(x, panel_->width(), side_->zoom);
  layoutSide(panel_->width());
  if (ended) (void)engineCall(QStringLiteral("set_popup_side"), {{QStringLiteral("width"), side_->baseWidth}});
}

void PopupController::zoomSide(double step) {
  const double next = steppedZoom(side_->zoom, step);
  if (next == side_->zoom) return;
  side_->zoom = next;
  side_->clampScroll();
  side_->update();
  layoutSide(panel_->width());
  (void)engineCall(QStringLiteral("set_popup_side"), {{QStringLiteral("zoom"), next}});
}

}  // namespace kivomar::popup
