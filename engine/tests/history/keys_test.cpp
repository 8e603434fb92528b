// Keys stored before the rule for keys: cleaned once when history.db is opened, merged into the
// word that already holds the cleaned key, and never sent to the cloud while the rule refuses them.
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/system.h"
#include "fixture.h"

using namespace history_test;
using namespace engine::sync_store;

namespace {

// SQL texts of the characters the rule leaves out or replaces.
const std::string kZwsp = "char(8203)";   // U+200B ZERO WIDTH SPACE
const std::string kJoiner = "char(8288)";  // U+2060 WORD JOINER
// A word of 300 characters: too long for a key, however it is cleaned.
const std::string kLongWord = "replace(hex(zeroblob(150)), '0', 'あ')";

struct StoredKeys : ::testing::Test {
  TempDir dir;
  fs::path path = dir / "history.db";
  std::shared_ptr<common::ManualClock> clock = clock_at(kT0);

  // history.db as a version before the rule for keys left it: its keys never cleaned, `rows`
  // written by another program's SQL.
  void write_before_the_rule(const std::string& rows) {
    ASSERT_TRUE(open_ok(path, clock));
    auto r = connect(path)->exec("PRAGMA user_version = 0;" + rows);
    ASSERT_TRUE(r) << common::error_text(r.error());
  }
  // Opens the file, with what the open logged (at info level, which the tests' filter leaves out).
  std::shared_ptr<History> open_logged(std::string& log) {
    common::log::set_filter("info");
    ::testing::internal::CaptureStderr();
    auto h = open_ok(path, clock);
    log = ::testing::internal::GetCapturedStderr();
    const char* filter = std::getenv("KIVOMAR_LOG");
    common::log::set_filter(filter ? filter : "info");
    return h;
  }
  static SyncBatch outgoing(History& h) {
    auto b = h.sync_outgoing();
    EXPECT_TRUE(b) << common::error_text(b.error());
    return b ? *b : SyncBatch{};
  }
  // Every key of every record the batch sends, checked as a receiver checks it (`key_fault`).
  static void expect_every_key_taken(const SyncBatch& b) {
    auto check = [](std::string_view field, const std::string& value) {
      EXPECT_EQ(key_fault(field, value), std::nullopt) << field << " " << value;
    };
    for (const auto& i : b.items) check("lang", i.lang), check("word", i.word), check("reading", i.reading);
    for (const auto& r : b.reviews)
      check("id", r.id), check("lang", r.lang), check("word", r.word), check("reading", r.reading),
          check("device", r.device);
    for (const auto& f : b.folders) check("id", f.id);
    for (const auto& w : b.folder_words)
      check("folder", w.folder), check("lang", w.lang), check("word", w.word), check("reading", w.reading);
  }
  static std::set<std::string> words(const SyncBatch& b) {
    std::set<std::string> out;
    for (const auto& i : b.items) out.insert(i.word);
    return out;
  }
};

}  // namespace

// A word holding an invisible character takes its cleaned key; one whose cleaned key another row
// holds is merged into that row, lookups added, dates, details, marks, folders, review log, card and
// journal kept; a word too long for the rule stays as it was. What goes out then is taken by every
// receiver, each word as new to it with its whole count.
TEST_F(StoredKeys, AreCleanedOnceAndMergedIntoTheWordAlreadyThere) {
  write_before_the_rule(fmt::format(
      "INSERT INTO history (id, lang, word, reading, gloss, context, count, first_at, last_at, pinned_at, known_at, "
      "deleted_at, updated_at, pending_count, dirty) VALUES "
      "(1, 'ja', '猫' || {0}, 'ねこ', 'cat', '', 3, 10, 100, 50, NULL, NULL, 50, 0, 0),"
      "(2, 'ja', '犬' || {0}, 'いぬ', 'dog, new', '', 2, 5, 300, NULL, 200, NULL, 200, 1, 1),"
      "(3, 'ja', '犬', 'いぬ', 'dog', 'a dog barks', 5, 20, 250, 150, NULL, NULL, 150, 0, 0),"
      "(4, 'en', 'run' || {1}, '', 'run', '', 1, 30, 90, NULL, NULL, 400, 400, 0, 0),"
      "(5, 'en', 'run', '', 'run, go', '', 4, 40, 500, NULL, NULL, NULL, 0, 0, 0),"
      "(6, 'ja', '行く', 'い' || char(9) || 'く', 'go', '', 1, 60, 60, NULL, NULL, NULL, 0, 1, 1),"
      "(7, 'ja', {2} || {0}, '', 'long', '', 1, 70, 70, NULL, NULL, NULL, 0, 1, 1);"
      "INSERT INTO folders (id, uid, name, created_at, updated_at) VALUES (1, 'f-1', 'N5', 1, 1);"
      "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, removed_at) VALUES "
      "(1, 'ja', '猫' || {0}, 'ねこ', 60, 60, NULL), (1, 'ja', '犬' || {0}, 'いぬ', 61, 61, NULL),"
      "(1, 'ja', '犬', 'いぬ', 40, 70, 70);"
      "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at, device, synced) VALUES "
      "('r-1', 'ja', '犬' || {0}, 'いぬ', 3, 'review', 100, 'dev-b', 1),"
      "('r-2', 'ja', '犬', 'いぬ', 3, 'review', 50, 'dev-b', 1),"
      "('r-3', 'ja', '猫', 'ねこ', 1, 'lookup', 70, 'dev' || {0} || 'a', 1);"
      "INSERT INTO card VALUES ('ja', '犬' || {0}, 'いぬ', 3.173, 5.28, 100, 359200, 1, 0);"
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (80, 'known', 'ja', '犬' || {0}, 'いぬ', NULL);"
      "INSERT INTO sync_state (key, value) VALUES ('device', 'dev' || {0} || 'a');",
      kZwsp, kJoiner, kLongWord));
  std::string log;
  auto h = open_logged(log);
  ASSERT_TRUE(h);

  // Renamed in place (id 1, 6), merged into the row already there (2 into 3, 4 into 5), kept (7).
  // Merged: lookups added, all of the moved row's still to send; the later lookup's details where it
  // has them; the pin of one and the known mark of the other (a change now); deleted only when both
  // were (run stays live).
  EXPECT_EQ(text(*h,
                 "SELECT group_concat(r, ' | ') FROM (SELECT printf('%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s', "
                 "id, lang, word, reading, gloss, context, count, pending_count, dirty, first_at, last_at, pinned_at, "
                 "known_at, deleted_at, updated_at) AS r FROM history WHERE id != 7 ORDER BY id)"),
            fmt::format("1,ja,猫,ねこ,cat,,3,3,1,10,100,50,,,50 | "
                        "3,ja,犬,いぬ,dog, new,a dog barks,7,2,1,5,300,150,200,,{} | "
                        "5,en,run,,run, go,,5,1,1,30,500,,,,0 | 6,ja,行く,い く,go,,1,1,1,60,60,,,,0",
                        kT0));
  EXPECT_EQ(scalar(*h, "SELECT count(*) FROM history WHERE id = 7 AND length(word) = 301 AND dirty = 1"), 1);
  // The memberships follow: the merged one live again, at the earlier time it was put in, dated now.
  EXPECT_EQ(text(*h,
                 "SELECT group_concat(r, ' | ') FROM (SELECT printf('%s,%s,%s,%s,%s,%s', word, reading, added_at, "
                 "updated_at, removed_at, dirty) AS r FROM folder_words ORDER BY word)"),
            fmt::format("犬,いぬ,61,{},,1 | 猫,ねこ,60,60,,1", kT0));
  // The review log moves with its word and goes out again; the card is replayed from it; the
  // journal names the word as it now is; the device ids are cleaned.
  EXPECT_EQ(text(*h,
                 "SELECT group_concat(r, ' | ') FROM (SELECT printf('%s,%s,%s,%s', id, word, device, synced) AS r "
                 "FROM review_log ORDER BY id)"),
            "r-1,犬,dev-b,0 | r-2,犬,dev-b,1 | r-3,猫,deva,0");
  EXPECT_EQ(text(*h, "SELECT group_concat(k, ',') FROM (SELECT word || ':' || reps AS k FROM card ORDER BY word)"),
            "犬:2,猫:1");
  EXPECT_EQ(text(*h, "SELECT word FROM mcp_log"), "犬");
  EXPECT_EQ(text(*h, "SELECT value FROM sync_state WHERE key = 'device'"), "deva");
  EXPECT_EQ(scalar(*h, "PRAGMA user_version"), 1);

  // What changed is in the log, each key shown with its invisible characters named.
  for (const char* line : {"the word 「ja」 「犬\\u{200B}」 「いぬ」 is now 「ja」 「犬」 「いぬ」, merged into the word",
                           "the word 「ja」 「行く」 「い\\u{0009}く」 is now 「ja」 「行く」 「い く」",
                           "is kept as it is, on this device only and never synced: the word has 300 characters",
                           "the review entry 「r-3」 of device 「dev\\u{200B}a」 is now 「r-3」 of device 「deva」",
                           "the stored device id 「dev\\u{200B}a」 is now 「deva」",
                           "words renamed 2, merged 2; review entries 1, folders 0, device id 1; kept as they were, on this device only: 1"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // Nothing goes out that a receiver leaves out; everything else does.
  const SyncBatch out = outgoing(*h);
  expect_every_key_taken(out);
  EXPECT_EQ(words(out), (std::set<std::string>{"猫", "犬", "run", "行く"}));
  EXPECT_EQ(out.reviews.size(), 2u);
  EXPECT_EQ(out.folder_words.size(), 2u);

  // Once cleaned, never again: a later open changes nothing and logs nothing.
  h.reset();
  h = open_logged(log);
  EXPECT_EQ(log.find("history.db:"), std::string::npos) << log;
  EXPECT_EQ(scalar(*h, "SELECT count(*) FROM history"), 5);
}

// A record whose key breaks the rule never goes out and never counts as waiting to go: the word too
// long for the rule, and the rows an earlier version still running beside this one writes after the
// cleaning. Everything beside them goes as before, also after a reset of the sync.
TEST_F(StoredKeys, ARecordWhoseKeyBreaksTheRuleStaysOnThisDevice) {
  auto h = open_ok(path, clock);
  ASSERT_TRUE(h);
  exec(*h, fmt::format(
               "INSERT INTO history (lang, word, reading, first_at, last_at, pending_count, dirty) VALUES "
               "('ja', 'a' || {0}, '', 1, 1, 1, 1), ('ja', {1}, '', 1, 1, 1, 1), ('ja', 'ok', '', 1, 1, 1, 1),"
               "('ja', 'ok', char(27), 1, 1, 1, 1);"
               "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at, device, synced) VALUES "
               "('r' || {0}, 'ja', 'ok', '', 3, 'review', 1, 'd', 0), ('r-2', 'ja', 'ok', '', 3, 'review', 2, "
               "'d' || char(8238), 0), ('r-3', 'ja', 'a' || {0}, '', 3, 'review', 3, 'd', 0), "
               "('r-ok', 'ja', 'ok', '', 3, 'review', 4, 'd', 0);"
               "INSERT INTO folders (id, uid, name, created_at, updated_at, dirty) VALUES "
               "(1, 'u' || {0}, 'A', 1, 1, 1), (2, 'u-ok', 'B', 1, 1, 1);"
               "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, dirty) VALUES "
               "(1, 'ja', 'ok', '', 1, 1, 1), (2, 'ja', 'a' || {0}, '', 1, 1, 1), (2, 'ja', 'ok', '', 1, 1, 1);",
               kZwsp, kLongWord));
  h.reset();
  h = open_ok(path, clock);  // cleaned once already: these stay
  ASSERT_TRUE(h);
  EXPECT_EQ(scalar(*h, "SELECT count(*) FROM history WHERE word = 'a' || char(8203)"), 1);

  const SyncBatch expected{
      .items = {SyncItem{.lang = "ja", .word = "ok", .count_delta = 1, .first_at = 1, .last_at = 1}},
      .reviews = {ReviewEntry{.id = "r-ok", .lang = "ja", .word = "ok", .rating = 3, .source = "review",
                              .reviewed_at = 4, .device = "d"}},
      .folders = {SyncFolder{.id = "u-ok", .name = "B", .created_at = 1, .updated_at = 1}},
      .folder_words = {SyncFolderWord{.folder = "u-ok", .lang = "ja", .word = "ok", .added_at = 1, .updated_at = 1}}};
  EXPECT_EQ(outgoing(*h), expected);
  EXPECT_TRUE(*h->sync_pending());
  ASSERT_TRUE(h->sync_apply_all(expected, {}, {}));
  EXPECT_FALSE(*h->sync_pending());  // the rows left out wait for nothing
  ASSERT_TRUE(h->reset_sync());
  EXPECT_EQ(outgoing(*h), expected);
}

// The cleaning is one transaction: a failure part-way (here a write refused by the file) leaves
// every row as it was, the error names the step, and the next open cleans the file.
TEST_F(StoredKeys, AFailurePartWayLeavesTheFileAsItWas) {
  write_before_the_rule(fmt::format(
      "INSERT INTO history (lang, word, reading, first_at, last_at) VALUES ('ja', '猫' || {0}, '', 1, 1);"
      "INSERT INTO folders (id, uid, name, created_at) VALUES (1, 'f', 'A', 1);"
      "INSERT INTO folder_words (folder, lang, word, reading, added_at) VALUES (1, 'ja', '猫' || {0}, '', 1);"
      "CREATE TRIGGER refuse BEFORE INSERT ON folder_words BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
      kZwsp));
  auto failed = History::open(path, clock);
  ASSERT_FALSE(failed);
  const std::string error = common::error_text(failed.error());
  EXPECT_NE(error.find("migrating history.db (keys)"), std::string::npos) << error;
  EXPECT_NE(error.find("disk full"), std::string::npos) << error;
  {
    auto db = connect(path);
    auto row = *db->prepare("SELECT count(*) FROM history WHERE word = '猫' || char(8203)");
    ASSERT_TRUE(*row.step());
    EXPECT_EQ(*row.int64(0), 1);
    ASSERT_TRUE(db->exec("DROP TRIGGER refuse"));
  }
  auto h = open_ok(path, clock);
  ASSERT_TRUE(h);
  EXPECT_EQ(text(*h, "SELECT word FROM history"), "猫");
  EXPECT_EQ(text(*h, "SELECT word FROM folder_words"), "猫");
}

// A damaged file, and one this program may not write, fail to open with the reason, their bytes
// untouched; the same file, once it can be written, is cleaned.
TEST_F(StoredKeys, ADamagedOrReadOnlyFileIsNeverChanged) {
  std::string rows;
  for (int i = 0; i < 400; ++i)
    rows += fmt::format("INSERT INTO history (lang, word, reading, first_at, last_at) VALUES ('ja', 'w{}' || {}, "
                        "'{}', 1, 1);",
                        i, kZwsp, std::string(40, 'r'));
  write_before_the_rule(rows);
  const std::string before = *common::read_file(path);
  ASSERT_GT(before.size(), 8 * 4096u);

  // Read-only: this program may read the file and write beside it, not write the file itself (as
  // another user than its owner when the test runs as root, who may write any file).
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string error;
  if (::geteuid() == 0) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      std::string said = "could not become another user";
      if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
        auto h = History::open(path, clock);
        said = h ? std::string("opened") : common::error_text(h.error());
      }
      (void)!::write(fds[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) error.append(buf, size_t(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
  } else {
    auto h = History::open(path, clock);
    error = h ? "opened" : common::error_text(h.error());
  }
  EXPECT_NE(error.find("migrating history.db (keys): attempt to write a readonly database"), std::string::npos)
      << error;
  EXPECT_EQ(*common::read_file(path), before);

  // Damaged: every page past the first (the schema) overwritten.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    const std::string garbage(before.size() - 4096, '\xA5');
    file.write(garbage.data(), std::streamsize(garbage.size()));
  }
  const std::string damaged = *common::read_file(path);
  auto h = History::open(path, clock);
  ASSERT_FALSE(h);
  EXPECT_NE(common::error_text(h.error()).find("malformed"), std::string::npos) << common::error_text(h.error());
  EXPECT_EQ(*common::read_file(path), damaged);
}
