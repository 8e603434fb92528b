// Opening history.db: schema, migrations of older files, tombstone purge, refusing foreign files.
#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/system.h"
#include "fixture.h"

using namespace history_test;
using common::sql::Database;

namespace {

// Opens the file below History, so neither schema creation nor migration runs. The tests use it to
// build files of older or foreign shapes and to look at a file after a refused open without
// changing it. The check is EXPECT, as gtest's ASSERT macros need a function that returns void.
std::unique_ptr<Database> raw(const fs::path& path) {
  auto db = Database::open(path.string());
  EXPECT_TRUE(db) << common::error_text(db.error());
  return std::move(*db);
}

// Collects tables and indexes together over a connection of its own. The filter drops the names
// SQLite gives its internal objects, such as the sqlite_autoindex entries behind UNIQUE and
// PRIMARY KEY constraints, so callers list just the names the schema itself declares.
std::set<std::string> schema_names(const fs::path& file) {
  auto db = connect(file);
  auto stmt = *db->prepare("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
  std::set<std::string> out;
  while (*stmt.step()) out.insert(*stmt.text(0));
  return out;
}

std::set<std::string> schema_names(const History& h) { return schema_names(h.path()); }

std::string columns_of(const History& h, const std::string& table) {
  auto db = connect(h.path());
  auto stmt = *db->prepare("SELECT group_concat(name, ',') FROM pragma_table_info(?1)");
  (void)stmt.bind_all(table);
  (void)stmt.step();
  return *stmt.text(0);
}

}  // namespace

TEST(HistoryOpen, CreatesFolderAndFullSchema) {
  TempDir dir;
  // Neither a nor a/b exists yet, so the open has to create both levels before SQLite can create
  // the file.
  auto path = dir / "a/b/history.db";
  auto h = open_ok(path, clock_at(kT0));
  ASSERT_TRUE(h);
  EXPECT_TRUE(fs::exists(path));
  // The comparison is for equality, not containment: an index or table added to the schema must be
  // added here too, and a dropped one fails just the same.
  std::set<std::string> want = {"history", "idx_history_last", "idx_history_dirty", "sync_state", "review_log",
                                "idx_review_key", "idx_review_unsynced", "idx_review_at", "card", "idx_card_due",
                                "mcp_log", "folders", "folder_words", "idx_folders_live_name", "idx_folders_dirty",
                                "idx_folder_words_word", "idx_folder_words_dirty", "idx_history_search",
                                "idx_history_count", "idx_history_live_key", "idx_history_pinned",
                                "idx_history_deleted", "idx_history_no_examples", "idx_folder_words_removed",
                                "idx_folders_deleted", "idx_folder_words_live"};
  EXPECT_EQ(schema_names(*h), want);
  EXPECT_EQ(columns_of(*h, "history"),
            "id,lang,word,reading,gloss,context,level,count,first_at,last_at,examples,pinned_at,known_at,deleted_at,"
            "updated_at,pending_count,dirty");
  EXPECT_EQ(columns_of(*h, "folders"), "id,uid,name,created_at,updated_at,deleted_at,dirty,merged_into");
  EXPECT_EQ(columns_of(*h, "folder_words"), "folder,lang,word,reading,added_at,updated_at,removed_at,dirty");
  EXPECT_EQ(columns_of(*h, "mcp_log"), "id,at,action,lang,word,reading,prev,replaced");
  // WAL mode is recorded in the database file, so it outlasts the connection that set it.
  EXPECT_EQ(text(*h, "PRAGMA journal_mode"), "wal");
}

TEST(HistoryOpen, SecondOpenChangesNothing) {
  TempDir dir;
  auto path = dir / "history.db";
  // Declared outside the block so that it outlives the first History, which closes at the end of
  // the block. The second open then really starts from the file.
  std::string schema;
  {
    auto h = open_ok(path, clock_at(kT0));
    ASSERT_TRUE(h->record(rec("猫", "ねこ"), kT0));
    // Ordering by name makes the text independent of the order in which objects were created.
    // Automatic indexes have a NULL sql, which group_concat skips.
    schema = text(*h, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)");
  }
  auto h = open_ok(path, clock_at(kT0 + 10));
  EXPECT_EQ(text(*h, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)"), schema);
  // The row recorded before the reopen must still wait for sync with its single lookup: a second
  // open may neither clear dirty nor add to pending_count.
  EXPECT_EQ(scalar(*h, "SELECT count(*) FROM history WHERE dirty = 1 AND pending_count = 1 AND count = 1"), 1);
}

TEST(HistoryOpen, MigratesFirstVersionFileAndKeepsRows) {
  TempDir dir;
  auto path = dir / "history.db";
  {
    auto db = raw(path);
    // The oldest layout: history lacks examples, the pin, known and deletion marks and the sync
    // columns; folders have no uid; folder_words has no updated_at, removed_at or dirty. The two
    // words have different counts, 4 and 2, and the folder ids 3 and 7 leave gaps, so a rebuild
    // that renumbered folders or reset counts would show.
    ASSERT_TRUE(db->exec(
        "CREATE TABLE history (id INTEGER PRIMARY KEY, lang TEXT NOT NULL, word TEXT NOT NULL, reading TEXT NOT NULL "
        "DEFAULT '', gloss TEXT NOT NULL DEFAULT '', context TEXT NOT NULL DEFAULT '', level TEXT, count INTEGER NOT "
        "NULL DEFAULT 1, first_at INTEGER NOT NULL, last_at INTEGER NOT NULL, UNIQUE(lang, word, reading));"
        "INSERT INTO history (lang, word, reading, gloss, count, first_at, last_at) VALUES "
        "('ja', '猫', 'ねこ', 'cat', 4, 10, 20), ('en', 'dog', '', '狗', 2, 11, 21);"
        "CREATE TABLE folders (id INTEGER PRIMARY KEY, name TEXT NOT NULL, created_at INTEGER NOT NULL);"
        "INSERT INTO folders VALUES (3, 'N5', 100), (7, 'Books', 200);"
        "CREATE TABLE folder_words (folder INTEGER NOT NULL, lang TEXT NOT NULL, word TEXT NOT NULL, reading TEXT "
        "NOT NULL, added_at INTEGER NOT NULL, PRIMARY KEY (folder, lang, word, reading)) WITHOUT ROWID;"
        "INSERT INTO folder_words VALUES (3, 'ja', '猫', 'ねこ', 150);"));
  }
  auto h = open_ok(path, clock_at(kT0));
  ASSERT_TRUE(h);
  EXPECT_EQ(scalar(*h, "SELECT count(*) FROM history"), 2);
  // No lookup from before the migration has been synced, so the whole count becomes pending and
  // the row is dirty. With updated_at at 0 the migration does not pass itself off as a fresh edit
  // of the word.
  EXPECT_EQ(scalar(*h,
                   "SELECT count(*) FROM history WHERE examples = '[]' AND pinned_at IS NULL AND known_at IS NULL AND "
                   "deleted_at IS NULL AND updated_at = 0 AND pending_count = count AND dirty = 1"),
            2);
  EXPECT_EQ(scalar(*h, "SELECT pending_count FROM history WHERE word = '猫'"), 4);
  // Folders keep id, name and created_at, each with its own fresh v4 uid.
  EXPECT_EQ(scalar(*h,
                   "SELECT count(*) FROM folders WHERE updated_at = created_at AND dirty = 1 AND deleted_at IS NULL "
                   "AND merged_into IS NULL AND length(uid) = 36 AND substr(uid, 15, 1) = '4' "
                   "AND substr(uid, 20, 1) IN ('8', '9', 'a', 'b') AND uid = lower(uid)"),
            2);
  EXPECT_EQ(text(*h, "SELECT name FROM folders WHERE id = 7"), "Books");
  // The uids must differ between rows: one value computed once for the whole UPDATE or INSERT
  // would pass the format check above and fail here.
  EXPECT_EQ(scalar(*h, "SELECT count(DISTINCT uid) FROM folders"), 2);
  // The membership takes its added_at, 150, as updated_at, just as the folders take their
  // created_at.
  EXPECT_EQ(scalar(*h,
                   "SELECT count(*) FROM folder_words WHERE updated_at = added_at AND removed_at IS NULL AND dirty = 1"),
            1);
  // The migrated word still lists and its folder still counts it.
  auto folders = h->folders();
  ASSERT_TRUE(folders);
  // Both folders are listed, though Books has no words: a folder without members must not drop out
  // of the counting query.
  ASSERT_EQ(folders->size(), 2u);
  EXPECT_EQ((*folders)[0].name, "N5");
  EXPECT_EQ((*folders)[0].count, 1);
}

TEST(HistoryOpen, FailedMigrationStepLeavesNothingHalfDone) {
  TempDir dir;
  auto path = dir / "history.db";
  {
    // A history table that already has pending_count but not dirty: the sync-columns step fails on
    // its fourth ALTER.
    auto db = raw(path);
    // Adding a column that exists is an error in SQLite, so the pending_count declared here is
    // what stops the migration. The other columns of that step are absent, which lets the ALTERs
    // before it succeed first and gives the rollback something to undo.
    ASSERT_TRUE(db->exec(
        "CREATE TABLE history (id INTEGER PRIMARY KEY, lang TEXT NOT NULL, word TEXT NOT NULL, reading TEXT NOT NULL "
        "DEFAULT '', gloss TEXT NOT NULL DEFAULT '', context TEXT NOT NULL DEFAULT '', level TEXT, count INTEGER NOT "
        "NULL DEFAULT 1, first_at INTEGER NOT NULL, last_at INTEGER NOT NULL, pending_count INTEGER, "
        "UNIQUE(lang, word, reading));"
        "INSERT INTO history (lang, word, first_at, last_at) VALUES ('ja', '猫', 1, 2);"));
  }
  auto h = History::open(path, clock_at(kT0));
  ASSERT_FALSE(h);
  // SQLite's own message has to reach the caller, which shows that the open failed at the planted
  // column and not for some other reason.
  EXPECT_NE(common::error_text(h.error()).find("duplicate column"), std::string::npos) << common::error_text(h.error());
  // Looks at the file through raw, since another History::open would try the migration again.
  auto db = raw(path);
  // Earlier steps are committed, the failed one left no column behind.
  EXPECT_TRUE(*db->has_column("history", "examples"));
  // Both columns are added ahead of pending_count in the failing step, so their absence proves
  // that the step ran in a transaction and was rolled back as a whole.
  EXPECT_FALSE(*db->has_column("history", "known_at"));
  EXPECT_FALSE(*db->has_column("history", "deleted_at"));

  // A folders rebuild that fails (a stray folders_v2 table) keeps the old folders table intact, and
  // the next open after the obstacle is gone migrates it.
  TempDir dir2;
  auto path2 = dir2 / "history.db";
  {
    auto db2 = raw(path2);
    // The history table is a valid old one, so its own steps pass and the open gets as far as the
    // folders rebuild. There the new table cannot be created, because the name folders_v2 is
    // taken.
    ASSERT_TRUE(db2->exec(
        "CREATE TABLE folders (id INTEGER PRIMARY KEY, name TEXT NOT NULL, created_at INTEGER NOT NULL);"
        "INSERT INTO folders VALUES (1, 'A', 5);"
        "CREATE TABLE history (id INTEGER PRIMARY KEY, lang TEXT NOT NULL, word TEXT NOT NULL, reading TEXT NOT NULL "
        "DEFAULT '', gloss TEXT NOT NULL DEFAULT '', context TEXT NOT NULL DEFAULT '', level TEXT, count INTEGER NOT "
        "NULL DEFAULT 1, first_at INTEGER NOT NULL, last_at INTEGER NOT NULL, UNIQUE(lang, word, reading));"
        "CREATE TABLE folders_v2 (x);"));
  }
  ASSERT_FALSE(History::open(path2, clock_at(kT0)));
  {
    auto db2 = raw(path2);
    // A missing uid shows that the old table is still in place, not a half-filled replacement.
    EXPECT_FALSE(*db2->has_column("folders", "uid"));
    // Removes the obstacle by hand. The block then closes this connection before the file is
    // opened again.
    ASSERT_TRUE(db2->exec("DROP TABLE folders_v2"));
  }
  auto h2 = open_ok(path2, clock_at(kT0));
  ASSERT_TRUE(h2);
  // The row kept its id and name through the failed attempt and gained a uid in the successful
  // one.
  EXPECT_EQ(text(*h2, "SELECT name FROM folders WHERE id = 1 AND length(uid) = 36"), "A");
}

// A file of the version before these indexes gains them at its next open and keeps the earlier
// index of live words' keys (that version, still running, names it); the readers the new indexes
// serve answer as before.
TEST(HistoryOpen, OlderFileGainsTheIndexesOfPinsDeletionsBackfillAndMemberships) {
  TempDir dir;
  auto path = dir / "history.db";
  {
    auto h = open_ok(path, clock_at(kT0));
    // Builds the older shape backwards: the current schema is created, the newer indexes are
    // dropped and the earlier one is put back. Each row then tests one condition of the readers
    // below: two pins with different times, a plain word, a deleted word and an entry of lang
    // kanji. Examples are '[]' for old pin, gone and kanji.
    exec(*h,
         "DROP INDEX idx_history_pinned; DROP INDEX idx_history_deleted; DROP INDEX idx_history_no_examples;"
         "DROP INDEX idx_folder_words_removed; DROP INDEX idx_folders_deleted; DROP INDEX idx_history_live_key;"
         "DROP INDEX idx_folder_words_live;"
         "CREATE INDEX idx_history_live ON history(lang, word, reading) WHERE deleted_at IS NULL;"
         "INSERT INTO history (lang, word, reading, first_at, last_at, pinned_at, deleted_at, examples) VALUES "
         "('ja', 'old pin', '', 1, 10, 100, NULL, '[]'), ('ja', 'new pin', '', 1, 11, 200, NULL, '[1]'),"
         "('ja', 'plain', '', 1, 12, NULL, NULL, '[1]'), ('ja', 'gone', '', 1, 13, NULL, 50, '[]'),"
         "('kanji', 'kanji', '', 1, 14, NULL, NULL, '[]');"
         "INSERT INTO folders (id, uid, name, created_at, updated_at) VALUES (1, 'u1', 'A', 1, 1);"
         "INSERT INTO folder_words (folder, lang, word, reading, added_at) VALUES (1, 'ja', 'plain', '', 1),"
         "(1, 'ja', 'gone', '', 1), (1, 'ja', 'never in the history', '', 1), (1, 'kanji', 'plain', '', 1);");
  }
  auto h = open_ok(path, clock_at(kT0));
  std::set<std::string> names = schema_names(*h);
  for (const char* index : {"idx_history_pinned", "idx_history_deleted", "idx_history_no_examples",
                            "idx_folder_words_removed", "idx_folders_deleted", "idx_history_live_key",
                            "idx_folder_words_live"})
    EXPECT_TRUE(names.contains(index)) << index;
  // Migration adds the new live-key index beside the old one and does not replace it.
  EXPECT_TRUE(names.contains("idx_history_live"));
  // Pinned words come first, the latest pin leading: 200 for new pin, then 100 for old pin. The
  // argument 1 limits the unpinned words, not the pins, so of the two left kanji (last_at 14) is
  // listed and plain (last_at 12) is not. The deleted word gone does not appear.
  auto side = h->sidebar_words(1);
  ASSERT_TRUE(side);
  ASSERT_EQ(side->size(), 3u);
  EXPECT_EQ((*side)[0].word, "new pin");
  EXPECT_EQ((*side)[1].word, "old pin");
  EXPECT_EQ((*side)[2].word, "kanji");
  // Three rows have empty examples. The deleted one and the one of lang kanji are left out, which
  // leaves old pin.
  auto missing = h->missing_examples();
  ASSERT_TRUE(missing);
  ASSERT_EQ(missing->size(), 1u);
  EXPECT_EQ((*missing)[0].word, "old pin");
  // Of the folder's four memberships, (ja, plain) alone matches a live history row. The word gone
  // is deleted, one word has no history row, and (kanji, plain) shares its word with a row of
  // another language, so the join must compare lang too.
  auto folders = h->folders();
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ((*folders)[0].count, 1);  // the live word only
}

// A file of the version before the folder counts' indexes gains them and keeps the index of live
// words that the word led.
TEST(HistoryOpen, PreviousFileGainsTheFolderCountIndexes) {
  TempDir dir;
  auto path = dir / "history.db";
  {
    auto h = open_ok(path, clock_at(kT0));
    // Takes a current file back by one step: the two indexes of the folder counts go and the
    // word-first one they followed returns. The remaining indexes stay, unlike in the test above.
    exec(*h,
         "DROP INDEX idx_history_live_key; DROP INDEX idx_folder_words_live;"
         "CREATE INDEX idx_history_live_word ON history(word, reading, lang) WHERE deleted_at IS NULL;");
  }
  auto h = open_ok(path, clock_at(kT0));
  std::set<std::string> names = schema_names(*h);
  EXPECT_TRUE(names.contains("idx_history_live_key"));
  EXPECT_TRUE(names.contains("idx_folder_words_live"));
  EXPECT_TRUE(names.contains("idx_history_live_word"));
}

// Programs of earlier versions go on running beside this one (an application started before an
// update, an AI server an AI client keeps open). The statements through which they force an index
// by name still prepare on a file this version has migrated, and those they prepared before it was
// migrated still run; no index of the file goes.
TEST(HistoryOpen, EarlierVersionsIndexForcingStatementsRunOnAMigratedFile) {
  // These statements are fixed copies of what earlier programs send, so they must not follow later
  // changes to the queries. INDEXED BY makes SQLite refuse to prepare a statement when the named
  // index is missing or cannot serve it, so dropping, renaming or narrowing an index would break a
  // program that is still running.
  const std::string search =
      "SELECT id, lang, word, reading, gloss, context, level, examples, count, first_at, last_at, pinned_at IS NOT "
      "NULL, known_at IS NOT NULL FROM history WHERE id IN (SELECT id FROM history INDEXED BY idx_history_search "
      "WHERE deleted_at IS NULL AND (?1 IS NULL OR lang = ?1) AND (word LIKE ?2 ESCAPE '\\' OR reading LIKE ?2 "
      "ESCAPE '\\' OR gloss LIKE ?2 ESCAPE '\\') ORDER BY last_at DESC, id DESC LIMIT ?3) ORDER BY last_at DESC, id DESC";
  // The placeholder takes the index name, since the two versions that use this query differ in
  // that name alone.
  const std::string folder_counts =
      "SELECT f.id, f.name, (SELECT COUNT(*) FROM folder_words w JOIN history h INDEXED BY {} "
      "ON h.lang = w.lang AND h.word = w.word AND h.reading = w.reading "
      "WHERE w.folder = f.id AND w.removed_at IS NULL AND h.deleted_at IS NULL) "
      "FROM folders f WHERE f.deleted_at IS NULL ORDER BY f.created_at, f.id";
  // Returns one row for each live membership, without a total. CROSS JOIN fixes the order of the
  // loops in SQLite: folder_words outside, history inside.
  const std::string covering_counts =
      "SELECT w.folder FROM folder_words w INDEXED BY idx_folder_words_live "
      "CROSS JOIN history h INDEXED BY idx_history_live_key "
      "ON h.lang = w.lang AND h.word = w.word AND h.reading = w.reading AND h.deleted_at IS NULL "
      "WHERE w.removed_at IS NULL";
  // SQLite uses a partial index only if the WHERE clause implies the condition of the index, so
  // the terms here have to go on covering that of idx_history_no_examples.
  const std::string backfill =
      "SELECT id, lang, word, reading FROM history INDEXED BY idx_history_no_examples "
      "WHERE examples = '[]' AND lang != 'kanji' AND deleted_at IS NULL";
  const std::string later_indexes =
      "DROP INDEX idx_history_pinned; DROP INDEX idx_history_deleted; DROP INDEX idx_history_no_examples;"
      "DROP INDEX idx_folder_words_removed; DROP INDEX idx_folders_deleted;";
  const std::string count_indexes = "DROP INDEX idx_folder_words_live; DROP INDEX idx_history_live_key;";
  struct Version {
    // A label for the failure trace; the loop passes it to SCOPED_TRACE.
    std::string what;
    // Empty for the last version, whose files already have the current shape.
    std::string shape;  // SQL that turns a file of this version into one as that version left it
    // The statements this version forces an index with. Each must compile on the shaped file
    // before migration, or the test stops there.
    std::vector<std::string> statements;
  } versions[] = {
      {"folders counted through the live words' keys, the language first",
       later_indexes + count_indexes + "CREATE INDEX idx_history_live ON history(lang, word, reading) WHERE deleted_at IS NULL;",
       {search, fmt::format(fmt::runtime(folder_counts), "idx_history_live")}},
      {"folders counted through the live words' keys, the word first",
       count_indexes + "CREATE INDEX idx_history_live_word ON history(word, reading, lang) WHERE deleted_at IS NULL;",
       {search, fmt::format(fmt::runtime(folder_counts), "idx_history_live_word"), backfill}},
      {"folders counted over covering indexes", "", {search, covering_counts, backfill}},
  };
  for (const Version& v : versions) {
    SCOPED_TRACE(v.what);
    TempDir dir;
    const fs::path path = dir / "history.db";
    // The History is a temporary and closes at once, leaving a complete current file for the shape
    // to cut back.
    ASSERT_TRUE(open_ok(path, clock_at(kT0)));
    // Stays open to the end of the loop body and plays the part of the earlier program across the
    // migration.
    auto earlier = raw(path);
    // One live word in one live folder is enough for each statement to return a row: the word
    // matches the search, the folder has a member, and examples, left at its default, is what the
    // backfill looks for.
    ASSERT_TRUE(earlier->exec(v.shape + "INSERT INTO history (lang, word, first_at, last_at) VALUES ('ja', '猫', 1, 2);"
                              "INSERT INTO folders (id, uid, name, created_at) VALUES (1, 'u1', 'A', 1);"
                              "INSERT INTO folder_words (folder, lang, word, reading, added_at) VALUES "
                              "(1, 'ja', '猫', '', 1);"));
    // Taken after the shape is applied, so it includes the older index that the migration has to
    // keep.
    const std::set<std::string> before = schema_names(path);
    // Holds the statements compiled before the migration; they are not stepped until it is done.
    std::vector<common::sql::Statement> prepared;
    for (const std::string& sql : v.statements) {
      auto stmt = earlier->prepare_uncached(sql);
      ASSERT_TRUE(stmt) << sql << ": " << common::error_text(stmt.error());
      prepared.push_back(std::move(*stmt));
    }
    // This version opens (and migrates) the file while the earlier one has it open.
    auto h = open_ok(path, clock_at(kT0));
    ASSERT_TRUE(h);
    const std::set<std::string> after = schema_names(*h);
    // Checks one direction only: names may be added by the migration, but none may go.
    for (const std::string& name : before) EXPECT_TRUE(after.contains(name)) << name;
    for (size_t i = 0; i < prepared.size(); ++i) {
      SCOPED_TRACE(v.statements[i]);
      // The search alone has parameters. NULL for ?1 switches off the language filter, the pattern
      // finds 猫, and 10 is the row limit.
      if (v.statements[i] == search) ASSERT_TRUE(prepared[i].bind_all(nullptr, "%猫%", 10));
      // When the schema has changed since a statement was compiled, SQLite compiles it again at
      // its first step. A missing index would therefore show up here as an error and not at
      // prepare.
      auto row = prepared[i].step();
      ASSERT_TRUE(row) << common::error_text(row.error());
      EXPECT_TRUE(*row);
      // Compiles the same text anew on the connection that was open throughout; the check after it
      // does so on a connection opened after the migration.
      auto again = earlier->prepare_uncached(v.statements[i]);
      EXPECT_TRUE(again) << common::error_text(again.error());
      auto fresh = raw(path)->prepare_uncached(v.statements[i]);
      EXPECT_TRUE(fresh) << common::error_text(fresh.error());
    }
  }
}

TEST(HistoryOpen, PurgesOnlyOldSyncedTombstones) {
  TempDir dir;
  auto path = dir / "history.db";
  const int64_t now = kT0;
  // 90 days are 90 * 86,400 = 7,776,000 seconds, so this deletion is one second past the limit,
  // while the other, at 89 days, is a day short of it.
  const int64_t old = now - 7'776'000 - 1;  // 90 days and one second
  const int64_t young = now - 89 * 86400;
  {
    auto h = open_ok(path, clock_at(now - 100 * 86400));
    // The rows go in after this open, so nothing is purged until the file is opened again at the
    // later clock. They vary one condition at a time: age ({0} old, {1} young), dirty, and not
    // deleted at all. Folder 3, with an empty name and zero times, is old and synced like folder 1
    // and differs only in being a placeholder.
    exec(*h, fmt::format(
                 "INSERT INTO history (lang, word, first_at, last_at, deleted_at, dirty) VALUES "
                 "('ja', 'old', 1, 1, {0}, 0), ('ja', 'young', 1, 1, {1}, 0), ('ja', 'unsynced', 1, 1, {0}, 1), "
                 "('ja', 'live', 1, 1, NULL, 0);"
                 "INSERT INTO folders (id, uid, name, created_at, updated_at, deleted_at, dirty) VALUES "
                 "(1, 'u1', 'gone', 1, 5, {0}, 0), (2, 'u2', 'dirty', 1, 5, {0}, 1), (3, 'u3', '', 0, 0, {0}, 0), "
                 "(4, 'u4', 'live', 1, 5, NULL, 0);"
                 "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, removed_at, dirty) VALUES "
                 "(4, 'ja', 'old', '', 1, 1, NULL, 1), (4, 'ja', 'unsynced', '', 1, 1, NULL, 0),"
                 "(4, 'ja', 'live', '', 1, 1, {0}, 0), (4, 'ja', 'young', '', 1, 1, {0}, 1),"
                 "(1, 'ja', 'live', '', 1, 1, NULL, 0), (2, 'ja', 'live', '', 1, 1, NULL, 0),"
                 "(3, 'ja', 'live', '', 1, 1, NULL, 0);",
                 old, young));
  }
  auto h = open_ok(path, clock_at(now));
  // Only the word old is both past the limit and synced. Here young fails on age, unsynced on
  // dirty, and live has no deletion time.
  EXPECT_EQ(text(*h, "SELECT group_concat(word, ',') FROM (SELECT word FROM history ORDER BY word)"),
            "live,unsynced,young");
  // Folder 1 goes. Folder 2 still has a deletion to sync, folder 3 is kept as a placeholder, and
  // folder 4 is live.
  EXPECT_EQ(text(*h, "SELECT group_concat(id, ',') FROM (SELECT id FROM folders ORDER BY id)"), "2,3,4");
  // Gone: the old word's membership, the synced removal, the purged folder's membership. Kept: the
  // unsynced word's membership, the dirty removal, memberships of the dirty and placeholder folders.
  EXPECT_EQ(text(*h,
                 "SELECT group_concat(k, ',') FROM (SELECT folder || ':' || word AS k FROM folder_words ORDER BY k)"),
            "2:live,3:live,4:unsynced,4:young");
}

TEST(HistoryOpen, RefusesForeignFilesWithoutTouchingThem) {
  TempDir dir;
  struct Case {
    std::string name;
    // Writes the foreign file at the given path. The lambdas return void so that ASSERT_TRUE can
    // be used in them.
    std::function<void(const fs::path&)> make;
    // A part of the error text that tells the reasons for refusal apart.
    std::string expect;
  };
  std::vector<Case> cases = {
      {"not a database",
       [](const fs::path& p) { std::ofstream(p) << std::string(4096, 'x') << "some text that is no database"; },
       "file is not a database"},
      {"other schema",
       [](const fs::path& p) { ASSERT_TRUE(raw(p)->exec("CREATE TABLE dictionaries (id INTEGER, title TEXT)")); },
       "no history table"},
      {"history of another shape",
       [](const fs::path& p) { ASSERT_TRUE(raw(p)->exec("CREATE TABLE history (id INTEGER, url TEXT)")); },
       "history has no column lang"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir / (c.name + ".db");
    c.make(path);
    // Read after make has closed its connection, so these are the final bytes of the foreign file.
    auto before = *common::read_file(path);
    auto h = History::open(path, clock_at(kT0));
    ASSERT_FALSE(h);
    EXPECT_NE(common::error_text(h.error()).find(c.expect), std::string::npos) << common::error_text(h.error());
    // Even a switch to WAL would alter the file header, so equal bytes mean that the file was
    // recognised as foreign before the journal mode or the schema was touched.
    EXPECT_EQ(*common::read_file(path), before);
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
  }
}
