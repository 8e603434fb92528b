// Stored and wire JSON forms of the history records: their one writer and their one reader.
#include "engine/history/records.h"

#include <fmt/format.h>

#include "common/json.h"
#include "common/text.h"
#include "engine/history/sync_store.h"

namespace engine::history {

// Carries the history and sync records between their structs and JSON. Every writer builds an
// ordered object field by field, and its reader takes the same key names back through
// RecordFields, so a renamed or added key has to change on both sides. Readers fill a local record
// and hand it out only after finish() has passed. The key functions in between are separate from
// the readers: key_fault judges a key as it stands, while recordable_key cleans it first. The
// example list has its own pair here, which goes through JSON text.
std::string examples_to_json(const std::vector<HistoryExample>& examples) {
  common::OrderedJson array = common::OrderedJson::array();
  for (const auto& e : examples) array.push_back(sync_store::to_json(e));
  return common::write_json(array);
}

// All or nothing: unparsable text, a value that is not an array and a single bad element each give
// an empty list, the same as a stored []. Examples read before the bad one are dropped with it.
std::vector<HistoryExample> parse_examples(std::string_view text) {
  auto value = common::parse_json_value(text);
  if (!value || !value->is_array()) return {};
  std::vector<HistoryExample> out;
  out.reserve(value->size());
  for (const auto& element : *value) {
    auto example = sync_store::history_example_from_json(element);
    if (!example) return {};
    out.push_back(std::move(*example));
  }
  return out;
}

}  // namespace engine::history

namespace engine::sync_store {

using common::Json;
using common::OrderedJson;
using common::RecordFields;
using common::Result;

namespace {

// Writes an unset value as an explicit null, so the key stays in the object. Both branches are
// wrapped in OrderedJson because the conditional operator needs one common type for a value and
// nullptr.
OrderedJson opt_value(const std::optional<int64_t>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }
OrderedJson opt_value(const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

}  // namespace

OrderedJson to_json(const HistoryExample& e) {
  OrderedJson o = OrderedJson::object();
  o["text"] = e.text;
  o["translation"] = e.translation;
  o["keyword"] = e.keyword;
  return o;
}

// An unset field takes one of two forms: level, pinnedAt, knownAt and deletedAt are written as
// null, while countDelta, count and seq are left out. Keep each field in its form when changing
// this, since the difference shows in the output.
OrderedJson to_json(const SyncItem& item) {
  OrderedJson o = OrderedJson::object();
  o["lang"] = item.lang;
  o["word"] = item.word;
  o["reading"] = item.reading;
  o["gloss"] = item.gloss;
  o["context"] = item.context;
  o["level"] = opt_value(item.level);
  // The examples are nested as a real array. The text from examples_to_json would end up here as
  // one quoted string.
  OrderedJson examples = OrderedJson::array();
  for (const auto& e : item.examples) examples.push_back(to_json(e));
  o["examples"] = std::move(examples);
  // Tests whether a value is set, not whether it is nonzero: a count_delta of 0 is still written
  // as "countDelta": 0.
  if (item.count_delta) o["countDelta"] = *item.count_delta;
  if (item.count) o["count"] = *item.count;
  o["firstAt"] = item.first_at;
  o["lastAt"] = item.last_at;
  o["pinnedAt"] = opt_value(item.pinned_at);
  o["knownAt"] = opt_value(item.known_at);
  o["deletedAt"] = opt_value(item.deleted_at);
  o["updatedAt"] = item.updated_at;
  if (item.seq) o["seq"] = *item.seq;
  return o;
}

// A review entry has no optional fields, so all nine keys are written, even for a lookup entry
// whose elapsed_ms is 0.
OrderedJson to_json(const ReviewEntry& e) {
  OrderedJson o = OrderedJson::object();
  o["id"] = e.id;
  o["lang"] = e.lang;
  o["word"] = e.word;
  o["reading"] = e.reading;
  o["rating"] = e.rating;
  o["source"] = e.source;
  o["reviewedAt"] = e.reviewed_at;
  o["elapsedMs"] = e.elapsed_ms;
  o["device"] = e.device;
  return o;
}

// A live folder carries "deletedAt": null, whereas an unset seq leaves no key at all.
OrderedJson to_json(const SyncFolder& f) {
  OrderedJson o = OrderedJson::object();
  o["id"] = f.id;
  o["name"] = f.name;
  o["createdAt"] = f.created_at;
  o["deletedAt"] = opt_value(f.deleted_at);
  o["updatedAt"] = f.updated_at;
  if (f.seq) o["seq"] = *f.seq;
  return o;
}

// The word is named by lang, word and reading together, and the folder by its own field. A null
// removedAt means the word is still in the folder.
OrderedJson to_json(const SyncFolderWord& w) {
  OrderedJson o = OrderedJson::object();
  o["folder"] = w.folder;
  o["lang"] = w.lang;
  o["word"] = w.word;
  o["reading"] = w.reading;
  o["addedAt"] = w.added_at;
  o["removedAt"] = opt_value(w.removed_at);
  o["updatedAt"] = w.updated_at;
  if (w.seq) o["seq"] = *w.seq;
  return o;
}

OrderedJson to_json(const Cursor& c) {
  OrderedJson o = OrderedJson::object();
  o["items"] = c.items;
  o["reviews"] = c.reviews;
  o["folders"] = c.folders;
  o["folderWords"] = c.folder_words;
  return o;
}

namespace {

// The most characters a key holds: a reading may be long, every other key is short.
size_t key_bound(std::string_view field) { return field == "reading" ? kMaxLongChars : kMaxShortChars; }

// The character count of a key beyond its bound, none within it.
std::optional<size_t> too_long(std::string_view field, std::string_view value) {
  const size_t most = key_bound(field);
  // Bytes first: a text of no more bytes than characters allowed needs no count (a megabyte-long
  // key is counted once, never copied).
  if (value.size() <= most) return std::nullopt;
  // Only a text with more bytes than the bound gets this far, and it may still fit: a kana takes
  // three bytes in UTF-8, so a key of exactly the allowed number of kana has three times as many
  // bytes and passes.
  const size_t chars = common::char_count(value);
  return chars > most ? std::optional<size_t>(chars) : std::nullopt;
}

}  // namespace

// Reports the first fault only, length before content, and changes nothing. The message begins
// with "its" so that a caller can put it after the name of the record.
std::optional<std::string> key_fault(std::string_view field, std::string_view value) {
  if (auto chars = too_long(field, value))
    return fmt::format("its {} has {} characters (at most {})", field, *chars, key_bound(field));
  if (!common::is_one_line(value))
    return fmt::format("its {} holds a control, line break, direction or invisible character", field);
  return std::nullopt;
}

// Cleans first and measures afterwards, so the bound applies to the text that will be stored. A
// key that cleans to nothing is accepted here; a caller that needs a non-empty one tests for it,
// as clean_device does.
Result<std::string> recordable_key(std::string_view field, std::string_view value) {
  std::string key = common::one_line(value);
  if (auto chars = too_long(field, key))
    return common::fail(fmt::format("the {} has {} characters (at most {})", field, *chars, key_bound(field)));
  return key;
}

std::string cursor_to_json(const Cursor& cursor) { return common::write_json(to_json(cursor)); }

// Unlike parse_examples, passes the failure on, so a caller can tell a broken cursor from a real
// one.
Result<Cursor> parse_cursor(std::string_view text) {
  auto value = KV_TRY(common::parse_json_strict(text));
  return cursor_from_json(value);
}

// The readers follow the cloud's reading rules, the one reading of these records: strict kinds,
// unknown keys skipped, null only where a field is optional.

Result<HistoryExample> history_example_from_json(const Json& value) {
  // The field calls below return nothing that is checked here; a missing or mistyped field
  // surfaces at finish(), so no reader may return its record before that call.
  auto f = KV_TRY(RecordFields::open(value, "HistoryExample"));
  HistoryExample r;
  f.string("text", r.text, true);
  f.string("translation", r.translation, true);
  f.string("keyword", r.keyword, true);
  KV_TRYV(f.finish());
  return r;
}

// Reads the form of the record only; the length and content of its keys are for key_fault to
// judge.
Result<SyncItem> sync_item_from_json(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "SyncItem"));
  SyncItem r;
  f.string("lang", r.lang, true);
  f.string("word", r.word, true);
  f.string("reading", r.reading, true);
  f.string("gloss", r.gloss, false);
  f.string("context", r.context, false);
  f.opt_string("level", r.level);
  // Each element goes through the same reader that parse_examples uses, so stored and synced
  // examples follow one rule.
  f.list("examples", r.examples, history_example_from_json);
  f.opt_i64("countDelta", r.count_delta);
  f.opt_i64("count", r.count);
  f.i64("firstAt", r.first_at, true);
  f.i64("lastAt", r.last_at, true);
  f.opt_i64("pinnedAt", r.pinned_at);
  f.opt_i64("knownAt", r.known_at);
  f.opt_i64("deletedAt", r.deleted_at);
  f.i64("updatedAt", r.updated_at, false);
  f.opt_i64("seq", r.seq);
  KV_TRYV(f.finish());
  return r;
}

// Any integer passes as a rating here; CardState::answer later reduces it to Again or Good.
Result<ReviewEntry> review_entry_from_json(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "ReviewEntry"));
  ReviewEntry r;
  f.string("id", r.id, true);
  f.string("lang", r.lang, true);
  f.string("word", r.word, true);
  f.string("reading", r.reading, true);
  f.i64("rating", r.rating, true);
  f.string("source", r.source, true);
  f.i64("reviewedAt", r.reviewed_at, true);
  f.i64("elapsedMs", r.elapsed_ms, false);
  f.string("device", r.device, false);
  KV_TRYV(f.finish());
  return r;
}

Result<SyncFolder> sync_folder_from_json(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "SyncFolder"));
  SyncFolder r;
  f.string("id", r.id, true);
  f.string("name", r.name, true);
  f.i64("createdAt", r.created_at, true);
  f.opt_i64("deletedAt", r.deleted_at);
  f.i64("updatedAt", r.updated_at, false);
  f.opt_i64("seq", r.seq);
  KV_TRYV(f.finish());
  return r;
}

Result<SyncFolderWord> sync_folder_word_from_json(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "SyncFolderWord"));
  SyncFolderWord r;
  f.string("folder", r.folder, true);
  f.string("lang", r.lang, true);
  f.string("word", r.word, true);
  f.string("reading", r.reading, true);
  f.i64("addedAt", r.added_at, true);
  f.opt_i64("removedAt", r.removed_at);
  f.i64("updatedAt", r.updated_at, false);
  f.opt_i64("seq", r.seq);
  KV_TRYV(f.finish());
  return r;
}

Result<Cursor> cursor_from_json(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "Cursor"));
  Cursor r;
  f.i64("items", r.items, true);
  f.i64("reviews", r.reviews, true);
  // The two folder positions are optional, unlike the two above: {"items": 5, "reviews": 3} is
  // still a valid cursor.
  f.i64("folders", r.folders, false);
  f.i64("folderWords", r.folder_words, false);
  KV_TRYV(f.finish());
  return r;
}

}  // namespace engine::sync_store
