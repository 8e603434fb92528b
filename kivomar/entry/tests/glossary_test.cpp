// Glossaries and structured content: numbering, text runs and links, tag and image chips, styles,
// ruby, example sentences, lists, tables, and the bounds a broken archive cannot break.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTextLayout>

#include "EntryTestSupport.h"
#include "entry/Colors.h"
#include "toolkit/Contrast.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

// Renders one glossary value into a fresh renderer (no entry box).
std::unique_ptr<QTextDocument> glossary(const QJsonValue& value, const EntryOptions& options = {}, qreal scale = 1) {
  // finishOutput comes after the last value and before takeDocument, which hands the document to
  // the caller. The renderer itself ends with this function.
  EntryRenderer r(dark(), scale, options);
  r.renderGlossary(value);
  r.finishOutput();
  return r.takeDocument();
}
std::unique_ptr<QTextDocument> glossary(const char* json, const EntryOptions& options = {}) {
  // QJsonDocument reads an array or an object at the top level, so the brackets let a test pass a
  // bare string, number or null. A literal that does not parse gives an empty array, whose at(0)
  // is Undefined. That renders as nothing, so a typing slip in a test's JSON shows up as an empty
  // document.
  return glossary(QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0), options);
}

QStringList texts(const QTextDocument* doc) {
  QStringList out;
  for (const Paragraph& p : paragraphsOf(doc)) out << p.text;
  return out;
}

// The options go by position. The first one off takes the action from Japanese text and from query
// links.
const EntryOptions kNoSearch{false, true, true, true};
// The last option off as well removes the speaker chips after example sentences, which would
// otherwise mix with the chips a test counts.
const EntryOptions kQuiet{false, true, true, false};

TEST(Glossary, ItemsAndNumbers) {
  auto one = glossary(R"j("to eat")j");
  ASSERT_EQ(paragraphsOf(one.get()).size(), 1);
  // A single item has no number and stands at the plain indent of 2; numbering starts with two or
  // more items.
  EXPECT_EQ(paragraphsOf(one.get())[0].format.leftMargin(), 2);
  EXPECT_EQ(paragraphsOf(one.get())[0].runs[0].fontSize(), 14);

  auto three = glossary(R"j(["a", "b", "c"])j");
  EXPECT_EQ(texts(three.get()), (QStringList{QStringLiteral("1.\ta"), QStringLiteral("2.\tb"), QStringLiteral("3.\tc")}));
  const Paragraph first = paragraphsOf(three.get())[0];
  EXPECT_EQ(first.format.leftMargin(), 22);
  EXPECT_EQ(first.format.textIndent(), -16);  // the number hangs from 6
  EXPECT_EQ(first.format.topMargin(), 2);
  EXPECT_EQ(first.runs[0].color(), dark().fgDim);

  // An empty item is left out but keeps its number, so "c" stays 3.
  EXPECT_EQ(texts(glossary(R"j(["a", "", "c"])j").get()), (QStringList{QStringLiteral("1.\ta"), QStringLiteral("3.\tc")}));
  // An array inside an item does not start a numbering of its own: its parts run together as the
  // text of number 2.
  EXPECT_EQ(texts(glossary(R"j(["a", ["b1", "b2"]])j").get()), (QStringList{QStringLiteral("1.\ta"), QStringLiteral("2.\tb1b2")}));
  EXPECT_TRUE(texts(glossary(R"j(null)j").get()).isEmpty());
  EXPECT_EQ(texts(glossary(R"j(3)j").get()), QStringList{QStringLiteral("3")});
  // A boolean is written as a number, so true reads "1".
  EXPECT_EQ(texts(glossary(R"j(true)j").get()), QStringList{QStringLiteral("1")});
  // A line feed that belongs to the text survives as an empty second paragraph; the renderer takes
  // back no more than the one it adds itself.
  EXPECT_EQ(texts(glossary(R"j("line\n")j").get()), (QStringList{QStringLiteral("line"), QString()}));
  EXPECT_TRUE(texts(glossary(QJsonValue(QJsonValue::Undefined)).get()).isEmpty());
}

// Where each numbered paragraph's marker and text stand once laid out: the marker's left edge,
// the text's left edge after the tab, and the left edge of each wrapped line.
struct Numbered {
  QString marker;
  qreal markerLeft = 0, markerRight = 0, text = 0;
  // Left edges of the second and later lines; empty when the text fits on one line.
  QList<qreal> wrapped;
};
QList<Numbered> laidOut(QTextDocument* doc, qreal width) {
  doc->setTextWidth(width);
  doc->documentLayout()->documentSize();  // lays everything out
  QList<Numbered> out;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const qsizetype tab = block.text().indexOf(u'\t');
    // Paragraphs without a tab have no marker and are passed over.
    if (tab < 0) continue;
    const QTextLayout* layout = block.layout();
    // Positions inside a line are relative to the block's layout, so the layout's own x is added
    // to each value below.
    const qreal left = layout->position().x();
    const QTextLine first = layout->lineForTextPosition(0);
    Numbered n;
    n.marker = block.text().left(tab);
    n.markerLeft = left + first.cursorToX(0);
    n.markerRight = left + first.cursorToX(static_cast<int>(tab));
    // The line is looked up by the position after the tab, not taken to be the first, because the
    // text could have been pushed to a later line.
    n.text = left + layout->lineForTextPosition(static_cast<int>(tab + 1)).cursorToX(static_cast<int>(tab + 1));
    // The count starts at 1 since the first line is already covered by the marker and text edges.
    for (int i = 1; i < layout->lineCount(); ++i) n.wrapped << left + layout->lineAt(i).x();
    out << n;
  }
  return out;
}

// 取る has 17 senses: the texts of all of them start in one column at 22 (scaled), numbers 1. to
// 9. hanging from 6 and 10. and on further left, never pushing their text to a later tab stop; a
// sense's wrapped lines start in that column too. The same for a dictionary's own numbered list,
// and for a glossary of more senses than 22 points hold numbers for (the column moves right for
// all of them).
TEST(Glossary, EveryNumberedTextStartsInOneColumn) {
  // The text is long enough to wrap at the width used below, and the test insists on at least one
  // wrapped line per item.
  const QString sense = QStringLiteral("to take; to pick up; to grab; to catch; to hold; to pass (e.g. the salt)");
  auto senses = [&](int count) {
    QJsonArray items;
    for (int i = 0; i < count; ++i) items.append(sense);
    return items;
  };
  // The list is a single glossary value, so its numbers come from the ol itself and not from the
  // glossary's numbering.
  auto listItems = [&](int count) {
    QJsonArray items;
    for (int i = 0; i < count; ++i) items.append(QJsonObject{{"tag", "li"}, {"content", sense}});
    return QJsonObject{{"tag", "ol"}, {"content", items}};
  };
  struct Case {
    const char* what;
    QJsonValue glossary;
    qreal scale;
    int count;
    std::optional<qreal> column;  // where the texts start, at scale 1; none: right of 22
  } cases[] = {
      {"17 senses", senses(17), 1, 17, 22},
      {"17 senses at double zoom", senses(17), 2, 17, 22},
      {"a numbered list of 12", listItems(12), 1, 12, std::nullopt},
      {"120 senses", senses(120), 1, 120, std::nullopt},
  };
  for (const Case& c : cases) {
    auto doc = glossary(c.glossary, {}, c.scale);
    // The width grows with the scale, so double zoom keeps the same proportion of text to line.
    const QList<Numbered> items = laidOut(doc.get(), 320 * c.scale);
    // The count must hold before items.first() is read, as first() needs a list that is not empty.
    ASSERT_EQ(items.size(), c.count) << c.what;
    const qreal column = items.first().text;
    // 1. hangs 16 before the text, from 6 when the column is at 22.
    EXPECT_NEAR(column - items.first().markerLeft, 16 * c.scale, 0.5) << c.what;
    if (c.column) {
      // At scale 1 the marker starts at 22 - 16 = 6, at scale 2 at 12, each with the document's
      // margin added.
      EXPECT_NEAR(items.first().markerLeft, (*c.column - 16) * c.scale + doc->documentMargin(), 0.5) << c.what;
    } else {
      EXPECT_GT(column - doc->documentMargin(), 20 * c.scale) << c.what;
    }
    for (const Numbered& n : items) {
      const std::string where = std::string(c.what) + " " + n.marker.toStdString();
      EXPECT_NEAR(n.text, column, 0.5) << where;
      // Longer numbers grow to the left of 1., so the column has to stand far enough right that
      // even 120. does not start outside the page.
      EXPECT_GE(n.markerLeft, -0.01) << where;
      EXPECT_LT(n.markerRight, column) << where;  // the number ends before its text
      ASSERT_FALSE(n.wrapped.isEmpty()) << where;
      for (const qreal line : n.wrapped) EXPECT_NEAR(line, column, 0.5) << where << " wrapped";
    }
  }
}

TEST(Glossary, JapaneseTextBecomesLookupLinks) {
  auto doc = glossary(R"j(["犬 (dog)", "a dog"])j");
  // The run becomes a link as a whole as soon as it holds Japanese, Latin part included, and the
  // action passes the full text.
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("犬 (dog)"))->actionText(), QStringLiteral("jp(犬 (dog))"));
  EXPECT_FALSE(runWithText(doc.get(), QStringLiteral("a dog"))->action);
  auto off = glossary(R"j(["犬"])j", kNoSearch);
  EXPECT_FALSE(runWithText(off.get(), QStringLiteral("犬"))->action);
}

TEST(StructuredContent, ChipsLinksAndLabels) {
  auto doc = glossary(R"j({"type": "structured-content", "content": [
      {"tag": "span", "data": {"class": "tag"}, "content": "n", "title": "noun"},
      {"tag": "span", "data": {"content": "misc-info"}, "content": ["u", {"tag": "b", "content": "k"}]},
      {"type": "text", "text": "食べ物"},
      {"tag": "span", "data": {"content": "example-keyword"}, "content": "key"},
      {"tag": "span", "data": {"content": "registered-trademark"}, "content": "R"},
      {"tag": "span", "data": {"content": "extra-label"}, "content": "label"},
      {"tag": "img", "title": "diagram"}, {"type": "image"},
      {"tag": "a", "href": "?query=%E7%8A%AC&wildcards=off", "content": "犬"},
      {"tag": "a", "href": "https://example.org/", "content": ["out", {"tag": "i", "content": "side"}]},
      {"tag": "rt", "content": "x"},
      {"tag": "br"}, "after", {"content": "no tag"}, {"tag": "sup", "content": "sup"}]})j",
                      kQuiet);
  const QStringList chips = chipTexts(doc.get());
  // The text of nested tags is joined, so "u" and a bold "k" make one chip "uk". An image shows
  // its title, or the placeholder when it has none.
  EXPECT_EQ(chips, (QStringList{QStringLiteral("n"), QStringLiteral("uk"), QStringLiteral("diagram"), QStringLiteral("[圖片]")}));
  const auto tag = chipRuns(doc.get())[0];
  EXPECT_EQ(*tag.cellAs<ChipCell>()->fill, defaultTagChipColors().fill);
  EXPECT_EQ(tag.cellAs<ChipCell>()->text.color, QColor(Qt::white));
  EXPECT_EQ(tag.toolTip, QStringLiteral("noun"));
  // The misc-info chip has its own fill, told by data.content, while a plain tag gets the default
  // colours.
  EXPECT_EQ(*chipRuns(doc.get())[1].cellAs<ChipCell>()->fill, QColor(0xA5, 0x2A, 0x2A));
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("key"))->color(), dark().accent);
  const auto mark = runWithText(doc.get(), QStringLiteral("R"));
  ASSERT_TRUE(mark);
  // 8.4 is rounded to a whole size.
  EXPECT_EQ(mark->fontSize(), 8);  // 14 × 0.6
  // Qt raises text for a positive baseline offset, so the mark stands above the line.
  EXPECT_GT(mark->format.baselineOffset(), 0);
  const auto label = runWithText(doc.get(), QStringLiteral("label"));
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->format.fontItalic());
  EXPECT_EQ(label->color(), dark().fgDim);
  // Both links are accent text without action (the search option is off); the nested markup of
  // the second keeps its own drawing and runs on in the same format.
  const auto links = runWithText(doc.get(), QStringLiteral("犬outside"));
  ASSERT_TRUE(links);
  EXPECT_FALSE(links->action);
  EXPECT_EQ(links->color(), dark().accent);
  const QString text = entryText(doc.get());
  // No other text of the sample has an x, and chip labels stay out of entryText because a cell is
  // a single U+FFFC. A new sample item with an x would break this check.
  EXPECT_FALSE(text.contains(u'x'));  // rt outside ruby
  // A br is a line separator within the paragraph, not a new paragraph.
  EXPECT_TRUE(text.contains(QStringLiteral("\u2028after")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("no tagsup")));

  auto searching = glossary(R"j({"tag": "a", "href": "?query=%E7%8A%AC&x=1", "content": ["犬", {"tag": "rt", "content": "いぬ"}]})j");
  // The query value is percent-decoded, other parameters are ignored, and the rt inside the link
  // adds nothing to the search.
  EXPECT_EQ(allRuns(searching.get())[0].actionText(), QStringLiteral("search(犬)"));
  auto broken = glossary(R"j({"tag": "a", "href": "?query=%zz", "content": "x"})j");
  // An escape that cannot be decoded is passed on as written instead of dropping the link.
  EXPECT_EQ(allRuns(broken.get())[0].actionText(), QStringLiteral("search(%zz)"));
}

TEST(StructuredContent, RubyAndExampleSentences) {
  auto ruby = glossary(R"j({"tag": "ruby", "content": ["漢", {"tag": "rp", "content": "("}, {"tag": "rt", "content": "かん"},
                                                      {"tag": "rt", "content": "じ"}, {"tag": "rp", "content": ")"}]})j");
  const auto cells = cellsOf<RubyLineCell>(ruby.get());
  ASSERT_EQ(cells.size(), 1);
  // The rp parentheses are fallback text and vanish, and the two rt pieces join into one reading,
  // かん + じ.
  EXPECT_EQ(cells[0]->segments(), (QList<RubySegment>{{QStringLiteral("漢"), QStringLiteral("かんじ")}}));
  // The lookup is for the base text alone, without the reading.
  EXPECT_EQ(allRuns(ruby.get())[0].actionText(), QStringLiteral("jp(漢)"));

  auto sentence = glossary(R"j([{"tag": "span", "lang": "ja", "content": ["猫が", {"tag": "span", "lang": "ja", "content": "好きです。"}]},
                               {"tag": "span", "lang": "ja", "content": "猫。"},
                               {"tag": "div", "data": {"content": "example-sentence-a"}, "content": "犬が走る"}])j");
  const QList<RunInfo> speakers = chipRuns(sentence.get());
  ASSERT_EQ(speakers.size(), 2);  // no chip for the nested span or the two-character sentence
  // The outer span speaks for the nested one, so the sentence is read out whole and has one
  // speaker.
  EXPECT_EQ(speakers[0].actionText(), QStringLiteral("say(猫が好きです。)"));
  // An element marked as an example sentence gets a speaker even without a lang.
  EXPECT_EQ(speakers[1].actionText(), QStringLiteral("say(犬が走る)"));
  EXPECT_EQ(texts(sentence.get())[0], QStringLiteral("1.\t猫が好きです。 \uFFFC"));
  auto silent = glossary(R"j({"tag": "span", "lang": "ja", "content": "猫が好きです。"})j", kQuiet);
  EXPECT_TRUE(chipRuns(silent.get()).isEmpty());
}

TEST(StructuredContent, BoxesAndRules) {
  auto doc = glossary(R"j({"tag": "div", "content": [
      {"tag": "div", "data": {"class": "extra-box", "content": "sense-note"}, "content": "note"},
      {"tag": "div", "data": {"class": "extra-box", "content": "other"}, "content": "other"},
      {"tag": "div", "style": {"borderLeft": "1px"}, "content": "ruled"}]})j");
  // Each box comes inside a box of the glossary's indent.
  QList<BlockRef> boxes;
  for (QTextFrame* f : framesOf(doc->rootFrame())) {
    const BlockRef b = blockFor(doc.get(), f);
    // Frames with a left border are the boxes under test; the others are the glossary's indent,
    // with a left padding of 2.
    if (b->borderLeft > 0) {
      boxes.push_back(b);
    } else {
      EXPECT_EQ(b->paddingLeft, 2);
    }
  }
  ASSERT_EQ(boxes.size(), 3);
  const BlockRef note = boxes[0];
  EXPECT_EQ(note->borderLeft, 3);
  EXPECT_EQ(note->borderLeftColor, QColor(0xDA, 0xA5, 0x20));
  // The background is a faint tint, compared with a tolerance because colours store alpha in
  // integer steps.
  EXPECT_NEAR(note->background->alphaF(), 0.07, 0.01);
  EXPECT_EQ(note->paddingLeft, 6);
  EXPECT_EQ(note->marginTop, 3);
  EXPECT_EQ(boxes[1]->borderLeftColor, dark().fg);
  // The rule is drawn 2 wide although the style says 1px, and so stays thinner than the 3 of an
  // extra-box.
  EXPECT_EQ(boxes[2]->borderLeft, 2);
  EXPECT_EQ(texts(doc.get()), (QStringList{QStringLiteral("note"), QStringLiteral("other"), QStringLiteral("ruled")}));
}

TEST(StructuredContent, Lists) {
  auto ol = glossary(R"j({"tag": "ol", "content": [{"tag": "li", "content": "a"}, {"tag": "li", "content": "b"}, {"tag": "li", "content": "c"}]})j");
  EXPECT_EQ(texts(ol.get()), (QStringList{QStringLiteral("1.\ta"), QStringLiteral("2.\tb"), QStringLiteral("3.\tc")}));
  EXPECT_EQ(paragraphsOf(ol.get())[0].format.leftMargin(), 20);  // 2 + 18

  auto numbered = glossary(R"j({"tag": "ol", "content": ["text", {"tag": "li", "content": "b"}, {"tag": "li", "content": "c"}]})j");
  // The loose text has no marker but takes up number 1, so the first li starts at 2.
  EXPECT_EQ(texts(numbered.get()), (QStringList{QStringLiteral("text"), QStringLiteral("2.\tb"), QStringLiteral("3.\tc")}));

  auto sense = glossary(R"j({"tag": "li", "data": {"content": "sense"}, "content":
      {"tag": "ul", "data": {"content": "glossary"}, "content": [{"tag": "li", "content": "x"}, {"tag": "li", "content": "y"}]}})j");
  // A glossary list inside a sense drops its bullets and is indented by 4 more, with no room kept
  // for a marker.
  EXPECT_EQ(texts(sense.get()), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
  EXPECT_EQ(paragraphsOf(sense.get())[0].format.leftMargin(), 6);  // 2 + 4

  auto groups = glossary(R"j({"tag": "ol", "data": {"content": "sense-groups"}, "content": [
      {"tag": "li", "content": "g"}, {"tag": "li", "style": {"listStyleType": "\"①\""}, "content": "h"},
      {"tag": "li", "content": ""}, {"tag": "li", "content": "j"}]})j");
  // Items of sense-groups are marked ＊ unless their own style names another marker, which is used
  // without its quotes. The empty item leaves no lone marker behind.
  EXPECT_EQ(texts(groups.get()), (QStringList{QStringLiteral("＊\tg"), QStringLiteral("①\th"), QStringLiteral("＊\tj")}));

  auto nested = glossary(R"j({"tag": "ul", "content": {"tag": "li", "content": {"tag": "ol", "content": [{"tag": "li", "content": "in"}]}}})j");
  // The outer item begins with a list, so both markers stand in the same paragraph.
  EXPECT_EQ(texts(nested.get()), QStringList{QStringLiteral("•\t1.\tin")});

  const QJsonObject item{{"style", QJsonObject{{"listStyleType", "'★' "}}}};
  // The item's own style wins over the list's type, and the quotes and the trailing space are
  // removed.
  EXPECT_EQ(listMarker(item, QStringLiteral("disc"), 1), QStringLiteral("★"));
  EXPECT_EQ(listMarker({}, QStringLiteral("circle"), 1), QStringLiteral("◦"));
  EXPECT_EQ(listMarker({}, QStringLiteral("square"), 1), QStringLiteral("▪"));
  // No marker is nullopt, which a caller can tell apart from an empty string.
  EXPECT_EQ(listMarker({}, QStringLiteral("none"), 1), std::nullopt);
  EXPECT_EQ(listMarker({}, QStringLiteral("decimal"), 12), QStringLiteral("12."));
  EXPECT_EQ(listMarker({}, QStringLiteral(" \"→\""), 1), QStringLiteral("→"));
}

TEST(StructuredContent, Tables) {
  auto doc = glossary(R"j({"tag": "table", "content": [
      {"tag": "thead", "content": {"tag": "tr", "content": [{"tag": "th", "content": "形"}]}},
      {"tag": "tbody", "content": [
        {"tag": "tr", "content": [{"tag": "td", "rowSpan": 9, "content": "a"}, {"tag": "td", "content": "b"}, {"tag": "td"}]},
        {"tag": "tr", "content": [{"tag": "td", "data": {"class": "form-out"}, "content": {"tag": "span", "title": "out-dated", "content": "x"}},
                                  {"tag": "td", "colSpan": 2, "content": "wide"}]}]}]})j",
                      kNoSearch);
  const QList<QTextFrame*> frames = framesOf(doc->rootFrame());
  ASSERT_EQ(frames.size(), 1);
  auto* table = qobject_cast<QTextTable*>(frames[0]);
  ASSERT_TRUE(table);
  // The second body row counts 1 + 2 columns of its own and the first has three cells, so the
  // width is 3. The column taken by the row span from above does not widen the table.
  EXPECT_EQ(table->columns(), 3);
  EXPECT_EQ(table->rows(), 3);
  EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2);  // cut to the rows left
  EXPECT_EQ(table->cellAt(1, 2).firstCursorPosition().block().text(), QStringLiteral(" "));  // an empty cell
  // The span of "a" fills column 0 of this row, so the first cell lands in column 1. Its class
  // form-out replaces the content "x" by 古, and the inner title is kept as the tool tip.
  EXPECT_EQ(table->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("古"));
  EXPECT_EQ(texts(doc.get()), (QStringList{QStringLiteral("形"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "),
                                           QStringLiteral("古")}));  // "wide" would end past the last column
  const auto th = runWithText(doc.get(), QStringLiteral("形"));
  EXPECT_EQ(th->format.fontWeight(), QFont::Bold);
  EXPECT_EQ(th->fontSize(), 12);
  const auto old = runWithText(doc.get(), QStringLiteral("古"));
  // The marker's blue, moved until it reads on the dark background.
  EXPECT_EQ(old->color(), withContrast(QColor(0x4F, 0x7C, 0xFF), dark().bg, kTextTarget));
  // This fails if the target were already met by the raw blue, in which case the line above would
  // prove nothing.
  EXPECT_NE(old->color(), QColor(0x4F, 0x7C, 0xFF));
  EXPECT_EQ(old->toolTip, QStringLiteral("out-dated"));
  const auto format = table->cellAt(0, 0).format().toTableCellFormat();
  EXPECT_EQ(format.leftBorder(), 1);
  EXPECT_EQ(format.topBorder(), 1);
  // Left and top borders belong to cells on the table's edge. An inner cell has none on its left,
  // which keeps the line between two cells single.
  EXPECT_EQ(table->cellAt(1, 1).format().toTableCellFormat().leftBorder(), 0);

  auto widths = glossary(R"j({"tag": "table", "content": [{"tag": "tr", "content": [{"tag": "td"}]},
      {"tag": "tr", "content": [{"tag": "td"}, {"tag": "td"}, {"tag": "td"}]}, {"tag": "tr", "content": [{"tag": "td"}, {"tag": "td"}]}]})j");
  // The rows have one, three and two cells, and the widest decides, wherever it stands.
  EXPECT_EQ(qobject_cast<QTextTable*>(framesOf(widths->rootFrame())[0])->columns(), 3);
  // A table without a row makes no frame at all. The temporary document lives until the end of the
  // statement, so its root frame is still valid while framesOf reads it.
  EXPECT_TRUE(framesOf(glossary(R"j({"tag": "table", "content": "no rows"})j")->rootFrame()).isEmpty());
}

TEST(StructuredContent, HostileGlossariesStayWithinBounds) {
  // Deeply nested spans, boxes and lists.
  QJsonValue deep = QStringLiteral("bottom");
  // Each step wraps what was built so far, so the first span is innermost and the li of i = 999 is
  // outermost. Every fourth level is an extra-box, 250 in all, and every seventh adds a rule and a
  // margin of 3em, far more than the limits on boxes and indents allow.
  for (int i = 0; i < 1000; ++i) {
    const char* tags[] = {"span", "div", "ul", "li"};
    QJsonObject node{{"tag", tags[i % 4]}, {"content", deep}};
    if (i % 4 == 1) node["data"] = QJsonObject{{"class", "extra-box"}};
    if (i % 7 == 0) node["style"] = QJsonObject{{"borderLeft", "1px"}, {"marginLeft", "3em"}};
    deep = node;
  }
  QElapsedTimer timer;
  // The clock runs through the nested, the table and the wide case together.
  timer.start();
  auto doc = glossary(deep);
  // Past the nesting limit boxes are given up, not text: the innermost string still has to appear.
  EXPECT_TRUE(entryText(doc.get()).contains(QStringLiteral("bottom")));
  ASSERT_FALSE(paragraphsOf(doc.get()).isEmpty());
  int depth = 0;
  // The walk starts at the frame around the last paragraph and counts up to and including the root
  // frame, hence the + 1 below.
  for (QTextFrame* f = frameOf(paragraphsOf(doc.get()).last().block); f; f = f->parentFrame()) ++depth;
  EXPECT_LE(depth, kMaxNestedBlocks + 1);
  // The margins asked for add up level by level, so the sum has to be capped, not just a single
  // step.
  for (const Paragraph& p : paragraphsOf(doc.get())) EXPECT_LE(p.format.leftMargin(), kMaxIndent);

  // Huge spans and a huge table.
  QJsonArray rows;
  for (int r = 0; r < 300; ++r) {
    QJsonArray cells;
    for (int c = 0; c < 40; ++c) cells.push_back(QJsonObject{{"tag", "td"}, {"content", "c"}});
    // Both spans lie far outside the range of int, where converting a double is undefined in C++,
    // so they have to be limited before they become a number of cells.
    cells.push_back(QJsonObject{{"tag", "td"}, {"colSpan", 1e300}, {"rowSpan", -1e300}, {"content", "span"}});
    rows.push_back(QJsonObject{{"tag", "tr"}, {"content", cells}});
  }
  auto big = glossary(QJsonObject{{"tag", "table"}, {"content", rows}});
  auto* table = qobject_cast<QTextTable*>(framesOf(big->rootFrame())[0]);
  ASSERT_TRUE(table);
  EXPECT_LE(table->columns(), kMaxTableColumns);
  // Columns and cells have separate limits: a table of permitted width can still have too many
  // rows.
  EXPECT_LE(table->rows() * table->columns(), kMaxTableCells);

  // Very many values: the rest is left off.
  QJsonArray many;
  // A span writes a single letter, so the length of the text below tells how many of the 20000
  // values were drawn.
  for (int i = 0; i < 20000; ++i) many.push_back(QJsonObject{{"tag", "span"}, {"content", "w"}});
  auto wide = glossary(QJsonObject{{"tag", "div"}, {"content", many}});
  EXPECT_LE(entryText(wide.get()).size(), kMaxGlossaryNodes);
  EXPECT_LT(timer.elapsed(), 60'000);  // a guard against a hang, not a speed figure
}

}  // namespace
}  // namespace kivomar::entry
