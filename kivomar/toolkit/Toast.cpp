#include "toolkit/Toast.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>

#include "toolkit/Fonts.h"
#include "toolkit/WindowShape.h"

namespace kivomar {
namespace {

constexpr int kShowMs = 1100;
constexpr int kFadeMs = 200;
constexpr qreal kCornerRadius = 18;

int g_serial = 0;
QPointer<ToastWindow> g_toast;

// The visible frame of the screen under the pointer, else of the primary screen.
QRect visibleFrame() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
}

}  // namespace

ToastWindow::ToastWindow(const QString& text, int serial)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      serial_(serial),
      label_(new QLabel(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("kvToast"));

  const QRect frame = visibleFrame();
  label_->setFont(fonts::system(20, QFont::DemiBold));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label_->setPalette(palette);
  // A text wider than the screen is cut at its end rather than pushing the toast off screen.
  const int widest = std::max(100, frame.width() - 64 - 64);
  label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, widest));
  label_->adjustSize();
  const int w = label_->width();
  const int h = label_->height();
  resize(w + 64, h + 36);
  label_->move(32, (height() - h) / 2);
  move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
  // Rounded like the popup, also where no compositor draws the transparent corners.
  setRoundedShape(this, kCornerRadius);
  timer_.start(kShowMs, [this] { fade(); });
}

QString ToastWindow::text() const { return label_->text(); }

void ToastWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(path, QColor(34, 38, 48, qRound(0.92 * 255)));
}

void ToastWindow::fade() {
  if (serial_ != g_serial) return;
  fading_ = true;
  animation_ = new QPropertyAnimation(this, "windowOpacity", this);
  animation_->setDuration(kFadeMs);
  animation_->setEndValue(0.0);
  animation_->start();
  // The end of the fade is timed on the timer seam, so tests see it without waiting.
  timer_.start(kFadeMs, [this] {
    if (serial_ != g_serial) return;
    if (g_toast == this) g_toast = nullptr;
    close();
  });
}

void showToast(const QString& text) {
  const int serial = ++g_serial;
  if (g_toast) g_toast->close();
  auto* toast = new ToastWindow(text, serial);
  g_toast = toast;
  toast->show();
}

ToastWindow* currentToast() { return g_toast; }

}  // namespace kivomar
