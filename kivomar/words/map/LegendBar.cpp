#include "words/map/LegendBar.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "entry/Colors.h"
#include "toolkit/Contrast.h"
#include "toolkit/FlowLayout.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedControls.h"
#include "words/HistoryRules.h"
#include "words/map/DotCell.h"

namespace kivomar::words::idea {
namespace {

constexpr qreal kChipPadding = 6;  // points on each side of a chip's content
constexpr qreal kChipHeight = 22;  // a small control
constexpr qreal kSpacer = 10;
constexpr qreal kRowSpacing = 4;

QLabel* makeLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The frames of a flow's lines, each line centred in `width`. Items are centred vertically in
// their line, so a line is told by its items running on to the right.
QList<QRect> centredLines(QList<QRect> frames, qreal width) {
  int first = 0;
  while (first < frames.size()) {
    int last = first;
    while (last + 1 < frames.size() && frames[last + 1].x() > frames[last].x()) ++last;
    const int lineRight = frames[last].right() + 1;
    const int shift = static_cast<int>(std::floor((width - lineRight) / 2));
    for (int i = first; i <= last; ++i) frames[i].translate(std::max(shift, 0), 0);
    first = last + 1;
  }
  return frames;
}

}  // namespace

// ---- LegendChipButton

LegendChipButton::LegendChipButton(LegendChip chip, std::shared_ptr<const entry::InlineCell> cell,
                                   const QString& caption, const Theme& theme, QWidget* parent)
    : QAbstractButton(parent), chip_(std::move(chip)), cell_(std::move(cell)), caption_(caption), theme_(theme) {
  setFocusPolicy(Qt::NoFocus);
  setToolTip(chip_.toolTip);
  setCheckable(false);
}

QFont LegendChipButton::captionFont() const { return fonts::system(12); }

QColor LegendChipButton::captionColor() const {
  return smallTextOn(chip_.dimmed ? theme_.fgDim : theme_.fg, chip_.on ? theme_.chip : theme_.bg2);
}

QSize LegendChipButton::sizeHint() const {
  // Content at zoom 1, scaled when drawn.
  qreal width = cell_ ? cell_->size.width() : 0;
  if (!caption_.isEmpty()) width += QFontMetricsF(captionFont()).horizontalAdvance(caption_);
  return {static_cast<int>(std::ceil(z(width + 2 * kChipPadding))), static_cast<int>(std::ceil(z(kChipHeight)))};
}

void LegendChipButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.scale(zoom(), zoom());
  const QRectF bounds(0, 0, width() / zoom(), height() / zoom());
  const QRectF bezel = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(bezel, 5, 5);
  // Recessed while on; only outlined while the pointer is over it.
  if (chip_.on) {
    painter.fillPath(path, theme_.chip);
    painter.strokePath(path, QPen(theme_.border, 1));
  } else if (hover_) {
    painter.strokePath(path, QPen(theme_.border, 1));
  }
  const QFont font = captionFont();
  const QFontMetricsF metrics(font);
  const qreal baseline = (bounds.height() - metrics.height()) / 2 + metrics.ascent();
  qreal x = kChipPadding;
  if (cell_) {
    const QSizeF s = cell_->size;
    // Beside a caption the cell stands on its baseline as an inline cell does (reaching `descent`
    // below it); alone it is centred.
    const qreal top = caption_.isEmpty() ? (bounds.height() - s.height()) / 2 : baseline + cell_->descent - s.height();
    cell_->draw(painter, QRectF(x, top, s.width(), s.height()));
    x += s.width();
  }
  if (!caption_.isEmpty()) {
    painter.setFont(font);
    painter.setPen(captionColor());
    painter.drawText(QPointF(x, baseline), caption_);
  }
}

void LegendChipButton::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void LegendChipButton::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

void LegendChipButton::zoomChanged() {
  updateGeometry();
  update();
}

// ---- LegendBar

LegendBar::LegendBar(QWidget* parent)
    : ThemedView(parent), theme_(themeNamed(QStringLiteral("dark"))) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LegendBar::setContent(const LegendContent& content, const Theme& theme) {
  content_ = content;
  theme_ = theme;
  // The old chips go once control returns to the event loop: a zoom handed down the window may
  // be walking them when a new map rebuilds the legend.
  for (QWidget* old : items_ + QList<QWidget*>(hintPieces_.begin(), hintPieces_.end())) {
    old->hide();
    old->deleteLater();
  }
  items_.clear();
  hintPieces_.clear();
  chips_.clear();
  levelLabel_ = nullptr;
  reset_ = nullptr;

  auto addChip = [this](const LegendChip& chip, std::shared_ptr<const entry::InlineCell> cell, const QString& caption) {
    auto* button = new LegendChipButton(chip, std::move(cell), caption, theme_, this);
    button->setZoom(zoom());
    connect(button, &QAbstractButton::clicked, this, [this, chip] {
      if (onPress) onPress(chip);
    });
    chips_.push_back(button);
    items_.push_back(button);
  };
  // A spacer only marks where one group of chips ends and the next begins (see `place`).
  auto addSpacer = [this] {
    auto* spacer = new QWidget(this);
    spacer->setFixedSize(0, 0);
    items_.push_back(spacer);
  };
  auto dot = [](QColor fill, std::optional<QColor> stroke) {
    auto cell = std::make_shared<DotCell>(std::move(fill), std::move(stroke));
    cell->size = QSizeF(10, 10);
    cell->descent = 0;
    return cell;
  };
  const QFont chipFont = fonts::system(9, QFont::DemiBold);
  const QFont lineFont = fonts::system(12);

  // A dimmed chip is drawn hollow: its dot or chip outlined, its text dim, all of it readable.
  for (const LegendChip& chip : content.relations) {
    const QColor colour = kindColor(chip.value, theme_);
    addChip(chip, chip.dimmed ? dot(Qt::transparent, colour) : dot(colour, std::nullopt),
            QStringLiteral(" ") + chip.caption);
  }
  addChip(content.seen, dot(theme_.bg, controlOutline(theme_)), QStringLiteral(" ") + content.seen.caption);
  addSpacer();
  for (const LegendChip& chip : content.pos) {
    addChip(chip,
            std::make_shared<entry::ChipCell>(entry::ChipText{chip.caption, chipFont,
                                                              smallTextOn(chip.dimmed ? theme_.fgDim : theme_.fg, theme_.bg2)},
                                              theme_.bg2, controlOutline(theme_), 99, 3, 1, lineFont),
            QString());
  }
  addSpacer();
  levelLabel_ = makeLabel(content.levelTitle, this);
  levelLabel_->setToolTip(content.levelToolTip);
  items_.push_back(levelLabel_);
  for (const LegendChip& chip : content.levels) {
    // A dimmed level is drawn hollow in its colour, as text and outline that read on the bar.
    const QColor level = entry::levelColor(chip.value);
    auto cell = chip.dimmed ? std::make_shared<entry::ChipCell>(
                                  entry::ChipText{chip.caption, chipFont, readableOn(level, theme_)}, std::nullopt,
                                  visibleOn(level, theme_), 99, 5, 1, lineFont)
                            : std::make_shared<entry::ChipCell>(entry::ChipText{chip.caption, chipFont, QColor(Qt::white)},
                                                                entry::levelChipFill(chip.value), std::nullopt, 99, 5, 1,
                                                                lineFont);
    addChip(chip, cell, QString());
  }
  if (content.showReset) {
    addSpacer();
    reset_ = PillButton::make(QStringLiteral("全部顯示"), std::nullopt, [this] {
      if (onReset) onReset();
    }, this);
    reset_->setTheme(theme_);
    reset_->setFontSize(11);
    reset_->setZoom(zoom());
    items_.push_back(reset_);
  }
  for (const QString& piece : wrapPieces(content.hint)) hintPieces_ << makeLabel(piece, this);
  zoomChanged();
  for (QWidget* item : items_) item->show();
  for (QLabel* piece : hintPieces_) piece->show();
}

int LegendBar::place(int width, bool apply) {
  const qreal top = z(8);
  const qreal left = z(14);
  const qreal bottom = z(10);
  const qreal available = std::max<qreal>(1, width - 2 * left);
  const qreal gap = z(kRowSpacing);
  // The row's groups (kinds and 點過, parts of speech, 難度 and the levels, 全部顯示) wrap as wholes,
  // so that no chip is left alone on a line; the spacers between them become the gap between groups.
  // A group wider than the bar wraps chip by chip.
  QList<QList<QWidget*>> groups{{}};
  for (QWidget* item : items_) {
    if (isSpacer(item)) {
      if (!groups.last().isEmpty()) groups.push_back({});
    } else {
      groups.last().push_back(item);
    }
  }
  if (groups.last().isEmpty()) groups.removeLast();
  QList<QList<QWidget*>> units;
  QList<FlowItem> flow;
  for (const QList<QWidget*>& group : groups) {
    qreal w = 0;
    qreal h = 0;
    for (QWidget* item : group) {
      w += item->sizeHint().width();
      h = std::max<qreal>(h, item->sizeHint().height());
    }
    w += gap * static_cast<qreal>(group.size() - 1);
    if (w <= available) {
      units.push_back(group);
      flow.push_back({QSizeF(w, h), std::nullopt});
    } else {
      for (QWidget* item : group) {
        units.push_back({item});
        flow.push_back({QSizeF(item->sizeHint()), std::nullopt});
      }
    }
  }
  const FlowArrangement arrangement = arrangeFlow(flow, available, z(kSpacer) + 2 * gap, gap);
  if (apply) {
    const QList<QRect> frames = centredLines(arrangement.frames, available);
    for (QWidget* item : items_) {
      if (isSpacer(item)) item->setGeometry(0, 0, 0, 0);
    }
    for (qsizetype u = 0; u < units.size(); ++u) {
      const QRect frame = frames[u].translated(qRound(left), qRound(top));
      qreal x = frame.x();
      for (QWidget* item : units[u]) {
        const QSize size = item->sizeHint();
        item->setGeometry(qRound(x), frame.y() + (frame.height() - size.height()) / 2, size.width(), size.height());
        x += size.width() + gap;
      }
    }
  }
  // The hint under the chips, its pieces wrapped as wholes, each line centred.
  const qreal hintTop = top + arrangement.height + gap;
  QList<FlowItem> pieces;
  for (QLabel* piece : hintPieces_) pieces.push_back({QSizeF(piece->sizeHint()), std::nullopt});
  const FlowArrangement hint = arrangeFlow(pieces, available, 0, 0);
  if (apply) {
    const QList<QRect> frames = centredLines(hint.frames, available);
    for (qsizetype i = 0; i < hintPieces_.size(); ++i) {
      hintPieces_[i]->setGeometry(frames[i].translated(qRound(left), qRound(hintTop)));
    }
  }
  return qRound(hintTop + hint.height + bottom);
}

bool LegendBar::isSpacer(const QWidget* item) const {
  return !qobject_cast<const LegendChipButton*>(item) && !qobject_cast<const QLabel*>(item) &&
         !qobject_cast<const PillButton*>(item);
}

QSize LegendBar::sizeHint() const {
  return {-1, const_cast<LegendBar*>(this)->place(width() > 0 ? width() : 800, false)};
}

QSize LegendBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void LegendBar::relayout() {
  const int needed = place(width(), true);
  if (needed != height()) updateGeometry();
}

void LegendBar::resizeEvent(QResizeEvent* event) {
  ThemedView::resizeEvent(event);
  relayout();
}

void LegendBar::zoomChanged() {
  const QFont font = fonts::system(z(12));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, theme_.fgDim);
  for (QLabel* piece : hintPieces_) {
    piece->setFont(fonts::system(z(11)));
    piece->setPalette(palette);
  }
  if (levelLabel_) {
    levelLabel_->setFont(font);
    levelLabel_->setPalette(palette);
  }
  for (QWidget* item : items_) {
    if (auto* z = dynamic_cast<Zoomable*>(item)) z->setZoom(zoom());
  }
  relayout();
  updateGeometry();
  update();
}

}  // namespace kivomar::words::idea
