/*
 * Draws and steers a scrolling list of items with a heading, pin and delete icons, a scroll thumb
 * and a draggable dividing line. Hit tests, scroll limits and painting each build a fresh
 * `SideGeometry` from the public fields and the widget's size, so no layout is cached. In return,
 * code that changes the zoom from outside must clamp the scroll and ask for a repaint, as
 * `PopupController::zoomSide` does. A press starts a drag of the thumb or the line, moves carry it
 * on, and the release ends it or acts on a row. Lookups, pins, deletions, widths and zoom steps go
 * to the owner's callbacks.
 */
#include "popup/SideColumn.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "popup/GlyphButton.h"
#include "popup/PopupColors.h"
#include "popup/PopupPaint.h"
#include "popup/SideColumnAccessible.h"
#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"
#include "toolkit/ZoomRules.h"

namespace kivomar::popup {
namespace {

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, color);
}

// A glyph in the interface font of `size`, its natural size centred in `rect`.
void drawGlyph(QPainter& painter, const QRectF& rect, const QString& glyph, qreal size, const QColor& color) {
  painter.save();
  painter.setFont(glyphFont(size));
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextDontClip, glyph);
  painter.restore();
}

}  // namespace

SideColumn::SideColumn(QWidget* parent) : QWidget(parent), theme(themeNamed(QStringLiteral("dark"))) {
  setMouseTracking(true);
  // The hover is worked out from mouse moves, so Qt's own repaint on enter and leave is not
  // wanted.
  setAttribute(Qt::WA_Hover, false);
  useAccessible<SideColumn, SideColumnAccessible>();
}

// The widget is `kSplitterReach` wider than the column laid out in it. A widget narrower than that
// gives a column of 0, not a negative one.
qreal SideColumn::columnWidth() const { return std::max<qreal>(0, width() - kSplitterReach); }

// Hides `QWidget::geometry()`: inside this class the name means the layout of the list, not the
// widget's rectangle in its parent.
SideGeometry SideColumn::geometry() const { return SideGeometry(items, columnWidth(), height(), zoom, scroll); }

void SideColumn::clampScroll() { scroll = geometry().clampScroll(scroll); }

SideHover SideColumn::hoverAt(QPointF point) const { return geometry().hoverAt(point.x(), point.y()); }

// A new height changes how far the list can scroll, so the old position may lie outside the
// limits.
void SideColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clampScroll();
}

void SideColumn::applyCursor() {
  if (splitDrag_ || hover.kind == SideHover::Splitter) {
    setCursor(Qt::SizeHorCursor);
  } else {
    setCursor(Qt::ArrowCursor);
  }
}

void SideColumn::setHoverAndRedraw(SideHover next) {
  if (next == hover) return;
  hover = next;
  update();
}

void SideColumn::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (splitDrag_) {
    // The x is in the parent's coordinates, since the column's own size may change under the drag.
    // False says that the drag goes on; the release sends true.
    if (onSplit) onSplit(mapToParent(p).x(), false);
    setCursor(Qt::SizeHorCursor);
    return;
  }
  if (thumbDrag_) {
    // Counted from the press: with a ratio of 4, a pointer 10 lower scrolls 40 further. After a
    // pull past the end, the thumb comes back under the pointer where it left it.
    scroll = thumbDrag_->scroll + thumbDrag_->ratio * (p.y() - thumbDrag_->y);
    clampScroll();
    update();
    return;
  }
  setHoverAndRedraw(hoverAt(p));
  applyCursor();
}

void SideColumn::leaveEvent(QEvent* event) {
  // During a drag of the line its highlight and cursor stay although the pointer is outside. A
  // thumb being dragged needs no such care, as painting also looks at `thumbDrag_`.
  if (!splitDrag_) {
    hover = SideHover::none();
    update();
    setCursor(Qt::ArrowCursor);
  }
  QWidget::leaveEvent(event);
}

void SideColumn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QPointF p = event->position();
  const SideHover at = hoverAt(p);
  const SideGeometry g = geometry();
  if (at.kind == SideHover::Thumb && g.hasThumb()) {
    const qreal top = g.thumbY();
    const qreal h = g.thumbHeight();
    // A press beside the thumb brings its middle to the pointer. With the thumb at 50, 40 high and
    // a ratio of 3, a press at 130 adds (130 - 70) * 3 = 180 to the scroll.
    if (p.y() < top || p.y() > top + h) {
      scroll += (p.y() - (top + h / 2)) * g.thumbRatio();
      clampScroll();
    }
    // Taken after the jump and the clamp, so the first move starts from the place now shown.
    thumbDrag_ = ThumbDrag{p.y(), scroll, g.thumbRatio()};
    update();
  } else if (at.kind == SideHover::Splitter) {
    splitDrag_ = true;
  }
  // Rows act on the release.
  event->accept();
}

void SideColumn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QPointF p = event->position();
  if (splitDrag_) {
    // Cleared first, because `applyCursor` keeps the resize cursor for as long as this is set.
    splitDrag_ = false;
    if (onSplit) onSplit(mapToParent(p).x(), true);
    // Checked after `onSplit`, which may have changed the width. The release can be far away; more
    // than 3 pixels beyond either side, or above or below the widget, leaves no hover.
    const bool near = p.x() >= -3 && p.x() <= columnWidth() + 3 && p.y() >= 0 && p.y() <= height();
    hover = near ? hoverAt(p) : SideHover::none();
    update();
    applyCursor();
    return;
  }
  // Returns before the rows are looked at, so a thumb drag that ends over a row does not look it
  // up.
  if (thumbDrag_) {
    thumbDrag_.reset();
    update();
    return;
  }
  const SideHover at = hoverAt(p);
  if (at.index < 0 || at.index >= items.size()) return;
  // A copy, because the callback may change `items` and a reference into the list would then
  // dangle.
  const SideItem item = items[at.index];
  switch (at.kind) {
    case SideHover::Delete:
      if (onDelete) onDelete(item);
      break;
    case SideHover::Pin:
      if (onPin) onPin(item);
      break;
    case SideHover::Row:
      if (onLookup) onLookup(item);
      break;
    default: break;
  }
}

void SideColumn::wheelEvent(QWheelEvent* event) {
  event->accept();
  const WheelZoom zoomWheel = viewWheelZoom(event->modifiers(), event->angleDelta().y());
  // A wheel turn meant for the zoom is used up even when it gives no step, so it does not scroll
  // the list instead.
  if (zoomWheel.consume) {
    if (zoomWheel.step != 0 && onZoom) onZoom(zoomWheel.step);
    return;
  }
  // Precise devices give pixels; a line-based wheel gives notches, three lines of 16 points each.
  const qreal delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                    : event->angleDelta().y() / 120.0 * 3 * 16 * zoom;
  // One notch of 120 gives 1 * 3 * 16 = 48 at zoom 1 and 72 at zoom 1.5; pixel deltas are taken as
  // they come. A positive delta moves towards the start of the list.
  scroll -= delta;
  clampScroll();
  // The rows have moved under a pointer that stood still, so the hover is looked up again, after
  // the clamp.
  hover = hoverAt(event->position());
  update();
}

bool SideColumn::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      const double step = pinchZoomStep(gesture->value());
      if (step != 0 && onZoom) onZoom(step);
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void SideColumn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const SideGeometry g = geometry();
  const qreal W = g.width();
  const qreal H = g.height();
  const qreal z = zoom;
  // Emptied before the return for an empty list, so that no rows of an earlier drawing remain for
  // the accessible text.
  painted_.clear();

  painter.fillRect(QRectF(0, 0, W, H), theme.bg2);
  if (hover.kind == SideHover::Splitter || splitDrag_) {
    painter.fillRect(QRectF(W - 2, 0, 2, H), theme.accent);
  } else {
    painter.fillRect(QRectF(W - 1, 0, 1, H), theme.border);
  }

  if (items.isEmpty()) {
    drawTextLine(painter, QRectF(8, 10, W - 16, 20 * z), QStringLiteral("尚無查詢紀錄"), fonts::system(legibleTextSize(11, z)),
                 theme.fgDim);
    return;
  }

  const qreal headerH = g.headerHeight();
  const QFont headerFont = fonts::system(legibleTextSize(10.5, z));
  const QString header = sideHeaderText(items.size(), total, W - 16, [&](const QString& t) { return textWidth(t, headerFont); });
  drawTextLine(painter, QRectF(9, 3 * z, W - 16, headerH), header, headerFont, theme.fgDim);
  painter.fillRect(QRectF(0, headerH - 1, W - 1, 1), theme.border);

  painter.save();
  // Keeps half scrolled rows from painting over the heading and the dividing line. The restore
  // after the loop lifts the clip again for the thumb.
  painter.setClipRect(QRectF(0, headerH, W - 1, H - headerH));
  if (const auto k = g.firstAfterPinned()) {
    painter.fillRect(QRectF(8, nearestPoint(g.rowTop(*k) - 4.5), W - 20, 1), theme.border);
  }

  const qreal rowH = g.rowHeight();
  const qreal e = g.iconSize();
  const QFont wordJa = fonts::japanese(14 * z, QFont::Bold);
  const QFont wordEn = fonts::system(14 * z, QFont::DemiBold);
  // The small texts keep to the least size a zoomed view draws, as the chips of the entry do.
  const QFont subJa = fonts::japanese(legibleTextSize(10.5, z));
  const QFont subEn = fonts::system(legibleTextSize(10.5, z));
  const qreal glyphSize = std::max(0.7 * e, kLeastTextSize);
  const QColor star = pinnedStarColor(theme);
  for (qsizetype j = 0; j < items.size(); ++j) {
    const qreal top = g.rowTop(j);
    // Rows hidden above the heading are skipped, and the first one below the view ends the loop,
    // which relies on tops that grow with the index.
    if (top + rowH < headerH) continue;
    if (top > H) break;
    const SideItem& item = items[j];
    const bool english = item.lang == QLatin1String("en");
    const bool hovered = hover.onRow(j);
    if (hovered) fillRounded(painter, QRectF(3, top, W - 12, rowH - 2), 4, theme.chip);
    if (item.word == currentWord) painter.fillRect(QRectF(3, top + 5, 2, rowH - 12), theme.accent);

    const QString subtitle = sideSubtitle(item);
    // A pinned row shows its star all the time, so its text gives up more room: at a width of 200
    // and zoom 1 it gets 160, other rows 180.
    const qreal textW = item.pinned ? W - 22 - 18 * z : W - 20;
    const QFont& wordFont = english ? wordEn : wordJa;
    const QFont& subFont = english ? subEn : subJa;
    const int row = static_cast<int>(j);
    if (!g.wide()) {
      drawTextLine(painter, QRectF(9, top + 2 * z, textW, 19 * z), item.word, wordFont, theme.fg, LineAlign::Top, &painted_, row);
      if (!subtitle.isEmpty()) {
        drawTextLine(painter, QRectF(9, top + 19 * z, textW, 15 * z), subtitle, subFont, theme.fgDim, LineAlign::Top,
                     &painted_, row);
      }
    } else {
      // In one line the word takes its own width, up to half the room, though that limit is at
      // least 40. With room for 180, a word 120 wide is held to 90; the subtitle starts at 9 + 90
      // + 10 = 109 and gets 80.
      const qreal wordW = std::min(std::max(textW / 2, qreal(40)), std::ceil(textWidth(item.word, wordFont)));
      drawTextLine(painter, QRectF(9, top + 2 * z, wordW, 20 * z), item.word, wordFont, theme.fg, LineAlign::Top, &painted_, row);
      if (!subtitle.isEmpty()) {
        const qreal x = 9 + wordW + 10 * z;
        const qreal w = textW + 9 - x;
        // Less than 30 is too little for a readable subtitle, so it is left out.
        if (w >= 30) {
          drawTextLine(painter, QRectF(x, top + 6 * z, w, 16 * z), subtitle, subFont, theme.fgDim, LineAlign::Top, &painted_,
                       row);
        }
      }
    }

    const QRectF pin = g.pinRect(j);
    const QRectF del = g.deleteRect(j);
    // Without the pointer on it, a row shows no icon but the star of a pinned item.
    if (!hovered) {
      if (item.pinned) drawGlyph(painter, pin, QStringLiteral("★"), glyphSize, star);
      continue;
    }
    // Covers the text that runs under the icons, from 4 left of the delete icon to the right edge
    // of the pin. It must come before the icons and their highlights, or it would hide them.
    painter.fillRect(QRectF(del.x() - 4, top + 1, pin.x() + e - del.x() + 4, rowH - 4), theme.chip);
    if (hover.kind == SideHover::Pin) fillRounded(painter, pin, 3, theme.border);
    if (hover.kind == SideHover::Delete) fillRounded(painter, del, 3, theme.border);
    if (item.pinned) {
      drawGlyph(painter, pin, QStringLiteral("★"), glyphSize, star);
    } else {
      drawGlyph(painter, pin, QStringLiteral("☆"), glyphSize, theme.fgDim);
    }
    drawGlyph(painter, del, QStringLiteral("✕"), glyphSize, theme.fgDim);
  }
  painter.restore();

  // Drawn last, so that it lies over the rows. It stays strong during a drag even when the pointer
  // has left its lane.
  if (g.hasThumb()) {
    const bool strong = hover.kind == SideHover::Thumb || thumbDrag_.has_value();
    fillRounded(painter, QRectF(W - 7, g.thumbY(), 4, g.thumbHeight()), 2,
                strong ? theme.fgDim : withAlpha(theme.fgDim, 0.45));
  }
}

}  // namespace kivomar::popup
