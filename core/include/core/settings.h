// The settings record of the engine side and its file, settings.json in the data folder.
//
// `Settings` holds the 24 user preferences with their defaults, in declaration order (the order of
// the members in settings.json and of the values in the positional form). It is read strictly from
// the file (`parse_settings_file`) or from the bridge's JSON value (`parse_settings_value`): one
// wrong member rejects the whole object, and a missing member takes its default. The one leniency
// is the file's sizes: any number there is taken, brought into its type's range, so that an
// oversized or fractional size is clamped like any other rather than losing the whole file. `save_settings`
// writes the whole record in a fixed, human-readable layout (compact where the layout would make
// the file larger than the reader takes); `settings_json` gives the object that
// "get_settings" answers.
//
// settings.json is read only when it is a regular file of at most 1 MiB (`common::kSettingsFileMaxBytes`), so a
// named pipe, a device or a huge file in its place never blocks or exhausts the program. A file
// that cannot be used is described by a `SettingsProblem`, which the application keeps for the
// user; a file that is there but unreadable is never replaced by a save. A settings.json that is a
// symbolic link is saved through the link: the file it points to is replaced atomically.
//
// Pure functions apart from the file's reading and saving; the application state owns the one
// live record and guards it with its lock.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace core {

struct Settings {
  std::string triggerKey = "Shift";
  std::string searchHotkey = "Ctrl+Alt+J";
  std::string toggleHotkey = "F4";
  bool popupWindowed = false;
  std::array<int32_t, 4> popupWindowRect{0, 0, 0, 0};
  std::vector<std::string> excludedApps;
  std::string theme = "ocean";
  bool autostart = false;
  uint32_t popupWidth = 420;
  uint32_t popupMaxHeight = 520;
  bool tapTogglesPopup = true;
  bool holdScan = true;
  bool englishLookup = true;
  double popupZoom = 1.0;
  double popupSideZoom = 1.0;
  bool popupSideCollapsed = false;
  double popupSideWidth = 124.0;
  bool autoUpdateCheck = true;
  std::string updateUrl;
  bool recordHistory = true;
  bool mcpRead = false;
  bool mcpWrite = false;
  bool themeChosen = false;
  bool showWelcome = true;

  bool operator==(const Settings&) const = default;
};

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

// The number of the key in declaration order (0..23), or 24 for any other text.
size_t settings_field_of(std::string_view key);

// Reads the whole text of settings.json: one object (or positional array), strictly; a key given
// twice, a wrong type, or anything but white space after the value rejects the text. The sizes
// (popupWidth, popupMaxHeight, the four numbers of popupWindowRect) take any JSON number: rounded
// to a whole number and saturated to the range of their type (`clamp_stored_sizes` then brings
// them within the popup's limits); the zooms and the side width take any number already.
common::Result<Settings> parse_settings_file(std::string_view text);
// Reads the "settings" argument of "set_settings" by the same rules, except that a size must be a
// whole number in its type's range.
common::Result<Settings> parse_settings_value(const common::Json& value);
// Reads a window rectangle: an array of exactly four signed 32-bit integers.
common::Result<std::array<int32_t, 4>> window_rect_from_json(const common::Json& value);

// The JSON object of "get_settings": all 24 keys (written in ascending byte order of the keys).
common::Json settings_json(const Settings& settings);
// The text of settings.json for the record: one member per line (a list's elements too), or,
// when that layout would be larger than the reader takes, the same members on one line.
std::string settings_file_text(const Settings& settings);

// What "set_settings" takes into the list of excluded programs: with these bounds a saved
// settings.json stays well within what the reader takes. An error in the user's words otherwise.
inline constexpr size_t kMaxExcludedApps = 500;
inline constexpr size_t kMaxExcludedAppBytes = 256;
common::Result<void> check_settings_lists(const Settings& settings);

// Reads the text of settings.json (a file path): a regular file of at most 1 MiB.
using SettingsReader = std::function<common::Result<std::string>(const std::filesystem::path& file)>;
common::Result<std::string> read_settings_text(const std::filesystem::path& file);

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
