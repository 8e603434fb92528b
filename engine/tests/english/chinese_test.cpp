// Chinese-to-English search and recorded pronunciations.
#include <fmt/format.h>

#include "en_fixture.h"

namespace english_test {
namespace {

using engine::english::EnglishGloss;
using engine::english::read_recording;
using engine::english::search_translation;

Strings words(const std::vector<EnglishGloss>& glosses) {
  Strings out;
  for (const auto& g : glosses) out.push_back(g.word);
  return out;
}

TEST(EnglishSearch, MatchClassesThenRank) {
  EnDict d;
  d.word("juice", "n. 蘋果汁", 1);
  d.word("fruitword", "蘋果類. 水果", 2);          // only the label before ". " holds the text: dropped
  d.word("cider", "n. 用蘋果釀的酒", 5);
  d.word("apple", "  n. 蘋果；蘋果樹 ", 100, "A1");
  d.word("malus", "[植] n. 蘋果", std::nullopt);  // exact, but on a bracketed line
  d.word("crab", "n. 野生蘋果\nn. 蘋果, 酸果", 50); // a later, better sense wins
  d.word("apple tree", "n. 蘋果", 3);              // headwords with a space never come back
  auto r = search_translation(d.db(), " 蘋果\t", 0);
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ(words(*r), (Strings{"apple", "crab", "juice", "malus", "cider"}));
  EXPECT_EQ((*r)[0], (EnglishGloss{"apple", "n. 蘋果；蘋果樹", "A1"}));
  EXPECT_EQ((*r)[1].translation, "n. 蘋果, 酸果");
  EXPECT_EQ((*r)[3].translation, "[植] n. 蘋果");
}

// Within a class the more common sense comes first: a word's later line counts as a rarer word
// (rank × (line + 1)^1.4, the commonest 500 ranks as 500), and a note in parentheses is no sense.
TEST(EnglishSearch, TheMoreCommonSenseComesFirst) {
  EnDict d;
  d.word("refuse", "v. 拒絕\nn. 垃圾；廢料", 1168);    // 1168 × 2^1.4 ≈ 3083
  d.word("trash", "n. 垃圾", 2101);
  d.word("garbage", "n. 垃圾", 2342);
  d.word("rubbish", "n. 垃圾；廢話", 3126);
  d.word("have", "v. 有\naux. 已經\nv. 吃；喝", 22);   // counted as 500: 500 × 3^1.4 ≈ 2331
  d.word("eat", "v. 吃", 267);
  d.word("already", "adv. 已經", 275);
  d.word("it", "pron. 它\npron. 這；（指天氣、時間、距離等）", 6);
  d.word("weather", "n. 天氣", 1606);
  d.word("dine", "v. 吃飯", 5000);
  d.word("gobble", "v. 吃（很快地）", std::nullopt);  // unranked: after every ranked word
  EXPECT_EQ(words(*search_translation(d.db(), "垃圾", 0)), (Strings{"trash", "garbage", "refuse", "rubbish"}));
  EXPECT_EQ(words(*search_translation(d.db(), "吃", 0)), (Strings{"eat", "have", "gobble", "dine"}));
  EXPECT_EQ(words(*search_translation(d.db(), "已經", 0)), (Strings{"already", "have"}));
  EXPECT_EQ(words(*search_translation(d.db(), "天氣", 0)), (Strings{"weather"}));
  EXPECT_TRUE(search_translation(d.db(), "時間", 0)->empty());
  EXPECT_EQ((*search_translation(d.db(), "吃", 0))[2].translation, "v. 吃（很快地）");
}

// Among words ranked alike, mostly the rare words without a rank, one with a CEFR level comes
// first, the easier first: the learner's photocopy before a photo-offset.
TEST(EnglishSearch, UnrankedWordsWithALevelFirst) {
  EnDict d;
  d.word("photo-offset", "n. 影印", std::nullopt);
  d.word("xerox", "n. 全錄\nv. 影印", std::nullopt);
  d.word("photocopy", "n. 影印件\nv. 影印", std::nullopt, "B1");
  d.word("copy", "n. 副本\nv. 影印", std::nullopt, "A2");
  d.word("print", "v. 印刷；影印", 900, "C2");  // a rank still counts before a level
  EXPECT_EQ(words(*search_translation(d.db(), "影印", 0)), (Strings{"print", "copy", "photocopy", "photo-offset", "xerox"}));
}

TEST(EnglishSearch, BaseWordsReplaceFormsOnce) {
  EnDict d;
  d.word("went", "v. go的過去式", 10);
  d.word("gone", "v. go的過去分詞", 20);
  d.word("left", "v. 離去", 30);
  d.form("went", "go");
  d.form("gone", "go");
  d.form("left", "leave");  // its translation does not name "leave的": stays "left"
  EXPECT_EQ(words(*search_translation(d.db(), "去", 0)), (Strings{"go", "left"}));
  d.word("go", "v. 去", 5);
  EXPECT_EQ(words(*search_translation(d.db(), "去", 0)), (Strings{"go", "left"}));
  EXPECT_EQ((*search_translation(d.db(), "去", 0))[0].translation, "v. 去");
}

TEST(EnglishSearch, LikeWildcardsMatchLiterally) {
  EnDict d;
  d.word("percent", "n. 百分之百%純");
  d.word("under", "n. a_b 線");
  d.word("slash", "n. 反\\斜");
  d.word("other", "n. 其他 axb");  // "a_b" as an unescaped pattern would match this
  EXPECT_EQ(words(*search_translation(d.db(), "%", 0)), (Strings{"percent"}));
  EXPECT_EQ(words(*search_translation(d.db(), "_", 0)), (Strings{"under"}));
  EXPECT_EQ(words(*search_translation(d.db(), "\\", 0)), (Strings{"slash"}));
  EXPECT_EQ(words(*search_translation(d.db(), "a_b", 0)), (Strings{"under"}));
}

TEST(EnglishSearch, LimitsAndEmptyText) {
  EnDict d;
  for (int i = 0; i < 30; ++i) d.word(fmt::format("w{:02}", i), "n. 水", i);
  EXPECT_EQ(search_translation(d.db(), "水", 12)->size(), 12u);
  EXPECT_EQ(search_translation(d.db(), "水", 12)->back().word, "w11");
  EXPECT_EQ(search_translation(d.db(), "水", 0)->size(), 30u);

  auto empty = *Database::open(":memory:");  // no tables: the text is never searched
  EXPECT_TRUE(search_translation(*empty, " \u3000\n", 12)->empty());
  EXPECT_FALSE(search_translation(*empty, "水", 12));

  d.exec("INSERT INTO words VALUES ('bad', NULL, NULL, NULL, 'x', 'n. 水')");
  EXPECT_FALSE(search_translation(d.db(), "水", 12));  // a text rank is an error, not skipped
}

TEST(EnglishAudio, Recordings) {
  auto db = *Database::open(":memory:");
  ASSERT_TRUE(db->exec(kEnAudioSchema));
  ASSERT_TRUE(db->exec(
      "INSERT INTO audio VALUES ('hello', x'494433'), ('empty', x''), ('null', NULL), ('text', 'abc')"));
  EXPECT_EQ(**read_recording(*db, "hello"), (std::vector<uint8_t>{'I', 'D', '3'}));
  EXPECT_TRUE((*read_recording(*db, "empty"))->empty());
  EXPECT_FALSE(*read_recording(*db, "Hello"));
  EXPECT_FALSE(*read_recording(*db, "hello "));
  EXPECT_FALSE(read_recording(*db, "null"));
  EXPECT_FALSE(read_recording(*db, "text"));
}

}  // namespace
}  // namespace english_test
