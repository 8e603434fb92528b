#include "words/map/LegendBar.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "entry/Colors.h"
#include "toolkit/FlowLayout.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedControls.h"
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

QSize LegendChipButton::sizeHint() const {
  // Content at zoom 1, scaled when drawn.
  qreal width = cell_ ? cell_->size.width() : 0;
  if (!caption_.isEmpty()) width += QFontMetricsF(captionFont()).horizontalAdvance(caption_);
  return {static_cast<int>(std::ceil(z(width + 2 * kChipPadding))), static_cast<int>(std::ceil(z(kChipHeight)))};
}

void LegendChipButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setOpacity(chip_.opacity);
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
    painter.setPen(theme_.fgDim);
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

LegendBar::LegendBar(QWidget* parent) : ThemedView(parent), theme_(themeNamed(QStringLiteral("dark"))) {
  hint_ = makeLabel(QString(), this);
  hint_->setAlignment(Qt::AlignCenter);
  // A narrow map wraps the hint rather than cutting it at both ends.
  hint_->setWordWrap(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LegendBar::setContent(const LegendContent& content, const Theme& theme) {
  content_ = content;
  theme_ = theme;
  qDeleteAll(items_);
  items_.clear();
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

  for (const LegendChip& chip : content.relations) {
    addChip(chip, dot(kindColor(chip.value, theme_), std::nullopt), QStringLiteral(" ") + chip.caption);
  }
  addChip(content.seen, dot(theme_.bg, theme_.border), QStringLiteral(" ") + content.seen.caption);
  addSpacer();
  for (const LegendChip& chip : content.pos) {
    addChip(chip,
            std::make_shared<entry::ChipCell>(entry::ChipText{chip.caption, chipFont, theme_.fgDim}, theme_.bg2,
                                              theme_.border, 99, 3, 1, lineFont),
            QString());
  }
  addSpacer();
  levelLabel_ = makeLabel(content.levelTitle, this);
  levelLabel_->setToolTip(content.levelToolTip);
  items_.push_back(levelLabel_);
  for (const LegendChip& chip : content.levels) {
    // A level absent from the map is drawn hollow in its colour: a faded fill would vanish on a light
    // bar.
    const QColor level = entry::levelColor(chip.value);
    auto cell = chip.absent()
                    ? std::make_shared<entry::ChipCell>(entry::ChipText{chip.caption, chipFont, level}, std::nullopt, level,
                                                        99, 5, 1, lineFont)
                    : std::make_shared<entry::ChipCell>(entry::ChipText{chip.caption, chipFont, QColor(Qt::white)}, level,
                                                        std::nullopt, 99, 5, 1, lineFont);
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
  hint_->setText(content.hint);
  zoomChanged();
  for (QWidget* item : items_) item->show();
}

QList<QWidget*> LegendBar::rowItems() const { return items_; }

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
    // Each line centred in the bar. Units are centred vertically in their line, so a line is told
    // by its units running on to the right.
    QList<QRect> frames = arrangement.frames;
    int first = 0;
    while (first < frames.size()) {
      int last = first;
      while (last + 1 < frames.size() && frames[last + 1].x() > frames[last].x()) ++last;
      const int lineRight = frames[last].right() + 1;
      const int shift = static_cast<int>(std::floor((available - lineRight) / 2));
      for (int i = first; i <= last; ++i) frames[i].translate(std::max(shift, 0), 0);
      first = last + 1;
    }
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
  const int hintTop = qRound(top + arrangement.height + gap);
  const int hintHeight = hint_->heightForWidth(std::max(qRound(available), 1));
  if (apply) hint_->setGeometry(qRound(left), hintTop, qRound(available), hintHeight);
  return hintTop + hintHeight + qRound(bottom);
}

bool LegendBar::isSpacer(const QWidget* item) const {
  return !qobject_cast<const LegendChipButton*>(item) && !qobject_cast<const QLabel*>(item) &&
         !qobject_cast<const PillButton*>(item);
}

QSize LegendBar::sizeHint() const {
  return {-1, const_cast<LegendBar*>(this)->place(width() > 0 ? width() : 800, false)};
}

QSize LegendBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void LegendBar::resizeEvent(QResizeEvent* event) {
  ThemedView::resizeEvent(event);
  const int needed = place(width(), true);
  if (needed != height()) updateGeometry();
}

void LegendBar::zoomChanged() {
  const QFont font = fonts::system(z(12));
  hint_->setFont(fonts::system(z(11)));
  QPalette palette = hint_->palette();
  palette.setColor(QPalette::WindowText, theme_.fgDim);
  hint_->setPalette(palette);
  if (levelLabel_) {
    levelLabel_->setFont(font);
    levelLabel_->setPalette(palette);
  }
  for (QWidget* item : items_) {
    if (auto* z = dynamic_cast<Zoomable*>(item)) z->setZoom(zoom());
  }
  place(width(), true);
  updateGeometry();
  update();
}

}  // namespace kivomar::words::idea
