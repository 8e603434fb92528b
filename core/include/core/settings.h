// The application's side of settings.json in the data folder: the popup's limits, the start-up
// problems of the file, and saving it.
//
// The record itself, its reader and its text are `common::Settings` (common/settings.h), shared
// with the MCP server. A file that cannot be used is described by a `SettingsProblem`, which the
// application keeps for the user; a file that is there but unreadable is never replaced by a save.
// `save_settings` writes the whole record; a settings.json that is a symbolic link is saved
// through the link: the file it points to is replaced atomically.
//
// Pure functions apart from the file's reading and saving; the application state owns the one
// live record and guards it with its lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/settings.h"

namespace core {

// The record and its reader and text are common to the application and the MCP server.
using common::Settings;
using common::parse_settings_file;
using common::parse_settings_value;
using common::read_settings_text;
using common::settings_field_of;
using common::settings_file_text;
using common::settings_json;
using common::window_rect_from_json;

// The popup's size and zoom limits. "set_settings" clamps the two sizes it sets; every size and
// zoom read from settings.json is brought within them.
inline constexpr uint32_t kPopupWidthMin = 260, kPopupWidthMax = 1600;
inline constexpr uint32_t kPopupHeightMin = 180, kPopupHeightMax = 1600;
inline constexpr double kPopupZoomMin = 0.7, kPopupZoomMax = 2.0;

// Clamps popupWidth and popupMaxHeight to their limits.
void clamp_popup_size(Settings& settings);
// Brings every size and zoom of a record read from the file within the limits: the popup's width
// and height, the windowed popup's stored frame (a frame without a positive width and height
// means none and becomes [0, 0, 0, 0]), the side column's width (0 to the largest popup width)
// and both zooms.
void clamp_stored_sizes(Settings& settings);

// What "set_settings" takes into the list of excluded programs: with these bounds a saved
// settings.json stays well within what the reader takes. An error in the user's words otherwise.
inline constexpr size_t kMaxExcludedApps = 500;
inline constexpr size_t kMaxExcludedAppBytes = 256;
common::Result<void> check_settings_lists(const Settings& settings);

// Reads the text of settings.json (a file path): a regular file of at most 1 MiB.
using SettingsReader = std::function<common::Result<std::string>(const std::filesystem::path& file)>;

// What kept settings.json from being used at start.
struct SettingsProblem {
  enum class Kind { Permission, NotRegular, TooLarge, ReadError, Invalid };
  Kind kind = Kind::ReadError;
  std::filesystem::path file;
  // Invalid: where the file's text was kept (settings.json.bad-<unix seconds>); none when it could
  // not be kept there, and the file then stays in place.
  std::optional<std::filesystem::path> moved_to;
  // The reader's or the system's own text.
  std::string detail;

  // The bridge's name of the kind: "permission", "notRegular", "tooLarge", "readError", "invalid".
  std::string_view kind_name() const;
  // What is wrong, to follow the words 設定檔 and the path: "沒有讀取權限", "不是一般檔案", ….
  std::string reason() const;
  // The file is still there, unused: saving must not replace it.
  bool keeps_file() const { return kind != Kind::Invalid || !moved_to; }
};
// The problem of a file that could not be read (`error` from the reader); none for a missing file.
std::optional<SettingsProblem> unreadable_settings(const std::filesystem::path& file, const common::Error& error);
// {"problem": kind name, "reason", "path", "movedTo": path or null}.
common::Json settings_problem_json(const SettingsProblem& problem);
// The error of a save refused because of the problem found at start.
common::Error settings_save_refused(const SettingsProblem& problem);

// Writes settings.json into `data_dir`, creating the folder when it is missing. An existing file
// that `read` cannot read (permission, not a regular file, too large) is never replaced: the save
// is refused with an error naming it; so is a record whose text would pass the read limit. Through
// a symbolic link the file it points to is replaced, with its permission bits kept. Every error
// names the file.
common::Result<void> save_settings(const Settings& settings, const std::filesystem::path& data_dir,
                                   const SettingsReader& read = read_settings_text);

}  // namespace core
