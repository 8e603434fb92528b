/*
 * Shows a rendered entry as read-only text and turns pointer events into actions and hover tips.
 * Presses, moves and tool tip requests all go through one hit test, which maps a viewport point to
 * a single document character; that character's format, or the English word around it, then
 * decides the action. A press refines the action by where it fell and passes it to the owner's
 * callback. A move starts a delayed tip, identified by a key that the timer, the tip label and the
 * tool tip handling share. Replacing the document clears the tip state first, because keys are
 * positions in the old text.
 */
#include "entry/EntryTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "entry/Cells.h"
#include "entry/EntryCellsAccessible.h"
#include "entry/EntryDocument.h"
#include "entry/TextRoutines.h"
#include "entry/ViewRoutines.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemePalette.h"

namespace kivomar::entry {
namespace {

// The fragment of the document that holds `position`.
QTextFragment fragmentAt(const QTextDocument* document, int position) {
  const QTextBlock block = document->findBlock(position);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    // The range is half-open: a fragment at 10 of length 3 holds 10, 11 and 12, and 13 belongs to
    // the next one.
    if (position >= fragment.position() && position < fragment.position() + fragment.length()) return fragment;
  }
  return {};
}

// A position that no fragment holds, such as a paragraph's end, gives an empty format, so callers
// can ask for properties without checking first.
QTextCharFormat formatAt(const QTextDocument* document, int position) {
  const QTextFragment fragment = fragmentAt(document, position);
  return fragment.isValid() ? fragment.charFormat() : QTextCharFormat();
}

bool startsJapanese(const QString& text) {
  if (text.isEmpty()) return false;
  // A character outside the basic plane takes two UTF-16 units. Taking one unit would test half a
  // character, so a leading high surrogate brings its partner along.
  const qsizetype n = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
  return containsJapanese(text.left(n));
}

}  // namespace

// ---- TipLabel

TipLabel::TipLabel(const QString& text, const Theme& theme, qreal maxWidth, QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), theme_(theme) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setText(text);
  const QFont font = fonts::japanese(12);
  label_->setFont(font);
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, theme.fg);
  label_->setPalette(palette);
  // The height of 1e6 is just a bound that text does not reach, so only maxWidth forces wrapping.
  // Rounding up keeps the last pixel column and row of the text inside the label.
  const QRectF fit = QFontMetricsF(font).boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::TextWordWrap, text);
  const int w = static_cast<int>(std::ceil(fit.width()));
  const int h = static_cast<int>(std::ceil(fit.height()));
  // The extra 16 and 10 are twice the label's offsets of 8 and 5, which leaves equal padding on
  // opposite sides.
  setGeometry(0, 0, w + 16, h + 10);
  label_->setGeometry(8, 5, w, h);
}

void TipLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  // The half-pixel inset centres the one-pixel outline on pixel middles and keeps its outer half
  // inside the widget.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.fillPath(path, theme_.bg2);
  painter.setPen(QPen(theme_.accent, 1));
  painter.drawPath(path);
}

// ---- EntryTextView

EntryTextView::EntryTextView(QWidget* parent) : QTextEdit(parent), tipTheme(themeNamed(QStringLiteral("dark"))) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  // Without tracking, moves arrive only while a button is held, and both the hand cursor and the
  // tips depend on plain hovering.
  viewport()->setMouseTracking(true);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::transparent);
  setPalette(p);
  // Even the first, empty document goes through the same path as later ones, so it gets the entry
  // layout and the view as its parent.
  setEntryDocument(newEntryDocument());
  EntryCellsAccessible::install();
}

// Runs while the timer and the tip pointer are still alive, so no tip or pending callback outlasts
// the view.
EntryTextView::~EntryTextView() { hideTip(); }

void EntryTextView::setEntryDocument(std::unique_ptr<QTextDocument> next) {
  hideTip();
  // The text control drops a document it made itself; the documents handed in here are the view's.
  QTextDocument* previous = document();
  // Must be read before setDocument, which may delete the previous document; afterwards its parent
  // could no longer be asked for.
  const bool ours = previous && previous->parent() == this;
  QTextDocument* raw = next.release();
  installEntryLayout(raw);
  // The insets go on before the view takes the document: a document without a width is not laid
  // out, so the view's own layout at its width is the only one, not followed by a second for the
  // changed frame.
  applyInsets(raw);
  // The view becomes the owner here, and this parent is also how the next call recognises the
  // document as one it has to delete.
  raw->setParent(this);
  setDocument(raw);
  // Entries are read, never edited: no caret.
  setCursorWidth(0);
  // Deletion waits until the new document is set, because the text control uses the old one up to
  // that point.
  if (ours && previous != raw) delete previous;
}

void EntryTextView::showEntry(std::unique_ptr<QTextDocument> document, bool scrollToTop) {
  setEntryDocument(std::move(document));
  QTextCursor cursor = textCursor();
  // Moves the anchor together with the cursor, so nothing stays selected.
  cursor.setPosition(0);
  setTextCursor(cursor);
  if (scrollToTop) {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }
}

void EntryTextView::setTextInsets(qreal horizontal, qreal vertical) {
  insetH_ = horizontal;
  insetV_ = vertical;
  applyInsets(document());
}

void EntryTextView::applyInsets(QTextDocument* target) {
  QTextFrame* root = target->rootFrame();
  // Starts from the frame's present format so that properties other than the four margins survive.
  QTextFrameFormat format = root->frameFormat();
  format.setLeftMargin(insetH_);
  format.setRightMargin(insetH_);
  format.setTopMargin(insetV_);
  format.setBottomMargin(insetV_);
  root->setFrameFormat(format);
}

qreal EntryTextView::contentHeight() const { return document()->documentLayout()->documentSize().height(); }

qreal EntryTextView::neededWidth(qreal room) {
  QTextDocument* doc = document();
  if (!doc) return 0;
  // Line breaks depend on the width, so this has to come before any line is read.
  doc->setTextWidth(room);
  // The lines themselves, in every frame and table cell: a frame or a table reports the width it
  // was given, not what its text needs.
  const QAbstractTextDocumentLayout* layout = doc->documentLayout();
  qreal right = 0;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* lines = block.layout();
    if (!lines) continue;
    // Text that wraps needs all the room (and more).
    if (lines->lineCount() > 1) return room;
    const qreal x = layout->blockBoundingRect(block).x();
    for (int i = 0; i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      right = std::max(right, x + line.x() + line.naturalTextWidth());
    }
  }
  // With a right inset of 12 and the widest line ending at 192, the result is 204, or the room
  // itself if that is smaller.
  return std::min(room, right + insetH_);
}

// ---- Hit testing and actions

std::optional<EntryTextView::Hit> EntryTextView::hitTestText(const QPoint& viewportPoint) const {
  const QTextDocument* doc = document();
  if (!doc || doc->isEmpty()) return std::nullopt;
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  // Scroll offsets turn viewport coordinates into document ones: y 40 in a view scrolled by 300 is
  // y 340 in the document.
  const QPointF p = QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // The fuzzy hit gives the nearest position even for a point in blank space. It serves only to
  // find the block; the loop below decides whether a character is really under the point.
  const int near = layout->hitTest(p, Qt::FuzzyHit);
  if (near < 0) return std::nullopt;
  const QTextBlock block = doc->findBlock(near);
  QTextLayout* textLayout = block.isValid() ? block.layout() : nullptr;
  if (!textLayout) return std::nullopt;
  const QPointF origin = layout->blockBoundingRect(block).topLeft();
  for (int i = 0; i < textLayout->lineCount(); ++i) {
    const QTextLine line = textLayout->lineAt(i);
    const QRectF lineRect = line.rect().translated(origin);
    if (p.y() < lineRect.top() || p.y() >= lineRect.bottom()) continue;
    const int index = line.xToCursor(p.x() - origin.x(), QTextLine::CursorOnCharacter);
    // A block's length counts its paragraph separator: "abc" has length 4, so index 3 is no
    // character.
    if (index < line.textStart() || index >= line.textStart() + line.textLength() || index >= block.length() - 1) {
      return std::nullopt;
    }
    qreal left = line.cursorToX(index) + origin.x();
    qreal right = line.cursorToX(index + 1) + origin.x();
    // In right-to-left text the next cursor position lies to the left, so the edges are put in
    // order before the comparison.
    if (right < left) std::swap(left, right);
    // The lookup settles on the closest character, so a point past the end of a line still gets an
    // index and is turned away here.
    if (p.x() < left || p.x() >= right) return std::nullopt;
    Hit hit;
    hit.position = block.position() + index;
    if (hit.position >= doc->characterCount() - 1) return std::nullopt;
    hit.offset = QPointF(p.x() - left, p.y() - lineRect.top());
    // Both tests are needed: the replacement character may also occur in ordinary text, and only
    // one that carries the cell property counts as an inline cell.
    hit.attached = block.text().at(index) == QChar::ObjectReplacementCharacter &&
                   formatAt(doc, hit.position).hasProperty(kvCell);
    return hit;
  }
  return std::nullopt;
}

// Also gives the block's start, since a document position minus that start is the index into the
// returned text: position 127 in a block starting at 120 is index 7.
QString EntryTextView::blockTextAround(int position, int* blockStart) const {
  const QTextBlock block = document()->findBlock(position);
  *blockStart = block.position();
  return block.text();
}

// The character's own action wins over the word around it. A cell without an action yields
// nothing, as it has no letters in the block's text to form a word.
std::optional<Action> EntryTextView::actionAt(const Hit& hit) const {
  if (auto own = actionFor(document(), formatAt(document(), hit.position))) return own;
  if (hit.attached) return std::nullopt;
  int start = 0;
  const QString text = blockTextAround(hit.position, &start);
  if (const auto word = englishWordRange(text, hit.position - start)) {
    return Action::searchEnglish(text.mid(word->start, word->length));
  }
  return std::nullopt;
}

// Returns a half-open range that stays within one block. Formatting can split one link into
// several fragments, so neighbours with an equal action property are joined: fragments 10–12 and
// 12–15 of one link give {10, 15} for a hit in either.
std::pair<int, int> EntryTextView::actionRun(int position) const {
  const QTextDocument* doc = document();
  const QTextBlock block = doc->findBlock(position);
  const QTextFormat own = formatAt(doc, position);
  const QVariant index = own.property(kvAction);
  QList<QTextFragment> fragments;
  for (auto it = block.begin(); !it.atEnd(); ++it) fragments.push_back(it.fragment());
  qsizetype at = 0;
  while (at < fragments.size() && !(position >= fragments[at].position() &&
                                    position < fragments[at].position() + fragments[at].length())) {
    ++at;
  }
  // No fragment holds the position, so the run is that one character.
  if (at >= fragments.size()) return {position, position + 1};
  qsizetype first = at;
  qsizetype last = at;
  while (first > 0 && fragments[first - 1].charFormat().property(kvAction) == index) --first;
  while (last + 1 < fragments.size() && fragments[last + 1].charFormat().property(kvAction) == index) ++last;
  return {fragments[first].position(), fragments[last].position() + fragments[last].length()};
}

std::optional<Action> EntryTextView::resolveClick(const Action& action, const Hit& hit) const {
  switch (action.kind()) {
    case Action::Kind::Jp: {
      // A cell is a single character in the document, so there is no offset into its text and the
      // whole text is searched.
      if (hit.attached) return Action::search(action.text());
      const int runStart = actionRun(hit.position).first;
      const QString& t = action.text();
      // The search starts at the clicked character: for 日本語 with its run at 40, a click at 41
      // gives offset 1 and searches 本語. The clamp covers a run longer than the action's text; the
      // rest is then empty.
      const qsizetype offset = std::clamp<qsizetype>(hit.position - runStart, 0, t.size());
      const QString rest = trimSpacesAndTabs(t.mid(offset));
      // When the rest does not begin with Japanese, the click may be on an English word in the
      // run, which is looked up in the block's own text.
      if (startsJapanese(rest)) return Action::search(rest);
      int start = 0;
      const QString text = blockTextAround(hit.position, &start);
      if (const auto word = englishWordRange(text, hit.position - start)) {
        return Action::searchEnglish(text.mid(word->start, word->length));
      }
      return std::nullopt;
    }
    case Action::Kind::Kanji: {
      if (!hit.attached) return std::nullopt;
      // The cast gives null for any other kind of cell, and the click then resolves to nothing.
      const auto cell = std::dynamic_pointer_cast<const RubyLineCell>(cellAt(document(), hit.position));
      if (!cell) return std::nullopt;
      // The horizontal offset within the cell picks the character. Where none is picked, the click
      // copies the action's whole text, if there is any.
      if (const auto character = cell->clickableText(hit.offset.x())) return Action::kanji(*character);
      if (!action.text().isEmpty()) return Action::copy(action.text());
      return std::nullopt;
    }
    default:
      return action;
  }
}

// ---- Tips

void EntryTextView::updateTip(const QPoint& viewportPoint) {
  if (!wordTip) return;
  std::optional<PendingTip> request;
  if (const auto hit = hitTestText(viewportPoint)) {
    const QTextDocument* doc = document();
    const int position = hit->position;
    const int runStart = actionRun(position).first;
    int blockStart = 0;
    const QString text = blockTextAround(position, &blockStart);
    const auto word = englishWordRange(text, position - blockStart);
    // Reads `word` unchecked, so it may be called only where a word was found. The key is the
    // word's start, the same for each of its letters.
    auto englishRequest = [&]() -> PendingTip {
      return {{blockStart + static_cast<int>(word->start)}, QStringLiteral("en"), text.mid(word->start, word->length), viewportPoint};
    };
    if (const auto own = actionFor(doc, formatAt(doc, position))) {
      const QString& t = own->text();
      switch (own->kind()) {
        case Action::Kind::Jp:
          if (hit->attached) {
            request = PendingTip{{runStart}, QStringLiteral("ja"), t, viewportPoint};
          } else if (word) {
            request = englishRequest();
          } else {
            const QString rest = t.mid(std::clamp<qsizetype>(position - runStart, 0, t.size()));
            // The key is the character itself, not the run, because the text to gloss changes with
            // each step along the link.
            if (startsJapanese(rest)) request = PendingTip{{position}, QStringLiteral("ja"), rest, viewportPoint};
          }
          break;
        case Action::Kind::Search:
          request = PendingTip{{runStart}, QStringLiteral("ja"), t, viewportPoint};
          break;
        case Action::Kind::SearchEnglish:
          request = PendingTip{{runStart}, QStringLiteral("en"), t, viewportPoint};
          break;
        case Action::Kind::Copy:
          // The second element keeps this key different from a one-element key at the same
          // position.
          request = PendingTip{{runStart, -1}, QStringLiteral("copy"), QString(), viewportPoint};
          break;
        default:
          break;
      }
    } else if (!hit->attached && word) {
      request = englishRequest();
    }
  }
  if (request && tipKey_ == request->key) return;
  if (!request && !tipKey_) return;
  // Must come before the new key and request are stored, since it clears both.
  hideTip();
  if (request) {
    // The key stays set after the tip shows, and also when no gloss is found, so the owner is not
    // asked again until the target changes.
    tipKey_ = request->key;
    pendingTip_ = request;
    tipTimer_.start(kTipDelayMs, [this] { showPendingTip(); });
  }
}

void EntryTextView::showPendingTip() {
  // This can also be called directly, ahead of the timer, which must then not fire a second time.
  tipTimer_.stop();
  if (!pendingTip_ || tipKey_ != pendingTip_->key) return;
  // Copied before the reset, which would destroy the request that the rest of the method reads.
  const PendingTip pending = *pendingTip_;
  pendingTip_.reset();
  std::optional<QString> text;
  if (pending.lang == QLatin1String("copy")) {
    text = QStringLiteral("【複製】");
  } else if (wordTip) {
    text = wordTip(pending.lang, pending.text);
  }
  if (!text) return;
  const QRectF visible = viewport()->rect();
  // The tip is a child of the viewport, so the stored pointer position and the visible rectangle
  // are already in its coordinates.
  auto* tip = new TipLabel(*text, tipTheme, tipMaxWidth(visible.width()), viewport());
  tip->move(tipPosition(tip->size(), pending.point, visible).toPoint());
  tip->show();
  tipView_ = tip;
}

// Clears timer, request, key and label together and may be called when there is no tip. A label
// already destroyed with its parent reads as null here, so it is not deleted twice.
void EntryTextView::hideTip() {
  tipTimer_.stop();
  pendingTip_.reset();
  tipKey_.reset();
  if (tipView_) delete tipView_.data();
  tipView_ = nullptr;
}

// ---- Events

void EntryTextView::mousePressEvent(QMouseEvent* event) {
  hideTip();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A press soon after a double click is the third of a triple click and is left to text
  // selection. With an interval of 400 ms, a double click at 1000 and a press at 1250 count as one
  // gesture; -1 means no double click has happened yet.
  const bool afterDoubleClick =
      lastDoubleClickMs_ >= 0 && now - lastDoubleClickMs_ < QGuiApplication::styleHints()->mouseDoubleClickInterval();
  if (event->button() == Qt::LeftButton && !afterDoubleClick) {
    if (const auto hit = hitTestText(event->position().toPoint())) {
      if (const auto action = actionAt(*hit)) {
        if (const auto resolved = resolveClick(*action, *hit)) {
          if (onAction) onAction(*resolved);
          // A press that resolves to an action ends here, even with no callback set, so it does
          // not start a selection. Other presses go on to the base class.
          event->accept();
          return;
        }
      }
    }
  }
  QTextEdit::mousePressEvent(event);
}

void EntryTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  lastDoubleClickMs_ = QDateTime::currentMSecsSinceEpoch();
  QTextEdit::mouseDoubleClickEvent(event);
}

void EntryTextView::mouseMoveEvent(QMouseEvent* event) {
  // The base class comes first so that dragging still extends the selection.
  QTextEdit::mouseMoveEvent(event);
  const QPoint point = event->position().toPoint();
  const auto hit = hitTestText(point);
  viewport()->setCursor(hit && actionAt(*hit) ? Qt::PointingHandCursor : Qt::IBeamCursor);
  updateTip(point);
}

void EntryTextView::wheelEvent(QWheelEvent* event) {
  // Scrolling moves the text but not the tip, which would be left beside the wrong word.
  hideTip();
  QTextEdit::wheelEvent(event);
}

QMenu* EntryTextView::makeContextMenu(QWidget* parent) {
  QMenu* menu = makeMenu(parent);
  QAction* copy = menu->addAction(QStringLiteral("拷貝"), this, &QTextEdit::copy);
  copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  return menu;
}

void EntryTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = makeContextMenu(this);
  // popup returns at once, so the menu has to delete itself on closing; otherwise each opening
  // would leave one behind for the view's lifetime.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool EntryTextView::viewportEvent(QEvent* event) {
  // No more moves arrive once the pointer has left, so nothing else would take the tip down.
  if (event->type() == QEvent::Leave) hideTip();
  if (event->type() == QEvent::ToolTip) {
    // One tip at a time: where the hover tip speaks for the target (pending, shown, or asked for
    // in vain), the text's own tool tip stays away; elsewhere it shows, in the theme's colours
    // like every tool tip of the application.
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    if (!tipKey_) {
      if (const auto hit = hitTestText(help->pos())) tip = formatAt(document(), hit->position).toolTip();
      // Text without a tool tip of its own falls back to the widget's.
      if (tip.isEmpty()) tip = toolTip();
    }
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, viewport());
    }
    // Reported as handled in both cases, so the base class does not show a tool tip of its own.
    return true;
  }
  return QTextEdit::viewportEvent(event);
}

QMimeData* EntryTextView::createMimeDataFromSelection() const {
  QMimeData* data = QTextEdit::createMimeDataFromSelection();
  // Replaces only the plain text; other formats in the data stay as the base class made them.
  if (data && data->hasText()) data->setText(withoutGlue(data->text()));
  return data;
}

}  // namespace kivomar::entry
