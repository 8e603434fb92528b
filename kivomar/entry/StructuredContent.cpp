// Structured-content glossaries (the Yomitan format): spans, blocks, ruby, links, tag chips, image
// chips, example sentences, lists and tables.
#include <QStringDecoder>

#include <algorithm>
#include <vector>

#include "entry/Colors.h"
#include "entry/EntryRenderer.h"
#include "entry/JsonRead.h"
#include "entry/TextRoutines.h"
#include "toolkit/Chars.h"

namespace kivomar::entry {
namespace {

// How many values one flattening of a value to text visits at most: no more than an entry draws.
constexpr int kMaxPlainNodes = kMaxGlossaryNodes;

// Strips quotes and spaces from both ends in any mix, so "'① '" gives ①, while those inside stay.
// Text made up of nothing else gives an empty string, as the second loop stops where the first one
// did.
QString trimmedQuotes(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  auto trims = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
  while (start < end && trims(text[start])) ++start;
  while (end > start && trims(text[end - 1])) --end;
  return text.mid(start, end - start);
}

// Percent escapes decoded as UTF-8; none when an escape or the bytes are not valid.
std::optional<QString> percentDecoded(const QString& text) {
  // Works on bytes rather than characters because one escape stands for one byte: %E7%8C%AB is
  // three escapes but the single character 猫. Characters that are not escaped pass through as
  // their UTF-8 bytes.
  QByteArray bytes;
  const QByteArray utf8 = text.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '%') {
      bytes += utf8[i];
      continue;
    }
    // Both digits must exist: a text ending in "%4" is refused whole, not decoded in part.
    if (i + 2 >= utf8.size() || !isxdigit(static_cast<unsigned char>(utf8[i + 1])) ||
        !isxdigit(static_cast<unsigned char>(utf8[i + 2]))) {
      return std::nullopt;
    }
    bytes += static_cast<char>(utf8.mid(i + 1, 2).toInt(nullptr, 16));
    // Skips the two digits; the loop's own step moves past the percent sign.
    i += 2;
  }
  // Stateless makes a character cut off at the end count as an error instead of being kept for a
  // next call. The decoding runs on the conversion to QString, so hasError can be asked only after
  // that line.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return decoded;
}

// The children of a node: "content" when it is a list, else a list of the one "content" value.
// The list shares the node's storage: a child is only read when it is visited.
QJsonArray childrenOf(const QJsonObject& node) {
  const QJsonValue content = node.value(QStringLiteral("content"));
  if (content.isUndefined()) return {};
  if (content.isArray()) return content.toArray();
  return QJsonArray{content};
}

}  // namespace

QString plainText(const QJsonValue& value) { return plainText(value, nullptr); }

QString plainText(const QJsonValue& value, bool* complete) {
  // Depth first with a stack of its own, so that no nesting depth can exhaust the call stack.
  QString out;
  std::vector<QJsonValue> pending{value};
  int nodes = 0;
  // Both bounds are tested before a value is taken, so the last string added may carry the text
  // past the run limit. Callers rely on that: a result longer than a run tells them that
  // renderTextRun will cut it and write the mark.
  while (!pending.empty() && ++nodes <= kMaxPlainNodes && out.size() <= kMaxRunCharacters) {
    const QJsonValue next = std::move(pending.back());
    pending.pop_back();
    if (next.isString()) {
      out += next.toString();
    } else if (next.isArray()) {
      const QJsonArray elements = next.toArray();
      // Pushed from the end because the stack hands back the last one first: for [a, b] it holds b
      // below a, and a is read first.
      for (qsizetype i = elements.size(); i > 0; --i) pending.push_back(elements.at(i - 1));
    } else if (next.isObject()) {
      const QJsonObject node = next.toObject();
      const QString tag = json::textOr(node, QStringLiteral("tag"));
      // Readings are left out, so 猫 with ねこ above it gives just 猫. An rt node passed in directly
      // gives nothing for the same reason, and renderRuby hands over its content instead.
      if (tag == QLatin1String("rt") || tag == QLatin1String("rp")) continue;
      if (const auto text = json::text(node, QStringLiteral("text"))) {
        out += *text;
      } else {
        // A missing "content" is pushed as an undefined value, which matches none of the branches
        // when its turn comes.
        pending.push_back(node.value(QStringLiteral("content")));
      }
    }
  }
  // Anything still waiting means that a bound stopped the walk.
  if (complete) *complete = pending.empty();
  return out;
}

// ---- Nodes

void EntryRenderer::renderNode(const QJsonObject& node, Style style) {
  // While an example is being drawn its descendants are not tested again; otherwise a Japanese
  // span inside a marked sentence would add a second speak chip for the same words.
  if (options.speak && !inSentence) {
    if (const auto sentence = exampleSentenceText(node)) {
      // Each example sentence brings a speak chip: past so many in one entry the rest are left off.
      if (examples_ >= kMaxExamples) {
        // The count goes one past the limit, so the first surplus sentence writes the mark and
        // later ones leave silently.
        if (examples_++ == kMaxExamples) appendCutMark();
        return;
      }
      ++examples_;
      inSentence = true;
      renderNodeContent(node, style);
      inSentence = false;
      TextAttributes space;
      space.font = hiraginoFont(false, style.size);
      // The space and the chip take the paragraph of the text written last, so they follow the
      // sentence on its own line, with its indent and boxes.
      space.paragraph = lastParagraph;
      append(QStringLiteral(" "), space);
      appendRun(makeSentenceSpeaker(*sentence), lastParagraph);
      return;
    }
  }
  renderNodeContent(node, style);
}

// Settles what a node is in a fixed order: its "type", then its tag, then the role in its data.
// The style is a copy, so changes made here reach the node's children but not its siblings.
void EntryRenderer::renderNodeContent(const QJsonObject& node, Style style) {
  const QString type = json::textOr(node, QStringLiteral("type"));
  const QJsonValue content = node.value(QStringLiteral("content"));
  if (type == QLatin1String("structured-content")) {
    renderContent(content, style);
    return;
  }
  if (type == QLatin1String("text")) {
    renderTextRun(json::textOr(node, QStringLiteral("text")), style);
    return;
  }
  if (type == QLatin1String("image")) {
    renderImageChip(node, style);
    return;
  }
  const QString tag = json::textOr(node, QStringLiteral("tag"));
  if (tag == QLatin1String("img")) {
    renderImageChip(node, style);
    return;
  }
  if (tag.isEmpty()) {
    renderContent(content, style);
    return;
  }

  const QJsonObject data = json::object(node, QStringLiteral("data")).value_or(QJsonObject{});
  const QString dataContent = json::textOr(data, QStringLiteral("content"));
  const QString dataClass = json::textOr(data, QStringLiteral("class"));
  // The node's own style goes first and the role's changes follow: a role's colour replaces the
  // one from the style, and its size factor multiplies the size already set.
  if (const auto css = json::object(node, QStringLiteral("style"))) applyStyle(*css, style, theme, scale);

  // Tested ahead of the roles below, since a chip brings its own font and colours.
  if (tag == QLatin1String("span") && (dataClass == QLatin1String("tag") || tagChipColors(dataContent))) {
    renderTagChip(node, dataContent, style);
    return;
  }

  if (dataContent == QLatin1String("example-sentence-b")) {
    style.color = theme.fgDim;
  } else if (dataContent == QLatin1String("attribution-footnote")) {
    style.color = theme.fgDim;
    style.size *= 0.8;
  } else if (dataContent == QLatin1String("extra-label")) {
    style.color = theme.fgDim;
    style.size *= 0.8;
    style.italic = true;
  } else if (dataContent == QLatin1String("reference-label")) {
    style.size *= 0.8;
  } else if (dataContent == QLatin1String("example-keyword")) {
    style.color = theme.accent;
  } else if (dataContent == QLatin1String("registered-trademark")) {
    style.size *= 0.6;
    // Uses the size just reduced: from 10 the text shrinks to 6 and rises by 3.6.
    style.baseline = style.size * 0.6;
  }

  if (tag == QLatin1String("br")) {
    // A list marker waits in the style until the first visible content. Written after the break,
    // it would stand on the wrong line.
    writeMarker(style);
    // U+2028 breaks the line but not the paragraph, so the paragraph's spacing isn't added again
    // and the next line takes the hanging indent.
    append(QString(QChar(0x2028)), styleAttributes(style));
  } else if (tag == QLatin1String("ruby")) {
    writeMarker(style);
    renderRuby(node, style);
  } else if (tag == QLatin1String("rt") || tag == QLatin1String("rp")) {
    // Readings and ruby parentheses outside a ruby node are dropped.
  } else if (tag == QLatin1String("a")) {
    renderLink(node, style);
  } else if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
    renderList(node, tag, dataContent, style);
  } else if (tag == QLatin1String("li")) {
    newline();
    // Read by renderList: a glossary list inside a sense gets no bullets of its own.
    if (dataContent == QLatin1String("sense")) style.inSense = true;
    renderContent(content, style);
    newline();
  } else if (tag == QLatin1String("div") || tag == QLatin1String("details") || tag == QLatin1String("summary") ||
             tag == QLatin1String("p")) {
    renderBlockNode(node, dataClass, dataContent, style);
  } else if (tag == QLatin1String("table")) {
    renderTable(node, style);
  } else {
    renderContent(content, style);
  }
}

void EntryRenderer::renderImageChip(const QJsonObject& node, Style& style) {
  writeMarker(style);
  QString text = QStringLiteral("[圖片]");
  // A present "alt" wins even when it is empty; "title" and the fixed label are tried only without
  // it.
  if (const auto alt = json::text(node, QStringLiteral("alt"))) {
    text = *alt;
  } else if (const auto title = json::text(node, QStringLiteral("title"))) {
    text = *title;
  }
  appendRun(attachmentString(makeTagChip(text, 10)), styleParagraph(style));
}

void EntryRenderer::renderTagChip(const QJsonObject& node, const QString& dataContent, Style& style) {
  writeMarker(style);
  // A span with the class "tag" gets here even if its role has no colours, and takes the default
  // ones.
  const ChipColors colours = tagChipColors(dataContent).value_or(defaultTagChipColors());
  // The chip is a single cell, so its text is flattened and held to the cell limit.
  auto chip = std::make_shared<ChipCell>(
      ChipText{cutWithEllipsis(plainText(node.value(QStringLiteral("content"))), kMaxCellCharacters),
               chipFont(10.5, QFont::Bold), colours.text},
      colours.fill, std::nullopt, 3, 4, 1, lineFont());
  const ParagraphStyle p = styleParagraph(style);
  appendRun(attachmentString(chip, std::nullopt, json::textOr(node, QStringLiteral("title"))), p);
  gap(3, p);
}

void EntryRenderer::renderLink(const QJsonObject& node, Style style) {
  const QString href = json::textOr(node, QStringLiteral("href"));
  std::optional<Action> action;
  const qsizetype at = href.indexOf(QLatin1String("query="));
  if (options.search && at >= 0) {
    // Six is the length of "query=". From "?query=%E7%8C%AB&type=x" the part up to the ampersand
    // is cut out and decoded to 猫; without an ampersand, mid takes everything to the end.
    const qsizetype start = at + 6;
    const qsizetype end = href.indexOf(u'&', start);
    const QString raw = href.mid(start, end < 0 ? -1 : end - start);
    // A value that does not decode is searched as it stands.
    action = Action::search(percentDecoded(raw).value_or(raw));
  }
  style.color = theme.accent;
  if (action) {
    // The content is flattened to one run so that the whole link carries the link's action;
    // renderTextRun adds its own lookup just when it gets none. Ruby readings and nested styles
    // are lost this way, while a link without an action keeps them.
    renderTextRun(plainText(node.value(QStringLiteral("content"))), style, action);
  } else {
    renderContent(node.value(QStringLiteral("content")), style);
  }
}

void EntryRenderer::renderBlockNode(const QJsonObject& node, const QString& dataClass, const QString& dataContent,
                                    Style style) {
  newline();
  if (dataClass == QLatin1String("extra-box")) {
    const QColor border = boxBorderColor(dataContent).value_or(theme.fg);
    auto box = std::make_shared<TextBlock>();
    box->borderLeft = 3;
    box->borderLeftColor = border;
    QColor tint = border;
    tint.setAlphaF(0.07f);
    box->background = tint;
    box->paddingTop = box->paddingBottom = box->paddingLeft = box->paddingRight = S(6);
    box->marginTop = box->marginBottom = S(3);
    // Added to this call's copy of the style, so the paragraphs of the children lie in the box and
    // those after the node do not.
    pushBlock(style, std::move(box));
  }
  renderContent(node.value(QStringLiteral("content")), style);
  newline();
}

// Decides whether a node is a sentence worth speaking and gives its text, without ruby readings. A
// marked example needs three Japanese characters; a plain Japanese span must also end in a closing
// mark, so that single words and labels in such spans get no chip.
std::optional<QString> EntryRenderer::exampleSentenceText(const QJsonObject& node) const {
  const QJsonObject data = json::object(node, QStringLiteral("data")).value_or(QJsonObject{});
  const bool marked = json::textOr(data, QStringLiteral("content")) == QLatin1String("example-sentence-a");
  const bool candidate = marked || (json::textOr(node, QStringLiteral("lang")) == QLatin1String("ja") &&
                                    json::textOr(node, QStringLiteral("tag")) == QLatin1String("span"));
  if (!candidate) return std::nullopt;
  const QString text = plainText(node.value(QStringLiteral("content"))).trimmed();
  const qsizetype japanese = scalarCount(japaneseOnly(text));
  static const QStringList endings{QStringLiteral("。"), QStringLiteral("！"), QStringLiteral("？"), QStringLiteral("!"),
                                   QStringLiteral("?")};
  const bool ended = std::any_of(endings.begin(), endings.end(), [&](const QString& e) { return text.endsWith(e); });
  // The count still applies here, so a lone interjection with a mark is refused, marked or not.
  if (ended) return japanese >= 3 ? std::optional<QString>(text) : std::nullopt;
  return marked && japanese >= 3 ? std::optional<QString>(text) : std::nullopt;
}

void EntryRenderer::renderRuby(const QJsonObject& node, const Style& style) {
  QString base;
  QString reading;
  // Several pairs are joined into one: 漢, かん, 字, じ becomes the base 漢字 with the reading かんじ over
  // the whole.
  for (const QJsonValue child : childrenOf(node)) {
    // Past what a run of text can show, the rest of a hostile ruby is not read.
    if (base.size() > kMaxRunCharacters || reading.size() > kMaxRunCharacters) break;
    const QString tag = child.isObject() ? json::textOr(child.toObject(), QStringLiteral("tag")) : QString();
    if (tag == QLatin1String("rt")) {
      // Passes the content, because plainText drops a node tagged rt.
      reading += plainText(child.toObject().value(QStringLiteral("content")));
    } else if (tag != QLatin1String("rp")) {
      base += plainText(child);
    }
  }
  // Ruby is one unbreakable cell: a base longer than any real one, or a reading too long to stand
  // over its base, is drawn as plain text, the reading after the base in brackets.
  const bool longBase = base.size() > kMaxCellCharacters;
  // The cut comes before the fit test below, which then judges the reading as it would be drawn.
  // Over a long base the reading is kept, since that case becomes a text run with its own limit.
  if (!longBase) reading = cutWithEllipsis(reading, 2 * kMaxCellCharacters);
  if (longBase || rubyTooLong(base, reading)) {
    // renderTextRun may change the style it is given, and this one is const.
    Style plain = style;
    renderTextRun(reading.isEmpty() ? base : base + QStringLiteral("（") + reading + QStringLiteral("）"), plain);
    return;
  }
  // Same opacity and contrast steps as in styleAttributes: the cell takes a finished colour and
  // not text attributes, so a change there belongs here too.
  QColor colour = style.color;
  if (style.alpha < 1) colour.setAlphaF(static_cast<float>(std::max<qreal>(0, style.alpha)));
  colour = readableOn(colour, style.background);
  auto cell = std::make_shared<RubyLineCell>(
      QList<RubySegment>{{base, reading.isEmpty() ? std::nullopt : std::optional<QString>(reading)}}, styleFont(style),
      colour, theme.fgDim, 0.46);
  std::optional<Action> action;
  if (options.search && containsJapanese(base)) action = Action::jp(base);
  appendRun(attachmentString(cell, action), styleParagraph(style));
}

// ---- Lists

std::optional<QString> listMarker(const QJsonObject& item, const QString& listStyle, int position) {
  // An item's own marker wins over the list's, even over "none", and is taken literally without
  // its quotes.
  if (const auto css = json::object(item, QStringLiteral("style"))) {
    if (const auto literal = json::text(*css, QStringLiteral("listStyleType"))) return trimmedQuotes(*literal);
  }
  if (listStyle == QLatin1String("none")) return std::nullopt;
  if (listStyle == QLatin1String("decimal")) return QStringLiteral("%1.").arg(position);
  if (listStyle == QLatin1String("disc")) return QStringLiteral("•");
  if (listStyle == QLatin1String("circle")) return QStringLiteral("◦");
  if (listStyle == QLatin1String("square")) return QStringLiteral("▪");
  // Any other value is itself the marker, as with the ＊ that renderList sets for sense groups.
  return trimmedQuotes(listStyle);
}

void EntryRenderer::renderList(const QJsonObject& node, const QString& tag, const QString& dataContent, Style style) {
  newline();
  const QJsonArray items = childrenOf(node);
  // Later lines override earlier ones: the tag's default, then the role in the data, then the
  // list's own style.
  QString listStyle = tag == QLatin1String("ol") ? QStringLiteral("decimal") : QStringLiteral("disc");
  if (dataContent == QLatin1String("sense-groups")) listStyle = QStringLiteral("＊");
  if (dataContent == QLatin1String("glossary") && style.inSense) listStyle = QStringLiteral("none");
  if (const auto css = json::object(node, QStringLiteral("style"))) {
    if (const auto type = json::text(*css, QStringLiteral("listStyleType"))) listStyle = *type;
  }
  // A marker still waiting here belongs to the item around this list, such as a glossary number.
  // It is written now and cleared, or the first item's marker would replace it.
  if (style.marker) writeMarker(style);

  Style itemStyle = style;
  itemStyle.listStyle = listStyle;
  itemStyle.marker.reset();
  // The items' texts start in one column, right of the widest marker (10. and on need more room).
  Style widest = itemStyle;
  qreal widestMarker = 0;
  // Measures with the same position as the drawing loop below, and the two must agree. Children
  // that are not li count as well, so an li after one stray text is number 2.
  for (qsizetype k = 0; k < std::min<qsizetype>(items.size(), kMaxGlossaryNodes); ++k) {
    const QJsonValue element = items.at(k);
    if (!element.isObject() || json::textOr(element.toObject(), QStringLiteral("tag")) != QLatin1String("li")) continue;
    widest.marker = listMarker(element.toObject(), listStyle, static_cast<int>(k + 1));
    widestMarker = std::max(widestMarker, markerWidth(widest));
  }
  const qreal indent = style.indent + (listStyle == QLatin1String("none") ? S(4) : S(18));
  // From an indent of 22 at scale 1, a bulleted list goes to 40 and an unmarked one to 26. A wide
  // marker can push this further, measured from the paragraph's edge because markerParagraph lets
  // it start further left. The cap comes last, so deep nesting stops moving to the right.
  itemStyle.indent = std::min(std::max(indent, widestMarker > 0 ? widestMarker + S(kMarkerGap) : 0), kMaxIndent * scale);
  for (qsizetype k = 0; k < items.size() && !entryCut_; ++k) {
    Style s = itemStyle;
    const QJsonValue element = items.at(k);
    if (element.isObject() && json::textOr(element.toObject(), QStringLiteral("tag")) == QLatin1String("li")) {
      s.marker = listMarker(element.toObject(), listStyle, static_cast<int>(k + 1));
    }
    renderContent(element, s);
    newline();
  }
}

// ---- Tables

void collectTableRows(const QJsonValue& value, QList<QList<QJsonObject>>& rows) {
  // The test lets one row past the limit in, and the column test below does the same with cells.
  // renderTable needs that surplus to notice that something was left off.
  if (rows.size() > kMaxTableCells) return;
  if (value.isArray()) {
    for (const QJsonValue& element : value.toArray()) {
      if (rows.size() > kMaxTableCells) return;
      collectTableRows(element, rows);
    }
    return;
  }
  if (!value.isObject()) return;
  const QJsonObject node = value.toObject();
  const QString tag = json::textOr(node, QStringLiteral("tag"));
  if (tag == QLatin1String("tr")) {
    QList<QJsonObject> row;
    for (const QJsonValue child : childrenOf(node)) {
      if (row.size() > kMaxTableColumns) break;
      if (!child.isObject()) continue;
      const QString childTag = json::textOr(child.toObject(), QStringLiteral("tag"));
      if (childTag == QLatin1String("td") || childTag == QLatin1String("th")) row.push_back(child.toObject());
    }
    rows.push_back(row);
  } else if (tag == QLatin1String("thead") || tag == QLatin1String("tbody") || tag == QLatin1String("tfoot")) {
    // Sections are opened and their rows join one list, in the order they appear; other tags are
    // ignored.
    collectTableRows(node.value(QStringLiteral("content")), rows);
  }
}

void EntryRenderer::renderTable(const QJsonObject& node, const Style& style) {
  newline();
  QList<QList<QJsonObject>> rows;
  collectTableRows(node.value(QStringLiteral("content")), rows);
  if (rows.isEmpty()) return;

  // Spans and sizes are read as whole numbers within the table's bounds.
  auto colSpanOf = [](const QJsonObject& cell) {
    const auto span = json::number(cell, QStringLiteral("colSpan"));
    // A span of 0 becomes 1 and 2.7 becomes 2; a missing one, or one that isn't a number, counts
    // as 1.
    return span ? json::wholeNumber(*span, 1, kMaxTableColumns) : 1;
  };
  int columns = 1;
  bool leftOff = false;  // rows or columns past the table's bounds
  for (const QList<QJsonObject>& row : rows) {
    int width = 0;
    for (const QJsonObject& cell : row) width += colSpanOf(cell);
    leftOff = leftOff || width > kMaxTableColumns;
    columns = std::max(columns, std::min(width, kMaxTableColumns));
  }
  // Limits the rows so that rows times columns stays within the cell bound, but keeps at least
  // one.
  const int rowCount = std::min(static_cast<int>(rows.size()), std::max(1, kMaxTableCells / columns));
  leftOff = leftOff || rowCount < rows.size();

  auto table = std::make_shared<TextTable>();
  table->rows = rowCount;
  table->columns = columns;
  // The table takes over the indent, which is why the cells set theirs to 0.
  table->marginLeft = style.indent;
  table->marginTop = S(4);
  table->marginBottom = S(4);

  // One flag per grid place, row by row. If A spans two rows beside B, and C is alone in the next
  // row, A marks places 0 and 2 and B marks 1; C finds column 0 taken and lands in column 1, place
  // 3.
  std::vector<bool> occupied(static_cast<size_t>(rowCount) * static_cast<size_t>(columns), false);
  // Answers false past the last column, which ends the search for a free place there without
  // reading beyond the row.
  auto isOccupied = [&](int r, int c) { return c < columns && occupied[static_cast<size_t>(r * columns + c)]; };
  for (int r = 0; r < rowCount; ++r) {
    int c = 0;
    for (const QJsonObject& cell : rows[r]) {
      while (isOccupied(r, c)) ++c;
      const int colSpan = colSpanOf(cell);
      const auto rowSpanValue = json::number(cell, QStringLiteral("rowSpan"));
      // Limited to the rows that remain, so the marks below stay inside the grid.
      const int rowSpan = rowSpanValue ? json::wholeNumber(*rowSpanValue, 1, rowCount - r) : 1;
      for (int i = 0; i < rowSpan; ++i) {
        for (int j = 0; j < colSpan && c + j < columns; ++j) occupied[static_cast<size_t>((r + i) * columns + c + j)] = true;
      }
      if (c + colSpan > columns) continue;

      auto block = std::make_shared<TextBlock>();
      block->kind = TextBlock::Kind::TableCell;
      block->table = table;
      block->row = r;
      block->column = c;
      block->rowSpan = rowSpan;
      block->columnSpan = colSpan;
      // Neighbours share an edge: each cell draws its right and bottom one, and just the first
      // column and row add left and top, so no line is drawn twice.
      block->borderRight = block->borderBottom = 1;
      block->borderLeft = c == 0 ? 1 : 0;
      block->borderTop = r == 0 ? 1 : 0;
      block->borderColor = theme.border;
      block->paddingTop = block->paddingBottom = S(2);
      block->paddingLeft = block->paddingRight = S(6);

      Style cellStyle = style;
      cellStyle.size = S(12);
      cellStyle.indent = 0;
      cellStyle.marker.reset();
      cellStyle.blocks = style.blocks;
      // Comes after the blocks around the table, which makes the cell the innermost one.
      cellStyle.blocks.push_back(block);
      if (json::textOr(cell, QStringLiteral("tag")) == QLatin1String("th")) cellStyle.bold = true;
      // Applied after the defaults, so a cell's own style can change the size and the bold of a
      // header.
      if (const auto css = json::object(cell, QStringLiteral("style"))) applyStyle(*css, cellStyle, theme, scale);

      const qsizetype before = length();
      const QJsonObject data = json::object(cell, QStringLiteral("data")).value_or(QJsonObject{});
      const QJsonValue content = cell.value(QStringLiteral("content"));
      // A recognised class replaces the cell's content with a glyph, and the content's title
      // survives as the tool tip.
      if (const auto marker = formMarker(json::textOr(data, QStringLiteral("class")))) {
        cellStyle.color = marker->color.value_or(theme.fg);
        TextAttributes attributes = styleAttributes(cellStyle);
        if (content.isObject()) attributes.toolTip = json::textOr(content.toObject(), QStringLiteral("title"));
        if (options.search && containsJapanese(marker->glyph)) attributes.action = Action::jp(marker->glyph);
        append(marker->glyph, attributes);
      } else {
        renderContent(content, cellStyle);
      }
      // The cell exists just through the paragraphs that carry its block. Content that wrote
      // nothing gets a space, so the cell still has one and keeps its borders.
      if (length() == before) append(QStringLiteral(" "), styleAttributes(cellStyle));
      newline();
      c += colSpan;
    }
  }
  if (leftOff) appendMoreNote(QString::fromUtf16(kCutMark));
}

}  // namespace kivomar::entry
