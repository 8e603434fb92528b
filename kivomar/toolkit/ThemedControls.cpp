/*
 * Draws and drives the themed buttons, the segmented row, the search box and the window tabs. Each
 * control keeps its own copy of the theme, starting with the dark one, and its setters store a
 * value and ask for a repaint, and for a new layout where the size depends on it. Clicks arrive
 * through `QAbstractButton::clicked`. The selection setters change what is shown without calling
 * `onChange`; the paths a user takes (`choose`, `select`, `report`) call it, and only when the
 * value differs from the last one. Sizes are given in points and scaled by `z`, so a change of
 * zoom measures again.
 */
#include "toolkit/ThemedControls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "toolkit/AccessibleTab.h"
#include "toolkit/Contrast.h"
#include "toolkit/FlowLayout.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemePalette.h"

namespace kivomar {
namespace {

// Built at the first use and kept, so the constructors can copy it cheaply.
const Theme& darkTheme() {
  static const Theme dark = themeNamed(QStringLiteral("dark"));
  return dark;
}

// A one-point line at `zoom`, kept on whole pixels so outlines stay sharp.
qreal lineWidth(qreal zoom) { return std::max<qreal>(1, std::round(zoom)); }

// Measures with the single-line flag that the drawing calls pass too, so the box and the drawn
// text agree.
QSizeF textSize(const QFont& font, const QString& text) {
  return QFontMetricsF(font).size(Qt::TextSingleLine, text);
}

// Draws `text` with its measured size centred on the centre of `rect`.
void drawCentred(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text) {
  const QSizeF size = textSize(font, text);
  // In a rect 100 wide, a text 30 wide starts at 35.
  const QRectF box(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                   size.height());
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}  // namespace

// Runs `disarm` after `ms`, or later if the button is held at that moment. With 3000 ms and a
// press that lasts from 2990 to 3120, it looks at 3000, 3050 and 3100 and disarms at about 3150.
// An empty `held` counts as not held. The callback keeps a reference to `timer`, so the timer must
// outlive it.
void disarmAfter(OneShotTimer& timer, int ms, std::function<bool()> held, std::function<void()> disarm) {
  // While held, look again soon: the release either confirms (and stops the timer) or falls
  // outside the button.
  constexpr int kHeldRecheckMs = 50;
  // Mutable, because the next round moves both functions out of the captures.
  timer.start(ms, [&timer, held = std::move(held), disarm = std::move(disarm)]() mutable {
    if (held && held()) {
      disarmAfter(timer, kHeldRecheckMs, std::move(held), std::move(disarm));
      // Both functions have been moved away by now, so nothing below may run.
      return;
    }
    disarm();
  });
}

void addPointingHandCursorRect(QWidget* view) {
  if (view) view->setCursor(Qt::PointingHandCursor);
}

// ---- PillButton ----

PillButton::PillButton(QWidget* parent) : QAbstractButton(parent), theme_(darkTheme()) {
  addPointingHandCursorRect(this);
  // Reached with the tab key but not by a click, so pressing a pill leaves the focus where it was,
  // for instance in a search field.
  setFocusPolicy(Qt::TabFocus);
  // A layout keeps the button at its `sizeHint`; whatever changes that hint has to go through
  // `remeasure`.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The space key and `click()` come through this signal as well as the mouse. `handler` is looked
  // up at the click, so it may be set or replaced after construction.
  connect(this, &QAbstractButton::clicked, this, &PillButton::fire);
}

void PillButton::setTheme(const Theme& theme) {
  theme_ = theme;
  update();
}

void PillButton::setTitle(const QString& title) {
  setText(title);
  remeasure();
}

void PillButton::setActive(bool on) {
  active_ = on;
  // A pill's active title is semibold, so its size changes too.
  if (pill_) remeasure();
  update();
}
void PillButton::setDanger(bool on) {
  danger_ = on;
  update();
}
void PillButton::setArmed(bool on) {
  armed_ = on;
  update();
}
void PillButton::setPrimary(bool on) {
  primary_ = on;
  update();
}
void PillButton::setPill(bool on) {
  pill_ = on;
  remeasure();
}
void PillButton::setFontSize(qreal size) {
  fontSize_ = size;
  remeasure();
}
void PillButton::setHover(bool on) {
  hover_ = on;
  update();
}

void PillButton::fire() {
  if (handler) handler();
}

// Used for measuring in `sizeHint` and for drawing in `drawTitle`; a different font in either
// place would make the title miss its room.
QFont PillButton::titleFont() const {
  return fonts::system(z(fontSize_), active_ && pill_ ? QFont::DemiBold : QFont::Normal);
}

// One snapshot for both the fill and the title colour, so the two match within a paint.
PillState PillButton::state() const {
  PillState s;
  s.enabled = isEnabled();
  s.highlighted = isDown();
  s.hover = hover_;
  s.active = active_;
  s.primary = primary_;
  s.danger = danger_;
  s.armed = armed_;
  return s;
}

QSize PillButton::sizeHint() const { return pillButtonSize(textSize(titleFont(), title()), pill_, zoom()); }

QColor PillButton::titleColor() const { return pillColors(theme_, state()).title; }

void PillButton::drawTitle(QPainter& painter, const QRectF& rect) const {
  drawCentred(painter, rect, titleFont(), titleColor(), title());
}

void PillButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ControlColors colors = pillColors(theme_, state());
  const qreal line = lineWidth(zoom());
  const QRectF outline = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
  const qreal radius = pillRadius(outline.height(), pill_, zoom());
  QPainterPath path;
  path.addRoundedRect(outline, radius, radius);
  painter.fillPath(path, colors.fill);
  painter.strokePath(path, QPen(colors.outline, line));
  drawTitle(painter, QRectF(rect()));
}

void PillButton::enterEvent(QEnterEvent* event) {
  setHover(true);
  QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent* event) {
  setHover(false);
  QAbstractButton::leaveEvent(event);
}

void PillButton::zoomChanged() { remeasure(); }

// Both calls are needed: the first makes the layout ask for the size again, the second repaints
// even if the size turns out the same.
void PillButton::remeasure() {
  updateGeometry();
  update();
}

// ---- MenuPill ----

MenuPill::MenuPill(QWidget* parent) : PillButton(parent) {
  // The base class has connected `fire` to the same signal. Slots run in the order they were
  // connected, so a `handler`, if one is set, runs before the menu opens.
  connect(this, &QAbstractButton::clicked, this, &MenuPill::open);
  refreshTitle();
}

MenuPill* MenuPill::make(const QStringList& items, QWidget* parent) {
  // No title is passed, since `setItems` derives it from the items and the index.
  auto* pill = PillButton::make<MenuPill>(QString(), std::nullopt, {}, parent);
  pill->setItems(items);
  return pill;
}

// The chosen index is kept when the items change. It may then lie past the end of a shorter list,
// which `open` checks for.
void MenuPill::setItems(const QStringList& items) {
  items_ = items;
  refreshTitle();
}

void MenuPill::setIndexOfSelectedItem(int index) {
  index_ = index;
  refreshTitle();
}

void MenuPill::refreshTitle() { setTitle(menuPillTitle(items_, index_)); }

// Builds a new menu at each opening, with the items, font size and check mark of that moment. The
// menu deletes itself when it closes, so no pointer to it may be kept.
QMenu* MenuPill::buildMenu() {
  QMenu* menu = makeMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setFont(fonts::system(z(13)));
  // A guarded pointer: an action that fires once the pill is gone does nothing.
  QPointer<MenuPill> self(this);
  for (int i = 0; i < items_.size(); ++i) {
    QAction* action = menu->addAction(items_[i]);
    action->setCheckable(true);
    action->setChecked(i == index_);
    connect(action, &QAction::triggered, menu, [self, i] {
      if (self) self->choose(i);
    });
  }
  return menu;
}

void MenuPill::open() {
  QMenu* menu = buildMenu();
  const QList<QAction*> actions = menu->actions();
  if (index_ >= 0 && index_ < actions.size()) {
    // The chosen item shows over the pill.
    QAction* at = actions[index_];
    // The menu has to be styled and sized before `actionGeometry` can give the item's real height.
    menu->ensurePolished();
    menu->adjustSize();
    const int itemHeight = menu->actionGeometry(at).height();
    // `popup` puts the given action at the point. With a pill 28 high and an item 22 high that is
    // 3 below the pill's top, which centres the item on the pill. The call returns at once, while
    // the menu is still open.
    menu->popup(mapToGlobal(QPoint(0, (height() - itemHeight) / 2)), at);
  } else {
    // Without a valid choice the menu opens below the pill, overlapping its lower edge by 4
    // pixels.
    menu->popup(mapToGlobal(QPoint(0, height() - 4)));
  }
}

void MenuPill::choose(int index) {
  // Picking the checked item again changes nothing. Its check mark has been toggled off by the
  // click, but this menu is discarded on closing.
  if (index == index_) return;
  // Index and title are set before the call, so `onChange` finds the pill in its new state.
  setIndexOfSelectedItem(index);
  if (onChange) onChange(index);
}

// ---- SegmentButton ----

SegmentButton::SegmentButton(QWidget* parent) : PillButton(parent) {}

void SegmentButton::setFirst(bool on) {
  first_ = on;
  update();
}

void SegmentButton::setLast(bool on) {
  last_ = on;
  update();
}

QColor SegmentButton::titleColor() const { return segmentColors(theme(), active(), hover(), isDown()).title; }

void SegmentButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The same inputs as in `titleColor`, so fill and title show the same state.
  const ControlColors colors = segmentColors(theme(), active(), hover(), isDown());
  const qreal line = lineWidth(zoom());
  const qreal w = width();
  const qreal h = height();
  // The segment's rounded shape reaches 8 points past each inner edge, where it is clipped away,
  // so only the outer ends of the first and last segments show rounded corners.
  QRectF shape(0, line / 2, w, h - line);
  // At zoom 1 a middle segment 50 wide gets a shape from -8 to 58. Its corners of radius 6 end at
  // -2 and 52, outside the clip from 0 to 50, so the visible ends are straight.
  if (!first_) shape.setLeft(shape.left() - z(8));
  if (!last_) shape.setRight(shape.right() + z(8));
  if (first_) shape.adjust(line / 2, 0, 0, 0);
  if (last_) shape.adjust(0, 0, -line / 2, 0);
  QPainterPath path;
  path.addRoundedRect(shape, z(6), z(6));
  painter.save();
  painter.setClipRect(rect());
  painter.fillPath(path, colors.fill);
  painter.strokePath(path, QPen(colors.outline, line));
  // Each segment but the first of its line draws the divider at its left edge, so two neighbours
  // share one line instead of drawing two.
  if (!first_) painter.fillRect(QRectF(0, 0, line, h), theme().border);
  painter.restore();
  drawTitle(painter, QRectF(rect()));
}

// ---- Segments ----

Segments::Segments(const QStringList& titles, const QStringList& tooltips, QWidget* parent)
    : QWidget(parent), theme_(darkTheme()) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The segments may wrap onto several lines, so a layout has to ask for the height at the width
  // it gives.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  QPointer<Segments> self(this);
  for (int i = 0; i < titles.size(); ++i) {
    // `tooltips` may be shorter than `titles`; the segments beyond its end get no tip.
    const std::optional<QString> tip = i < tooltips.size() ? std::optional<QString>(tooltips[i]) : std::nullopt;
    auto* button = PillButton::make<SegmentButton>(titles[i], tip,
                                                   [self, i] {
                                                     if (self) self->select(i);
                                                   },
                                                   this);
    // Assumes a single line for now; `place` sets both flags again once the real lines are known.
    button->setFirst(i == 0);
    button->setLast(i == titles.size() - 1);
    buttons_.push_back(button);
  }
  if (!buttons_.isEmpty()) buttons_.first()->setActive(true);
}

void Segments::setTheme(const Theme& theme) {
  theme_ = theme;
  // The buttons hold copies of the theme, so each one needs the new value.
  for (SegmentButton* b : buttons_) b->setTheme(theme);
  update();
}

void Segments::setSelectedSegment(int index) {
  selected_ = index;
  // An index that matches no button, such as -1, leaves none of them active.
  for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setActive(i == index);
}

void Segments::select(int index) {
  // A click on the selected segment is not a change and is not reported.
  if (index == selected_) return;
  setSelectedSegment(index);
  if (onChange) onChange(index);
}

QSize Segments::sizeHint() const {
  QList<QSize> sizes;
  for (const SegmentButton* b : buttons_) sizes.push_back(b->sizeHint());
  return segmentsSize(sizes, zoom());
}

// The row can shrink to its widest segment; the others then wrap, and the height is the one needed
// at that width.
QSize Segments::minimumSizeHint() const {
  int widest = 0;
  for (const SegmentButton* b : buttons_) widest = std::max(widest, b->sizeHint().width());
  return {widest, heightForWidth(widest)};
}

int Segments::heightForWidth(int width) const {
  QList<QRect> strips;
  arrange(width, &strips);
  // `QRect::bottom` is the last pixel row inside, hence the 1: a strip at y 30 with height 24 has
  // its bottom at 53 and needs 54.
  return strips.isEmpty() ? sizeHint().height() : strips.last().bottom() + 1;
}

// Lays the segments out for `width` in two steps: `arrangeFlow` breaks them into lines, then each
// line is stretched to the full width. Returns one frame per button, in order, and appends one
// strip per line. `strips` must not be null and should be empty on entry, since nothing here
// clears it. No widget is moved, so `heightForWidth` can use it to try out a width.
QList<QRect> Segments::arrange(int width, QList<QRect>* strips) const {
  QList<FlowItem> items;
  for (const SegmentButton* b : buttons_) items.push_back({QSizeF(b->sizeHint()), std::nullopt});
  // A width that holds one line keeps it (0: not laid out yet).
  const int natural = sizeHint().width();
  const FlowArrangement a = arrangeFlow(items, width >= natural || width <= 0 ? 0 : width, 0, z(6));
  QList<QRect> frames = a.frames;
  const int lineWidth = std::max(width, 0);
  // Each line is stretched to the control's width, its room shared out evenly among its segments.
  for (qsizetype first = 0; first < frames.size();) {
    qsizetype last = first;
    int used = 0;
    while (last < frames.size() && frames[last].y() == frames[first].y()) used += frames[last++].width();
    const int n = static_cast<int>(last - first);
    // None is left when the segments are as wide as the control or wider; they then keep their
    // natural widths.
    const int extra = std::max(0, lineWidth - used);
    int x = 0;
    int top = frames[first].y();
    int height = 0;
    for (qsizetype i = first; i < last; ++i) height = std::max(height, frames[i].height());
    for (qsizetype i = first; i < last; ++i) {
      const int k = static_cast<int>(i - first);
      // The pixels that do not divide evenly go to the first segments. With a width of 100, 92
      // used and 3 segments, 8 are left: two get 3 more, the last gets 2, and the line ends
      // exactly at 100.
      const int w = frames[i].width() + extra / n + (k < extra % n ? 1 : 0);
      frames[i] = QRect(x, top, w, height);
      x += w;
    }
    strips->push_back(QRect(0, top, x, height));
    first = last;
  }
  return frames;
}

void Segments::place() {
  if (buttons_.isEmpty()) return;
  // `arrange` appends, so the strips of the previous width have to go first.
  strips_.clear();
  const QList<QRect> frames = arrange(width(), &strips_);
  for (int i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setGeometry(frames[i]);
    // Only the ends of each strip are rounded.
    buttons_[i]->setFirst(frames[i].x() == 0);
    // The end of the list is tested first, which keeps `frames[i + 1]` inside it. A different y
    // means that the next segment starts a new line.
    buttons_[i]->setLast(i + 1 == buttons_.size() || frames[i + 1].y() != frames[i].y());
  }
}

void Segments::resizeEvent(QResizeEvent*) {
  // No layout manages the buttons, so their frames must be set again for each new width.
  place();
  update();
}

void Segments::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal line = lineWidth(zoom());
  painter.setPen(QPen(controlOutline(theme_), line));
  // One outline per line of segments, from the last `place`. The buttons are children and paint
  // over it.
  for (const QRect& strip : strips_) {
    painter.drawRoundedRect(QRectF(strip).adjusted(line / 2, line / 2, -line / 2, -line / 2), z(6), z(6));
  }
}

void Segments::zoomChanged() {
  // The buttons take the zoom first, because the layout and `place` read their size hints.
  for (SegmentButton* b : buttons_) b->setZoom(zoom());
  updateGeometry();
  place();
  update();
}

// ---- SearchBox ----

namespace {

// The "×" of a search box: a flat glyph in the dimmed text colour.
class ClearButton : public QAbstractButton {
 public:
  explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
    // A press must not take the focus from the field: the field's FocusOut would report the old
    // text just before it is cleared.
    setFocusPolicy(Qt::NoFocus);
    setText(QStringLiteral("×"));
    setToolTip(QStringLiteral("清除"));
  }
  QColor color;
  QFont glyphFont;
  QSize sizeHint() const override {
    // `SearchBox::place` uses the height alone and takes the width from `z(16)`.
    return QSize(16, static_cast<int>(std::ceil(QFontMetricsF(glyphFont).height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawCentred(painter, QRectF(rect()), glyphFont, color, text());
  }
};

// The magnifier: a ring and a handle, `size` pixels square, in `color`.
QPixmap magnifier(qreal size, const QColor& color, qreal ratio) {
  // Whole device pixels, rounded up: size 13 at ratio 1.5 gives 20.
  QPixmap pixmap(QSize(static_cast<int>(std::ceil(size * ratio)), static_cast<int>(std::ceil(size * ratio))));
  // Set before the painter opens, so the drawing below works in points at any ratio.
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal stroke = size * 0.13;
  painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
  const qreal r = size * 0.32;
  const QPointF centre(size * 0.42, size * 0.42);
  painter.drawEllipse(centre, r, r);
  // The handle starts on the ring itself, at 45 degrees. For size 13 the radius is 4.16 and `d`
  // about 2.94, so it runs from about 8.4 to 11.7 on both axes.
  const qreal d = r / std::sqrt(2.0);
  painter.drawLine(centre + QPointF(d, d), QPointF(size * 0.9, size * 0.9));
  return pixmap;
}

}  // namespace

SearchBox::SearchBox(QWidget* parent)
    : QWidget(parent),
      theme_(darkTheme()),
      field_(new QLineEdit(this)),
      glass_(new QLabel(this)),
      clear_(new ClearButton(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
  field_->setFrame(false);
  field_->setAutoFillBackground(false);
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The focus events go to the field; the filter lets the box follow them for its outline and for
  // reporting.
  field_->installEventFilter(this);
  // Qt emits `textEdited` for the user's edits and not for `setText` or `clear`, so text set by
  // code starts no timer.
  connect(field_, &QLineEdit::textEdited, this, [this] { textEdited(); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { report(); });
  clear_->setCursor(Qt::ArrowCursor);
  clear_->hide();
  connect(clear_, &QAbstractButton::clicked, this, [this] { clearTapped(); });
  zoomChanged();
  applyTheme();
}

void SearchBox::setTheme(const Theme& theme) {
  theme_ = theme;
  applyTheme();
}

void SearchBox::applyTheme() {
  // The colour is painted into the pixmap, so a new theme needs a new one.
  glass_->setPixmap(magnifier(z(13), theme_.fgDim, devicePixelRatioF()));
  // The cast holds because the constructor creates `clear_` as a `ClearButton`.
  auto* clear = static_cast<ClearButton*>(clear_);
  clear->color = theme_.fgDim;
  clear->update();
  QPalette palette = field_->palette();
  // Lets the rounded background that `paintEvent` fills show through the field.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, theme_.fg);
  palette.setColor(QPalette::PlaceholderText, theme_.fgDim);
  palette.setColor(QPalette::Highlight, theme_.accent);
  palette.setColor(QPalette::HighlightedText, onAccent(theme_));
  field_->setPalette(palette);
  field_->setPlaceholderText(placeholder_);
  update();
}

void SearchBox::setPlaceholder(const QString& text) {
  placeholder_ = text;
  field_->setPlaceholderText(text);
}

QString SearchBox::text() const { return field_->text(); }

void SearchBox::setText(const QString& text) {
  field_->setText(text);
  // Done here because the field sends no `textEdited` for this change. `sent_` stays as it was, so
  // a later `report` may still pass this text to `onChange`.
  clear_->setVisible(!text.isEmpty());
}

void SearchBox::setFocused(bool on) {
  focused_ = on;
  update();
}

void SearchBox::textEdited() {
  setFocused(true);
  clear_->setVisible(!field_->text().isEmpty());
  // `delay_` is in seconds: 0.25 gives 250 ms.
  timer_.start(static_cast<int>(std::lround(delay_ * 1000)), [this] { report(); });
}

// The common end of the delay, the return key, leaving the field and the clear button. Stopping
// the timer drops a pending report, and `sent_` drops repeats: after typing "ab" and pressing
// return, leaving the field sends nothing more.
void SearchBox::report() {
  timer_.stop();
  const QString text = field_->text();
  if (sent_ && *sent_ == text) return;
  // Recorded before the call, so a `report` set off from inside `onChange` does not send the same
  // text again.
  sent_ = text;
  if (onChange) onChange(text);
}

void SearchBox::clearTapped() {
  field_->clear();
  clear_->hide();
  // `clear` emits no `textEdited`, so the empty text is reported by hand, and at once rather than
  // after the delay.
  report();
  field_->setFocus(Qt::OtherFocusReason);
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::FocusIn) {
      setFocused(true);
    } else if (event->type() == QEvent::FocusOut) {
      // A menu over the field or another window coming forward does not end the editing.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        setFocused(false);
        // Leaving the field sends text still waiting for the delay.
        report();
      }
    }
  }
  // The base class returns false, so the field still handles the event itself.
  return QWidget::eventFilter(watched, event);
}

// A click on the magnifier's side or the margins puts the cursor into the field.
void SearchBox::mousePressEvent(QMouseEvent*) { field_->setFocus(Qt::MouseFocusReason); }

// A width of -1 states no preference; the expanding size policy takes the room there is.
QSize SearchBox::sizeHint() const { return QSize(-1, static_cast<int>(std::ceil(z(28)))); }

namespace {

// The room around the field: the magnifier's margin, its width and gap, the gap before the clear
// button, its width and margin (points at zoom 1; `SearchBox::place`).
constexpr qreal kSearchBoxChrome = 9 + 13 + 6 + 2 + 16 + 6;
// A line edit's own margins around its text, in pixels (Qt's, with no frame).
constexpr int kLineEditTextMargins = 2 * 2 + 2;

}  // namespace

QSize SearchBox::minimumSizeHint() const {
  // The parts around the field add up to 52 points, so 65 pixels at zoom 1.25.
  const int fixed = static_cast<int>(std::ceil(z(kSearchBoxChrome)));
  return QSize(fixed + field_->minimumSizeHint().width(), static_cast<int>(std::ceil(z(28))));
}

int SearchBox::placeholderWidth() const {
  const qreal text = QFontMetricsF(field_->font()).horizontalAdvance(placeholder_);
  // The font is zoomed already, so `z` applies to the surroundings alone. At zoom 1 a placeholder
  // 80.4 wide gives 133, and 139 with the field's own margins.
  return static_cast<int>(std::ceil(z(kSearchBoxChrome) + text)) + kLineEditTextMargins;
}

// Sets the magnifier from the left and the clear button from the right, and gives the field what
// remains. At zoom 1 and width 200 with a magnifier 13 wide, the field starts at 28, the button at
// 178, and the field is 148 wide. The button's room is kept while it is hidden, so the text does
// not shift when it appears.
void SearchBox::place() {
  const int h = height();
  const QSize glass = glass_->sizeHint();
  glass_->setGeometry(qRound(z(9)), (h - glass.height()) / 2, glass.width(), glass.height());
  const int clearWidth = qRound(z(16));
  const int clearHeight = clear_->sizeHint().height();
  const int clearX = width() - qRound(z(6)) - clearWidth;
  clear_->setGeometry(clearX, (h - clearHeight) / 2, clearWidth, clearHeight);
  // `QRect::right` is the last column inside, hence the 1.
  const int fieldX = glass_->geometry().right() + 1 + qRound(z(6));
  const int fieldHeight = field_->sizeHint().height();
  // In a box too narrow for its parts the field gets width 0 instead of a negative one.
  field_->setGeometry(fieldX, (h - fieldHeight) / 2, std::max(0, clearX - qRound(z(2)) - fieldX), fieldHeight);
}

void SearchBox::resizeEvent(QResizeEvent*) { place(); }

void SearchBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const SearchOutline outline = searchBoxOutline(theme_, focused_, zoom());
  const QRectF box = QRectF(rect()).adjusted(outline.inset, outline.inset, -outline.inset, -outline.inset);
  QPainterPath path;
  path.addRoundedRect(box, z(6), z(6));
  painter.fillPath(path, theme_.bg);
  painter.strokePath(path, QPen(outline.color, outline.width));
}

// Fonts and pixmap come first, because `place` reads the size hints that follow from them. The
// constructor calls this too, for the first setup.
void SearchBox::zoomChanged() {
  field_->setFont(fonts::system(z(13)));
  auto* clear = static_cast<ClearButton*>(clear_);
  clear->glyphFont = fonts::system(z(15));
  clear->updateGeometry();
  glass_->setPixmap(magnifier(z(13), theme_.fgDim, devicePixelRatioF()));
  glass_->adjustSize();
  updateGeometry();
  place();
  update();
}

// ---- WindowTab ----

WindowTab::WindowTab(const QString& icon, const QString& name, const QString& note, bool spark, QWidget* parent)
    : QAbstractButton(parent), theme_(darkTheme()), icon_(icon), name_(name), note_(note), spark_(spark) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  // Keeps the note within reach while `setNoteShown(false)` hides it.
  setToolTip(note);
  connect(this, &QAbstractButton::clicked, this, &WindowTab::fire);
  useAccessible<WindowTab, AccessibleWindowTab>();
}

void WindowTab::setTheme(const Theme& theme) {
  theme_ = theme;
  update();
}

void WindowTab::setCurrent(bool on) {
  current_ = on;
  update();
}

void WindowTab::setHover(bool on) {
  hover_ = on;
  update();
}

void WindowTab::fire() {
  if (handler) handler();
}

QFont WindowTab::iconFont() const { return fonts::system(z(17)); }
QFont WindowTab::nameFont() const { return fonts::system(z(14), QFont::Bold); }
QFont WindowTab::noteFont() const { return fonts::system(z(11)); }

void WindowTab::setNoteShown(bool shown) {
  if (noteShown_ == shown) return;
  noteShown_ = shown;
  updateGeometry();
  update();
}

QSize WindowTab::sizeHint() const {
  if (!noteShown_) {
    // Without the note the tab is as wide as its name needs and a fixed 32 points high.
    return QSize(windowTabSize(textSize(nameFont(), name_).width(), 0, zoom()).width(), static_cast<int>(std::ceil(z(32))));
  }
  return windowTabSize(textSize(nameFont(), name_).width(), textSize(noteFont(), note_).width(), zoom());
}

void WindowTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal w = width();
  const qreal h = height();
  const qreal line = lineWidth(zoom());
  // The tab's lower corners lie below the view, so only its top corners show rounded.
  QPainterPath shape;
  // At zoom 1 and height 46 the shape ends at 56.5; its lower corners begin at 47.5, below the
  // view.
  shape.addRoundedRect(QRectF(line / 2, line / 2, w - line, h + z(10)), z(9), z(9));
  const TabColors colors = windowTabColors(theme_, current_, hover_, spark_);
  painter.fillPath(shape, colors.fill);
  if (current_) {
    painter.save();
    painter.setClipRect(rect());
    painter.strokePath(shape, QPen(theme_.border, line));
    QPainterPath top;
    top.addRoundedRect(QRectF(line / 2, line / 2, w - line, z(20)), z(9), z(9));
    // Intersected with the rounded top, so the accent bar follows the tab's corners instead of
    // showing square ends.
    painter.setClipPath(top, Qt::IntersectClip);
    painter.fillRect(QRectF(0, 0, w, z(3)), theme_.accent);
    painter.restore();
  }

  const QSizeF iconSize = textSize(iconFont(), icon_);
  painter.setFont(iconFont());
  painter.setPen(colors.icon);
  // Centred in a slot 22 wide that starts at 12: an icon 18 wide starts at 14.
  const QRectF iconBox(z(12) + (z(22) - iconSize.width()) / 2, (h - iconSize.height()) / 2 + z(1), iconSize.width(),
                       iconSize.height());
  painter.drawText(iconBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, icon_);

  const QSizeF nameSize = textSize(nameFont(), name_);
  const QSizeF noteSize = noteShown_ ? textSize(noteFont(), note_) : QSizeF();
  // Name and note are centred as one block. At zoom 1, height 46 with lines of 17 and 13 puts the
  // name at 9.
  const qreal nameY = (h - nameSize.height() - noteSize.height()) / 2 + z(1);
  painter.setFont(nameFont());
  painter.setPen(colors.name);
  painter.drawText(QRectF(z(43), nameY, nameSize.width(), nameSize.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name_);
  // Each from the top of its box: its baseline one ascent lower.
  painted_.clear();
  // Name and note share item 0, so `linesOf(0)` gives the name first and then the note.
  painted_.add(painter, 0, name_, nameFont(), QPointF(z(43), nameY + QFontMetricsF(nameFont()).ascent()));
  if (!noteShown_) return;
  painter.setFont(noteFont());
  painter.setPen(colors.note);
  painter.drawText(QRectF(z(43), nameY + nameSize.height(), noteSize.width(), noteSize.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, note_);
  painted_.add(painter, 0, note_, noteFont(),
               QPointF(z(43), nameY + nameSize.height() + QFontMetricsF(noteFont()).ascent()));
}

void WindowTab::enterEvent(QEnterEvent* event) {
  setHover(true);
  QAbstractButton::enterEvent(event);
}

void WindowTab::leaveEvent(QEvent* event) {
  setHover(false);
  QAbstractButton::leaveEvent(event);
}

// Fonts and sizes are worked out from the zoom at each use, so nothing stored needs updating here.
void WindowTab::zoomChanged() {
  updateGeometry();
  update();
}

}  // namespace kivomar
