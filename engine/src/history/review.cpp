// FSRS-5 scheduling of review cards, the review log replay, and identifiers.
#include "engine/history/review.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/sqlite.h"
#include "common/system.h"

namespace engine::review {

namespace {

// The FSRS-5 default weights w0..w18. Only w0 and w2 are read by index (the first stability of
// Again and Good); the others enter the formulas below as constants, some folded together.
constexpr double kWeights[19] = {0.40255, 1.18385, 3.173,  15.69105, 7.1949, 0.5345, 1.4604,
                                 0.0046,  1.54575, 0.1192, 1.01925,  1.9395, 0.11,   0.29605,
                                 2.2698,  0.2315,  2.9898, 0.51655,  0.6621};

// Retention factor for decay -0.5 (19/81), and 0.9^-2 - 1 for a desired retention of 0.9. They
// differ in the last bits; each is used with exactly this value.
constexpr double kFactor = 0.2345679012345679;
constexpr double kRetention = 0.23456790123456783;

constexpr int64_t kAgainDelay = 600;  // an Again answer is due again after ten minutes
constexpr int64_t kDay = 86400;

double clamp_difficulty(double d) {
  if (d < 1.0) d = 1.0;
  if (d > 10.0) d = 10.0;
  return d;
}

// Due time of a Good answer: the interval in days equals the stability (retention 0.9), rounded
// half away from zero, between 1 and 36,500 days.
int64_t good_due(double stability, int64_t now) {
  // The two constants almost cancel out, leaving the stability as a number of days: 3.173 gives 3
  // days, so the card is due at now + 259200.
  double days = stability / kFactor * kRetention;
  if (days < 1.0) days = 1.0;
  if (days > 36500.0) days = 36500.0;
  // Rounding comes after the clamp, whose limits are whole numbers, so the result stays within 1
  // to 36,500 and the cast below cannot overflow.
  days = std::round(days);
  return now + static_cast<int64_t>(days) * kDay;
}

}  // namespace

// Works out the next state from its arguments alone, without a clock or database, which is what
// lets rebuild_card replay a log and get the same card each time.
CardState CardState::answer(const CardState& state, int64_t rating, int64_t now) {
  // Ratings of 2 and above all count as Good (3), anything lower as Again (1).
  const int grade = rating >= 2 ? 3 : 1;
  const double g = grade;
  CardState next = state;
  // A first answer has no earlier state to build on. Again starts at stability 0.40255 and
  // difficulty 7.1949, Good at 3.173 and about 5.28. A first Again is not counted as a lapse.
  if (state.reps == 0) {
    next.stability = std::max(kWeights[grade - 1], 0.01);
    next.difficulty = clamp_difficulty(7.1949 - std::exp((g - 1) * 0.5345) + 1);
  } else {
    const double s = state.stability;
    const double d = state.difficulty;
    const double t = static_cast<double>(now - state.last_review) / 86400.0;
    // For Good the middle term is zero, so difficulty only drifts slightly: 5.28 becomes about
    // 5.27. Again raises it to about 6.80, and the (10 - d) factor shrinks that step as d nears
    // 10.
    next.difficulty = clamp_difficulty((d + (g - 3) * -1.4604 * (10 - d) / 9) * 0.9954 + 0.01483270731110829);
    // Less than 24 hours since the last answer, or a time before it: elapsed time is ignored and
    // stability is scaled by about 1.41 for Good or 0.50 for Again.
    if (t < 1.0) {
      next.stability = std::max(std::exp((g - 3 + 0.6621) * 0.51655) * s, 0.01);
    } else {
      // The estimated chance of recall, which is 0.9 when t equals s. The 0.01 floor on every
      // stability that could otherwise reach zero keeps this division valid.
      const double r = std::pow(std::max(t, 0.0) * kFactor / s + 1, -0.5);
      if (grade == 3) {
        // Growth is larger for an easy card and a low r. With s = 3.173, d = 5.28 and r = 0.9 the
        // new stability is about 11.1 days. Both formulas use the difficulty from before this
        // answer.
        next.stability =
            s * (((11 - d) * 4.691488924563984 * std::pow(s, -0.1192)) * (std::exp((1 - r) * 1.01925) - 1) + 1);
      } else {
        // The inner minimum keeps a forgotten card from gaining stability.
        next.stability = std::max(
            std::min(std::pow(d, -0.11) * 1.9395 * (std::pow(s + 1, 0.29605) - 1) * std::exp((1 - r) * 2.2698), s),
            0.01);
      }
    }
    if (grade == 1) next.lapses = state.lapses + 1;
  }
  next.reps = state.reps + 1;
  next.last_review = now;
  next.due = grade == 1 ? now + kAgainDelay : good_due(next.stability, now);
  return next;
}

// The return type has no room for a failure, so without random data the process logs and aborts
// instead of handing out a doubtful id.
std::string new_id() {
  auto id = common::random_uuid_v4();
  if (!id) {
    common::log::error("engine", "system random source");
    std::abort();
  }
  return std::move(*id);
}

common::Result<CardState> rebuild_card(common::sql::Database& db, std::string_view lang, std::string_view word,
                                       std::string_view reading) {
  std::vector<std::pair<int64_t, int64_t>> log;
  {
    // The order matters because each answer depends on the state before it; id settles equal
    // times, so the same log gives the same card whatever order its rows were inserted in.
    auto stmt = KV_TRY(db.prepare(
        "SELECT rating, reviewed_at FROM review_log WHERE lang = ?1 AND word = ?2 AND reading = ?3 "
        "ORDER BY reviewed_at, id"));
    KV_TRYV(stmt.bind_all(lang, word, reading));
    while (KV_TRY(stmt.step())) log.emplace_back(KV_TRY(stmt.int64(0)), KV_TRY(stmt.int64(1)));
  }
  CardState state;
  for (const auto& [rating, at] : log) state = CardState::answer(state, rating, at);
  // No log entries leave reps at 0, and the card row is then deleted. move_word relies on this to
  // clear the card of the old key.
  if (state.reps > 0) {
    auto stmt = KV_TRY(db.prepare(
        "INSERT OR REPLACE INTO card (lang, word, reading, stability, difficulty, last_review, due, reps, lapses) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    KV_TRYV(stmt.bind_all(lang, word, reading, state.stability, state.difficulty, state.last_review, state.due,
                          state.reps, state.lapses));
    KV_TRYV(stmt.run());
  } else {
    auto stmt = KV_TRY(db.prepare("DELETE FROM card WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
    KV_TRYV(stmt.bind_all(lang, word, reading));
    KV_TRYV(stmt.run());
  }
  return state;
}

// Looking up a word again counts as forgetting it, but only once it has a real review; otherwise
// this succeeds without writing anything.
common::Result<void> log_lookup_review(common::sql::Database& db, std::string_view lang, std::string_view word,
                                       std::string_view reading, int64_t now) {
  {
    auto stmt = KV_TRY(db.prepare(
        "SELECT 1 FROM review_log WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND source = 'review'"));
    KV_TRYV(stmt.bind_all(lang, word, reading));
    if (!KV_TRY(stmt.step())) return {};
  }
  const std::string id = new_id();
  const std::string device = read_device_id(db);
  {
    auto stmt = KV_TRY(db.prepare(
        "INSERT OR IGNORE INTO review_log (id, lang, word, reading, rating, source, reviewed_at, elapsed_ms, device, "
        "synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    KV_TRYV(stmt.bind_all(id, lang, word, reading, int64_t{1}, "lookup", now, int64_t{0}, device, false));
    KV_TRYV(stmt.run());
  }
  // Replays the whole log instead of applying one answer, since the log may already hold entries
  // dated after now.
  KV_TRYV(rebuild_card(db, lang, word, reading));
  return {};
}

// A failed query and a missing row both give an empty string, so a lookup is still logged when no
// device id is stored.
std::string read_device_id(common::sql::Database& db) {
  auto stmt = db.prepare("SELECT value FROM sync_state WHERE key = 'device'");
  if (!stmt) return {};
  auto row = stmt->step();
  if (!row || !*row) return {};
  auto value = stmt->text(0);
  return value ? std::move(*value) : std::string();
}

}  // namespace engine::review
