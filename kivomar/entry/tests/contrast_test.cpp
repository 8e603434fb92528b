// Every text of a rendered entry reads 4.5:1 on its own background in every theme, with a margin of
// 0.2: plain runs on the entry's background (or the background a dictionary gives them), chip texts
// on their chips; glyph chips (the word-map star) stand 3:1. Colours a dictionary asks for, level
// and tag colours are moved where they would not read.
#include <gtest/gtest.h>

#include "EntryTestSupport.h"
#include "entry/Colors.h"
#include "testing/DrawnText.h"
#include "toolkit/Contrast.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

const char* kTerm = R"({"kind": "terms", "sentence": "日本へ行くのが楽しみです。", "result": {"entries": [{
  "expression": "行く", "reading": "いく", "jlpt": "N3", "idea": "ja:iku",
  "pitches": [{"reading": "いく", "accents": [{"position": 0}]}],
  "frequencies": [{"dictionary": "JPDB", "value": 95}],
  "inflectionChains": [[{"name": "辭書形"}]],
  "definitions": [
    {"dictionary": "D", "tags": [
       {"name": "v5k", "category": "partOfSpeech"}, {"name": "★", "category": "popular"},
       {"name": "ichi", "category": "frequent"}, {"name": "arch", "category": "archaism"},
       {"name": "name", "category": "name"}, {"name": "exp", "category": "expression"},
       {"name": "D", "category": "dictionary"}, {"name": "other", "category": "unknown"}],
     "glossary": [{"type": "structured-content", "content": [
       {"tag": "span", "style": {"color": "darkred"}, "content": "dark red "},
       {"tag": "span", "style": {"color": "yellow"}, "content": "yellow "},
       {"tag": "span", "style": {"color": "#777"}, "content": "grey "},
       {"tag": "span", "style": {"opacity": 0.3}, "content": "faint "},
       {"tag": "span", "style": {"backgroundColor": "black", "color": "#333"}, "content": "on black "},
       {"tag": "span", "data": {"content": "extra-label"}, "content": "label "},
       {"tag": "span", "data": {"content": "example-keyword"}, "content": "keyword "},
       {"tag": "span", "data": {"content": "lang-source-wasei"}, "content": "wasei"},
       {"tag": "ruby", "style": {"color": "darkgreen"}, "content": ["行", {"tag": "rt", "content": "い"}]},
       {"tag": "table", "content": [{"tag": "tr", "content": [
         {"tag": "td", "data": {"class": "form-pri"}}, {"tag": "td", "data": {"class": "form-irr"}},
         {"tag": "td", "data": {"class": "form-out"}}, {"tag": "td", "data": {"class": "form-rare"}},
         {"tag": "td", "data": {"class": "form-valid"}}]}]}]}]}]},
  {"expression": "行く", "reading": "ゆく", "jlpt": "N5", "frequencies": [{"dictionary": "J", "value": 20000}],
   "definitions": [{"dictionary": "E", "glossary": ["to go"]}]},
  {"expression": "逝く", "reading": "ゆく", "jlpt": "N1", "frequencies": [{"dictionary": "J", "value": 90000}],
   "definitions": [{"dictionary": "E", "glossary": ["to die"]}]}]}})";

const char* kEnglish = R"({"kind": "english", "entries": [
  {"word": "go", "phrase": true, "cefr": "A2", "rank": 30000, "kk": "ɡo", "idea": "en:go", "baseOf": "went",
   "translation": ["去"], "sentences": [{"en": "Let's go.", "zh": "走吧。"}]},
  {"word": "went", "cefr": "B1", "rank": 90000}, {"word": "gone", "cefr": "B2"}, {"word": "goes", "cefr": "C1"},
  {"word": "going", "cefr": "C2"}, {"word": "goer", "cefr": "A1"}]})";

const char* kSentence = R"({"kind": "sentence", "words": [
  {"surface": "見", "reading": "み", "base": "見る", "kind": "content", "pos": "動詞", "gloss": "to see"},
  {"surface": "に", "reading": "に", "kind": "function", "pos": "助詞", "note": "目的"}]})";

const char* kNotice = R"({"kind": "none", "message": "查無結果", "detail": "試試別的字"})";

bool blank(const QString& text) {
  for (QChar c : text) {
    if (!c.isSpace() && c != QChar::ObjectReplacementCharacter && c != QChar(0x2028)) return false;
  }
  return true;
}

TEST(EntryContrast, EveryTextReadsInEveryTheme) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    for (const char* json : {kTerm, kEnglish, kSentence, kNotice}) {
      const auto doc = renderPayload(parse(json), theme, {}, {QStringLiteral("前一頁")}, 1).document;
      for (const RunInfo& run : allRuns(doc.get())) {
        const std::string where = choice.name.toStdString() + ": " + run.text.toStdString();
        if (const auto chip = run.cellAs<ChipCell>()) {
          if (chip->text.text == QStringLiteral("🔊")) continue;  // a colour emoji
          const QColor background = chip->fill ? compositeOver(*chip->fill, theme.bg) : theme.bg;
          const bool glyph = chip->text.text == QStringLiteral("✦");
          EXPECT_GE(contrastRatio(chip->text.color, background), glyph ? kGraphicTarget : kTextTarget)
              << where << " chip " << chip->text.text.toStdString();
          continue;
        }
        if (const auto ruby = run.cellAs<RubyLineCell>()) {
          EXPECT_GE(contrastRatio(ruby->color(), theme.bg), kTextTarget) << where << " ruby";
          EXPECT_GE(contrastRatio(ruby->rubyColor(), theme.bg), kTextTarget) << where << " ruby reading";
          continue;
        }
        if (const auto pitch = run.cellAs<PitchCell>()) {
          EXPECT_GE(contrastRatio(pitch->textColor, theme.bg), kTextTarget) << where << " pitch";
          continue;
        }
        if (run.cell || blank(run.text)) continue;
        const QBrush back = run.format.background();
        const QColor background = back.style() != Qt::NoBrush ? compositeOver(back.color(), theme.bg) : theme.bg;
        EXPECT_GE(contrastRatio(run.color(), background), kTextTarget) << where;
      }
    }
  }
}

// Chips of Chinese text in every kind of entry: tags of every category (the 中文 of the shipped
// Japanese dictionary among them), the dictionary's own name, the copy chip, the frequency bands,
// the phrase chip, the sentence view's parts of speech (助詞 on amber, 動詞 on the chip), its 整句分析
// link, the search view's section headings, a picture's stand-in and a dictionary's own tags.
const char* kChineseTerm = R"({"kind": "terms", "sentence": "日本へ行くのが楽しみです。", "result": {"entries": [
  {"expression": "取る", "reading": "とる", "frequencies": [{"dictionary": "J", "value": 500}],
   "definitions": [{"dictionary": "日本語中文辭典", "tags": [
       {"name": "中文", "category": "dictionary"}, {"name": "五段動詞", "category": "partOfSpeech"},
       {"name": "常用", "category": "popular"}, {"name": "高頻", "category": "frequent"},
       {"name": "古語", "category": "archaism"}, {"name": "人名", "category": "name"},
       {"name": "慣用語", "category": "expression"}, {"name": "其他", "category": "unknown"}],
     "glossary": [{"type": "structured-content", "content": [
       {"tag": "span", "data": {"content": "part-of-speech-info"}, "content": "他動詞"},
       {"tag": "span", "data": {"content": "lang-source-wasei"}, "content": "和製"},
       {"tag": "span", "data": {"content": "misc-info"}, "content": "敬語"},
       {"tag": "span", "data": {"content": "field-info"}, "content": "佛教"},
       {"tag": "span", "data": {"content": "dialect-info"}, "content": "關西方言"},
       {"tag": "span", "data": {"content": "forms-label"}, "content": "異體字"},
       {"tag": "img", "path": "x.png"}]}]}]},
  {"expression": "取る", "reading": "とる", "frequencies": [{"dictionary": "J", "value": 3000}], "definitions": []},
  {"expression": "取る", "reading": "とる", "frequencies": [{"dictionary": "J", "value": 9000}], "definitions": []},
  {"expression": "取る", "reading": "とる", "frequencies": [{"dictionary": "J", "value": 20000}], "definitions": []},
  {"expression": "取る", "reading": "とる", "frequencies": [{"dictionary": "J", "value": 90000}], "definitions": []}]}})";

const char* kChineseSentence = R"({"kind": "sentence", "words": [
  {"surface": "見", "reading": "み", "base": "見る", "kind": "content", "pos": "動詞", "gloss": "to see"},
  {"surface": "に", "reading": "に", "kind": "function", "pos": "助詞", "note": "目的"},
  {"surface": "が", "reading": "が", "kind": "function", "pos": "格助詞", "note": "主語"}],
  "phrases": [{"phrase": "見に", "gloss": "去看"}]})";

const char* kChineseSearch = R"({"kind": "search", "query": "吃", "jaWords": [{"ja": "食べる", "reading": "たべる",
  "zh": "吃", "en": "to eat"}], "enWords": [{"word": "eat", "gloss": "吃"}]})";

const char* kChinesePhrase = R"({"kind": "english", "entries": [{"word": "take off", "phrase": true, "translation": ["起飛"]}]})";

// Every chip of Chinese text reads 4.5:1 as drawn (testing/DrawnText.h), in every theme.
TEST(EntryContrast, ChineseChipsReadAsDrawn) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    QStringList measured;
    for (const char* json : {kChineseTerm, kChineseSentence, kChineseSearch, kChinesePhrase}) {
      const auto doc = renderPayload(parse(json), theme, {}, {}, 1).document;
      for (const RunInfo& run : chipRuns(doc.get())) {
        const auto chip = run.cellAs<ChipCell>();
        if (testing::hanCharacterBoxes(chip->text.text, chip->text.font, {}).isEmpty()) continue;
        EXPECT_GE(testing::drawnChipContrast(*chip, theme.bg), kTextContrast)
            << choice.name.toStdString() << ": " << chip->text.text.toStdString();
        measured << chip->text.text;
      }
    }
    measured.removeDuplicates();
    EXPECT_EQ(measured.size(), 28) << measured.join(' ').toStdString();
  }
}

// The level colours keep their hue: deepened only as far as white needs.
TEST(EntryContrast, LevelChipsDeepenTheirColour) {
  EntryRenderer r(dark(), 1, {});
  for (const char* level : {"N5", "N4", "N3", "N2", "N1", "A1", "B1", "C2", "x"}) {
    const QColor original = levelColor(QString::fromLatin1(level));
    const QColor fill = *r.makeLevelChip(QString::fromLatin1(level))->fill;
    if (contrastRatio(Qt::white, original) >= kTextTarget) {
      EXPECT_EQ(fill, original) << level;  // purple reads already
      continue;
    }
    EXPECT_GE(contrastRatio(Qt::white, fill), kTextTarget) << level;
    EXPECT_LT(contrastRatio(Qt::white, fill), kTextTarget + 0.2) << level;
    EXPECT_NEAR(fill.hueF(), original.hueF(), 0.02) << level;
  }
}

}  // namespace
}  // namespace kivomar::entry
