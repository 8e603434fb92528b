// settings.json's record: its fields, its one reader and its text.
#include "common/settings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "common/system.h"

namespace common {
namespace {

using Member = std::variant<std::string Settings::*, bool Settings::*, uint32_t Settings::*, double Settings::*,
                            std::array<int32_t, 4> Settings::*, std::vector<std::string> Settings::*>;

struct Field {
  const char* key;
  Member member;
};

// Declaration order: the order of settings.json and of the positional form.
const Field kFields[] = {
    {"triggerKey", &Settings::triggerKey},
    {"searchHotkey", &Settings::searchHotkey},
    {"toggleHotkey", &Settings::toggleHotkey},
    {"popupWindowed", &Settings::popupWindowed},
    {"popupWindowRect", &Settings::popupWindowRect},
    {"excludedApps", &Settings::excludedApps},
    {"theme", &Settings::theme},
    {"autostart", &Settings::autostart},
    {"popupWidth", &Settings::popupWidth},
    {"popupMaxHeight", &Settings::popupMaxHeight},
    {"tapTogglesPopup", &Settings::tapTogglesPopup},
    {"holdScan", &Settings::holdScan},
    {"englishLookup", &Settings::englishLookup},
    {"popupZoom", &Settings::popupZoom},
    {"popupSideZoom", &Settings::popupSideZoom},
    {"popupSideCollapsed", &Settings::popupSideCollapsed},
    {"popupSideWidth", &Settings::popupSideWidth},
    {"autoUpdateCheck", &Settings::autoUpdateCheck},
    {"updateUrl", &Settings::updateUrl},
    {"recordHistory", &Settings::recordHistory},
    {"mcpRead", &Settings::mcpRead},
    {"mcpWrite", &Settings::mcpWrite},
    {"themeChosen", &Settings::themeChosen},
    {"showWelcome", &Settings::showWelcome},
};
constexpr size_t kFieldCount = std::size(kFields);
static_assert(kFieldCount == 24);

Result<int64_t> read_integer(const Json& v, int64_t min, int64_t max, std::string_view expected) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(max)) return fail(fmt::format("invalid value: integer `{}`, expected {}", u, expected));
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < min || i > max) return fail(fmt::format("invalid value: integer `{}`, expected {}", i, expected));
    return i;
  }
  return json_type_error(v, expected);
}

// How a record's numbers are read. The bridge's values are checked strictly: a caller that sends a
// size out of its type's range or a fraction gets an error. A size in settings.json is the user's
// (or an editor's) and only one of many settings: any number is brought into its type's range
// (fractions rounded), so the sizes are then clamped like any other and the rest of the file stays
// in use. What is not a number there is still refused.
enum class Numbers { Strict, Clamped };

// Any JSON number, rounded and saturated to [min, max].
Result<int64_t> read_clamped_integer(const Json& v, int64_t min, int64_t max, std::string_view expected) {
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), static_cast<uint64_t>(max)));
  if (v.is_number_integer()) return std::clamp<int64_t>(v.get<int64_t>(), min, max);
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isnan(d)) return min;
    return std::llround(std::clamp(d, static_cast<double>(min), static_cast<double>(max)));
  }
  return json_type_error(v, expected);
}

Result<int64_t> read_number(const Json& v, int64_t min, int64_t max, std::string_view expected, Numbers numbers) {
  return numbers == Numbers::Clamped ? read_clamped_integer(v, min, max, expected) : read_integer(v, min, max, expected);
}

Result<std::array<int32_t, 4>> read_rect(const Json& v, Numbers numbers) {
  if (!v.is_array()) return json_type_error(v, "an array of length 4");
  if (v.size() != 4) return fail(fmt::format("invalid length {}, expected an array of length 4", v.size()));
  std::array<int32_t, 4> rect{};
  for (size_t i = 0; i < 4; ++i) rect[i] = static_cast<int32_t>(KV_TRY(read_number(v[i], INT32_MIN, INT32_MAX, "i32", numbers)));
  return rect;
}

Result<void> read_field(Settings& s, const Field& field, const Json& v, Numbers numbers) {
  auto result = std::visit(
      [&](auto member) -> Result<void> {
        using T = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          s.*member = KV_TRY(json_string(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return json_type_error(v, "a boolean");
          s.*member = v.get<bool>();
        } else if constexpr (std::is_same_v<T, uint32_t>) {
          s.*member = static_cast<uint32_t>(KV_TRY(read_number(v, 0, UINT32_MAX, "u32", numbers)));
        } else if constexpr (std::is_same_v<T, double>) {
          if (!v.is_number()) return json_type_error(v, "f64");
          s.*member = v.get<double>();
        } else if constexpr (std::is_same_v<T, std::array<int32_t, 4>>) {
          s.*member = KV_TRY(read_rect(v, numbers));
        } else {
          if (!v.is_array()) return json_type_error(v, "a sequence");
          std::vector<std::string> apps;
          for (const auto& e : v) apps.push_back(KV_TRY(json_string(e)));
          s.*member = std::move(apps);
        }
        return {};
      },
      field.member);
  return result;
}

// A JSON value in the form both the file and the bridge use for the field.
Json field_json(const Settings& s, const Field& field) {
  return std::visit(
      [&](auto member) -> Json {
        using T = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, std::array<int32_t, 4>>) {
          const auto& r = s.*member;
          return Json::array({r[0], r[1], r[2], r[3]});
        } else {
          return Json(s.*member);
        }
      },
      field.member);
}

}  // namespace

size_t settings_field_of(std::string_view key) {
  for (size_t i = 0; i < kFieldCount; ++i)
    if (key == kFields[i].key) return i;
  return kFieldCount;
}

Result<std::array<int32_t, 4>> window_rect_from_json(const Json& v) { return read_rect(v, Numbers::Strict); }

namespace {

Result<Settings> read_settings(const Json& value, Numbers numbers) {
  Settings s;
  if (value.is_object()) {
    for (const auto& [key, v] : value.items()) {
      size_t n = settings_field_of(key);
      if (n < kFieldCount) KV_TRYV(read_field(s, kFields[n], v, numbers));
    }
    return s;
  }
  if (value.is_array()) {
    if (value.size() > kFieldCount)
      return fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    for (size_t i = 0; i < value.size(); ++i) KV_TRYV(read_field(s, kFields[i], value[i], numbers));
    return s;
  }
  return json_type_error(value, "struct Settings");
}

}  // namespace

Result<Settings> parse_settings_value(const Json& value) { return read_settings(value, Numbers::Strict); }

Result<Settings> parse_settings_file(std::string_view text) {
  // A key given twice rejects the file; a number past a double's range (1e400) is taken as the
  // largest one, so a size or zoom written so is clamped like any other.
  Json value = KV_TRY(parse_json(text, ReadOptions{.reject_duplicates = true, .saturate = true}));
  return read_settings(value, Numbers::Clamped);
}

Json settings_json(const Settings& s) {
  Json out = Json::object();
  for (const auto& f : kFields) out[f.key] = field_json(s, f);
  return out;
}

std::string settings_file_text(const Settings& s) {
  std::string out = "{\n";
  for (size_t i = 0; i < kFieldCount; ++i) {
    const Json v = field_json(s, kFields[i]);
    out += fmt::format("  \"{}\": ", kFields[i].key);
    if (v.is_array() && !v.empty()) {
      out += "[\n";
      for (size_t k = 0; k < v.size(); ++k) {
        out += "    " + write_json(v[k]);
        out += k + 1 < v.size() ? ",\n" : "\n";
      }
      out += "  ]";
    } else {
      out += write_json(v);
    }
    out += i + 1 < kFieldCount ? ",\n" : "\n";
  }
  out += "}";
  if (out.size() <= kSettingsFileMaxBytes) return out;
  // The layout's white space must not take a file past what the reader takes (a long list of
  // excluded programs written one per line): the same members then stand on one line.
  OrderedJson compact = OrderedJson::object();
  for (const Field& f : kFields) compact[f.key] = field_json(s, f);
  return write_json(compact);
}

Result<std::string> read_settings_text(const std::filesystem::path& file) {
  return read_small_file(file, kSettingsFileMaxBytes);
}

Settings read_settings_or_defaults(const std::filesystem::path& folder) {
  auto text = read_settings_text(folder / kSettingsFileName);
  if (!text) return Settings{};
  return parse_settings_file(*text).value_or(Settings{});
}

}  // namespace common
