// Recording lookups and reading, pinning, deleting, clearing and restoring history words.
#include "fixture.h"

using namespace history_test;
using engine::history::HistoryExample;
using engine::history::HistoryItem;
using engine::history::LookupRecord;

namespace {

// Drives a real History on a fresh database through its public calls, then checks the outcome both
// from what those calls return and from raw SQL run on a second connection. Each test gets its own
// folder, file and manual clock at kT0, so no rows carry over between tests. Lookup and pin times
// are passed in, while deleting and restoring take theirs from the clock, which is why some tests
// advance it first. The two helpers serve the review feed: one gives a word an earlier review, the
// other counts the entries that recording a lookup adds by itself.
struct Lookup : Fixture {
  // Puts the word under review: one 'review' entry in its log.
  void under_review(const std::string& word, const std::string& reading) {
    // The language is fixed to 'ja', the default of rec(), and the reading must equal the recorded
    // one, since a log entry belongs to its word by language, word and reading. The time 1000 lies
    // far before kT0, so the entry is older than the lookups the tests make.
    sql("INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at, synced) VALUES ('r-" + word +
        "', 'ja', '" + word + "', '" + reading + "', 3, 'review', 1000, 1)");
  }
  int64_t lookups_logged() { return q("SELECT count(*) FROM review_log WHERE source = 'lookup'"); }
};

}  // namespace

TEST_F(Lookup, NewWordAndUpsertRules) {
  LookupRecord r = rec("猫", "ねこ", "cat");
  r.context = "猫がいる";
  r.level = "N5";
  r.examples = {{"猫が好き。", "I like cats.", "猫"}};
  ASSERT_TRUE(h->record(r, kT0));
  // All conditions sit in one count, so a single wrong column gives 0. updated_at stays 0 because
  // a plain lookup does not stamp it; pinning and deleting do.
  EXPECT_EQ(q("SELECT count(*) FROM history WHERE count = 1 AND first_at = " + std::to_string(kT0) +
              " AND last_at = first_at AND pending_count = 1 AND dirty = 1 AND updated_at = 0"),
            1);
  EXPECT_EQ(text(*h, "SELECT examples FROM history"),
            R"([{"text":"猫が好き。","translation":"I like cats.","keyword":"猫"}])");

  // Empty fields keep stored values; an older time still counts but leaves last_at.
  ASSERT_TRUE(h->record(rec("猫", "ねこ"), kT0 - 500));
  auto items = *h->list("", std::nullopt, false, 10);
  ASSERT_EQ(items.size(), 1u);
  // The second lookup came at kT0 - 500: it raises the count from 1 to 2, but moves neither
  // last_at nor first_at back.
  EXPECT_EQ(items[0].count, 2);
  EXPECT_EQ(items[0].last_at, kT0);
  EXPECT_EQ(items[0].first_at, kT0);
  EXPECT_EQ(items[0].gloss, "cat");
  EXPECT_EQ(items[0].context, "猫がいる");
  EXPECT_EQ(items[0].level, "N5");
  EXPECT_EQ(items[0].examples, r.examples);
  // Nothing has been sent yet, so both lookups are still pending.
  EXPECT_EQ(q("SELECT pending_count FROM history"), 2);

  // Non-empty fields replace, a newer time moves last_at.
  LookupRecord r2 = rec("猫", "ねこ", "feline");
  r2.level = "N4";
  ASSERT_TRUE(h->record(r2, kT0 + 10));
  items = *h->list("", std::nullopt, false, 10);
  EXPECT_EQ(items[0].gloss, "feline");
  EXPECT_EQ(items[0].level, "N4");
  EXPECT_EQ(items[0].last_at, kT0 + 10);
  // r2 carries no examples, so the ones stored by the first lookup stay although gloss and level
  // were replaced.
  EXPECT_EQ(items[0].examples, r.examples);
}

// The gap of 100,000 seconds and the earlier review would be enough to log a lookup entry for a
// live word. Coming back from deletion suppresses it. The count goes on from before the deletion,
// 1 + 1 = 2, while the pin stays gone.
TEST_F(Lookup, DeletedWordIsRevivedWithoutReview) {
  ASSERT_TRUE(h->record(rec("猫", "ねこ"), kT0));
  under_review("猫", "ねこ");
  ASSERT_TRUE(h->set_pinned(id_of("猫"), true, kT0));
  ASSERT_TRUE(h->delete_word(id_of("猫")));
  EXPECT_TRUE(h->list("", std::nullopt, false, 10)->empty());
  ASSERT_TRUE(h->record(rec("猫", "ねこ"), kT0 + 100'000));
  EXPECT_EQ(q("SELECT count(*) FROM history WHERE deleted_at IS NULL AND count = 2 AND pending_count = 2 AND "
              "pinned_at IS NULL"),
            1);
  EXPECT_EQ(lookups_logged(), 0);
}

TEST_F(Lookup, ReviewFeedAtEightHours) {
  struct Case {
    int64_t gap;
    bool known;
    bool reviewed;
    int64_t logged;
  };
  // Eight hours are 28,800 seconds and the bound is inclusive: 28,799 logs nothing, 28,800 logs
  // one entry. The two gaps of 90,000 are long enough, so there only the missing review or the
  // known mark holds the entry back.
  const Case cases[] = {
      {28'799, false, true, 0}, {28'800, false, true, 1}, {90'000, false, false, 0}, {90'000, true, true, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " known " << c.known << " reviewed " << c.reviewed);
    // The cases share one database, so each takes its own word, w0 to w3. Only w1, the second
    // case, logs an entry, and the checks after the loop rely on that.
    std::string word = "w" + std::to_string(n++);
    ASSERT_TRUE(h->record(rec(word), kT0));
    if (c.reviewed) under_review(word, "");
    if (c.known) sql("UPDATE history SET known_at = 1 WHERE word = '" + word + "'");
    ASSERT_TRUE(h->record(rec(word), kT0 + c.gap));
    EXPECT_EQ(q("SELECT count(*) FROM review_log WHERE source = 'lookup' AND word = '" + word + "'"), c.logged);
  }
  // The logged entry: rating 1, unsynced, no device yet; the card is due ten minutes later.
  EXPECT_EQ(q("SELECT count(*) FROM review_log WHERE source = 'lookup' AND rating = 1 AND synced = 0 AND "
              "elapsed_ms = 0 AND device = '' AND reviewed_at = " + std::to_string(kT0 + 28'800)),
            1);
  EXPECT_EQ(q("SELECT due FROM card WHERE word = 'w1'"), kT0 + 28'800 + 600);
}

TEST_F(Lookup, ReviewFailureRollsTheLookupBack) {
  ASSERT_TRUE(h->record(rec("猫"), kT0));
  under_review("猫", "");
  sql("DROP TABLE card");  // the rebuild fails
  // The gap of 30,000 seconds is past the eight hours and the word has a review, so this lookup
  // reaches the card rebuild. With a shorter gap the missing table would not be touched. Count,
  // gloss and log must all be unchanged afterwards, which shows that they are written in one
  // transaction.
  auto r = h->record(rec("猫", "", "cat"), kT0 + 30'000);
  ASSERT_FALSE(r);
  EXPECT_EQ(q("SELECT count FROM history"), 1);
  EXPECT_EQ(text(*h, "SELECT gloss FROM history"), "");
  EXPECT_EQ(lookups_logged(), 0);
}

TEST_F(Lookup, ListFiltersAndOrders) {
  ASSERT_TRUE(h->record(rec("a_b", "", "x"), kT0 + 1));
  ASSERT_TRUE(h->record(rec("axb", "", "50% off"), kT0 + 2));
  ASSERT_TRUE(h->record(rec("c\\d", "", "Apple"), kT0 + 3));
  ASSERT_TRUE(h->record(rec("dog", "", "狗", "en"), kT0 + 4));
  ASSERT_TRUE(h->record(rec("axb"), kT0 + 5));
  // axb now has three lookups, with its latest time still kT0 + 5, so it leads both by time and by
  // count. Its later lookups had no gloss, so "50% off" is still there to be searched.
  ASSERT_TRUE(h->record(rec("axb"), kT0 - 5));
  auto words = [&](std::string_view query, std::optional<std::string> lang = std::nullopt, bool by_count = false,
                   int64_t limit = 50) {
    std::string out;
    auto items = h->list(query, lang, by_count, limit);
    EXPECT_TRUE(items);
    for (const auto& item : *items) out += (out.empty() ? "" : ",") + item.word;
    return out;
  };
  EXPECT_EQ(words(""), "axb,dog,c\\d,a_b");
  // Spaces, the ideographic one included, are trimmed from the query, which leaves it empty and
  // lists everything.
  EXPECT_EQ(words("  \u3000"), "axb,dog,c\\d,a_b");
  // The underscore is matched literally; as a LIKE wildcard it would find axb too.
  EXPECT_EQ(words("a_b"), "a_b");
  EXPECT_EQ(words("50%"), "axb");
  EXPECT_EQ(words("\\"), "c\\d");
  EXPECT_EQ(words("apple"), "c\\d");  // ASCII case-insensitive
  EXPECT_EQ(words("", "en"), "dog");
  // axb has count 3 and the others 1 each; equal counts fall back to the latest lookup first.
  EXPECT_EQ(words("", std::nullopt, true), "axb,dog,c\\d,a_b");
  EXPECT_EQ(words("", std::nullopt, false, 2), "axb,dog");
  sql("UPDATE history SET count = 5 WHERE word = 'a_b'");
  EXPECT_EQ(words("", std::nullopt, true, 2), "a_b,axb");
  // A search keeps both orders and its limit (the matches are found apart from the rows read).
  EXPECT_EQ(words("A", std::nullopt, false, 2), "axb,c\\d");
  EXPECT_EQ(words("A", std::nullopt, true, 2), "a_b,axb");
  EXPECT_EQ(words("A", std::nullopt, true), "a_b,axb,c\\d");
  // The gloss "50% off" also holds an "o", but axb is Japanese, so the language filter leaves only
  // dog.
  EXPECT_EQ(words("o", "en"), "dog");
  // A deleted word is no match.
  ASSERT_TRUE(h->delete_word(id_of("a_b")));
  EXPECT_EQ(words("A", std::nullopt, true), "axb,c\\d");
  // A damaged examples column reads as no examples, the row is still listed.
  sql("UPDATE history SET examples = '{oops' WHERE word = 'dog'");
  auto items = *h->list("dog", std::nullopt, false, 5);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].examples.empty());
}

TEST_F(Lookup, IdsThenPagesOfWords) {
  // Two words of the same second: the later row first.
  const std::pair<const char*, int64_t> lookups[] = {{"a", kT0}, {"b", kT0 + 5}, {"c", kT0 + 5}, {"d", kT0 + 2},
                                                     {"gone", kT0 + 9}};
  for (const auto& [word, at] : lookups) ASSERT_TRUE(h->record(rec(word), at));
  ASSERT_TRUE(h->delete_word(id_of("gone")));
  const int64_t a = id_of("a"), b = id_of("b"), c = id_of("c"), d = id_of("d");
  // b and c share the second kT0 + 5, and c was inserted later, so it comes first. The deleted
  // word is left out although its time is the newest.
  EXPECT_EQ(*h->list_ids(std::nullopt), (std::vector<int64_t>{c, b, d, a}));
  const int64_t folder = *h->create_folder("f", kT0);
  // id_of reads the table directly and so still finds the deleted word. Its id is offered to the
  // folder to show that the folder's list leaves it out as well.
  for (int64_t id : {a, c, id_of("gone")}) ASSERT_TRUE(h->set_folder_word(folder, id, true, kT0));
  EXPECT_EQ(*h->list_ids(folder), (std::vector<int64_t>{c, a}));
  EXPECT_TRUE(h->list_ids(folder + 1)->empty());

  // A page keeps the order asked for and leaves out words deleted since (and unknown ids).
  auto words = [&](const std::vector<int64_t>& ids) {
    std::string out;
    const auto items = h->items(ids);
    EXPECT_TRUE(items);
    for (const auto& item : *items) out += (out.empty() ? "" : ",") + item.word;
    return out;
  };
  // The order a, d, c differs from the list order c, d, a, so it can only come from the ids passed
  // in.
  EXPECT_EQ(words({a, d, c}), "a,d,c");
  ASSERT_TRUE(h->delete_word(d));
  EXPECT_EQ(words({a, d, 424242, id_of("gone"), c}), "a,c");
  EXPECT_EQ(words({}), "");
  // The rows as a list gives them.
  EXPECT_EQ((*h->items({c}))[0], (*h->list("c", std::nullopt, false, 1))[0]);
}

TEST_F(Lookup, SidebarPinnedFirstThenRecent) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(h->record(rec("w" + std::to_string(i)), kT0 + i));
  EXPECT_EQ(h->sidebar_words(5)->size(), 5u);
  ASSERT_TRUE(h->set_pinned(id_of("w1"), true, kT0 + 10));
  ASSERT_TRUE(h->set_pinned(id_of("w3"), true, kT0 + 20));
  // The limit counts unpinned words only: 0 still returns both pinned ones, and 2 returns 2 + 2 =
  // 4. Pinned words are ordered by the time of the pin, so w3 (kT0 + 20) precedes w1 (kT0 + 10).
  auto side = *h->sidebar_words(0);
  ASSERT_EQ(side.size(), 2u);
  EXPECT_EQ(side[0].word, "w3");
  EXPECT_TRUE(side[0].pinned);
  side = *h->sidebar_words(2);
  ASSERT_EQ(side.size(), 4u);
  EXPECT_EQ(side[2].word, "w5");
  EXPECT_FALSE(side[2].pinned);
  EXPECT_EQ(side[3].word, "w4");
}

TEST_F(Lookup, TotalsPinsAndDeletes) {
  ASSERT_TRUE(h->record(rec("a"), kT0));
  ASSERT_TRUE(h->record(rec("a"), kT0));
  ASSERT_TRUE(h->record(rec("b"), kT0));
  // Two live words with 2 + 1 = 3 lookups. Deleting b later takes its one lookup out of the sum as
  // well, giving 1 and 2.
  EXPECT_EQ(*h->totals(), (engine::history::Totals{2, 3}));
  EXPECT_EQ(*h->live_words(), 2);
  ASSERT_TRUE(h->set_pinned(id_of("a"), true, kT0 + 5));
  EXPECT_EQ(q("SELECT pinned_at FROM history WHERE word = 'a'"), kT0 + 5);
  EXPECT_EQ(q("SELECT updated_at FROM history WHERE word = 'a'"), kT0 + 5);
  ASSERT_TRUE(h->set_pinned(id_of("a"), false, kT0 + 6));
  // -999 is what scalar() returns for NULL.
  EXPECT_EQ(q("SELECT pinned_at FROM history WHERE word = 'a'"), -999);
  ASSERT_TRUE(h->set_pinned(9999, true, kT0));  // no such row: no error
  // delete_word takes no time, so the clock is moved to tell its stamp, kT0 + 30, from the earlier
  // ones.
  clock->advance(std::chrono::seconds(30));
  sql("UPDATE history SET known_at = 7, pinned_at = 8 WHERE word = 'b'");
  ASSERT_TRUE(h->delete_word(id_of("b")));
  EXPECT_EQ(q("SELECT count(*) FROM history WHERE word = 'b' AND deleted_at = " + std::to_string(kT0 + 30) +
              " AND updated_at = deleted_at AND pinned_at IS NULL AND known_at = 7 AND dirty = 1"),
            1);
  EXPECT_EQ(*h->totals(), (engine::history::Totals{1, 2}));
  EXPECT_EQ(*h->live_words(), 1);
}

TEST_F(Lookup, ClearSparesWordsInLiveFolders) {
  // One word for each case: in a live folder, in a folder deleted later, taken out of a live
  // folder, and never in a folder. Only the first survives the clear, and it keeps its pin.
  for (auto w : {"kept", "dead-folder", "removed", "plain"}) ASSERT_TRUE(h->record(rec(w), kT0));
  auto live = *h->create_folder("Live", kT0);
  auto dead = *h->create_folder("Dead", kT0);
  ASSERT_TRUE(h->set_folder_word(live, id_of("kept"), true, kT0));
  ASSERT_TRUE(h->set_folder_word(dead, id_of("dead-folder"), true, kT0));
  ASSERT_TRUE(h->set_folder_word(live, id_of("removed"), true, kT0));
  ASSERT_TRUE(h->set_folder_word(live, id_of("removed"), false, kT0));
  ASSERT_TRUE(h->delete_folder(dead));
  ASSERT_TRUE(h->set_pinned(id_of("kept"), true, kT0));
  ASSERT_TRUE(h->clear());
  auto items = *h->list("", std::nullopt, false, 10);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].word, "kept");
  EXPECT_TRUE(items[0].pinned);
}

TEST_F(Lookup, RestoreRevivesOrReinserts) {
  LookupRecord r = rec("猫", "ねこ", "cat");
  ASSERT_TRUE(h->record(r, kT0));
  ASSERT_TRUE(h->record(r, kT0 + 50));
  HistoryItem item = (*h->list("", std::nullopt, false, 1))[0];
  ASSERT_TRUE(h->set_pinned(item.id, true, kT0 + 60));
  // The item was read before the pin was set, so the copy is marked by hand; restore takes the pin
  // from the item, as deleting has cleared it in the row.
  item.pinned = true;
  ASSERT_TRUE(h->delete_word(item.id));
  clock->advance(std::chrono::seconds(100));
  EXPECT_EQ(*h->restore(item), item.id);
  auto back = (*h->list("", std::nullopt, false, 1))[0];
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.first_at, kT0);
  EXPECT_EQ(back.last_at, kT0 + 50);
  EXPECT_TRUE(back.pinned);
  // The restored pin is dated by the clock at the restore, kT0 + 100, not by the original kT0 +
  // 60.
  EXPECT_EQ(q("SELECT pinned_at FROM history"), kT0 + 100);

  // Purged meanwhile: inserted again from the item, its whole count pending.
  sql("DELETE FROM history");
  item.known = true;
  item.examples = {{"s", "t", "k"}};
  auto id = *h->restore(item);
  auto again = (*h->list("", std::nullopt, false, 1))[0];
  EXPECT_EQ(again.id, id);
  EXPECT_EQ(again.count, 2);
  EXPECT_EQ(again.examples, item.examples);
  EXPECT_TRUE(again.known);
  EXPECT_EQ(q("SELECT pending_count FROM history"), 2);
  EXPECT_EQ(q("SELECT dirty FROM history"), 1);
}

TEST_F(Lookup, DetailsBackfillIsLocal) {
  ASSERT_TRUE(h->record(rec("猫", "ねこ"), kT0));
  ASSERT_TRUE(h->record(rec("犬", "いぬ", "dog"), kT0));
  // The fourth argument of rec() is the language, so this word is stored under "kanji". It has no
  // examples either, yet missing_examples returns just the other two.
  ASSERT_TRUE(h->record(rec("木", "き", "", "kanji"), kT0));
  auto missing = *h->missing_examples();
  ASSERT_EQ(missing.size(), 2u);
  // Recording left every row dirty. Clearing the marks first lets the sum below show that
  // update_details sets none, so filling in details does not queue the word for sync.
  sql("UPDATE history SET dirty = 0");
  ASSERT_TRUE(h->update_details(id_of("猫"), "cat", {HistoryExample{"猫だ。", "", "猫"}}));
  EXPECT_EQ(text(*h, "SELECT gloss FROM history WHERE word = '猫'"), "cat");
  EXPECT_EQ(q("SELECT sum(dirty) FROM history"), 0);
  missing = *h->missing_examples();
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].word, "犬");
}
