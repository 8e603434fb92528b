/*
 * Draws buttons, fields, check boxes, menus, scroll bars, combo boxes and tool tips in flat
 * rounded shapes coloured from each widget's palette, and leaves everything else to Fusion. The
 * overrides are tried first, and a control, metric or option type they don't handle falls through
 * to the `QProxyStyle` version. Measuring and painting have to agree: the scroll bar is painted
 * from the rectangles `subControlRect` gives, and the inset that `subElementRect` takes from a
 * text field is added to its size in `sizeFromContents`. The painting code keeps no state between
 * calls, since all it needs comes with the style option.
 */
#include "toolkit/ThemedStyle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace kivomar {
namespace {

// The corner radii are fixed pixel values: they don't grow with the size of the control or its
// font.
constexpr qreal kControlRadius = 6;
constexpr qreal kFieldRadius = 5;
constexpr qreal kBoxRadius = 3;
constexpr qreal kTipRadius = 5;
constexpr int kScrollBarExtent = 12;
// The least length of a scroll bar's handle. `pixelMetric` reports the same value that
// `subControlRect` lays the handle out with, so change both through this constant.
constexpr int kScrollBarSliderMin = 24;
// The least width of Fusion's check column in menus.
constexpr int kMenuCheckColumn = 21;
// A framed text field's text begins this far inside its outline (the line edit adds its own 2
// pixels): clear of the rounded corner, not pressed against the left edge.
constexpr int kFieldTextInset = 6;

// A line edit with its frame switched off arrives with a line width of 0, and another kind of
// option fails the cast. Both count as unframed, so they get neither the text inset nor the extra
// width.
bool framedField(const QStyleOption* option) {
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  return frame && frame->lineWidth > 0;
}

QColor role(const QStyleOption* option, QPalette::ColorRole r) { return option->palette.color(r); }

bool enabled(const QStyleOption* option) { return option->state & QStyle::State_Enabled; }

// A rounded rectangle inside `rect`, its 1-pixel outline on whole pixels.
QPainterPath roundedPath(const QRectF& rect, qreal radius) {
  // A pen is centred on its path, so the half-pixel inset puts a 1-pixel outline on whole pixels:
  // for a rectangle from 0 to 20 the path runs from 0.5 to 19.5 and the line covers 0 to 1 and 19
  // to 20.
  QPainterPath path;
  path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  return path;
}

// Fills and outlines a rounded panel.
void drawPanel(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& outline,
               qreal width = 1) {
  // The save and restore keep the caller's pen, brush and render hints as they were. An opacity
  // set by the caller still applies in here, which is how a disabled check box gets a faded panel.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QPainterPath path = roundedPath(rect, radius);
  painter->fillPath(path, fill);
  painter->setPen(QPen(outline, width));
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(path);
  painter->restore();
}

// A small downward chevron centred in `rect`.
void drawChevron(QPainter* painter, const QRectF& rect, const QColor& colour) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  // The chevron is at most 8 pixels wide and shrinks with a narrow rectangle: 20 pixels of room
  // give 8, 10 give 5. Its height is half its width, a quarter above the centre and a quarter
  // below.
  const qreal w = std::min<qreal>(8, rect.width() * 0.5);
  const QPointF c = rect.center();
  QPen pen(colour, 1.5);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter->setPen(pen);
  const QPointF points[] = {c + QPointF(-w / 2, -w / 4), c + QPointF(0, w / 4), c + QPointF(w / 2, -w / 4)};
  painter->drawPolyline(points, 3);
  painter->restore();
}

// The outline of a control: the highlight under the pointer or with the focus, else `Mid`.
QColor controlOutline(const QStyleOption* option) {
  // A disabled control stays on `Mid` even with the pointer over it.
  const bool lit = enabled(option) && (option->state & (QStyle::State_MouseOver | QStyle::State_HasFocus));
  return role(option, lit ? QPalette::Highlight : QPalette::Mid);
}

void drawCheckBox(const QStyleOption* option, QPainter* painter) {
  // The box is the largest square that fits, centred in the option's rectangle: 16 by 20 gives a
  // side of 16, moved down by 2.
  const qreal side = std::min(option->rect.width(), option->rect.height());
  const QRectF box(option->rect.x() + (option->rect.width() - side) / 2, option->rect.y() + (option->rect.height() - side) / 2,
                   side, side);
  const bool on = option->state & QStyle::State_On;
  const bool partial = option->state & QStyle::State_NoChange;
  painter->save();
  // Set before anything is drawn, so the panel and the mark fade together.
  if (!enabled(option)) painter->setOpacity(0.5);
  if (on || partial) {
    const QColor accent = role(option, QPalette::Highlight);
    drawPanel(painter, box, kBoxRadius, accent, accent);
    // `drawPanel` has restored the painter, so antialiasing has to be switched on again for the
    // mark.
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The stroke grows with the box but never gets thinner than 1.5: a side of 16 gives 2, a side
    // of 12 or less gives 1.5.
    QPen pen(role(option, QPalette::HighlightedText), std::max<qreal>(1.5, side / 8));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    // The dash stands for the partial state. If both flags are set, `State_On` wins and the tick
    // is drawn.
    if (partial && !on) {
      painter->drawLine(QPointF(box.left() + side * 0.28, box.center().y()), QPointF(box.right() - side * 0.28, box.center().y()));
    } else {
      // The tick's corners are fractions of the side, so its shape stays the same when
      // `pixelMetric` enlarges the box.
      const QPointF tick[] = {box.topLeft() + QPointF(side * 0.26, side * 0.53), box.topLeft() + QPointF(side * 0.43, side * 0.70),
                              box.topLeft() + QPointF(side * 0.75, side * 0.33)};
      painter->drawPolyline(tick, 3);
    }
  } else {
    const bool hover = enabled(option) && (option->state & QStyle::State_MouseOver);
    drawPanel(painter, box, kBoxRadius, role(option, QPalette::Base), role(option, hover ? QPalette::Highlight : QPalette::Mid),
              1.5);
  }
  painter->restore();
}

void drawRadioButton(const QStyleOption* option, QPainter* painter) {
  const qreal side = std::min(option->rect.width(), option->rect.height());
  const QRectF circle(option->rect.x() + (option->rect.width() - side) / 2,
                      option->rect.y() + (option->rect.height() - side) / 2, side, side);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  if (!enabled(option)) painter->setOpacity(0.5);
  // The inset is half of the 1.5-pixel ring below, which keeps the ring within the circle. The
  // filled look uses the same rectangle, so the button doesn't change size when it is switched on.
  const QRectF inner = circle.adjusted(0.75, 0.75, -0.75, -0.75);
  if (option->state & QStyle::State_On) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(role(option, QPalette::Highlight));
    painter->drawEllipse(inner);
    painter->setBrush(role(option, QPalette::HighlightedText));
    // This is a radius, not a diameter: a side of 16 gives a dot about 5.8 pixels across.
    const qreal dot = side * 0.18;
    painter->drawEllipse(circle.center(), dot, dot);
  } else {
    const bool hover = enabled(option) && (option->state & QStyle::State_MouseOver);
    painter->setPen(QPen(role(option, hover ? QPalette::Highlight : QPalette::Mid), 1.5));
    painter->setBrush(role(option, QPalette::Base));
    painter->drawEllipse(inner);
  }
  painter->restore();
}

}  // namespace

// `QProxyStyle` takes ownership of the Fusion style passed to it.
ThemedStyle::ThemedStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
  setObjectName(QStringLiteral("kivomar"));
}

void ThemedStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  switch (element) {
    case PE_IndicatorCheckBox:
      drawCheckBox(option, painter);
      return;
    case PE_IndicatorRadioButton:
      drawRadioButton(option, painter);
      return;
    case PE_PanelButtonCommand: {
      // A checked button keeps the pressed fill for as long as it is on.
      const bool down = option->state & (State_Sunken | State_On);
      QColor outline = controlOutline(option);
      // An enabled default button is outlined in the highlight without hover or focus, because the
      // separate default frame is suppressed below. A disabled one keeps the colour from
      // `controlOutline`.
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
          button && (button->features & QStyleOptionButton::DefaultButton) && enabled(option)) {
        outline = role(option, QPalette::Highlight);
      }
      drawPanel(painter, option->rect, kControlRadius, role(option, down ? QPalette::Midlight : QPalette::Button), outline);
      return;
    }
    case PE_FrameDefaultButton:
    case PE_FrameFocusRect:
      // Focus and default buttons show in their outlines.
      return;
    case PE_PanelLineEdit: {
      const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
      const bool framed = frame && frame->lineWidth > 0;
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->fillPath(roundedPath(option->rect, framed ? kFieldRadius : 0), role(option, QPalette::Base));
      painter->restore();
      // The outline goes on after the fill, which would otherwise cover it. Going through the
      // frame element gives both the same radius and keeps the focus look in one place.
      if (framed) drawPrimitive(PE_FrameLineEdit, option, painter, widget);
      return;
    }
    case PE_FrameLineEdit: {
      // Only the focus lights a field's outline, not the pointer, unlike in `controlOutline`.
      const bool focus = enabled(option) && (option->state & State_HasFocus);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setPen(QPen(role(option, focus ? QPalette::Highlight : QPalette::Mid), focus ? 1.5 : 1));
      painter->setBrush(Qt::NoBrush);
      painter->drawPath(roundedPath(option->rect, kFieldRadius));
      painter->restore();
      return;
    }
    case PE_PanelMenu:
    case PE_FrameMenu: {
      painter->save();
      // Only the panel fills the background. The frame element may be drawn over finished content,
      // so it adds nothing but the border.
      if (element == PE_PanelMenu) painter->fillRect(option->rect, role(option, QPalette::Window));
      painter->setPen(role(option, QPalette::Mid));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
      painter->restore();
      return;
    }
    case PE_PanelTipLabel:
      // Like the hover tips of entries: the secondary background in an accent outline.
      drawPanel(painter, option->rect, kTipRadius, role(option, QPalette::ToolTipBase), role(option, QPalette::Highlight));
      return;
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void ThemedStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    // If the option isn't a slider option, control falls through to the base style at the end.
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      painter->save();
      painter->fillRect(bar->rect, role(option, QPalette::Window));
      const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
      // With nothing to scroll, `subControlRect` returns a handle as long as the track, so it is
      // left out here and the plain track remains.
      if (bar->maximum > bar->minimum && slider.isValid()) {
        const bool horizontal = bar->orientation == Qt::Horizontal;
        // The handle is drawn smaller than its reported rectangle, by 3 pixels across the bar and
        // 2 at each end: a vertical bar 12 pixels wide shows a handle 6 wide with a radius of 3.
        const QRectF handle = horizontal ? QRectF(slider).adjusted(2, 3, -2, -3) : QRectF(slider).adjusted(3, 2, -3, -2);
        // The handle lights up only when it is itself the active part, not when the pointer is
        // elsewhere on the track.
        const bool lit = enabled(option) && (bar->activeSubControls & SC_ScrollBarSlider) &&
                         (bar->state & (State_MouseOver | State_Sunken));
        const qreal radius = std::min(handle.width(), handle.height()) / 2;
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(role(option, lit ? QPalette::PlaceholderText : QPalette::Mid));
        painter->drawRoundedRect(handle, radius, radius);
      }
      painter->restore();
      return;
    }
  }
  if (control == CC_ComboBox) {
    if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
      const QColor outline = controlOutline(option);
      // An editable box looks like a text field, any other like a push button. Only the panel and
      // the chevron are painted here, not the current text.
      if (box->editable) {
        drawPanel(painter, box->rect, kFieldRadius, role(option, QPalette::Base), outline);
      } else {
        const bool down = option->state & (State_Sunken | State_On);
        drawPanel(painter, box->rect, kControlRadius, role(option, down ? QPalette::Midlight : QPalette::Button), outline);
      }
      const QRect arrow = subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget);
      drawChevron(painter, arrow, role(option, enabled(option) ? QPalette::ButtonText : QPalette::PlaceholderText));
      return;
    }
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect ThemedStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                  const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // A flat track without arrow buttons: the handle moves over the whole length.
      const QRect r = bar->rect;
      const bool horizontal = bar->orientation == Qt::Horizontal;
      const int length = horizontal ? r.width() : r.height();
      // Widened before subtracting, since the span between two `int` limits can overflow an `int`.
      const qint64 range = static_cast<qint64>(bar->maximum) - bar->minimum;
      int sliderLength = length;
      if (range > 0) {
        const qint64 page = std::max(0, bar->pageStep);
        // The handle takes the visible page's share of the whole: a track of 200 with a range of
        // 300 and a page of 100 gives 200 * 100 / 400 = 50. The lower bound is capped at the
        // track's length because `std::clamp` needs its low bound no greater than its high one,
        // which a track shorter than 24 would break.
        sliderLength = static_cast<int>(std::clamp<qint64>(length * page / std::max<qint64>(1, range + page),
                                                           std::min(kScrollBarSliderMin, length), length));
      }
      // The handle's start moves over the length it leaves free. In the example above that is 150,
      // so position 150 of 0 to 300 starts it at 75. `upsideDown` reverses the direction.
      const int start =
          sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - sliderLength, bar->upsideDown);
      auto along = [&](int from, int size) {
        return horizontal ? QRect(r.x() + from, r.y(), size, r.height()) : QRect(r.x(), r.y() + from, r.width(), size);
      };
      switch (sub) {
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
        case SC_ScrollBarFirst:
        case SC_ScrollBarLast:
          // Empty rectangles leave no room for arrow buttons or for jumps to either end.
          return {};
        case SC_ScrollBarGroove:
          return r;
        case SC_ScrollBarSlider:
          return along(start, sliderLength);
        case SC_ScrollBarSubPage:
          // The two page areas and the handle fill the track without gap or overlap: in the
          // example 0 to 75, 75 to 125 and 125 to 200.
          return along(0, start);
        case SC_ScrollBarAddPage:
          return along(start + sliderLength, length - start - sliderLength);
        default:
          break;
      }
    }
  }
  return QProxyStyle::subControlRect(control, option, sub, widget);
}

int ThemedStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ScrollBarExtent:
      return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
      return kScrollBarSliderMin;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: {
      // A check box's or radio button's box grows with its text (a zoomed window's larger font),
      // never below the usual size: as high as the font's size in pixels.
      const int usual = QProxyStyle::pixelMetric(metric, option, widget);
      // Without a widget there is no font to measure by.
      if (!widget) return usual;
      const QFont& font = widget->font();
      // `pixelSize()` is -1 for a font set in points, so `QFontInfo` then supplies the size in
      // pixels.
      const int text = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
      return std::max(usual, text);
    }
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QRect ThemedStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  QRect rect = QProxyStyle::subElementRect(element, option, widget);
  if (element == SE_LineEditContents && framedField(option)) {
    // Taking the larger left and the smaller right edge keeps any wider margin of the base style.
    // A framed field 100 pixels wide, with edges 0 and 99, has its contents held within 6 and 93.
    const int left = std::max(rect.left(), option->rect.left() + kFieldTextInset);
    const int right = std::min(rect.right(), option->rect.right() - kFieldTextInset);
    // In a field too narrow for both insets the base rectangle stays, rather than turning empty or
    // inverted.
    if (right > left) {
      rect.setLeft(left);
      rect.setRight(right);
    }
  }
  return rect;
}

QSize ThemedStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                    const QWidget* widget) const {
  QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
  // A field asks for the room its text inset takes.
  if (type == CT_LineEdit && framedField(option)) return size + QSize(2 * kFieldTextInset, 0);
  if (type != CT_MenuItem) return size;
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (!item || item->menuItemType == QStyleOptionMenuItem::Separator) return size;
  // Fusion draws an item's check column 0.79 of the item's height wide, but measures the item with
  // a column of its least width (21): a tall item (a large font, a zoomed window) would lose the
  // difference from its text, which Fusion then cuts in the middle ("最…詢").
  const int drawn = static_cast<int>(size.height() * 0.79);
  // The wider of the icon column and the minimum counts as already measured, so only the shortfall
  // is added: an item 40 high draws a column of 31 and gains 10, while one 26 high draws 20 and
  // gains nothing.
  const int measured = std::max(item->maxIconWidth, kMenuCheckColumn);
  size.rwidth() += std::max(0, drawn - measured);
  return size;
}

int ThemedStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
  // The region is built from the option's rectangle, so without an option the base style answers.
  if (hint == SH_ToolTip_Mask && option) {
    // Tool tips are cut to their rounded outline by the window system, as the popup is.
    if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData)) {
      QPainterPath path;
      // The radius is the one `PE_PanelTipLabel` paints with. If they differed, the cut would clip
      // the outline or leave corners outside it.
      path.addRoundedRect(QRectF(option->rect), kTipRadius, kTipRadius);
      mask->region = QRegion(path.toFillPolygon().toPolygon());
      // A non-zero result tells the caller that the mask has been filled in.
      return 1;
    }
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ThemedStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Hover looks need hover events.
  if (qobject_cast<QScrollBar*>(widget) || qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) {
    // With this attribute Qt repaints the widget when the pointer enters or leaves. Without it a
    // highlighted outline could appear late or linger until some other repaint. Line edits aren't
    // included, as their outline ignores the pointer.
    widget->setAttribute(Qt::WA_Hover, true);
  }
}

}  // namespace kivomar
