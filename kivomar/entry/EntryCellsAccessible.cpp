/*
 * Walks the view's document block by block, finds the characters that carry an inline cell, and
 * computes where each one is drawn in viewport coordinates. `items` does this work, and
 * `itemCount`, `item` and `itemAt` each call it anew, so nothing is cached and the answers follow
 * scrolling and document changes. An index is a place in that walk and holds only while the
 * document stays the same. `install` registers the factory through which Qt obtains the interface.
 */
#include "entry/EntryCellsAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "entry/Cells.h"
#include "entry/EntryDocument.h"
#include "entry/EntryTextView.h"

namespace kivomar::entry {

EntryCellsAccessible::EntryCellsAccessible(QWidget* viewport, QTextEdit* view)
    : AccessibleItemsView(viewport, QAccessible::Client), view_(view) {}

QList<AccessibleItem> EntryCellsAccessible::items() const {
  QList<AccessibleItem> out;
  const QTextDocument* document = view_->document();
  if (!document || !document->documentLayout()) return out;
  // The viewport shows the document from the scroll position on.
  const QPointF scroll(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    // A block that has not been laid out has no lines, so its cells have no place to report yet.
    if (!layout || layout->lineCount() == 0) continue;
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft() - scroll;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().objectType() != kInlineCellObject) continue;
      const std::shared_ptr<const InlineCell> cell = cellFor(document, fragment.charFormat());
      if (!cell) continue;
      // A fragment may span several characters of one format, so each character gets its own
      // frame.
      for (int i = 0; i < fragment.length(); ++i) {
        // The cell stands on its line's baseline, reaching its descent below it.
        const int at = fragment.position() + i - block.position();
        const QTextLine line = layout->lineForTextPosition(at);
        if (!line.isValid()) continue;
        // The same split of the height as in `resizeInlineObject`: height 20 and descent 5 give
        // ascent 15, so on a line of ascent 18 the frame starts 3 below the line's top.
        const qreal ascent = std::max<qreal>(0, cell->size.height() - cell->descent);
        const QRectF frame(origin.x() + line.cursorToX(at), origin.y() + line.y() + line.ascent() - ascent,
                           cell->size.width(), cell->size.height());
        const std::optional<PaintedLine> text = cell->textLine(frame);
        if (!text || text->text.isEmpty()) continue;
        AccessibleItem item;
        item.role = QAccessible::StaticText;
        item.name = text->text;
        item.rect = frame;
        item.lines = {*text};
        out.append(item);
      }
    }
  }
  return out;
}

int EntryCellsAccessible::itemCount() const { return static_cast<int>(items().size()); }

// `value` gives a default-made item for an index out of range.
AccessibleItem EntryCellsAccessible::item(int index) const { return items().value(index); }

int EntryCellsAccessible::itemAt(QPointF point) const {
  const QList<AccessibleItem> all = items();
  // Searched from the end, so where frames overlap the later cell wins.
  for (qsizetype i = all.size() - 1; i >= 0; --i) {
    if (all[i].rect.contains(point)) return static_cast<int>(i);
  }
  return -1;
}

void EntryCellsAccessible::install() {
  static std::once_flag once;
  std::call_once(once, [] {
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
      auto* viewport = qobject_cast<QWidget*>(object);
      auto* view = viewport ? qobject_cast<EntryTextView*>(viewport->parentWidget()) : nullptr;
      // Other children of the view are turned down here; null leaves an object to Qt's other
      // factories.
      if (!view || view->viewport() != viewport) return nullptr;
      return new EntryCellsAccessible(viewport, view);
    });
  });
}

}  // namespace kivomar::entry
