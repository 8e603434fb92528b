// The journalled changes of AI clients: making them, counting them and undoing them.
#include <functional>
#include <sstream>
#include <string>

#include "engine/history/review.h"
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
  EXPECT_EQ(*undone, 3u);
  EXPECT_EQ(col("count", "as-left"), 1);
  EXPECT_EQ(col("pending_count", "as-left"), 1);
  EXPECT_EQ(col("last_at", "as-left"), kT0);
  EXPECT_EQ(col("count", "looked-up-since"), 2);  // the user's own lookup stays, with its time
  EXPECT_EQ(col("last_at", "looked-up-since"), kT0 + 20);
  // Deleted by the user since: it stays deleted, without the AI's lookup, so that the user's next
  // lookup counts two.
  EXPECT_EQ(col("deleted_at", "deleted-since"), 30);
  EXPECT_EQ(col("count", "deleted-since"), 1);
  EXPECT_EQ(col("last_at", "deleted-since"), kT0);
}

TEST_F(Agent, FailedUndoKeepsTheJournal) {
  ASSERT_TRUE(h->record(rec("a"), kT0));
  ASSERT_TRUE(h->record(rec("z"), kT0));
  journal("pinned", "a", 5);
  journal("known", "z", 6);
  // The database refuses the write of the second word (a trigger of the test's own), after the
  // first word's revert: the undo fails and leaves everything as it was.
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON history WHEN old.word = 'z' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto undone = h->agent_undo(kT0);
  ASSERT_FALSE(undone);
  EXPECT_NE(common::error_text(undone.error()).find("refused"), std::string::npos) << common::error_text(undone.error());
  EXPECT_EQ(*h->agent_changes(), 2);
  EXPECT_EQ(col("pinned_at", "a"), -999);
  // Once the database takes the writes, the same journal is undone.
  sql("DROP TRIGGER refuse");
  EXPECT_EQ(*h->agent_undo(kT0), 2u);
  EXPECT_EQ(col("pinned_at", "a"), 5);
  EXPECT_EQ(col("known_at", "z"), 6);
}

// A journal row holding a value of a type the server never writes there is left out and logged;
// the rest of the journal is undone, and the journal is emptied, so a later undo works.
TEST_F(Agent, RowOfTheWrongTypeIsLeftOutAndTheRestUndone) {
  struct Case {
    std::string what;
    std::string values;  // at, action, lang, word, reading, prev, replaced of the damaged row
    std::string column;  // named in the log
  } cases[] = {
      {"a blob in replaced", "1, 'add', 'ja', 'w', '', 1, x'7b7d'", "replaced"},
      {"text in prev", "1, 'known', 'ja', 'w', '', 'yesterday', NULL", "prev"},
      {"a blob as the word", "1, 'pinned', 'ja', x'77', '', NULL, NULL", "word"},
      {"a blob as the action", "1, x'616464', 'ja', 'w', '', 1, NULL", "action"},
      {"a real as the time", "1.5, 'repeat', 'ja', 'w', '', 1, NULL", "at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sql("DELETE FROM history; DELETE FROM mcp_log;");
    ASSERT_TRUE(h->record(rec("v"), kT0));
    ASSERT_TRUE(h->record(rec("w"), kT0));
    // The AI pinned both words (v's pin from before was 111), the damaged row between them.
    sql("UPDATE history SET pinned_at = 500");
    journal("pinned", "v", 111);
    sql("INSERT INTO mcp_log (at, action, lang, word, reading, prev, replaced) VALUES (" + c.values + ")");
    journal("pinned", "w", std::nullopt);
    testing::internal::CaptureStderr();
    auto undone = h->agent_undo(kT0 + 50);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(undone) << common::error_text(undone.error());
    EXPECT_EQ(*undone, 2u);
    EXPECT_EQ(col("pinned_at", "v"), 111);
    EXPECT_EQ(col("pinned_at", "w"), -999);
    EXPECT_EQ(col("count", "w"), 1);
    EXPECT_EQ(col("deleted_at", "w"), -999);
    EXPECT_NE(log.find("row 2 left out of the undo"), std::string::npos) << log;
    EXPECT_NE(log.find("`" + c.column + "`"), std::string::npos) << log;
    EXPECT_EQ(*h->agent_changes(), 0);
    journal("known", "v", std::nullopt);
    EXPECT_EQ(*h->agent_undo(kT0 + 60), 1u);
  }
}

namespace {

// What readers see of the history: every live row with every column but updated_at and dirty
// (which tell the cloud of a change and its undo alike), the review log and the cards.
std::string visible_state(const History& h) {
  return text(h,
              "SELECT ifnull(group_concat(r, char(10)), '') FROM ("
              "SELECT lang || '|' || word || '|' || reading || '|' || gloss || '|' || context || '|' || "
              "ifnull(level, '-') || '|' || count || '|' || first_at || '|' || last_at || '|' || examples || '|' || "
              "ifnull(pinned_at, '-') || '|' || ifnull(known_at, '-') || '|' || ifnull(deleted_at, '-') || '|' || "
              "pending_count AS r FROM history WHERE deleted_at IS NULL "
              "UNION ALL SELECT 'review ' || id || '|' || source || '|' || reviewed_at || '|' || synced FROM review_log "
              "UNION ALL SELECT 'card ' || word || '|' || stability || '|' || due || '|' || reps || '|' || lapses "
              "FROM card ORDER BY 1)");
}

template <class T>
common::Result<void> outcome(const common::Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

// Each change an AI client can make, on a word in each state a user leaves it in, and then the
// application's undo: the change shows, and the undo leaves the history exactly as it was.
TEST_F(Agent, EveryChangeAndItsUndoLeaveTheHistoryAsItWas) {
  using engine::history::Mark;
  const int64_t at = kT0 + 86'400;  // a day after the word's last lookup
  // The word as the user left it: looked up three times, with details of its own, under review.
  const std::string live =
      "INSERT INTO history (lang, word, reading, gloss, context, level, examples, count, first_at, last_at, "
      "pending_count, dirty) VALUES ('ja', '猫', 'ねこ', 'cat', '猫がいる', 'N5', "
      "'[{\"text\":\"猫だ\",\"translation\":\"a cat\",\"keyword\":\"猫\"}]', 3, 10, " +
      std::to_string(kT0) + ", 0, 0);"
      "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at, synced) VALUES "
      "('r1', 'ja', '猫', 'ねこ', 3, 'review', 20, 1);";
  engine::history::LookupRecord record = rec("猫", "ねこ", "a cat (the AI's gloss)");
  record.context = "the AI's sentence";
  record.level = "N4";
  record.examples = {{"猫です", "it is a cat", "猫"}};
  auto add = [&](History& h) { return outcome(h.agent_add_word(record, at)); };
  auto mark = [&](Mark m, bool wanted) {
    return [&, m, wanted](History& h) { return outcome(h.agent_set_mark(m, "ja", "猫", std::nullopt, wanted, at)); };
  };
  auto remove = [&](History& h) { return outcome(h.agent_delete("ja", "猫", std::nullopt, at)); };
  struct Case {
    std::string what;
    std::string state;  // SQL after `live`, or instead of it when it starts with "-"
    std::function<common::Result<void>(History&)> change;
  } cases[] = {
      {"add a new word", "-", add},
      {"add a word deleted before", "UPDATE history SET deleted_at = 15, pinned_at = NULL;", add},
      {"repeat a live word", "", add},
      {"repeat a pinned, known word", "UPDATE history SET pinned_at = 11, known_at = 12;", add},
      {"mark known", "", mark(Mark::Known, true)},
      {"clear known", "UPDATE history SET known_at = 12;", mark(Mark::Known, false)},
      {"pin", "", mark(Mark::Pinned, true)},
      {"unpin", "UPDATE history SET pinned_at = 11;", mark(Mark::Pinned, false)},
      {"delete", "", remove},
      {"delete a pinned, known word", "UPDATE history SET pinned_at = 11, known_at = 12;", remove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sql("DELETE FROM history; DELETE FROM review_log; DELETE FROM card; DELETE FROM mcp_log;");
    if (c.state != "-") sql(live + c.state);
    ASSERT_TRUE(engine::review::rebuild_card(*connect(h->path()), "ja", "猫", "ねこ"));
    const std::string before = visible_state(*h);
    auto changed = c.change(*h);
    ASSERT_TRUE(changed) << common::error_text(changed.error());
    EXPECT_NE(visible_state(*h), before);
    EXPECT_EQ(*h->agent_changes(), 1);
    auto undone = h->agent_undo(at + 60);
    ASSERT_TRUE(undone) << common::error_text(undone.error());
    EXPECT_EQ(*undone, 1u);
    EXPECT_EQ(visible_state(*h), before);
  }
}

namespace {

// One word's whole state as the undo must give it back: live or deleted, lookups (also those not
// yet sent), times, details, marks, its memberships, review entries and card; "absent" when the
// history has no row of it. updated_at and dirty are left out: they tell the sync of the undo.
std::string word_state(const History& h, const std::string& word) {
  return text(h,
              "SELECT ifnull((SELECT CASE WHEN deleted_at IS NULL THEN 'live' ELSE 'deleted' END || '|' || count || "
              "'|' || pending_count || '|' || first_at || '|' || last_at || '|' || gloss || '|' || context || '|' || "
              "ifnull(level, '-') || '|' || examples || '|' || ifnull(pinned_at, '-') || '|' || ifnull(known_at, '-') "
              "FROM history WHERE word = '" + word + "'), 'absent') || ' folders ' || "
              "ifnull((SELECT group_concat(folder || ':' || added_at || ':' || updated_at || ':' || "
              "ifnull(removed_at, '-') || ':' || dirty, ',') FROM folder_words WHERE word = '" + word + "'), '-') || "
              "' reviews ' || (SELECT count(*) FROM review_log WHERE word = '" + word + "') || "
              "' card ' || ifnull((SELECT reps || ':' || due FROM card WHERE word = '" + word + "'), '-')");
}

}  // namespace

// Journals of several AI changes of one word, each undone at once: the word ends exactly as it was
// before the AI's first change, whether the AI brought it into the history or found it there, and
// the undo is marked for the sync. A word the AI brought in ends deleted with no lookups, so the
// user's own first lookup later counts one, also when the user deleted it between the AI's changes.
TEST_F(Agent, UndoOfManyChangesOfOneWordGivesItBackAsItWas) {
  using engine::history::Mark;
  const std::string word = "象";
  // The user's own word: looked up twice (once not yet sent), with details, in a folder, reviewed.
  const std::string users_word =
      "INSERT INTO history (lang, word, reading, gloss, context, level, examples, count, first_at, last_at, "
      "pending_count, dirty, updated_at) VALUES ('ja', '象', 'ぞう', 'elephant', '象がいる', 'N3', "
      "'[{\"text\":\"象だ\",\"translation\":\"an elephant\",\"keyword\":\"象\"}]', 2, 10, " +
      std::to_string(kT0) + ", 1, 1, 5);"
      "INSERT INTO folders (id, uid, name, created_at, updated_at) VALUES (4, 'f4', 'Zoo', 3, 3);"
      "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at) VALUES (4, 'ja', '象', 'ぞう', 6, 6);"
      "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at, synced) VALUES "
      "('r1', 'ja', '象', 'ぞう', 3, 'review', 20, 1);";
  engine::history::LookupRecord record = rec(word, "ぞう", "an elephant (the AI's gloss)");
  record.context = "the AI's sentence";
  record.level = "N4";
  record.examples = {{"象です", "it is an elephant", "象"}};
  struct Case {
    std::string journal;  // the AI's changes, oldest first
    bool users = false;   // the word is the user's own (else the history has no row of it)
    std::string extra;    // SQL applied to the user's word before the AI came
  } cases[] = {
      {"add del add"},
      {"add pin del add"},
      {"add known del"},
      {"add del add del add"},
      {"add del add known pin"},
      // The user deleted the word between the AI's changes, or after them.
      {"add user-del add"},
      {"add pin user-del add"},
      {"add user-del add del add"},
      {"add user-del"},
      {"del add", true},
      {"del add del", true},
      {"known del add", true},
      {"pin del add", true},
      {"del add", true, "UPDATE history SET pinned_at = 7, known_at = 8;"},
      {"unpin del add add", true, "UPDATE history SET pinned_at = 7;"},
      {"del add del add unknown", true, "UPDATE history SET known_at = 8;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal + (c.users ? " on the user's word" : " on a new word") + " " + c.extra);
    sql("DELETE FROM history; DELETE FROM folders; DELETE FROM folder_words; DELETE FROM review_log; "
        "DELETE FROM card; DELETE FROM mcp_log;");
    if (c.users) {
      sql(users_word + c.extra);
      ASSERT_TRUE(engine::review::rebuild_card(*connect(h->path()), "ja", word, "ぞう"));
    }
    const std::string before = word_state(*h, word);
    // A day later, one change a minute.
    int64_t at = kT0 + 86'400;
    int journalled = 0;
    std::istringstream steps(c.journal);
    bool user_last = false;
    for (std::string step; steps >> step; at += 60) {
      common::Result<void> done;
      user_last = step.starts_with("user-");
      journalled += user_last ? 0 : 1;
      if (step == "user-del") {
        clock->set_wall_ms(at * 1000);
        done = h->delete_word(id_of(word));
      } else if (step == "add") {
        auto r = h->agent_add_word(record, at);
        if (!r) done = std::unexpected(r.error());  // one more lookup of a live word is journalled too
      } else if (step == "del") {
        done = outcome(h->agent_delete("ja", word, std::nullopt, at));
      } else {
        const Mark mark = step.find("pin") != std::string::npos ? Mark::Pinned : Mark::Known;
        done = outcome(h->agent_set_mark(mark, "ja", word, std::nullopt, step.substr(0, 2) != "un", at));
      }
      ASSERT_TRUE(done) << step << ": " << common::error_text(done.error());
    }
    EXPECT_EQ(*h->agent_changes(), journalled);
    ASSERT_NE(word_state(*h, word), before);
    const int64_t undone_at = at + 3600;
    auto undone = h->agent_undo(undone_at);
    ASSERT_TRUE(undone) << common::error_text(undone.error());
    EXPECT_EQ(*h->agent_changes(), 0);
    EXPECT_EQ(q("SELECT dirty FROM history WHERE word = '象'"), 1);
    EXPECT_EQ(q("SELECT updated_at FROM history WHERE word = '象'"), undone_at);
    if (c.users) {
      EXPECT_EQ(word_state(*h, word), before);
      continue;
    }
    // A word the AI brought in: deleted, without the AI's lookups, pin or known mark.
    EXPECT_EQ(q("SELECT count(*) FROM history WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(q("SELECT count FROM history WHERE word = '象'"), 0);
    EXPECT_EQ(q("SELECT pending_count FROM history WHERE word = '象'"), 0);
    // Deleted by the undo, or still by the user when the user's deletion came last.
    EXPECT_EQ(q("SELECT deleted_at FROM history WHERE word = '象'"), user_last ? at - 60 : undone_at);
    ASSERT_TRUE(h->record(rec(word, "ぞう"), undone_at + 10));  // the user's own first lookup
    EXPECT_EQ(q("SELECT count FROM history WHERE word = '象' AND pinned_at IS NULL AND known_at IS NULL"), 1);
  }
}

// A word the user looks up after the AI's changes is the user's: the undo leaves it in the history,
// with the user's lookups and without the AI's.
TEST_F(Agent, UndoKeepsAWordLookedUpSinceWithoutTheAisLookups) {
  for (const char* journal : {"add", "add del add", "add del add del add"}) {
    SCOPED_TRACE(journal);
    sql("DELETE FROM history; DELETE FROM mcp_log;");
    int64_t at = kT0;
    std::istringstream steps(journal);
    for (std::string step; steps >> step; at += 60) {
      if (step == "add")
        ASSERT_TRUE(h->agent_add_word(rec("象", "ぞう"), at));
      else
        ASSERT_TRUE(h->agent_delete("ja", "象", std::nullopt, at));
    }
    ASSERT_TRUE(h->record(rec("象", "ぞう"), at));
    ASSERT_TRUE(h->agent_undo(at + 60));
    EXPECT_EQ(q("SELECT count FROM history WHERE word = '象' AND deleted_at IS NULL"), 1);
  }
}

// Journal rows written before the replaced state was kept, in a file made then, still undo as
// they always did: an "add" tombstones the word when its count is unchanged.
TEST(AgentJournal, RowsOfAnOlderFileUndoAsBefore) {
  TempDir dir;
  const fs::path path = dir / "history.db";
  {
    auto h = open_ok(path, clock_at(kT0));
    ASSERT_TRUE(h->record(rec("新"), kT0));
    ASSERT_TRUE(h->record(rec("再"), kT0));
  }
  // The journal as the older program made it, with its rows.
  ASSERT_TRUE(connect(path)->exec(
          "DROP TABLE mcp_log;"
          "CREATE TABLE mcp_log (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, action TEXT NOT NULL, lang TEXT NOT NULL, "
          "word TEXT NOT NULL, reading TEXT NOT NULL, prev INTEGER);"
          "INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (1, 'add', 'ja', '新', '', 1), "
          "(1, 'add', 'ja', '再', '', 3);"));
  auto h = open_ok(path, clock_at(kT0));
  EXPECT_EQ(text(*h, "SELECT group_concat(name, ',') FROM pragma_table_info('mcp_log')"),
            "id,at,action,lang,word,reading,prev,replaced");
  auto undone = h->agent_undo(kT0 + 5);
  ASSERT_TRUE(undone) << common::error_text(undone.error());
  EXPECT_EQ(*undone, 1u);
  EXPECT_EQ(scalar(*h, "SELECT deleted_at FROM history WHERE word = '新'"), kT0 + 5);
  EXPECT_EQ(scalar(*h, "SELECT count FROM history WHERE word = '新'"), 1);
  EXPECT_EQ(scalar(*h, "SELECT deleted_at FROM history WHERE word = '再'"), -999);
}
