// Yomitan archives: index.json, the member listing and the bank readers.
#include "engine/import/yomitan.h"

#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "common/text.h"

namespace engine::import {

using common::Error;
using common::Json;
using common::Result;

namespace {

// A JSON integer written without fraction or exponent that fits a signed 64-bit value; anything
// else (another type, 2.0, 1e3, a whole number above the signed range) gives `fallback`.
int64_t int_or(const Json& v, int64_t fallback) {
  // The unsigned test has to come first: is_number_integer is also true for unsigned values, and
  // get<int64_t> would turn 9223372036854775808 into a negative number instead of giving the
  // fallback.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u) : fallback;
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return fallback;
}

// Never a null view: an empty text must be bound as '' rather than NULL.
constexpr std::string_view kEmpty("", 0);

// The view points into `v`, so it must be used or copied before that JSON value changes or goes
// away.
std::string_view str_or_empty(const Json& v) {
  if (v.is_string()) return v.get_ref<const std::string&>();
  return kEmpty;
}

// A key with a value of another type counts as absent: a "revision" of 5 gives none, not "5".
std::optional<std::string> opt_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Every element of `row` from `first` on, as one JSON array text.
std::string tail_array(const Json::array_t& row, size_t first) {
  // Starting from an explicit array makes an empty tail come out as [] rather than null. A row of
  // 7 elements with `first` 5 gives elements 5 and 6.
  Json tail = Json::array();
  for (size_t i = first; i < row.size(); ++i) tail.push_back(row[i]);
  return common::write_json(tail);
}

// In these statements ?1 is the dictionary; the parameters from ?2 on must keep the order in which
// BankWriter::columns adds its values, since insert binds by position alone.
const char* const kTagInsert =
    "INSERT INTO tags(dict, name, category, sort_order, notes, score) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
const char* const kTermInsert =
    "INSERT INTO terms(dict, expression, reading, def_tags, rules, score, glossary, sequence, term_tags)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
const char* const kKanjiInsert =
    "INSERT INTO kanji(dict, character, onyomi, kunyomi, tags, meanings, stats) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
    "?7)";

}  // namespace

// ---- index.json ----

Result<Json> read_index_json(const Archive& archive, std::string& title) {
  auto text = archive.read_member("index.json", kMaxSmallMemberBytes);
  if (!text) {
    // Only a member that could not be opened suggests a wrong kind of archive; a failure after
    // opening keeps its own message.
    if (!text.error().opened)
      return std::unexpected(std::move(text.error().error).context("index.json not found; not a Yomitan dictionary"));
    return std::unexpected(std::move(text.error().error));
  }
  auto index = KV_TRY_CTX(common::parse_json_value(*text), "parse index.json");
  if (!index.is_object()) return common::fail("index.json missing title");
  auto it = index.find("title");
  if (it == index.end() || !it->is_string()) return common::fail("index.json missing title");
  // A title that is too long is refused, while the other texts are cut: imports look dictionaries
  // up by title, and two long titles could become equal once cut.
  if (common::char_count(it->get_ref<const std::string&>()) > kMaxTitleChars) {
    return common::fail(fmt::format("index.json title is longer than {} characters", kMaxTitleChars));
  }
  // Set only after every check has passed, so a failed read leaves the caller's `title` as it was.
  title = it->get<std::string>();
  return index;
}

// "version" counts only when "format" is absent: a "format" of "1" or 2.0 gives 3 without looking
// at "version". A whole number such as 7 is returned as it is, for the caller to check.
int64_t archive_format(const Json& index) {
  auto it = index.find("format");
  if (it == index.end()) it = index.find("version");
  if (it == index.end()) return 3;
  return int_or(*it, 3);
}

// A text of index.json, cut at its limit.
std::optional<std::string> bounded_string(const Json& index, const char* key, size_t max_chars) {
  auto text = opt_string(index, key);
  if (text) *text = common::cut_chars(*text, max_chars);
  return text;
}

Result<IndexInfo> read_index(const Archive& archive) {
  IndexInfo info;
  auto index = KV_TRY(read_index_json(archive, info.title));
  info.format = archive_format(index);
  if (info.format < 1 || info.format > 3) return common::fail(fmt::format("unsupported dictionary format {}", info.format));
  info.revision = bounded_string(index, "revision", kMaxRevisionChars);
  auto seq = index.find("sequenced");
  // Only a JSON true counts; 1 or "true" leaves the dictionary unsequenced.
  info.sequenced = seq != index.end() && seq->is_boolean() && seq->get<bool>();
  info.author = bounded_string(index, "author", kMaxIndexLineChars);
  info.url = bounded_string(index, "url", kMaxIndexUrlChars);
  info.description = bounded_string(index, "description", kMaxIndexTextChars);
  info.attribution = bounded_string(index, "attribution", kMaxIndexTextChars);
  auto tm = index.find("tagMeta");
  // This moves the object out of `index`, so it has to stay the last use of that value.
  if (tm != index.end() && tm->is_object()) info.tag_meta = std::move(*tm);
  return info;
}

// Reads index.json alone and does not check the format, so an archive described here can still be
// refused by read_index.
Result<ArchiveInfo> dictionary_info(const std::filesystem::path& path) {
  auto archive = KV_TRY(Archive::open(path));
  ArchiveInfo info;
  auto index = KV_TRY(read_index_json(archive, info.title));
  info.revision = bounded_string(index, "revision", kMaxRevisionChars).value_or("");
  return info;
}

// ---- member listing ----

std::optional<std::string> next_archive_entry_name(const Archive& archive, uint64_t& index) {
  uint64_t n = archive.size();
  // `index` is the caller's cursor and ends up one past the returned entry. Starting at 0 and
  // passing the same variable again visits each entry once, skipping those without an openable
  // name.
  while (index < n) {
    auto name = archive.openable_name(index++);
    if (name) return name;
  }
  return std::nullopt;
}

std::vector<std::string> zip_entry_names(const Archive& archive) {
  std::vector<std::string> names;
  uint64_t index = 0;
  while (auto name = next_archive_entry_name(archive, index)) names.push_back(std::move(*name));
  return names;
}

Result<void> check_unique_names(const std::vector<std::string>& names) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(names.size());
  // The set holds views into the strings of `names`, so the loop must take each name by reference;
  // a copy would end with its turn and leave a dangling view.
  for (const std::string& name : names) {
    if (!seen.insert(name).second) return common::fail(fmt::format("the archive holds two members named \"{}\"", name));
  }
  return {};
}

std::vector<std::string> bank_file_names(const std::vector<std::string>& names) {
  std::vector<std::string> banks;
  for (const auto& name : names) {
    // Banks keep the order of the archive's listing, so term_bank_10.json may come before
    // term_bank_2.json. Other .json members pass too; they are read as BankKind::Other and store
    // no rows.
    if (name.size() >= 5 && name.ends_with(".json") && name != "index.json") banks.push_back(name);
  }
  return banks;
}

// ---- bank readers ----

BankKind bank_kind(std::string_view member) {
  // "term_meta_bank_" before "term_bank_" would not matter (neither is a prefix of the other), but
  // the order here follows the list of kinds.
  if (member.starts_with("term_bank_")) return BankKind::Term;
  if (member.starts_with("term_meta_bank_")) return BankKind::TermMeta;
  if (member.starts_with("tag_bank_")) return BankKind::Tag;
  if (member.starts_with("kanji_bank_")) return BankKind::Kanji;
  if (member.starts_with("kanji_meta_bank_")) return BankKind::KanjiMeta;
  // The prefix must start the whole member name, so "x/term_bank_1.json" ends up here as well.
  return BankKind::Other;
}

Result<BankWriter> BankWriter::open(common::sql::Database& db, int64_t dict, BankKind kind, int64_t format) {
  BankWriter w(dict, kind, format);
  switch (kind) {
    case BankKind::Term: w.stmt_ = KV_TRY(db.prepare(kTermInsert)); break;
    case BankKind::Tag: w.stmt_ = KV_TRY(db.prepare(kTagInsert)); break;
    case BankKind::Kanji: w.stmt_ = KV_TRY(db.prepare(kKanjiInsert)); break;
    case BankKind::TermMeta:
      w.stmt_ = KV_TRY(db.prepare("INSERT INTO term_meta(dict, expression, mode, data) VALUES (?1, ?2, ?3, ?4)"));
      break;
    case BankKind::KanjiMeta:
      w.stmt_ = KV_TRY(db.prepare("INSERT INTO kanji_meta(dict, character, mode, data) VALUES (?1, ?2, ?3, ?4)"));
      break;
    // No statement is prepared here; insert is not reached through add, because columns adds no
    // row for this kind.
    case BankKind::Other: break;
  }
  return w;
}

// Needs neither a writer nor the database, which lets the reader threads run it while the import's
// thread inserts. The checks come before the first value is added, so a row they refuse or skip
// leaves `rows` unchanged.
Result<void> BankWriter::columns(BankKind kind, int64_t format, const Json& row, BankRows& rows) {
  static constexpr const char* kNotArray[] = {"term bank row is not an array", "meta bank row is not an array",
                                              "tag bank row is not an array", "kanji bank row is not an array",
                                              "meta bank row is not an array", ""};
  // Both tables are indexed by the numeric value of BankKind, so a kind that is added or moved in
  // the enum needs the same change in each.
  static constexpr size_t kMinimum[] = {5, 3, 5, 4, 3, 0};
  // This precedes the array check, so a .json member of an unknown kind may hold rows of any type
  // without failing the import.
  if (kind == BankKind::Other) return {};
  const auto k = static_cast<size_t>(kind);
  if (!row.is_array()) return common::fail(kNotArray[k]);
  const auto& r = row.get_ref<const Json::array_t&>();
  // A short row is skipped without an error and is not counted, whereas a row that is not an array
  // fails the bank.
  if (r.size() < kMinimum[k]) return {};
  switch (kind) {
    case BankKind::Term: {
      std::string_view expression = str_or_empty(r[0]);
      std::string_view reading = str_or_empty(r[1]);
      if (reading.empty()) reading = expression;
      rows.add_text(expression);
      rows.add_text(reading);
      rows.add_text(str_or_empty(r[2]));
      rows.add_text(str_or_empty(r[3]));
      rows.add_number(int_or(r[4], 0));
      int64_t sequence = -1;
      std::string_view term_tags = kEmpty;
      // From format 3 on, the glossary is the single element 5. Before that, every element from 5
      // on is a glossary entry: a row ending in 0, "x", "y" stores ["x","y"], with sequence -1 and
      // no term tags.
      if (format >= 3) {
        rows.add_text(r.size() > 5 ? common::write_json(r[5]) : std::string("[]"));
        if (r.size() > 6) sequence = int_or(r[6], -1);
        if (r.size() > 7) term_tags = str_or_empty(r[7]);
      } else {
        rows.add_text(tail_array(r, 5));
      }
      rows.add_number(sequence);
      rows.add_text(term_tags);
      break;
    }
    case BankKind::Tag:
      rows.add_text(str_or_empty(r[0]));
      rows.add_text(str_or_empty(r[1]));
      rows.add_number(int_or(r[2], 0));
      rows.add_text(str_or_empty(r[3]));
      rows.add_number(int_or(r[4], 0));
      break;
    case BankKind::Kanji:
      for (size_t i = 0; i < 4; ++i) rows.add_text(str_or_empty(r[i]));
      // The same split as for terms: older rows list their meanings from element 4 on and have no
      // stats, so an empty object is stored.
      if (format >= 3) {
        rows.add_text(r.size() > 4 ? common::write_json(r[4]) : std::string("[]"));
        rows.add_text(r.size() > 5 ? common::write_json(r[5]) : std::string("{}"));
      } else {
        rows.add_text(tail_array(r, 4));
        rows.add_text("{}");
      }
      break;
    case BankKind::TermMeta:
    case BankKind::KanjiMeta:
      rows.add_text(str_or_empty(r[0]));
      rows.add_text(str_or_empty(r[1]));
      // Stored as JSON text whatever its type, so a string keeps its quotes.
      rows.add_text(common::write_json(r[2]));
      break;
    case BankKind::Other:
      return {};
  }
  // Marks where this row's values end; insert finds the row's range by these marks.
  rows.end_row();
  return {};
}

Result<void> BankWriter::insert(const BankRows& rows, size_t i) {
  // Texts are bound where they lie (in `rows`) and the statement is only rewound after each row:
  // every parameter is bound again for the next one, so nothing is copied or released per row.
  common::sql::Statement& stmt = *stmt_;
  KV_TRYV(stmt.bind(1, dict_));
  int index = 1;
  // ends_[i] is one past the last value of row i. Term rows have 8 values each, so ends_ begins 8,
  // 16, and row 1 takes values 8 to 15, bound to ?2 through ?9.
  for (size_t v = i == 0 ? 0 : rows.ends_[i - 1]; v < rows.ends_[i]; ++v) {
    const BankRows::Value& value = rows.values_[v];
    if (value.text) {
      KV_TRYV(stmt.bind(++index, common::sql::BorrowedText{
                                     std::string_view(rows.texts_).substr(value.offset, value.length)}));
    } else {
      KV_TRYV(stmt.bind(++index, value.number));
    }
  }
  KV_TRYV(stmt.run());
  stmt.rewind();
  // Reached only after the row was written, so a failed insert is not counted.
  ++count_;
  return {};
}

Result<void> BankWriter::add(const Json& row) {
  scratch_.clear();
  KV_TRYV(columns(kind_, format_, row, scratch_));
  // No row here means that columns skipped it, which counts as success.
  if (scratch_.size() == 0) return {};
  return insert(scratch_, 0);
}

namespace {

// Stops at the first failure and opens no transaction of its own, so undoing the rows already
// written is up to the caller.
Result<uint64_t> write_rows(common::sql::Database& db, int64_t dict, const Rows& rows, BankKind kind, int64_t format) {
  auto writer = KV_TRY(BankWriter::open(db, dict, kind, format));
  for (const Json& row : rows) KV_TRYV(writer.add(row));
  return writer.count();
}

}  // namespace

Result<uint64_t> import_tag_bank(common::sql::Database& db, int64_t dict, const Rows& rows) {
  // The format has no effect here: columns looks at it only for term and kanji rows.
  return write_rows(db, dict, rows, BankKind::Tag, 3);
}

Result<uint64_t> import_tag_meta(common::sql::Database& db, int64_t dict, const Json& tag_meta) {
  if (!tag_meta.is_object()) return 0;
  auto stmt = KV_TRY(db.prepare(kTagInsert));
  uint64_t count = 0;
  // Objects keep their members in ascending byte order of the keys.
  for (const auto& [name, value] : tag_meta.items()) {
    std::string_view category = kEmpty, notes = kEmpty;
    int64_t order = 0, score = 0;
    // A member whose value is not an object still becomes a tag: {"x": 5} stores "x" with empty
    // texts and zeros.
    if (value.is_object()) {
      if (auto it = value.find("category"); it != value.end()) category = str_or_empty(*it);
      if (auto it = value.find("notes"); it != value.end()) notes = str_or_empty(*it);
      if (auto it = value.find("order"); it != value.end()) order = int_or(*it, 0);
      if (auto it = value.find("score"); it != value.end()) score = int_or(*it, 0);
    }
    KV_TRYV(stmt.bind_all(dict, std::string_view(name), category, order, notes, score));
    KV_TRYV(stmt.run());
    // The statement is reset before the next turn binds new values to it.
    stmt.reset();
    ++count;
  }
  return count;
}

Result<uint64_t> import_meta_bank(common::sql::Database& db, int64_t dict, const Rows& rows, std::string_view table) {
  // The key column is `expression` for "term_meta" and `character` for anything else; the table
  // name never reaches the statement text.
  return write_rows(db, dict, rows, table == "term_meta" ? BankKind::TermMeta : BankKind::KanjiMeta, 3);
}

// The count returned can be lower than the number of rows given, since rows of fewer than five
// elements are skipped.
Result<uint64_t> import_term_bank(common::sql::Database& db, int64_t dict, const Rows& rows, int64_t format) {
  return write_rows(db, dict, rows, BankKind::Term, format);
}

// `format` must be that of the archive the rows came from, as it decides how elements from the
// fifth on are read.
Result<uint64_t> import_kanji_bank(common::sql::Database& db, int64_t dict, const Rows& rows, int64_t format) {
  return write_rows(db, dict, rows, BankKind::Kanji, format);
}

}  // namespace engine::import
