// Two connections on one history.db, standing for the application and the MCP server, writing and
// reading at the same time.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "common/log.h"
#include "fixture.h"

using namespace history_test;

TEST(HistoryConcurrency, TwoProcessesOpeningANewFileAtOnce) {
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    auto path = dir / "history.db";
    common::Result<std::shared_ptr<History>> a = common::fail("unset"), b = common::fail("unset");
    std::thread ta([&] { a = History::open(path, clock_at(kT0)); });
    std::thread tb([&] { b = History::open(path, clock_at(kT0)); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a) << common::error_text(a.error());
    ASSERT_TRUE(b) << common::error_text(b.error());
    ASSERT_TRUE((*a)->record(rec("x"), kT0));
    EXPECT_EQ((*b)->totals()->lookups, 1);
  }
}

TEST(HistoryConcurrency, TwoConnectionsRecordAndReadWithoutLosingUpdates) {
  TempDir dir;
  auto path = dir / "history.db";
  auto app = open_ok(path, clock_at(kT0));
  auto mcp = open_ok(path, clock_at(kT0));
  ASSERT_TRUE(app && mcp);
  constexpr int kRounds = 1200;
  constexpr int kWords = 16;
  // Two words under review, so that some lookups also append review entries and rebuild cards.
  exec(*app, "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at) VALUES "
             "('r0', 'ja', 'w0', '', 3, 'review', 1), ('r1', 'ja', 'w1', '', 3, 'review', 1)");
  std::atomic<int> errors{0};
  auto worker = [&](History& h, int seed) {
    for (int i = 0; i < kRounds; ++i) {
      const std::string word = "w" + std::to_string((i * 7 + seed) % kWords);
      // Spread the times so some lookups come more than eight hours apart.
      if (auto r = h.record(rec(word), kT0 + i * 3000); !r) {
        ADD_FAILURE() << common::error_text(r.error());
        ++errors;
      }
      if (i % 5 == 0) {
        auto list = h.list("w", std::nullopt, seed == 1, 50);
        auto side = h.sidebar_words(5);
        if (!list || !side) ++errors;
      }
      if (i % 50 == 0 && !h.sync_pending()) ++errors;
    }
  };
  std::thread ta([&] { worker(*app, 0); });
  std::thread tb([&] { worker(*mcp, 1); });
  ta.join();
  tb.join();
  EXPECT_EQ(errors.load(), 0);
  auto totals = app->totals();
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->words, kWords);
  EXPECT_EQ(totals->lookups, 2 * kRounds);
  EXPECT_EQ(scalar(*mcp, "SELECT sum(pending_count) FROM history"), 2 * kRounds);
  EXPECT_GT(scalar(*mcp, "SELECT count(*) FROM review_log WHERE source = 'lookup'"), 0);
  EXPECT_EQ(scalar(*mcp, "SELECT count(*) FROM card"), 2);
}

namespace {

// history.db's write lock, held from a connection of its own as another program would hold it.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file) : db_(connect(file)), tx_(*db_->begin(common::sql::Begin::Immediate)) {}
  void release() {
    if (tx_) {
      ASSERT_TRUE(tx_->commit());
    }
    tx_.reset();
  }

 private:
  std::unique_ptr<common::sql::Database> db_;
  std::optional<common::sql::Transaction> tx_;
};

// Counts the waits of a History for a lock held elsewhere; `wait_for` blocks until the n-th has
// begun.
class BusyWaits {
 public:
  History::BusyObserver observer() {
    return [this] {
      std::lock_guard guard(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  int count() {
    std::lock_guard guard(mutex_);
    return count_;
  }
  void wait_for(int n) {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return count_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A file as the first version left it (one word), which every later version's open migrates.
void write_first_version(const fs::path& path) {
  ASSERT_TRUE(connect(path)->exec(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE history (id INTEGER PRIMARY KEY, lang TEXT NOT NULL, word TEXT NOT NULL, reading TEXT NOT NULL "
      "DEFAULT '', gloss TEXT NOT NULL DEFAULT '', context TEXT NOT NULL DEFAULT '', level TEXT, count INTEGER NOT "
      "NULL DEFAULT 1, first_at INTEGER NOT NULL, last_at INTEGER NOT NULL, UNIQUE(lang, word, reading));"
      "INSERT INTO history (lang, word, first_at, last_at) VALUES ('ja', '猫', 1, 2);"));
}

}  // namespace

// A write of one program waits while the other holds the lock, and goes through once it is gone.
TEST(HistoryConcurrency, WriterWaitsForTheOtherProcessLock) {
  TempDir dir;
  auto path = dir / "history.db";
  BusyWaits waits;
  auto app = History::open(path, clock_at(kT0), waits.observer());
  ASSERT_TRUE(app) << common::error_text(app.error());
  HeldLock lock(path);
  EXPECT_TRUE((*app)->totals());  // reads go on beside the lock
  common::Result<void> r = common::fail("unset");
  std::thread writer([&] { r = (*app)->record(rec("waited"), kT0); });
  waits.wait_for(1);
  lock.release();
  writer.join();
  EXPECT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ((*app)->totals()->words, 1);
}

// Another program holds the write lock while the application starts (for longer than any wait):
// a history that needs nothing opens at once without it, and what is recorded once the lock is
// gone is kept. Opening used to run every migration step under the lock, failed after the busy
// timeout, and the application then ran the whole session without history.
TEST(HistoryConcurrency, OpeningTakesNoLockWhenNothingIsToDo) {
  TempDir dir;
  auto path = dir / "history.db";
  ASSERT_TRUE(open_ok(path, clock_at(kT0)));
  // A deletion 89 days old stays, and so needs no purge yet.
  exec(*open_ok(path, clock_at(kT0)), "INSERT INTO history (lang, word, first_at, last_at, deleted_at) VALUES "
                                      "('ja', '古', 1, 1, " + std::to_string(kT0 - 89 * 86'400) + ")");
  HeldLock lock(path);
  BusyWaits waits;
  auto h = History::open(path, clock_at(kT0), waits.observer());
  ASSERT_TRUE(h) << common::error_text(h.error());
  EXPECT_EQ(waits.count(), 0);
  EXPECT_EQ((*h)->totals()->words, 0);
  lock.release();
  ASSERT_TRUE((*h)->record(rec("猫"), kT0));
  EXPECT_EQ((*h)->totals()->words, 1);
  EXPECT_EQ(waits.count(), 0);
}

// A file that does need a change waits for the lock as every write does, and is then migrated.
TEST(HistoryConcurrency, MigrationWaitsForTheLock) {
  TempDir dir;
  auto path = dir / "history.db";
  write_first_version(path);
  HeldLock lock(path);
  BusyWaits waits;
  common::Result<std::shared_ptr<History>> h = common::fail("unset");
  std::thread opener([&] { h = History::open(path, clock_at(kT0), waits.observer()); });
  waits.wait_for(1);
  lock.release();
  opener.join();
  ASSERT_TRUE(h) << common::error_text(h.error());
  EXPECT_EQ(scalar(**h, "SELECT count(*) FROM history WHERE dirty = 1 AND examples = '[]'"), 1);
}

// A program that opens the file while another migrates it waits for that migration, however long
// it holds the write lock (a million words take many seconds, longer than the busy timeout), and
// then finds the file migrated. The first program's migration here holds the lock in its first step
// until the test lets it go on: the second program is then waiting for the migration itself, not
// for the database's lock, whose wait would give up after 5 seconds.
TEST(HistoryConcurrency, SecondOpenerWaitsForAMigrationInProgress) {
  TempDir dir;
  auto path = dir / "history.db";
  write_first_version(path);
  std::mutex mutex;
  std::condition_variable changed;
  bool migrating = false, go_on = false, second_waits = false, second_done = false;
  History::MigrationObserver slow;
  slow.in_step = [&](std::string_view) {
    std::unique_lock lock(mutex);
    migrating = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go_on; });
  };
  auto let_go = [&] {
    std::lock_guard lock(mutex);
    go_on = true;
    changed.notify_all();
  };
  common::Result<std::shared_ptr<History>> first = common::fail("unset"), second = common::fail("unset");
  std::thread first_opener([&] { first = History::open(path, clock_at(kT0), {}, slow); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return migrating; });
  }
  BusyWaits waits;
  History::MigrationObserver watch;
  watch.waiting = [&] {
    std::lock_guard lock(mutex);
    second_waits = true;
    changed.notify_all();
  };
  std::thread second_opener([&] {
    second = History::open(path, clock_at(kT0), waits.observer(), watch);
    std::lock_guard lock(mutex);
    second_done = true;
    changed.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return second_waits || second_done; });
  }
  const bool waited = second_waits && !second_done;
  EXPECT_TRUE(waited) << (second ? "opened" : common::error_text(second.error()));
  EXPECT_EQ(waits.count(), 0);
  let_go();
  first_opener.join();
  second_opener.join();
  ASSERT_TRUE(first) << common::error_text(first.error());
  ASSERT_TRUE(second) << common::error_text(second.error());
  EXPECT_EQ(waits.count(), 0);  // the migration done, the second found nothing to do
  EXPECT_EQ(scalar(**second, "SELECT count(*) FROM history WHERE dirty = 1 AND examples = '[]'"), 1);
  ASSERT_TRUE((*second)->record(rec("犬"), kT0));
  EXPECT_EQ((*first)->totals()->words, 2);
  EXPECT_FALSE(fs::exists(dir / "history.db-migration"));
}

// Another program holds the migration lock and does not let go (stopped or hung mid-migration): an
// open that needs a migration waits up to its limit on its clock, says once in the log what it
// waits for, then fails naming the migration, and the program goes on without history; the file
// opens once the holder is gone. A link planted where the lock file goes is never followed: its
// target is not created. (The open waited for ever with nothing logged, and a planted link got its
// target created.)
TEST(HistoryConcurrency, AnOpenWaitsForAnotherProgramsMigrationOnlyUpToItsLimit) {
  using namespace std::chrono_literals;
  TempDir dir;
  auto path = dir / "history.db";
  const fs::path lock_file = dir / "history.db-migration";
  write_first_version(path);
  const int holder = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  auto clock = clock_at(kT0);
  std::atomic<int> waits{0};
  std::atomic<bool> done{false};
  History::MigrationObserver observer;
  observer.waiting = [&] { ++waits; };
  observer.wait_limit = 7s;
  common::Result<std::shared_ptr<History>> h = common::fail("unset");
  // The wait is said at info level, which the tests' filter leaves out.
  common::log::set_filter("info");
  ::testing::internal::CaptureStderr();
  std::thread opener([&] {
    h = History::open(path, clock, {}, observer);
    done = true;
  });
  while (waits == 0) std::this_thread::sleep_for(1ms);
  clock->advance(6999ms);
  std::this_thread::sleep_for(200ms);  // a few looks at the lock, all within the limit
  EXPECT_FALSE(done);
  clock->advance(1ms);
  opener.join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  const char* filter = std::getenv("KIVOMAR_LOG");
  common::log::set_filter(filter ? filter : "info");
  ASSERT_FALSE(h);
  EXPECT_EQ(common::error_text(h.error()),
            fmt::format("opening {}: migrating history.db (history table): another program's migration of this file "
                        "did not end within 7 s (it holds {}); the history opens once that program has ended",
                        path.string(), lock_file.string()));
  EXPECT_EQ(waits, 1);
  const std::string said = fmt::format("another program is migrating {} (it holds {}); waiting up to 7 s for it",
                                       path.string(), lock_file.string());
  const size_t at = log.find(said);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;  // once

  ::close(holder);
  auto after = History::open(path, clock_at(kT0));
  ASSERT_TRUE(after) << common::error_text(after.error());
  EXPECT_EQ(scalar(**after, "SELECT count(*) FROM history WHERE dirty = 1 AND examples = '[]'"), 1);

  // A dangling link in the lock file's place: the migration goes on without the lock, and the
  // link's target is never made.
  TempDir other;
  write_first_version(other / "history.db");
  fs::create_symlink(other / "planted", other / "history.db-migration");
  auto linked = History::open(other / "history.db", clock_at(kT0));
  ASSERT_TRUE(linked) << common::error_text(linked.error());
  EXPECT_FALSE(fs::exists(other / "planted"));
  EXPECT_TRUE(fs::is_symlink(other / "history.db-migration"));
  EXPECT_EQ(scalar(**linked, "SELECT count(*) FROM history WHERE dirty = 1 AND examples = '[]'"), 1);
}

// Old deletions are purged at an open; when another program holds the lock for longer than the
// wait, they stay until a later open and the history opens all the same.
TEST(HistoryConcurrency, PurgeWaitsForALaterOpenWhenTheLockStaysHeld) {
  TempDir dir;
  auto path = dir / "history.db";
  const int64_t old = kT0 - 91 * 86'400;
  exec(*open_ok(path, clock_at(kT0)), "INSERT INTO history (lang, word, first_at, last_at, deleted_at) VALUES "
                                      "('ja', '古', 1, 1, " + std::to_string(old) + ")");
  {
    HeldLock lock(path);
    BusyWaits waits;
    auto h = History::open(path, clock_at(kT0), waits.observer());  // waits out the busy timeout
    ASSERT_TRUE(h) << common::error_text(h.error());
    EXPECT_EQ(waits.count(), 1);
    EXPECT_EQ(scalar(**h, "SELECT count(*) FROM history"), 1);
  }
  auto h = open_ok(path, clock_at(kT0));
  EXPECT_EQ(scalar(*h, "SELECT count(*) FROM history"), 0);
}

// The words window's page reads its totals and folders on connections of their own: it gives what
// the separate reads give (the folder's page or the whole history's, a deleted word and a word of
// no history left out of the counts), it sees a write made just before, it answers while another
// program holds the write lock, and without a second connection.
TEST(HistoryConcurrency, PageReadsWhatItsPartsReadBesideALock) {
  TempDir dir;
  auto path = dir / "history.db";
  auto h = open_ok(path, clock_at(kT0));
  ASSERT_TRUE(h);
  for (const char* w : {"猫", "犬", "鳥", "魚"}) ASSERT_TRUE(h->record(rec(w), kT0));
  ASSERT_TRUE(h->record(rec("猫"), kT0 + 5));
  const int64_t cat = scalar(*h, "SELECT id FROM history WHERE word = '猫'");
  const int64_t dog = scalar(*h, "SELECT id FROM history WHERE word = '犬'");
  const int64_t one = *h->create_folder("one", kT0), two = *h->create_folder("two", kT0);
  for (const int64_t id : {cat, dog}) ASSERT_TRUE(h->set_folder_word(one, id, true, kT0));
  ASSERT_TRUE(h->set_folder_word(two, cat, true, kT0));
  ASSERT_TRUE(h->set_folder_word(two, 424242, true, kT0));  // a word the history does not hold
  ASSERT_TRUE(h->delete_word(dog));

  auto parts = [&](std::optional<int64_t> folder, bool by_count) {
    engine::history::HistoryPage p;
    p.items = *(folder ? h->list_folder(*folder, "", std::nullopt, by_count, 3) : h->list("", std::nullopt, by_count, 3));
    std::vector<int64_t> ids;
    for (const auto& item : p.items) ids.push_back(item.id);
    p.memberships = *h->folder_memberships(ids);
    p.totals = *h->totals();
    p.folders = *h->folders();
    return p;
  };
  auto same = [](const engine::history::HistoryPage& a, const engine::history::HistoryPage& b) {
    return a.items == b.items && a.memberships == b.memberships && a.totals == b.totals && a.folders == b.folders;
  };
  for (const std::optional<int64_t> folder : {std::optional<int64_t>(), std::optional<int64_t>(one)}) {
    for (const bool by_count : {false, true}) {
      auto page = h->page(folder, "", std::nullopt, by_count, 3);
      ASSERT_TRUE(page) << common::error_text(page.error());
      EXPECT_TRUE(same(*page, parts(folder, by_count))) << "folder " << folder.value_or(0) << " by count " << by_count;
    }
  }
  auto read_page = [&](std::optional<int64_t> folder, bool by_count) {
    auto got = h->page(folder, "", std::nullopt, by_count, 3);
    EXPECT_TRUE(got) << common::error_text(got.error());
    return got ? *got : engine::history::HistoryPage{};
  };
  auto page = read_page(std::nullopt, true);
  EXPECT_EQ(page.totals, (engine::history::Totals{3, 4}));
  ASSERT_EQ(page.folders.size(), 2u);
  EXPECT_EQ(page.folders[0].count, 1);  // 猫; 犬 deleted
  EXPECT_EQ(page.folders[1].count, 1);  // 猫; the unknown word not counted

  ASSERT_TRUE(h->record(rec("蛙"), kT0 + 9));
  EXPECT_EQ(read_page(std::nullopt, false).totals, (engine::history::Totals{4, 5}));

  HeldLock lock(path);
  page = read_page(two, false);
  EXPECT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.totals.words, 4);
  lock.release();

  // With no file left to open a second connection to, the History's own connection reads it all.
  fs::rename(path, dir / "moved.db");
  page = read_page(std::nullopt, false);
  EXPECT_EQ(page.totals, (engine::history::Totals{4, 5}));
  EXPECT_EQ(page.folders.size(), 2u);
}
