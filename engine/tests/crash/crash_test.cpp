// Crash consistency of the engine's stores: a child process is killed with SIGKILL at a random
// moment of a dictionary import, of a burst of history records and of a sync apply. After every
// kill the database passes SQLite's integrity check, the import is there whole or not at all,
// every record the child saw committed is there, and the sync batch is applied whole (with its
// cursor) or not at all.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "common/log.h"
#include "common/sqlite.h"
#include "crash/harness.h"
#include "engine/db/database.h"
#include "engine/engine.h"
#include "engine/history/history.h"
#include "support/yomitan_fixture.h"

namespace {

namespace fs = std::filesystem;
using common::Json;
using crashtest::Reporter;
using engine::history::History;

constexpr int kTrials = 20;

// One integer from a query on a fresh connection.
int64_t scalar(common::sql::Database& db, const std::string& sql) {
  // A failed query, or one without a row, fails the test and gives -1, a value no row count can
  // have.
  auto stmt = db.prepare_uncached(sql);
  EXPECT_TRUE(stmt) << sql << ": " << common::error_text(stmt.error());
  if (!stmt) return -1;
  auto row = stmt->step();
  EXPECT_TRUE(row && *row) << sql;
  if (!row || !*row) return -1;
  auto v = stmt->int64(0);
  return v ? *v : -1;
}

// SQLite answers with the single row "ok" for a sound database and with one row per problem
// otherwise. Problems and errors both end up in the returned string, so a comparison with "ok"
// shows the cause when it fails.
std::string integrity(common::sql::Database& db) {
  auto stmt = db.prepare_uncached("PRAGMA integrity_check");
  if (!stmt) return common::error_text(stmt.error());
  std::string out;
  while (true) {
    auto row = stmt->step();
    if (!row) return common::error_text(row.error());
    if (!*row) break;
    out += stmt->text(0).value_or("?");
  }
  return out;
}

// Returns null after recording the failure, so callers assert on the pointer before using it.
// Reading through a plain connection lets the tests count rows with their own SQL, apart from the
// engine's queries.
std::unique_ptr<common::sql::Database> open_raw(const fs::path& path) {
  auto db = common::sql::Database::open(path.string());
  EXPECT_TRUE(db) << common::error_text(db.error());
  return db ? std::move(*db) : nullptr;
}

// ---- dictionary import ----

constexpr int kTermBanks = 3;
constexpr int kTermsPerBank = 400;  // more than an import adds before it drops the terms indexes
constexpr int kKanji = 60;
constexpr int kMeta = 120;

// Builds the archive whose row counts the import test checks: 3 banks of 400 terms, 60 kanji, 120
// frequency rows and one tag.
kvtest::YomitanArchive crash_archive() {
  kvtest::YomitanArchive a("Crash dictionary", "r1");
  for (int b = 0; b < kTermBanks; ++b) {
    Json rows = Json::array();
    for (int i = 0; i < kTermsPerBank; ++i) {
      // Numbers run on across the banks, so no term appears twice: row 5 of the second bank is 1 *
      // 400 + 5 = 405.
      const int n = b * kTermsPerBank + i;
      rows.push_back(Json::array({"語" + std::to_string(n), "ご" + std::to_string(n), "n", "", n % 7,
                                  Json::array({"meaning " + std::to_string(n), Json{{"type", "text"}, {"text", "more"}}}),
                                  n, ""}));
    }
    a.bank("term_bank_" + std::to_string(b + 1) + ".json", rows);
  }
  Json kanji = Json::array(), meta = Json::array();
  for (int i = 0; i < kKanji; ++i)
    kanji.push_back(Json::array({"字" + std::to_string(i), "ジ", "あざ", "", Json::array({"letter"}), Json::object()}));
  for (int i = 0; i < kMeta; ++i) meta.push_back(Json::array({"語" + std::to_string(i), "freq", i}));
  a.bank("kanji_bank_1.json", kanji);
  a.bank("term_meta_bank_1.json", meta);
  a.bank("tag_bank_1.json", Json::array({Json::array({"n", "partOfSpeech", 0, "noun", 0})}));
  return a;
}

TEST(CrashImport, KilledImportLeavesTheWholeDictionaryOrNone) {
  common::log::set_filter("error");
  // The seed fixes the sequence of random numbers that the kill points are drawn from.
  std::mt19937_64 rng(crashtest::seed("import"));
  kvtest::TempDir dir;
  const fs::path archive = crash_archive().write(dir.path() / "crash.zip");

  // A database that already holds one dictionary, copied fresh for every trial.
  const fs::path base_db = dir.path() / "base" / "kivomar.db";
  int64_t base_terms = 0;
  {
    // The engine lives only inside this block. It has to be closed before `prepare` copies the
    // database, because only the main file is copied and not any journal file beside it.
    auto engine = engine::Engine::open_with(base_db, dir.path() / "none.db", std::nullopt);
    ASSERT_TRUE(engine) << common::error_text(engine.error());
    auto base = kvtest::YomitanArchive("Base", "1")
                    .bank("term_bank_1.json", Json::array({Json::array({"猫", "ねこ", "", "", 0, Json::array({"cat"}), 1, ""}),
                                                           Json::array({"犬", "いぬ", "", "", 0, Json::array({"dog"}), 2, ""})}))
                    .write(dir.path() / "base.zip");
    auto imported = (*engine)->import_dictionary(base, nullptr);
    ASSERT_TRUE(imported) << common::error_text(imported.error());
    base_terms = int64_t(imported->term_count);
  }

  // Every trial gets a folder of its own, so nothing a killed child leaves behind can reach the
  // next one. Trial -1 is the calibration run.
  auto prepare = [&](int trial) {
    const fs::path folder = dir.path() / ("trial" + std::to_string(trial));
    fs::create_directories(folder);
    fs::copy_file(base_db, folder / "kivomar.db", fs::copy_options::overwrite_existing);
    return folder / "kivomar.db";
  };
  auto work = [&](const fs::path& db) {
    // The path is captured by value, because the parameter `db` is gone by the time the child runs
    // the closure. The archive and the folder belong to the test and outlive it. The body uses
    // *engine right after the check, so it relies on `fail` not returning.
    return [&archive, db, &dir](Reporter& r) {
      auto engine = engine::Engine::open_with(db, dir.path() / "none.db", std::nullopt);
      if (!engine) r.fail(common::error_text(engine.error()));
      r.line("ready");
      auto summary = (*engine)->import_dictionary(archive, [&](uint32_t done, uint32_t) {
        r.line("bank " + std::to_string(done));
      });
      if (!summary) r.fail(common::error_text(summary.error()));
      // Sent only after the import has returned. The check for a lost import below depends on this
      // order.
      r.line("committed");
    };
  };

  // The length of a full run is measured first, as the kill points are chosen from it.
  const auto span = crashtest::calibrate(work(prepare(-1)));
  int whole = 0, none = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path db_path = prepare(trial);
    const auto t = crashtest::run_child(work(db_path), crashtest::kill_point(rng, span));
    // A kill is an expected end here; an error reported by the child is not, and stops the test.
    ASSERT_TRUE(t.error().empty()) << t.error();

    auto db = open_raw(db_path);
    ASSERT_TRUE(db);
    EXPECT_EQ(integrity(*db), "ok");
    // The indexes the import drops and builds again are there, whenever it was killed.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 6);
    // The dictionary that was there before must keep all its terms in either outcome.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM terms WHERE dict = (SELECT id FROM dictionaries WHERE title = 'Base')"),
              base_terms);
    // The row in `dictionaries` decides which outcome to expect, and every other table then has to
    // agree with it. A present row calls for 1200 terms, 60 kanji, 120 meta rows and 1 tag.
    const bool present = scalar(*db, "SELECT COUNT(*) FROM dictionaries WHERE title = 'Crash dictionary'") == 1;
    const std::string other = "(SELECT id FROM dictionaries WHERE title = 'Base')";
    if (present) {
      ++whole;
      EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM terms WHERE dict <> " + other), kTermBanks * kTermsPerBank);
      EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM kanji WHERE dict <> " + other), kKanji);
      EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM term_meta WHERE dict <> " + other), kMeta);
      EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM tags WHERE dict <> " + other), 1);
      EXPECT_EQ(scalar(*db, "SELECT term_count FROM dictionaries WHERE title = 'Crash dictionary'"),
                kTermBanks * kTermsPerBank);
    } else {
      ++none;
      // The reverse is allowed: a kill between the commit and the report leaves a whole dictionary
      // that was never reported.
      EXPECT_FALSE(t.reported("committed")) << "an import reported committed is gone";
      // Comparing with the id of Base also finds rows whose own dictionary row is missing. The
      // archive has no kanji_meta rows, but that table must be empty of strays too.
      for (const char* table : {"terms", "kanji", "term_meta", "tags", "kanji_meta"})
        EXPECT_EQ(scalar(*db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE dict <> " + other), 0) << table;
      EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM dictionaries"), 1);
    }
    // The checking connection is closed before the engine opens the same file and before the
    // folder is removed.
    db.reset();
    // The interrupted database takes the import afterwards (no stale lock, no half state).
    if (!present && trial % 4 == 0) {
      // Tried on every fourth trial at most, that is on 0, 4, 8, 12 and 16, when the kill left
      // nothing behind.
      auto engine = engine::Engine::open_with(db_path, dir.path() / "none.db", std::nullopt);
      ASSERT_TRUE(engine) << common::error_text(engine.error());
      auto again = (*engine)->import_dictionary(archive, nullptr);
      EXPECT_TRUE(again) << common::error_text(again.error());
    }
    fs::remove_all(db_path.parent_path());
  }
  // The split between whole and none is printed, not asserted, because it depends on where the
  // random kills fell.
  std::printf("[ crash    ] import: %d trials, %d whole, %d none (uninterrupted run %lld us)\n", kTrials, whole, none,
              (long long)span.count());
}

// The shipped dictionaries of a first start, imported in another order than their priorities (the
// words first). The process is stopped while any one of them is being imported, with SIGKILL or with
// SIGTERM (as a logout in the first seconds does): the dictionaries already in stand in the order of
// their archives, and the next start adds the rest in that order too.
TEST(CrashImport, AFirstStartStoppedAtAnyArchiveKeepsTheShippedOrder) {
  common::log::set_filter("error");
  kvtest::TempDir dir;
  const std::vector<std::string> titles = {"Frequencies", "Kanji", "Names", "Words"};  // lowest first
  // Indexes into `titles` and `archives`: Words comes in first, then Names, Frequencies and Kanji.
  const std::vector<size_t> import_order = {3, 2, 0, 1};
  std::vector<fs::path> archives;
  for (const std::string& title : titles) {
    kvtest::YomitanArchive a(title, "r1");
    // Two banks per archive, so that a progress call with one bank done falls in the middle of an
    // import and not at its end.
    for (int b = 1; b <= 2; ++b) {
      a.bank(fmt::format("term_bank_{}.json", b),
             Json::array({Json::array({fmt::format("{}{}", title, b), "よみ", "", "", 0, Json::array({"m"}), b, ""})}));
    }
    archives.push_back(a.write(dir.path() / (title + ".zip")));
  }
  const auto by_priority = [](common::sql::Database& db) {
    std::vector<std::string> out;
    auto stmt = db.prepare_uncached("SELECT title FROM dictionaries ORDER BY priority");
    EXPECT_TRUE(stmt);
    // A failed prepare skips the loop and gives an empty list, with the failure already recorded
    // above.
    while (stmt) {
      auto row = stmt->step();
      if (!row || !*row) break;
      out.push_back(stmt->text(0).value_or("?"));
    }
    return out;
  };

  for (const int signal : {SIGKILL, SIGTERM}) {
    for (size_t stop = 0; stop < import_order.size(); ++stop) {
      const std::string stopped_in = titles[import_order[stop]];
      SCOPED_TRACE(fmt::format("signal {}, stopped while importing {}", signal, stopped_in));
      const fs::path db_path = dir.path() / fmt::format("start-{}-{}", signal, stop) / "kivomar.db";
      const auto start = [&](bool stopped) {
        // `stopped` is a parameter of `start` and is gone when the closure runs, so it is copied;
        // the other names belong to the enclosing loops and are still alive then.
        return [&, stopped](Reporter& r) {
          auto engine = engine::Engine::open_with(db_path, dir.path() / "none.db", std::nullopt);
          if (!engine) r.fail(common::error_text(engine.error()));
          r.line("ready");
          auto imported = (*engine)->import_bundled_dictionary(
              archives,
              [&](const std::string& title, uint32_t done, uint32_t) {
                // The child signals itself at a fixed point, so this test needs no random kill
                // time and hits each archive in turn.
                if (stopped && title == stopped_in && done == 1) ::raise(signal);
              },
              import_order);
          if (!imported) r.fail(common::error_text(imported.error()));
        };
      };
      const auto first = crashtest::run_child(start(true), std::nullopt);
      ASSERT_TRUE(first.error().empty()) << first.error();
      // The body above never sends this line itself. It must be absent from a stopped run, and the
      // second run, which is not stopped, must have it.
      ASSERT_FALSE(first.reported("done"));
      {
        auto db = open_raw(db_path);
        ASSERT_TRUE(db);
        EXPECT_EQ(integrity(*db), "ok");
        std::vector<std::string> expected;
        for (const std::string& title : titles) {
          // Collects the archives imported before the stop, in the order of `titles`. With stop =
          // 2, Words and Names are in, and the expected list is Names, Words; with stop = 0 it is
          // empty.
          for (size_t k = 0; k < stop; ++k)
            if (titles[import_order[k]] == title) expected.push_back(title);
        }
        EXPECT_EQ(by_priority(*db), expected);
      }
      // The second start gets the same archives and the same database. Comparing with the full
      // list of titles shows that the missing ones were added in their places and that none was
      // added twice.
      const auto next = crashtest::run_child(start(false), std::nullopt);
      ASSERT_TRUE(next.reported("done")) << next.error();
      auto db = open_raw(db_path);
      ASSERT_TRUE(db);
      EXPECT_EQ(integrity(*db), "ok");
      EXPECT_EQ(by_priority(*db), titles);
    }
  }
}

// ---- burst of history records ----

engine::history::LookupRecord lookup(std::string word) {
  // Everything but the word is the same in each record, so a test tells its records apart by the
  // word alone.
  engine::history::LookupRecord r;
  r.lang = "ja";
  r.word = std::move(word);
  r.reading = "よみ";
  r.gloss = "a gloss";
  r.context = "文脈の文";
  r.examples = {{"例文です", "an example", "例"}};
  return r;
}

TEST(CrashHistory, EveryReportedRecordSurvivesAKill) {
  common::log::set_filter("error");
  std::mt19937_64 rng(crashtest::seed("history burst"));
  kvtest::TempDir dir;
  const fs::path path = dir.path() / "history.db";
  // Creates the database before any child runs. The handle is a temporary, closed at the end of
  // the statement, so no connection of the parent is open while a child writes.
  ASSERT_TRUE(History::open(path));
  constexpr int kBurst = 30;

  std::vector<std::string> committed;  // every word reported committed, over all trials
  // Together these bound the count of 猫: reported records are the least it can be, and each kill
  // may add one that was committed but not reported.
  int64_t cat_committed = 0, cat_in_flight = 0;
  // The same database is used by all trials, so each check covers the records of the earlier
  // trials too.
  auto work = [&path](int trial) {
    return [&path, trial](Reporter& r) {
      auto history = History::open(path);
      if (!history) r.fail(common::error_text(history.error()));
      r.line("ready");
      for (int i = 0; i < kBurst; ++i) {
        // Trial and index make the word unique: 語3-4 is record 4 of trial 3.
        const std::string word = "語" + std::to_string(trial) + "-" + std::to_string(i);
        auto a = (*history)->record(lookup(word), 1'700'000'000 + i);
        if (!a) r.fail(common::error_text(a.error()));
        // Sent after `record` has returned, so a word on this list must be found in the database
        // whatever happens next.
        r.line("word " + word);
        // The same word every time, so one row is updated again and again and its count shows how
        // many records went in.
        auto b = (*history)->record(lookup("猫"), 1'700'000'000 + i);
        if (!b) r.fail(common::error_text(b.error()));
        r.line("cat");
      }
    };
  };

  const auto span = crashtest::calibrate(work(-1));
  {
    auto db = open_raw(path);
    // The calibration gives back only a duration and no lines, so its records are taken from the
    // database and from the known words. Its trial number is -1, which makes the words 語-1-0 to
    // 語-1-29.
    cat_committed = scalar(*db, "SELECT count FROM history WHERE word = '猫'");
    for (int i = 0; i < kBurst; ++i) committed.push_back("語-1-" + std::to_string(i));
  }
  int killed = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const auto t = crashtest::run_child(work(trial), crashtest::kill_point(rng, span));
    ASSERT_TRUE(t.error().empty()) << t.error();
    // A child that finishes before its kill time does not count as killed.
    killed += t.killed;
    for (const auto& line : t.lines) {
      // The five characters of "word " are cut off, which leaves the word exactly as it was
      // recorded.
      if (line.rfind("word ", 0) == 0) committed.push_back(line.substr(5));
      if (line == "cat") ++cat_committed;
    }
    if (t.killed) ++cat_in_flight;  // a record that committed but was not reported yet

    auto db = open_raw(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(integrity(*db), "ok");
    auto stmt = db->prepare_uncached("SELECT COUNT(*) FROM history WHERE lang = 'ja' AND word = ?1 AND deleted_at IS NULL");
    ASSERT_TRUE(stmt);
    for (const auto& word : committed) {
      // SQLite takes new bindings only after a reset of a statement that has been stepped.
      stmt->reset();
      ASSERT_TRUE(stmt->bind_all(word));
      ASSERT_TRUE(stmt->step().value_or(false));
      // Exactly one live row: zero means a lost record, two a doubled one.
      ASSERT_EQ(stmt->int64(0).value_or(0), 1) << "reported record lost: " << word;
    }
    const int64_t cats = scalar(*db, "SELECT count FROM history WHERE word = '猫'");
    // Say the calibration left 30 and trial 0 reports 7 before its kill: the count must be 37 or
    // 38. If trial 1 is killed after 5 more, it must lie between 42 and 44, since two kills may
    // each hide one record.
    EXPECT_GE(cats, cat_committed);
    EXPECT_LE(cats, cat_committed + cat_in_flight);
    // Every row's examples column still reads as JSON.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM history WHERE json_valid(examples) = 0"), 0);
  }
  std::printf("[ crash    ] history burst: %d trials, %d killed mid-burst, %zu records checked (uninterrupted run %lld us)\n",
              kTrials, killed, committed.size(), (long long)span.count());
}

// ---- sync apply ----

constexpr int kSyncItems = 100, kSyncReviews = 40, kSyncFolders = 2, kSyncMembers = 10;

// The trial number is part of every word and folder uid, so the rows of one batch can be counted
// apart from those of all the others. Reviews and folder members use the words of the first items,
// and both folders hold the same ten words, which makes 20 member rows.
engine::sync_store::SyncBatch received_batch(int trial) {
  engine::sync_store::SyncBatch batch;
  const std::string tag = std::to_string(trial);
  for (int i = 0; i < kSyncItems; ++i) {
    engine::sync_store::SyncItem item;
    item.lang = "ja";
    item.word = "同期" + tag + "-" + std::to_string(i);
    item.reading = "どうき";
    item.gloss = "synced";
    item.examples = {{"文", "sentence", "文"}};
    item.count = 3;
    item.first_at = 1'700'000'000;
    item.last_at = 1'700'000'100;
    item.updated_at = 1'700'000'100;
    batch.items.push_back(std::move(item));
  }
  for (int i = 0; i < kSyncReviews; ++i) {
    // The last group is two numbers of six digits: trial 3, review 7 gives 000103000007. Adding
    // 100 keeps the calibration's trial -1 positive, so it becomes 000099 and has no minus sign.
    batch.reviews.push_back({"00000000-0000-4000-8000-" + fmt::format("{:06}{:06}", trial + 100, i), "ja",
                             "同期" + tag + "-" + std::to_string(i), "どうき", 3, "review", 1'700'000'050, 900, "other"});
  }
  for (int f = 0; f < kSyncFolders; ++f) {
    const std::string uid = "folder-" + tag + "-" + std::to_string(f);
    batch.folders.push_back({uid, "資料夾 " + tag + "-" + std::to_string(f), 1'700'000'000, std::nullopt, 1'700'000'001, 1});
    for (int i = 0; i < kSyncMembers; ++i)
      batch.folder_words.push_back(
          {uid, "ja", "同期" + tag + "-" + std::to_string(i), "どうき", 1'700'000'002, std::nullopt, 1'700'000'003, 2});
  }
  return batch;
}

TEST(CrashSync, KilledApplyLeavesTheWholeBatchWithItsCursorOrNone) {
  common::log::set_filter("error");
  std::mt19937_64 rng(crashtest::seed("sync apply"));
  kvtest::TempDir dir;
  const fs::path path = dir.path() / "history.db";
  {
    auto history = History::open(path);
    ASSERT_TRUE(history);
    // Local words 0 to 49. Each trial records one of them again, as trial numbers end at 19, so
    // the change it sends is to a word already in the history.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE((*history)->record(lookup("ローカル" + std::to_string(i)), 1'700'000'000));
  }

  auto work = [&path](int trial, engine::sync_store::Cursor cursor) {
    // The cursor is copied into the closure because the parameter is gone when the child runs.
    return [&path, trial, cursor](Reporter& r) {
      auto history = History::open(path);
      if (!history) r.fail(common::error_text(history.error()));
      // The outgoing changes and the received batch are both made before "ready" is sent, which
      // leaves only the apply between that line and "applied".
      auto sent = (*history)->sync_outgoing();
      if (!sent) r.fail(common::error_text(sent.error()));
      const auto received = received_batch(trial);
      r.line("ready");
      auto applied = (*history)->sync_apply_all(*sent, received, cursor);
      if (!applied) r.fail(common::error_text(applied.error()));
      r.line("applied");
    };
  };
  auto cursor_for = [](int trial) {
    // Gives each run a cursor of its own: 1 for the calibration, 2 for trial 0 and 21 for trial
    // 19. A stored cursor therefore tells whether this trial's batch went in.
    const int64_t n = trial + 2;
    return engine::sync_store::Cursor{n, n, n, n};
  };

  const auto span = crashtest::calibrate(work(-1, cursor_for(-1)));
  int whole = 0, none = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    engine::sync_store::Cursor before;
    {
      auto history = History::open(path);
      ASSERT_TRUE(history);
      // Read before the child starts, as the value a killed apply has to leave in place. The
      // fallback of -1 equals no cursor that `cursor_for` makes for these trials.
      before = (*history)->sync_cursor().value_or(engine::sync_store::Cursor{-1, -1, -1, -1});
      // A local change for the round to send.
      ASSERT_TRUE((*history)->record(lookup("ローカル" + std::to_string(trial)), 1'700'000'500 + trial));
    }
    const auto t = crashtest::run_child(work(trial, cursor_for(trial)), crashtest::kill_point(rng, span));
    ASSERT_TRUE(t.error().empty()) << t.error();

    {
      auto db = open_raw(path);
      ASSERT_TRUE(db);
      EXPECT_EQ(integrity(*db), "ok");
      // The dash closes the number, so the pattern for trial 1 does not match the words of trial
      // 11.
      const std::string like = "'同期" + std::to_string(trial) + "-%'";
      const int64_t items = scalar(*db, "SELECT COUNT(*) FROM history WHERE word LIKE " + like);
      const int64_t reviews = scalar(*db, "SELECT COUNT(*) FROM review_log WHERE word LIKE " + like);
      const int64_t folders =
          scalar(*db, "SELECT COUNT(*) FROM folders WHERE uid LIKE 'folder-" + std::to_string(trial) + "-%'");
      const int64_t members = scalar(*db, "SELECT COUNT(*) FROM folder_words WHERE word LIKE " + like);
      auto history = History::open(path);
      ASSERT_TRUE(history);
      auto cursor = (*history)->sync_cursor();
      ASSERT_TRUE(cursor);
      // The cursor decides which outcome to expect. If it is the new one, all 100 items, 40
      // reviews, 2 folders and 20 members must be there, even when the kill came before "applied"
      // was sent.
      if (*cursor == cursor_for(trial)) {
        ++whole;
        EXPECT_EQ(items, kSyncItems);
        EXPECT_EQ(reviews, kSyncReviews);
        EXPECT_EQ(folders, kSyncFolders);
        EXPECT_EQ(members, kSyncFolders * kSyncMembers);
      } else {
        ++none;
        // A cursor that is not the new one must be exactly the old one, and no row of the batch
        // may be left: rows without the cursor would mean that the apply was split.
        EXPECT_EQ(*cursor, before) << "cursor neither old nor new";
        EXPECT_FALSE(t.reported("applied")) << "an apply reported done is gone";
        EXPECT_EQ(items, 0);
        EXPECT_EQ(reviews, 0);
        EXPECT_EQ(folders, 0);
        EXPECT_EQ(members, 0);
      }
    }
  }
  std::printf("[ crash    ] sync apply: %d trials, %d whole, %d none (uninterrupted run %lld us)\n", kTrials, whole, none,
              (long long)span.count());
}

}  // namespace
