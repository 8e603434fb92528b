// settings.json: the record of the user's engine settings, its one reader and its text.
//
// The application and the MCP server both read the file through `read_settings_text` and
// `parse_settings_file`, so they never disagree about what it says: a file the application would
// not use (missing, unreadable, damaged) grants the server nothing either.
//
// `Settings` holds the 24 user preferences with their defaults, in declaration order (the order of
// the members in settings.json and of the values in the positional form). It is read strictly from
// the file (`parse_settings_file`) or from the bridge's JSON value (`parse_settings_value`): one
// wrong member rejects the whole object, and a missing member takes its default. The one leniency
// is the file's sizes: any number there is taken, brought into its type's range, so that an
// oversized or fractional size is clamped like any other rather than losing the whole file.
// `settings_file_text` gives the whole record in a fixed, human-readable layout (compact where the
// layout would make the file larger than the reader takes); `settings_json` gives the object that
// "get_settings" answers.
//
// settings.json is read only when it is a regular file of at most 1 MiB (`kSettingsFileMaxBytes`),
// so a named pipe, a device or a huge file in its place never blocks or exhausts the program.
//
// Pure functions apart from reading the file; they may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace common {

// The file's name in the data folder.
inline constexpr std::string_view kSettingsFileName = "settings.json";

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

// The number of the key in declaration order (0..23), or 24 for any other text.
size_t settings_field_of(std::string_view key);

// Reads the text of settings.json (a file path): a regular file of at most 1 MiB.
Result<std::string> read_settings_text(const std::filesystem::path& file);
// Reads the whole text of settings.json: one object (or positional array), strictly; a key given
// twice, a wrong type, or anything but white space after the value rejects the text. The sizes
// (popupWidth, popupMaxHeight, the four numbers of popupWindowRect) take any JSON number: rounded
// to a whole number and saturated to the range of their type (the application then brings them
// within the popup's limits); the zooms and the side width take any number already.
Result<Settings> parse_settings_file(std::string_view text);
// The record in settings.json of `folder`, or the defaults when the file is missing, cannot be
// read or is not valid: what the application starts with, before its own migrations and limits.
Settings read_settings_or_defaults(const std::filesystem::path& folder);

// Reads the "settings" argument of "set_settings" by the same rules, except that a size must be a
// whole number in its type's range.
Result<Settings> parse_settings_value(const Json& value);
// Reads a window rectangle: an array of exactly four signed 32-bit integers.
Result<std::array<int32_t, 4>> window_rect_from_json(const Json& value);

// The JSON object of "get_settings": all 24 keys (written in ascending byte order of the keys).
Json settings_json(const Settings& settings);
// The text of settings.json for the record: one member per line (a list's elements too), or,
// when that layout would be larger than the reader takes, the same members on one line.
std::string settings_file_text(const Settings& settings);

}  // namespace common
