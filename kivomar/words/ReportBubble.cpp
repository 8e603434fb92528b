/*
 * Puts a text in a small box beside an anchor and takes it away at the next key, press or wheel
 * turn elsewhere in its window. report() stores the anchor, places and shows the box and makes it
 * a filter on the application's events; dismiss() undoes the last two. A change of zoom places a
 * visible box again from the stored anchor.
 */
#include "words/ReportBubble.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "toolkit/Fonts.h"
#include "toolkit/MessageLine.h"
#include "words/WordsPalette.h"

namespace kivomar::words {

namespace {

// The widest a report grows before it wraps, and its margins (points).
constexpr qreal kWidest = 360;
constexpr qreal kMargin = 8;

}  // namespace

// QRect's right() and bottom() are the last pixel inside, hence each + 1. In an area of 400 × 300
// at (0, 0), a 120 × 50 report for a 40 × 20 anchor at (300, 260), gap 6, gets x = 340 − 120 =
// 220; under the anchor it would end at 336, past 300, so it goes over it, at y = 204.
QRect reportPlace(const QRect& anchor, const QSize& size, const QRect& area, int gap) {
  const int width = std::min(size.width(), area.width());
  const int height = std::min(size.height(), area.height());
  const bool rightHalf = anchor.center().x() > area.center().x();
  const int wanted = rightHalf ? anchor.right() + 1 - width : anchor.left();
  // The width is already cut to the area's, so the bounds keep the order std::clamp requires.
  const int x = std::clamp(wanted, area.left(), area.right() + 1 - width);
  const int under = anchor.bottom() + 1 + gap;
  const int over = anchor.top() - gap - height;
  int y = area.bottom() + 1 - height;
  if (under + height <= area.bottom() + 1) {
    y = under;
  } else if (over >= area.top()) {
    y = over;
  }
  return QRect(x, std::max(y, area.top()), width, height);
}

ReportBubble::ReportBubble(QWidget* pane) : ThemedView(pane), line_(new MessageLine) {
  setRadius(8);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(line_);
  line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  hide();
  // Needs the layout made above, whose margins it sets.
  zoomChanged();
}

ReportBubble::~ReportBubble() {
  if (qApp) qApp->removeEventFilter(this);
}

QString ReportBubble::text() const { return line_->text(); }

void ReportBubble::setTheme(const Theme& theme) {
  setFill(theme.bg2);
  // It stands over the list or the panel: its edge reads on either.
  setBorder(theme.fgDim);
  setTextColor(line_, theme.fg);
}

void ReportBubble::report(const QString& text, const QRect& anchor) {
  anchor_ = anchor;
  line_->setText(text);
  if (text.isEmpty()) {
    dismiss();
    return;
  }
  place();
  show();
  raise();
  // Every key, click and wheel of the application passes by while the report shows.
  qApp->installEventFilter(this);
}

void ReportBubble::dismiss() {
  // Qt lets a filter be removed while it is handling an event, as happens when eventFilter() calls
  // this.
  qApp->removeEventFilter(this);
  hide();
}

void ReportBubble::place() {
  QWidget* pane = parentWidget();
  if (!pane) return;
  const int margin = static_cast<int>(std::lround(z(kMargin)));
  const QRect area = pane->rect().adjusted(margin, margin, -margin, -margin);
  const int widest = std::min(static_cast<int>(std::lround(z(kWidest))), area.width());
  const QMargins inside = layout()->contentsMargins();
  // At least 1, so that a very narrow pane still gives heightForWidth() a positive width.
  const int lineWidth = std::max(1, std::min(line_->sizeHint().width(), widest - inside.left() - inside.right()));
  const QSize size(lineWidth + inside.left() + inside.right(),
                   line_->heightForWidth(lineWidth) + inside.top() + inside.bottom());
  setGeometry(reportPlace(anchor_, size, area, static_cast<int>(std::lround(z(6)))));
}

void ReportBubble::zoomChanged() {
  ThemedView::zoomChanged();
  line_->setFont(fonts::system(z(13)));
  const int pad = static_cast<int>(std::lround(z(10)));
  layout()->setContentsMargins(pad, static_cast<int>(std::lround(z(7))), pad, static_cast<int>(std::lround(z(7))));
  if (isVisible()) place();
}

bool ReportBubble::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::Wheel) return false;
  // An application filter also sees events sent to objects that are not widgets, such as the
  // QWindow; these cast to null and are passed by.
  auto* widget = qobject_cast<QWidget*>(watched);
  // A press on the report itself (to select its text) keeps it; anything else in its window ends it.
  if (!widget || widget->window() != window() || widget == this || isAncestorOf(widget)) return false;
  dismiss();
  return false;
}

}  // namespace kivomar::words
