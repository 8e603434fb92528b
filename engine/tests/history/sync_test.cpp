// The sync store: outgoing batches, the cursor, reset, and applying a round's answer.
#include "common/json.h"
#include "fixture.h"

using namespace history_test;
using namespace engine::sync_store;

namespace {

// Exercises the sync store against a real database: rows are made through the history calls or by
// plain SQL, a round is played, and the stored rows are read back with SQL. A round has two steps.
// First the dirty rows are read as a batch, which changes nothing in the database; then that batch
// is applied together with the cloud's answer and a new cursor. Applying acknowledges what was
// sent before it merges what was received, and it takes effect as a whole or not at all. The
// helpers build received records with fixed language and times, so a test names just the values it
// is about.
struct Sync : Fixture {
  // A failed read is reported without ending the test; the empty batch returned then keeps the
  // caller from dereferencing an error.
  SyncBatch outgoing() {
    auto b = h->sync_outgoing();
    EXPECT_TRUE(b) << common::error_text(b.error());
    return b ? *b : SyncBatch{};
  }
  // The four default cursor values differ from each other, so that two fields swapped on their way
  // into storage would show in the stored text.
  ApplyCounts apply(const SyncBatch& sent, const SyncBatch& received, Cursor cursor = {1, 2, 3, 4}) {
    auto r = h->sync_apply_all(sent, received, cursor);
    EXPECT_TRUE(r) << common::error_text(r.error());
    return r ? *r : ApplyCounts{};
  }
  // Marks everything as synced, as a completed round would.
  void settle() { apply(outgoing(), {}); }
  // Without a `count` the item carries no total from the cloud. `updated_at` stays at its default
  // of 0, so the flags lose against a local row with a later `updated_at` unless the test sets it.
  static SyncItem item(std::string word, int64_t last_at, std::optional<int64_t> count = std::nullopt) {
    SyncItem i;
    i.lang = "ja";
    i.word = std::move(word);
    i.first_at = last_at;
    i.last_at = last_at;
    i.count = count;
    return i;
  }
  // The fixed 10 is the creation time, later than the 0 of a placeholder. Giving `deleted_at`
  // turns the record into a deletion.
  static SyncFolder folder(std::string uid, std::string name, int64_t updated_at,
                           std::optional<int64_t> deleted_at = std::nullopt) {
    return SyncFolder{std::move(uid), std::move(name), 10, deleted_at, updated_at, std::nullopt};
  }
  // The language and the empty reading are part of what identifies the word, so they have to match
  // the history row that the test made. Giving `removed_at` turns the membership into a removal.
  static SyncFolderWord member(std::string uid, std::string word, int64_t updated_at,
                               std::optional<int64_t> removed_at = std::nullopt) {
    return SyncFolderWord{std::move(uid), "ja", std::move(word), "", 5, removed_at, updated_at, std::nullopt};
  }
  // Skips removed memberships and sorts by word before joining, so the result, such as "x,y", does
  // not depend on the order of insertion.
  std::string folder_words_of(const std::string& uid) {
    return text(*h,
                "SELECT group_concat(word, ',') FROM (SELECT w.word FROM folder_words w JOIN folders f ON f.id = "
                "w.folder WHERE f.uid = '" + uid + "' AND w.removed_at IS NULL ORDER BY w.word)");
  }
};

}  // namespace

// Compares exact text, so the order of the keys counts as well as their values.
TEST(SyncJson, StoredForms) {
  EXPECT_EQ(cursor_to_json({12, 0, 5, 9}), R"({"items":12,"reviews":0,"folders":5,"folderWords":9})");
  EXPECT_EQ(cursor_to_json({-1, 0, 0, 0}), R"({"items":-1,"reviews":0,"folders":0,"folderWords":0})");
  EXPECT_EQ(examples_to_json({}), "[]");
  EXPECT_EQ(examples_to_json({{"a", "b", "c"}}), R"([{"text":"a","translation":"b","keyword":"c"}])");
  // Quotes, backslashes and line breaks are escaped, while Japanese text stays as plain UTF-8.
  EXPECT_EQ(examples_to_json({{"\"q\"\\\n", "猫", ""}}), R"([{"text":"\"q\"\\\n","translation":"猫","keyword":""}])");

  SyncItem i;
  i.lang = "ja";
  i.word = "猫";
  i.count_delta = 3;
  i.first_at = 1;
  i.last_at = 2;
  // Unset optional values differ in form: `level` and the times are written as null, but `count`
  // and `seq` are left out altogether.
  EXPECT_EQ(common::write_json(to_json(i)),
            R"({"lang":"ja","word":"猫","reading":"","gloss":"","context":"","level":null,"examples":[],)"
            R"("countDelta":3,"firstAt":1,"lastAt":2,"pinnedAt":null,"knownAt":null,"deletedAt":null,"updatedAt":0})");
  // Reading the text back must give an equal item, so a key that was left out has to come back as
  // unset.
  auto back = sync_item_from_json(common::Json::parse(common::write_json(to_json(i))));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, i);
  auto missing = sync_item_from_json(common::Json::parse(R"({"lang":"ja","word":"x","reading":""})"));
  ASSERT_FALSE(missing);
  EXPECT_NE(common::error_text(missing.error()).find("missing field `firstAt`"), std::string::npos);
}

TEST_F(Sync, FreshDatabaseAndStoredCursor) {
  EXPECT_EQ(*h->sync_cursor(), Cursor{});
  EXPECT_FALSE(*h->sync_pending());
  EXPECT_EQ(outgoing(), SyncBatch{});
  // A stored cursor needs numeric `items` and `reviews`. Missing folder fields count as 0, since a
  // cursor may have been stored without them, and unknown keys are ignored. Unusable text gives
  // the starting cursor and not an error: `{"items":7}` reads as all zeros, not as 7.
  const std::pair<std::string, Cursor> stored[] = {
      {R"({"items":7,"reviews":3})", {7, 3, 0, 0}},
      {R"({"items":7,"reviews":3,"folders":2,"folderWords":1,"x":[]})", {7, 3, 2, 1}},
      {"not json", {}},
      {R"({"items":7})", {}},
      {R"({"items":"7","reviews":3})", {}},
  };
  for (const auto& [value, want] : stored) {
    SCOPED_TRACE(value);
    sql("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('cursor', '" + value + "')");
    EXPECT_EQ(*h->sync_cursor(), want);
  }
}

TEST_F(Sync, OutgoingCapsAndContents) {
  // One row more than a batch takes, 501 against 500, so that exactly one is left for the second
  // round. The reviews below do the same with 2001 against 2000.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501) "
      "INSERT INTO history (lang, word, first_at, last_at, pending_count, dirty) SELECT 'ja', 'w' || i, 1, 2, 3, 1 "
      "FROM n");
  // Unreadable examples must not hold the word back: it is still sent, with an empty list.
  sql("UPDATE history SET examples = 'garbage' WHERE word = 'w1'");
  // Review times fall as the rows are inserted (4999 down to 2999), so a batch in insertion order
  // would fail the check for oldest first.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2001) "
      "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at) "
      "SELECT 'r' || i, 'ja', 'gone', '', 3, 'review', 5000 - i FROM n");
  sql("INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, dirty) VALUES "
      "(77, 'ja', 'orphan', '', 1, 1, 1)");
  auto batch = outgoing();
  EXPECT_EQ(batch.items.size(), 500u);
  EXPECT_EQ(batch.reviews.size(), 2000u);
  EXPECT_TRUE(batch.folder_words.empty());  // its folder row is missing
  // The oldest review, number 2001 at time 2999, leads. The batch ends at 4998, and the review at
  // 4999 waits for the next round.
  EXPECT_EQ(batch.reviews.front().reviewed_at, 5000 - 2001);
  EXPECT_TRUE(std::is_sorted(batch.reviews.begin(), batch.reviews.end(),
                             [](const auto& a, const auto& b) { return a.reviewed_at < b.reviewed_at; }));
  for (const auto& i : batch.items) {
    // The pending count goes out as a delta. The total and the sequence number stay unset on
    // outgoing items.
    EXPECT_EQ(i.count_delta, 3);
    EXPECT_FALSE(i.count);
    EXPECT_FALSE(i.seq);
    EXPECT_TRUE(i.examples.empty());
  }
  // Acknowledged in this round, the rest follows in the next.
  apply(batch, {});
  batch = outgoing();
  EXPECT_EQ(batch.items.size(), 1u);
  EXPECT_EQ(batch.reviews.size(), 1u);
  // Reading a batch does not clear anything; the rows stay pending until the batch is applied as
  // sent.
  EXPECT_TRUE(*h->sync_pending());
  apply(batch, {});
  EXPECT_TRUE(*h->sync_pending());  // the orphan membership stays dirty
  sql("DELETE FROM folder_words");
  EXPECT_FALSE(*h->sync_pending());
}

TEST_F(Sync, ResetQueuesEverythingButPlaceholders) {
  ASSERT_TRUE(h->record(rec("a"), kT0));
  ASSERT_TRUE(h->record(rec("a"), kT0));
  auto f = *h->create_folder("F", kT0);
  ASSERT_TRUE(h->set_folder_word(f, id_of("a"), true, kT0));
  sql("INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at) VALUES ('r', 'ja', 'a', '', 3, "
      "'review', 1)");
  // The answer names a folder not seen before: a placeholder is made for it.
  SyncBatch received;
  // The word is known here but the folder is not, so the membership needs a row to hang on.
  received.folder_words = {member("placeholder-uid", "a", 3)};
  apply(outgoing(), received);
  EXPECT_FALSE(*h->sync_pending());
  EXPECT_EQ(text(*h, "SELECT value FROM sync_state WHERE key = 'cursor'"),
            R"({"items":1,"reviews":2,"folders":3,"folderWords":4})");
  // A deletion time of 0 is still a deletion, which keeps the placeholder out of the folder list,
  // and `dirty = 0` keeps the nameless row from being sent.
  EXPECT_EQ(q("SELECT count(*) FROM folders WHERE uid = 'placeholder-uid' AND name = '' AND created_at = 0 AND "
              "updated_at = 0 AND deleted_at = 0 AND dirty = 0"),
            1);
  ASSERT_TRUE(h->reset_sync());
  // The row itself is removed, not set to zeros; reading the cursor then gives the starting value.
  EXPECT_EQ(text(*h, "SELECT value FROM sync_state WHERE key = 'cursor'"), "<none>");
  EXPECT_EQ(*h->sync_cursor(), Cursor{});
  // The whole local count becomes pending again: two lookups were recorded and acknowledged, so
  // pending goes from 0 back to 2.
  EXPECT_EQ(q("SELECT count(*) FROM history WHERE dirty = 1 AND pending_count = count AND count = 2"), 1);
  EXPECT_EQ(q("SELECT count(*) FROM review_log WHERE synced = 0"), 1);
  EXPECT_EQ(q("SELECT dirty FROM folders WHERE uid = 'placeholder-uid'"), 0);
  EXPECT_EQ(q("SELECT dirty FROM folders WHERE name = 'F'"), 1);
  // Memberships are queued without exception, even the one held by the placeholder, whose own row
  // stays clean.
  EXPECT_EQ(q("SELECT count(*) FROM folder_words WHERE dirty = 0"), 0);
}

TEST_F(Sync, AcknowledgementKeepsLaterChangesDirty) {
  for (auto w : {"more", "same", "changed"}) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h->record(rec(w), kT0));
  }
  auto f = *h->create_folder("F", kT0);
  auto g = *h->create_folder("G", kT0);
  ASSERT_TRUE(h->set_folder_word(f, id_of("same"), true, kT0));
  ASSERT_TRUE(h->set_folder_word(g, id_of("same"), true, kT0));
  // The batch is a snapshot with a delta of 3 for each word. Applying it may settle only what it
  // contains, not what happens from here on.
  auto sent = outgoing();
  // Changes after the batch was read.
  ASSERT_TRUE(h->record(rec("more"), kT0 + 1));
  ASSERT_TRUE(h->record(rec("more"), kT0 + 1));
  ASSERT_TRUE(h->set_pinned(id_of("changed"), true, kT0 + 5));
  // `rename_folder` takes no time argument and uses the fixture's clock, which has to move on so
  // that the folder's update time differs from the one sent.
  clock->advance(std::chrono::seconds(5));
  ASSERT_TRUE(h->rename_folder(f, "F2"));
  ASSERT_TRUE(h->set_folder_word(g, id_of("same"), false, kT0 + 5));
  apply(sent, {});
  auto state = [&](const std::string& word) {
    return text(*h, "SELECT pending_count || '/' || dirty FROM history WHERE word = '" + word + "'");
  };
  // Five lookups are pending by now and 3 were sent, so 2 remain and the word stays dirty. Setting
  // the count to zero instead would lose the two later ones.
  EXPECT_EQ(state("more"), "2/1");
  EXPECT_EQ(state("same"), "0/0");
  // No lookups are left to send, but the pin changed after the batch was read, so the row stays
  // dirty on that ground alone.
  EXPECT_EQ(state("changed"), "0/1");
  EXPECT_EQ(q("SELECT dirty FROM folders WHERE id = " + std::to_string(f)), 1);
  // Folder and membership are tracked apart: in G only the membership changed, in F only the
  // folder's name.
  EXPECT_EQ(q("SELECT dirty FROM folders WHERE id = " + std::to_string(g)), 0);
  EXPECT_EQ(q("SELECT dirty FROM folder_words WHERE folder = " + std::to_string(f)), 0);
  EXPECT_EQ(q("SELECT dirty FROM folder_words WHERE folder = " + std::to_string(g)), 1);
}

TEST_F(Sync, MergeRulesForItems) {
  // Local: pending 2, not sent this round.
  engine::history::LookupRecord local = rec("猫", "", "local gloss");
  local.context = "local ctx";
  ASSERT_TRUE(h->record(local, kT0));
  ASSERT_TRUE(h->record(rec("猫"), kT0));
  // Fixed flag times, so that the received items below can tie with 50 or fall just under it.
  sql("UPDATE history SET updated_at = 50, pinned_at = 40");

  SyncBatch received;
  SyncItem older = item("猫", kT0 - 100, 10);
  older.gloss = "cloud gloss";
  older.first_at = kT0 - 200;
  older.updated_at = 50;  // tie: the incoming flags win (no pin)
  received.items = {older};
  auto counts = apply({}, received);
  EXPECT_EQ(counts, (ApplyCounts{1, 0, 0, 0}));
  auto row = (*h->list("", std::nullopt, false, 1))[0];
  // The cloud's 10 plus the 2 local lookups it has not yet been told about.
  EXPECT_EQ(row.count, 12);
  // The received lookup is older than the local one, so its texts do not replace the local ones.
  EXPECT_EQ(row.gloss, "local gloss");
  EXPECT_EQ(row.context, "local ctx");
  EXPECT_EQ(row.last_at, kT0);
  EXPECT_EQ(row.first_at, kT0 - 200);
  EXPECT_FALSE(row.pinned);
  // Pending 2 and dirty 1, read as one number: receiving an item does not acknowledge lookups that
  // were not sent.
  EXPECT_EQ(q("SELECT pending_count * 10 + dirty FROM history"), 21);

  // Same lastAt: a non-empty gloss wins, empty context and examples keep the local ones.
  SyncItem same = item("猫", kT0, 10);
  same.gloss = "cloud gloss";
  same.level = "N5";
  same.updated_at = 49;  // older flags: local flags stay
  same.pinned_at = 7;
  received.items = {same};
  apply({}, received);
  row = (*h->list("", std::nullopt, false, 1))[0];
  EXPECT_EQ(row.gloss, "cloud gloss");
  EXPECT_EQ(row.context, "local ctx");
  EXPECT_EQ(row.level, "N5");
  EXPECT_FALSE(row.pinned);

  // The same two lookups sent in this round: acknowledged first, so the cloud's count stands.
  auto sent = outgoing();
  // The two lookups are still pending after both merges, which is what this step depends on.
  ASSERT_EQ(sent.items.size(), 1u);
  EXPECT_EQ(sent.items[0].count_delta, 2);
  received.items = {item("猫", kT0, 10)};
  apply(sent, received);
  // The acknowledgement brings pending from 2 to 0, then the merge gives 10 + 0. In the opposite
  // order the two lookups would be counted twice, giving 12.
  EXPECT_EQ(q("SELECT count FROM history"), 10);
  EXPECT_EQ(q("SELECT dirty FROM history"), 0);

  // An item without the cloud's total keeps the local count.
  ASSERT_TRUE(h->record(rec("猫"), kT0 + 2));
  received.items = {item("猫", kT0 + 3)};
  apply({}, received);
  // 10 from before plus the one new lookup; the received item, though later, brings no number to
  // replace it.
  EXPECT_EQ(q("SELECT count FROM history WHERE word = '猫'"), 11);

  // A new word arrives clean with the cloud's values; a deletion older than its last lookup is undone.
  SyncItem fresh = item("犬", 200, 4);
  // Deleted at 100 but looked up at 200, so the word has to arrive as a live one.
  fresh.deleted_at = 100;
  fresh.pinned_at = 150;
  fresh.updated_at = 150;
  received.items = {fresh};
  apply({}, received);
  EXPECT_EQ(q("SELECT count(*) FROM history WHERE word = '犬' AND deleted_at IS NULL AND count = 4 AND "
              "pending_count = 0 AND dirty = 0 AND pinned_at = 150 AND updated_at = 150"),
            1);
}

TEST_F(Sync, ReviewsAreStoredOnceAndCardsRebuilt) {
  ASSERT_TRUE(h->record(rec("猫"), kT0));
  ReviewEntry r1{"id-1", "ja", "猫", "", 3, "review", kT0, 1200, "other"};
  ReviewEntry r2{"id-2", "ja", "猫", "", 3, "review", kT0 + 259'200, 900, "other"};
  SyncBatch received;
  // The same item twice in one answer must do no harm.
  received.items = {item("猫", kT0, 1), item("猫", kT0, 1)};
  received.reviews = {r1, r2};
  EXPECT_EQ(apply({}, received).reviews, 2u);
  // Received reviews are stored as synced, since sending them back would be pointless.
  EXPECT_EQ(q("SELECT count(*) FROM review_log WHERE synced = 1"), 2);
  EXPECT_EQ(q("SELECT reps FROM card"), 2);
  // The card is worked out from both reviews in the log, so its due time counts from the second,
  // three days after the first: 11 days of 86400 seconds later.
  EXPECT_EQ(q("SELECT due FROM card"), kT0 + 259'200 + 11 * 86400);
  received.items.clear();
  received.reviews = {r1};
  // The id is already in the log, so the review is neither stored nor counted again, and the
  // stored one stays synced.
  EXPECT_EQ(apply({}, received).reviews, 0u);
  EXPECT_EQ(q("SELECT count(*) FROM review_log"), 2);
  EXPECT_EQ(q("SELECT count(*) FROM review_log WHERE synced = 0"), 0);
}

TEST_F(Sync, SameNameFoldersMergeToTheSmallerUid) {
  ASSERT_TRUE(h->record(rec("x"), kT0));
  ASSERT_TRUE(h->record(rec("y"), kT0));
  // Local folder "bbb" named Words holding x; the received live folder "aaa" has the same name.
  sql("INSERT INTO folders (uid, name, created_at, updated_at, dirty) VALUES ('bbb', 'Words', 1, 1, 0)");
  sql("INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, dirty) "
      "SELECT id, 'ja', 'x', '', 1, 1, 0 FROM folders WHERE uid = 'bbb'");
  SyncBatch received;
  received.folders = {folder("aaa", "Words", 5)};
  received.folder_words = {member("aaa", "y", 5)};
  // The counts cover the received records, not the folder deleted or the word moved as a
  // consequence.
  EXPECT_EQ(apply({}, received), (ApplyCounts{0, 0, 1, 1}));
  // The losing folder is deleted at the fixture's clock time and marked dirty, so that the
  // deletion is sent. `merged_into` remembers the winner for memberships that still arrive under
  // the old uid.
  EXPECT_EQ(q("SELECT count(*) FROM folders WHERE uid = 'bbb' AND deleted_at = " + std::to_string(kT0) +
              " AND dirty = 1 AND merged_into = 'aaa'"),
            1);
  EXPECT_EQ(q("SELECT count(*) FROM folders WHERE uid = 'aaa' AND deleted_at IS NULL AND dirty = 0"), 1);
  EXPECT_EQ(folder_words_of("aaa"), "x,y");
  // The move of x was made here and the cloud does not know of it, so the new membership must be
  // dirty, unlike the folder, which is just as received.
  EXPECT_EQ(q("SELECT w.dirty FROM folder_words w JOIN folders f ON f.id = w.folder WHERE f.uid = 'aaa' AND "
              "w.word = 'x'"),
            1);
  // Later memberships for the loser also go to the winner; removals do not.
  received = {};
  sql("INSERT INTO history (lang, word, first_at, last_at) VALUES ('ja', 'z', 1, 1)");
  received.folder_words = {member("bbb", "z", 9), member("bbb", "x", 9, 9)};
  apply({}, received);
  // z was added through the loser and reaches the winner. The removal of x stays with the loser;
  // passed on, it would take x out of the merged folder.
  EXPECT_EQ(folder_words_of("aaa"), "x,y,z");
  EXPECT_EQ(folder_words_of("bbb"), "z");
  auto list = *h->folders();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].count, 3);
}

TEST_F(Sync, SameNameFoldersReceivedLoserIsStoredDeleted) {
  ASSERT_TRUE(h->record(rec("x"), kT0));
  // Local live "aaa" named Words; local live "ccc" named Other; received "ccc" renamed to Words.
  sql("INSERT INTO folders (uid, name, created_at, updated_at, dirty) VALUES ('aaa', 'Words', 1, 1, 0), "
      "('ccc', 'Other', 1, 1, 0)");
  sql("INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, dirty) "
      "SELECT id, 'ja', 'x', '', 1, 1, 0 FROM folders WHERE uid = 'ccc'");
  SyncBatch received;
  // The received uid is the larger one, so it loses although its update is the newer: the uid
  // alone decides, which lets devices reach the same winner.
  received.folders = {folder("ccc", "Words", 6)};
  apply({}, received);
  // The received name is kept, but the deletion is made here, at the clock's time and not at 6,
  // and is dirty so that it goes out.
  EXPECT_EQ(q("SELECT count(*) FROM folders WHERE uid = 'ccc' AND name = 'Words' AND deleted_at = " +
              std::to_string(kT0) + " AND dirty = 1 AND merged_into = 'aaa'"),
            1);
  EXPECT_EQ(q("SELECT count(*) FROM folders WHERE uid = 'aaa' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(folder_words_of("aaa"), "x");
}

TEST_F(Sync, FolderRecordsNewerLocalRowsAndPlaceholders) {
  auto f = *h->create_folder("Mine", kT0);
  const std::string uid = text(*h, "SELECT uid FROM folders WHERE id = " + std::to_string(f));
  SyncBatch received;
  // One second older than the local folder, so the local name has to stay.
  received.folders = {folder(uid, "Theirs", kT0 - 1)};
  EXPECT_EQ(apply({}, received).folders, 1u);  // skipped but counted
  EXPECT_EQ(text(*h, "SELECT name FROM folders WHERE id = " + std::to_string(f)), "Mine");

  // A membership arrives before its folder: a placeholder holds it until the folder comes.
  ASSERT_TRUE(h->record(rec("x"), kT0));
  received = {};
  received.folder_words = {member("zzz", "x", 3)};
  apply({}, received);
  EXPECT_TRUE(h->folders()->size() == 1);
  received = {};
  received.folders = {folder("zzz", "Later", 4)};
  apply({}, received);
  auto list = *h->folders();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Later");  // created_at 0 kept (the smaller)
  // The membership received before the folder is now counted, so the placeholder's row became the
  // real folder and was not replaced by an empty one.
  EXPECT_EQ(list[0].count, 1);

  // A received deletion applies plainly.
  received.folders = {folder("zzz", "Later", 8, 8)};
  apply({}, received);
  EXPECT_EQ(h->folders()->size(), 1u);
}

TEST_F(Sync, FailedApplyLeavesEverythingAsBefore) {
  ASSERT_TRUE(h->record(rec("猫"), kT0));
  auto sent = outgoing();
  SyncBatch received;
  received.items = {item("犬", kT0, 3)};
  received.reviews = {ReviewEntry{"id-1", "ja", "犬", "", 3, "review", kT0, 0, ""}};
  sql("DROP TABLE card");  // the card rebuild fails after the acknowledgement and the merge
  // Called directly, since the `apply` helper would report the expected error as a test failure.
  auto r = h->sync_apply_all(sent, received, {9, 9, 9, 9});
  ASSERT_FALSE(r);
  // A cursor moved to 9 without its rows would make later rounds skip records that were never
  // stored.
  EXPECT_EQ(*h->sync_cursor(), Cursor{});
  // Pending 1 and dirty 1: the acknowledgement is undone too, so the lookup is sent again in the
  // next round.
  EXPECT_EQ(q("SELECT pending_count * 10 + dirty FROM history"), 11);
  EXPECT_EQ(q("SELECT count(*) FROM history"), 1);
  EXPECT_EQ(q("SELECT count(*) FROM review_log"), 0);
}
