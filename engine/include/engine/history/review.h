// The review log and the spaced-repetition cards of history.db.
//
// Every answer is one review_log row; a word's card (table card) is never edited in place but
// recomputed by replaying the word's log, oldest first, through one FSRS-5 scheduler step
// (`CardState::answer`) with the published default weights and two grades, Again and Good.
// This program itself only appends "lookup" entries (a word under review looked up again after
// eight hours); "review" entries arrive through the cloud sync.
//
// `rebuild_card`, `log_lookup_review` and `read_device_id` run on the connection of a `History`
// whose lock the caller holds, inside the caller's transaction; they take no lock themselves.
// `CardState::answer` and `new_id` are pure / self-contained and may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace common::sql {
class Database;
}

namespace engine::review {

// The scheduler state of one word. All zero means "never answered" (reps == 0).
struct CardState {
  double stability = 0.0;   // memory stability in days
  double difficulty = 0.0;  // within 1..10 after the first answer
  int64_t last_review = 0;  // Unix seconds of the latest answer
  int64_t due = 0;          // Unix seconds at which the word is next due
  int64_t reps = 0;         // answers replayed
  int64_t lapses = 0;       // Again answers after the first answer

  // One scheduler step. A rating of 2 or more is Good, 1 or less is Again.
  static CardState answer(const CardState& state, int64_t rating, int64_t now);

  bool operator==(const CardState&) const = default;
};

// One review_log row as it travels between devices. JSON keys, in this order: "id", "lang",
// "word", "reading", "rating", "source", "reviewedAt", "elapsedMs", "device".
struct ReviewEntry {
  std::string id;
  std::string lang;
  std::string word;
  std::string reading;
  int64_t rating = 0;
  std::string source;  // "review" or "lookup"
  int64_t reviewed_at = 0;
  int64_t elapsed_ms = 0;
  std::string device;

  bool operator==(const ReviewEntry&) const = default;
};

// A fresh lower-case UUID version 4 text (36 characters) from the OS random source. An unusable
// random source is fatal ("system random source").
std::string new_id();

// Replays the word's log and stores its card (or deletes the card row when the log is empty).
common::Result<CardState> rebuild_card(common::sql::Database& db, std::string_view lang, std::string_view word,
                                       std::string_view reading);

// Appends a "lookup" entry (rating 1) at `now` for a word under review (one that has at least one
// "review" entry) and rebuilds its card; writes nothing for any other word.
common::Result<void> log_lookup_review(common::sql::Database& db, std::string_view lang, std::string_view word,
                                       std::string_view reading, int64_t now);

// The stored device id (sync_state 'device'); the empty text when none or on any error.
std::string read_device_id(common::sql::Database& db);

}  // namespace engine::review
