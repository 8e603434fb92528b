/*
 * Draws the wizard's controls and turns mouse clicks into calls of the closures given at
 * construction. Cards, tiles and a toggle's text take the mouse press themselves, so that Qt sends
 * them the release too, and they act on the release, judging by where the pointer then is. A tile
 * paints itself from the values it was created with, and only hovering changes its look. A toggle
 * can be clicked on its box or on its text; both ways end in `changed` with the box's new state.
 */
#include "onboarding/WizardControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "toolkit/Fonts.h"

namespace kivomar::onboarding {

// --- CardView ---------------------------------------------------------------------------------

CardView::CardView(std::function<void()> pickHandler, QWidget* parent)
    : RoundedView(12, parent), pick(std::move(pickHandler)) {
  // Made without a parent: the body belongs to the card, and shows in it, only once the code that
  // builds the card adds it to the card's layout.
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
}

// An ignored press would pass to the parent widget, and the release would then not come to the
// card.
void CardView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CardView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!headView_ || !pick) return;
  // mapFrom requires the header row to be a descendant of this card. The point is turned into the
  // row's own coordinates, so the test holds wherever the layout has put it.
  const QPoint at = headView_->mapFrom(this, event->position().toPoint());
  if (headView_->rect().contains(at)) pick();
}

// --- ChoiceTile -------------------------------------------------------------------------------

namespace {

// A text in `rect` from its top, wrapped at word boundaries, the last line that fits cut with an
// ellipsis when more text follows.
void drawWrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const QFontMetricsF fm(font);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  struct Line {
    int start, length;
    qreal y;
  };
  QList<Line> lines;
  qreal y = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(rect.width());
    // The first line is kept even if it is taller than the rectangle, so some text is drawn. With
    // 14-high lines in a height of 28, the second ends at exactly 28 and stays; the third would
    // end at 42 and stops the loop.
    if (!lines.isEmpty() && y + line.height() > rect.height()) break;
    lines.push_back({line.textStart(), line.textLength(), y});
    y += line.height();
  }
  layout.endLayout();
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // When everything fitted, the rest is just the last line's own text, and elidedText returns it
    // unchanged. simplified() turns line breaks in the rest into spaces, as it is drawn as one
    // line.
    const bool last = i + 1 == lines.size();
    // The last line that fits takes the rest of the text, cut with an ellipsis.
    QString piece = last ? fm.elidedText(text.mid(lines[i].start).simplified(), Qt::ElideRight, rect.width())
                         : text.mid(lines[i].start, lines[i].length);
    // drawText takes the baseline, so the ascent is added to the line's top.
    painter.drawText(QPointF(rect.left(), rect.top() + lines[i].y + fm.ascent()), piece.trimmed());
  }
  painter.restore();
}

QFont tileTitleFont() { return fonts::system(14, QFont::DemiBold); }

}  // namespace

ChoiceTile::ChoiceTile(const QString& title, const QString& note, bool on, const Theme& theme,
                       std::optional<Theme> swatch, std::function<void()> pickHandler, QWidget* parent)
    : QWidget(parent),
      pick(std::move(pickHandler)),
      title_(title),
      note_(note.isEmpty() ? std::nullopt : std::optional<QString>(note)),
      on_(on),
      theme_(theme),
      swatch_(std::move(swatch)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

// The font is made at the first call and then shared, so noteHeight measures with the same font
// that paintEvent draws with.
const QFont& ChoiceTile::noteFont() {
  static const QFont font = fonts::system(11.5);
  return font;
}

qreal ChoiceTile::noteHeight(const QString& note, qreal width) {
  const QFontMetricsF fm(noteFont());
  return fm.boundingRect(QRectF(0, 0, width, 100), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, note).height();
}

void ChoiceTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  // The inset of 3 leaves room around the tile for the halo of a selected one, so selecting does
  // not change the tile's size.
  const QRectF r = bounds.adjusted(3, 3, -3, -3);
  QPainterPath path;
  path.addRoundedRect(r, 9, 9);

  // The halo is painted before the fill, which covers its middle. What stays outside the tile is a
  // ring 2.5 wide, between the insets of 0.5 and 3.
  if (on_) {
    QColor glow = theme_.accent;
    glow.setAlphaF(0.22f);
    QPainterPath halo;
    halo.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    painter.fillPath(halo, glow);
  }
  // With a swatch, the background, the title and the dot preview the offered theme, while the
  // outline and the halo keep the current theme's colours.
  painter.fillPath(path, swatch_ ? swatch_->bg : theme_.bg);
  QColor stroke = theme_.border;
  if (on_) {
    stroke = theme_.accent;
  } else if (hovering_) {
    stroke = theme_.accent;
    stroke.setAlphaF(0.6f);
  }
  painter.setPen(QPen(stroke, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);

  qreal x = r.left() + 12;
  const QColor titleColor = swatch_ ? swatch_->fg : theme_.fg;
  if (swatch_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(swatch_->accent);
    painter.drawEllipse(QRectF(x, r.center().y() - 7, 14, 14));
    // The dot's 14 plus a gap of 8.
    x += 22;
  }
  const QFont titleFont = tileTitleFont();
  const QFontMetricsF fm(titleFont);
  // A tile 200 wide has r from 3 to 197. The text starts at 15 and gets 174, or with a dot starts
  // at 37 and gets 152.
  const qreal textWidth = r.right() - x - 8;
  painter.setFont(titleFont);
  painter.setPen(titleColor);
  const QString title = fm.elidedText(title_, Qt::ElideRight, textWidth);
  if (note_) {
    // The title's line box is taller than 18 in the CJK fonts: its top stays at the rectangle's top
    // and its glyphs are not cut.
    painter.drawText(QPointF(x, r.top() + 7 + fm.ascent()), title);
    // The note starts 26 below the tile's top and ends 4 above its bottom. A tile 64 high has an r
    // of 58, which leaves the note 28.
    drawWrappedText(painter, QRectF(x, r.top() + 26, textWidth, r.height() - 30), *note_, noteFont(), theme_.fgDim);
  } else {
    const qreal h = fm.height();
    painter.drawText(QPointF(x, r.center().y() - h / 2 + fm.ascent()), title);
  }
}

void ChoiceTile::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ChoiceTile::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Releasing outside the tile cancels the click. pick() comes last, and the tile is not touched
  // after it, as the handler may replace the tiles.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pick) pick();
}

void ChoiceTile::enterEvent(QEnterEvent*) {
  hovering_ = true;
  update();
}

void ChoiceTile::leaveEvent(QEvent*) {
  hovering_ = false;
  update();
}

// --- Toggle -----------------------------------------------------------------------------------

Toggle::Toggle(const QString& title, const QString& note, bool on, const Theme& theme,
               std::function<void(bool)> changedHandler, QWidget* parent)
    : QWidget(parent), changed(std::move(changedHandler)) {
  box_ = new QCheckBox;
  box_->setChecked(on);
  // `clicked` comes from the user's clicks and not from setChecked, so neither the initial state
  // nor clickedText() reaches flip(); with `toggled`, a click on the text would be reported twice.
  connect(box_, &QCheckBox::clicked, this, [this] { flip(); });

  title_ = makeLabel(title, fonts::system(13.5, QFont::DemiBold), theme.fg);
  note_ = makeWrappingLabel(note, fonts::system(12), theme.fgDim, 340);

  text_ = new QWidget;
  auto* column = new QVBoxLayout(text_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  column->addWidget(title_, 0, Qt::AlignLeft);
  column->addWidget(note_, 0, Qt::AlignLeft);
  // Clicks that the two labels do not handle travel up to text_, so one filter here covers the
  // title, the note and the space between them.
  text_->installEventFilter(this);
  text_->setCursor(Qt::PointingHandCursor);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 4, 2, 4);
  row->setSpacing(8);
  row->addWidget(box_, 0, Qt::AlignTop);
  row->addWidget(text_, 0, Qt::AlignTop);
  row->addStretch(1);
}

// By the time `clicked` is sent the box has already changed, so this only reports the state.
void Toggle::flip() {
  if (changed) changed(box_->isChecked());
}

void Toggle::clickedText() {
  // setChecked does not emit `clicked`, so the change has to be reported here.
  box_->setChecked(box_->checkState() != Qt::Checked);
  if (changed) changed(box_->isChecked());
}

bool Toggle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_) {
    if (event->type() == QEvent::MouseButtonPress) {
      event->accept();
      // Returning true ends the event here, so a click on the text does not also reach the widgets
      // around the toggle.
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* release = static_cast<QMouseEvent*>(event);
      if (release->button() == Qt::LeftButton && text_->rect().contains(release->position().toPoint())) clickedText();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kivomar::onboarding
