/*
 * Converts history data between the engine's structs and JSON. Reading is strict: the first bad
 * value ends it with an error that KV_TRY hands up, so a caller gets a whole value or none.
 * Examples and items are accepted as objects with named keys or as arrays with fixed positions;
 * for an item both forms go through one key table, whose index picks the member to fill.
 */
#include "core/history_json.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"

namespace core {
namespace {

using common::Json;
using common::Result;
using engine::history::HistoryExample;
using engine::history::HistoryItem;

// The unsigned branch must come first: is_number_integer is also true for unsigned numbers, and
// get<int64_t> would turn 9223372036854775808 into a negative number. Here that value is an error,
// while 9223372036854775807 passes. A float such as 1.0 is a type error.
Result<int64_t> read_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      return common::fail(fmt::format("invalid value: integer `{}`, expected i64", v.get<uint64_t>()));
    return static_cast<int64_t>(v.get<uint64_t>());
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return common::json_type_error(v, "i64");
}

Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return common::json_type_error(v, "a boolean");
  return v.get<bool>();
}

Result<std::optional<std::string>> read_level(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return common::json_string(v);
}

Result<std::vector<HistoryExample>> read_examples(const Json& v) {
  if (!v.is_array()) return common::json_type_error(v, "a sequence");
  std::vector<HistoryExample> out;
  for (const auto& e : v) out.push_back(KV_TRY(example_from_json(e)));
  return out;
}

// The item's fields in declaration order: the order of the positional form and of missing-field
// reports.
constexpr const char* kItemKeys[] = {"id",      "lang",     "word",    "reading", "gloss",
                                     "context", "level",    "examples", "count",  "firstAt",
                                     "lastAt",  "pinned",   "known"};
constexpr size_t kItemFields = std::size(kItemKeys);

// The case numbers are positions in kItemKeys, as are those in optional_field, so a key inserted
// there means renumbering both. An index past the table would change nothing and still report
// success.
Result<void> read_item_field(HistoryItem& item, size_t field, const Json& v) {
  switch (field) {
    case 0: item.id = KV_TRY(read_i64(v)); break;
    case 1: item.lang = KV_TRY(common::json_string(v)); break;
    case 2: item.word = KV_TRY(common::json_string(v)); break;
    case 3: item.reading = KV_TRY(common::json_string(v)); break;
    case 4: item.gloss = KV_TRY(common::json_string(v)); break;
    case 5: item.context = KV_TRY(common::json_string(v)); break;
    case 6: item.level = KV_TRY(read_level(v)); break;
    case 7: item.examples = KV_TRY(read_examples(v)); break;
    case 8: item.count = KV_TRY(read_i64(v)); break;
    case 9: item.first_at = KV_TRY(read_i64(v)); break;
    case 10: item.last_at = KV_TRY(read_i64(v)); break;
    case 11: item.pinned = KV_TRY(read_bool(v)); break;
    case 12: item.known = KV_TRY(read_bool(v)); break;
  }
  return {};
}

// Fields that may be missing: level (none), pinned and known (false).
bool optional_field(size_t field) { return field == 6 || field == 11 || field == 12; }

Json example_json(const HistoryExample& e) {
  return Json{{"text", e.text}, {"translation", e.translation}, {"keyword", e.keyword}};
}

}  // namespace

// An item without an entry in memberships gets an empty "folders" array, not null. That key is not
// in kItemKeys, so history_item_from_json skips it when reading such an object back.
Json history_items_json(const std::vector<HistoryItem>& items, const std::map<int64_t, std::vector<int64_t>>& memberships) {
  Json out = Json::array();
  for (const auto& item : items) {
    Json examples = Json::array();
    for (const auto& e : item.examples) examples.push_back(example_json(e));
    auto folders = memberships.find(item.id);
    out.push_back(Json{
        {"id", item.id},
        {"lang", item.lang},
        {"word", item.word},
        {"reading", item.reading},
        {"gloss", item.gloss},
        {"context", item.context},
        {"level", item.level ? Json(*item.level) : Json(nullptr)},
        {"examples", std::move(examples)},
        {"count", item.count},
        {"firstAt", item.first_at},
        {"lastAt", item.last_at},
        {"pinned", item.pinned},
        {"known", item.known},
        {"folders", folders == memberships.end() ? Json::array() : Json(folders->second)},
    });
  }
  return out;
}

// Cuts at the first comma or semicolon, ASCII or full-width: "look; see" gives "look". The walk
// goes by character because the full-width marks take three bytes each in UTF-8. A gloss that
// starts with a mark gives an empty string.
std::string sidebar_gloss(std::string_view gloss) {
  for (auto it = common::Chars(gloss).begin(); it != common::Chars(gloss).end(); ++it) {
    char32_t c = *it;
    if (c == U',' || c == U';' || c == U'\uFF0C' || c == U'\uFF1B')
      return std::string(common::trim_whitespace(gloss.substr(0, it.offset())));
  }
  return std::string(common::trim_whitespace(gloss));
}

Json sidebar_words_json(std::vector<engine::history::SidebarWord> words) {
  // A long history's side list has tens of thousands of words: each object is filled in place, its
  // keys in their order (so each goes in at the end), the texts moved, not copied.
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(words.size());
  for (auto& w : words) {
    Json item = Json::object();
    auto& fields = item.get_ref<Json::object_t&>();
    // The end is the right hint only because these keys are alphabetical, as the map sorts them. A
    // key added out of order would still land in place, but after a search.
    fields.emplace_hint(fields.end(), "gloss", sidebar_gloss(w.gloss));
    fields.emplace_hint(fields.end(), "id", w.id);
    fields.emplace_hint(fields.end(), "lang", std::move(w.lang));
    fields.emplace_hint(fields.end(), "pinned", w.pinned);
    fields.emplace_hint(fields.end(), "reading", std::move(w.reading));
    fields.emplace_hint(fields.end(), "word", std::move(w.word));
    items.push_back(std::move(item));
  }
  return out;
}

// "words" holds the number of words, not a list.
Json folder_summaries_json(const std::vector<engine::history::FolderSummary>& folders) {
  Json out = Json::array();
  for (const auto& f : folders) out.push_back(Json{{"id", f.id}, {"name", f.name}, {"words", f.count}});
  return out;
}

Json trigger_name_or(const std::optional<hook::Trigger>& trigger, Json fallback) {
  return trigger ? Json(trigger->name()) : std::move(fallback);
}

Result<std::vector<int64_t>> history_ids_from_json(const Json& v, size_t most) {
  if (!v.is_array()) return common::json_type_error(v, "a sequence");
  // Checked before memory is reserved or an element read. Exactly `most` ids pass; order and
  // duplicates are kept.
  if (v.size() > most) return common::fail(fmt::format("invalid length {}, expected at most {} ids", v.size(), most));
  std::vector<int64_t> ids;
  ids.reserve(v.size());
  for (const auto& id : v) ids.push_back(KV_TRY(read_i64(id)));
  return ids;
}

Result<HistoryExample> example_from_json(const Json& v) {
  HistoryExample e;
  // The two arrays run in parallel: the same i picks the key, the array position and the member to
  // fill.
  std::string* fields[] = {&e.text, &e.translation, &e.keyword};
  constexpr const char* keys[] = {"text", "translation", "keyword"};
  if (v.is_object()) {
    // Keys are looked up and read in turn, so {"text": 1} fails on the type of text before the
    // missing translation is noticed.
    for (size_t i = 0; i < 3; ++i) {
      auto it = v.find(keys[i]);
      if (it == v.end()) return common::fail(fmt::format("missing field `{}`", keys[i]));
      *fields[i] = KV_TRY(common::json_string(*it));
    }
    return e;
  }
  if (v.is_array()) {
    if (v.size() < 3)
      return common::fail(fmt::format("invalid length {}, expected struct HistoryExample with 3 elements", v.size()));
    if (v.size() > 3) return common::fail(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    for (size_t i = 0; i < 3; ++i) *fields[i] = KV_TRY(common::json_string(v[i]));
    return e;
  }
  return common::json_type_error(v, "struct HistoryExample");
}

Result<HistoryItem> history_item_from_json(const Json& v) {
  HistoryItem item;
  if (v.is_object()) {
    // Values are read in the object's key order, as a streaming reader would meet them.
    bool seen[kItemFields] = {};
    // A bad value is reported before any missing field: {"word": 5} fails on word although id is
    // missing too. A key not in the table is ignored.
    for (const auto& [key, value] : v.items()) {
      for (size_t f = 0; f < kItemFields; ++f) {
        if (key == kItemKeys[f]) {
          KV_TRYV(read_item_field(item, f, value));
          seen[f] = true;
          break;
        }
      }
    }
    for (size_t f = 0; f < kItemFields; ++f)
      if (!seen[f] && !optional_field(f)) return common::fail(fmt::format("missing field `{}`", kItemKeys[f]));
    return item;
  }
  if (v.is_array()) {
    // The positional form has no optional fields: all 13 places must be there, though level may be
    // null. Both length checks must precede v[f], which does not check bounds itself.
    if (v.size() < kItemFields)
      return common::fail(fmt::format("invalid length {}, expected struct HistoryItem with 13 elements", v.size()));
    if (v.size() > kItemFields)
      return common::fail(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    for (size_t f = 0; f < kItemFields; ++f) KV_TRYV(read_item_field(item, f, v[f]));
    return item;
  }
  return common::json_type_error(v, "struct HistoryItem");
}

}  // namespace core
