// Folders (named word lists) and their memberships.
//
// A membership names its word by (lang, word, reading), so it follows the word across devices and
// through history tombstones. Nothing is deleted here: folders and memberships get tombstones, and
// every change marks its row dirty and moves updated_at strictly forward (MAX(now, updated_at + 1)),
// because the sync merge compares those times.
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include <sqlite3.h>

#include "common/text.h"
#include "engine/history/history.h"

namespace engine::history {

using common::Result;
using common::sql::Begin;

namespace {

bool is_constraint(const common::Error& e) {
  auto code = e.sqlite_code();
  return code && (*code & 0xff) == SQLITE_CONSTRAINT;
}

common::Error duplicate_name(const std::string& name) {
  return common::Error::msg(fmt::format("已經有名為「{}」的資料夾", name));
}

}  // namespace

Result<std::string> normalize_folder_name(std::string_view name) {
  std::string out;
  std::string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
    piece.clear();
  };
  for (auto it = common::Chars(name).begin(), end = common::Chars(name).end(); it != end; ++it) {
    char32_t c = *it;
    if (common::is_white_space(c)) {
      flush();
    } else if (const auto kept = common::one_line_char(c)) {
      common::append_utf8(piece, *kept);
    }
  }
  flush();
  if (out.empty()) return common::fail("請輸入資料夾名稱");
  if (common::char_count(out) > kFolderNameMax) return common::fail(fmt::format("資料夾名稱最多 {} 個字", kFolderNameMax));
  return out;
}

Result<std::vector<FolderSummary>> History::folders() {
  std::lock_guard guard(mutex_);
  return read_folders(*db_);
}

Result<std::vector<FolderSummary>> History::read_folders(common::sql::Database& db) {
  // One read transaction: the folders and their counts are one state of the history.
  auto tx = KV_TRY(db.begin(Begin::Deferred));
  std::vector<FolderSummary> out;
  {
    auto stmt = KV_TRY(db.prepare(
        "SELECT id, name FROM folders WHERE deleted_at IS NULL ORDER BY created_at, id"));
    while (KV_TRY(stmt.step())) {
      FolderSummary f;
      f.id = KV_TRY(stmt.int64(0));
      f.name = KV_TRY(stmt.text(1));
      out.push_back(std::move(f));
    }
  }
  if (out.empty()) return out;
  // Every membership in use whose word is live, all folders in one pass in the order of the
  // words' keys (a folder at a time would look its words up all over the live words' index, and
  // read most of its pages again for every folder); the folders are tallied here.
  std::unordered_map<int64_t, int64_t> counts;
  {
    auto stmt = KV_TRY(db.prepare(
        "SELECT w.folder FROM folder_words w INDEXED BY idx_folder_words_live "
        "CROSS JOIN history h INDEXED BY idx_history_live_key "
        "ON h.lang = w.lang AND h.word = w.word AND h.reading = w.reading AND h.deleted_at IS NULL "
        "WHERE w.removed_at IS NULL"));
    while (KV_TRY(stmt.step())) ++counts[KV_TRY(stmt.int64(0))];
  }
  KV_TRYV(tx.commit());
  for (FolderSummary& f : out) {
    const auto it = counts.find(f.id);
    f.count = it == counts.end() ? 0 : it->second;
  }
  return out;
}

Result<std::map<int64_t, std::vector<int64_t>>> History::folder_memberships(const std::vector<int64_t>& ids) {
  std::lock_guard guard(mutex_);
  return read_memberships(*db_, ids);
}

Result<std::map<int64_t, std::vector<int64_t>>> History::read_memberships(common::sql::Database& db,
                                                                          const std::vector<int64_t>& ids) {
  auto stmt = KV_TRY(db.prepare(
      "SELECT w.folder FROM history h "
      "JOIN folder_words w ON w.lang = h.lang AND w.word = h.word AND w.reading = h.reading "
      "JOIN folders f ON f.id = w.folder AND f.deleted_at IS NULL "
      "WHERE h.id = ?1 AND w.removed_at IS NULL "
      "ORDER BY w.folder"));
  auto tx = KV_TRY(db.begin(Begin::Deferred));
  std::map<int64_t, std::vector<int64_t>> out;
  for (const int64_t id : ids) {
    KV_TRYV(stmt.bind(1, id));
    while (KV_TRY(stmt.step())) out[id].push_back(KV_TRY(stmt.int64(0)));
    stmt.rewind();
  }
  KV_TRYV(tx.commit());
  return out;
}

Result<int64_t> History::create_folder(std::string_view name, int64_t now) {
  const std::string normalized = KV_TRY(normalize_folder_name(name));
  const std::string uid = review::new_id();
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare(
      "INSERT INTO folders (uid, name, created_at, updated_at, dirty) VALUES (?1, ?2, ?3, ?3, 1)"));
  KV_TRYV(stmt.bind_all(uid, normalized, now));
  if (auto r = stmt.run(); !r) {
    if (is_constraint(r.error())) return std::unexpected(duplicate_name(normalized));
    return std::unexpected(std::move(r).error());
  }
  return db_->last_insert_rowid();
}

Result<void> History::rename_folder(int64_t id, std::string_view name) {
  const std::string normalized = KV_TRY(normalize_folder_name(name));
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare(
      "UPDATE folders SET name = ?1, updated_at = MAX(?3, updated_at + 1), dirty = 1 "
      "WHERE id = ?2 AND deleted_at IS NULL AND name != ?1"));
  KV_TRYV(stmt.bind_all(normalized, id, now()));
  if (auto r = stmt.run(); !r) {
    if (is_constraint(r.error())) return std::unexpected(duplicate_name(normalized));
    return std::unexpected(std::move(r).error());
  }
  return {};
}

Result<void> History::delete_folder(int64_t id) {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare(
      "UPDATE folders SET deleted_at = ?2, updated_at = MAX(?2, updated_at + 1), dirty = 1 "
      "WHERE id = ?1 AND deleted_at IS NULL"));
  KV_TRYV(stmt.bind_all(id, now()));
  return stmt.run();
}

Result<void> History::set_folder_word(int64_t folder, int64_t id, bool member, int64_t now) {
  std::lock_guard guard(mutex_);
  if (member) {
    auto stmt = KV_TRY(db_->prepare(
        "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, dirty) "
        "SELECT f.id, h.lang, h.word, h.reading, ?3, ?3, 1 FROM history h, folders f "
        "WHERE h.id = ?2 AND f.id = ?1 AND f.deleted_at IS NULL "
        "ON CONFLICT (folder, lang, word, reading) DO UPDATE SET "
        "removed_at = NULL, added_at = excluded.added_at, "
        "updated_at = MAX(excluded.updated_at, folder_words.updated_at + 1), dirty = 1 "
        "WHERE folder_words.removed_at IS NOT NULL"));
    KV_TRYV(stmt.bind_all(folder, id, now));
    return stmt.run();
  }
  auto stmt = KV_TRY(db_->prepare(
      "UPDATE folder_words SET removed_at = ?3, updated_at = MAX(?3, updated_at + 1), dirty = 1 "
      "WHERE folder = ?1 AND removed_at IS NULL "
      "AND (lang, word, reading) IN (SELECT lang, word, reading FROM history WHERE id = ?2)"));
  KV_TRYV(stmt.bind_all(folder, id, now));
  return stmt.run();
}

}  // namespace engine::history
