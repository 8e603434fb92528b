// The write tools, their journal, and the application's undo of what they did.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "common/clock.h"
#include "common/sqlite.h"
#include "engine/history/history.h"
#include "engine/history/review.h"
#include "mcp/tools.h"
#include "support/sandbox.h"

namespace {

using common::Json;
using Rows = std::vector<std::vector<std::string>>;

// In seconds, like the times in history.db; the manual clock takes milliseconds, hence the factor
// of 1000 below.
constexpr int64_t kNow = 1'700'000'000;

class WriteTools : public ::testing::Test {
 protected:
  void SetUp() override {
    box.allow(true, true);
    box.state().clock = clock;
    // 'walk' has neither a pronunciation nor a level, so adding it shows what is stored when the
    // dictionary leaves these out.
    box.shipped("en-dict.db", std::string(mcptest::kEnDictSchema) +
                                  "INSERT INTO words VALUES ('apple', 'ˈæpļ', NULL, 'A1', 300, '蘋果');"
                                  "INSERT INTO words VALUES ('walk', NULL, NULL, NULL, 900, '走');");
    box.dictionary();
    box.app_history();
  }
  // Sends the items as one call. The note about undo is checked here, so it is required of every
  // call that succeeds, even one that changed nothing.
  Json write(const std::string& tool, const Json& items) {
    auto r = box.call(tool, {{"items", items}});
    if (!r) {
      ADD_FAILURE() << tool << ": " << common::error_text(r.error());
      return Json::object();
    }
    EXPECT_EQ((*r)["note"],
              "The user can undo AI changes in Kivomar's settings (AI 連接 → 復原 AI 的修改). Changes reach the user's "
              "other devices at Kivomar's next sync.");
    return *r;
  }
  // Inserts a row as if the user had looked the word up, leaving dirty and updated_at at their
  // defaults. `extra` runs after the insert; an UPDATE in it without a WHERE reaches rows added
  // earlier too.
  void add_row(const std::string& word, const std::string& reading, int64_t count, const std::string& extra = "") {
    box.exec("INSERT INTO history (lang, word, reading, first_at, last_at, count) VALUES ('ja', '" + word + "', '" +
             reading + "', 100, 200, " + std::to_string(count) + ");" + extra);
  }
  // `prev` holds what undo needs. For a mark it is the earlier time, NULL if there was none, and
  // for a deletion the time of the pin that was cleared.
  Rows journal() { return box.rows("SELECT at, action, lang, word, reading, prev FROM mcp_log ORDER BY id"); }

  mcptest::Sandbox box;
  // Shared with the server state, so time stands still at kNow during the calls and written
  // timestamps can be compared exactly.
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(kNow * 1000);
};

TEST_F(WriteTools, ItemsRunOneByOne) {
  add_row("猫", "ねこ", 1);
  add_row("雨", "あめ", 1);
  // Without "known" an item means true. 犬 fails by itself: the item after it still runs, and
  // "changed" counts the two that succeeded.
  Json r = write("set_known", Json::array({{{"word", " 猫 "}}, {{"word", "犬"}}, {{"word", "雨"}, {"known", true}}}));
  EXPECT_EQ(common::write_json(r["results"]),
            R"J([{"changed":true,"known":true,"reading":"ねこ","word":"猫"},{"error":"not in the history","word":"犬"},{"changed":true,"known":true,"reading":"あめ","word":"雨"}])J");
  EXPECT_EQ(r["changed"], 2u);
  // Besides the mark, updated_at and dirty are set, which is how a change gets picked up by the
  // next sync.
  EXPECT_EQ(box.rows("SELECT word, known_at, updated_at, dirty FROM history ORDER BY id"),
            (Rows{{"猫", "1700000000", "1700000000", "1"}, {"雨", "1700000000", "1700000000", "1"}}));
  EXPECT_EQ(journal(), (Rows{{"1700000000", "known", "ja", "猫", "ねこ", "NULL"},
                             {"1700000000", "known", "ja", "雨", "あめ", "NULL"}}));
}

// 猫 is not known to begin with, so clearing the mark is no change. The row must stay untouched, or
// it would be synced for nothing, and undo must find no entry.
TEST_F(WriteTools, NothingToChangeWritesNothing) {
  add_row("猫", "ねこ", 1);
  Json r = write("set_known", Json::array({{{"word", "猫"}, {"known", false}}}));
  EXPECT_EQ(r["changed"], 0u);
  EXPECT_EQ(r["results"][0]["changed"], false);
  EXPECT_EQ(box.rows("SELECT known_at, updated_at, dirty FROM history"), (Rows{{"NULL", "0", "0"}}));
  EXPECT_TRUE(journal().empty());
}

TEST_F(WriteTools, ItemFieldsAndTheirDefaults) {
  add_row("猫", "ねこ", 1);
  add_row("紙", "かみ", 1);
  add_row("紙", "し", 1);
  Json r = write("set_pinned",
                 Json::array({{{"word", "猫"}, {"pinned", "false"}, {"lang", 3}},
                              {{"word", "猫"}, {"lang", "JA"}},
                              {{"word", "紙"}, {"reading", "  "}},
                              {{"word", "紙"}, {"reading", " し "}},
                              {{"word", " "}, {"lang", "xx"}},
                              "猫"}));
  Json& results = r["results"];
  EXPECT_EQ(results[0]["pinned"], true);
  EXPECT_EQ(results[0]["changed"], true);
  EXPECT_EQ(results[1]["error"], R"(`lang` must be "ja" or "en", not "JA")");
  EXPECT_EQ(results[2]["error"], "several readings in the history (かみ, し); pass `reading`");
  EXPECT_EQ(results[3]["reading"], "し");
  EXPECT_EQ(common::write_json(results[4]), R"J({"error":"`word` is required","word":""})J");
  EXPECT_EQ(common::write_json(results[5]), R"J({"error":"`word` is required","word":""})J");
  EXPECT_EQ(r["changed"], 2u);
  EXPECT_EQ(box.rows("SELECT word, reading, pinned_at FROM history WHERE pinned_at IS NOT NULL ORDER BY id"),
            (Rows{{"猫", "ねこ", "1700000000"}, {"紙", "し", "1700000000"}}));
}

TEST_F(WriteTools, DeleteClearsThePinAndJournalsIt) {
  add_row("猫", "ねこ", 1, "UPDATE history SET pinned_at = 150, known_at = 160;");
  // The second item no longer finds the word, because the first has taken effect by the time it
  // runs.
  Json r = write("delete_word", Json::array({{{"word", "猫"}}, {{"word", "猫"}}}));
  EXPECT_EQ(common::write_json(r["results"]),
            R"J([{"deleted":true,"reading":"ねこ","word":"猫"},{"error":"not in the history","word":"猫"}])J");
  EXPECT_EQ(r["changed"], 1u);
  // The row stays with deleted_at set. The pin is cleared and only the journal remembers its 150,
  // while known_at survives.
  EXPECT_EQ(box.rows("SELECT deleted_at, pinned_at, known_at, updated_at, dirty FROM history"),
            (Rows{{"1700000000", "NULL", "160", "1700000000", "1"}}));
  EXPECT_EQ(journal(), (Rows{{"1700000000", "delete", "ja", "猫", "ねこ", "150"}}));
}

TEST_F(WriteTools, AddWordRecordsDictionaryHeadwords) {
  // With the spaces trimmed, 250 characters are cut to the 200 checked below.
  const std::string context(250, 'x');
  // ねこ is recorded under its headword 猫, so the second item repeats the first. A Japanese reading
  // must match the dictionary's, while the reading given for an English word is not looked at.
  Json r = write("add_word", Json::array({{{"word", "ねこ"}, {"context", " " + context + " "}},
                                          {{"word", "猫"}},
                                          {{"word", "紙"}, {"reading", "し"}},
                                          {{"word", "ない言葉"}},
                                          {{"word", "Apple"}, {"lang", "en"}, {"reading", "ignored"}},
                                          {{"word", "walk"}, {"lang", "en"}}}));
  EXPECT_EQ(common::write_json(r["results"]),
            R"J([{"new":true,"reading":"ねこ","word":"猫"},{"new":false,"reading":"ねこ","word":"猫"},{"error":"the dictionary has 紙 read as かみ, not し","word":"紙"},{"error":"not found in the dictionary","word":"ない言葉"},{"new":true,"reading":"ˈæpļ","word":"apple"},{"new":true,"reading":"","word":"walk"}])J");
  EXPECT_EQ(r["changed"], 4u);
  // The second lookup of 猫 came without a context, and the first one's is still there. Both
  // lookups are pending, since nothing has been synced.
  EXPECT_EQ(box.rows("SELECT lang, word, reading, gloss, length(context), level, count, pending_count, dirty, "
                     "first_at, last_at FROM history ORDER BY id"),
            (Rows{{"ja", "猫", "ねこ", "cat", "200", "NULL", "2", "2", "1", "1700000000", "1700000000"},
                  {"en", "apple", "ˈæpļ", "蘋果", "0", "A1", "1", "1", "1", "1700000000", "1700000000"},
                  {"en", "walk", "", "走", "0", "NULL", "1", "1", "1", "1700000000", "1700000000"}}));
  // A word that came into the history is journalled with its count right after; the same word once
  // more with the time of its lookup before.
  EXPECT_EQ(journal(), (Rows{{"1700000000", "add", "ja", "猫", "ねこ", "1"},
                             {"1700000000", "repeat", "ja", "猫", "ねこ", "1700000000"},
                             {"1700000000", "add", "en", "apple", "ˈæpļ", "1"},
                             {"1700000000", "add", "en", "walk", "", "1"}}));
}

// A deleted word comes back under its old row: the count goes on from 4 to 5, yet the result says
// new. The journal has "add" and not "repeat", so undo will delete the word again.
TEST_F(WriteTools, AddWordRevivesADeletedWord) {
  add_row("猫", "ねこ", 4, "UPDATE history SET deleted_at = " + std::to_string(kNow - 100) + ";");
  Json r = write("add_word", Json::array({{{"word", "猫"}}}));
  EXPECT_EQ(r["results"][0]["new"], true);
  EXPECT_EQ(box.rows("SELECT count, deleted_at FROM history"), (Rows{{"5", "NULL"}}));
  EXPECT_EQ(journal(), (Rows{{"1700000000", "add", "ja", "猫", "ねこ", "5"}}));
}

TEST_F(WriteTools, AChangeAndItsJournalRowStandOrFallTogether) {
  add_row("猫", "ねこ", 1);
  write("set_known", Json::array({{{"word", "猫"}, {"known", false}}}));  // opens the server's connection
  // From here on every journal insert fails, and the change made in the same step must be rolled
  // back with it. The last check therefore finds no 雨, and 猫 with its old count and no mark.
  box.exec("DROP TABLE mcp_log");
  Json r = write("set_known", Json::array({{{"word", "猫"}}}));
  EXPECT_TRUE(r["results"][0]["error"].get<std::string>().find("mcp_log") != std::string::npos) << r.dump();
  r = write("add_word", Json::array({{{"word", "雨"}}, {{"word", "猫"}}}));
  // A new word and one more lookup of a live word alike.
  for (int i : {0, 1})
    EXPECT_TRUE(r["results"][i]["error"].get<std::string>().find("mcp_log") != std::string::npos) << r.dump();
  EXPECT_EQ(r["changed"], 0u);
  EXPECT_EQ(box.rows("SELECT word, count, known_at FROM history ORDER BY id"), (Rows{{"猫", "1", "NULL"}}));
}

TEST_F(WriteTools, WholeCallFailures) {
  // The server has not loaded its engine yet, so add_word looks for the file and misses it.
  std::filesystem::remove(box.data() / "kivomar.db");
  EXPECT_EQ(box.call_text("add_word", {{"items", {{{"word", "猫"}}}}}), mcp::kMissingDataText);
  // Nothing here has called app_history(), so there is no history.db. A write tool must report
  // that and not create an empty history.
  mcptest::Sandbox fresh;
  fresh.allow(true, true);
  for (const std::string tool : {"set_known", "set_pinned", "delete_word"}) {
    EXPECT_EQ(fresh.call_text(tool, {{"items", {{{"word", "猫"}}}}}), mcp::kMissingDataText);
  }
  // Checked by path, because the SQL helpers would create the file themselves.
  EXPECT_FALSE(std::filesystem::exists(fresh.data() / "history.db"));
}

TEST_F(WriteTools, UndoByTheApplicationRestoresTheHistory) {
  add_row("猫", "ねこ", 3, "UPDATE history SET pinned_at = 150;");
  add_row("雨", "あめ", 2);
  add_row("学生", "がくせい", 1, "UPDATE history SET known_at = 120 WHERE word = '学生';");
  // Only live rows are compared: undoing an added word marks it deleted but keeps its row, so 今日
  // would otherwise show up as a difference.
  const Rows before = box.rows(
      "SELECT word, count, pinned_at, known_at, deleted_at IS NULL FROM history WHERE deleted_at IS NULL ORDER BY id");

  write("add_word", Json::array({{{"word", "今日"}}, {{"word", "勉強"}}, {{"word", "雨"}}}));
  Json known = write("set_known", Json::array({{{"word", "雨"}}, {{"word", "学生"}, {"known", false}}}));
  EXPECT_EQ(known["changed"], 2u) << known.dump();
  write("set_pinned", Json::array({{{"word", "雨"}}}));
  write("delete_word", Json::array({{{"word", "猫"}}}));
  // Three words added, two known marks, one pin and one deletion make seven.
  EXPECT_EQ(*box.app_history().agent_changes(), 7) << ::testing::PrintToString(journal());
  // The user looks 勉強 up after the AI added it: that word stays when the AI's changes are undone.
  engine::history::LookupRecord looked;
  looked.lang = "ja";
  looked.word = "勉強";
  looked.reading = "べんきょう";
  // The AI's lookup and this one bring 勉強 to a count of 2; undo takes one away.
  ASSERT_TRUE(box.app_history().record(looked, kNow + 10));

  auto undone = box.app_history().agent_undo(kNow + 20);
  ASSERT_TRUE(undone) << common::error_text(undone.error());
  EXPECT_EQ(*box.app_history().agent_changes(), 0);
  Rows after = box.rows(
      "SELECT word, count, pinned_at, known_at, deleted_at IS NULL FROM history WHERE deleted_at IS NULL ORDER BY id");
  // 勉強 stays, with the user's own lookup only (the AI's is taken back); everything else is as
  // before.
  Rows expected = before;
  // Rows come in order of id, and 勉強 was inserted after the three words that were there before.
  expected.push_back({"勉強", "1", "NULL", "NULL", "1"});
  EXPECT_EQ(after, expected);
  // The deletion carries the time of the undo, not that of the addition.
  EXPECT_EQ(box.value("SELECT deleted_at FROM history WHERE word = '今日'"), std::to_string(kNow + 20));
}

// An AI client adds a new word twice in one call and a word the user has been reviewing, looked up
// the last time a day before: undoing the call leaves the history as it was.
TEST_F(WriteTools, UndoOfAddsAndRepeatsRestoresTheHistoryExactly) {
  // Pending and dirty are zeroed and the review is marked as synced, so any trace the call leaves
  // behind stands out.
  add_row("雨", "あめ", 4,
          "UPDATE history SET last_at = " + std::to_string(kNow - 86'400) + ", pending_count = 0, dirty = 0;"
          "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at, synced) VALUES "
          "('r1', 'ja', '雨', 'あめ', 3, 'review', " + std::to_string(kNow - 90'000) + ", 1);");
  // Builds the card from the review log, so that there is one to compare after the undo. The
  // temporary connection lives until the end of this expression.
  ASSERT_TRUE(engine::review::rebuild_card(*box.connect(), "ja", "雨", "あめ"));
  // `dirty` is left out because undo changes it on purpose, as the last check shows.
  const std::string live_rows =
      "SELECT word, reading, count, pending_count, first_at, last_at, pinned_at, known_at FROM history "
      "WHERE deleted_at IS NULL ORDER BY id";
  const Rows history = box.rows(live_rows);
  const Rows reviews = box.rows("SELECT id, source, reviewed_at FROM review_log ORDER BY id");
  const Rows cards = box.rows("SELECT * FROM card");

  Json r = write("add_word", Json::array({{{"word", "今日"}}, {{"word", "今日"}}, {{"word", "雨"}}}));
  EXPECT_EQ(r["changed"], 3u);
  // Only 雨 gets a lookup review: its last lookup is 86,400 seconds back, over the eight hours that
  // RecordingAfterEightHoursLogsAReview pins down. The two lookups of 今日 happen at the same
  // instant.
  EXPECT_EQ(box.value("SELECT count(*) FROM review_log WHERE source = 'lookup'"), "1");
  auto undone = box.app_history().agent_undo(kNow + 5);
  ASSERT_TRUE(undone) << common::error_text(undone.error());
  EXPECT_EQ(*undone, 3u);  // every change of the call
  EXPECT_EQ(box.rows(live_rows), history);
  // Undo has to take back the lookup review as well and bring the card to what the remaining
  // reviews give.
  EXPECT_EQ(box.rows("SELECT id, source, reviewed_at FROM review_log ORDER BY id"), reviews);
  EXPECT_EQ(box.rows("SELECT * FROM card"), cards);
  EXPECT_EQ(box.value("SELECT deleted_at FROM history WHERE word = '今日'"), std::to_string(kNow + 5));
  // The restored row goes to the cloud, with no lookup left to count.
  EXPECT_EQ(box.value("SELECT dirty FROM history WHERE word = '雨'"), "1");
}

// The application holds history.db's write lock while an AI client writes: the server opens its
// history without waiting for it, and the item waits until the lock is gone and then goes through.
// The open used to run every migration step under the lock and failed after five seconds
// ("migrating history.db (history table): database is locked").
TEST_F(WriteTools, AWriteWaitsForTheApplicationsLock) {
  add_row("猫", "ねこ", 1);
  std::mutex mutex;
  std::condition_variable changed;
  int waits = 0;
  // Called on the thread that runs the write, so the counter is guarded by the mutex.
  box.state().on_history_busy = [&] {
    std::lock_guard guard(mutex);
    ++waits;
    changed.notify_all();
  };
  auto app = box.connect();
  // Immediate takes the write lock at once, not at the first write. The transaction is declared
  // after its connection and so is destroyed before it.
  std::optional<common::sql::Transaction> held = *app->begin(common::sql::Begin::Immediate);
  ASSERT_TRUE(mcp::open_history_rw(box.state()));
  EXPECT_EQ(waits, 0);
  Json r;
  // The write needs a thread of its own, because this one holds the lock the write is waiting for.
  std::thread call([&] { r = write("set_known", Json::array({{{"word", "猫"}}})); });
  {
    std::unique_lock guard(mutex);
    // The predicate covers a report that arrives before this wait begins. Once it holds, the write
    // is known to have met the lock, so the commit below is what lets it through.
    changed.wait(guard, [&] { return waits > 0; });
  }
  ASSERT_TRUE(held->commit());
  // The other thread assigns r, so it may be read only after the join.
  call.join();
  EXPECT_EQ(r["changed"], 1u) << r.dump();
  EXPECT_EQ(journal().size(), 1u);
}

TEST(Journal, FindRowsAndPruning) {
  mcptest::Sandbox box;
  auto& history = box.app_history();
  box.exec(
      "INSERT INTO history (lang, word, reading, first_at, last_at, known_at, pinned_at) VALUES "
      "('ja', '紙', 'かみ', 1, 1, 5, NULL), ('ja', '紙', 'し', 1, 1, NULL, 7), ('ja', '雨', 'あめ', 1, 1, NULL, NULL);"
      "UPDATE history SET deleted_at = 9 WHERE word = '雨';");
  using engine::history::Mark;
  const int64_t now = 10'000'000;
  auto several = history.agent_set_mark(Mark::Known, "ja", "紙", std::nullopt, true, now);
  EXPECT_EQ(common::error_text(several.error()), "several readings in the history (かみ, し); pass `reading`");
  auto one = history.agent_set_mark(Mark::Pinned, "ja", "紙", std::string("し"), true, now);
  ASSERT_TRUE(one);
  // The result names the reading of the row it found and says that nothing changed, and the
  // earlier pin time of 7 is no reason for an error.
  EXPECT_EQ(*one, (engine::history::AgentChange{false, "し"}));  // pinned already
  EXPECT_EQ(common::error_text(history.agent_delete("ja", "雨", std::nullopt, now).error()), "not in the history");
  // The language is part of what identifies a word, so the same spelling and reading under "en"
  // finds nothing.
  EXPECT_EQ(common::error_text(history.agent_delete("en", "紙", std::string("し"), now).error()), "not in the history");

  // Each change forgets the journal rows 30 days older than itself, and no others.
  box.exec("INSERT INTO mcp_log (at, action, lang, word, reading) VALUES (" + std::to_string(now - 2'592'000) +
           ", 'known', 'ja', 'a', ''), (" + std::to_string(now - 2'592'001) + ", 'known', 'ja', 'b', '')");
  ASSERT_TRUE(history.agent_set_mark(Mark::Known, "ja", "紙", std::string("し"), true, now));
  // The calls above that failed or changed nothing left no journal rows. The inner query fixes the
  // order in which the words are joined.
  EXPECT_EQ(box.value("SELECT group_concat(word) FROM (SELECT word FROM mcp_log ORDER BY id)"), "a,紙");
}

TEST(Journal, RecordingAfterEightHoursLogsAReview) {
  mcptest::Sandbox box;
  auto& history = box.app_history();
  const int64_t last = 1'000'000;
  box.exec(
      "INSERT INTO history (lang, word, reading, first_at, last_at) VALUES ('ja', '猫', 'ねこ', 1, 1000000);"
      "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at) VALUES "
      "('r1', 'ja', '猫', 'ねこ', 3, 'review', 500000);");
  engine::history::LookupRecord record;
  record.lang = "ja";
  record.word = "猫";
  record.reading = "ねこ";
  // One second short of eight hours (28,800 seconds), so no review is logged. The false result
  // means that the word was not new.
  auto soon = history.agent_add_word(record, last + 28'799);
  ASSERT_TRUE(soon) << common::error_text(soon.error());
  EXPECT_FALSE(*soon);
  EXPECT_EQ(box.value("SELECT count(*) FROM review_log WHERE source = 'lookup'"), "0");
  // The interval runs from the previous lookup, which the call above moved to last + 28,799. This
  // one comes exactly 28,800 seconds later, and that is enough.
  ASSERT_TRUE(history.agent_add_word(record, last + 28'799 + 28'800));
  EXPECT_EQ(box.value("SELECT count(*) FROM review_log WHERE source = 'lookup'"), "1");
  EXPECT_EQ(box.value("SELECT count(*) FROM card"), "1");
  EXPECT_EQ(box.value("SELECT group_concat(action) FROM mcp_log"), "repeat,repeat");
}

}  // namespace
