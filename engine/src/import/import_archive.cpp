// The import of one Yomitan archive into the dictionary database.
#include "import/import_archive.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/db/database.h"
#include "engine/import/bank_rows.h"

namespace engine::import {

using common::Json;
using common::Result;

namespace {

// The table a bank kind writes into; none for banks that add no rows.
const char* bank_table(BankKind kind) {
  switch (kind) {
    case BankKind::Term: return "terms";
    case BankKind::TermMeta: return "term_meta";
    case BankKind::Tag: return "tags";
    case BankKind::Kanji: return "kanji";
    case BankKind::KanjiMeta: return "kanji_meta";
    case BankKind::Other: return nullptr;
  }
  return nullptr;
}

// The indexes of the tables an import writes into. Keeping an index up to date row by row costs
// several times what building it afresh in one sorted pass costs, but building it again sorts the
// rows the table held before as well. So once an import has added as many rows to a table as it
// held before, that table's indexes are dropped and built again from their stored definitions just
// before the commit; into a table that holds more, the rows go with their indexes kept. The terms
// indexes lead with the dictionary, so an import keeps them up to date within a range of keys of
// its own, away from the other dictionaries' rows (into a table of a million rows, EDICT's 267,000
// take about as long as into an empty one; with indexes on expression and reading alone, every
// insertion lands among those rows and costs about three times as much). Both happen inside the
// import's transaction: a failed import gets its indexes back with the rollback, and other
// connections see them unchanged until the commit.
class IndexUpkeep {
 public:
  // Rows an import adds to a table before its indexes are weighed at all: small imports keep them.
  static constexpr uint64_t kFirstCheck = 1024;

  struct Table {
    std::string name;
    uint64_t added = 0;  // rows this import added
    uint64_t next_check = kFirstCheck;
    std::optional<uint64_t> before;  // rows the table held before this import
    bool dropped = false;
  };

  // The record of one table, kept for the whole import.
  Table& table(const char* name) {
    for (Table& t : tables_) {
      if (t.name == name) return t;
    }
    return tables_.emplace_back(Table{name});
  }

  // Called after each row the import adds to `t`.
  Result<void> row_added(common::sql::Database& db, Table& t) {
    if (++t.added < t.next_check || t.dropped) return {};
    t.next_check = t.added * 2;
    if (!t.before) {
      // The largest rowid, one look down the table, stands for the number of rows: counting them
      // would read a whole index of a million rows. Rows of deleted dictionaries leave gaps, so it
      // may count more rows than there are, which only keeps the indexes.
      auto stmt = KV_TRY(db.prepare(fmt::format("SELECT coalesce(max(rowid), 0) FROM {}", t.name)));
      if (!KV_TRY(stmt.step())) return {};
      const auto now = static_cast<uint64_t>(std::max<int64_t>(0, KV_TRY(stmt.int64(0))));
      t.before = now > t.added ? now - t.added : 0;
    }
    // A rebuild sorts every row of the table, those of the other dictionaries too.
    if (t.added < *t.before) return {};
    t.dropped = true;
    std::vector<std::pair<std::string, std::string>> indexes;
    {
      auto stmt = KV_TRY(db.prepare(
          "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL"));
      KV_TRYV(stmt.bind_all(t.name));
      while (KV_TRY(stmt.step())) indexes.emplace_back(KV_TRY(stmt.text(0)), KV_TRY(stmt.text(1)));
    }
    for (auto& [name, sql] : indexes) {
      std::string quoted;
      for (char c : name) quoted.append(c == '"' ? 2 : 1, c);
      KV_TRYV(db.exec(fmt::format("DROP INDEX \"{}\"", quoted)));
      rebuild_.push_back(std::move(sql));
    }
    return {};
  }

  // Builds the dropped indexes again. Each stored definition runs as one statement: whatever a
  // damaged file keeps after it is never executed.
  Result<void> rebuild(common::sql::Database& db) {
    for (const std::string& sql : rebuild_) KV_TRYV(KV_TRY(db.prepare_uncached(sql)).run());
    rebuild_.clear();
    return {};
  }

 private:
  std::deque<Table> tables_;  // stable addresses
  std::vector<std::string> rebuild_;
};

// The rows of bank files on their way from the thread that reads them to the thread that writes
// them, as batches of column values. One reader fills one pipe with the banks it reads, one after
// the other, each closed by a mark that carries how its read ended; the reader waits while enough
// rows are unwritten, and stops once the writer has stopped. So the memory in flight is bounded
// per reader, however many banks an archive has.
class RowPipe {
 public:
  // A batch is handed over at this many rows or bytes of text, whichever comes first.
  static constexpr size_t kBatchRows = 512;
  static constexpr size_t kBatchBytes = size_t{1} << 20;
  // How far a reader gets ahead: enough for a whole bank file of a large dictionary, with its texts
  // held to a few MiB however long the rows are (one batch is always let through).
  static constexpr size_t kMaxBatches = 32;
  static constexpr size_t kMaxQueuedBytes = size_t{8} << 20;
  // Written batches kept for the reader to fill again.
  static constexpr size_t kSpares = 2;

  // Reader side: the batch being filled.
  BankRows& batch() { return batch_; }
  // Reader side: hands the batch over once it is full; false once the writer has stopped.
  bool row_read() { return (batch_.size() < kBatchRows && batch_.text_bytes() < kBatchBytes) || hand_over(); }
  // Reader side: the end of a bank's rows, with how its read ended.
  void end_bank(Result<void> read) {
    if (!hand_over()) return;
    std::lock_guard lock(mutex_);
    chunks_.push_back(Chunk{BankRows(), std::move(read)});
    ready_.notify_one();
  }
  // Writer side: the next batch of the current bank, given back with the one it returned before
  // (whose buffers the reader reuses); false at the end of the bank, whose outcome `read_result`
  // then holds.
  bool pop(BankRows& rows) {
    std::unique_lock lock(mutex_);
    if (rows.size() != 0 && spare_.size() < kSpares) {
      rows.clear();
      spare_.push_back(std::move(rows));
    }
    rows = BankRows();
    ready_.wait(lock, [&] { return !chunks_.empty(); });
    Chunk chunk = std::move(chunks_.front());
    chunks_.pop_front();
    if (chunk.end) {
      read_ = std::move(*chunk.end);
      return false;
    }
    rows = std::move(chunk.rows);
    --queued_batches_;
    queued_bytes_ -= rows.text_bytes();
    space_.notify_one();
    return true;
  }
  // Reader side: whether the writer has stopped.
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  // Writer side: no more rows are wanted.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    space_.notify_all();
  }
  // How the read of the bank just ended went; only once `pop` has returned false.
  Result<void>& read_result() { return read_; }

 private:
  struct Chunk {
    BankRows rows;
    std::optional<Result<void>> end;  // set on the mark that ends a bank
  };

  bool hand_over() {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] {
      return stopped_ || queued_batches_ == 0 || (queued_batches_ < kMaxBatches && queued_bytes_ < kMaxQueuedBytes);
    });
    if (stopped_) return false;
    if (batch_.size() != 0) {
      queued_bytes_ += batch_.text_bytes();
      ++queued_batches_;
      chunks_.push_back(Chunk{std::move(batch_), std::nullopt});
      batch_ = BankRows();
      if (!spare_.empty()) {
        batch_ = std::move(spare_.back());
        spare_.pop_back();
      }
      ready_.notify_one();
    }
    return true;
  }

  BankRows batch_;  // the reader's batch being filled
  std::mutex mutex_;
  std::condition_variable ready_, space_;
  std::deque<Chunk> chunks_;
  std::deque<BankRows> spare_;
  size_t queued_batches_ = 0, queued_bytes_ = 0;
  bool stopped_ = false;
  Result<void> read_;
};

// Reads the bank files ahead of the writer on helper threads, each with a handle on the archive of
// its own, and hands their rows over as column values, through one pipe per reader. Inflating and
// parsing the rows costs about twice as much as writing them, so two readers take turns over the
// banks (the first the banks 0, 2, 4 ..., the second 1, 3, 5 ...) while the import's thread writes
// them in order. The database is only touched from the import's thread; the readers have ended
// once this is destroyed.
class BankReaders {
 public:
  static constexpr size_t kReaders = 2;

  BankReaders(const std::filesystem::path& path, const Archive& archive, const std::vector<std::string>& banks,
              int64_t format)
      : banks_(banks), format_(format) {
    threads_.reserve(kReaders);
    try {
      start(path, archive);
    } catch (...) {
      stop_and_join();
      throw;
    }
  }
  ~BankReaders() { stop_and_join(); }
  BankReaders(const BankReaders&) = delete;
  BankReaders& operator=(const BankReaders&) = delete;

  // The pipe that carries bank `bank`; the writer takes the banks in order.
  RowPipe& pipe(size_t bank) { return pipes_[bank % kReaders]; }

 private:
  void start(const std::filesystem::path& path, const Archive& archive) {
    for (size_t r = 0; r < std::min(kReaders, banks_.size()); ++r) {
      threads_.emplace_back([this, r, &archive, path] {
        if (r == 0) {
          run(archive, r);
          return;
        }
        auto own = Archive::open(path);
        if (!own) {
          // The writer stops at this reader's first bank.
          pipes_[r].end_bank(std::unexpected(own.error()));
          return;
        }
        run(*own, r);
      });
    }
  }
  void stop_and_join() {
    for (auto& pipe : pipes_) pipe.stop();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  void run(const Archive& archive, size_t reader) {
    RowPipe& pipe = pipes_[reader];
    for (size_t i = reader; i < banks_.size(); i += kReaders) {
      if (pipe.stopped()) return;
      const BankKind kind = bank_kind(banks_[i]);
      Result<void> read;
      try {
        read = read_bank_rows(archive, banks_[i], [&](const Json& row) -> Result<void> {
          KV_TRYV(BankWriter::columns(kind, format_, row, pipe.batch()));
          if (!pipe.row_read()) return common::fail("the import stopped");
          return {};
        });
      } catch (const std::exception& e) {
        read = common::fail(fmt::format("read {}: {}", banks_[i], e.what()));
      }
      const bool failed = !read;
      pipe.end_bank(std::move(read));
      // The writer stops at the first bank that failed; nothing after it is wanted.
      if (failed) return;
    }
  }

  const std::vector<std::string>& banks_;
  const int64_t format_;
  std::array<RowPipe, kReaders> pipes_;
  std::vector<std::thread> threads_;
};

// Writes the rows of one bank file as its reader hands them over (see bank_rows.h), up to the end
// of the file or the first failure, reading or writing.
Result<void> import_bank(common::sql::Database& db, RowPipe& pipe, const std::string& name, int64_t dict,
                         int64_t format, ImportSummary& summary, IndexUpkeep& indexes) {
  const BankKind kind = bank_kind(name);
  auto writer = KV_TRY(BankWriter::open(db, dict, kind, format));
  IndexUpkeep::Table* table = nullptr;
  if (const char* t = bank_table(kind)) table = &indexes.table(t);
  BankRows rows;
  while (pipe.pop(rows)) {
    for (size_t i = 0; i < rows.size(); ++i) {
      KV_TRYV(writer.insert(rows, i));
      if (table) KV_TRYV(indexes.row_added(db, *table));
    }
  }
  KV_TRYV(std::move(pipe.read_result()));
  switch (kind) {
    case BankKind::Term: summary.term_count += writer.count(); break;
    case BankKind::TermMeta: summary.term_meta_count += writer.count(); break;
    case BankKind::Tag: summary.tag_count += writer.count(); break;
    case BankKind::Kanji: summary.kanji_count += writer.count(); break;
    case BankKind::KanjiMeta:
    case BankKind::Other: break;
  }
  return {};
}

// Switches foreign-key checks off on the import's connection for as long as it lives, when asked.
class ForeignKeysOff {
 public:
  ForeignKeysOff(common::sql::Database& db, bool off) : db_(off ? &db : nullptr) {
    if (db_ && !db_->exec("PRAGMA foreign_keys = OFF")) db_ = nullptr;
  }
  ~ForeignKeysOff() {
    if (db_) (void)db_->exec("PRAGMA foreign_keys = ON");
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

 private:
  common::sql::Database* db_;
};

// Moves the new dictionary `dict` (inserted on top) just below the lowest of the dictionaries
// titled `titles`; every dictionary from that priority up moves up by one. Nothing when none of
// them is there.
Result<void> place_below(common::sql::Database& db, int64_t dict, const std::vector<std::string>& titles) {
  std::optional<int64_t> lowest;
  for (const std::string& title : titles) {
    auto stmt = KV_TRY(db.prepare("SELECT priority FROM dictionaries WHERE title = ?1"));
    KV_TRYV(stmt.bind_all(title));
    if (KV_TRY(stmt.step())) {
      const int64_t priority = KV_TRY(stmt.int64(0));
      if (!lowest || priority < *lowest) lowest = priority;
    }
  }
  if (!lowest) return {};
  auto up = KV_TRY(db.prepare("UPDATE dictionaries SET priority = priority + 1 WHERE priority >= ?1 AND id <> ?2"));
  KV_TRYV(up.bind_all(*lowest, dict));
  KV_TRYV(up.run());
  auto stmt = KV_TRY(db.prepare("UPDATE dictionaries SET priority = ?1 WHERE id = ?2"));
  KV_TRYV(stmt.bind_all(*lowest, dict));
  return stmt.run();
}

struct KeptSettings {
  int64_t priority = 0;
  bool enabled = true;
};

}  // namespace

Result<ImportSummary> import_archive(common::sql::Database& db, const std::filesystem::path& path,
                                     const BankProgress& progress, const NewRow& row) {
  const std::optional<int64_t>& replace = row.replace;
  auto archive = KV_TRY(Archive::open(path));
  auto index = KV_TRY(read_index(archive));
  // The members are listed before anything is written, so an archive that holds one name twice is
  // refused whole.
  const std::vector<std::string> names = zip_entry_names(archive);
  KV_TRYV(check_unique_names(names));
  const std::vector<std::string> banks = bank_file_names(names);

  std::optional<std::string> styles;
  if (archive.contains("styles.css")) {
    auto css = archive.read_member("styles.css", kMaxSmallMemberBytes);
    if (css) {
      styles = std::move(*css);
    } else if (css.error().opened) {
      return std::unexpected(std::move(css.error().error));
    }
  }

  {
    auto stmt = KV_TRY(db.prepare("SELECT id FROM dictionaries WHERE title = ?1"));
    KV_TRYV(stmt.bind_all(index.title));
    if (KV_TRY(stmt.step())) {
      int64_t existing = KV_TRY(stmt.int64(0));
      if (!replace || existing != *replace)
        return common::fail(fmt::format("dictionary \"{}\" is already imported", index.title));
    }
  }

  // Every row an import writes names the dictionary row it has just inserted, so checking that
  // reference row by row only costs time; the checks stay on where the import first deletes the
  // dictionary it replaces, whose rows go by cascade. The setting cannot change inside a
  // transaction, so it is switched around it.
  ForeignKeysOff unchecked(db, !replace);
  auto tx = KV_TRY(db.begin(common::sql::Begin::Deferred));

  std::optional<KeptSettings> kept;
  if (replace) {
    auto stmt = KV_TRY(db.prepare("SELECT priority, enabled FROM dictionaries WHERE id = ?1"));
    KV_TRYV(stmt.bind_all(*replace));
    if (KV_TRY(stmt.step())) kept = KeptSettings{KV_TRY(stmt.int64(0)), KV_TRY(stmt.int64(1)) != 0};
    stmt = KV_TRY(db.prepare("DELETE FROM dictionaries WHERE id = ?1"));
    KV_TRYV(stmt.bind_all(*replace));
    KV_TRYV(stmt.run());
  }

  int64_t dict = 0;
  {
    auto stmt = KV_TRY(db.prepare(
        "INSERT INTO dictionaries(title, revision, format, sequenced, author, url, description, attribution, styles, "
        "priority)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,\n"
        "                 (SELECT COALESCE(MAX(priority), 0) + 1 FROM dictionaries))"));
    KV_TRYV(stmt.bind_all(index.title, index.revision, index.format, int64_t{index.sequenced ? 1 : 0}, index.author,
                          index.url, index.description, index.attribution, styles));
    KV_TRYV(stmt.run());
    dict = db.last_insert_rowid();
  }
  if (!replace) KV_TRYV(place_below(db, dict, row.below));

  ImportSummary summary;
  summary.dictionary_id = dict;
  summary.title = index.title;
  summary.revision = index.revision;

  if (index.tag_meta) summary.tag_count += KV_TRY(import_tag_meta(db, dict, *index.tag_meta));

  auto total = static_cast<uint32_t>(banks.size());
  IndexUpkeep indexes;
  {
    // The readers' threads leave the memory they parsed in held in their own heaps; it goes back to
    // the system once they have ended, however the import ends.
    struct GiveBack {
      ~GiveBack() { malloc_trim(0); }
    } give_back;
    BankReaders readers(path, archive, banks, index.format);
    for (uint32_t i = 0; i < total; ++i) {
      KV_TRYV(import_bank(db, readers.pipe(i), banks[i], dict, index.format, summary, indexes));
      if (progress) progress(i + 1, total);
    }
  }
  KV_TRYV(indexes.rebuild(db));

  {
    auto stmt = KV_TRY(db.prepare("UPDATE dictionaries SET term_count = ?1, kanji_count = ?2 WHERE id = ?3"));
    KV_TRYV(stmt.bind_all(static_cast<int64_t>(summary.term_count), static_cast<int64_t>(summary.kanji_count), dict));
    KV_TRYV(stmt.run());
  }
  if (kept) {
    auto stmt = KV_TRY(db.prepare("UPDATE dictionaries SET priority = ?1, enabled = ?2 WHERE id = ?3"));
    KV_TRYV(stmt.bind_all(kept->priority, int64_t{kept->enabled ? 1 : 0}, dict));
    KV_TRYV(stmt.run());
  }
  KV_TRYV(tx.commit());
  // The whole transaction went through the write-ahead log; give that space back now.
  db::checkpoint(db);
  return summary;
}

}  // namespace engine::import
