/*
 * Draws the search results and hosts them in a popover that closes itself. `setWords` replaces the
 * rows; painting, hit-testing and the arrow keys then work on that list through the row arithmetic
 * in unzoomed points, and a click leaves through `onPick`. Each paint also records its lines for
 * the accessible items. The popover does not follow the list by itself: after `setWords`, call
 * `fitList`, then `showUnderAnchor`, which centres by the fitted width. While shown, it filters
 * the application's events to learn when to close.
 */
#include "words/map/ResultsView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "entry/Cells.h"
#include "entry/Colors.h"
#include "entry/Style.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Fonts.h"
#include "words/map/ResultsAccessible.h"
#include "words/map/ResultsRules.h"

namespace kivomar::words::idea {
namespace {

// Draws `text` in a box at `x` vertically centred in the row `row`, at most `maxWidth` wide (ending
// in an ellipsis when cut); returns the box's width.
// The line drawn is recorded in `painted` as item `item`'s.
qreal drawRowText(QPainter& painter, const QRectF& row, qreal x, const QString& text, const QFont& font,
                  const QColor& color, qreal maxWidth, PaintedText& painted, int item) {
  const QFontMetricsF metrics(font);
  // The box is rounded up and capped: a text 57.3 wide gets 58, one 260 wide with a limit of 200
  // gets 200 and an ellipsis.
  const qreal width = std::min<qreal>(std::ceil(metrics.horizontalAdvance(text)), maxWidth);
  const qreal top = row.top() + (kResultsRowHeight - metrics.height()) / 2;
  const QPointF baseline(x, top + metrics.ascent());
  // The extra half point keeps rounding from cutting a text that just fits its box.
  const QString shown = metrics.elidedText(text, Qt::ElideRight, width + 0.5);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(baseline, shown);
  painted.add(painter, item, shown, font, baseline);
  return width;
}

}  // namespace

ResultsView::ResultsView(QWidget* parent) : QWidget(parent), theme_(themeNamed(QStringLiteral("dark"))) {
  // Without tracking, Qt sends move events only while a button is held, and the hover highlight
  // would not follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  resize(sizeHint());
  useAccessible<ResultsView, ResultsAccessible>();
}

void ResultsView::setTheme(const Theme& theme) {
  theme_ = theme;
  update();
}

void ResultsView::setWords(const QList<IdeaWord>& words, const QString& lang) {
  words_ = words.mid(0, kResultsMax);
  lang_ = lang;
  // The highlight is a row index, so it would point at an unrelated word in the new list.
  active_ = -1;
  resize(sizeHint());
  updateGeometry();
  update();
}

void ResultsView::moveActive(int step) {
  active_ = moveActiveRow(active_, static_cast<int>(words_.size()), step);
  if (active_ >= 0) {
    // Inside a scroll area the chosen row is brought into view.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
        const QRectF row = resultsRowRect(active_, width() / zoom());
        // The margin is half a row plus 4, so the whole row shows with a little space around it.
        // At zoom 1, row 15 has its centre at 469 and a margin of 19, which brings 450 to 488 into
        // view.
        scroll->ensureVisible(qRound(row.center().x() * zoom()), qRound(row.center().y() * zoom()), 0,
                              qRound(row.height() / 2 * zoom() + 4));
        break;
      }
    }
  }
  update();
}

std::optional<QString> ResultsView::activeID() const { return resultsActiveId(words_, active_); }

void ResultsView::pointerMovedTo(double y) {
  // The result may lie past the last row, as in the bottom margin; it then matches no row when
  // painting.
  const int row = resultsRowAt(y);
  if (row != hoverRow_) {
    hoverRow_ = row;
    update();
  }
}

void ResultsView::clickAt(double y) {
  const int row = resultsRowAt(y);
  // The bounds check matters at the lower edge: with 3 words the list is 98 high, and y = 96 gives
  // row 3, which does not exist.
  if (row >= 0 && row < words_.size() && onPick) onPick(wordText(words_[row], QStringLiteral("id")));
}

QSize ResultsView::sizeHint() const {
  const QSize size = resultsListSize(static_cast<int>(words_.size()));
  return {static_cast<int>(std::ceil(z(size.width()))), static_cast<int>(std::ceil(z(size.height())))};
}

void ResultsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // From here on coordinates are unzoomed points, the units of `resultsRowRect`; the painter does
  // the scaling.
  painter.scale(zoom(), zoom());
  const qreal width = this->width() / zoom();
  // Cleared before the early return below, so that an empty list leaves no lines of former rows
  // for the accessible items.
  painted_.clear();

  if (words_.isEmpty()) {
    const QFont font = fonts::system(12);
    painter.setFont(font);
    painter.setPen(theme_.fgDim);
    painter.drawText(QPointF(12, 9 + QFontMetricsF(font).ascent()), QStringLiteral("關聯圖上沒有這個字"));
    return;
  }

  const QFont jaFont = entry::hiraginoFont(false, 15);
  const QFont readingFont = entry::hiraginoFont(false, 12);
  const QFont enFont = fonts::system(12);
  const QFont zhFont = fonts::chinese(12);
  const QFont chipFont = fonts::system(10, QFont::DemiBold);
  const QString levelKey = lang_ == QLatin1String("ja") ? QStringLiteral("jlpt") : QStringLiteral("cefr");
  for (int r = 0; r < words_.size(); ++r) {
    const IdeaWord& word = words_[r];
    const QRectF row = resultsRowRect(r, width);
    const bool lit = r == active_ || r == hoverRow_;
    // Unlit rows take their text colours from the same call with a share of 0, and are left
    // unfilled.
    const TintColors ink = accentTint(theme_, theme_.bg2, lit ? kResultsRowTint : 0);
    if (lit) {
      QPainterPath path;
      path.addRoundedRect(row, 6, 6);
      painter.fillPath(path, ink.fill);
    }
    const QColor& label = ink.text;
    const QColor& secondary = ink.secondary;
    const QString ja = wordText(word, QStringLiteral("ja"));
    const QString reading = wordText(word, QStringLiteral("reading"));
    const QString en = wordText(word, QStringLiteral("en"));
    const QString zh = wordText(word, QStringLiteral("zh"));
    const std::optional<QString> level = wordTextIf(word, levelKey);
    // `x` runs along the row, and each text present moves it by its box and a gap of 8, so a
    // missing text leaves no hole. A first word 58 wide starts at 12 and puts the next text at 78.
    qreal x = row.left() + 8;
    if (!ja.isEmpty()) x += drawRowText(painter, row, x, ja, jaFont, label, 200, painted_, r) + 8;
    if (!reading.isEmpty() && reading != ja) {
      x += drawRowText(painter, row, x, reading, readingFont, secondary, 200, painted_, r) + 8;
    }
    if (!en.isEmpty()) x += drawRowText(painter, row, x, en, enFont, secondary, 90, painted_, r) + 8;
    if (!zh.isEmpty()) {
      // A level reserves 40 points at the right for its chip. In a list 380 wide the row ends at
      // 376, so at x = 150 the Chinese gets 186 with a level and 218 without.
      const qreal margin = level ? 40 : 8;
      x += drawRowText(painter, row, x, zh, zhFont, secondary, std::max<qreal>(row.right() - x - margin, 20), painted_, r) +
           8;
    }
    if (level) {
      entry::ChipCell chip(entry::ChipText{*level, chipFont, QColor(Qt::white)}, entry::levelChipFill(*level),
                           std::nullopt, 99, 5, 1, chipFont);
      // The chip measures itself from its text, and its rectangle is then set back from the row's
      // right edge by that width and 8.
      const QSizeF s = chip.size;
      entry::drawChip(painter, chip,
                      QRectF(row.right() - s.width() - 8, row.top() + (kResultsRowHeight - s.height()) / 2, s.width(),
                             s.height()));
    }
  }
}

// Event positions are in zoomed widget coordinates; dividing by the zoom gives the points that the
// row arithmetic expects.
void ResultsView::mouseMoveEvent(QMouseEvent* event) { pointerMovedTo(event->position().y() / zoom()); }

void ResultsView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) clickAt(event->position().y() / zoom());
}

void ResultsView::zoomChanged() {
  // The scroll area does not resize the list, so the list must do it. Both highlights stay valid,
  // being row numbers.
  resize(sizeHint());
  updateGeometry();
  update();
}

// ---- ResultsPopover

ResultsPopover::ResultsPopover(QWidget* anchor)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      anchor_(anchor),
      scroll_(new QScrollArea(this)),
      list_(new ResultsView),
      theme_(themeNamed(QStringLiteral("dark"))) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Leaves the corners outside the rounded shape of `paintEvent` see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  // Keeps the scroll area off the 1-point border; `fitList` adds the matching 2 to each dimension.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(scroll_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setFocusPolicy(Qt::NoFocus);
  // The scroll area takes ownership of the list, which was created without a parent.
  scroll_->setWidget(list_);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  // Must come after `setWidget`, which turns the list's background filling on; the popover's own
  // fill is meant to show through.
  list_->setAutoFillBackground(false);
  fitList();
}

ResultsPopover::~ResultsPopover() {
  if (filtering_) qApp->removeEventFilter(this);
}

void ResultsPopover::setTheme(const Theme& theme) {
  theme_ = theme;
  list_->setTheme(theme);
  // The scroll bar in the popover's colours.
  QPalette palette = scroll_->verticalScrollBar()->palette();
  palette.setColor(QPalette::Window, theme.bg2);
  palette.setColor(QPalette::Base, theme.bg2);
  palette.setColor(QPalette::Button, theme.chip);
  palette.setColor(QPalette::ButtonText, theme.fgDim);
  palette.setColor(QPalette::WindowText, theme.fgDim);
  palette.setColor(QPalette::Light, theme.border);
  palette.setColor(QPalette::Mid, theme.border);
  palette.setColor(QPalette::Dark, theme.border);
  palette.setColor(QPalette::Shadow, theme.bg2);
  scroll_->verticalScrollBar()->setPalette(palette);
  update();
}

void ResultsPopover::fitList() {
  const QSize popover = resultsPopoverSize(static_cast<int>(list_->words().size()));
  const qreal z = list_->zoom();
  const QSize content(static_cast<int>(std::ceil(popover.width() * z)), static_cast<int>(std::ceil(popover.height() * z)));
  // The list is resized first because the comparison below reads its height.
  list_->resize(list_->sizeHint());
  // The list keeps its width; a scroll bar, when needed, takes room beside it.
  const bool scrolls = list_->height() > content.height();
  // With the horizontal bar off, a vertical bar taking its room from the list would hide the right
  // ends of the rows, where the chips are. At zoom 1, 3 words give 382 × 100; 20 words make a list
  // 608 high and give 382 plus the bar × 482.
  const int bar = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
  setFixedSize(content.width() + bar + 2, content.height() + 2);
}

void ResultsPopover::showUnderAnchor() {
  // Under the field's bottom edge, centred on it, as a popover hangs from its anchor.
  if (anchor_) move(anchor_->mapToGlobal(QPoint((anchor_->width() - width()) / 2, anchor_->height())));
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  show();
  raise();
}

// Only hides the popover, so it can be shown again, and a second call does no harm.
// `QWidget::close` is not virtual: a call through a `QWidget` pointer does not come here and
// leaves the filter installed.
void ResultsPopover::close() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  hide();
}

void ResultsPopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  // The half-point inset centres the 1-point border inside the edge, so its outer half is not
  // clipped.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.fillPath(path, theme_.bg2);
  painter.strokePath(path, QPen(theme_.border, 1));
}

bool ResultsPopover::eventFilter(QObject* watched, QEvent* event) {
  // Semi-transient: a press anywhere but in the popover or its field, or the field's window going
  // inactive or hidden, closes it.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a double click as this type, not as another press.
    case QEvent::MouseButtonDblClick: {
      // Presses reach the window object before its widgets; only the widgets say where they fell.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget) break;
      const bool inside = (widget == this || isAncestorOf(widget) ||
                                     (anchor_ && (widget == anchor_ || anchor_->isAncestorOf(widget))));
      if (!inside) close();
      break;
    }
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::Move:
      // The position is computed only on showing, so a moved window would leave the popover
      // behind. An open popup, such as a menu, suspends this rule.
      if (anchor_ && watched == anchor_->window() && !QApplication::activePopupWidget()) close();
      break;
    default:
      break;
  }
  // Events are watched, not consumed: a click that closes the popover still reaches the widget
  // under it.
  return false;
}

}  // namespace kivomar::words::idea
