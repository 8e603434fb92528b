// The FSRS-5 scheduler step, card rebuilds from the review log, lookup reviews and identifiers.
#include <set>

#include "fixture.h"

using namespace history_test;
using engine::review::CardState;

namespace {

// Folds the answers, given as (rating, time) pairs, over a blank card in the order listed; it does
// not sort them.
CardState replay(std::initializer_list<std::pair<int64_t, int64_t>> answers) {
  CardState s;
  for (auto [rating, at] : answers) s = CardState::answer(s, rating, at);
  return s;
}

}  // namespace

TEST(Fsrs, PublishedVectorsExactly) {
  const int64_t T = kT0;
  struct Case {
    const char* name;
    CardState got;
    CardState want;
  };
  // The expected fields are stability, difficulty, time of the answer, due time, reps and lapses.
  // After Good the interval is the stability rounded to whole days: 3.173 gives 3 days (259,200
  // s), 10.739 gives 11 and 4.467 gives 4. After Again the card is due in 600 seconds. An Again as
  // the first answer is no lapse; a later one is.
  const Case cases[] = {
      {"good", replay({{3, T}}), {3.173, 5.282434422319005, T, T + 259'200, 1, 0}},
      {"again", replay({{1, T}}), {0.40255, 7.1949, T, T + 600, 1, 0}},
      {"good, good 3 days later", replay({{3, T}, {3, T + 259'200}}),
       {10.73892584613159, 5.272967931287446, T + 259'200, T + 259'200 + 11 * 86400, 2, 0}},
      {"good, again 3 days later", replay({{3, T}, {1, T + 259'200}}),
       {1.0555610912864883, 6.796932579932991, T + 259'200, T + 259'200 + 600, 2, 1}},
      {"good, good same day", replay({{3, T}, {3, T + 3600}}),
       {4.466858064362218, 5.272967931287446, T + 3600, T + 3600 + 4 * 86400, 2, 0}},
      {"again, again", replay({{1, T}, {1, T + 600}}), {0.20168903241409677, 8.082797017759107, T + 600, T + 1200, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Doubles are compared exactly, not within a tolerance, so even reordering the arithmetic can
    // fail this. The two fields are checked first to show which one is off.
    EXPECT_EQ(c.got.stability, c.want.stability);
    EXPECT_EQ(c.got.difficulty, c.want.difficulty);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(Fsrs, GradesBoundsAndBranches) {
  const int64_t T = kT0;
  // Out-of-range grades are folded into two: up to 1 counts as Again, and from 2 upwards as Good,
  // so 2 and 4 have no effect of their own.
  for (int64_t r : {-5, 0, 1}) EXPECT_EQ(CardState::answer({}, r, T), CardState::answer({}, 1, T)) << r;
  for (int64_t r : {2, 3, 4, 99}) EXPECT_EQ(CardState::answer({}, r, T), CardState::answer({}, 3, T)) << r;

  // An answer dated before the previous one takes the same-day branch.
  CardState first = CardState::answer({}, 3, T);
  CardState back = CardState::answer(first, 3, T - 86400 * 5);
  // Compares stability alone, because the times of the two answers differ.
  EXPECT_EQ(back.stability, CardState::answer(first, 3, T + 10).stability);

  // Interval bounds: 1 day at least, 36,500 days at most.
  CardState huge{1e9, 5.0, T, T, 3, 0};
  EXPECT_EQ(CardState::answer(huge, 3, T + 86400).due, T + 86400 + int64_t{36'500} * 86400);
  // With a stability this small the rounded interval would be 0 days; the lower bound makes it 1.
  CardState tiny{0.01, 9.9, T, T, 3, 0};
  EXPECT_EQ(CardState::answer(tiny, 3, T + 10).due, T + 10 + 86400);

  // Difficulty stays within 1..10 however long the streak.
  CardState s;
  int64_t t = T;
  for (int i = 0; i < 60; ++i) {
    // Answers 700 seconds apart stay on the same-day branch; the Good streak below, two days
    // apart, takes the other one.
    s = CardState::answer(s, 1, t += 700);
    EXPECT_GE(s.difficulty, 1.0);
    EXPECT_LE(s.difficulty, 10.0);
  }
  for (int i = 0; i < 200; ++i) s = CardState::answer(s, 3, t += 86400 * 2);
  EXPECT_GE(s.difficulty, 1.0);
  EXPECT_LE(s.difficulty, 10.0);
  // Of the 60 Again answers the first meets a blank card and is no lapse, which leaves 59. The 200
  // Good answers add none.
  EXPECT_EQ(s.lapses, 59);
}

TEST(ReviewIds, VersionFourLowerCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = engine::review::new_id();
    ASSERT_EQ(id.size(), 36u);
    for (size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[k], '-') << id;
    EXPECT_EQ(id[14], '4') << id;
    // The digit at index 19 carries the UUID variant, whose two fixed bits allow just 8, 9, a and
    // b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

struct Cards : Fixture {
  // Writes to the log alone and leaves the card table as it was, so a test has to call rebuild to
  // see the effect. The values are pasted into the SQL, so id and source must not contain quotes.
  void add(const std::string& id, int64_t rating, int64_t at, const std::string& source = "review") {
    sql("INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at) VALUES ('" + id +
        "', 'ja', '猫', 'ねこ', " + std::to_string(rating) + ", '" + source + "', " + std::to_string(at) + ")");
  }
  // Replays the word's log, stores the resulting card row and returns the same state.
  common::Result<CardState> rebuild() { return engine::review::rebuild_card(*connect(h->path()), "ja", "猫", "ねこ"); }
};

TEST_F(Cards, RebuildReplaysLogInTimeThenIdOrder) {
  // Same time: "a" (Again) replays before "b" (Good) whatever the insertion order.
  add("b", 3, kT0);
  add("a", 1, kT0);
  add("c", 3, kT0 + 259'200);
  auto state = rebuild();
  ASSERT_TRUE(state) << common::error_text(state.error());
  EXPECT_EQ(*state, replay({{1, kT0}, {3, kT0}, {3, kT0 + 259'200}}));
  EXPECT_EQ(q("SELECT reps FROM card"), 3);
  EXPECT_EQ(q("SELECT due FROM card"), state->due);
  // Checks the storage classes: stability must be stored as a real and due as an integer.
  EXPECT_EQ(text(*h, "SELECT typeof(stability) || typeof(due) FROM card"), "realinteger");
  // Rebuilding again gives the same row.
  EXPECT_EQ(*rebuild(), *state);

  // With no entries left, the rebuild returns a blank state and deletes the card row.
  sql("DELETE FROM review_log");
  EXPECT_EQ(*rebuild(), CardState{});
  EXPECT_EQ(q("SELECT count(*) FROM card"), 0);
}

TEST_F(Cards, UnreadableLogRowFailsAndKeepsCard) {
  add("a", 3, kT0);
  ASSERT_TRUE(rebuild());
  // The rating is text that cannot be converted to a number, so SQLite stores it as text and the
  // replay cannot read it.
  sql("INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at) VALUES "
      "('z', 'ja', '猫', 'ねこ', 'good', 'review', 5)");
  EXPECT_FALSE(rebuild());
  // The card still has the one answer of the earlier rebuild: a failed replay must not overwrite
  // or delete it.
  EXPECT_EQ(q("SELECT reps FROM card"), 1);
}

TEST_F(Cards, LookupReviewOnlyForReviewedWordsWithDeviceId) {
  auto log = [&](int64_t at) { return engine::review::log_lookup_review(*connect(h->path()), "ja", "猫", "ねこ", at); };
  ASSERT_TRUE(log(kT0));  // no entries: nothing written
  add("l", 1, kT0, "lookup");
  ASSERT_TRUE(log(kT0));  // only lookup entries: nothing written
  // The one row is the lookup entry added above. Lookups alone do not make a word a reviewed one.
  EXPECT_EQ(q("SELECT count(*) FROM review_log"), 1);

  add("r", 3, kT0 + 10);
  ASSERT_TRUE(h->set_device_id("dev-1"));
  // The second call replaces the first id, and the entry logged next carries the new one.
  ASSERT_TRUE(h->set_device_id("dev-2"));
  ASSERT_TRUE(log(kT0 + 100'000));
  EXPECT_EQ(text(*h, "SELECT device FROM review_log WHERE reviewed_at = " + std::to_string(kT0 + 100'000)), "dev-2");
  // A lookup of a reviewed word counts as Again, hence due 600 seconds later. The card is rebuilt
  // from the whole log: Again on a blank card is no lapse, then comes Good, and the logged Again
  // makes the single lapse.
  EXPECT_EQ(q("SELECT due FROM card"), kT0 + 100'000 + 600);
  EXPECT_EQ(q("SELECT lapses FROM card"), 1);
  EXPECT_EQ(q("SELECT length(id) FROM review_log WHERE reviewed_at = " + std::to_string(kT0 + 100'000)), 36);
}
