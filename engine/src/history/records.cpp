// Stored and wire JSON forms of the history records.
#include "engine/history/records.h"

#include <fmt/format.h>

#include "common/json.h"
#include "engine/history/sync_store.h"

namespace engine::history {

std::string examples_to_json(const std::vector<HistoryExample>& examples) {
  common::OrderedJson array = common::OrderedJson::array();
  for (const auto& e : examples) array.push_back(sync_store::to_json(e));
  return common::write_json(array);
}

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
using common::RecordReader;
using common::Result;

namespace {

OrderedJson opt_value(const std::optional<int64_t>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }
OrderedJson opt_value(const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); }

// A string key that may be missing (then empty) but, when present, must be a string.
Result<std::string> string_or_empty(const RecordReader& r, std::string_view key) {
  auto v = KV_TRY(r.opt_string(key));
  return v.value_or(std::string());
}

Result<std::vector<HistoryExample>> examples_field(const RecordReader& r, std::string_view key) {
  auto array = KV_TRY(r.opt_array(key));
  std::vector<HistoryExample> out;
  if (!array) return out;
  for (const auto& element : *array) {
    auto e = history_example_from_json(element);
    if (!e) return std::unexpected(std::move(e).error().context(fmt::format("field `{}`", key)));
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace

OrderedJson to_json(const HistoryExample& e) {
  OrderedJson o = OrderedJson::object();
  o["text"] = e.text;
  o["translation"] = e.translation;
  o["keyword"] = e.keyword;
  return o;
}

OrderedJson to_json(const SyncItem& item) {
  OrderedJson o = OrderedJson::object();
  o["lang"] = item.lang;
  o["word"] = item.word;
  o["reading"] = item.reading;
  o["gloss"] = item.gloss;
  o["context"] = item.context;
  o["level"] = opt_value(item.level);
  OrderedJson examples = OrderedJson::array();
  for (const auto& e : item.examples) examples.push_back(to_json(e));
  o["examples"] = std::move(examples);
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

std::string cursor_to_json(const Cursor& cursor) { return common::write_json(to_json(cursor)); }

Result<Cursor> parse_cursor(std::string_view text) {
  auto value = KV_TRY(common::parse_json_strict(text));
  return cursor_from_json(value);
}

Result<HistoryExample> history_example_from_json(const Json& value) {
  auto r = KV_TRY(RecordReader::open(value, "struct HistoryExample"));
  HistoryExample e;
  e.text = KV_TRY(r.req_string("text"));
  e.translation = KV_TRY(r.req_string("translation"));
  e.keyword = KV_TRY(r.req_string("keyword"));
  return e;
}

Result<SyncItem> sync_item_from_json(const Json& value) {
  auto r = KV_TRY(RecordReader::open(value, "struct SyncItem"));
  SyncItem item;
  item.lang = KV_TRY(r.req_string("lang"));
  item.word = KV_TRY(r.req_string("word"));
  item.reading = KV_TRY(r.req_string("reading"));
  item.gloss = KV_TRY(string_or_empty(r, "gloss"));
  item.context = KV_TRY(string_or_empty(r, "context"));
  item.level = KV_TRY(r.opt_string("level"));
  item.examples = KV_TRY(examples_field(r, "examples"));
  item.count_delta = KV_TRY(r.opt_i64("countDelta"));
  item.count = KV_TRY(r.opt_i64("count"));
  item.first_at = KV_TRY(r.req_i64("firstAt"));
  item.last_at = KV_TRY(r.req_i64("lastAt"));
  item.pinned_at = KV_TRY(r.opt_i64("pinnedAt"));
  item.known_at = KV_TRY(r.opt_i64("knownAt"));
  item.deleted_at = KV_TRY(r.opt_i64("deletedAt"));
  item.updated_at = KV_TRY(r.opt_i64("updatedAt")).value_or(0);
  item.seq = KV_TRY(r.opt_i64("seq"));
  return item;
}

Result<ReviewEntry> review_entry_from_json(const Json& value) {
  auto r = KV_TRY(RecordReader::open(value, "struct ReviewEntry"));
  ReviewEntry e;
  e.id = KV_TRY(r.req_string("id"));
  e.lang = KV_TRY(r.req_string("lang"));
  e.word = KV_TRY(r.req_string("word"));
  e.reading = KV_TRY(r.req_string("reading"));
  e.rating = KV_TRY(r.req_i64("rating"));
  e.source = KV_TRY(r.req_string("source"));
  e.reviewed_at = KV_TRY(r.req_i64("reviewedAt"));
  e.elapsed_ms = KV_TRY(r.opt_i64("elapsedMs")).value_or(0);
  e.device = KV_TRY(string_or_empty(r, "device"));
  return e;
}

Result<SyncFolder> sync_folder_from_json(const Json& value) {
  auto r = KV_TRY(RecordReader::open(value, "struct SyncFolder"));
  SyncFolder f;
  f.id = KV_TRY(r.req_string("id"));
  f.name = KV_TRY(r.req_string("name"));
  f.created_at = KV_TRY(r.req_i64("createdAt"));
  f.deleted_at = KV_TRY(r.opt_i64("deletedAt"));
  f.updated_at = KV_TRY(r.opt_i64("updatedAt")).value_or(0);
  f.seq = KV_TRY(r.opt_i64("seq"));
  return f;
}

Result<SyncFolderWord> sync_folder_word_from_json(const Json& value) {
  auto r = KV_TRY(RecordReader::open(value, "struct SyncFolderWord"));
  SyncFolderWord w;
  w.folder = KV_TRY(r.req_string("folder"));
  w.lang = KV_TRY(r.req_string("lang"));
  w.word = KV_TRY(r.req_string("word"));
  w.reading = KV_TRY(r.req_string("reading"));
  w.added_at = KV_TRY(r.req_i64("addedAt"));
  w.removed_at = KV_TRY(r.opt_i64("removedAt"));
  w.updated_at = KV_TRY(r.opt_i64("updatedAt")).value_or(0);
  w.seq = KV_TRY(r.opt_i64("seq"));
  return w;
}

Result<Cursor> cursor_from_json(const Json& value) {
  auto r = KV_TRY(RecordReader::open(value, "struct Cursor"));
  Cursor c;
  c.items = KV_TRY(r.req_i64("items"));
  c.reviews = KV_TRY(r.req_i64("reviews"));
  c.folders = KV_TRY(r.opt_i64("folders")).value_or(0);
  c.folder_words = KV_TRY(r.opt_i64("folderWords")).value_or(0);
  return c;
}

}  // namespace engine::sync_store
