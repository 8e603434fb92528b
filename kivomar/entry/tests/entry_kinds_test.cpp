// Term, kanji and English entries: the head line's cells and chips with their colours, actions and
// tool tips, the inflection line, the definitions, readings, statistics, translations and examples.
#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <QTextLayout>

#include "EntryTestSupport.h"
#include "entry/TextRoutines.h"
#include "entry/Colors.h"
#include "toolkit/Contrast.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

// JSON payloads for term, kanji and English entries go through render, and the finished document
// is checked for text, cells, colours, actions and tool tips. The term helper wraps one entry in
// the shape of a terms result, while the other kinds build their payloads in place. A cell reads
// as U+FFFC in a paragraph's text, so tests first compare the text for order and gaps, then look
// into the runs for what a cell holds. Expected colours are taken from the dark theme that dark()
// returns.
std::unique_ptr<QTextDocument> term(const char* entry, const EntryOptions& options = {}) {
  QJsonObject payload{{"kind", "terms"}, {"result", QJsonObject{{"entries", QJsonArray{parse(entry)}}}}};
  return render(payload, options);
}

// Wrongly typed and empty values stand among good ones on purpose: a 7 in the furigana, an accent
// position "x", an inflection named 3 and another with an empty name. Two tests read this sample,
// so a change here moves the expectations of both.
constexpr const char* kFullTerm = R"({
  "expression": "行く", "reading": "いく",
  "furigana": [{"text": "行", "reading": "い"}, {"text": "く", "reading": null}, 7],
  "jlpt": "N5",
  "pitches": [{"reading": "いく", "accents": [{"position": 0}, {"position": "x"}]},
              {"accents": [{"position": 2}]}],
  "frequencies": [{"dictionary": "JPDB", "value": 12000, "display": "12000"},
                  {"dictionary": "BCCWJ", "display": "800"}],
  "idea": "ja:123",
  "inflectionChains": [[], [{"name": "連用形", "description": "て形"}, {"name": 3}, {"name": "過去"}], [{"name": ""}]],
  "definitions": [{"dictionary": "Jitendex.org [2024-01-01]", "tags": [{"name": "v5k-s", "category": "partOfSpeech", "notes": "Godan verb"},
                                                          {"name": "rare", "category": "misc", "notes": ""}],
                   "glossary": ["to go", "to move"]},
                  {"dictionary": "EDICT", "tags": []}]
})";

TEST(TermEntry, HeadLine) {
  auto doc = term(kFullTerm);
  const auto paragraphs = paragraphsOf(doc.get());
  // Head word, copy chip, level chip, two pitch cells, the frequency chip and the word-map chip.
  EXPECT_EQ(paragraphs[0].text, QStringLiteral("\uFFFC \uFFFC \uFFFC \uFFFC \uFFFC \uFFFC \uFFFC"));
  // Cells and the spaces between them alternate, so the seven cells sit at the even indexes 0 to
  // 12 and the gaps at the odd ones.
  const auto runs = paragraphs[0].runs;
  const auto head = runs[0].cellAs<RubyLineCell>();
  ASSERT_TRUE(head);
  // The stray 7 in the furigana leaves no trace in the segments, and the null reading of く becomes
  // a segment without ruby rather than one with empty ruby.
  EXPECT_EQ(head->segments(), (QList<RubySegment>{{QStringLiteral("行"), QStringLiteral("い")}, {QStringLiteral("く"), std::nullopt}}));
  EXPECT_EQ(fontSize(head->font()), 24);
  EXPECT_EQ(runs[0].actionText(), QStringLiteral("kanji(行く)"));
  EXPECT_EQ(runs[0].toolTip, QStringLiteral("點漢字查看漢字資訊,點假名複製"));
  // One cell holds the whole word, so it is asked which part can be clicked: 行 says yes, the kana
  // says no.
  EXPECT_TRUE(head->clickable(QStringLiteral("行")));
  EXPECT_FALSE(head->clickable(QStringLiteral("く")));

  EXPECT_EQ(runs[2].cellAs<ChipCell>()->text.text, QStringLiteral("複製"));
  EXPECT_EQ(runs[2].actionText(), QStringLiteral("copy(行く)"));
  EXPECT_EQ(runs[2].toolTip, QStringLiteral("複製「行く」"));

  const auto level = runs[4].cellAs<ChipCell>();
  EXPECT_EQ(level->text.text, QStringLiteral("N5"));
  EXPECT_EQ(*level->fill, levelChipFill(QStringLiteral("N5")));  // deepened for the white text
  EXPECT_EQ(level->text.color, QColor(Qt::white));
  EXPECT_EQ(level->radius, 9);
  EXPECT_EQ(runs[4].toolTip, QStringLiteral("JLPT N5"));
  // The level chip explains itself in a tool tip and does nothing when clicked.
  EXPECT_FALSE(runs[4].action);

  const auto pitches = cellsOf<PitchCell>(doc.get());
  ASSERT_EQ(pitches.size(), 2);  // the accent whose position is a string draws nothing
  // The cells follow the order of the pitch objects: position 0 comes from the first and 2 from
  // the second, which names no reading of its own.
  EXPECT_EQ(pitches[0]->position, 0);
  EXPECT_EQ(pitches[1]->position, 2);
  EXPECT_EQ(pitches[1]->mora, (QStringList{QStringLiteral("い"), QStringLiteral("く")}));  // the entry's reading
  EXPECT_EQ(pitches[0]->color, dark().accent);
  EXPECT_EQ(pitches[0]->textColor, dark().fgDim);

  // BCCWJ gives no value, so its rank is read from the display text "800". The smallest rank picks
  // the wording, while the tool tip lists both dictionaries in their given order.
  const auto frequency = runs[10].cellAs<ChipCell>();
  EXPECT_EQ(frequency->text.text, QStringLiteral("極常用"));  // 800 is the best
  EXPECT_EQ(*frequency->fill, dark().freq);
  EXPECT_EQ(runs[10].toolTip, QStringLiteral("詞頻排名(數字越小越常用)\nJPDB: 12000\nBCCWJ: 800"));

  const auto idea = runs[12].cellAs<ChipCell>();
  EXPECT_EQ(idea->text.text, QStringLiteral("✦"));
  EXPECT_EQ(idea->text.color, kIdeaMagenta);
  // The action carries the id as it was given and a language beside it; an English entry passes en
  // in that place.
  EXPECT_EQ(runs[12].actionText(), QStringLiteral("idea(ja:123, ja)"));
  EXPECT_EQ(runs[12].toolTip, QStringLiteral("突發奇想：看這個字的關聯字地圖"));
}

TEST(TermEntry, InflectionAndDefinitions) {
  auto doc = term(kFullTerm);
  const auto paragraphs = paragraphsOf(doc.get());
  // The empty first chain is dropped. The second joins its steps with ‹ and skips the one whose
  // name is a number. The third has a step with an empty name, so it still counts as a chain and
  // leaves the bare " / " at the end.
  EXPECT_EQ(paragraphs[1].text, QStringLiteral("活用: 連用形 ‹ 過去 / "));
  EXPECT_EQ(paragraphs[1].runs[0].toolTip, QStringLiteral("て形"));
  EXPECT_EQ(paragraphs[1].runs[1].color(), dark().accent);

  EXPECT_EQ(paragraphs[2].text, QStringLiteral("\uFFFC \uFFFC \uFFFC"));
  const auto dictionary = paragraphs[2].runs[0];
  EXPECT_EQ(dictionary.cellAs<ChipCell>()->text.text, QStringLiteral("Jitendex.org"));  // its short name, whole
  EXPECT_EQ(dictionary.toolTip, QStringLiteral("Jitendex.org [2024-01-01]"));
  EXPECT_EQ(*dictionary.cellAs<ChipCell>()->stroke, dark().border);
  const auto pos = paragraphs[2].runs[2];
  // A tag's text is its category's colour, moved as the small text of a chip on `chip` (Contrast.h).
  EXPECT_EQ(pos.cellAs<ChipCell>()->text.color, smallTextOn(*tagCategoryColor(QStringLiteral("partOfSpeech")), dark().chip));
  EXPECT_EQ(pos.toolTip, QStringLiteral("Godan verb"));
  const auto rare = paragraphs[2].runs[4];
  // The category misc ends at the dim foreground colour where partOfSpeech has a colour of its
  // own. Both pass through smallTextOn, so neither is compared with the raw colour.
  EXPECT_EQ(rare.cellAs<ChipCell>()->text.color, smallTextOn(dark().fgDim, dark().chip));
  // The notes are an empty string, which gives no tool tip rather than an empty one.
  EXPECT_TRUE(rare.toolTip.isEmpty());
  EXPECT_EQ(paragraphs[3].text, QStringLiteral("1.\tto go"));
  EXPECT_EQ(paragraphs[4].text, QStringLiteral("2.\tto move"));
  EXPECT_EQ(paragraphs[5].text, QStringLiteral("\uFFFC"));  // a definition without glossary
  // One head line, one inflection line, a chip line with two senses, and a chip line alone make
  // six. The second definition adds no blank paragraph for its absent glossary.
  EXPECT_EQ(paragraphs.size(), 6);
}

TEST(TermEntry, EmptyEntriesAndOptions) {
  auto empty = term("{}");
  // With no data at all the head word's cell and the copy chip are still drawn.
  EXPECT_EQ(entryText(empty.get()), QStringLiteral("\uFFFC \uFFFC"));
  auto bare = term("{}", EntryOptions{true, false, true, true});
  // With the second option off, the copy chip goes together with the space before it, and the
  // remaining head cell has no action.
  EXPECT_EQ(entryText(bare.get()), QStringLiteral("\uFFFC"));
  EXPECT_FALSE(allRuns(bare.get())[0].action);

  // No furigana: a kana word gets no ruby; a reading that cannot be aligned stands over the word.
  auto kana = term(R"({"expression": "たべる", "reading": "たべる"})");
  EXPECT_EQ(cellsOf<RubyLineCell>(kana.get())[0]->segments(), (QList<RubySegment>{{QStringLiteral("たべる"), std::nullopt}}));
  auto odd = term(R"({"expression": "食べる", "reading": "のむ"})");
  EXPECT_EQ(cellsOf<RubyLineCell>(odd.get())[0]->segments(), (QList<RubySegment>{{QStringLiteral("食べる"), QStringLiteral("のむ")}}));
  // Here the ending べる is common to word and reading, so the reading can be split and 食 gets its
  // own ruby. のむ above shares no ending with 食べる and stays whole.
  auto split = term(R"({"expression": "食べる", "reading": "たべる"})");
  EXPECT_EQ(cellsOf<RubyLineCell>(split.get())[0]->segments().size(), 2);

  // No positive frequency: no chip and no gap; only empty chains: no inflection line.
  auto quiet = term(R"({"expression": "x", "frequencies": [{"dictionary": "A", "value": 0}, {"dictionary": "B", "display": "none"}],
                        "inflectionChains": [[], []]})");
  // A value of 0 and a display of "none" yield no rank, so the line equals that of an empty entry.
  EXPECT_EQ(entryText(quiet.get()), QStringLiteral("\uFFFC \uFFFC"));
  // A wrongly typed list counts as absent.
  auto broken = term(R"({"expression": "x", "pitches": [{"accents": [{"position": 1}]}, 5]})");
  // The 5 beside a valid object turns the whole pitches list away, so position 1 draws nothing
  // either. In kFullTerm the bad position sits deeper, inside one accent, and just that accent is
  // lost.
  EXPECT_TRUE(cellsOf<PitchCell>(broken.get()).isEmpty());
}

TEST(TermEntry, BoxesAndRules) {
  QJsonObject payload{{"kind", "terms"},
                      {"result", QJsonObject{{"entries", QJsonArray{parse(R"({"expression": "a"})"), parse(R"({"expression": "b"})")}}}}};
  auto doc = render(payload);
  const QList<QTextFrame*> frames = framesOf(doc->rootFrame());
  // Each entry gets a box of its own, and the box carries the space and the rule between entries.
  ASSERT_EQ(frames.size(), 2);
  const BlockRef first = blockFor(doc.get(), frames[0]);
  EXPECT_EQ(first->borderBottom, 1);
  EXPECT_EQ(first->borderColor, dark().border);
  EXPECT_EQ(first->paddingTop, 8);
  EXPECT_EQ(first->paddingBottom, 10);
  // The rule separates entries, so the last one has none below it.
  EXPECT_EQ(blockFor(doc.get(), frames[1])->borderBottom, 0);
}

TEST(KanjiEntry, ReadingsMeaningsAndStatistics) {
  auto doc = render(QJsonObject{{"kind", "kanji"}, {"entries", parseArray(R"([{
      "character": "日", "dictionary": "KANJIDIC (English) 2024",
      "tags": [{"name": "jouyou", "category": "frequent", "notes": "jouyou kanji"}, {"name": "x", "category": "odd"}],
      "onyomi": ["ニチ", "ジツ"], "kunyomi": ["ひ", "-び"], "meanings": ["day", "sun"],
      "stats": {"strokes": "4", "grade": 1, "freq": "1", "extra": [1, 2]}},
      {"character": "月", "onyomi": ["ゲツ"]},
      {"character": "火", "kunyomi": ["ひ"]}, {"character": "水"}])")}});
  const auto paragraphs = paragraphsOf(doc.get());
  QStringList texts;
  // The glue that holds a label or pair together is dropped for the comparison. The break test
  // further down needs the raw text, because the glue decides where a line may end.
  for (const auto& p : paragraphs) texts << withoutGlue(p.text);
  // Statistics come sorted by key, since QJsonObject keeps its keys in order, although strokes is
  // written first. Strings and numbers print plainly and the array as compact JSON. Onyomi without
  // kunyomi leaves the wide space at the end, kunyomi alone has none before it, and 水 with neither
  // gets no readings line. The later characters still have one chip although they name no
  // dictionary.
  EXPECT_EQ(texts, (QStringList{QStringLiteral("日 \uFFFC \uFFFC \uFFFC"), QStringLiteral("音: ニチ、ジツ　訓: ひ、-び"),
                                QStringLiteral("day; sun"), QStringLiteral("extra: [1,2]　freq: 1　grade: 1　strokes: 4"),
                                QStringLiteral("月 \uFFFC"), QStringLiteral("音: ゲツ　"), QStringLiteral("火 \uFFFC"),
                                QStringLiteral("訓: ひ"), QStringLiteral("水 \uFFFC")}));
  // A line breaks only between the statistics' pairs and after a reading's label's value, never
  // inside a pair ("拼音: / mian3") or after a label ("音: / ニチ").
  for (const int i : {1, 3}) {
    const QString text = paragraphs[i].text;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QStringList pieces;
    qsizetype start = 0;
    // toNextBoundary returns -1 once the end has been passed. The end itself is a boundary, so the
    // last piece is collected before the loop stops.
    while (lines.toNextBoundary() != -1) {
      pieces << withoutGlue(text.mid(start, lines.position() - start));
      start = lines.position();
    }
    // The first break falls inside the reading ニチ, after ニ. A piece of "音: " alone would mean the
    // label could be left at the end of a line.
    if (i == 1) EXPECT_EQ(pieces.first(), QStringLiteral("音: ニ")) << pieces.join("|").toStdString();
    if (i == 3) {
      EXPECT_EQ(pieces, (QStringList{QStringLiteral("extra: [1,2]　"), QStringLiteral("freq: 1　"), QStringLiteral("grade: 1　"),
                                     QStringLiteral("strokes: 4")}));
    }
  }
  const auto chips = chipRuns(doc.get());
  // The title "KANJIDIC (English) 2024" is cut to its first word for the chip.
  EXPECT_EQ(chips[0].cellAs<ChipCell>()->text.text, QStringLiteral("KANJIDIC"));
  EXPECT_TRUE(chips[0].toolTip.isEmpty());  // no tip with the full title here
  EXPECT_EQ(chips[1].cellAs<ChipCell>()->text.color, smallTextOn(*tagCategoryColor(QStringLiteral("frequent")), dark().chip));
  EXPECT_EQ(chips[1].toolTip, QStringLiteral("jouyou kanji"));
  // The category "odd" has no colour of its own and takes the dim one, like misc in a term entry.
  EXPECT_EQ(chips[2].cellAs<ChipCell>()->text.color, smallTextOn(dark().fgDim, dark().chip));
  // The character is plain text at size 42, not a cell, so it is found by its text.
  EXPECT_EQ(runWithText(doc.get(), QStringLiteral("日"))->fontSize(), 42);
  for (const RunInfo& r : allRuns(doc.get())) EXPECT_FALSE(r.action) << r.text.toStdString();
}

TEST(EnglishEntry, HeadLineAndExamples) {
  auto doc = render(QJsonObject{{"kind", "english"}, {"entries", parseArray(R"([{
      "word": "go", "phrase": true, "cefr": "A1", "rank": 1234.7, "kk": "", "ipa": "ɡoʊ", "idea": "en:go",
      "baseOf": "went", "translation": ["去", "走"],
      "sentences": [{"en": "Let's go.", "zh": "走吧。"}, {"en": "Go on."}]}])")}});
  const auto paragraphs = paragraphsOf(doc.get());
  QStringList texts;
  for (const auto& p : paragraphs) texts << p.text;
  // The empty kk gives way to ipa, which is written between slashes. Each translation gets a
  // paragraph, while an example keeps its translation in its own paragraph behind U+2028, so both
  // lines share one hanging indent.
  EXPECT_EQ(texts, (QStringList{QStringLiteral("go \uFFFC \uFFFC \uFFFC /ɡoʊ/ \uFFFC \uFFFC"), QStringLiteral("went 的原形"),
                                QStringLiteral("去"), QStringLiteral("走"), QStringLiteral("•\tLet's go. \uFFFC\u2028走吧。"),
                                QStringLiteral("•\tGo on. \uFFFC")}));
  const auto word = runWithText(doc.get(), QStringLiteral("go"));
  EXPECT_EQ(word->actionText(), QStringLiteral("copy(go)"));
  EXPECT_EQ(word->toolTip, QStringLiteral("點一下複製"));
  const auto chips = chipRuns(doc.get());
  EXPECT_EQ(chips[0].cellAs<ChipCell>()->text.text, QStringLiteral("片語"));
  EXPECT_EQ(chips[0].toolTip, QStringLiteral("游標所在的字和前後的字組成的片語"));
  EXPECT_EQ(chips[1].toolTip, QStringLiteral("CEFR A1(估計)"));
  EXPECT_EQ(chips[2].cellAs<ChipCell>()->text.text, QStringLiteral("很常用"));
  // The rank 1234.7 is cut to 1234, not rounded up to 1235.
  EXPECT_EQ(chips[2].toolTip, QStringLiteral("詞頻排名(數字越小越常用)\nCOCA / BNC: 1234"));
  EXPECT_EQ(chips[3].actionText(), QStringLiteral("speakEnglish(go)"));
  EXPECT_EQ(chips[3].toolTip, QStringLiteral("發音"));
  EXPECT_EQ(chips[4].actionText(), QStringLiteral("idea(en:go, en)"));
  // The head line uses up chips 0 to 4, so number 5 is the speaker of the first sentence. Its
  // action holds the English text without the translation.
  EXPECT_EQ(chips[5].actionText(), QStringLiteral("say(Let's go.)"));
  EXPECT_EQ(chips[5].toolTip, QStringLiteral("朗讀這個例句(再按一次停止)"));
  // The first example stands 8 below what comes before it, later ones 5 below each other.
  EXPECT_EQ(paragraphs[4].format.topMargin(), 8);
  EXPECT_EQ(paragraphs[5].format.topMargin(), 5);
  EXPECT_EQ(paragraphs[4].format.leftMargin(), 18);
  // The left margin of 18 with an indent of -16 puts the bullet at 2.
  EXPECT_EQ(paragraphs[4].format.textIndent(), -16);

  auto quiet = render(QJsonObject{{"kind", "english"}, {"entries", parseArray(R"([{
      "word": "go", "phrase": "yes", "rank": 0, "kk": "ɡo", "ipa": "x", "baseOf": "", "idea": "en:go",
      "sentences": [{"en": "Go."}]}])")}},
                      EntryOptions{true, true, false, false});
  // A phrase that is not a boolean, a rank of 0 and an empty baseOf draw nothing. A kk that has
  // text wins over ipa and stands in square brackets. The last two options are off, which removes
  // the idea chip and the speakers.
  EXPECT_EQ(entryText(quiet.get()), QStringLiteral("go [ɡo]\n•\tGo."));
}

// A translation that is absent or empty leaves no empty line under its sentence; a sentence with
// no text at all draws nothing, and the first sentence drawn keeps the larger space above it.
TEST(EnglishEntry, MissingTranslationsDrawNothing) {
  auto doc = render(QJsonObject{{"kind", "english"}, {"entries", parseArray(R"([{"word": "go", "sentences": [
      {"en": "", "zh": ""}, {"en": "Go on.", "zh": ""}, {"en": "Go.", "zh": null}, {"zh": "走。"}, {}]}])")}},
                    EntryOptions{true, true, false, false});
  doc->setTextWidth(400);
  // Line counts are read at the end, and they need the document laid out at this width.
  doc->documentLayout()->documentSize();
  const auto paragraphs = paragraphsOf(doc.get());
  QStringList texts;
  for (const auto& p : paragraphs) texts << p.text;
  // Three of the five sentences are drawn. One that has just a translation puts it on the bullet's
  // line instead of leaving that line empty.
  EXPECT_EQ(texts, (QStringList{QStringLiteral("go"), QStringLiteral("•\tGo on."), QStringLiteral("•\tGo."),
                                QStringLiteral("•\t走。")}));
  // The sentence follows the head line directly here. In the full entry above a translation stands
  // between them, so there the margin is 8 alone.
  EXPECT_EQ(paragraphs[1].format.topMargin(), 8 + 2);  // with the head line's space after it
  EXPECT_EQ(paragraphs[2].format.topMargin(), 5);
  // At this width these short texts do not wrap, so a second line could come only from a line
  // separator left behind for a missing translation.
  for (qsizetype i = 1; i < paragraphs.size(); ++i) EXPECT_EQ(paragraphs[i].block.layout()->lineCount(), 1) << i;
}

}  // namespace
}  // namespace kivomar::entry
