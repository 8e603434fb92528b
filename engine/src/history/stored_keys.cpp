// Keys stored before the key rule: cleaned once when history.db is opened, and the rule as a SQL
// function for the sync's reads of pending rows.
#include "history/stored_keys.h"

#include <sqlite3.h>

#include <algorithm>
#include <compare>
#include <exception>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/history/review.h"
#include "engine/history/sync_store.h"
#include "history/word_merge.h"

namespace engine::history {

using common::Result;
using common::sql::Database;
using common::sql::Statement;
using sync_store::key_fault;
using sync_store::recordable_key;

namespace {

constexpr std::string_view kKeysLog = "engine";

// How many characters of a key a log line shows: a key may be a megabyte long.
constexpr size_t kShownChars = 40;

// A key as a log line shows it: every character the key rule changes written as \u{XXXX} (an
// invisible one, a control, a direction mark), cut after kShownChars characters.
std::string shown(std::string_view key) {
  std::string out = "「";
  size_t chars = 0;
  for (const char32_t c : common::Chars(key)) {
    if (++chars > kShownChars) {
      out += "…";
      break;
    }
    if (common::one_line_char(c) == c)
      common::append_utf8(out, c);
    else
      out += fmt::format("\\u{{{:04X}}}", static_cast<uint32_t>(c));
  }
  return out + "」";
}

// A word's key: language, word, reading.
struct StoredWord {
  std::string lang;
  std::string word;
  std::string reading;

  auto operator<=>(const StoredWord&) const = default;
};

std::string shown(const StoredWord& key) {
  return fmt::format("{} {} {}", shown(key.lang), shown(key.word), shown(key.reading));
}

// The text of a key column under the cursor; none when it holds another type (no writer of this
// program stores one: such a row is left as it is).
std::optional<std::string_view> key_text(const Statement& stmt, int col) {
  if (sqlite3_column_type(stmt.handle(), col) != SQLITE_TEXT) return std::nullopt;
  auto text = stmt.text_view(col);
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// The first fault of a key of several fields, none when the rule takes every one.
std::optional<std::string> first_fault(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  for (const auto& [field, value] : fields)
    if (auto fault = key_fault(field, value)) return fault;
  return std::nullopt;
}

// The word keys that break the rule, from every table that names a word. Each table is read once
// through its smallest index of the key (history's unique key, the memberships' and the review
// log's index of words, the card's primary key).
Result<std::set<StoredWord>> faulty_word_keys(Database& db) {
  static constexpr std::string_view kReads[] = {
      "SELECT lang, word, reading FROM history",    "SELECT lang, word, reading FROM folder_words",
      "SELECT lang, word, reading FROM review_log", "SELECT lang, word, reading FROM card",
      "SELECT lang, word, reading FROM mcp_log",
  };
  std::set<StoredWord> faulty;
  for (const std::string_view sql : kReads) {
    auto stmt = KV_TRY(db.prepare_uncached(sql));
    while (KV_TRY(stmt.step())) {
      const auto lang = key_text(stmt, 0), word = key_text(stmt, 1), reading = key_text(stmt, 2);
      if (!lang || !word || !reading) continue;
      if (first_fault({{"lang", *lang}, {"word", *word}, {"reading", *reading}}))
        faulty.insert(StoredWord{std::string(*lang), std::string(*word), std::string(*reading)});
    }
  }
  return faulty;
}

// The marks of a history row.
struct Marks {
  std::optional<int64_t> pinned_at;
  std::optional<int64_t> known_at;
  std::optional<int64_t> deleted_at;
  int64_t updated_at = 0;
};

std::optional<int64_t> later(std::optional<int64_t> a, std::optional<int64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

// The marks of two rows of one word merged: every mark either row holds is kept (the later time of
// two), and the word is deleted only when both rows were, so that of two rows that looked alike
// the user's keeping one is never undone by the deletion of the other. A merge that changes the
// kept row's marks is a change made now, dated so that the other installations take it.
Marks merged_marks(const Marks& kept, const Marks& moved, int64_t now) {
  Marks out;
  out.pinned_at = later(kept.pinned_at, moved.pinned_at);
  out.known_at = later(kept.known_at, moved.known_at);
  if (kept.deleted_at && moved.deleted_at) out.deleted_at = later(kept.deleted_at, moved.deleted_at);
  const bool same =
      out.pinned_at == kept.pinned_at && out.known_at == kept.known_at && out.deleted_at == kept.deleted_at;
  out.updated_at = same ? kept.updated_at : std::max({now, kept.updated_at, moved.updated_at});
  return out;
}

// The id and marks of the history row of `key`, none when there is none.
Result<std::optional<std::pair<int64_t, Marks>>> history_row(Database& db, const StoredWord& key) {
  auto stmt = KV_TRY(db.prepare(
      "SELECT id, pinned_at, known_at, deleted_at, updated_at FROM history WHERE lang = ?1 AND word = ?2 "
      "AND reading = ?3"));
  KV_TRYV(stmt.bind_all(key.lang, key.word, key.reading));
  if (!KV_TRY(stmt.step())) return std::nullopt;
  Marks marks{KV_TRY(stmt.opt_int64(1)), KV_TRY(stmt.opt_int64(2)), KV_TRY(stmt.opt_int64(3)), KV_TRY(stmt.int64(4))};
  return std::pair(KV_TRY(stmt.int64(0)), marks);
}

// Moves the history row of `from` to `to`: renamed in place when `to` is free, merged into the row
// of `to` otherwise. Either way the row is marked for the sync with every lookup it brings still to
// send: no other installation has it under `to`. Gives whether it was merged; none when `from` has
// no row.
Result<std::optional<bool>> move_history_row(Database& db, const StoredWord& from, const StoredWord& to, int64_t now) {
  const auto moved = KV_TRY(history_row(db, from));
  if (!moved) return std::nullopt;
  const auto kept = KV_TRY(history_row(db, to));
  if (!kept) {
    auto stmt = KV_TRY(db.prepare(
        "UPDATE history SET lang = ?1, word = ?2, reading = ?3, pending_count = count, dirty = 1 WHERE id = ?4"));
    KV_TRYV(stmt.bind_all(to.lang, to.word, to.reading, moved->first));
    KV_TRYV(stmt.run());
    return false;
  }
  // The sync's merge of the lookups and details, with the moved row as the one written; the counts
  // added, the moved row's whole count still to send.
  static const std::string merge = fmt::format(
      "INSERT INTO history (lang, word, reading, gloss, context, level, examples, count, first_at, last_at, "
      "pinned_at, known_at, deleted_at, updated_at, pending_count, dirty) "
      "SELECT ?4, ?5, ?6, gloss, context, level, examples, count, first_at, last_at, pinned_at, known_at, "
      "deleted_at, updated_at, count, 1 FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3 "
      "ON CONFLICT(lang, word, reading) DO UPDATE SET "
      "count = count + excluded.count, pending_count = pending_count + excluded.pending_count, dirty = 1, "
      "{}, pinned_at = ?7, known_at = ?8, deleted_at = ?9, updated_at = ?10",
      kMergeLookupsAndDetails);
  const Marks marks = merged_marks(kept->second, moved->second, now);
  {
    auto stmt = KV_TRY(db.prepare(merge));
    KV_TRYV(stmt.bind_all(from.lang, from.word, from.reading, to.lang, to.word, to.reading, marks.pinned_at,
                          marks.known_at, marks.deleted_at, marks.updated_at));
    KV_TRYV(stmt.run());
  }
  {
    auto stmt = KV_TRY(db.prepare("DELETE FROM history WHERE id = ?1"));
    KV_TRYV(stmt.bind_all(moved->first));
    KV_TRYV(stmt.run());
  }
  auto stmt = KV_TRY(db.prepare(kReviveLookedUpAfterDeletion));
  KV_TRYV(stmt.bind_all(to.lang, to.word, to.reading));
  KV_TRYV(stmt.run());
  return true;
}

// A folder membership's times.
struct Membership {
  int64_t added_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> removed_at;
};

// Moves the memberships of `from` to `to`, folder by folder. A membership `to` has in no such folder
// becomes one, marked for the sync (no installation has it yet). One it has already keeps its place
// and takes the moved one's: live when either was (put in at the earlier time of two live ones),
// removed at the later time when both were; a change of it is dated now, by the folders' rule
// (strictly later than before), and marked.
Result<void> move_memberships(Database& db, const StoredWord& from, const StoredWord& to, int64_t now) {
  std::vector<std::pair<int64_t, Membership>> moved;
  {
    auto stmt = KV_TRY(db.prepare(
        "SELECT folder, added_at, updated_at, removed_at FROM folder_words WHERE lang = ?1 AND word = ?2 "
        "AND reading = ?3"));
    KV_TRYV(stmt.bind_all(from.lang, from.word, from.reading));
    while (KV_TRY(stmt.step()))
      moved.emplace_back(KV_TRY(stmt.int64(0)),
                         Membership{KV_TRY(stmt.int64(1)), KV_TRY(stmt.int64(2)), KV_TRY(stmt.opt_int64(3))});
  }
  for (const auto& [folder, m] : moved) {
    std::optional<Membership> kept;
    {
      auto stmt = KV_TRY(db.prepare(
          "SELECT added_at, updated_at, removed_at FROM folder_words WHERE folder = ?1 AND lang = ?2 AND word = ?3 "
          "AND reading = ?4"));
      KV_TRYV(stmt.bind_all(folder, to.lang, to.word, to.reading));
      if (KV_TRY(stmt.step()))
        kept = Membership{KV_TRY(stmt.int64(0)), KV_TRY(stmt.int64(1)), KV_TRY(stmt.opt_int64(2))};
    }
    if (!kept) {
      auto stmt = KV_TRY(db.prepare(
          "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, removed_at, dirty) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)"));
      KV_TRYV(stmt.bind_all(folder, to.lang, to.word, to.reading, m.added_at, m.updated_at, m.removed_at));
      KV_TRYV(stmt.run());
    } else {
      Membership out = *kept;
      if (!kept->removed_at && !m.removed_at) {
        out.added_at = std::min(kept->added_at, m.added_at);
      } else if (!m.removed_at) {
        out = m;
      } else if (kept->removed_at) {
        out.removed_at = std::max(*kept->removed_at, *m.removed_at);
      }
      if (out.added_at != kept->added_at || out.removed_at != kept->removed_at) {
        auto stmt = KV_TRY(db.prepare(
            "UPDATE folder_words SET added_at = ?5, removed_at = ?6, "
            "updated_at = MAX(?7, updated_at + 1, ?8), dirty = 1 "
            "WHERE folder = ?1 AND lang = ?2 AND word = ?3 AND reading = ?4"));
        KV_TRYV(stmt.bind_all(folder, to.lang, to.word, to.reading, out.added_at, out.removed_at, now, m.updated_at));
        KV_TRYV(stmt.run());
      }
    }
  }
  auto stmt = KV_TRY(db.prepare("DELETE FROM folder_words WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
  KV_TRYV(stmt.bind_all(from.lang, from.word, from.reading));
  return stmt.run();
}

// Moves every row that names the word `from` to its cleaned key: its history row, memberships,
// review entries (sent again under the new key, with their ids), card (replayed from the moved log)
// and journal rows. Gives whether the history row was merged into another, none when it was not
// moved.
Result<std::optional<bool>> move_word(Database& db, const StoredWord& from, const StoredWord& to, int64_t now) {
  const auto merged = KV_TRY(move_history_row(db, from, to, now));
  KV_TRYV(move_memberships(db, from, to, now));
  for (const std::string_view table : {"review_log", "mcp_log"}) {
    const std::string more = table == "review_log" ? ", synced = 0" : "";
    auto stmt = KV_TRY(db.prepare(fmt::format(
        "UPDATE {} SET lang = ?4, word = ?5, reading = ?6{} WHERE lang = ?1 AND word = ?2 AND reading = ?3", table,
        more)));
    KV_TRYV(stmt.bind_all(from.lang, from.word, from.reading, to.lang, to.word, to.reading));
    KV_TRYV(stmt.run());
  }
  KV_TRYV(review::rebuild_card(db, to.lang, to.word, to.reading));
  KV_TRYV(review::rebuild_card(db, from.lang, from.word, from.reading));  // its log is gone: the card goes
  return merged;
}

// The key `from` cleaned by the rule, or what the rule finds wrong with it even then.
Result<StoredWord> cleaned(const StoredWord& from) {
  return StoredWord{KV_TRY(recordable_key("lang", from.lang)), KV_TRY(recordable_key("word", from.word)),
                    KV_TRY(recordable_key("reading", from.reading))};
}

Result<void> clean_words(Database& db, int64_t now, CleanedKeys& out) {
  for (const StoredWord& from : KV_TRY(faulty_word_keys(db))) {
    auto to = cleaned(from);
    if (!to) {
      ++out.kept;
      common::log::warn(kKeysLog, "history.db: the word {} is kept as it is, on this device only and never synced: {}",
                        shown(from), common::error_text(to.error()));
      continue;
    }
    const auto merged = KV_TRY(move_word(db, from, *to, now));
    if (merged && *merged) {
      ++out.merged;
    } else {
      ++out.renamed;
    }
    common::log::info(kKeysLog, "history.db: the word {} is now {}{}", shown(from), shown(*to),
                      merged && *merged ? ", merged into the word already there" : "");
  }
  return {};
}

// Review ids and devices: a cleaned entry is sent again. An id whose cleaned form another entry
// holds stays as it is (two entries must not become one).
Result<void> clean_reviews(Database& db, CleanedKeys& out) {
  std::vector<std::tuple<int64_t, std::string, std::string>> faulty;  // rowid, id, device
  {
    auto stmt = KV_TRY(db.prepare_uncached("SELECT rowid, id, device FROM review_log"));
    while (KV_TRY(stmt.step())) {
      const auto id = key_text(stmt, 1), device = key_text(stmt, 2);
      if (!id || !device || !first_fault({{"id", *id}, {"device", *device}})) continue;
      faulty.emplace_back(KV_TRY(stmt.int64(0)), std::string(*id), std::string(*device));
    }
  }
  for (const auto& [rowid, id, device] : faulty) {
    auto clean_id = recordable_key("id", id);
    auto clean_device = recordable_key("device", device);
    std::optional<std::string> why;
    if (!clean_id) why = common::error_text(clean_id.error());
    else if (!clean_device) why = common::error_text(clean_device.error());
    if (!why && *clean_id != id) {
      auto stmt = KV_TRY(db.prepare("SELECT 1 FROM review_log WHERE id = ?1"));
      KV_TRYV(stmt.bind_all(*clean_id));
      if (KV_TRY(stmt.step())) why = "another review entry has its cleaned id";
    }
    if (why) {
      ++out.kept;
      common::log::warn(kKeysLog, "history.db: the review entry {} is kept as it is, on this device only: {}",
                        shown(id), *why);
      continue;
    }
    auto stmt = KV_TRY(db.prepare("UPDATE review_log SET id = ?1, device = ?2, synced = 0 WHERE rowid = ?3"));
    KV_TRYV(stmt.bind_all(*clean_id, *clean_device, rowid));
    KV_TRYV(stmt.run());
    ++out.reviews;
    common::log::info(kKeysLog, "history.db: the review entry {} of device {} is now {} of device {}", shown(id),
                      shown(device), shown(*clean_id), shown(*clean_device));
  }
  return {};
}

// Folder uids: a cleaned folder goes out again under its new uid, with its memberships (the
// placeholders of the sync, never sent, stay unsent). A uid whose cleaned form another folder holds
// stays as it is.
Result<void> clean_folders(Database& db, CleanedKeys& out) {
  std::vector<std::pair<int64_t, std::string>> faulty;
  {
    auto stmt = KV_TRY(db.prepare_uncached("SELECT id, uid FROM folders"));
    while (KV_TRY(stmt.step())) {
      const auto uid = key_text(stmt, 1);
      if (uid && key_fault("id", *uid)) faulty.emplace_back(KV_TRY(stmt.int64(0)), std::string(*uid));
    }
  }
  for (const auto& [id, uid] : faulty) {
    auto clean = recordable_key("id", uid);
    std::optional<std::string> why;
    if (!clean) {
      why = common::error_text(clean.error());
    } else {
      auto stmt = KV_TRY(db.prepare("SELECT 1 FROM folders WHERE uid = ?1"));
      KV_TRYV(stmt.bind_all(*clean));
      if (KV_TRY(stmt.step())) why = "another folder has its cleaned uid";
    }
    if (why) {
      ++out.kept;
      common::log::warn(kKeysLog, "history.db: the folder {} is kept as it is, on this device only: {}", shown(uid),
                        *why);
      continue;
    }
    {
      auto stmt = KV_TRY(db.prepare(
          "UPDATE folders SET uid = ?2, dirty = CASE WHEN updated_at > 0 THEN 1 ELSE dirty END WHERE id = ?1"));
      KV_TRYV(stmt.bind_all(id, *clean));
      KV_TRYV(stmt.run());
    }
    {
      auto stmt = KV_TRY(db.prepare("UPDATE folders SET merged_into = ?1 WHERE merged_into = ?2"));
      KV_TRYV(stmt.bind_all(*clean, uid));
      KV_TRYV(stmt.run());
    }
    {
      // The memberships carry the folder's uid.
      auto stmt = KV_TRY(db.prepare(
          "UPDATE folder_words SET dirty = 1 WHERE folder = ?1 "
          "AND (SELECT updated_at > 0 FROM folders WHERE id = ?1)"));
      KV_TRYV(stmt.bind_all(id));
      KV_TRYV(stmt.run());
    }
    ++out.folders;
    common::log::info(kKeysLog, "history.db: the folder uid {} is now {}", shown(uid), shown(*clean));
  }
  return {};
}

// The stored device id, which new lookup review entries take: cleaned, or removed when the rule
// refuses it even then.
Result<void> clean_device(Database& db, CleanedKeys& out) {
  std::optional<std::string> device;
  {
    auto stmt = KV_TRY(db.prepare("SELECT value FROM sync_state WHERE key = 'device'"));
    if (KV_TRY(stmt.step())) {
      if (const auto text = key_text(stmt, 0); text && key_fault("device", *text)) device = std::string(*text);
    }
  }
  if (!device) return {};
  ++out.device;
  auto clean = recordable_key("device", *device);
  if (clean && !clean->empty()) {
    auto stmt = KV_TRY(db.prepare("UPDATE sync_state SET value = ?1 WHERE key = 'device'"));
    KV_TRYV(stmt.bind_all(*clean));
    KV_TRYV(stmt.run());
    common::log::info(kKeysLog, "history.db: the stored device id {} is now {}", shown(*device), shown(*clean));
    return {};
  }
  KV_TRYV(db.exec("DELETE FROM sync_state WHERE key = 'device'"));
  common::log::info(kKeysLog, "history.db: the stored device id {} is removed: {}", shown(*device),
                    clean ? "it is empty when cleaned" : common::error_text(clean.error()));
  return {};
}

// kv_keys_taken(field, value, ...): 1 when the rule takes every value as the key of its field.
void keys_taken(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto text = [](sqlite3_value* value) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return bytes ? std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
  };
  if (argc % 2 != 0) return sqlite3_result_error(context, "kv_keys_taken takes pairs of field and value", -1);
  try {
    for (int i = 0; i < argc; i += 2) {
      // A key of another type than text is none this program writes; the reader of the row tells.
      if (sqlite3_value_type(argv[i + 1]) != SQLITE_TEXT) continue;
      const std::string field(text(argv[i]));
      if (key_fault(field, text(argv[i + 1]))) return sqlite3_result_int(context, 0);
    }
    sqlite3_result_int(context, 1);
  } catch (const std::exception&) {
    sqlite3_result_error_nomem(context);
  }
}

}  // namespace

Result<CleanedKeys> clean_stored_keys(Database& db, int64_t now) {
  CleanedKeys out;
  KV_TRYV(clean_words(db, now, out));
  KV_TRYV(clean_reviews(db, out));
  KV_TRYV(clean_folders(db, out));
  KV_TRYV(clean_device(db, out));
  if (out.changed() + out.kept > 0)
    common::log::info(kKeysLog,
                      "history.db: keys cleaned by the rule for keys: words renamed {}, merged {}; review entries "
                      "{}, folders {}, device id {}; kept as they were, on this device only: {}",
                      out.renamed, out.merged, out.reviews, out.folders, out.device, out.kept);
  return out;
}

Result<void> register_key_rule(Database& db) {
  const int rc = sqlite3_create_function_v2(db.handle(), "kv_keys_taken", -1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                            keys_taken, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return common::fail(fmt::format("registering kv_keys_taken: {}", sqlite3_errstr(rc)));
  return {};
}

}  // namespace engine::history
