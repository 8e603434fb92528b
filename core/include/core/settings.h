// The settings record of the engine side and its file, settings.json in the data folder.
//
// `Settings` holds the 24 user preferences with their defaults, in declaration order (the order of
// the members in settings.json and of the values in the positional form). It is read strictly from
// the file (`parse_settings_file`) or from the bridge's JSON value (`parse_settings_value`): one
// wrong member rejects the whole object, and a missing member takes its default. `save_settings`
// writes the whole record in a fixed, human-readable layout; `settings_json` gives the object that
// "get_settings" answers.
//
// Pure functions; the application state owns the one live record and guards it with its lock.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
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

// The number of the key in declaration order (0..23), or 24 for any other text.
size_t settings_field_of(std::string_view key);

// Reads the whole text of settings.json: one object (or positional array), strictly; a key given
// twice, a wrong type or range, or anything but white space after the value rejects the text.
common::Result<Settings> parse_settings_file(std::string_view text);
// Reads the "settings" argument of "set_settings" by the same rules.
common::Result<Settings> parse_settings_value(const common::Json& value);
// Reads a window rectangle: an array of exactly four signed 32-bit integers.
common::Result<std::array<int32_t, 4>> window_rect_from_json(const common::Json& value);

// The JSON object of "get_settings": all 24 keys (written in ascending byte order of the keys).
common::Json settings_json(const Settings& settings);
// The text of settings.json for the record.
std::string settings_file_text(const Settings& settings);
// Writes settings.json into `data_dir`, creating the folder when it is missing.
common::Result<void> save_settings(const Settings& settings, const std::filesystem::path& data_dir);

}  // namespace core
