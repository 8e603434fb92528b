/*
 * Shows a word-ring canvas above a bar holding a colour legend, a word count and zoom controls. A
 * theme change rebuilds the bar's contents, while a resize or window zoom only re-evaluates
 * whether the bar must fold to leave the canvas enough height. Each bar item is recorded with the
 * state in which it shows, and both the height estimate and the actual visibility are derived from
 * that record. Zoom buttons act on the canvas, whose zoom callback updates the percentage.
 */
#include "words/RingsPane.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "toolkit/Fonts.h"
#include "words/HistoryRules.h"
#include "words/WordsPalette.h"

namespace kivomar::words {

namespace {

const QString kZoomHelp = QStringLiteral("滾輪放大縮小、按住拖曳移動、按兩下空白處還原");
const QString kOrderText = QStringLiteral("中央是最近查的；由內到外、每圈從上方順時針，越來越早");
constexpr qreal kDot = 10;
// The bar's margins around its row, at zoom 1: left, top, right, bottom.
constexpr int kBarMargins[4] = {14, 8, 14, 10};

}  // namespace

// ---- LegendLabel

LegendLabel::LegendLabel(const QString& text, const QColor& textColor, std::optional<QColor> dot, QWidget* parent)
    : QWidget(parent), text_(text), textColor_(textColor), dot_(std::move(dot)) {}

QFont LegendLabel::captionFont() const { return fonts::system(z(12)); }

// The leading space is the gap between dot and text. Measuring and painting both use this string,
// so they agree on the width.
QString LegendLabel::content() const { return dot_ ? QStringLiteral(" ") + text_ : text_; }

QSize LegendLabel::sizeHint() const {
  const QFontMetricsF metrics(captionFont());
  const qreal width = metrics.horizontalAdvance(content()) + (dot_ ? z(kDot) : 0);
  const qreal height = std::max(metrics.height(), dot_ ? z(kDot) : 0.0);
  // The 6 extra pixels leave 3 on each side, matching the starting x in paintEvent. A text width
  // of 40.2 gives 41 + 6 = 47.
  return {static_cast<int>(std::ceil(width)) + 6, static_cast<int>(std::ceil(height)) + 2};
}

void LegendLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = captionFont();
  const QFontMetricsF metrics(font);
  // The caption sits in the middle of the label's height, as the intrinsic size leaves room for.
  const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  qreal x = 3;
  if (dot_) {
    // The dot stands on the baseline like an inline cell.
    painter.setPen(Qt::NoPen);
    painter.setBrush(*dot_);
    painter.drawEllipse(QRectF(x, baseline - z(kDot), z(kDot), z(kDot)));
    x += z(kDot);
  }
  painter.setFont(font);
  painter.setPen(textColor_);
  painter.drawText(QPointF(x, baseline), content());
}

// ---- RingsPane

RingsPane::RingsPane(QWidget* parent)
    : QWidget(parent),
      canvas_(new RingsView),
      bar_(new ThemedView),
      row_(new FlowRow),
      zoomLabel_(new QLabel(QStringLiteral("100%"))),
      zoomOutButton_(PillButton::make(QStringLiteral("－"), QStringLiteral("縮小"))),
      zoomInButton_(PillButton::make(QStringLiteral("＋"), QStringLiteral("放大"))),
      fitButton_(PillButton::make(QStringLiteral("⤢ 看全部"), QStringLiteral("回到看得到全部單字的大小"))),
      controls_(new QWidget),
      theme_(themeNamed(QStringLiteral("dark"))) {
  zoomOutButton_->handler = [this] { zoomOut(); };
  zoomInButton_->handler = [this] { zoomIn(); };
  fitButton_->handler = [this] { zoomFit(); };
  for (PillButton* button : {zoomOutButton_, zoomInButton_, fitButton_}) button->setFontSize(12);
  QFont digits = fonts::monospace(12);
  zoomLabel_->setFont(digits);
  zoomLabel_->setAlignment(Qt::AlignCenter);
  zoomLabel_->setToolTip(kZoomHelp);
  zoomLabel_->setMinimumWidth(40);
  canvas_->onZoom = [this] { updateZoomLabel(); };
  row_->setSpacing(10);
  row_->setLineSpacing(6);

  auto* group = new QHBoxLayout(controls_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(4);
  group->addWidget(zoomOutButton_);
  group->addWidget(zoomLabel_);
  group->addWidget(zoomInButton_);
  group->addWidget(fitButton_);
  controls_->setToolTip(kZoomHelp);

  auto* barLayout = new QVBoxLayout(bar_);
  barLayout->setContentsMargins(kBarMargins[0], kBarMargins[1], kBarMargins[2], kBarMargins[3]);
  barLayout->addWidget(row_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(canvas_, 1);
  column->addWidget(bar_);
  // Must come last: it measures the bar through the layout installed above, and it gives controls_
  // its first parent.
  refreshBar();
}

void RingsPane::setTheme(const Theme& theme) {
  theme_ = theme;
  // The canvas takes the theme first because refreshBar reads the legend colours from the canvas's
  // theme.
  canvas_->setTheme(theme);
  refreshBar();
}

void RingsPane::refreshBar() {
  bar_->setFill(theme_.bg2);
  bar_->setTopBorder(theme_.border);
  // The zoom controls stay with the pane while the row is emptied.
  controls_->hide();
  // Moving the controls out of the row keeps them from being deleted with the other children
  // below; they are reused on each rebuild. With no items on the canvas they stay here, hidden.
  controls_->setParent(this);
  for (QWidget* child : row_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    // Deletion waits for the event loop, so the old labels are hidden now and their pointers
    // dropped from barItems_ before anything measures the bar again.
    child->deleteLater();
  }
  barItems_.clear();
  auto add = [this](QWidget* w, Shown shown) {
    w->setParent(row_);
    // New labels take the row's current zoom before they are measured. The controls group is a
    // plain QWidget, so the cast yields null and it is skipped.
    if (auto* zoomable = dynamic_cast<Zoomable*>(w)) zoomable->setZoom(row_->zoom());
    barItems_.push_back({w, shown});
  };
  static const std::pair<const char*, const char*> legend[] = {{"ja", "日文"}, {"en", "英文"}, {"kanji", "漢字"}};
  for (const auto& [code, label] : legend) {
    add(new LegendLabel(QString::fromUtf8(label), theme_.fgDim, RingsView::langColor(QString::fromLatin1(code), canvas_->theme())),
        Shown::Always);
  }
  const QString count = ringsCountText(canvas_->items().size(), leftOut_);
  for (const QString& piece : wrapPieces(count + QStringLiteral(" · ") + kOrderText)) {
    add(new LegendLabel(piece, theme_.fgDim), Shown::Unfolded);
  }
  // The count is added twice, once with the ordering text and once alone; only one version is
  // visible at a time.
  for (const QString& piece : wrapPieces(count)) add(new LegendLabel(piece, theme_.fgDim), Shown::Folded);
  if (!canvas_->items().isEmpty()) {
    for (PillButton* button : {zoomOutButton_, zoomInButton_, fitButton_}) button->setTheme(theme_);
    setTextColor(zoomLabel_, theme_.fgDim);
    updateZoomLabel();
    add(controls_, Shown::Always);
    add(new LegendLabel(QStringLiteral("滾輪放大縮小 · 按住拖曳移動"), theme_.fgDim), Shown::Unfolded);
  }
  folded_ = wantsFold();
  // Called directly rather than through fitBar, which would return early if the fold state had not
  // changed and leave the new widgets without their visibility set.
  showFold();
}

// Unfolded with folded false compares false == false and shows; Folded with folded false compares
// true == false and hides.
bool RingsPane::shownWhen(Shown when, bool folded) { return when == Shown::Always || (when == Shown::Folded) == folded; }

// Computes the height the bar would have in either state without changing what is visible. The
// width is kept at 1 or more, even when the margins exceed the pane.
int RingsPane::barHeight(bool folded) const {
  QList<QWidget*> shown;
  for (const auto& [widget, when] : barItems_) {
    if (shownWhen(when, folded)) shown << widget;
  }
  const QMargins margins = bar_->layout()->contentsMargins();
  return row_->heightAtWidth(std::max(1, width() - margins.left() - margins.right()), shown) + margins.top() +
         margins.bottom();
}

int RingsPane::leastCanvas() const { return static_cast<int>(std::lround(z(kLeastCanvas))); }

// Uses the folded bar, since the pane can fold before it runs out of room.
int RingsPane::leastHeight() const { return leastCanvas() + barHeight(true); }

// Always tests the unfolded height, whatever the current state. Testing the current bar instead
// could make it flip back and forth, as folding itself frees height.
bool RingsPane::wantsFold() const { return height() - barHeight(false) < leastCanvas(); }

void RingsPane::fitBar() {
  if (wantsFold() == folded_) return;
  folded_ = !folded_;
  showFold();
}

void RingsPane::showFold() {
  for (const auto& [widget, when] : barItems_) widget->setVisible(shownWhen(when, folded_));
  // What the folded bar leaves out is still there, in its tool tip.
  bar_->setToolTip(folded_ ? kOrderText + QLatin1Char('\n') + kZoomHelp : QString());
}

void RingsPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitBar();
}

void RingsPane::zoomChanged() {
  auto px = [this](qreal length) { return static_cast<int>(std::lround(z(length))); };
  // Margins scale from the base constants, not from their present values, so rounding does not
  // build up: at zoom 1.5, 14 becomes 21. They are set before fitBar because barHeight reads them
  // back from the layout.
  bar_->layout()->setContentsMargins(px(kBarMargins[0]), px(kBarMargins[1]), px(kBarMargins[2]), px(kBarMargins[3]));
  zoomLabel_->setFont(fonts::monospace(z(12)));
  zoomLabel_->setMinimumWidth(px(40));
  canvas_->setWindowZoom(zoom());
  fitBar();
}

void RingsPane::updateZoomLabel() {
  zoomLabel_->setText(QString::number(std::lround(canvas_->zoom() * 100)) + QStringLiteral("%"));
}

// The factors are reciprocal, so one step out undoes one step in. From 100%, a step out displays
// as 71%.
void RingsPane::zoomOut() { canvas_->zoomBy(1 / 1.4); }
void RingsPane::zoomIn() { canvas_->zoomBy(1.4); }
void RingsPane::zoomFit() { canvas_->resetZoom(); }

}  // namespace kivomar::words
