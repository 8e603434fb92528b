// The entry document: paragraphs as an attributed string makes them, boxes as frames that take
// exactly their room, tables, and inline cells with their own depth below the baseline.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextLayout>

#include "EntryTestSupport.h"
#include "toolkit/Fonts.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

// Documents are built by hand through EntryDocumentWriter and read back as paragraphs, frames,
// table cells and runs. A test appends text or cells with attributes, calls finish, then inspects
// the QTextDocument, first setting a text width where geometry matters. Boxes and tables are
// shared pointers inside the paragraph style: consecutive paragraphs that hold the same pointer
// land in the same frame, so the identity of the object, not its values, decides the grouping.
TextAttributes plain(const ParagraphStyle& p = {}) {
  TextAttributes a;
  a.font = fonts::japanese(14);
  a.paragraph = p;
  return a;
}

// The blocks run from the outermost box to the innermost: {first, inner} puts the paragraph in
// inner, and inner inside first. An empty list leaves the paragraph in the document's root frame.
ParagraphStyle spaced(qreal before, qreal after, QList<BlockRef> blocks = {}) {
  ParagraphStyle p;
  p.spacingBefore = before;
  p.spacingAfter = after;
  p.blocks = std::move(blocks);
  return p;
}

TEST(EntryDocument, ParagraphsTakeTheStyleOfTheirFirstCharacter) {
  auto doc = newEntryDocument();
  EntryDocumentWriter w(doc.get());
  ParagraphStyle hanging;
  // The first line starts at 6 and later lines at 22. Qt stores this as a left margin of 22 and a
  // text indent relative to it, 6 - 22 = -16.
  hanging.firstLineIndent = 6;
  hanging.headIndent = 22;
  hanging.tabStops = {22};
  w.appendText(QStringLiteral("1.\t"), plain(hanging));
  // This run brings a different style into a paragraph that has already begun. The margins checked
  // below must still be the hanging ones.
  w.appendText(QStringLiteral("meaning\n"), plain(spaced(0, 0)));
  w.appendText(QStringLiteral("next\n\n"), plain(spaced(3, 0)));
  w.removeTrailingLineFeed();
  w.finish();
  const auto paragraphs = paragraphsOf(doc.get());
  ASSERT_EQ(paragraphs.size(), 3);
  EXPECT_EQ(paragraphs[0].text, QStringLiteral("1.\tmeaning"));
  EXPECT_EQ(paragraphs[0].format.leftMargin(), 22);
  EXPECT_EQ(paragraphs[0].format.textIndent(), -16);
  EXPECT_EQ(paragraphs[1].text, QStringLiteral("next"));
  EXPECT_EQ(paragraphs[2].text, QString());  // two line feeds, one taken back: one empty line
  EXPECT_EQ(entryText(doc.get()), QStringLiteral("1.\tmeaning\nnext\n"));
  // The length counts line feeds and leaves out the one taken back: 3 for the marker and tab, 8
  // for "meaning" and its feed, 5 for "next" and its feed.
  EXPECT_EQ(w.length(), 16);

  // The tab of a hanging marker reaches the indent.
  doc->setTextWidth(400);
  // Asking for the size makes the layout do its work, so that lineAt(0) has a line to return.
  doc->documentLayout()->documentSize();
  const QTextLine line = paragraphs[0].block.layout()->lineAt(0);
  EXPECT_NEAR(line.x(), 6, 0.5);
  // Position 3 is the first character after "1." and the tab, so its x is where the tab ended.
  EXPECT_NEAR(line.cursorToX(3), 22, 0.5);
}

TEST(EntryDocument, SpacingAfterAndBeforeAddUp) {
  auto doc = newEntryDocument();
  EntryDocumentWriter w(doc.get());
  w.appendText(QStringLiteral("a\n"), plain(spaced(0, 10)));
  w.appendText(QStringLiteral("b"), plain(spaced(4, 0)));
  w.finish();
  doc->setTextWidth(400);
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const auto paragraphs = paragraphsOf(doc.get());
  const QRectF a = layout->blockBoundingRect(paragraphs[0].block);
  const QRectF b = layout->blockBoundingRect(paragraphs[1].block);
  // The gap is 10 after the first paragraph plus 4 before the second. A layout that kept just the
  // larger of the two margins would give 10.
  EXPECT_NEAR(b.top() - a.bottom(), 14, 0.5);
}

TEST(EntryDocument, BoxesAreFramesThatTakeExactlyTheirRoom) {
  auto doc = newEntryDocument();
  EntryDocumentWriter w(doc.get());
  auto first = std::make_shared<TextBlock>();
  first->paddingTop = 8;
  first->paddingBottom = 10;
  first->borderBottom = 1;
  auto second = std::make_shared<TextBlock>();
  // The paddings equal those of first, but this is another object, so it must open a frame of its
  // own.
  second->paddingTop = 8;
  second->paddingBottom = 10;
  auto inner = std::make_shared<TextBlock>();
  inner->borderLeft = 3;
  inner->paddingLeft = 6;
  w.appendText(QStringLiteral("top\n"), plain());
  w.appendText(QStringLiteral("one\n"), plain(spaced(0, 0, {first})));
  w.appendText(QStringLiteral("two\n"), plain(spaced(0, 0, {first})));
  // The paragraph stays in first and opens inner within it; first's frame goes on around the
  // nested one.
  w.appendText(QStringLiteral("boxed\n"), plain(spaced(0, 0, {first, inner})));
  w.appendText(QStringLiteral("three\n"), plain(spaced(0, 0, {second})));
  w.removeTrailingLineFeed();
  w.finish();
  EXPECT_EQ(entryText(doc.get()), QStringLiteral("top\none\ntwo\nboxed\nthree"));

  // Frames come in document order with a parent before its child, hence first, inner, second.
  const QList<QTextFrame*> frames = framesOf(doc->rootFrame());
  ASSERT_EQ(frames.size(), 3);
  EXPECT_EQ(blockFor(doc.get(), frames[0]), first);
  EXPECT_EQ(blockFor(doc.get(), frames[1]), inner);
  EXPECT_EQ(blockFor(doc.get(), frames[2]), second);
  const auto paragraphs = paragraphsOf(doc.get());
  // frameOf gives the innermost frame, so "boxed" reports inner although first surrounds it too.
  EXPECT_EQ(frameOf(paragraphs[1].block), frames[0]);
  EXPECT_EQ(frameOf(paragraphs[2].block), frames[0]);
  EXPECT_EQ(frameOf(paragraphs[3].block), frames[1]);
  EXPECT_EQ(frameOf(paragraphs[4].block), frames[2]);

  // The empty blocks a document keeps around frames take no room: the height is the lines'
  // heights and the boxes' paddings.
  doc->setTextWidth(400);
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  qreal lines = 0;
  for (const Paragraph& p : paragraphs) lines += p.block.layout()->boundingRect().height();
  // Each of the two outer boxes adds 8 + 10 of padding. The 1 of first's bottom border is not in
  // the sum; the tolerance covers it.
  EXPECT_NEAR(layout->documentSize().height(), lines + 18 + 18, 1);
  // The text starts after inner's border of 3 and padding of 6; first adds nothing on the left.
  EXPECT_NEAR(layout->blockBoundingRect(paragraphs[3].block).left(), 9, 0.5);
}

TEST(EntryDocument, TablesAndTheirCells) {
  auto doc = newEntryDocument();
  EntryDocumentWriter w(doc.get());
  auto table = std::make_shared<TextTable>();
  table->rows = 2;
  table->columns = 2;
  // Each call makes a new cell block, but they share one TextTable pointer, and that is what
  // gathers the three cells into a single QTextTable.
  auto cell = [&](int r, int c, int rowSpan = 1) {
    auto b = std::make_shared<TextBlock>();
    b->kind = TextBlock::Kind::TableCell;
    b->table = table;
    b->row = r;
    b->column = c;
    b->rowSpan = rowSpan;
    b->borderRight = b->borderBottom = 1;
    return BlockRef(b);
  };
  w.appendText(QStringLiteral("before\n"), plain());
  // This cell spans both rows of column 0, so nothing is supplied for row 1, column 0, and "c"
  // goes straight to column 1.
  w.appendText(QStringLiteral("a\n"), plain(spaced(0, 0, {cell(0, 0, 2)})));
  w.appendText(QStringLiteral("b\n"), plain(spaced(0, 0, {cell(0, 1)})));
  w.appendText(QStringLiteral("c\n"), plain(spaced(0, 0, {cell(1, 1)})));
  w.appendText(QStringLiteral("after"), plain());
  w.finish();
  const QList<QTextFrame*> frames = framesOf(doc->rootFrame());
  ASSERT_EQ(frames.size(), 1);
  auto* t = qobject_cast<QTextTable*>(frames[0]);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows(), 2);
  EXPECT_EQ(t->columns(), 2);
  EXPECT_EQ(t->cellAt(0, 0).rowSpan(), 2);
  EXPECT_EQ(t->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("c"));
  // Cells read as ordinary lines, and the blocks around the table add no empty line before "a" or
  // "after".
  EXPECT_EQ(entryText(doc.get()), QStringLiteral("before\na\nb\nc\nafter"));
}

TEST(EntryDocument, CellsReachBelowTheBaseline) {
  auto doc = newEntryDocument();
  EntryDocumentWriter w(doc.get());
  auto chip = std::make_shared<ChipCell>(ChipText{QStringLiteral("N5"), fonts::system(30), Qt::white}, QColor(Qt::green),
                                         std::nullopt, 3, 5, 1, fonts::japanese(14));
  TextAttributes a = plain();
  a.action = Action::copy(QStringLiteral("x"));
  a.toolTip = QStringLiteral("tip");
  // The letter takes position 0 and the cell position 1, which is the position asked for below.
  w.appendText(QStringLiteral("x"), plain());
  w.appendCell(chip, a);
  w.finish();
  doc->setTextWidth(400);
  doc->documentLayout()->documentSize();
  const QTextBlock block = doc->begin();
  const QTextLine line = block.layout()->lineAt(0);
  EXPECT_GE(line.descent(), chip->descent - 0.01);
  // The chip's height is split at the baseline: descent below, the rest above. Its 30 text is
  // larger than the 14 of the line, so both sides of the line have to make room for it.
  EXPECT_GE(line.ascent(), chip->size.height() - chip->descent - 0.01);
  EXPECT_EQ(cellAt(doc.get(), 1), chip);
  EXPECT_EQ(describeAction(*actionAt(doc.get(), 1)), QStringLiteral("copy(x)"));
  // The letter and the cell differ in format, so they are separate runs and the cell is the
  // second.
  const RunInfo run = runsOf(doc.get(), block)[1];
  EXPECT_EQ(run.toolTip, QStringLiteral("tip"));
  EXPECT_EQ(run.text, QString(QChar::ObjectReplacementCharacter));
}

}  // namespace
}  // namespace kivomar::entry
