// Yomitan dictionary archives: the probe `dictionary_info`, `index.json`, the member listing and
// the four bank readers that write rows into the dictionary database.
//
// An archive is a zip file with one `index.json` at its root and any number of bank files (members
// ending in ".json" other than "index.json"); each bank file holds a JSON array of rows whose kind
// comes from its name prefix ("term_bank_", "term_meta_bank_", "tag_bank_", "kanji_bank_",
// "kanji_meta_bank_"). Formats 1 and 2 use the legacy row layouts, format 3 the current ones.
// JSON columns (glossaries, meta data, kanji meanings and stats) are stored as compact JSON text
// with object members in ascending byte order.
//
// The bank readers write through the connection they are given, inside the caller's transaction
// (they neither begin nor end one), with one cached INSERT statement per kind. The import driver
// that ties them together is `Engine::import_dictionary` (engine/engine.h).
//
// Threading: everything runs on the caller's thread and touches only what it is given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "engine/import/archive.h"

namespace engine::import {

// What `dictionary_info` reads from an archive.
struct ArchiveInfo {
  std::string title;
  std::string revision;  // empty when index.json has no string "revision"
};

// The result of importing one archive.
// JSON keys: dictionaryId, title, revision (null when absent), termCount, kanjiCount, tagCount,
// termMetaCount.
struct ImportSummary {
  int64_t dictionary_id = 0;
  std::string title;
  std::optional<std::string> revision;
  uint64_t term_count = 0;
  uint64_t kanji_count = 0;
  uint64_t tag_count = 0;  // from "tagMeta" and the tag banks together
  uint64_t term_meta_count = 0;
};

// Everything the import takes from `index.json`.
struct IndexInfo {
  std::string title;
  int64_t format = 3;  // 1 to 3
  std::optional<std::string> revision;
  bool sequenced = false;
  std::optional<std::string> author, url, description, attribution;
  std::optional<common::Json> tag_meta;  // the "tagMeta" object, when it is one
};

// The longest title a dictionary may have, in characters: titles are shown in lists and compared
// whole, so a longer one is refused rather than cut into one that may stand for another.
inline constexpr size_t kMaxTitleChars = 256;
// The other texts of index.json are kept up to these lengths, in characters, and cut with "…"
// beyond them (the probe of a shipped archive cuts its revision alike, so revisions still compare):
// what a real dictionary says of itself is far shorter, and each text is shown whole on the
// dictionaries page.
inline constexpr size_t kMaxRevisionChars = 256;
inline constexpr size_t kMaxIndexLineChars = 256;    // author
inline constexpr size_t kMaxIndexUrlChars = 2048;    // url
inline constexpr size_t kMaxIndexTextChars = 4096;   // description, attribution

// Reads and parses `index.json` and takes its title (the steps shared by the probe and the import).
// Errors: "index.json not found; not a Yomitan dictionary", "parse index.json",
// "index.json missing title", "index.json title is longer than 256 characters", or the member
// read error unchanged.
common::Result<common::Json> read_index_json(const Archive& archive, std::string& title);

// The whole of `index.json` as the import needs it, format checked
// ("unsupported dictionary format {}").
common::Result<IndexInfo> read_index(const Archive& archive);

// Probes an archive without writing anything: its title and revision.
common::Result<ArchiveInfo> dictionary_info(const std::filesystem::path& path);

// The archive format of an `index.json`: "format" when present, else "version"; an absent key or a
// value that is not an integer gives 3. Not range-checked.
int64_t archive_format(const common::Json& index);

// The names of all members that can be opened, in archive order.
std::vector<std::string> zip_entry_names(const Archive& archive);
// One step of that listing: the name of the next openable member from `index` on (advancing
// `index` past it), or none when the members are exhausted.
std::optional<std::string> next_archive_entry_name(const Archive& archive, uint64_t& index);
// Fails with "the archive holds two members named \"{}\"" when a name is listed twice: a reader
// that finds members by name would read the first twice and never the second.
common::Result<void> check_unique_names(const std::vector<std::string>& names);
// The bank files among `names`, order kept: at least 5 bytes, ending in ".json", not "index.json".
std::vector<std::string> bank_file_names(const std::vector<std::string>& names);

using Rows = common::Json::array_t;

// The kind of a bank file, by the prefix of its name ("term_bank_", "term_meta_bank_",
// "tag_bank_", "kanji_bank_", "kanji_meta_bank_"); any other bank file adds no rows.
enum class BankKind { Term, TermMeta, Tag, Kanji, KanjiMeta, Other };
BankKind bank_kind(std::string_view member);

// The column values of bank rows, ready to bind: numbers, and texts kept back to back in one
// buffer, so a batch of rows costs a few allocations whichever thread filled it.
class BankRows {
 public:
  size_t size() const { return ends_.size(); }
  // Bytes of text held.
  size_t text_bytes() const { return texts_.size(); }
  void clear() {
    texts_.clear();
    values_.clear();
    ends_.clear();
  }

 private:
  friend class BankWriter;
  struct Value {
    int64_t number = 0;
    size_t offset = 0, length = 0;
    bool text = false;
  };
  void add_text(std::string_view text) {
    values_.push_back(Value{0, texts_.size(), text.size(), true});
    texts_.append(text);
  }
  void add_number(int64_t number) { values_.push_back(Value{number, 0, 0, false}); }
  void end_row() { ends_.push_back(values_.size()); }

  std::string texts_;
  std::vector<Value> values_;
  std::vector<size_t> ends_;  // one past each row's last value
};

// Inserts the rows of one bank, one row at a time, through the kind's cached INSERT statement
// (prepared on `open`). `add` skips a row shorter than the kind's minimum (tag 5, meta 3, term 5,
// kanji 4) and fails on a row that is not an array ("term bank row is not an array", ...); rows
// of kind Other are accepted and ignored. `add` is `columns` followed by `insert`, which may run
// apart: `columns` touches no database.
class BankWriter {
 public:
  static common::Result<BankWriter> open(common::sql::Database& db, int64_t dict, BankKind kind, int64_t format);
  common::Result<void> add(const common::Json& row);
  // Appends the column values of `row` to `rows`, or nothing for a row that is skipped.
  static common::Result<void> columns(BankKind kind, int64_t format, const common::Json& row, BankRows& rows);
  // Inserts row `i` of `rows`.
  common::Result<void> insert(const BankRows& rows, size_t i);
  // Rows inserted so far.
  uint64_t count() const { return count_; }

 private:
  BankWriter(int64_t dict, BankKind kind, int64_t format) : dict_(dict), kind_(kind), format_(format) {}
  int64_t dict_;
  BankKind kind_;
  int64_t format_;
  std::optional<common::sql::Statement> stmt_;
  BankRows scratch_;  // the row being bound by `add`, alive until the next row is bound
  uint64_t count_ = 0;
};

// The bank readers over a whole parsed bank: each inserts one row per element (skipping rows
// shorter than its minimum) and returns the number inserted. A row that is not an array fails the
// whole bank.
common::Result<uint64_t> import_tag_bank(common::sql::Database& db, int64_t dict, const Rows& rows);
// `table` is "term_meta" (key column `expression`) or "kanji_meta" (key column `character`).
common::Result<uint64_t> import_meta_bank(common::sql::Database& db, int64_t dict, const Rows& rows,
                                          std::string_view table);
common::Result<uint64_t> import_term_bank(common::sql::Database& db, int64_t dict, const Rows& rows, int64_t format);
common::Result<uint64_t> import_kanji_bank(common::sql::Database& db, int64_t dict, const Rows& rows,
                                           int64_t format);
// One `tags` row per member of a "tagMeta" object, in ascending byte order of the names.
common::Result<uint64_t> import_tag_meta(common::sql::Database& db, int64_t dict, const common::Json& tag_meta);

}  // namespace engine::import
