/*
 * Paints a fixed sample entry by hand and keeps it centred in a pane, in one column with a
 * caption, a sentence and the key hints. Both widgets read their public fields when they paint,
 * and each holds its own `theme`, so a new theme must be set in both and followed by a redraw.
 * Sizes take another path: relayout() fixes the sample's size first, then places the column from
 * the size hint that results.
 */
#include "onboarding/PopupPreview.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

#include "entry/Colors.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/RichLabel.h"
#include "toolkit/Fonts.h"

namespace kivomar::onboarding {

namespace {

// The sample's toolbar band and the line under it: the least of it a short pane shows.
constexpr int kMockLeastHeight = 25;

QSizeF textSize(const QFont& font, const QString& text) {
  const QFontMetricsF fm(font);
  return QSizeF(fm.horizontalAdvance(text), fm.height());
}

// Draws `text` with the top-left corner of its line box at `at`.
void drawTextAt(QPainter& painter, const QPointF& at, const QString& text, const QFont& font, const QColor& color) {
  painter.setFont(font);
  painter.setPen(color);
  // This overload of drawText takes the baseline, so the ascent is added to the top of the line
  // box: with an ascent of 11, text asked for at y = 5 has its baseline at 16.
  painter.drawText(QPointF(at.x(), at.y() + QFontMetricsF(font).ascent()), text);
}

struct Chip {
  QString text;
  QFont font;
  QColor textColor;
  QColor fill;
  std::optional<QColor> stroke;
  qreal radius;
};

// A chip with its line box's top-left at (x, y): (text width + 12) by (text height + 1). Returns
// its width.
qreal drawChip(QPainter& painter, qreal x, qreal y, const Chip& chip) {
  const QSizeF size = textSize(chip.font, chip.text);
  const QRectF box(x, y, size.width() + 12, size.height() + 1);
  QPainterPath path;
  path.addRoundedRect(box, chip.radius, chip.radius);
  painter.fillPath(path, chip.fill);
  if (chip.stroke) {
    painter.setPen(QPen(*chip.stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  drawTextAt(painter, QPointF(x + 6, y + 0.5), chip.text, chip.font, chip.textColor);
  return box.width();
}

Chip levelChip(const QString& level) {
  return Chip{level, fonts::system(10, QFont::Bold), Qt::white, entry::levelChipFill(level), std::nullopt, 4};
}

}  // namespace

// --- MockPopup --------------------------------------------------------------------------------


MockPopup::MockPopup(QWidget* parent) : QWidget(parent), theme(themeNamed(QStringLiteral("ocean"))) {
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.35 * 255)));
  shadow->setBlurRadius(36);  // a blur 18 wide on each side
  shadow->setOffset(0, 14);   // below the popup, as light from above casts it
  setGraphicsEffect(shadow);
}

void MockPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal w = width();
  QPainterPath frame;
  // Moved in by half a unit so that the 1-wide outline drawn along this path at the end stays
  // inside the widget: its left edge covers x from 0 to 1, not -0.5 to 0.5.
  frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

  // The clip cuts the sample at the rounded corners and wherever a small frame has no room for it.
  // restore() lifts it before the outline is drawn, which would otherwise lose its outer half.
  painter.save();
  painter.fillPath(frame, theme.bg);
  painter.setClipPath(frame);
  painter.fillRect(QRectF(0, 0, w, 24), theme.bg2);
  painter.fillRect(QRectF(0, 24, w, 1), theme.border);

  const QFont toolbarFont = fonts::system(11);
  drawTextAt(painter, QPointF(10, 5), QStringLiteral("Kivomar"), toolbarFont, theme.fgDim);
  const QString glyphs = QStringLiteral("🔍  ◷  ⚙  ✕");
  drawTextAt(painter, QPointF(w - textSize(toolbarFont, glyphs).width() - 10, 5), glyphs, toolbarFont, theme.fgDim);

  const QFont headFont = fonts::japanese(24);
  const QFont readingFont = fonts::japanese(11);
  const QString head = QStringLiteral("猫");
  const QString reading = QStringLiteral("ねこ");
  const QSizeF headSize = textSize(headFont, head);
  drawTextAt(painter, QPointF(14, 48), head, headFont, theme.fg);
  drawTextAt(painter, QPointF(14 + (headSize.width() - textSize(readingFont, reading).width()) / 2, 36), reading,
             readingFont, theme.fgDim);

  // The rows from here down are placed from the measured height of the headword, so another font
  // moves them together. A height of 36 gives chipY 58, the meaning at 90, the example at 116 and
  // the English rule at 160.
  const qreal chipY = 48 + headSize.height() / 2 - 8;
  qreal x = 14 + headSize.width() + 6;
  x += drawChip(painter, x, chipY, levelChip(QStringLiteral("N5"))) + 4;
  x += drawChip(painter, x, chipY,
                Chip{QStringLiteral("很常用"), fonts::system(10), theme.freqFg, theme.freq, std::nullopt, 4}) +
       4;
  drawChip(painter, x, chipY - 1,
           Chip{QStringLiteral("✦"), fonts::system(11), entry::ideaStarColor(theme.bg), withAlpha(entry::kIdeaMagenta, 0.16),
                withAlpha(entry::kIdeaMagenta, 0.7), 8});

  const QFont meaningFont = fonts::chinese(13.5);
  const qreal q = 48 + headSize.height() + 6;
  drawTextAt(painter, QPointF(14, q), QStringLiteral("貓。"), meaningFont, theme.fg);

  const qreal example = q + 26;
  painter.fillRect(QRectF(14, example, 2, 34), theme.border);
  drawTextAt(painter, QPointF(24, example), QStringLiteral("猫が好きです。"), fonts::japanese(12.5), theme.fg);
  drawTextAt(painter, QPointF(24, example + 17), QStringLiteral("我喜歡貓。"), fonts::chinese(11.5), theme.fgDim);

  if (english) {
    const qreal e = example + 44;
    painter.fillRect(QRectF(14, e, w - 28, 1), theme.border);
    const QFont wordFont = fonts::system(19, QFont::DemiBold);
    const QString word = QStringLiteral("cat");
    const QSizeF wordSize = textSize(wordFont, word);
    drawTextAt(painter, QPointF(14, e + 8), word, wordFont, theme.fg);
    drawChip(painter, 14 + wordSize.width() + 6, e + 8 + wordSize.height() / 2 - 8, levelChip(QStringLiteral("A1")));
    drawTextAt(painter, QPointF(14, e + 8 + wordSize.height() + 4), QStringLiteral("n. 貓, 貓科動物"), meaningFont,
               theme.fg);
  }
  painter.restore();

  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(frame);
}

// --- PreviewView ------------------------------------------------------------------------------

PreviewView::PreviewView(QWidget* parent) : QWidget(parent), theme(themeNamed(QStringLiteral("ocean"))) {
  // The parts are created without a parent; addWidget() below hands them to stack_, which then
  // owns them. The caption takes its colour once, here, while the background follows `theme` at
  // each paint.
  caption_ = makeLabel(QStringLiteral("彈出視窗會長這樣"), fonts::system(12), theme.fgDim);
  line_ = new RichLabel;
  mock_ = new MockPopup;
  keys_ = new QWidget;
  keysLayout_ = new QVBoxLayout(keys_);
  keysLayout_->setContentsMargins(0, 0, 0, 0);
  keysLayout_->setSpacing(8);
  keysLayout_->setAlignment(Qt::AlignHCenter);

  stack_ = new QWidget(this);
  auto* column = new QVBoxLayout(stack_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(caption_, 0, Qt::AlignHCenter);
  column->addWidget(line_, 0, Qt::AlignHCenter);
  column->addWidget(mock_, 0, Qt::AlignHCenter);
  column->addWidget(keys_, 0, Qt::AlignHCenter);
  relayout();
}

void PreviewView::setMockSize(QSize size) {
  mockSize_ = size;
  relayout();
}

// The sample takes its wanted size, its width held to the pane less 36 and its height to what the
// pane's height less 36 leaves beside the caption, the sentence and the key hints (a shorter frame
// shows less of the sample, as a narrower one does); the column stands in the pane's centre.
void PreviewView::relayout() {
  const int room = std::max(0, width() - 36);
  const int roomHigh = std::max(0, height() - 36);
  mock_->setFixedSize(std::min(mockSize_.width(), room), mockSize_.height());
  // Laid out at once, since the size hint read next must already count the sample's new size.
  stack_->layout()->activate();
  const int over = stack_->sizeHint().height() - roomHigh;
  // A pane 400 high leaves 364; a column that wants 400 is 36 over, so a sample of 220 becomes
  // 184. At 230 over it would stop at 25, while a sample wanted at 20 stays at 20.
  if (over > 0 && height() > 0) {
    // Never less than the sample's title bar.
    mock_->setFixedHeight(std::max(mockSize_.height() - over, std::min(mockSize_.height(), kMockLeastHeight)));
    stack_->layout()->activate();
  }
  const QSize wanted = stack_->sizeHint();
  const int w = std::min(wanted.width(), room);
  const int h = wanted.height();
  // When even the least sample leaves the column too tall, y turns negative and the overflow is
  // cut evenly at top and bottom.
  stack_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void PreviewView::resizeEvent(QResizeEvent*) { relayout(); }

bool PreviewView::event(QEvent* event) {
  // The view has no layout of its own, so a changed size hint of stack_, such as after rows were
  // added, arrives as a layout request that must be answered here.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) relayout();
  return QWidget::event(event);
}

void PreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF b(rect());
  painter.fillRect(b, theme.bg);
  const QPointF centre(b.center().x(), 0.4 * b.height());
  // For a pane 400 by 600 the centre is (200, 240) and the radius 330. Past the radius the
  // gradient keeps its last, fully transparent colour, so the plain background shows.
  QRadialGradient glow(centre, 0.55 * std::max(b.width(), b.height()));
  glow.setColorAt(0, withAlpha(theme.accent, 0.12));
  glow.setColorAt(1, withAlpha(theme.accent, 0));
  painter.fillRect(b, glow);
  painter.fillRect(QRectF(0, 0, 1, b.height()), theme.border);
}

}  // namespace kivomar::onboarding
