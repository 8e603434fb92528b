// The import drivers: a user's archive (one transaction, progress, priorities, concurrent lookups)
// and the shipped archives (the per-start state table, updates that keep the user's settings, and
// failures that leave everything in place).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/system.h"
#include "engine/db/database.h"
#include "support/store_fixture.h"

namespace {

using common::Json;
using kvtest::query;
using kvtest::query_value;
using kvtest::YomitanArchive;
using Rows = std::vector<std::vector<std::string>>;
namespace fs = std::filesystem;

Json term_rows(const std::string& prefix, int n) {
  Json rows = Json::array();
  for (int i = 0; i < n; ++i) {
    rows.push_back(Json::array({fmt::format("{}{}", prefix, i), "よみ", "n", "", i, Json::array({"meaning"}), i, ""}));
  }
  return rows;
}

int64_t count(kvtest::Store& s, const char* table) { return std::stoll(query_value(s.engine(), fmt::format("SELECT COUNT(*) FROM {}", table))); }

TEST(ImportDictionary, FailureInTheThirdBankLeavesNoRowsAtAll) {
  kvtest::Store store;
  std::vector<uint32_t> done;
  auto path = store.write(YomitanArchive("Broken")
                              .index("tagMeta", Json::parse(R"({"n":{"category":"pos"}})"))
                              .bank("term_bank_1.json", term_rows("a", 10))
                              .bank("term_meta_bank_1.json", Json::parse(R"([["a0","freq",1]])"))
                              .member("kanji_bank_1.json", R"([["日","","","",[],{}], "oops"])")
                              .bank("term_bank_2.json", term_rows("b", 10)));
  auto r = store.engine().import_dictionary(path, [&](uint32_t d, uint32_t) { done.push_back(d); });
  ASSERT_FALSE(r);
  EXPECT_EQ(common::error_text(r.error()), "kanji bank row is not an array");
  EXPECT_EQ(done, (std::vector<uint32_t>{1, 2}));
  for (const char* table : {"dictionaries", "terms", "term_meta", "tags", "kanji", "kanji_meta"}) {
    EXPECT_EQ(count(store, table), 0) << table;
  }
  EXPECT_TRUE(store.engine().enabled_dictionaries().empty());
}

// Bank files are read ahead of the rows being written: a failure in the first one ends the import
// while the next one, larger than what is read ahead, is still being read.
TEST(ImportDictionary, FailureWhileTheNextBankIsReadAhead) {
  kvtest::Store store;
  Json first = term_rows("a", 100);
  first.push_back("oops");
  auto path = store.write(YomitanArchive("Ahead")
                              .bank("term_bank_1.json", first)
                              .bank("term_bank_2.json", term_rows("b", 17000))
                              .bank("term_bank_3.json", term_rows("c", 10)));
  std::vector<uint32_t> done;
  auto r = store.engine().import_dictionary(path, [&](uint32_t d, uint32_t) { done.push_back(d); });
  ASSERT_FALSE(r);
  EXPECT_EQ(common::error_text(r.error()), "term bank row is not an array");
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(count(store, "terms"), 0);
  EXPECT_EQ(count(store, "dictionaries"), 0);

  // The same archive without the broken row goes in whole, in bank order.
  first.erase(first.end() - 1);
  auto whole = store.write(YomitanArchive("Ahead")
                               .bank("term_bank_1.json", first)
                               .bank("term_bank_2.json", term_rows("b", 17000))
                               .bank("term_bank_3.json", term_rows("c", 10)),
                           "whole.zip");
  auto ok = store.engine().import_dictionary(whole, nullptr);
  ASSERT_TRUE(ok) << common::error_text(ok.error());
  EXPECT_EQ(ok->term_count, 17110u);
  EXPECT_EQ(query(store.engine(), "SELECT expression FROM terms WHERE id IN (SELECT min(id) FROM terms UNION ALL "
                                  "SELECT max(id) FROM terms)"),
            (Rows{{"a0"}, {"c9"}}));
}

TEST(ImportDictionary, NewDictionariesGoOnTopOfTheCurrentOrder) {
  kvtest::Store store;
  auto a = store.import(YomitanArchive("A"), "a.zip");
  auto b = store.import(YomitanArchive("B"), "b.zip");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(query(store.engine(), "SELECT title, priority, enabled FROM dictionaries ORDER BY id"),
            (Rows{{"A", "1", "1"}, {"B", "2", "1"}}));
  ASSERT_TRUE(store.engine().set_dictionary_order({b->dictionary_id, a->dictionary_id}));
  ASSERT_TRUE(store.engine().set_dictionary_order({a->dictionary_id}));  // A: 1 → only A renumbered
  auto c = store.import(YomitanArchive("C"), "c.zip");
  ASSERT_TRUE(c);
  EXPECT_EQ(query_value(store.engine(), "SELECT priority FROM dictionaries WHERE title = 'C'"), "3");
  auto dicts = store.engine().enabled_dictionaries();
  ASSERT_EQ(dicts.size(), 3u);
  EXPECT_EQ(dicts[0].title, "C");
  EXPECT_EQ(dicts[0].id, c->dictionary_id);
}

TEST(ImportDictionary, LookupsOnTheEngineConnectionGoOnDuringAnImport) {
  kvtest::Store store;
  ASSERT_TRUE(store.import(YomitanArchive("Old").bank("term_bank_1.json", term_rows("o", 3)), "old.zip"));
  auto path = store.write(YomitanArchive("New")
                              .bank("term_bank_1.json", term_rows("n", 50))
                              .bank("term_bank_2.json", term_rows("m", 50)),
                          "new.zip");
  int checks = 0;
  auto r = store.engine().import_dictionary(path, [&](uint32_t, uint32_t) {
    // The import holds its write transaction now; the engine's own connection still reads,
    // and sees the last committed state.
    auto list = store.engine().list_dictionaries();
    ASSERT_TRUE(list) << common::error_text(list.error());
    EXPECT_EQ(list->size(), 1u);
    EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM terms"), "3");
    auto meta = store.engine().meta_get("schema_version");
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, "1");
    ++checks;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(r->term_count, 100u);
  EXPECT_EQ(store.engine().enabled_dictionaries().size(), 2u);

  // The same from another thread while the import runs on this one.
  std::atomic<bool> importing{true};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (importing) {
      auto list = store.engine().list_dictionaries();
      EXPECT_TRUE(list);
      ++reads;
    }
  });
  auto big = store.write(YomitanArchive("Big").bank("term_bank_1.json", term_rows("g", 3000)), "big.zip");
  auto rb = store.engine().import_dictionary(big, nullptr);
  importing = false;
  reader.join();
  ASSERT_TRUE(rb) << common::error_text(rb.error());
  EXPECT_GT(reads.load(), 0);
}

// A large import drops the indexes of the tables it fills and builds them again before its commit:
// afterwards the schema is exactly what it was and the indexes answer lookups; a large import that
// fails keeps them too, since its transaction is rolled back with them.
TEST(ImportDictionary, LargeImportsLeaveTheIndexesAsTheyWere) {
  kvtest::Store store;
  const char* const schema = "SELECT name || ':' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";
  const auto before = query(store.engine(), schema);
  ASSERT_EQ(before.size(), 6u);
  const auto initial_terms_index_rows =
      query_value(store.engine(), "SELECT group_concat(rowid) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'terms'");

  auto big = store.write(YomitanArchive("Big")
                             .bank("term_bank_1.json", term_rows("a", 2500))
                             .bank("term_meta_bank_1.json", Json::parse(R"([["a1","freq",1],["a2","freq",2]])"))
                             .bank("term_bank_2.json", term_rows("b", 2500)),
                         "big.zip");
  auto r = store.engine().import_dictionary(big, nullptr);
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ(r->term_count, 5000u);
  EXPECT_EQ(query(store.engine(), schema), before);
  // An index built again gets a new row in sqlite_master; one kept up to date keeps its row.
  const char* const terms_index_rows = "SELECT group_concat(rowid) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'terms'";
  const auto rebuilt = query_value(store.engine(), terms_index_rows);
  EXPECT_NE(rebuilt, initial_terms_index_rows);
  {
    // A table created now takes the highest row of sqlite_master, so that an index built again
    // after it could not get back the row it had.
    auto db = engine::db::open(store.db_path());
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("CREATE TABLE later (x)"));
  }
  EXPECT_EQ(query_value(store.engine(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query_value(store.engine(), "SELECT count(*) FROM terms INDEXED BY idx_terms_dict_expression "
                                        "WHERE dict = 1 AND expression = 'b42'"),
            "1");
  EXPECT_EQ(query_value(store.engine(), "SELECT count(*) FROM terms INDEXED BY idx_terms_dict_reading "
                                        "WHERE dict = 1 AND reading = 'よみ'"),
            "5000");

  // Into a table that holds more rows than it adds, an import keeps the indexes up to date, and
  // the rows it adds are found through them.
  auto small = store.write(YomitanArchive("Small").bank("term_bank_1.json", term_rows("s", 2500)), "small.zip");
  ASSERT_TRUE(store.engine().import_dictionary(small, nullptr));
  EXPECT_EQ(query(store.engine(), schema), before);
  EXPECT_EQ(query_value(store.engine(), terms_index_rows), rebuilt);
  EXPECT_EQ(query_value(store.engine(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query_value(store.engine(), "SELECT count(*) FROM terms INDEXED BY idx_terms_dict_expression "
                                        "WHERE dict = 2 AND expression = 's2499'"),
            "1");

  auto broken = store.write(YomitanArchive("Broken")
                                .bank("term_bank_1.json", term_rows("c", 3000))
                                .member("term_bank_2.json", R"([["x","x","","",0,[],0,""], 5])"),
                            "broken.zip");
  ASSERT_FALSE(store.engine().import_dictionary(broken, nullptr));
  EXPECT_EQ(query(store.engine(), schema), before);
  EXPECT_EQ(count(store, "terms"), 7500);
  EXPECT_EQ(query_value(store.engine(), "PRAGMA integrity_check"), "ok");
}

// The write-ahead log holds a whole import's transaction; it must not stay on disk afterwards, nor
// after a new revision replaces a dictionary or a dictionary is deleted, while the engine's own
// connection stays open (the log is only removed when the last connection closes).
TEST(ImportDictionary, WriteAheadLogIsGivenBackAfterLargeWrites) {
  kvtest::Store store;
  const fs::path wal = store.db_path().string() + "-wal";
  // The import writes megabytes; the keys of the shipped archive written after it a few pages.
  auto wal_size = [&] { return fs::exists(wal) && fs::file_size(wal) > 64 * 1024 ? fs::file_size(wal) : 0; };
  fs::create_directories(store.dir() / "dictionaries");
  auto v1 = YomitanArchive("Large", "1").bank("term_bank_1.json", term_rows("a", 20000)).write(store.dir() / "dictionaries" / "large.zip");
  ASSERT_TRUE(store.engine().import_bundled_dictionary({v1}, nullptr));
  EXPECT_EQ(count(store, "terms"), 20000);
  EXPECT_EQ(wal_size(), 0u);
  auto v2 = YomitanArchive("Large", "2").bank("term_bank_1.json", term_rows("b", 20000)).write(store.dir() / "dictionaries" / "large.zip");
  ASSERT_TRUE(store.engine().import_bundled_dictionary({v2}, nullptr));
  EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM terms WHERE expression LIKE 'b%'"), "20000");
  EXPECT_EQ(count(store, "terms"), 20000);  // the replaced revision's rows went by cascade
  EXPECT_EQ(wal_size(), 0u);
  ASSERT_TRUE(store.engine().delete_dictionary(std::stoll(query_value(store.engine(), "SELECT id FROM dictionaries"))));
  EXPECT_EQ(count(store, "terms"), 0);
  EXPECT_EQ(wal_size(), 0u);
  // Any later write grows the log again, but a checkpoint shrinks it to the limit at most.
  EXPECT_EQ(query_value(store.engine(), "PRAGMA journal_size_limit"), std::to_string(engine::db::kJournalSizeLimit));
}

// ---- shipped archives ----

struct Shipped {
  kvtest::Store store;
  std::vector<std::string> progress;

  fs::path ship(const YomitanArchive& a, const std::string& file) {
    fs::create_directories(store.dir() / "dictionaries");
    return a.write(store.dir() / "dictionaries" / file);
  }
  std::vector<engine::import::ImportSummary> run(const std::vector<fs::path>& paths,
                                                  const std::vector<size_t>& order = {}) {
    auto r = store.engine().import_bundled_dictionary(
        paths, [&](const std::string& title, uint32_t d, uint32_t t) { progress.push_back(fmt::format("{} {}/{}", title, d, t)); },
        order);
    EXPECT_TRUE(r) << common::error_text(r.error());
    return r ? *r : std::vector<engine::import::ImportSummary>{};
  }
  std::optional<std::string> meta(const std::string& key) { return *store.engine().meta_get(key); }
};

TEST(ImportBundled, TheSixStatesOfAShippedArchive) {
  enum Row { None, Present };
  struct Case {
    const char* what;
    std::optional<std::string> first_key;  // "bundled:" key before the start
    std::optional<std::string> second_key;  // "bundled-rev:" key before the start
    Row row;                                // a dictionary with the archive's title before the start
    bool imports;
    const char* after;  // title, revision, priority, enabled, term_count of the row afterwards ("" = none)
  } cases[] = {
      {"new archive", std::nullopt, std::nullopt, None, true, "Ship|r2|2|1|2"},
      {"adopt a user's import", std::nullopt, "zz", Present, false, "Ship|r1|7|0|1"},
      {"revision key missing", "Ship", std::nullopt, None, false, ""},
      {"current revision", "Ship", "r2", Present, false, "Ship|r1|7|0|1"},
      {"new revision", "Ship", "r1", Present, true, "Ship|r2|7|0|2"},
      {"new revision, user deleted it", "Ship", "r1", None, true, "Ship|r2|2|1|2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shipped s;
    auto& e = s.store.engine();
    // Another dictionary so that priorities are visible.
    ASSERT_TRUE(s.store.import(YomitanArchive("Other"), "other.zip"));
    if (c.row == Present) {
      auto old = s.store.import(YomitanArchive("Ship", "r1").bank("term_bank_1.json", term_rows("old", 1)), "user.zip");
      ASSERT_TRUE(old);
      ASSERT_TRUE(e.set_dictionary_enabled(old->dictionary_id, false));
      ASSERT_TRUE(query(e, fmt::format("UPDATE dictionaries SET priority = 7 WHERE id = {}", old->dictionary_id)).empty());
    }
    if (c.first_key) ASSERT_TRUE(e.meta_set("bundled:ship.zip", *c.first_key));
    if (c.second_key) ASSERT_TRUE(e.meta_set("bundled-rev:ship.zip", *c.second_key));

    auto path = s.ship(YomitanArchive("Ship", "r2").bank("term_bank_1.json", term_rows("new", 2)), "ship.zip");
    auto imported = s.run({path});
    ASSERT_EQ(imported.size(), c.imports ? 1u : 0u);
    EXPECT_EQ(s.progress.size(), c.imports ? 1u : 0u);
    if (c.imports) EXPECT_EQ(s.progress[0], "Ship 1/1");

    auto rows = query(e, "SELECT title, revision, priority, enabled, term_count FROM dictionaries WHERE title = 'Ship'");
    std::string after = rows.empty() ? "" : fmt::format("{}", fmt::join(rows[0], "|"));
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(s.meta("bundled:ship.zip").has_value(), true);
    EXPECT_EQ(s.meta("bundled-rev:ship.zip"), std::string("r2"));
    // Terms of an old revision never outlive it.
    if (c.imports) EXPECT_EQ(query_value(e, "SELECT COUNT(*) FROM terms WHERE expression LIKE 'old%'"), "0");
    // The in-memory list matches the table.
    auto listed = query(e, "SELECT id FROM dictionaries WHERE enabled = 1 ORDER BY priority DESC");
    auto dicts = e.enabled_dictionaries();
    ASSERT_EQ(dicts.size(), listed.size());
    for (size_t i = 0; i < dicts.size(); ++i) EXPECT_EQ(std::to_string(dicts[i].id), listed[i][0]);

    // A second start finds everything current.
    s.progress.clear();
    EXPECT_TRUE(s.run({path}).empty());
    EXPECT_TRUE(s.progress.empty());
  }
}

TEST(ImportBundled, AFailedUpdateKeepsTheOldDictionaryAndIsRetried) {
  Shipped s;
  auto& e = s.store.engine();
  auto v1 = s.ship(YomitanArchive("Ship", "1").bank("term_bank_1.json", term_rows("v1-", 3)), "ship.zip");
  ASSERT_EQ(s.run({v1}).size(), 1u);
  ASSERT_TRUE(s.store.import(YomitanArchive("Mine"), "mine.zip"));
  int64_t old_id = std::stoll(query_value(e, "SELECT id FROM dictionaries WHERE title = 'Ship'"));
  ASSERT_TRUE(e.set_dictionary_enabled(old_id, false));
  ASSERT_TRUE(e.set_dictionary_order({old_id}));  // priority 1

  // Revision 2 breaks in its second bank, and another archive follows it.
  auto broken = s.ship(YomitanArchive("Ship", "2")
                           .bank("term_bank_1.json", term_rows("v2-", 3))
                           .member("term_bank_2.json", "[1]"),
                       "ship.zip");
  auto extra = s.ship(YomitanArchive("Extra").bank("term_bank_1.json", term_rows("x", 1)), "extra.zip");
  auto imported = s.run({broken, extra});
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].title, "Extra");
  EXPECT_EQ(query(e, "SELECT id, revision, enabled, priority, term_count FROM dictionaries WHERE title = 'Ship'"),
            (Rows{{std::to_string(old_id), "1", "0", "1", "3"}}));
  EXPECT_EQ(query_value(e, "SELECT COUNT(*) FROM terms WHERE expression LIKE 'v1-%'"), "3");
  EXPECT_EQ(s.meta("bundled-rev:ship.zip"), std::string("1"));

  // Fixed at the next start: the update lands with the user's settings.
  auto fixed = s.ship(YomitanArchive("Ship", "2").bank("term_bank_1.json", term_rows("v2-", 4)), "ship.zip");
  imported = s.run({fixed, extra});
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(query(e, "SELECT revision, enabled, priority, term_count FROM dictionaries WHERE title = 'Ship'"),
            (Rows{{"2", "0", "1", "4"}}));
  EXPECT_EQ(query_value(e, "SELECT COUNT(*) FROM terms WHERE expression LIKE 'v1-%'"), "0");
  EXPECT_EQ(s.meta("bundled-rev:ship.zip"), std::string("2"));
}

TEST(ImportBundled, OneBadArchiveDoesNotStopTheOthers) {
  Shipped s;
  auto& e = s.store.engine();
  auto bad = s.ship(YomitanArchive("Bad").member("term_bank_1.json", "{"), "bad.zip");
  auto unreadable = s.store.dir() / "dictionaries" / "garbage.zip";
  ASSERT_TRUE(common::write_file_atomic(unreadable, "not a zip"));
  auto good = s.ship(YomitanArchive("Good").bank("term_bank_1.json", term_rows("g", 2)), "good.zip");
  auto imported = s.run({bad, unreadable, good, s.store.dir() / "dictionaries" / ""});
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].title, "Good");
  EXPECT_FALSE(s.meta("bundled:bad.zip"));
  EXPECT_FALSE(s.meta("bundled:garbage.zip"));

  // Tried again at the next start, and imported once fixed.
  s.ship(YomitanArchive("Bad").bank("term_bank_1.json", term_rows("b", 1)), "bad.zip");
  imported = s.run({bad, unreadable, good});
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].title, "Bad");
  EXPECT_EQ(query_value(e, "SELECT COUNT(*) FROM dictionaries"), "2");
}

// Imported in another order than their priorities: the new ones end with their priorities in the
// list's order; an update keeps the priority the user gave it.
TEST(ImportBundled, ImportOrderAndPriorityOrder) {
  Shipped s;
  auto& e = s.store.engine();
  ASSERT_TRUE(s.store.import(YomitanArchive("User").bank("term_bank_1.json", term_rows("u", 1)), "user.zip"));
  const std::vector<fs::path> list = {
      s.ship(YomitanArchive("Kanji", "r1").bank("term_bank_1.json", term_rows("k", 1)), "kanji.zip"),
      s.ship(YomitanArchive("Names", "r1").bank("term_bank_1.json", term_rows("n", 1)), "names.zip"),
      s.ship(YomitanArchive("Words", "r1").bank("term_bank_1.json", term_rows("w", 1)), "words.zip"),
  };
  auto imported = s.run(list, {2, 1, 0});
  EXPECT_EQ(s.progress, (std::vector<std::string>{"Words 1/1", "Names 1/1", "Kanji 1/1"}));
  ASSERT_EQ(imported.size(), 3u);  // in the list's order
  EXPECT_EQ(imported[0].title, "Kanji");
  EXPECT_EQ(imported[2].title, "Words");
  const auto by_priority = [&] {
    return kvtest::query(e, "SELECT title, priority FROM dictionaries ORDER BY priority");
  };
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(by_priority(), (Rows{{"User", "1"}, {"Kanji", "2"}, {"Names", "3"}, {"Words", "4"}}));
  // The enabled list follows at once.
  EXPECT_EQ(e.enabled_dictionaries().front().title, "Words");

  // A new revision of the names, which the user had put lowest, keeps that place.
  const auto id = [&](const char* title) {
    return std::stoll(query_value(e, fmt::format("SELECT id FROM dictionaries WHERE title = '{}'", title)));
  };
  ASSERT_TRUE(e.set_dictionary_order({id("Words"), id("Kanji"), id("User"), id("Names")}));
  s.ship(YomitanArchive("Names", "r2").bank("term_bank_1.json", term_rows("n", 2)), "names.zip");
  s.ship(YomitanArchive("Words", "r2").bank("term_bank_1.json", term_rows("w", 2)), "words.zip");
  ASSERT_EQ(s.run(list, {2, 1, 0}).size(), 2u);
  EXPECT_EQ(by_priority(), (Rows{{"Names", "1"}, {"User", "2"}, {"Kanji", "3"}, {"Words", "4"}}));
}

// A database that an earlier version left with its shipped dictionaries out of their archives'
// order (a first start cut short: the words below the names) is put back in that order once; the
// user's own dictionary keeps its priority, and an order the user sets afterwards stays.
TEST(ImportBundled, AnOrderLeftWrongByAnEarlierVersionIsMendedOnce) {
  Shipped s;
  auto& e = s.store.engine();
  const std::vector<fs::path> list = {
      s.ship(YomitanArchive("Kanji", "r1").bank("term_bank_1.json", term_rows("k", 1)), "kanji.zip"),
      s.ship(YomitanArchive("Names", "r1").bank("term_bank_1.json", term_rows("n", 1)), "names.zip"),
      s.ship(YomitanArchive("Words", "r1").bank("term_bank_1.json", term_rows("w", 1)), "words.zip"),
  };
  ASSERT_EQ(s.run(list, {2, 1, 0}).size(), 3u);
  ASSERT_TRUE(s.store.import(YomitanArchive("User").bank("term_bank_1.json", term_rows("u", 1)), "user.zip"));
  const auto by_priority = [&] { return query(e, "SELECT title, priority FROM dictionaries ORDER BY priority"); };
  ASSERT_EQ(by_priority(), (Rows{{"Kanji", "1"}, {"Names", "2"}, {"Words", "3"}, {"User", "4"}}));

  // As an earlier version left it: the words imported first kept priority 1.
  ASSERT_TRUE(query(e, "UPDATE dictionaries SET priority = CASE title WHEN 'Words' THEN 1 WHEN 'Kanji' THEN 2 "
                       "WHEN 'Names' THEN 3 ELSE priority END").empty());
  ASSERT_TRUE(query(e, "DELETE FROM meta WHERE key = 'bundled-order'").empty());
  EXPECT_TRUE(s.run(list, {2, 1, 0}).empty());
  EXPECT_EQ(by_priority(), (Rows{{"Kanji", "1"}, {"Names", "2"}, {"Words", "3"}, {"User", "4"}}));
  EXPECT_EQ(e.enabled_dictionaries().front().title, "User");

  // The user's own order is theirs to keep.
  const auto id = [&](const char* title) {
    return std::stoll(query_value(e, fmt::format("SELECT id FROM dictionaries WHERE title = '{}'", title)));
  };
  ASSERT_TRUE(e.set_dictionary_order({id("User"), id("Kanji"), id("Words"), id("Names")}));
  EXPECT_TRUE(s.run(list, {2, 1, 0}).empty());
  EXPECT_EQ(by_priority(), (Rows{{"Names", "1"}, {"Words", "2"}, {"Kanji", "3"}, {"User", "4"}}));
}

// A shipped archive new in a later version goes below the shipped dictionaries of the archives
// after its own, not on top of them.
TEST(ImportBundled, ANewArchiveTakesItsPlaceAmongTheShippedOnes) {
  Shipped s;
  auto& e = s.store.engine();
  auto kanji = s.ship(YomitanArchive("Kanji").bank("term_bank_1.json", term_rows("k", 1)), "kanji.zip");
  auto words = s.ship(YomitanArchive("Words").bank("term_bank_1.json", term_rows("w", 1)), "words.zip");
  ASSERT_EQ(s.run({kanji, words}).size(), 2u);
  auto names = s.ship(YomitanArchive("Names").bank("term_bank_1.json", term_rows("n", 1)), "names.zip");
  auto extra = s.ship(YomitanArchive("Extra").bank("term_bank_1.json", term_rows("x", 1)), "extra.zip");
  ASSERT_EQ(s.run({kanji, names, words, extra}).size(), 2u);
  EXPECT_EQ(query(e, "SELECT title, priority FROM dictionaries ORDER BY priority"),
            (Rows{{"Kanji", "1"}, {"Names", "2"}, {"Words", "3"}, {"Extra", "4"}}));
}

TEST(ImportBundled, SameTitleAndMissingRevision) {
  Shipped s;
  auto& e = s.store.engine();
  auto first = s.ship(YomitanArchive("Same").bank("term_bank_1.json", term_rows("a", 1)), "one.zip");
  auto second = s.ship(YomitanArchive("Same", "5"), "two.zip");
  auto imported = s.run({first, second});
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(s.meta("bundled-rev:one.zip"), std::string(""));
  EXPECT_EQ(s.meta("bundled:two.zip"), std::string("Same"));  // adopted onto the first's row
  EXPECT_EQ(query_value(e, "SELECT COUNT(*) FROM dictionaries"), "1");

  // Without a revision the archive is never updated: the empty texts compare equal.
  s.ship(YomitanArchive("Same").bank("term_bank_1.json", term_rows("changed", 5)), "one.zip");
  EXPECT_TRUE(s.run({first}).empty());
  EXPECT_EQ(query_value(e, "SELECT term_count FROM dictionaries"), "1");
}

}  // namespace
