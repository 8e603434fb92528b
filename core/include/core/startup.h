// The start-up sequence behind `kv_start`, in pieces that tests can run on their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/error.h"
#include "core/settings.h"

namespace core {

// The single-instance lock file in the private runtime folder.
inline constexpr std::string_view kLockFileName = "Kivomar.SingleInstance.lock";

// The lock file's path: kLockFileName in the runtime folder; an error when that folder cannot be
// found or made.
common::Result<std::filesystem::path> instance_lock_path();

enum class LockResult { Taken, HeldElsewhere, Unavailable };
// Takes the exclusive lock on `path` with a close-on-exec descriptor that stays open for the life
// of the process (when taken). A lock file that cannot be opened without blocking, or that is not
// a regular file, is `Unavailable`: the start goes on without the lock.
LockResult take_instance_lock(const std::filesystem::path& path);

// The settings the application starts with, and what kept settings.json from being used.
struct SettingsAtStart {
  Settings settings;
  std::optional<SettingsProblem> problem;
};
// Reads settings.json at start. A missing file gives the defaults. A file that cannot be read
// (permission, not a regular file or a file of the system such as /proc/self/environ, larger than
// the limit) gives the defaults and stays untouched; a text that is not a valid settings object is
// kept as settings.json.bad-<unix seconds> (the link itself stays when settings.json is a symbolic
// link: the text is copied there, once: a copy of the same text made at an earlier start is
// named instead) and gives the defaults. The start-up migrations are applied to what was read (not
// for an unreadable file); the sizes and zooms are brought within their limits. Whenever settings.json was there but not
// used, themeChosen is true: the user has been through the first run, and the setup wizard must
// not greet them because of a damaged file. The problem is logged with the file's path.
//
// A process that only looks (the snapshot mode) reads with `SettingsUse::LookOnly`: a damaged file
// gives the defaults in memory and stays exactly where and as it is (not kept aside); its problem
// then keeps the file, so no save replaces it either.
enum class SettingsUse { Owned, LookOnly };
SettingsAtStart load_settings_at_start(const std::filesystem::path& data_dir, int64_t now,
                                       const SettingsReader& read = read_settings_text,
                                       SettingsUse use = SettingsUse::Owned);
// The migrations alone, given the file's text.
void migrate_settings(Settings& settings, std::string_view file_text);

// device.id in the data folder: its trimmed text, or a new id written there when the file is
// missing, blank or cannot be read as a small regular file (a pipe, a device, a huge file). The id
// follows the rule for keys (`engine::sync_store::recordable_key`): an invisible, control or
// direction character in it is left out and the file rewritten so; an id the rule refuses even
// then (longer than a key may be, or nothing left) is replaced by a new one, as a blank file is.
inline constexpr size_t kDeviceIdMaxBytes = 1024;
std::string read_or_create_device_id(const std::filesystem::path& data_dir);

// The host name, or "Linux" when there is none.
std::string computer_name();

}  // namespace core
