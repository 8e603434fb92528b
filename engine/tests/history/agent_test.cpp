// Counting and undoing the journalled changes of AI clients.
#include "fixture.h"

using namespace history_test;

namespace {

struct Agent : Fixture {
  void journal(const std::string& action, const std::string& word, std::optional<int64_t> prev) {
    sql("INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (1, '" + action + "', 'ja', '" + word +
        "', '', " + (prev ? std::to_string(*prev) : "NULL") + ")");
  }
  int64_t col(const std::string& column, const std::string& word) {
    return q("SELECT " + column + " FROM history WHERE word = '" + word + "'");
  }
};

}  // namespace

TEST_F(Agent, EmptyJournal) {
  EXPECT_EQ(*h->agent_changes(), 0);
  EXPECT_EQ(*h->agent_undo(kT0), 0u);
}

TEST_F(Agent, RevertsNewestFirst) {
  for (auto w : {"pinned-before", "unpinned", "pin-then-delete", "added", "added-again", "known-deleted",
                 "revived", "unknown-action"})
    ASSERT_TRUE(h->record(rec(w), kT0));
  // The AI re-pinned a word pinned at 111, and pinned a word that had no pin.
  sql("UPDATE history SET pinned_at = 500 WHERE word IN ('pinned-before', 'unpinned')");
  journal("pinned", "pinned-before", 111);
  journal("pinned", "unpinned", std::nullopt);
  // The AI pinned a word, then deleted it.
  sql("UPDATE history SET pinned_at = 600, deleted_at = 601 WHERE word = 'pin-then-delete'");
  journal("pinned", "pin-then-delete", std::nullopt);
  journal("delete", "pin-then-delete", 600);
  // The AI added two words; the user looked one of them up again afterwards.
  journal("add", "added", 1);
  journal("add", "added-again", 1);
  ASSERT_TRUE(h->record(rec("added-again"), kT0 + 1));
  // A known mark on a word the user deleted afterwards; a deletion of a word revived since.
  sql("UPDATE history SET known_at = 700, deleted_at = 701 WHERE word = 'known-deleted'");
  journal("known", "known-deleted", std::nullopt);
  journal("delete", "revived", 42);
  journal("rename", "unknown-action", 1);
  EXPECT_EQ(*h->agent_changes(), 9);

  sql("UPDATE history SET dirty = 0");
  auto undone = h->agent_undo(kT0 + 50);
  ASSERT_TRUE(undone) << common::error_text(undone.error());
  EXPECT_EQ(*undone, 5u);  // two pins, the delete and its pin, one add
  EXPECT_EQ(*h->agent_changes(), 0);

  EXPECT_EQ(col("pinned_at", "pinned-before"), 111);
  EXPECT_EQ(col("pinned_at", "unpinned"), -999);
  EXPECT_EQ(col("deleted_at", "pin-then-delete"), -999);
  EXPECT_EQ(col("pinned_at", "pin-then-delete"), -999);  // revived with 600, then the pin undone
  EXPECT_EQ(col("deleted_at", "added"), kT0 + 50);
  EXPECT_EQ(col("deleted_at", "added-again"), -999);
  EXPECT_EQ(col("known_at", "known-deleted"), 700);
  EXPECT_EQ(col("deleted_at", "revived"), -999);
  EXPECT_EQ(col("updated_at", "pinned-before"), kT0 + 50);
  EXPECT_EQ(q("SELECT count(*) FROM history WHERE dirty = 1"), 4);
}

// "repeat": one more lookup by the AI of a word that was live. The journal row's time is the time
// of that lookup; prev is the lookup time before it.
TEST_F(Agent, RepeatTakesTheLookupBack) {
  for (auto w : {"as-left", "looked-up-since", "deleted-since"}) {
    ASSERT_TRUE(h->record(rec(w), kT0));
    ASSERT_TRUE(h->record(rec(w), kT0 + 10));  // the AI's lookup
    sql(std::string("INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (") +
        std::to_string(kT0 + 10) + ", 'repeat', 'ja', '" + w + "', '', " + std::to_string(kT0) + ")");
  }
  ASSERT_TRUE(h->record(rec("looked-up-since"), kT0 + 20));
  sql("UPDATE history SET deleted_at = 30 WHERE word = 'deleted-since'");
  auto undone = h->agent_undo(kT0 + 50);
  ASSERT_TRUE(undone) << common::error_text(undone.error());
  EXPECT_EQ(*undone, 2u);
  EXPECT_EQ(col("count", "as-left"), 1);
  EXPECT_EQ(col("pending_count", "as-left"), 1);
  EXPECT_EQ(col("last_at", "as-left"), kT0);
  EXPECT_EQ(col("count", "looked-up-since"), 2);  // the user's own lookup stays, with its time
  EXPECT_EQ(col("last_at", "looked-up-since"), kT0 + 20);
  EXPECT_EQ(col("count", "deleted-since"), 2);
}

TEST_F(Agent, FailedUndoKeepsTheJournal) {
  ASSERT_TRUE(h->record(rec("w"), kT0));
  journal("pinned", "w", 5);
  // A prev that is not an integer makes the read fail.
  sql("INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (1, 'known', 'ja', 'w', '', 'text')");
  EXPECT_FALSE(h->agent_undo(kT0));
  EXPECT_EQ(*h->agent_changes(), 2);
  EXPECT_EQ(col("pinned_at", "w"), -999);
}
