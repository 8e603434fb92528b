/*
 * Turns the keys and input method events of a text field into commands and edit notices, and
 * paints a list of completions whose rows can be clicked. Decisions stay with the owner: the field
 * asks `onCommand` and reports through `onEdit`, the list reports through `onPick`. The list's
 * selection comes in with `setItems`, while its hover follows the mouse. Painting and hit testing
 * use the same row count and zoom, so they must change together with the widget's height.
 */
#include "popup/SearchViews.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "popup/PopupColors.h"
#include "popup/PopupGeometry.h"
#include "popup/PopupPaint.h"
#include "popup/SuggestListAccessible.h"
#include "toolkit/Fonts.h"

namespace kivomar::popup {

// Just these four modifiers count. The keypad flag is dropped, so Enter on the keypad still gives
// `InsertNewline`. `shiftOnly` also holds with no modifier at all; Shift+Down gives `None`,
// Shift+Left gives `MoveLeft`.
FieldCommand fieldCommandFor(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers m =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool plain = m == Qt::NoModifier;
  const bool shiftOnly = m == Qt::NoModifier || m == Qt::ShiftModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return shiftOnly ? FieldCommand::InsertNewline : FieldCommand::None;
    case Qt::Key_Tab: return plain ? FieldCommand::InsertTab : FieldCommand::None;
    case Qt::Key_Escape: return plain ? FieldCommand::Cancel : FieldCommand::None;
    case Qt::Key_Down: return plain ? FieldCommand::MoveDown : FieldCommand::None;
    case Qt::Key_Up: return plain ? FieldCommand::MoveUp : FieldCommand::None;
    case Qt::Key_PageDown: return plain ? FieldCommand::PageDown : FieldCommand::None;
    case Qt::Key_PageUp: return plain ? FieldCommand::PageUp : FieldCommand::None;
    case Qt::Key_Left: return shiftOnly ? FieldCommand::MoveLeft : FieldCommand::None;
    case Qt::Key_Right: return shiftOnly ? FieldCommand::MoveRight : FieldCommand::None;
    case Qt::Key_Home: return shiftOnly ? FieldCommand::MoveToBeginningOfLine : FieldCommand::None;
    case Qt::Key_End: return shiftOnly ? FieldCommand::MoveToEndOfLine : FieldCommand::None;
    default: return FieldCommand::None;
  }
}

// ---- SearchField

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setFont(fonts::japanese(14));
  setFocusPolicy(Qt::StrongFocus);
  // Qt sends `textEdited` for the user's edits but not for `setText`, so the owner can fill the
  // field without being called back.
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (onEdit) onEdit();
  });
}

int SearchField::caret() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

// False means that the key steers nothing, that there is no owner's handler, or that the owner
// declined; the caller then goes on with its own handling.
bool SearchField::steer(QKeyEvent* event) {
  const FieldCommand command = fieldCommandFor(event->key(), event->modifiers());
  if (command == FieldCommand::None || !onCommand) return false;
  return onCommand(command);
}

bool SearchField::event(QEvent* event) {
  // Tab would move the focus on before any key handler sees it.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    // The answer is dropped on purpose: the Tab is used up even when the owner declines it, so it
    // does not move the focus.
    steer(static_cast<QKeyEvent*>(event));
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent* event) {
  if (steer(event)) {
    event->accept();
    return;
  }
  const Qt::KeyboardModifiers m =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Exactly Ctrl: with Shift or Alt held as well, the key goes on to QLineEdit.
  if (m == Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_A: selectAll(); return;
      case Qt::Key_C: copy(); return;
      case Qt::Key_V: paste(); return;
      case Qt::Key_X: cut(); return;
      case Qt::Key_Z: undo(); return;
      default: break;
    }
  }
  // Return and Escape that nobody took must not reach the panel as if unhandled.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void SearchField::inputMethodEvent(QInputMethodEvent* event) {
  // The state before the event is needed for the end of a composition: when it is cancelled, the
  // composed text becomes empty while `text()` stays the same, and `onEdit` must still run.
  const bool wasComposing = composing_;
  // Set before the base class handles the event, because a commit calls `onEdit` from inside that
  // call and the owner may ask `hasMarkedText` there.
  composing_ = !event->preeditString().isEmpty();
  const QString before = text();
  QLineEdit::inputMethodEvent(event);
  // A commit shows up as textEdited; a change of what is being composed does not.
  if ((composing_ || wasComposing) && text() == before && onEdit) onEdit();
}

// ---- SuggestList

SuggestList::SuggestList(QWidget* parent) : QWidget(parent), theme(themeNamed(QStringLiteral("dark"))) {
  setMouseTracking(true);
  useAccessible<SuggestList, SuggestListAccessible>();
}

void SuggestList::setItems(const QList<Completion>& items, std::optional<qsizetype> selected) {
  items_ = items;
  selected_ = selected;
  // A hover on row 4 is dropped when just 3 items come in; one on row 2 stays.
  if (hover_ && *hover_ >= items_.size()) hover_.reset();
  resize(width(), wantedHeight());
  update();
}

int SuggestList::wantedHeight() const { return static_cast<int>(std::lround(suggestListHeight(items_.size(), zoom()))); }

void SuggestList::zoomChanged() {
  resize(width(), wantedHeight());
  update();
}

// Taking the press also makes Qt send the matching release here, where the row is picked.
void SuggestList::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SuggestList::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // The row under the release counts, not the one under the press; a release outside the rows
  // picks nothing.
  if (const auto row = suggestRowAt(event->position().y(), items_.size(), zoom()); row && onPick) onPick(*row);
}

void SuggestList::mouseMoveEvent(QMouseEvent* event) {
  const auto row = suggestRowAt(event->position().y(), items_.size(), zoom());
  if (row != hover_) {
    hover_ = row;
    update();
  }
}

void SuggestList::leaveEvent(QEvent* event) {
  hover_.reset();
  update();
  QWidget::leaveEvent(event);
}

void SuggestList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath back;
  // The half pixel inset puts the one pixel outline on pixel centres, which keeps it sharp.
  back.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), z(8), z(8));
  painter.fillPath(back, theme.bg2);
  painter.setPen(QPen(theme.border, 1));
  painter.drawPath(back);

  const QFont wordFont = fonts::japanese(z(14), QFont::Bold);
  const QFont detailFont = fonts::chinese(z(12));
  const TintColors chosen = chosenCompletion(theme);
  // Emptied before the rows are drawn, so that the accessible text does not keep lines of earlier
  // items.
  painted_.clear();
  for (qsizetype i = 0; i < items_.size(); ++i) {
    const QRectF row = suggestRowRect(i, width(), zoom());
    const int item = static_cast<int>(i);
    // An empty optional equals no index. Where both fall on one row, the selection's colours win
    // over the hover's.
    if (selected_ == i || hover_ == i) {
      QPainterPath path;
      path.addRoundedRect(row, z(5), z(5));
      painter.fillPath(path, selected_ == i ? chosen.fill : theme.chip);
    }
    const QString& text = items_[i].first;
    const qreal textW = textWidth(text, wordFont);
    drawTextLine(painter, QRectF(row.left() + z(8), row.top(), row.width() - z(14), row.height()), text, wordFont,
                 selected_ == i ? chosen.text : theme.fg, LineAlign::Center, &painted_, item);
    const QString& detail = items_[i].second;
    if (!detail.isEmpty()) {
      const qreal x = row.left() + z(8) + textW + z(10);
      // The detail gets what the word leaves. In a row from 0 to 200 at zoom 1, a word 60 wide
      // puts x at 8 + 60 + 10 = 78 and leaves 200 - 6 - 78 = 116. A word too long for the row
      // leaves 0, not a negative width.
      const qreal w = std::max<qreal>(0, row.right() - z(6) - x);
      drawTextLine(painter, QRectF(x, row.top(), w, row.height()), detail, detailFont,
                   selected_ == i ? chosen.secondary : theme.fgDim, LineAlign::Center, &painted_, item);
    }
  }
}

}  // namespace kivomar::popup
