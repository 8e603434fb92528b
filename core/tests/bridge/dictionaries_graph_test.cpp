// The dictionary methods on a small imported dictionary, and the word-graph methods with and
// without idea.db.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge_fixture.h"

namespace {

using namespace bridge_test;

// Keeps the order of the reply, so one comparison checks order and switch together: a dictionary
// that is off comes out as "Second (off)", one that is on as plain "Second".
std::vector<std::string> titles(Bridge& b) {
  std::vector<std::string> out;
  // The reply is copied into a local first, since a loop straight over the content of the
  // temporary outcome could outlive it.
  const Json list = *b.call("list_dictionaries");
  for (const auto& d : list) out.push_back(d["title"].get<std::string>() + (d["enabled"] ? "" : " (off)"));
  return out;
}

TEST(DictionaryMethods, ImportListEnableOrderDelete) {
  Bridge b({.engine = true, .history = false});
  auto list = *b.call("list_dictionaries");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["title"], "Small JA");
  EXPECT_EQ(list[0]["kanjiCount"], 1);
  const int64_t small = list[0]["id"];

  kvtest::TempDir dir;
  // Two banks with one term each account for the termCount of 2 and for the two progress steps
  // expected below.
  auto path = kvtest::YomitanArchive("Second", "2")
                  .bank("term_bank_1.json", Json::parse(R"([["猫","ねこ","","",0,["cat"],1,""]])"))
                  .bank("term_bank_2.json", Json::parse(R"([["犬","いぬ","","",0,["dog"],2,""]])"))
                  .write(dir.path() / "second.zip");
  auto summary = b.call("import_dictionary", Json{{"path", path.string()}});
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ((*summary)["title"], "Second");
  EXPECT_EQ((*summary)["termCount"], 2);
  EXPECT_EQ(b.events(), (std::vector<std::string>{R"(import-progress {"done":1,"total":2})",
                                                  R"(import-progress {"done":2,"total":2})"}));
  const int64_t second = (*summary)["dictionaryId"];
  EXPECT_EQ(titles(b), (std::vector<std::string>{"Second", "Small JA"}));
  // The single entry comes from Second: the same lookup finds nothing once Second is switched off
  // further down.
  EXPECT_EQ((*b.call("lookup_quiet", Json{{"text", "猫"}}))["entries"].size(), 1u);

  // A bad archive fails with the import's message and changes nothing.
  b.clear_events();
  // The folder exists but missing.zip was never written to it. Events were cleared just before, so
  // the check for no events at the end of the test covers this failure and every call after it.
  auto bad = b.call("import_dictionary", Json{{"path", (dir.path() / "missing.zip").string()}});
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
  EXPECT_EQ(titles(b).size(), 2u);

  // Switching off keeps the dictionary and its place in the list; only its entries drop out of
  // lookups.
  ASSERT_TRUE(b.call("set_dictionary_enabled", Json{{"id", second}, {"enabled", false}}));
  EXPECT_EQ(titles(b), (std::vector<std::string>{"Second (off)", "Small JA"}));
  EXPECT_EQ((*b.call("lookup_quiet", Json{{"text", "猫"}}))["entries"].size(), 0u);
  ASSERT_TRUE(b.call("set_dictionary_enabled", Json{{"id", second}}));  // enabled defaults to true

  // The order: a malformed list changes nothing; an empty one is passed on.
  EXPECT_EQ(b.status("set_dictionary_order", Json{{"ids", Json::array({small, "x"})}}),
            "invalid type: string \"x\", expected i64");
  EXPECT_EQ(b.status("set_dictionary_order", Json{{"ids", 3}}), "invalid type: integer `3`, expected a sequence");
  // Leaving out ids is read as null and refused, unlike the empty array further down, which is
  // accepted.
  EXPECT_EQ(b.status("set_dictionary_order", Json::object()), "invalid type: null, expected a sequence");
  EXPECT_EQ(b.status("set_dictionary_order", Json{{"ids", Json::array({1.5})}}),
            "invalid type: floating point `1.5`, expected i64");
  // The first refused list began with a valid id, so the unchanged order also shows that a list is
  // not applied up to its bad element.
  EXPECT_EQ(titles(b), (std::vector<std::string>{"Second", "Small JA"}));
  EXPECT_EQ(b.status("set_dictionary_order", Json{{"ids", Json::array()}}), "ok");
  // Small JA was second until now, so naming it first makes the new order visible.
  ASSERT_TRUE(b.call("set_dictionary_order", Json{{"ids", Json::array({small, second})}}));
  EXPECT_EQ(titles(b), (std::vector<std::string>{"Small JA", "Second"}));

  // Second was switched on again above, so the empty lookup after this comes from the deletion and
  // not from the switch.
  ASSERT_TRUE(b.call("delete_dictionary", Json{{"id", second}}));
  EXPECT_EQ(titles(b), (std::vector<std::string>{"Small JA"}));
  EXPECT_EQ((*b.call("lookup_quiet", Json{{"text", "猫"}}))["entries"].size(), 0u);
  // Only the import announced anything.
  EXPECT_TRUE(b.events().empty());
}

// Without a word graph the methods answer with nothing; a random word says why: the file is
// missing, or it is there and cannot be read (a file without its concepts table, or one whose
// concepts hold a NULL word), which is not the same.
TEST(GraphMethods, WithoutIdeaDb) {
  // The last row starts from the working idea_sql() and spoils only the word of 'eat', so one
  // unreadable concept is enough for the "damaged" message.
  const struct {
    const char* name;
    std::optional<std::string> sql;  // idea.db written from it; none: no file
    const char* random;
  } cases[] = {
      {"no file", std::nullopt, "突發奇想的資料檔 idea.db 不在"},
      {"no concepts table", "CREATE TABLE meta(key TEXT, value TEXT);", "突發奇想的資料檔 idea.db 已損壞"},
      {"a NULL word", idea_sql() + "UPDATE concepts SET ja = NULL WHERE id = 'eat';", "突發奇想的資料檔 idea.db 已損壞"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options options{.engine = true, .history = false};
    if (c.sql) options.shipped = {{"idea.db", *c.sql}};
    // The shipped files are part of the options given at construction, so each row needs a state
    // of its own.
    Bridge b(options);
    EXPECT_EQ(b.status("idea_random"), c.random);
    // "Nothing" takes a different form in each method: null for a word, an error for a map and an
    // empty array for a search.
    EXPECT_EQ(*b.call("idea_word", Json{{"id", "eat"}}), nullptr);
    EXPECT_EQ(b.status("idea_map", Json{{"id", "eat"}}), "這個字還沒有關聯圖");
    EXPECT_EQ(*b.call("idea_search", Json{{"query", "eat"}}), Json::array());
  }
}

// Adds the English tables to idea.db, with zebra as their one word and no relations, so that
// searches in Japanese and English can be told apart.
TEST(GraphMethods, WithIdeaDb) {
  Bridge b({.engine = true,
            .history = false,
            .shipped = {{"idea.db", idea_sql() + "CREATE TABLE en_words(word TEXT, zh TEXT, pos TEXT, cefr TEXT);"
                                                 "CREATE TABLE en_relations(a TEXT, type TEXT, b TEXT, apos TEXT, bpos TEXT);"
                                                 "INSERT INTO en_words VALUES ('zebra', '斑馬', 'n', 'B1');"}}});
  auto node = *b.call("idea_word", Json{{"id", "eat"}});
  EXPECT_EQ(node["ja"], "食べる");
  EXPECT_EQ(node["en"], "eat");
  // 40 concepts hold "common", so 30 results show the cap on a search.
  EXPECT_EQ(b.call("idea_search", Json{{"query", "common"}})->size(), 30u);
  // The language is matched exactly: "en" reaches the en_words row, while "EN" does not and finds
  // nothing.
  EXPECT_EQ(b.call("idea_search", Json{{"query", "zebra"}, {"lang", "en"}})->size(), 1u);
  EXPECT_EQ(b.call("idea_search", Json{{"query", "zebra"}, {"lang", "EN"}})->size(), 0u);
  // Without a lang the map is Japanese. The English map of the same concept is answered too,
  // although en_words has no row for it.
  auto map = b.call("idea_map", Json{{"id", "eat"}});
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ((*map)["lang"], "ja");
  EXPECT_EQ((*map)["center"]["id"], "eat");
  EXPECT_EQ((*b.call("idea_map", Json{{"id", "eat"}, {"lang", "en"}}))["lang"], "en");
  EXPECT_EQ(b.status("idea_map", Json{{"id", "nothing"}}), "這個字還沒有關聯圖");
  // The pick is not fixed, so only the presence of an id can be checked.
  EXPECT_TRUE(b.call("idea_random")->contains("id"));
  EXPECT_TRUE(b.events().empty());
}

}  // namespace
