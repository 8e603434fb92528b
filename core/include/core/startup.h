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
// of the process (when taken).
LockResult take_instance_lock(const std::filesystem::path& path);

// Reads settings.json at start: defaults when it cannot be read; a text that is not a valid
// settings object is moved aside (settings.json.bad-<unix seconds>) so that no later save destroys
// it, and gives the defaults. Then the start-up migrations are applied (not for an unreadable file).
Settings load_settings_at_start(const std::filesystem::path& data_dir, int64_t now);
// The migrations alone, given the file's text.
void migrate_settings(Settings& settings, std::string_view file_text);

// device.id in the data folder: its trimmed text, or a new id written there.
std::string read_or_create_device_id(const std::filesystem::path& data_dir);

// The host name, or "Linux" when there is none.
std::string computer_name();

}  // namespace core
