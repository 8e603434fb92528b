// Search-box completion: the Japanese and English branches, the kana minimum, the names
// dictionaries left out, removal of the typed word and the ranks.
#include "engine/ja/completion.h"

#include <gtest/gtest.h>

#include "engine/ja/entries.h"
#include "ja/lookup_fixture.h"

namespace engine {
namespace {

using ja::completion::classify;
using ja::completion::InputKind;

TEST(CompletionInput, Classes) {
  EXPECT_EQ(classify("たべ"), InputKind::Japanese);
  EXPECT_EQ(classify("abcたべ"), InputKind::Japanese);
  EXPECT_EQ(classify("食"), InputKind::Japanese);
  EXPECT_EQ(classify("App"), InputKind::English);
  EXPECT_EQ(classify("123!?"), InputKind::None);
  EXPECT_EQ(classify("ＡＢＣ"), InputKind::None);  // full-width letters are neither
  EXPECT_EQ(classify(""), InputKind::None);
  EXPECT_TRUE(ja::completion::too_short("た"));
  EXPECT_FALSE(ja::completion::too_short("たべ"));
  EXPECT_FALSE(ja::completion::too_short("食"));
}

std::vector<std::string> words_of(const std::vector<Completion>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.detail.empty() ? c.word : c.word + "(" + c.detail + ")");
  return out;
}

class Complete : public ::testing::Test {
 protected:
  static void shipped(const std::filesystem::path& folder) {
    ja_test::write_db(folder / "en-dict.db",
                      "CREATE TABLE words(word TEXT, translation TEXT, rank INTEGER);"
                      "INSERT INTO words VALUES ('apple', '蘋果' || char(10) || '水果', 1500);"
                      "INSERT INTO words VALUES ('apply', '申請', 800);"
                      "INSERT INTO words VALUES ('app', '應用程式', 3000);"
                      "INSERT INTO words VALUES ('applesauce', '蘋果醬', NULL);"
                      "INSERT INTO words VALUES ('app store', '應用程式商店', NULL);"
                      "INSERT INTO words VALUES ('appendix', '" + std::string(70, 'x') + "', 5000);"
                      "INSERT INTO words VALUES ('ban', NULL, 1);");
  }
  void SetUp() override {
    const int64_t d = db_.dict("JMdict", 2);
    const int64_t names = db_.dict("JMnedict (names)", 5);
    const int64_t lower = db_.dict("jmnedict-lower", 4);
    const int64_t off = db_.dict("Off", 9, false);
    db_.term(d, {"食べる", "たべる", "v1", 10});
    db_.term(d, {"食べ物", "たべもの", "", 5});
    db_.term(d, {"食べ物屋", "たべものや", "", 1});
    db_.term(d, {"食器", "しょっき", "", 5});
    db_.term(d, {"東", "ひがし", "", 0});
    db_.term(d, {"ありがとう", "ありがとう", "", 3});
    db_.term(d, {"有り難う", "ありがとう", "", 2});
    db_.term(d, {"食べる", "たべる", "v1", 1});  // the same pair again: listed once, at its best score
    db_.term(names, {"東京", "とうきょう", "", 100});
    db_.term(lower, {"東山", "ひがしやま", "", 100});
    db_.term(off, {"食べ放題", "たべほうだい", "", 100});
  }
  std::vector<std::string> complete(std::string_view text, size_t limit = 10) {
    return words_of(db_.engine().complete(text, limit));
  }
  ja_test::LookupDb db_{false, shipped};
};

TEST_F(Complete, Japanese) {
  EXPECT_EQ(complete("た"), std::vector<std::string>{});
  EXPECT_EQ(complete("たべ"), (std::vector<std::string>{"食べる(たべる)", "食べ物(たべもの)", "食べ物屋(たべものや)"}));
  // Equal scores: the shorter headword first.
  EXPECT_EQ(complete("食"), (std::vector<std::string>{"食べる(たべる)", "食器(しょっき)", "食べ物(たべもの)",
                                                     "食べ物屋(たべものや)"}));
  EXPECT_EQ(complete("  たべ", 2), (std::vector<std::string>{"食べる(たべる)", "食べ物(たべもの)"}));
  // The typed headword itself is not suggested; longer ones are.
  EXPECT_EQ(complete("食べ物"), (std::vector<std::string>{"食べ物屋(たべものや)"}));
  EXPECT_EQ(complete("食べ物 "), std::vector<std::string>{});
  // A kana headword has no detail; a word found by its reading keeps it.
  EXPECT_EQ(complete("ありが"), (std::vector<std::string>{"ありがとう", "有り難う(ありがとう)"}));
  // Names dictionaries are left out whatever the case of their title; disabled ones too.
  EXPECT_EQ(complete("東"), std::vector<std::string>{});
  EXPECT_EQ(complete("ひが"), (std::vector<std::string>{"東(ひがし)"}));
  EXPECT_EQ(complete("xたべ"), std::vector<std::string>{});  // Japanese, but no headword starts so
  EXPECT_EQ(complete("たべ", 0), std::vector<std::string>{});
  EXPECT_EQ(complete("123"), std::vector<std::string>{});
  EXPECT_EQ(complete("、。"), std::vector<std::string>{});
  // The lookup itself still uses the names dictionary.
  auto r = db_.engine().lookup_terms("東京");
  ASSERT_TRUE(r);
  ASSERT_FALSE(r->entries.empty());
  EXPECT_EQ(r->entries[0].expression, "東京");
}

// The shipped names archive is known by the archive it came from, not by its title: names from it
// are never suggested, whatever it is called. A user's archive of that title is not the shipped
// one and keeps its suggestions.
TEST(CompleteShippedNames, LeftOutByTheArchiveTheyCameFrom) {
  ja_test::LookupDb db;
  kvtest::TempDir dir;
  auto names = kvtest::YomitanArchive("ENAMDICT (Japanese names)", "1")
                   .bank("term_bank_1.json", {{"他中", "たなか", "", "", 0, {"Tanaka (surname)"}, 1, ""},
                                              {"田中", "たなか", "", "", 0, {"Tanaka (surname)"}, 2, ""}})
                   .write(dir.path() / std::string(ja::completion::kShippedNamesArchive));
  auto words = kvtest::YomitanArchive("Words", "1")
                   .bank("term_bank_1.json", {{"棚", "たな", "", "", 0, {"shelf"}, 1, ""}})
                   .write(dir.path() / "words.zip");
  auto imported = db.engine().import_bundled_dictionary(std::vector<std::filesystem::path>{names, words}, nullptr);
  ASSERT_TRUE(imported) << common::error_text(imported.error());
  ASSERT_EQ(imported->size(), 2u);
  EXPECT_EQ(words_of(db.engine().complete("たな", 10)), std::vector<std::string>{"棚(たな)"});
  EXPECT_EQ(words_of(db.engine().complete("田", 10)), std::vector<std::string>{});
  // Lookups still use it.
  auto r = db.engine().lookup_terms("田中");
  ASSERT_TRUE(r);
  ASSERT_FALSE(r->entries.empty());
  EXPECT_EQ(r->entries[0].expression, "田中");

  // The same title imported by the user from an archive of another name is completed.
  ja_test::LookupDb user;
  auto own = kvtest::YomitanArchive("ENAMDICT (Japanese names)", "1")
                 .bank("term_bank_1.json", {{"田中", "たなか", "", "", 0, {"Tanaka (surname)"}, 2, ""}})
                 .write(dir.path() / "my-names.zip");
  ASSERT_TRUE(user.engine().import_dictionary(own, nullptr));
  EXPECT_EQ(words_of(user.engine().complete("たな", 10)), std::vector<std::string>{"田中(たなか)"});
}

TEST_F(Complete, English) {
  EXPECT_EQ(complete("App"), (std::vector<std::string>{"apply(申請)", "apple(蘋果 水果)", "appendix(" + std::string(60, 'x') + ")",
                                                      "app store(應用程式商店)", "applesauce(蘋果醬)"}));
  EXPECT_EQ(complete("app", 2), (std::vector<std::string>{"apply(申請)", "apple(蘋果 水果)"}));
  EXPECT_EQ(complete("app "), (std::vector<std::string>{"app store(應用程式商店)"}));
  // A NULL translation ends the query: nothing is suggested.
  EXPECT_EQ(complete("ba"), std::vector<std::string>{});
}

TEST(CompleteWithoutFiles, EnglishNeedsTheEnglishDictionary) {
  ja_test::LookupDb db;
  EXPECT_TRUE(db.engine().complete("apple", 10).empty());
  // A broken dictionary database gives no suggestions rather than an error.
  db.exec("DROP TABLE terms");
  EXPECT_TRUE(db.engine().complete("たべ", 10).empty());
}

}  // namespace
}  // namespace engine
