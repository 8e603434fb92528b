#include "toolkit/WindowZoom.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QWheelEvent>

#include "toolkit/Fonts.h"
#include "toolkit/UserDefaults.h"

namespace kivomar {
namespace {

constexpr int kBadgeShowMs = 900;
constexpr int kBadgeFadeMs = 200;

}  // namespace

void applyZoomToTree(QWidget* root, qreal zoom) {
  if (!root) return;
  const QWidget* window = root->window();
  if (auto* z = dynamic_cast<Zoomable*>(root)) z->setZoom(zoom);
  for (QWidget* child : root->findChildren<QWidget*>()) {
    if (child->window() != window) continue;
    if (auto* z = dynamic_cast<Zoomable*>(child)) z->setZoom(zoom);
  }
}

WindowZoom::WindowZoom(QWidget* window, const QString& name, QObject* parent)
    : QObject(parent), window_(window), key_(QStringLiteral("zoom:") + name) {
  bool ok = false;
  const double stored = userDefaults().value(key_).toDouble(&ok);
  zoom_ = normalizedZoom(ok ? stored : 0);

  if (window_) {
    // The badge sits over the window's content and is not zoomed with it.
    badge_ = new QLabel(window_);
    badge_->setObjectName(QStringLiteral("kvZoomBadge"));
    badge_->setFont(fonts::system(12));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeOpacity_ = new QGraphicsOpacityEffect(badge_);
    badgeOpacity_->setOpacity(0);
    badge_->setGraphicsEffect(badgeOpacity_);
    badgeFade_ = new QPropertyAnimation(badgeOpacity_, "opacity", this);
    badgeFade_->setDuration(kBadgeFadeMs);
    badgeFade_->setEndValue(0.0);
    badge_->hide();
  }
  qApp->installEventFilter(this);
  applyZoom();
}

WindowZoom::~WindowZoom() {
  qApp->removeEventFilter(this);
  badgeTimer_.stop();
}

int WindowZoom::px(qreal length) const { return qRound(length * zoom_); }

QFont WindowZoom::font(const QFont& font, qreal size) const {
  QFont out = font;
  fonts::setSize(out, size * zoom_);
  return out;
}

void WindowZoom::setOnZoom(std::function<void(double)> onZoom) {
  onZoom_ = std::move(onZoom);
  if (onZoom_) onZoom_(zoom_);
}

void WindowZoom::applyZoom() {
  if (!window_) return;
  applyZoomToTree(window_, zoom_);
  if (onZoom_) onZoom_(zoom_);
  if (QLayout* layout = window_->layout()) {
    layout->invalidate();
    layout->activate();
  }
  window_->updateGeometry();
  window_->update();
}

void WindowZoom::commit(double zoom) {
  const double next = normalizedZoom(zoom);
  if (next == zoom_) return;
  zoom_ = next;
  userDefaults().setValue(key_, zoom_);
  applyZoom();
  showZoomBadge();
}

void WindowZoom::showZoomBadge() {
  if (!window_ || !badge_) return;
  // The theme's accent, with the text colour that reads on it (white, or the theme's background).
  const QPalette palette = QGuiApplication::palette();
  badge_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 6px; }")
                            .arg(palette.color(QPalette::Highlight).name(QColor::HexRgb),
                                 palette.color(QPalette::HighlightedText).name(QColor::HexRgb)));
  badge_->setText(zoomBadgeText(zoom_));
  badge_->adjustSize();
  badge_->resize(badge_->width() + 4, badge_->height() + 6);
  placeBadge();
  badge_->raise();
  badgeFade_->stop();
  badgeOpacity_->setOpacity(1);
  badge_->show();
  // The badge, and its opacity effect with it, goes when the window goes.
  badgeTimer_.start(kBadgeShowMs, [this] {
    if (!badge_) return;
    badgeFade_->setStartValue(badgeOpacity_->opacity());
    badgeFade_->start();
    // The end of the fade is timed on the timer seam, so tests see it without waiting.
    badgeTimer_.start(kBadgeFadeMs, [this] {
      if (!badge_) return;
      badgeFade_->stop();
      badgeOpacity_->setOpacity(0);
      badge_->hide();
    });
  });
}

void WindowZoom::placeBadge() {
  const QRect area = badgeArea_ ? badgeArea_() : window_->rect();
  badge_->move(area.right() + 1 - badge_->width() - 16, area.bottom() + 1 - badge_->height() - 16);
}

bool WindowZoom::inWindow(QObject* watched) const {
  if (!window_ || !watched->isWidgetType()) return false;
  return static_cast<QWidget*>(watched)->window() == window_;
}

bool WindowZoom::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The badge keeps to its corner while the window is resized under it.
  if (type == QEvent::Resize && watched == window_ && badge_ && !badge_->isHidden()) placeBadge();
  // A control added to the window later takes the zoom before it is first shown; so do the controls
  // of a part built apart and put into the window (a row of buttons made and shown in a row that
  // had no window yet was polished outside it, and is not polished again).
  if (type == QEvent::Polish && inWindow(watched)) {
    if (auto* zoomable = dynamic_cast<Zoomable*>(watched)) zoomable->setZoom(zoom_);
    return false;
  }
  if (type == QEvent::ParentChange && inWindow(watched)) {
    applyZoomToTree(static_cast<QWidget*>(watched), zoom_);
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::Wheel) return false;
  if (!inWindow(watched)) return false;

  if (type == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const WheelZoom zoom = windowWheelZoom(wheel->modifiers(), wheel->angleDelta().y());
    if (!zoom.consume) return false;
    if (zoom.step != 0) commit(steppedZoom(zoom_, zoom.step));
    wheel->accept();
    return true;
  }

  auto* key = static_cast<QKeyEvent*>(event);
  const ZoomKey action = windowZoomKey(key->modifiers(), key->key());
  if (action == ZoomKey::None) return false;
  key->accept();
  // A zoom key is ours before any shortcut: the override is taken, and the key press that follows
  // does the zooming.
  if (type == QEvent::ShortcutOverride) return true;
  switch (action) {
    case ZoomKey::In: commit(steppedZoom(zoom_, kZoomStep)); break;
    case ZoomKey::Out: commit(steppedZoom(zoom_, -kZoomStep)); break;
    case ZoomKey::Reset: commit(1.0); break;
    case ZoomKey::None: break;
  }
  return true;
}

}  // namespace kivomar
