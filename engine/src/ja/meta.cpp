// Tags, frequencies and pitch accents: the tag table and the metadata of one term entry.
#include "engine/ja/meta.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"

namespace engine::ja::lookup {

namespace {

// The sort key of a row of the dictionary titled `title`.
int64_t title_key(std::string_view title, std::span<const DictInfo> enabled) {
  for (const DictInfo& d : enabled) {
    // The sorts in collect_meta run in ascending order, so the negated priority puts the higher
    // one first: priorities 10 and 5 give the keys -10 and -5. If a title occurs twice, its first
    // place in `enabled` decides.
    if (d.title == title) return negated(d.priority);
  }
  // Rows of titles outside `enabled` share this one key, so the stable sorts leave them in row
  // order among themselves.
  return kLast;
}

// A signed decimal integer: one optional sign, then one or more ASCII digits and nothing else.
std::optional<int64_t> parse_decimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Only one sign was removed, so "+-5" fails here on its '-'. The empty test rejects "" and a
  // lone sign, and it also makes text.front() valid below.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // from_chars accepts a leading '-' but not '+'.
  std::string_view number = text.front() == '+' ? digits : text;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Digits alone can still exceed int64_t: "9223372036854775808" sets ec and yields no value
  // instead of a wrapped one.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// The result points into `object` and lives no longer than it does. A key that is present with a
// JSON null gives a non-null pointer, so callers still have to test the type.
const common::Json* member(const common::Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Whether an object's "reading" names another reading than `reading` (a missing, non-string or
// empty "reading" applies to every reading).
bool belongs_to_other_reading(const common::Json& object, std::string_view reading) {
  const common::Json* r = member(object, "reading");
  if (r == nullptr || !r->is_string()) return false;
  const auto& text = r->get_ref<const std::string&>();
  return !text.empty() && text != reading;
}

}  // namespace

std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  any_white_space_piece(text, [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return false;
  });
  return pieces;
}

bool counts_as_integer(const common::Json& value) {
  // Unsigned values need this test first, because is_number_integer is also true for them:
  // 9223372036854775808 would pass and turn negative in the callers' casts to int64_t. A float
  // such as 5.0 does not count.
  if (value.is_number_unsigned()) {
    return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  }
  return value.is_number_integer();
}

common::Result<TagTable> load_tags(common::sql::Database& db) {
  auto stmt = KV_TRY(db.prepare("SELECT dict, name, category, notes FROM tags"));
  TagTable table;
  while (KV_TRY(stmt.step())) {
    const int64_t dict = KV_TRY(stmt.int64(0));
    TagInfo tag;
    tag.name = KV_TRY(stmt.text(1));
    tag.category = KV_TRY(stmt.opt_text(2)).value_or("");
    tag.notes = KV_TRY(stmt.opt_text(3)).value_or("");
    // The first row read for a name stays as the fallback for other dictionaries. `tag` is copied
    // here because the next line moves it away.
    table.by_name.try_emplace(tag.name, tag);
    table.by_dictionary.insert_or_assign(TagKey{dict, tag.name}, std::move(tag));
  }
  return table;
}

common::Result<void> LookupCache::refresh(common::sql::Database& db) {
  // The version is taken before reading: should a commit land in between, the next refresh sees a
  // newer version and reads again.
  const uint32_t version = db.data_version();
  if (version_ == version) return {};
  // Forgetting the version before anything is replaced means that a failure in a KV_TRY below
  // leaves the cache marked as unread, so the next refresh loads again instead of trusting
  // half-replaced data.
  version_.reset();
  // These lists were resolved from the old tag table and must go with it.
  resolved_.clear();
  tags_ = KV_TRY(load_tags(db));
  auto stmt = KV_TRY(db.prepare("SELECT EXISTS (SELECT 1 FROM term_meta)"));
  has_term_meta_ = !KV_TRY(stmt.step()) || KV_TRY(stmt.int64(0)) != 0;
  // Set last, once the tags and the term_meta flag have both been read.
  version_ = version;
  return {};
}

const std::vector<TagInfo>& LookupCache::resolved(int64_t dictionary, std::string_view field) {
  std::string key = std::to_string(dictionary);
  // The separator keeps keys apart: without it, dictionary 1 with "2 x" and dictionary 12 with "
  // x" would both become "12 x". A number in decimal never contains a NUL.
  key.push_back('\0');
  key.append(field);
  if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
  // Reaching the limit empties the whole cache, which destroys the vectors handed out earlier. A
  // caller must therefore not hold a returned reference across another call or a refresh.
  if (resolved_.size() >= kResolvedFields) resolved_.clear();
  return resolved_.emplace(std::move(key), resolve_tags(tags_, dictionary, field)).first->second;
}

void MetaRowsKept::begin(std::string_view dictionaries, bool pitches) {
  // Kept rows answer only for the dictionaries and the pitch setting they were read under, so
  // begin has to precede rows and keep whenever either may have changed.
  if (dictionaries == dictionaries_ && pitches == pitches_) return;
  rows_.clear();
  dictionaries_ = std::string(dictionaries);
  pitches_ = pitches;
}

const std::vector<MetaRow>* MetaRowsKept::rows(std::string_view expression) const {
  const auto it = rows_.find(expression);
  // Null means nothing was kept for the expression, while a pointer to an empty vector means it
  // was kept as having no rows.
  return it == rows_.end() ? nullptr : &it->second;
}

void MetaRowsKept::keep(std::string_view expression, std::vector<MetaRow> rows) {
  rows_.insert_or_assign(std::string(expression), std::move(rows));
}

std::optional<TagInfo> resolve_tag(const TagTable& table, int64_t dictionary, std::string_view name) {
  TagKey key{dictionary, std::string(name)};
  // The dictionary's own definition of a tag wins over one that another dictionary gives the same
  // name.
  if (auto it = table.by_dictionary.find(key); it != table.by_dictionary.end()) return it->second;
  if (auto it = table.by_name.find(key.name); it != table.by_name.end()) return it->second;
  return std::nullopt;
}

std::vector<TagInfo> resolve_tags(const TagTable& table, int64_t dictionary, std::string_view field) {
  std::vector<TagInfo> tags;
  for (const std::string& name : split_white_space(field)) {
    // Names without a definition are dropped; the others keep the field's order, repeats included.
    if (auto tag = resolve_tag(table, dictionary, name)) tags.push_back(std::move(*tag));
  }
  return tags;
}

std::optional<ParsedFrequency> parse_frequency(const common::Json& data, std::string_view reading) {
  if (data.is_number()) {
    if (counts_as_integer(data)) {
      const int64_t v = data.is_number_unsigned() ? static_cast<int64_t>(data.get<uint64_t>()) : data.get<int64_t>();
      return ParsedFrequency{v, std::to_string(v)};
    }
    // A number such as 12.5, or one above the int64_t range, is shown but carries no value.
    return ParsedFrequency{std::nullopt, common::write_json(data)};
  }
  if (data.is_string()) {
    const auto& text = data.get_ref<const std::string&>();
    // The text is displayed as it stands even where it is no plain integer: "+12" has the value
    // 12, "12位" has none.
    return ParsedFrequency{parse_decimal(text), text};
  }
  if (data.is_object()) {
    if (const common::Json* frequency = member(data, "frequency")) {
      // The reading stands on the outer object, beside "frequency", so it is checked before the
      // inner value is parsed. No result here means the row is for another reading, unlike a
      // result whose value is empty.
      if (belongs_to_other_reading(data, reading)) return std::nullopt;
      return parse_frequency(*frequency, reading);
    }
    ParsedFrequency parsed;
    const common::Json* value = member(data, "value");
    if (value != nullptr && counts_as_integer(*value)) {
      parsed.value = value->is_number_unsigned() ? static_cast<int64_t>(value->get<uint64_t>()) : value->get<int64_t>();
    }
    const common::Json* display = member(data, "displayValue");
    // A "displayValue" string takes precedence over the number: value 5 with "5th" keeps 5 as the
    // value and shows "5th"; without the string it shows "5".
    if (display != nullptr && display->is_string()) {
      parsed.display = display->get<std::string>();
    } else if (parsed.value) {
      parsed.display = std::to_string(*parsed.value);
    }
    return parsed;
  }
  return std::nullopt;
}

std::vector<int64_t> mora_positions(const common::Json* value) {
  std::vector<int64_t> positions;
  if (value == nullptr) return positions;
  // Callers check counts_as_integer first, which keeps the unsigned cast within range.
  auto as_i64 = [](const common::Json& v) {
    return v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
  };
  if (value->is_number()) {
    if (counts_as_integer(*value)) positions.push_back(as_i64(*value));
  } else if (value->is_array()) {
    // Unusable elements are skipped one by one: [1, "x", 2.5, 3] gives 1 and 3.
    for (const common::Json& v : *value) {
      if (v.is_number() && counts_as_integer(v)) positions.push_back(as_i64(v));
    }
  }
  return positions;
}

std::optional<PitchAccent> parse_pitch_accent(const common::Json& element) {
  if (!element.is_object()) return std::nullopt;
  const common::Json* position = member(element, "position");
  // The position is the one required part; without an integer there the whole accent is dropped,
  // whereas a missing "nasal", "devoice" or "tags" merely leaves its list empty.
  if (position == nullptr || !position->is_number() || !counts_as_integer(*position)) return std::nullopt;
  PitchAccent accent;
  accent.position =
      position->is_number_unsigned() ? static_cast<int64_t>(position->get<uint64_t>()) : position->get<int64_t>();
  accent.nasal = mora_positions(member(element, "nasal"));
  accent.devoice = mora_positions(member(element, "devoice"));
  if (const common::Json* tags = member(element, "tags"); tags != nullptr && tags->is_array()) {
    for (const common::Json& t : *tags) {
      if (t.is_string()) accent.tags.push_back(t.get<std::string>());
    }
  }
  return accent;
}

std::pair<std::vector<FrequencyInfo>, std::vector<PitchInfo>> collect_meta(std::string_view expression,
                                                                          std::string_view reading,
                                                                          std::span<const MetaRow> rows,
                                                                          std::span<const DictInfo> enabled) {
  std::vector<FrequencyInfo> frequencies;
  std::vector<PitchInfo> pitches;
  for (const MetaRow& row : rows) {
    // The rows may belong to several expressions, so each call picks out its own.
    if (row.expression != expression) continue;
    if (row.mode == "freq") {
      if (auto parsed = parse_frequency(row.data, reading)) {
        frequencies.push_back(FrequencyInfo{row.title, parsed->value, std::move(parsed->display)});
      }
    } else if (row.mode == "pitch") {
      if (!row.data.is_object() || belongs_to_other_reading(row.data, reading)) continue;
      const common::Json* list = member(row.data, "pitches");
      if (list == nullptr || !list->is_array()) continue;
      // The entry carries the reading asked for, even where the row names none and so applies to
      // every reading.
      PitchInfo info{row.title, std::string(reading), {}};
      for (const common::Json& element : *list) {
        if (auto accent = parse_pitch_accent(element)) info.accents.push_back(std::move(*accent));
      }
      // A row whose accents were all rejected adds no entry.
      if (!info.accents.empty()) pitches.push_back(std::move(info));
    }
  }
  if (frequencies.size() >= 2) {
    // Stability matters: rows of one dictionary, or of dictionaries with equal priority, compare
    // equal and keep the order in which they came.
    std::stable_sort(frequencies.begin(), frequencies.end(), [&](const FrequencyInfo& a, const FrequencyInfo& b) {
      return title_key(a.dictionary, enabled) < title_key(b.dictionary, enabled);
    });
  }
  if (pitches.size() >= 2) {
    std::stable_sort(pitches.begin(), pitches.end(), [&](const PitchInfo& a, const PitchInfo& b) {
      return title_key(a.dictionary, enabled) < title_key(b.dictionary, enabled);
    });
  }
  return {std::move(frequencies), std::move(pitches)};
}

}  // namespace engine::ja::lookup
