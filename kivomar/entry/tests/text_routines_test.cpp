// Furigana alignment, the Japanese-script tests, the run search, the mora split and the name on a
// dictionary's chip.
#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include "entry/TextRoutines.h"
#include "testing/QtPrinters.h"

namespace kivomar::entry {
namespace {

// Segments written as "base/ruby base …" ("/" without ruby: no ruby); none as "none".
QString describe(const std::optional<QList<RubySegment>>& segments) {
  if (!segments) return QStringLiteral("none");
  QStringList parts;
  for (const RubySegment& s : *segments) parts.push_back(s.ruby ? s.base + u'/' + *s.ruby : s.base);
  return parts.join(u' ');
}

TEST(SplitRuby, AlignsReadingsWithKanjiRuns) {
  struct Case {
    const char* word;
    const char* reading;
    const char* expected;
  };
  const Case cases[] = {
      {"食べる", "たべる", "食/た べる"},
      {"お茶", "おちゃ", "お 茶/ちゃ"},
      {"落ち着く", "おちつく", "落/お ち 着/つ く"},
      {"明日", "あした", "明日/あした"},
      {"一ヶ月", "いっかげつ", "一ヶ月/いっかげつ"},
      {"カタカナ語", "かたかなご", "カタカナ 語/ご"},
      {"煙草", "タバコ", "煙草/タバコ"},
      // The kanji's own reading begins with the kana of its okurigana.
      {"聞き手", "ききて", "聞/き き 手/て"},
      {"効き目", "ききめ", "効/き き 目/め"},
      {"ひらがな", "ひらがな", "none"},
      {"カタカナ", "かたかな", "none"},
      {"", "", "none"},
      {"食べる", "のむ", "none"},
      {"食", "", "none"},
      {"食べる", "たべるよ", "none"},
      {"送り仮名", "おくりがな", "送/おく り 仮名/がな"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(splitRuby(QString::fromUtf8(c.word), QString::fromUtf8(c.reading))), QString::fromUtf8(c.expected))
        << c.word << " " << c.reading;
  }
}

TEST(SplitRuby, ComparesAfterNfcNormalisation) {
  // が written as か + the combining voiced mark in the reading, and in the okurigana of the word.
  const QString decomposedReading = QStringLiteral("なか") + QChar(0x3099) + QStringLiteral("い");  // ながい
  EXPECT_EQ(describe(splitRuby(QStringLiteral("長い"), decomposedReading)), QStringLiteral("長/なが い"));
  const QString decomposedWord = QStringLiteral("嗅か") + QChar(0x3099);  // 嗅が
  EXPECT_EQ(describe(splitRuby(decomposedWord, QStringLiteral("かが"))), QStringLiteral("嗅/か が"));
}

TEST(SplitRuby, KeepsVariationSelectorsWithTheirKanji) {
  const QString kanji = QStringLiteral("葛") + QString::fromUcs4(U"\U000E0100");
  const auto segments = splitRuby(kanji + QStringLiteral("城"), QStringLiteral("かつらぎ"));
  ASSERT_TRUE(segments);
  ASSERT_EQ(segments->size(), 1);
  EXPECT_EQ(segments->front().base, kanji + QStringLiteral("城"));
}

TEST(JapaneseScript, ContainsAndKeeps) {
  EXPECT_TRUE(containsJapanese(QStringLiteral("々")));
  EXPECT_TRUE(containsJapanese(QStringLiteral("ＡＢＣか")));
  EXPECT_TRUE(containsJapanese(QStringLiteral("〇")));
  EXPECT_FALSE(containsJapanese(QStringLiteral("Latin text")));
  EXPECT_FALSE(containsJapanese(QStringLiteral("ＡＢＣ")));
  EXPECT_FALSE(containsJapanese(QStringLiteral("한국어")));
  EXPECT_FALSE(containsJapanese(QString()));
  EXPECT_EQ(japaneseOnly(QStringLiteral("日本語abc。")), QStringLiteral("日本語"));
  EXPECT_EQ(japaneseOnly(QStringLiteral("x食べ𠀋y")), QStringLiteral("食べ"));  // U+2000B lies outside the ranges
}

TEST(JapaneseScript, HeadWordKanji) {
  EXPECT_TRUE(isKanjiCharacter(QStringLiteral("食")));
  EXPECT_TRUE(isKanjiCharacter(QStringLiteral("㐀")));
  EXPECT_TRUE(isKanjiCharacter(QStringLiteral("豈")));
  EXPECT_FALSE(isKanjiCharacter(QStringLiteral("々")));
  EXPECT_FALSE(isKanjiCharacter(QStringLiteral("か")));
  EXPECT_FALSE(isKanjiCharacter(QStringLiteral("A")));
  EXPECT_FALSE(isKanjiCharacter(QString()));
}

TEST(FirstIndexOfRun, FindsTheFirstMatchFromStart) {
  const std::u32string chars = U"abcabca";
  const std::u32string a = U"a";
  EXPECT_EQ(firstIndexOfRun(a, 1, chars), 3);
  EXPECT_EQ(firstIndexOfRun(a, 3, chars), 3);
  EXPECT_EQ(firstIndexOfRun(a, 4, chars), 6);
  EXPECT_EQ(firstIndexOfRun(a, 7, chars), std::nullopt);
  EXPECT_EQ(firstIndexOfRun(std::u32string_view(U"ca"), 0, chars), 2);
  EXPECT_EQ(firstIndexOfRun(std::u32string_view(U""), 0, chars), std::nullopt);
  EXPECT_EQ(firstIndexOfRun(std::u32string_view(U"abcabcab"), 0, chars), std::nullopt);
}

TEST(Morae, SmallKanaJoinThePreviousMora) {
  EXPECT_EQ(splitMorae(QStringLiteral("きょう")), (QStringList{QStringLiteral("きょ"), QStringLiteral("う")}));
  EXPECT_EQ(splitMorae(QStringLiteral("がっこう")),
            (QStringList{QStringLiteral("が"), QStringLiteral("っ"), QStringLiteral("こ"), QStringLiteral("う")}));
  EXPECT_EQ(splitMorae(QStringLiteral("ゃあ")), (QStringList{QStringLiteral("ゃ"), QStringLiteral("あ")}));
  EXPECT_EQ(splitMorae(QStringLiteral("ジェット")), (QStringList{QStringLiteral("ジェ"), QStringLiteral("ッ"), QStringLiteral("ト")}));
  EXPECT_EQ(splitMorae(QStringLiteral("ラーメン")).size(), 4);
  EXPECT_TRUE(splitMorae(QString()).isEmpty());
}

// A chip shows the dictionary's short name whole, never a title cut inside its qualifier
// ("EDICT (Japane…"); a long name without a qualifier is still cut after 13 characters.
TEST(DictionaryChipText, ShortNameWholeLongNameCut) {
  const struct {
    const char* title;
    const char* shown;
  } cases[] = {
      {"EDICT (Japanese-English)", "EDICT"},
      {"ENAMDICT (Japanese names)", "ENAMDICT"},
      {"KANJIDIC (English) 2024", "KANJIDIC"},
      {"Jitendex.org [2024-01-01]", "Jitendex.org"},
      {"詞頻與重音（報紙・維基百科詞頻，NAIST-jdic 重音）", "詞頻與重音"},
      {"JMdict(Eng)", "JMdict(Eng)"},                    // a half-width bracket counts after a space only
      {"(English) dict", "(English) dict"},              // nothing before the bracket: the title
      {"A Dictionary Of Names (2024)", "A Dictionary …"},  // a short name of 21 characters is cut
      {"abcdefghijklmn", "abcdefghijklmn"},              // 14 characters stay whole
      {"abcdefghijklmno", "abcdefghijklm…"},             // 15 are cut to 13 and "…"
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀…"},  // counted in characters
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dictionaryChipText(QString::fromUtf8(c.title)), QString::fromUtf8(c.shown)) << c.title;
  }
}

}  // namespace
}  // namespace kivomar::entry
