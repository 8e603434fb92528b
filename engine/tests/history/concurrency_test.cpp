// Two connections on one history.db, standing for the application and the MCP server, writing and
// reading at the same time.
#include <thread>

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

TEST(HistoryConcurrency, WriterWaitsForTheOtherProcessLock) {
  TempDir dir;
  auto path = dir / "history.db";
  auto app = open_ok(path, clock_at(kT0));
  auto mcp = open_ok(path, clock_at(kT0));
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    auto locked = mcp->lock();
    auto tx = locked.conn().begin(common::sql::Begin::Immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(locked.conn().exec("INSERT INTO mcp_log (at, action, lang, word, reading) VALUES (1, 'add', 'ja', "
                                   "'held', '')"));
    holding = true;
    // Well under the 5,000 ms busy timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(tx->commit());
  });
  while (!holding) std::this_thread::yield();
  auto r = app->record(rec("waited"), kT0);
  EXPECT_TRUE(r) << common::error_text(r.error());
  holder.join();
  EXPECT_EQ(*app->agent_changes(), 1);
  EXPECT_EQ(app->totals()->words, 1);
}
