#include "core/settings.h"

#include <unistd.h>

#include <cerrno>
#include <variant>

#include <fmt/format.h>

#include "common/system.h"

namespace core {
namespace {

using common::Error;
using common::Json;
using common::Result;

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

std::unexpected<Error> invalid_type(const Json& v, std::string_view expected) {
  return common::fail(fmt::format("invalid type: {}, expected {}", common::json_kind(v), expected));
}

Result<int64_t> read_integer(const Json& v, int64_t min, int64_t max, std::string_view expected) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(max)) return common::fail(fmt::format("invalid value: integer `{}`, expected {}", u, expected));
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < min || i > max) return common::fail(fmt::format("invalid value: integer `{}`, expected {}", i, expected));
    return i;
  }
  return invalid_type(v, expected);
}

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

Result<void> read_field(Settings& s, const Field& field, const Json& v) {
  auto result = std::visit(
      [&](auto member) -> Result<void> {
        using T = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          s.*member = KV_TRY(read_string(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return invalid_type(v, "a boolean");
          s.*member = v.get<bool>();
        } else if constexpr (std::is_same_v<T, uint32_t>) {
          s.*member = static_cast<uint32_t>(KV_TRY(read_integer(v, 0, UINT32_MAX, "u32")));
        } else if constexpr (std::is_same_v<T, double>) {
          if (!v.is_number()) return invalid_type(v, "f64");
          s.*member = v.get<double>();
        } else if constexpr (std::is_same_v<T, std::array<int32_t, 4>>) {
          s.*member = KV_TRY(window_rect_from_json(v));
        } else {
          if (!v.is_array()) return invalid_type(v, "a sequence");
          std::vector<std::string> apps;
          for (const auto& e : v) apps.push_back(KV_TRY(read_string(e)));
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

Result<std::array<int32_t, 4>> window_rect_from_json(const Json& v) {
  if (!v.is_array()) return invalid_type(v, "an array of length 4");
  if (v.size() != 4) return common::fail(fmt::format("invalid length {}, expected an array of length 4", v.size()));
  std::array<int32_t, 4> rect{};
  for (size_t i = 0; i < 4; ++i) rect[i] = static_cast<int32_t>(KV_TRY(read_integer(v[i], INT32_MIN, INT32_MAX, "i32")));
  return rect;
}

Result<Settings> parse_settings_value(const Json& value) {
  Settings s;
  if (value.is_object()) {
    for (const auto& [key, v] : value.items()) {
      size_t n = settings_field_of(key);
      if (n < kFieldCount) KV_TRYV(read_field(s, kFields[n], v));
    }
    return s;
  }
  if (value.is_array()) {
    if (value.size() > kFieldCount)
      return common::fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    for (size_t i = 0; i < value.size(); ++i) KV_TRYV(read_field(s, kFields[i], value[i]));
    return s;
  }
  return invalid_type(value, "struct Settings");
}

Result<Settings> parse_settings_file(std::string_view text) {
  // A key given twice rejects the file.
  Json value = KV_TRY(common::parse_json_strict(text));
  return parse_settings_value(value);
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
        out += "    " + common::write_json(v[k]);
        out += k + 1 < v.size() ? ",\n" : "\n";
      }
      out += "  ]";
    } else {
      out += common::write_json(v);
    }
    out += i + 1 < kFieldCount ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

Result<void> save_settings(const Settings& settings, const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return common::fail(Error::os(ec.value()));
  const auto path = data_dir / "settings.json";
  // A file the user made read-only stays untouched, as an in-place write would leave it.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return common::fail_errno();
  // Written to a temporary file and renamed into place, so a crash or a full disk mid-write never
  // leaves a truncated settings.json behind, and the MCP server never reads half a file.
  return common::write_file_atomic(path, settings_file_text(settings));
}

}  // namespace core
