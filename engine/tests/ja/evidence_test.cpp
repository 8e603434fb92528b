// The word counts of real text: a word named by its form, reading and class, the rows of the
// counts' file, and what a context says for a word.
#include "engine/ja/evidence.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error.h"

namespace engine::ja::evidence {
namespace {

constexpr const char* kCounts =
    "# a comment\n"
    "N\t1000\n"
    "w\t読む\tよむ\tv5\t20\n"
    "w\t呼ぶ\tよぶ\tv5\t20\n"
    "w\tいる\tいる\tv1\t50\n"
    "c\tB:を:ほん\t10\n"
    "p\tB:を:ほん\t読む\tよむ\tv5\t8\n"
    "p\tW:そら\t雲\tくも\t\t3\n";

TEST(Counts, AWordIsNamedByItsFormReadingAndClass) {
  auto counts = Counts::parse(kCounts);
  ASSERT_TRUE(counts) << common::error_text(counts.error());
  EXPECT_EQ(counts->total(), 1000);
  EXPECT_EQ(counts->word({"読む", "よむ", "v5"}), 20);
  EXPECT_EQ(counts->word({"いる", "いる", "v1"}), 50);
  EXPECT_EQ(counts->word({"いる", "いる", "v5"}), 0);  // 要る, 入る: another word
  EXPECT_EQ(counts->pair("B:を:ほん", {"読む", "よむ", "v5"}), 8);
  EXPECT_EQ(counts->pair("B:を:ほん", {"呼ぶ", "よぶ", "v5"}), 0);
  // 本 + を speaks for 読む, not for 呼ぶ; a context the counts never met says nothing.
  EXPECT_GT(counts->association("B:を:ほん", 20, 8), 2.0);
  EXPECT_LT(counts->association("B:を:ほん", 20, 0), 0.0);
  EXPECT_DOUBLE_EQ(counts->association("B:が:そら", 20, 0), 0.0);
  // The words met beside some context, whatever their own rows: no key need be asked of the others.
  EXPECT_TRUE(counts->paired({"読む", "よむ", "v5"}));
  EXPECT_TRUE(counts->paired({"雲", "くも", ""}));
  EXPECT_FALSE(counts->paired({"呼ぶ", "よぶ", "v5"}));
  EXPECT_FALSE(counts->paired({"読む", "よむ", ""}));
}

TEST(Counts, ARowOfAnotherShapeIsAnErrorNamingItsLine) {
  for (const char* bad : {"N\t1000\nw\t読む\tよむ\t20\n",             // no class
                          "N\t1000\np\tB:を\t読む\tよむ\tv5\tmany\n",  // no count
                          "N\t1000\nw\t読む\tよむ\tv5\t-3\n",          // a negative count
                          "N\t1000\nx\t読む\n"}) {
    SCOPED_TRACE(bad);
    auto counts = Counts::parse(bad);
    ASSERT_FALSE(counts);
    EXPECT_NE(common::error_text(counts.error()).find("line 2"), std::string::npos);
  }
}

}  // namespace
}  // namespace engine::ja::evidence
