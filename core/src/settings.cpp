#include "core/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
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
  return common::json_type_error(v, expected);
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
  return common::json_type_error(v, expected);
}

Result<int64_t> read_number(const Json& v, int64_t min, int64_t max, std::string_view expected, Numbers numbers) {
  return numbers == Numbers::Clamped ? read_clamped_integer(v, min, max, expected) : read_integer(v, min, max, expected);
}

Result<std::array<int32_t, 4>> read_rect(const Json& v, Numbers numbers) {
  if (!v.is_array()) return common::json_type_error(v, "an array of length 4");
  if (v.size() != 4) return common::fail(fmt::format("invalid length {}, expected an array of length 4", v.size()));
  std::array<int32_t, 4> rect{};
  for (size_t i = 0; i < 4; ++i) rect[i] = static_cast<int32_t>(KV_TRY(read_number(v[i], INT32_MIN, INT32_MAX, "i32", numbers)));
  return rect;
}

Result<void> read_field(Settings& s, const Field& field, const Json& v, Numbers numbers) {
  auto result = std::visit(
      [&](auto member) -> Result<void> {
        using T = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          s.*member = KV_TRY(common::json_string(v));
        } else if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return common::json_type_error(v, "a boolean");
          s.*member = v.get<bool>();
        } else if constexpr (std::is_same_v<T, uint32_t>) {
          s.*member = static_cast<uint32_t>(KV_TRY(read_number(v, 0, UINT32_MAX, "u32", numbers)));
        } else if constexpr (std::is_same_v<T, double>) {
          if (!v.is_number()) return common::json_type_error(v, "f64");
          s.*member = v.get<double>();
        } else if constexpr (std::is_same_v<T, std::array<int32_t, 4>>) {
          s.*member = KV_TRY(read_rect(v, numbers));
        } else {
          if (!v.is_array()) return common::json_type_error(v, "a sequence");
          std::vector<std::string> apps;
          for (const auto& e : v) apps.push_back(KV_TRY(common::json_string(e)));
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
      return common::fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    for (size_t i = 0; i < value.size(); ++i) KV_TRYV(read_field(s, kFields[i], value[i], numbers));
    return s;
  }
  return common::json_type_error(value, "struct Settings");
}

}  // namespace

Result<Settings> parse_settings_value(const Json& value) { return read_settings(value, Numbers::Strict); }

Result<Settings> parse_settings_file(std::string_view text) {
  // A key given twice rejects the file; a number past a double's range (1e400) is taken as the
  // largest one, so a size or zoom written so is clamped like any other.
  Json value = KV_TRY(common::parse_json(text, common::ReadOptions{.reject_duplicates = true, .saturate = true}));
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
  if (out.size() <= common::kSettingsFileMaxBytes) return out;
  // The layout's white space must not take a file past what the reader takes (a long list of
  // excluded programs written one per line): the same members then stand on one line.
  common::OrderedJson compact = common::OrderedJson::object();
  for (const Field& f : kFields) compact[f.key] = field_json(s, f);
  return common::write_json(compact);
}

Result<void> check_settings_lists(const Settings& s) {
  if (s.excludedApps.size() > kMaxExcludedApps)
    return common::fail(fmt::format("排除的程式最多 {} 個，這裡有 {} 個。", kMaxExcludedApps, s.excludedApps.size()));
  for (const std::string& app : s.excludedApps) {
    if (app.size() > kMaxExcludedAppBytes)
      return common::fail(fmt::format("排除的程式名稱最長 {} 個位元組，這個有 {} 個位元組。", kMaxExcludedAppBytes, app.size()));
  }
  return {};
}

void clamp_popup_size(Settings& s) {
  s.popupWidth = std::clamp(s.popupWidth, kPopupWidthMin, kPopupWidthMax);
  s.popupMaxHeight = std::clamp(s.popupMaxHeight, kPopupHeightMin, kPopupHeightMax);
}

void clamp_stored_sizes(Settings& s) {
  clamp_popup_size(s);
  auto& rect = s.popupWindowRect;
  if (rect[2] <= 0 || rect[3] <= 0) {
    rect = {0, 0, 0, 0};
  } else {
    rect[2] = std::clamp<int32_t>(rect[2], kPopupWidthMin, kPopupWidthMax);
    rect[3] = std::clamp<int32_t>(rect[3], kPopupHeightMin, kPopupHeightMax);
  }
  s.popupSideWidth = std::clamp(s.popupSideWidth, 0.0, double(kPopupWidthMax));
  s.popupZoom = std::clamp(s.popupZoom, kPopupZoomMin, kPopupZoomMax);
  s.popupSideZoom = std::clamp(s.popupSideZoom, kPopupZoomMin, kPopupZoomMax);
}

Result<std::string> read_settings_text(const std::filesystem::path& file) {
  return common::read_small_file(file, common::kSettingsFileMaxBytes);
}

std::string_view SettingsProblem::kind_name() const {
  switch (kind) {
    case Kind::Permission: return "permission";
    case Kind::NotRegular: return "notRegular";
    case Kind::TooLarge: return "tooLarge";
    case Kind::ReadError: return "readError";
    case Kind::Invalid: return "invalid";
  }
  return "readError";
}

std::string SettingsProblem::reason() const {
  switch (kind) {
    case Kind::Permission: return "沒有讀取權限";
    case Kind::NotRegular: return "不是一般檔案";
    case Kind::TooLarge: return fmt::format("大於 {} MiB", common::kSettingsFileMaxBytes >> 20);
    case Kind::ReadError: return fmt::format("無法讀取（{}）", detail);
    case Kind::Invalid: return "內容損壞，不是有效的設定";
  }
  return detail;
}

std::optional<SettingsProblem> unreadable_settings(const std::filesystem::path& file, const Error& error) {
  const std::optional<int> no = error.os_errno();
  if (no == ENOENT) return std::nullopt;
  SettingsProblem p;
  p.file = file;
  p.detail = common::error_text(error);
  if (no == EACCES || no == EPERM) {
    p.kind = SettingsProblem::Kind::Permission;
  } else if (error.root_message().starts_with(common::kNotRegularFile)) {
    p.kind = SettingsProblem::Kind::NotRegular;
  } else if (error.root_message().starts_with(common::kFileTooLarge)) {
    p.kind = SettingsProblem::Kind::TooLarge;
  } else {
    p.kind = SettingsProblem::Kind::ReadError;
  }
  return p;
}

Json settings_problem_json(const SettingsProblem& p) {
  return Json{{"problem", p.kind_name()},
              {"reason", p.reason()},
              {"path", p.file.string()},
              {"movedTo", p.moved_to ? Json(p.moved_to->string()) : Json(nullptr)}};
}

namespace {

// The sentence that refuses to replace the file, naming it.
Error refusal(const std::filesystem::path& file, std::string_view reason, bool restart) {
  return Error::msg(fmt::format("設定檔 {} {}，Kivomar 不會覆寫它，以免其中的設定遺失{}", file.string(), reason,
                                restart ? "；請修正這個檔案後重新啟動 Kivomar。" : "。"));
}

// The file a save replaces: settings.json itself, or the file its chain of symbolic links ends at
// (which need not exist yet).
Result<std::filesystem::path> write_target(const std::filesystem::path& file) {
  std::filesystem::path target = file;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code ec;
    std::filesystem::path link = std::filesystem::read_symlink(target, ec);
    if (ec) return common::fail(Error::os(ec.value()));
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return common::fail(Error::os(ELOOP));
}

}  // namespace

Error settings_save_refused(const SettingsProblem& problem) { return refusal(problem.file, problem.reason(), true); }

Result<void> save_settings(const Settings& settings, const std::filesystem::path& data_dir, const SettingsReader& read) {
  const auto file = data_dir / "settings.json";
  const std::string context = fmt::format("無法寫入設定檔 {}", file.string());
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return common::fail(Error::os(ec.value()).context(context));
  // A file that is there but cannot be read may hold settings that were never loaded: keep it.
  if (auto text = read(file); !text) {
    if (auto problem = unreadable_settings(file, text.error())) return common::fail(refusal(file, problem->reason(), false));
  }
  const auto target = KV_TRY_CTX(write_target(file), context);
  struct stat st {};
  int mode = 0644;
  if (::stat(target.c_str(), &st) == 0) {
    // A file the user made read-only stays untouched, as an in-place write would leave it.
    if (::access(target.c_str(), W_OK) != 0) return common::fail(Error::os(errno).context(context));
    mode = static_cast<int>(st.st_mode & 07777);
  }
  // A file the next start could not read would lose every setting: such a save is refused.
  const std::string text = settings_file_text(settings);
  if (text.size() > common::kSettingsFileMaxBytes) {
    return common::fail(Error::msg(fmt::format("設定的內容有 {} 位元組，超過設定檔 {} MiB 的上限，存下來 Kivomar 也讀不回來",
                                               text.size(), common::kSettingsFileMaxBytes >> 20))
                            .context(context));
  }
  // Written to a temporary file beside the target and renamed onto it, so a crash or a full disk
  // mid-write never leaves a truncated file behind, and the MCP server never reads half a file.
  KV_TRYV_CTX(common::write_file_atomic(target, text, mode), context);
  return {};
}

}  // namespace core
