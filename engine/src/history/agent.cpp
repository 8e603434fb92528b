// The journal of changes made by AI clients (table mcp_log): the MCP server's changes, each
// written with its journal row, and the application's count and undo of all of them at once.
// Actions and what prev holds: "add" (a word that had no live row; its count right after),
// "repeat" (one more lookup of a live word; its last_at before), "known" and "pinned" (the mark
// before), "delete" (the pin before). An "add" also keeps, in replaced, the row it replaced: none,
// or a deleted row with the state the recording changed, so that the undo puts the word back as
// it was however many deletions and additions of the same word came after it. Journal rows written
// before that column existed have no replaced state and are undone as they always were.
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "engine/history/history.h"

namespace engine::history {

using common::Result;
using common::sql::Begin;
using common::sql::Database;

namespace {

constexpr std::string_view kJournalLog = "engine";

// What an AI's recording of a word that had no live row replaced: no row at all, or a deleted row
// with the state the recording changes (its lookups, its last lookup and its details). Its pin is
// kept too, as the row's state before; the recording itself leaves the pin alone.
struct Replaced {
  bool absent = true;
  int64_t count = 0;
  std::optional<int64_t> pinned_at;
  int64_t last_at = 0;
  std::string gloss;
  std::string context;
  std::optional<std::string> level;
  std::string examples = "[]";
};

std::string replaced_to_json(const Replaced& r) {
  if (r.absent) return common::write_json(common::Json{{"row", "absent"}});
  return common::write_json(common::Json{{"row", "deleted"},
                                         {"count", r.count},
                                         {"pinned_at", r.pinned_at ? common::Json(*r.pinned_at) : common::Json()},
                                         {"last_at", r.last_at},
                                         {"gloss", r.gloss},
                                         {"context", r.context},
                                         {"level", r.level ? common::Json(*r.level) : common::Json()},
                                         {"examples", r.examples}});
}

// The stored replaced state; none when the text is not one this program writes (a damaged row is
// then undone as a row without it).
std::optional<Replaced> replaced_from_json(std::string_view text) {
  auto json = common::parse_json_value(text);
  if (!json || !json->is_object()) return std::nullopt;
  const common::Json& j = *json;
  auto member = [&](const char* key) -> const common::Json* {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  };
  const common::Json* row = member("row");
  if (!row || !row->is_string()) return std::nullopt;
  Replaced r;
  if (*row == "absent") return r;
  if (*row != "deleted") return std::nullopt;
  r.absent = false;
  const common::Json* count = member("count");
  const common::Json* pinned = member("pinned_at");
  const common::Json* last = member("last_at");
  const common::Json* gloss = member("gloss");
  const common::Json* context = member("context");
  const common::Json* level = member("level");
  const common::Json* examples = member("examples");
  if (!count || !count->is_number_integer() || !last || !last->is_number_integer() || !pinned ||
      !(pinned->is_null() || pinned->is_number_integer()) || !gloss || !gloss->is_string() || !context ||
      !context->is_string() || !level || !(level->is_null() || level->is_string()) || !examples ||
      !examples->is_string())
    return std::nullopt;
  r.count = count->get<int64_t>();
  if (!pinned->is_null()) r.pinned_at = pinned->get<int64_t>();
  r.last_at = last->get<int64_t>();
  r.gloss = gloss->get<std::string>();
  r.context = context->get<std::string>();
  if (!level->is_null()) r.level = level->get<std::string>();
  r.examples = examples->get<std::string>();
  return r;
}

// The one live row an AI client's item names.
struct FoundRow {
  int64_t id = 0;
  std::string reading;
  std::optional<int64_t> known_at;
  std::optional<int64_t> pinned_at;
};

Result<FoundRow> agent_find_row(Database& db, std::string_view lang, std::string_view word,
                                const std::optional<std::string>& reading) {
  auto stmt = KV_TRY(db.prepare(
      "SELECT id, reading, known_at, pinned_at FROM history\n"
      "WHERE lang = ?1 AND word = ?2 AND deleted_at IS NULL AND (?3 IS NULL OR reading = ?3)"));
  KV_TRYV(stmt.bind_all(lang, word, reading));
  std::vector<FoundRow> rows;
  while (KV_TRY(stmt.step())) {
    FoundRow row;
    row.id = KV_TRY(stmt.int64(0));
    row.reading = KV_TRY(stmt.text(1));
    row.known_at = KV_TRY(stmt.opt_int64(2));
    row.pinned_at = KV_TRY(stmt.opt_int64(3));
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return common::fail("not in the history");
  if (rows.size() > 1) {
    std::string readings;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) readings += ", ";
      readings += rows[i].reading;
    }
    return common::fail("several readings in the history (" + readings + "); pass `reading`");
  }
  return std::move(rows.front());
}

// Forgets journal rows older than kJournalAge before `at`, then appends one row.
Result<void> agent_log(Database& db, int64_t at, std::string_view action, std::string_view lang, std::string_view word,
                       std::string_view reading, std::optional<int64_t> prev,
                       const std::optional<std::string>& replaced = std::nullopt) {
  {
    auto prune = KV_TRY(db.prepare("DELETE FROM mcp_log WHERE at < ?1"));
    // Wide arithmetic: `at` comes from the clock and must not overflow near the type's minimum.
    const __int128 cutoff = static_cast<__int128>(at) - kJournalAge;
    KV_TRYV(prune.bind_all(cutoff < INT64_MIN ? INT64_MIN : static_cast<int64_t>(cutoff)));
    KV_TRYV(prune.run());
  }
  auto insert = KV_TRY(db.prepare(
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev, replaced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  KV_TRYV(insert.bind_all(at, action, lang, word, reading, prev, replaced));
  return insert.run();
}

// A journal row as the undo reads it.
struct JournalRow {
  int64_t at = 0;
  std::string action;
  std::string lang;
  std::string word;
  std::string reading;
  std::optional<int64_t> prev;
  std::optional<Replaced> replaced;  // "add" rows written with it
};

// The row under the cursor of "SELECT id, at, action, lang, word, reading, prev, replaced"; an
// error naming the column when one holds a value of a type this program never writes there.
Result<JournalRow> read_journal_row(const common::sql::Statement& s) {
  JournalRow row;
  row.at = KV_TRY(s.int64(1));
  row.action = KV_TRY(s.text(2));
  row.lang = KV_TRY(s.text(3));
  row.word = KV_TRY(s.text(4));
  row.reading = KV_TRY(s.text(5));
  row.prev = KV_TRY(s.opt_int64(6));
  if (row.action == "add") {
    if (const auto replaced = KV_TRY(s.opt_text_view(7))) row.replaced = replaced_from_json(*replaced);
  }
  return row;
}

// One word's history row while the undo works on it: read once, changed by each of the word's
// journal rows in turn (newest first), written once.
struct WordRow {
  std::string lang;
  std::string word;
  std::string reading;
  bool exists = false;
  int64_t id = 0;
  std::optional<int64_t> deleted_at;
  int64_t count = 0;
  int64_t pending_count = 0;
  int64_t last_at = 0;
  std::optional<int64_t> pinned_at;
  std::optional<int64_t> known_at;
  bool changed = false;             // a revert applied: the row is written, for the sync too
  std::optional<Replaced> details;  // the details a recording replaced, put back
  std::vector<int64_t> ai_lookups;  // times of the AI's repeated lookups taken back

  bool live() const { return exists && !deleted_at; }
  bool is(const JournalRow& row) const { return lang == row.lang && word == row.word && reading == row.reading; }
};

Result<WordRow> read_word_row(Database& db, const JournalRow& row) {
  WordRow w;
  w.lang = row.lang;
  w.word = row.word;
  w.reading = row.reading;
  auto stmt = KV_TRY(db.prepare(
      "SELECT id, deleted_at, count, pending_count, last_at, pinned_at, known_at FROM history "
      "WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
  KV_TRYV(stmt.bind_all(row.lang, row.word, row.reading));
  if (!KV_TRY(stmt.step())) return w;
  w.exists = true;
  w.id = KV_TRY(stmt.int64(0));
  w.deleted_at = KV_TRY(stmt.opt_int64(1));
  w.count = KV_TRY(stmt.int64(2));
  w.pending_count = KV_TRY(stmt.int64(3));
  w.last_at = KV_TRY(stmt.int64(4));
  w.pinned_at = KV_TRY(stmt.opt_int64(5));
  w.known_at = KV_TRY(stmt.opt_int64(6));
  return w;
}

// Takes one of the word's lookups back: one the AI added. The lookup leaves the lookups not yet
// sent too; sent ones stay with the cloud.
void take_lookup_back(WordRow& w, int64_t least) {
  w.count = std::max(w.count - 1, least);
  w.pending_count = std::max<int64_t>(w.pending_count - 1, 0);
}

// Reverts one journal row on the word's row; whether it applied. A word the user deleted after
// the AI's change stays deleted, without the AI's lookup, so that the user's next lookup of it
// counts the user's own lookups only.
bool revert(WordRow& w, const JournalRow& row, int64_t now) {
  const bool live = w.live();
  if ((row.action == "pinned" || row.action == "known") && live) {
    (row.action == "pinned" ? w.pinned_at : w.known_at) = row.prev;
  } else if (row.action == "delete" && w.exists && !live) {
    w.deleted_at.reset();
    w.pinned_at = row.prev;
  } else if (row.action == "add" && w.exists && !live) {
    take_lookup_back(w, 0);
  } else if (row.action == "add" && live && row.replaced) {
    // Takes back an AI's recording of a word that had no live row. When the word has not been
    // looked up since, the row goes back to what the recording replaced: deleted again with the
    // lookups, last lookup, details and pin it had, or, for a word that had no row, deleted with
    // no lookups. A word looked up since stays, less the AI's one lookup. The deletion is dated
    // now, after the AI's lookup that the cloud may already hold.
    const Replaced& replaced = *row.replaced;
    if (!(row.prev && *row.prev == w.count)) {
      take_lookup_back(w, 1);
    } else {
      take_lookup_back(w, 0);
      w.deleted_at = now;
      w.pinned_at = replaced.absent ? std::nullopt : replaced.pinned_at;
      w.count = replaced.absent ? 0 : replaced.count;
      if (!replaced.absent) {
        w.last_at = replaced.last_at;
        w.details = replaced;
      }
    }
  } else if (row.action == "add" && live && row.prev && *row.prev == w.count) {
    // A row written before the replaced state was kept: the word is deleted as a user deletes it.
    w.deleted_at = now;
    w.pinned_at.reset();
  } else if (row.action == "repeat" && w.exists) {
    // The lookup the AI added is taken back; its time too, unless the word was looked up since.
    take_lookup_back(w, 1);
    if (w.last_at == row.at && row.prev) w.last_at = *row.prev;
    w.ai_lookups.push_back(row.at);
  } else {
    return false;
  }
  w.changed = true;
  return true;
}

// Writes what the reverts changed, marking the row for the sync with updated_at = now. A repeated
// lookup of a word under review, eight hours or more after the one before, logged a "lookup"
// review at the time of the change: it goes too, and the card is computed again, unless the entry
// has already reached the cloud.
Result<void> write_word_row(Database& db, const WordRow& w, int64_t now) {
  if (!w.changed) return {};
  {
    auto stmt = KV_TRY(db.prepare(
        "UPDATE history SET deleted_at = ?1, pinned_at = ?2, known_at = ?3, count = ?4, pending_count = ?5, "
        "last_at = ?6, updated_at = ?7, dirty = 1 WHERE id = ?8"));
    KV_TRYV(stmt.bind_all(w.deleted_at, w.pinned_at, w.known_at, w.count, w.pending_count, w.last_at, now, w.id));
    KV_TRYV(stmt.run());
  }
  if (w.details) {
    auto stmt =
        KV_TRY(db.prepare("UPDATE history SET gloss = ?1, context = ?2, level = ?3, examples = ?4 WHERE id = ?5"));
    KV_TRYV(stmt.bind_all(w.details->gloss, w.details->context, w.details->level, w.details->examples, w.id));
    KV_TRYV(stmt.run());
  }
  if (w.ai_lookups.empty()) return {};
  common::Json times = common::Json::array();
  for (const int64_t at : w.ai_lookups) times.push_back(at);
  auto stmt = KV_TRY(db.prepare(
      "DELETE FROM review_log WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND source = 'lookup' AND synced = 0 "
      "AND reviewed_at IN (SELECT value FROM json_each(?4))"));
  KV_TRYV(stmt.bind_all(w.lang, w.word, w.reading, common::write_json(times)));
  KV_TRYV(stmt.run());
  if (db.changes() > 0) KV_TRYV(review::rebuild_card(db, w.lang, w.word, w.reading));
  return {};
}

}  // namespace

Result<AgentChange> History::agent_set_mark(Mark mark, std::string_view lang, std::string_view word,
                                            const std::optional<std::string>& reading, bool wanted, int64_t now) {
  const bool known = mark == Mark::Known;
  std::lock_guard guard(mutex_);
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  const FoundRow row = KV_TRY(agent_find_row(*db_, lang, word, reading));
  const std::optional<int64_t>& before = known ? row.known_at : row.pinned_at;
  AgentChange change{before.has_value() != wanted, row.reading};
  if (change.changed) {
    KV_TRYV(write_mark(*db_, mark, row.id, wanted ? std::optional<int64_t>(now) : std::nullopt, now));
    KV_TRYV(agent_log(*db_, now, known ? "known" : "pinned", lang, word, row.reading, before));
  }
  KV_TRYV(tx.commit());
  return change;
}

Result<AgentChange> History::agent_delete(std::string_view lang, std::string_view word,
                                          const std::optional<std::string>& reading, int64_t now) {
  std::lock_guard guard(mutex_);
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  const FoundRow row = KV_TRY(agent_find_row(*db_, lang, word, reading));
  KV_TRYV(soft_delete(*db_, row.id, now));
  KV_TRYV(agent_log(*db_, now, "delete", lang, word, row.reading, row.pinned_at));
  KV_TRYV(tx.commit());
  return AgentChange{true, row.reading};
}

Result<bool> History::agent_add_word(const LookupRecord& given, int64_t now) {
  const LookupRecord record = KV_TRY(with_recordable_keys(given));
  std::lock_guard guard(mutex_);
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  // One more lookup of a live word takes nothing of the record but the lookup itself, so that the
  // undo can give the row back as it was; a word that comes (back) into the history takes it whole.
  std::optional<int64_t> live_last_at;
  {
    auto stmt = KV_TRY(db_->prepare(
        "SELECT last_at FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND deleted_at IS NULL"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (KV_TRY(stmt.step())) live_last_at = KV_TRY(stmt.int64(0));
  }
  if (live_last_at) {
    LookupRecord lookup;
    lookup.lang = record.lang;
    lookup.word = record.word;
    lookup.reading = record.reading;
    KV_TRYV(record_on(*db_, lookup, now));
    KV_TRYV(agent_log(*db_, now, "repeat", record.lang, record.word, record.reading, live_last_at));
  } else {
    // The row the recording replaces: none, or a deleted one, which it brings back.
    Replaced replaced;
    {
      auto stmt = KV_TRY(db_->prepare(
          "SELECT count, pinned_at, last_at, gloss, context, level, examples FROM history "
          "WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
      KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
      if (KV_TRY(stmt.step())) {
        replaced.absent = false;
        replaced.count = KV_TRY(stmt.int64(0));
        replaced.pinned_at = KV_TRY(stmt.opt_int64(1));
        replaced.last_at = KV_TRY(stmt.int64(2));
        replaced.gloss = KV_TRY(stmt.text(3));
        replaced.context = KV_TRY(stmt.text(4));
        replaced.level = KV_TRY(stmt.opt_text(5));
        replaced.examples = KV_TRY(stmt.text(6));
      }
    }
    KV_TRYV(record_on(*db_, record, now));
    auto stmt = KV_TRY(db_->prepare("SELECT count FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (!KV_TRY(stmt.step())) return common::fail("the recorded word is missing from the history");
    const int64_t count = KV_TRY(stmt.int64(0));
    KV_TRYV(agent_log(*db_, now, "add", record.lang, record.word, record.reading, count, replaced_to_json(replaced)));
  }
  KV_TRYV(tx.commit());
  return !live_last_at.has_value();
}

Result<int64_t> History::agent_changes() {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare("SELECT COUNT(*) FROM mcp_log"));
  if (!KV_TRY(stmt.step())) return int64_t{0};
  return stmt.int64(0);
}

Result<uint64_t> History::agent_undo(int64_t now) {
  std::lock_guard guard(mutex_);
  auto& db = *db_;
  // The write lock comes first, so the MCP server cannot journal a change between the read of the
  // journal and its deletion.
  auto tx = KV_TRY(db.begin(Begin::Immediate));
  uint64_t undone = 0;
  {
    // The journal word by word, each word's rows newest first, so that several changes of one word
    // unwind in reverse order: each word's row is read and written once, however many changes of it
    // the journal holds, and no more than one word is held at a time. Words do not touch each other.
    auto rows = KV_TRY(db.prepare(
        "SELECT id, at, action, lang, word, reading, prev, replaced FROM mcp_log ORDER BY lang, word, reading, id DESC"));
    std::optional<WordRow> word;
    while (KV_TRY(rows.step())) {
      auto row = read_journal_row(rows);
      if (!row) {
        // A row this program did not write whole: the rest of the journal is undone all the same.
        common::log::warn(kJournalLog, "AI-change journal: row {} left out of the undo: {}", rows.int64(0).value_or(0),
                          common::error_text(row.error()));
        continue;
      }
      if (!word || !word->is(*row)) {
        if (word) KV_TRYV(write_word_row(db, *word, now));
        word = KV_TRY(read_word_row(db, *row));
      }
      if (revert(*word, *row, now)) ++undone;
    }
    if (word) KV_TRYV(write_word_row(db, *word, now));
  }
  KV_TRYV(db.exec("DELETE FROM mcp_log"));
  KV_TRYV(tx.commit());
  return undone;
}

Result<std::optional<WordSummary>> word_summary(sqlite3* db, std::string_view lang, std::string_view word,
                                                std::string_view reading) {
  static constexpr const char* kSql =
      "SELECT count, last_at, known_at IS NOT NULL FROM history "
      "WHERE lang = ?1 AND word = ?2 AND deleted_at IS NULL "
      "ORDER BY reading = ?3 DESC, count DESC LIMIT 1";
  auto failed = [&] { return common::fail(common::Error::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db))); };
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kSql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return failed();
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  int index = 0;
  for (std::string_view text : {lang, word, reading}) {
    if (sqlite3_bind_text(raw, ++index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
      return failed();
  }
  const int rc = sqlite3_step(raw);
  if (rc == SQLITE_DONE) return std::optional<WordSummary>();
  if (rc != SQLITE_ROW) return failed();
  for (int c = 0; c < 3; ++c) {
    if (sqlite3_column_type(raw, c) != SQLITE_INTEGER) return common::fail("the history row holds no number there");
  }
  return WordSummary{sqlite3_column_int64(raw, 0), sqlite3_column_int64(raw, 1), sqlite3_column_int64(raw, 2) != 0};
}

}  // namespace engine::history
