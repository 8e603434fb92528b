// The document model of rendered entries: a QTextDocument whose paragraphs, boxes, tables and
// inline cells come from the renderer's rich texts.
//
//   * `newEntryDocument` makes an empty document with the entry layout: inline cells (Cells.h) are
//     QTextObjectInterface objects with their own ascent and descent, boxes are QTextFrames whose
//     borders and backgrounds the layout draws, tables are QTextTables.
//   * `EntryDocumentWriter` appends rich texts the way an attributed string grows: a line feed ends
//     a paragraph, a paragraph takes the style of its first character, and each paragraph lies in
//     the boxes its style names (a box shared by consecutive paragraphs is one frame around them).
//   * Actions are the character-format property `kvAction` (toolkit/Action.h), tool tips the
//     standard tool-tip property, cells the property `kvCell` (an index into the document's cell
//     table).
//   * Inspection helpers for the text view and for tests: the text of the paragraphs, the cell at a
//     position, the box of a frame.
//
// Documents are built off-view on the main thread and then handed to a view.
#pragma once

#include <QList>
#include <QString>
#include <QTextCursor>
#include <QTextFormat>

#include <memory>
#include <vector>

#include "entry/Cells.h"
#include "entry/RichText.h"
#include "entry/Style.h"

class QTextDocument;
class QTextFrame;
class QTextTable;

namespace kivomar::entry {

// Character-format property: the index of an inline cell in the document's cell table.
inline constexpr int kvCell = QTextFormat::UserProperty + 0x4B57;
// Frame-format property: the index of a box in the document's block table.
inline constexpr int kvBlock = QTextFormat::UserProperty + 0x4B58;
// Block-format property: set on blocks that are paragraphs of the entry (the others are the
// empty blocks a QTextDocument keeps around frames; they take no room).
inline constexpr int kvParagraph = QTextFormat::UserProperty + 0x4B59;
// The object type of inline cells.
inline constexpr int kInlineCellObject = QTextFormat::UserObject + 0x4B;

// An empty document set up for entries (no document margin, the tables of its cells and boxes).
// Its layout comes with `installEntryLayout`, which the writer's `finish` calls: a document is laid
// out once, when it is complete, not after every piece appended, and only once it has a width
// (`setTextWidth`, or the view that shows it).
std::unique_ptr<QTextDocument> newEntryDocument();
// Installs the entry layout and the cell handler on a document of `newEntryDocument` (once).
void installEntryLayout(QTextDocument* document);

// The inline cell of a character format, or null.
std::shared_ptr<const InlineCell> cellFor(const QTextDocument* document, const QTextFormat& format);
// The inline cell at a character position, or null.
std::shared_ptr<const InlineCell> cellAt(const QTextDocument* document, int position);
// The box a frame draws, or null (tables and the root frame).
BlockRef blockFor(const QTextDocument* document, const QTextFrame* frame);

// The text of the entry: its paragraphs joined by line feeds (the empty blocks around frames left
// out), inline cells as U+FFFC.
QString entryText(const QTextDocument* document);

// Appends rich texts to a document. One writer per document; the document must come from
// `newEntryDocument`.
class EntryDocumentWriter {
 public:
  explicit EntryDocumentWriter(QTextDocument* document);

  // Appends the pieces in order. A line feed in a text ends the paragraph; U+2028 breaks the line
  // inside it.
  void append(const RichText& text);
  void appendText(const QString& text, const TextAttributes& attributes);
  void appendCell(std::shared_ptr<const InlineCell> cell, const TextAttributes& attributes);

  // The text appended so far, in UTF-16 units (line feeds and cells count one each).
  qsizetype length() const { return length_; }
  bool endsWithLineFeed() const { return !pendingLineFeeds_.empty(); }
  // Takes back the last line feed, if the text ends with one.
  void removeTrailingLineFeed();
  // Writes what is still pending (empty paragraphs of line feeds after the last text). Call once,
  // after the last append.
  void finish();

 private:
  struct Open {
    BlockRef block;
    QTextFrame* frame = nullptr;  // the box's frame, or the cell's table
  };
  struct LineFeed {
    ParagraphStyle paragraph;
    QTextCharFormat format;
  };

  void ensureParagraph(const TextAttributes& attributes);
  void flushLineFeeds(bool closeCurrent);
  void startParagraph(const ParagraphStyle& style, const QTextCharFormat& blockCharFormat);
  void enterBlocks(const QList<BlockRef>& blocks);
  void markFresh(int position);
  QTextCharFormat charFormat(const TextAttributes& attributes) const;
  int indexOf(BlockRef block);
  QTextTable* tableFor(const BlockRef& cell);

  QTextDocument* document_;
  QTextCursor cursor_;
  std::vector<Open> chain_;
  std::vector<LineFeed> pendingLineFeeds_;
  bool paragraphOpen_ = false;
  qreal lastSpacingAfter_ = 0;
  int lastParagraphBlock_ = -1;
  QList<BlockRef> lastBlocks_;
  qsizetype length_ = 0;
  std::vector<std::pair<const TextTable*, QTextTable*>> tables_;
};

}  // namespace kivomar::entry
