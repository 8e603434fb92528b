// The renderer's frame and the payload dispatch: primitives, scaling, the trail, notices, and
// what each payload kind draws into the document.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <algorithm>

#include "EntryTestSupport.h"
#include "entry/Colors.h"
#include "toolkit/Contrast.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

// finishOutput has to come before takeDocument, which hands the document to the caller. Tests that
// drive an EntryRenderer directly end with this helper, while the others go through render.
std::unique_ptr<QTextDocument> finished(EntryRenderer& r) {
  r.finishOutput();
  return r.takeDocument();
}

// Follows the length step by step: 0 after a newline on empty output, 1 after "x", 2 after the
// next newline, 4 after "y" with its own line feed.
TEST(RendererFrame, LineEndsAndEmptyText) {
  EntryRenderer r(dark(), 1, {});
  r.newline();
  EXPECT_EQ(r.length(), 0);
  TextAttributes a;
  a.paragraph = r.paragraph(4, 6);
  r.append(QStringLiteral("x"), a);
  // A copy, not a reference, so that the comparison below still has the value from before the
  // empty append.
  const ParagraphStyle kept = r.lastParagraph;
  TextAttributes other;
  other.paragraph = r.paragraph(30, 30);
  r.append(QString(), other);
  EXPECT_EQ(r.lastParagraph, kept);  // empty text changes nothing
  r.newline();
  r.newline();
  EXPECT_EQ(r.length(), 2);  // one line feed
  r.append(QStringLiteral("y\n"), a);
  r.newline();  // the text already ended the line
  EXPECT_EQ(r.length(), 4);
  auto doc = finished(r);
  // The length was 4 but the text read back has 3 characters: the closing line feed leaves no
  // empty last line.
  EXPECT_EQ(entryText(doc.get()), QStringLiteral("x\ny"));
  EntryRenderer empty(dark(), 1, {});
  EXPECT_TRUE(entryText(finished(empty).get()).isEmpty());
}

// At scale 1.3 a font of 11 gives 14.3 and so 14, and a spacing of 6 gives 7.8 and so 8.
TEST(RendererFrame, ScalingRoundsHalfAwayFromZero) {
  EntryRenderer r(dark(), 1.3, {});
  EXPECT_EQ(r.systemFont(11).pixelSize(), 14);
  EXPECT_EQ(r.paragraph(6, 0).spacingBefore, 8);
  // The gap is a run whose font size makes the vertical space, which is why its size is read as a
  // font size below. It is the only thing appended, hence run 0.
  r.gap(6, r.paragraph(0, 0));
  auto doc = finished(r);
  EXPECT_EQ(allRuns(doc.get())[0].fontSize(), 12);  // 6 × 1.6 × 1.3 = 12.48
  EntryRenderer small(dark(), 0.7, {});
  // 12.5 × 0.7 = 8.75, which rounds to 9; truncation would give 8.
  EXPECT_EQ(small.S(12.5), 9);
  // The exact half: rounding to the nearest even number would give 12 here.
  EXPECT_EQ(EntryRenderer(dark(), 1, {}).S(12.5), 13);
}

// A chip's text keeps a legible size at the popup's smallest zooms (the 10 points of a dictionary,
// tag or frequency chip would shrink to 7 at 70 %); at 100 % every chip keeps its own size.
TEST(RendererFrame, ChipsStayLegibleAtSmallZooms) {
  // The json delimiter is needed because the dictionary name ends in a parenthesis right before
  // its closing quote, which would end a plain raw string early.
  const QJsonObject payload = parse(R"json({"kind": "terms", "result": {"entries": [{
    "expression": "食べる", "reading": "たべる", "jlpt": "N5", "frequencies": [{"dictionary": "J", "value": 95}],
    "definitions": [{"dictionary": "EDICT (Japanese-English)", "glossary": ["to eat"],
                     "tags": [{"name": "v1", "category": "partOfSpeech"}, {"name": "中文", "category": "frequent"}]}]}]}})json");
  for (const qreal scale : {0.7, 0.8, 1.0}) {
    SCOPED_TRACE(scale);
    const auto doc = render(payload, {}, {}, scale);
    const QList<RunInfo> chips = chipRuns(doc.get());
    // Guards against an empty pass: with no chips the loop below would check nothing and still
    // succeed. The payload has a level, a frequency, a dictionary and two tags to draw as chips.
    ASSERT_GE(chips.size(), 4) << chipTexts(doc.get()).join(' ').toStdString();
    for (const RunInfo& run : chips) {
      const auto chip = run.cellAs<ChipCell>();
      EXPECT_GE(chip->text.font.pixelSize(), kLeastChipText) << chip->text.text.toStdString();
      // Raising the font alone is not enough. The cell has to grow with it, or the enlarged text
      // would stick out of its chip.
      EXPECT_GE(chip->size.height(), QFontMetricsF(chip->text.font).height()) << chip->text.text.toStdString();
    }
    // The other side of the minimum: at full scale it must not enlarge a chip, so the dictionary
    // name stays at 10.
    if (scale == 1.0) {
      const auto edict = std::find_if(chips.begin(), chips.end(), [](const RunInfo& r) {
        return r.cellAs<ChipCell>()->text.text.startsWith(QStringLiteral("EDICT"));
      });
      // A fatal check, since the next line dereferences the iterator.
      ASSERT_NE(edict, chips.end());
      EXPECT_EQ(edict->cellAs<ChipCell>()->text.font.pixelSize(), 10);
    }
  }
}

TEST(RendererFrame, ActionLinks) {
  // 13 × 0.7 = 9.1, so the smaller link is drawn at 9.
  for (const auto& [scale, size] : {std::pair{1.0, 13}, std::pair{0.7, 9}}) {
    EntryRenderer r(dark(), scale, {});
    bool ran = false;
    // The callback holds a reference to ran, so it may be called only while this loop pass lasts.
    // The label doubles as the tooltip.
    r.renderActionLink(QStringLiteral("加入資料夾"), [&] { ran = true; });
    auto doc = finished(r);
    const RunInfo link = allRuns(doc.get())[0];
    EXPECT_EQ(link.fontSize(), size);
    EXPECT_EQ(link.color(), dark().accent);
    EXPECT_EQ(link.toolTip, QStringLiteral("加入資料夾"));
    ASSERT_TRUE(link.action);
    EXPECT_EQ(link.action->kind(), Action::Kind::Run);
    // The first pair of parentheses fetches the stored function and the second calls it.
    link.action->callback()();
    EXPECT_TRUE(ran);
  }
}

TEST(RendererFrame, TrailAndNotices) {
  // The trail lists earlier pages from oldest to newest, and a label's index is what backTo
  // receives. The current page's own label is added at the end, after the last separator.
  auto doc = render(parse(R"({"kind": "sentence", "words": []})"), {}, {QStringLiteral("食べる"), QStringLiteral("日")});
  const auto paragraphs = paragraphsOf(doc.get());
  ASSERT_GE(paragraphs.size(), 2);
  EXPECT_EQ(paragraphs[0].text, QStringLiteral("← 食べる › 日 › 整句分析"));
  const auto first = runWithText(doc.get(), QStringLiteral("食べる"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->actionText(), QStringLiteral("backTo(0)"));
  EXPECT_EQ(first->toolTip, QStringLiteral("回到「食べる」"));
  EXPECT_EQ(first->color(), dark().accent);
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("日"))->actionText(), QStringLiteral("backTo(1)"));
  // The arrow is a link too: one step back, to the last label; with one label, arrow, space and
  // label are one link.
  const RunInfo arrow = paragraphs[0].runs.first();
  EXPECT_EQ(arrow.text, QStringLiteral("←"));
  EXPECT_EQ(arrow.actionText(), QStringLiteral("backTo(1)"));
  EXPECT_EQ(arrow.toolTip, QStringLiteral("回到「日」"));
  EXPECT_EQ(arrow.color(), dark().accent);
  auto single = render(parse(R"({"kind": "sentence", "words": []})"), {}, {QStringLiteral("look up")});
  const QList<RunInfo> runs = paragraphsOf(single.get())[0].runs;
  // Fatal, because the checks below index the first three runs.
  ASSERT_GE(runs.size(), 3);
  EXPECT_EQ(runs[0].text + runs[1].text + runs[2].text, QStringLiteral("← look up"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runs[i].actionText(), QStringLiteral("backTo(0)")) << i;
  const RunInfo last = paragraphs[0].runs.last();
  EXPECT_EQ(last.text, QStringLiteral(" › 整句分析"));  // separator and current label: plain text
  EXPECT_FALSE(last.action);

  // A kind that is not a string matches no known kind and ends in the standard notice.
  auto notice = render(parse(R"({"kind": 3})"));
  EXPECT_EQ(entryText(notice.get()), QStringLiteral("查無結果"));
  // An alignment is a set of flags; the mask picks out horizontal centring, so a vertical flag
  // would not upset the comparison.
  EXPECT_EQ(paragraphsOf(notice.get())[0].format.alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  auto detailed = render(parse(R"({"kind": "odd", "message": "找不到字", "detail": "試試別的"})"));
  EXPECT_EQ(entryText(detailed.get()), QStringLiteral("找不到字\n試試別的"));
  // The expected colour is built in two steps: the dim text colour at 70 % opacity, then an
  // adjustment against the background up to the contrast target. Comparing with the first step
  // alone would fail wherever the adjustment changes the colour.
  QColor dim = dark().fgDim;
  dim.setAlphaF(0.7f);
  // Dimmer than the title, yet readable.
  EXPECT_EQ(runWithText(detailed.get(), QStringLiteral("試試別的"))->color(), withContrast(dim, dark().bg, kTextTarget));
  // An empty detail adds no second line, and a message is shown even when the payload has no kind.
  EXPECT_EQ(entryText(render(parse(R"({"message": "x", "detail": ""})")).get()), QStringLiteral("x"));
}

TEST(RendererFrame, PayloadKindsWithoutEntries) {
  EXPECT_EQ(entryText(render(parse(R"({"kind": "terms"})")).get()), QString());
  EXPECT_EQ(entryText(render(parse(R"({"kind": "terms", "sentence": ""})")).get()), QString());
  // The sentence link does not depend on there being results. U+FFFC is the character that stands
  // for an inline object in a text document, here the link's chip.
  auto linked = render(parse(R"({"kind": "terms", "result": {}, "sentence": "昨日は寿司を食べた。"})"));
  EXPECT_EQ(entryText(linked.get()), QStringLiteral("\uFFFC  昨日は寿司を食べた。"));
  // Malformed entries draw nothing and raise no notice: first array items that are not objects,
  // then an object where the array should be.
  EXPECT_EQ(entryText(render(parse(R"({"kind": "kanji", "entries": [1, 2]})")).get()), QString());
  EXPECT_EQ(entryText(render(parse(R"({"kind": "english", "entries": {"word": "x"}})")).get()), QString());
}

// payloadWord looks in a different place for each kind and gives an empty string when the word is
// not a string. stackLabel has fallbacks, so a page in the trail has a label even without a query
// or a kind.
TEST(RendererFrame, WordsAndLabels) {
  EXPECT_EQ(payloadWord(parse(R"({"kind": "terms", "result": {"entries": [{"expression": "食べる"}]}})")),
            QStringLiteral("食べる"));
  EXPECT_EQ(payloadWord(parse(R"({"kind": "kanji", "entries": [{"character": "日"}]})")), QStringLiteral("日"));
  // With the list of terms empty, the search goes on to the English entries.
  EXPECT_EQ(payloadWord(parse(R"({"kind": "search", "terms": {"entries": []}, "english": [{"word": "run"}]})")),
            QStringLiteral("run"));
  EXPECT_EQ(payloadWord(parse(R"({"kind": "english", "entries": [{"word": 3}]})")), QString());
  EXPECT_EQ(stackLabel(parse(R"({"kind": "search", "query": ""})")), QStringLiteral("搜尋"));
  EXPECT_EQ(stackLabel(parse(R"({"kind": "search", "query": "吃"})")), QStringLiteral("吃"));
  EXPECT_EQ(stackLabel(parse(R"({"kind": "sentence"})")), QStringLiteral("整句分析"));
  EXPECT_EQ(stackLabel(parse(R"({})")), QStringLiteral("上一頁"));
}

// The limit is 24 characters: 24 are shown whole, while 25 are shown as 24 and an ellipsis. The
// empty list of kanji leaves the sentence link as the only content.
TEST(SentenceLink, CutsLongSentencesAndLinksTheWholeOne) {
  const QString exact = QString(24, QChar(u'あ'));
  auto doc = render(QJsonObject{{"kind", "kanji"}, {"entries", QJsonArray()}, {"sentence", exact}});
  EXPECT_EQ(paragraphsOf(doc.get())[0].text, QStringLiteral("\uFFFC  ") + exact);
  const QString longer = QString(25, QChar(u'あ'));
  doc = render(QJsonObject{{"kind", "kanji"}, {"entries", QJsonArray()}, {"sentence", longer}});
  EXPECT_EQ(paragraphsOf(doc.get())[0].text, QStringLiteral("\uFFFC  ") + QString(24, QChar(u'あ')) + QStringLiteral("…"));
  const auto runs = allRuns(doc.get());
  ASSERT_EQ(runs.size(), 2);
  // The action carries all 25 characters; were it built from the visible text, the analysis would
  // get a sentence that breaks off. Chip and text are separate runs, so each needs the action.
  EXPECT_EQ(runs[0].actionText(), QStringLiteral("analyze(") + longer + u')');
  EXPECT_EQ(runs[0].toolTip, QStringLiteral("逐詞分析這一句：讀音、詞性、活用、意思"));
  EXPECT_EQ(runs[1].actionText(), QStringLiteral("analyze(") + longer + u')');
  const auto chip = runs[0].cellAs<ChipCell>();
  EXPECT_EQ(chip->text.text, QStringLiteral("整句分析"));
  EXPECT_EQ(*chip->fill, smallTextFill(kSentenceBlue, Qt::white));
}

// The seven paragraphs are the hint, the line of words and five lines of details: two for the
// first word, two for the second and one for the last. The full stop gets no details.
TEST(JapaneseSentence, WordLineAndDetails) {
  auto doc = render(parse(R"({"kind": "sentence", "words": [
      {"surface": "見", "reading": "み", "base": "見る", "kind": "content", "pos": "動詞",
       "inflection": [{"name": "連用形"}, {"x": 1}, {"name": "過去"}], "gloss": "to see"},
      {"surface": "に", "reading": "に", "kind": "function", "pos": "助詞", "note": "目的"},
      {"surface": "。", "kind": "symbol"},
      {"surface": "ね", "reading": "ね", "kind": "function", "gloss": "", "note": "unused"}]})"));
  const auto paragraphs = paragraphsOf(doc.get());
  ASSERT_EQ(paragraphs.size(), 7);
  EXPECT_EQ(paragraphs[0].text, QStringLiteral("\uFFFC  點詞語查看完整解釋"));
  // Ruby cells, a gap before every word but the first and the symbol; the full stop, which no line
  // starts with, in the cell of the word before it, in its own colour.
  EXPECT_EQ(paragraphs[1].text, QStringLiteral("\uFFFC \uFFFC \uFFFC"));
  const auto cells = cellsOf<RubyLineCell>(doc.get());
  ASSERT_EQ(cells.size(), 3);
  // A reading is kept as ruby only where it differs from the surface: 見 has み above it, while に,
  // read に, has none.
  EXPECT_EQ(cells[0]->segments(), (QList<RubySegment>{{QStringLiteral("見"), QStringLiteral("み")}}));
  EXPECT_EQ(cells[1]->segments(),
            (QList<RubySegment>{{QStringLiteral("に"), std::nullopt}, {QStringLiteral("。"), std::nullopt}}));
  EXPECT_EQ(cells[0]->color(), dark().fg);
  EXPECT_EQ(cells[1]->color(), dark().accent);
  // The cell has one colour per segment, so the attached full stop keeps the text colour although
  // its word is in the accent colour.
  EXPECT_EQ(cells[1]->baseColors, (QList<QColor>{dark().accent, dark().fg}));
  const auto wordRuns = paragraphs[1].runs;
  // The link searches for the base form 見る, not for the surface 見.
  EXPECT_EQ(wordRuns[0].actionText(), QStringLiteral("search(見る)"));
  EXPECT_EQ(wordRuns[0].toolTip, QStringLiteral("見る"));
  EXPECT_FALSE(wordRuns[2].action);

  // The inflection item without a name is dropped along with its separator, so two names are
  // joined by one mark. The base form is shown because it differs from the surface.
  EXPECT_EQ(paragraphs[2].text, QStringLiteral("見 【み】 \uFFFC  原形 見る  連用形 ‹ 過去"));
  EXPECT_EQ(paragraphs[3].text, QStringLiteral("to see"));
  EXPECT_EQ(paragraphs[3].format.leftMargin(), 14);
  EXPECT_EQ(paragraphs[4].text, QStringLiteral("に \uFFFC"));  // no 【】 for a kana word
  EXPECT_EQ(paragraphs[5].text, QStringLiteral("目的"));   // the note stands in for a missing gloss
  EXPECT_EQ(paragraphs[6].text, QStringLiteral("ね "));  // no part of speech, no chip; an empty gloss, no meaning
  const auto chips = chipRuns(doc.get());
  // Chip 0 belongs to the hint line, so the parts of speech start at 1: the verb, then the
  // particle.
  const auto amber = chips[2].cellAs<ChipCell>();
  EXPECT_EQ(amber->text.text, QStringLiteral("助詞"));
  // The fill is 15 % amber, so what lies behind the text is a mix with the page background. The
  // text colour is chosen against that mix; taking pure amber as the background would give a
  // different result.
  QColor amberFill = kFunctionAmber;
  amberFill.setAlphaF(0.15f);
  EXPECT_EQ(amber->text.color, smallTextOn(kFunctionAmber, compositeOver(amberFill, dark().bg)));
  EXPECT_EQ(chips[1].cellAs<ChipCell>()->text.color, smallTextOn(dark().fgDim, dark().chip));
  // In the details, too, a function word is plain text and not a link.
  EXPECT_FALSE(runWithText(doc.get(), QStringLiteral("に"))->action);
}

TEST(EnglishSentence, BoxWordsPhrasesAndDetails) {
  auto doc = render(parse(R"({"kind": "sentence", "lang": "en",
      "words": [{"surface": "Run", "base": "run", "level": "B1", "gloss": "v. move fast\n\nn. a race"},
                {"surface": " ", "kind": "symbol"},
                {"surface": "runs", "base": "run", "level": "C1"},
                {"surface": " "},
                {"surface": "it", "base": "it", "plain": true},
                {"surface": " fast", "base": "fast", "kk": "fæst", "level": "A2"}],
      "phrases": [{"phrase": "run fast", "gloss": "快跑"}]})"));
  const auto paragraphs = paragraphsOf(doc.get());
  EXPECT_EQ(paragraphs[0].text, QStringLiteral("\uFFFC  點單字查看完整解釋"));
  EXPECT_EQ(paragraphs[1].text, QStringLiteral("Run runs it fast"));
  EXPECT_EQ(paragraphs[2].text, QStringLiteral("\uFFFC  run fast  快跑"));
  const QList<QTextFrame*> frames = framesOf(doc->rootFrame());
  ASSERT_EQ(frames.size(), 1);
  // The phrase is in the same frame as the sentence, so the frame must stay open until the phrases
  // have been written.
  EXPECT_EQ(frameOf(paragraphs[2].block), frames[0]);
  EXPECT_NE(frameOf(paragraphs[3].block), frames[0]);  // the details lie outside the box
  // The level decides the colour: here the B1 word keeps the text colour and the C1 word gets the
  // accent.
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("Run"))->color(), dark().fg);
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("runs"))->color(), dark().accent);
  EXPECT_FALSE(runWithText(doc.get(), QStringLiteral(" "))->action);
  // The two spaces before the phrase belong to its run, so the lookup text has to include them,
  // while the action holds the bare phrase.
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("  run fast"))->actionText(), QStringLiteral("searchEnglish(run fast)"));

  // Collects everything after the box. The blank line in the gloss of "Run" yields no paragraph of
  // its own, so its two meanings follow each other directly.
  QStringList rest;
  for (qsizetype i = 3; i < paragraphs.size(); ++i) rest << paragraphs[i].text;
  // One block per base: "run" once; "it" is plain; "Run" differs from "run" only in case.
  EXPECT_EQ(rest, (QStringList{QStringLiteral("Run \uFFFC"), QStringLiteral("v. move fast"), QStringLiteral("n. a race"),
                               QStringLiteral(" fast  [fæst] \uFFFC  原形 fast")}));
  EXPECT_EQ(chipRuns(doc.get()).last().toolTip, QStringLiteral("CEFR A2(估計)"));
}

TEST(SearchResults, OrderNoticesAndWordLists) {
  // Nothing found and nothing asked are different states: a query without results gives the
  // notice, a missing query gives the hint on what to type. An analysis with no words counts as no
  // result.
  EXPECT_EQ(entryText(render(parse(R"({"kind": "search", "query": "xyz"})")).get()), QStringLiteral("查無結果"));
  EXPECT_EQ(entryText(render(parse(R"({"kind": "search"})")).get()), QStringLiteral("輸入英文、日文或中文，按 Enter 記入查詢歷史。"));
  EXPECT_EQ(entryText(render(parse(R"({"kind": "search", "query": "x", "analysis": {"words": []}})")).get()),
            QStringLiteral("查無結果"));

  auto doc = render(parse(R"({"kind": "search", "query": "吃",
      "terms": {"entries": [{"expression": "食べる"}, {"expression": "食う"}]},
      "english": [{"word": "eat"}],
      "jaWords": [{"ja": "食べる", "reading": "たべる", "jlpt": "N5", "zh": "吃", "en": "eat"},
                  {"ja": "たべる", "reading": "たべる"}],
      "enWords": [{"word": "eat", "cefr": "A1", "gloss": "吃"}]})"));
  // One frame per entry: two terms and one English word. The word lists below them add none.
  const QList<QTextFrame*> frames = framesOf(doc->rootFrame());
  ASSERT_EQ(frames.size(), 3);
  // The dividing line runs on from the terms to the English entries, so the last term still has
  // one; only the end of both lists together goes without.
  EXPECT_EQ(blockFor(doc.get(), frames[0])->borderBottom, 1);
  EXPECT_EQ(blockFor(doc.get(), frames[1])->borderBottom, 1);
  EXPECT_EQ(blockFor(doc.get(), frames[2])->borderBottom, 0);  // the last of all entries
  const QStringList text = entryText(doc.get()).split(u'\n');
  EXPECT_TRUE(text.contains(QStringLiteral("\uFFFC  「吃」")));
  EXPECT_TRUE(text.contains(QStringLiteral("食べる 【たべる】 \uFFFC  吃  eat")));
  EXPECT_TRUE(text.contains(QStringLiteral("たべる  ")));  // the Chinese run is there even without "zh"
  EXPECT_TRUE(text.contains(QStringLiteral("eat \uFFFC  吃")));
  const auto headings = paragraphsOf(doc.get());
  qsizetype ja = -1;
  qsizetype en = -1;
  for (qsizetype i = 0; i < headings.size(); ++i) {
    // Both lists have the same heading text, so only order tells them apart. The conditional picks
    // the variable to assign: the first match sets ja, a later one sets en.
    if (headings[i].text == QStringLiteral("\uFFFC  「吃」")) (ja < 0 ? ja : en) = i;
  }
  // This covers ja as well, since en is set only after ja; both can then be used as indexes.
  ASSERT_GE(en, 0);
  EXPECT_EQ(headings[ja].format.topMargin(), 14);  // results were shown before
  EXPECT_EQ(headings[ja + 1].format.leftMargin(), 10);
  // runWithText finds the first match, which is the entry's headword, as entries come before the
  // word lists.
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("eat"))->actionText(), QStringLiteral("copy(eat)"));  // the entry
  // 食べる is both an entry and a row in the list, so a lookup of the first match would not reach the
  // row; all runs are searched for its action and tooltip.
  const QList<RunInfo> runs = allRuns(doc.get());
  bool sawSearch = false;
  for (const RunInfo& r : runs) sawSearch = sawSearch || (r.actionText() == QStringLiteral("search(食べる)") && r.toolTip == QStringLiteral("查「食べる」"));
  EXPECT_TRUE(sawSearch);
  const QStringList chips = chipTexts(doc.get());
  EXPECT_TRUE(chips.contains(QStringLiteral("N5")));
  EXPECT_TRUE(chips.contains(QStringLiteral("A1")));

  auto onlyEnglish = render(parse(R"({"kind": "search", "query": "吃", "enWords": [{"word": "eat"}]})"));
  // The top margin depends on what was drawn before: 2 for a list that opens the page, 14 for one
  // that follows results.
  EXPECT_EQ(paragraphsOf(onlyEnglish.get())[0].format.topMargin(), 2);  // the first section
}

}  // namespace
}  // namespace kivomar::entry
