#include "entry/EntryDocument.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextObjectInterface>
#include <QTextTable>
#include <private/qtextdocumentlayout_p.h>

#include <algorithm>

#include "entry/TextRoutines.h"
#include "toolkit/Chars.h"
#include "toolkit/Fonts.h"

namespace kivomar::entry {
namespace detail {

// Draws inline cells for the layout.
class CellHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit CellHandler(QObject* parent) : QObject(parent) {}
  QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
    const auto cell = cellFor(document, format);
    return cell ? cell->size : QSizeF();
  }
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int, const QTextFormat& format) override {
    if (const auto cell = cellFor(document, format)) cell->draw(*painter, rect);
  }
};

}  // namespace detail

namespace {

// The cells and boxes of one document, indexed by the values of `kvCell` and `kvBlock`; a child
// object of the document, so it lives and dies with it.
class EntryData : public QObject {
 public:
  explicit EntryData(QTextDocument* document) : QObject(document) { setObjectName(QStringLiteral("kvEntryData")); }
  std::vector<std::shared_ptr<const InlineCell>> cells;
  std::vector<BlockRef> blocks;
  bool layoutInstalled = false;
};

EntryData* dataOf(const QTextDocument* document) {
  if (!document) return nullptr;
  return document->findChild<EntryData*>(QStringLiteral("kvEntryData"), Qt::FindDirectChildrenOnly);
}

// The layout of entry documents: Qt's document layout, with inline cells that reach below the
// baseline and boxes whose backgrounds and borders it draws itself (per edge, inside the box's
// outer margins).
class EntryDocumentLayout : public QTextDocumentLayout {
 public:
  explicit EntryDocumentLayout(QTextDocument* document) : QTextDocumentLayout(document) {}

  void draw(QPainter* painter, const PaintContext& context) override {
    drawBoxes(painter, document()->rootFrame(), true);
    QTextDocumentLayout::draw(painter, context);
    drawBoxes(painter, document()->rootFrame(), false);
  }

 protected:
  void resizeInlineObject(QTextInlineObject item, int position, const QTextFormat& format) override {
    if (const auto cell = cellFor(document(), format)) {
      item.setWidth(cell->size.width());
      item.setDescent(cell->descent);
      item.setAscent(std::max<qreal>(0, cell->size.height() - cell->descent));
      return;
    }
    QTextDocumentLayout::resizeInlineObject(item, position, format);
  }

 private:
  void drawBoxes(QPainter* painter, QTextFrame* frame, bool backgrounds) {
    for (QTextFrame* child : frame->childFrames()) {
      if (const BlockRef block = blockFor(document(), child)) {
        const QRectF box = frameBoundingRect(child).adjusted(0, block->marginTop, 0, -block->marginBottom);
        painter->save();
        if (backgrounds) {
          if (block->background) painter->fillRect(box, *block->background);
        } else {
          if (block->borderLeft > 0)
            painter->fillRect(QRectF(box.left(), box.top(), block->borderLeft, box.height()), block->borderLeftColor);
          if (block->borderBottom > 0)
            painter->fillRect(QRectF(box.left(), box.bottom() - block->borderBottom, box.width(), block->borderBottom),
                              block->borderColor);
          if (block->borderTop > 0)
            painter->fillRect(QRectF(box.left(), box.top(), box.width(), block->borderTop), block->borderColor);
          if (block->borderRight > 0)
            painter->fillRect(QRectF(box.right() - block->borderRight, box.top(), block->borderRight, box.height()),
                              block->borderColor);
        }
        painter->restore();
      }
      drawBoxes(painter, child, backgrounds);
    }
  }
};

// The format of the empty blocks a document keeps before and after frames: they take no room.
QTextBlockFormat separatorFormat() {
  QTextBlockFormat format;
  format.setLineHeight(0, QTextBlockFormat::FixedHeight);
  return format;
}

QTextBlockFormat blockFormat(const ParagraphStyle& style) {
  QTextBlockFormat format;
  format.setProperty(kvParagraph, true);
  format.setTopMargin(style.spacingBefore);
  format.setBottomMargin(style.spacingAfter);
  format.setLeftMargin(style.headIndent);
  format.setTextIndent(style.firstLineIndent - style.headIndent);
  if (style.lineHeightMultiple != 1) format.setLineHeight(style.lineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
  format.setAlignment(style.alignment == ParagraphStyle::Alignment::Center ? Qt::AlignHCenter : Qt::AlignLeading);
  // Qt measures tab stops from where the line starts; an entry paragraph's stops are measured from
  // the box's edge. A default interval becomes further stops at its multiples.
  QList<QTextOption::Tab> tabs;
  qreal last = 0;
  for (qreal stop : style.tabStops) {
    tabs.push_back(QTextOption::Tab(stop - style.firstLineIndent, QTextOption::LeftTab));
    last = std::max(last, stop);
  }
  if (style.defaultTabInterval > 0) {
    for (int k = 1; k <= 8; ++k) {
      const qreal stop = k * style.defaultTabInterval;
      if (stop > last) tabs.push_back(QTextOption::Tab(stop - style.firstLineIndent, QTextOption::LeftTab));
    }
  }
  if (!tabs.isEmpty()) format.setTabPositions(tabs);
  return format;
}

QTextFrameFormat frameFormat(const TextBlock& block, int index) {
  QTextFrameFormat format;
  format.setBorder(0);
  format.setPadding(0);
  format.setTopMargin(block.marginTop + block.borderTop + block.paddingTop);
  format.setBottomMargin(block.paddingBottom + block.borderBottom + block.marginBottom);
  format.setLeftMargin(block.borderLeft + block.paddingLeft);
  format.setRightMargin(block.borderRight + block.paddingRight);
  format.setProperty(kvBlock, index);
  return format;
}

QTextTableCellFormat cellFormat(const TextBlock& block) {
  QTextTableCellFormat format;
  const QBrush brush(block.borderColor);
  format.setTopBorder(block.borderTop);
  format.setBottomBorder(block.borderBottom);
  format.setLeftBorder(block.borderLeft);
  format.setRightBorder(block.borderRight);
  format.setBorderBrush(brush);
  format.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setTopPadding(block.paddingTop);
  format.setBottomPadding(block.paddingBottom);
  format.setLeftPadding(block.paddingLeft);
  format.setRightPadding(block.paddingRight);
  if (block.background) format.setBackground(*block.background);
  return format;
}

}  // namespace

std::unique_ptr<QTextDocument> newEntryDocument() {
  auto document = std::make_unique<QTextDocument>();
  document->setUndoRedoEnabled(false);
  document->setDocumentMargin(0);
  // No width yet, so no layout: the document is laid out once, when its view or its reader gives
  // it a width, not first at no width and then again.
  document->setPageSize(QSizeF(0, 0));
  document->setDefaultFont(fonts::japanese(14));
  new EntryData(document.get());
  return document;
}

void installEntryLayout(QTextDocument* document) {
  EntryData* data = dataOf(document);
  if (!data || data->layoutInstalled) return;
  data->layoutInstalled = true;
  auto* layout = new EntryDocumentLayout(document);
  document->setDocumentLayout(layout);
  layout->registerHandler(kInlineCellObject, new detail::CellHandler(document));
}

std::shared_ptr<const InlineCell> cellFor(const QTextDocument* document, const QTextFormat& format) {
  if (!format.hasProperty(kvCell)) return nullptr;
  const EntryData* data = dataOf(document);
  const int index = format.intProperty(kvCell);
  if (!data || index < 0 || static_cast<size_t>(index) >= data->cells.size()) return nullptr;
  return data->cells[static_cast<size_t>(index)];
}

std::shared_ptr<const InlineCell> cellAt(const QTextDocument* document, int position) {
  if (!document || position < 0 || position >= document->characterCount()) return nullptr;
  const QTextBlock block = document->findBlock(position);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
      return cellFor(document, fragment.charFormat());
    }
  }
  return nullptr;
}

BlockRef blockFor(const QTextDocument* document, const QTextFrame* frame) {
  if (!frame) return nullptr;
  const QTextFrameFormat format = frame->frameFormat();
  if (!format.hasProperty(kvBlock)) return nullptr;
  const EntryData* data = dataOf(document);
  const int index = format.intProperty(kvBlock);
  if (!data || index < 0 || static_cast<size_t>(index) >= data->blocks.size()) return nullptr;
  return data->blocks[static_cast<size_t>(index)];
}

QString entryText(const QTextDocument* document) {
  QStringList paragraphs;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().hasProperty(kvParagraph)) paragraphs.push_back(block.text());
  }
  return paragraphs.join(u'\n');
}

// ---- EntryDocumentWriter

EntryDocumentWriter::EntryDocumentWriter(QTextDocument* document) : document_(document), cursor_(document) {
  markFresh(0);
}

void EntryDocumentWriter::append(const RichText& text) {
  for (const RichPiece& piece : text) {
    if (piece.cell) {
      appendCell(piece.cell, piece.attributes);
    } else {
      appendText(piece.text, piece.attributes);
    }
  }
}

void EntryDocumentWriter::appendText(const QString& given, const TextAttributes& attributes) {
  // A dictionary's text may hold control and direction characters: they are shown, or left out,
  // never let turn the text around or break it up.
  const QString text = visibleText(given, TextLines::Many);
  if (text.isEmpty()) return;
  QTextCharFormat format;
  bool formatMade = false;
  qsizetype start = 0;
  while (start <= text.size()) {
    const qsizetype end = text.indexOf(u'\n', start);
    const QString piece = text.mid(start, end < 0 ? -1 : end - start);
    if (!piece.isEmpty()) {
      ensureParagraph(attributes);
      if (!formatMade) {
        format = charFormat(attributes);
        formatMade = true;
      }
      cursor_.insertText(piece, format);
      length_ += piece.size();
    }
    if (end < 0) break;
    TextAttributes lineFeed = attributes;
    lineFeed.action.reset();
    pendingLineFeeds_.push_back({attributes.paragraph.value_or(ParagraphStyle{}), charFormat(lineFeed)});
    length_ += 1;
    start = end + 1;
  }
}

void EntryDocumentWriter::appendCell(std::shared_ptr<const InlineCell> cell, const TextAttributes& attributes) {
  if (!cell) return;
  ensureParagraph(attributes);
  EntryData* data = dataOf(document_);
  QTextCharFormat format = charFormat(attributes);
  format.setObjectType(kInlineCellObject);
  format.setProperty(kvCell, static_cast<int>(data->cells.size()));
  data->cells.push_back(std::move(cell));
  cursor_.insertText(QString(QChar::ObjectReplacementCharacter), format);
  length_ += 1;
}

void EntryDocumentWriter::removeTrailingLineFeed() {
  if (pendingLineFeeds_.empty()) return;
  pendingLineFeeds_.pop_back();
  length_ -= 1;
}

void EntryDocumentWriter::finish() {
  // Line feeds at the very end each leave an empty line: the first closes the last paragraph and
  // opens an empty one after it, as in an attributed string that ends with a line feed.
  flushLineFeeds(false);
  // Blocks that hold no paragraph (those around frames and in unused table cells) take no room.
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    if (!block.blockFormat().hasProperty(kvParagraph)) QTextCursor(block).setBlockFormat(separatorFormat());
  }
  installEntryLayout(document_);
}

void EntryDocumentWriter::ensureParagraph(const TextAttributes& attributes) {
  if (paragraphOpen_ && pendingLineFeeds_.empty()) return;
  flushLineFeeds(paragraphOpen_);
  TextAttributes lineFont;
  lineFont.font = attributes.font;
  startParagraph(attributes.paragraph.value_or(ParagraphStyle{}), charFormat(lineFont));
  paragraphOpen_ = true;
}

void EntryDocumentWriter::flushLineFeeds(bool closeCurrent) {
  // The first line feed ends the open paragraph; each further one is an empty paragraph of its own.
  for (size_t i = closeCurrent ? 1 : 0; i < pendingLineFeeds_.size(); ++i) {
    startParagraph(pendingLineFeeds_[i].paragraph, pendingLineFeeds_[i].format);
  }
  if (!pendingLineFeeds_.empty()) paragraphOpen_ = false;
  pendingLineFeeds_.clear();
}

void EntryDocumentWriter::startParagraph(const ParagraphStyle& style, const QTextCharFormat& blockCharFormat) {
  enterBlocks(style.blocks);
  QTextBlockFormat format = blockFormat(style);
  const QTextBlock current = cursor_.block();
  const bool fresh = !current.blockFormat().hasProperty(kvParagraph);
  const int number = fresh ? current.blockNumber() : current.blockNumber() + 1;
  // Qt keeps the larger of two neighbouring paragraphs' margins; entry paragraphs add the space
  // after one to the space before the next, when they follow each other in the same box or cell.
  if (lastParagraphBlock_ >= 0 && number == lastParagraphBlock_ + 1 && style.blocks == lastBlocks_) {
    format.setTopMargin(style.spacingBefore + lastSpacingAfter_);
  }
  if (fresh) {
    cursor_.setBlockFormat(format);
    // The first block of a frame or a table cell shares its character with the frame's start,
    // whose format holds the cell's spans and borders: merge, never replace.
    cursor_.mergeBlockCharFormat(blockCharFormat);
  } else {
    cursor_.insertBlock(format, blockCharFormat);
  }
  lastParagraphBlock_ = cursor_.block().blockNumber();
  lastSpacingAfter_ = style.spacingAfter;
  lastBlocks_ = style.blocks;
}

void EntryDocumentWriter::enterBlocks(const QList<BlockRef>& blocks) {
  size_t common = 0;
  while (common < chain_.size() && common < static_cast<size_t>(blocks.size()) && chain_[common].block == blocks[static_cast<qsizetype>(common)]) {
    ++common;
  }
  while (chain_.size() > common) {
    const Open open = chain_.back();
    chain_.pop_back();
    // Moving on to another cell of the same table stays in the table.
    if (open.block->kind == TextBlock::Kind::TableCell && chain_.size() == common &&
        common < static_cast<size_t>(blocks.size())) {
      const BlockRef& next = blocks[static_cast<qsizetype>(common)];
      if (next->kind == TextBlock::Kind::TableCell && next->table == open.block->table) continue;
    }
    cursor_.setPosition(open.frame->lastPosition() + 1);
  }
  for (qsizetype i = static_cast<qsizetype>(common); i < blocks.size(); ++i) {
    const BlockRef& block = blocks[i];
    if (block->kind == TextBlock::Kind::Box) {
      QTextFrame* frame = cursor_.insertFrame(frameFormat(*block, indexOf(block)));
      markFresh(cursor_.position());
      markFresh(frame->lastPosition() + 1);
      chain_.push_back({block, frame});
    } else {
      QTextTable* table = tableFor(block);
      // The spans live in the cell's format: format first, then merge.
      table->cellAt(block->row, block->column).setFormat(cellFormat(*block));
      if (block->rowSpan > 1 || block->columnSpan > 1) {
        table->mergeCells(block->row, block->column, block->rowSpan, block->columnSpan);
      }
      cursor_ = table->cellAt(block->row, block->column).firstCursorPosition();
      chain_.push_back({block, table});
    }
  }
}

QTextTable* EntryDocumentWriter::tableFor(const BlockRef& cell) {
  const TextTable* key = cell->table.get();
  for (const auto& [known, table] : tables_) {
    if (known == key) return table;
  }
  QTextTableFormat format;
  format.setBorderCollapse(true);
  format.setBorder(0);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setCellSpacing(0);
  format.setCellPadding(0);
  format.setLeftMargin(key->marginLeft);
  format.setTopMargin(key->marginTop);
  format.setBottomMargin(key->marginBottom);
  format.setAlignment(Qt::AlignLeft);
  QTextTable* table = cursor_.insertTable(std::max(1, key->rows), std::max(1, key->columns), format);
  for (int r = 0; r < table->rows(); ++r) {
    for (int c = 0; c < table->columns(); ++c) markFresh(table->cellAt(r, c).firstPosition());
  }
  markFresh(table->lastPosition() + 1);
  tables_.emplace_back(key, table);
  return table;
}

int EntryDocumentWriter::indexOf(BlockRef block) {
  EntryData* data = dataOf(document_);
  data->blocks.push_back(std::move(block));
  return static_cast<int>(data->blocks.size() - 1);
}

void EntryDocumentWriter::markFresh(int position) {
  QTextCursor at(document_);
  at.setPosition(std::clamp(position, 0, document_->characterCount() - 1));
  at.setBlockFormat(separatorFormat());
}

QTextCharFormat EntryDocumentWriter::charFormat(const TextAttributes& attributes) const {
  QTextCharFormat format;
  if (attributes.font) format.setFont(*attributes.font, QTextCharFormat::FontPropertiesAll);
  if (attributes.color.isValid()) format.setForeground(attributes.color);
  if (attributes.background) format.setBackground(*attributes.background);
  if (attributes.underline) format.setFontUnderline(true);
  if (attributes.strike) format.setFontStrikeOut(true);
  if (attributes.baselineOffset != 0) {
    // Qt gives the offset in percent of the font's height.
    const qreal height = QFontMetricsF(attributes.font.value_or(document_->defaultFont())).height();
    if (height > 0) format.setBaselineOffset(attributes.baselineOffset / height * 100);
  }
  if (attributes.action) setAction(format, document_, *attributes.action);
  if (!attributes.toolTip.isEmpty())
    format.setToolTip(visibleText(cutWithEllipsis(attributes.toolTip, kMaxToolTipCharacters), TextLines::Many));
  return format;
}

}  // namespace kivomar::entry

#include "EntryDocument.moc"
