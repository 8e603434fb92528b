// Small operating-system helpers: random UUIDs, the folders of the application, atomic file
// writes, whole-file reads.
//
// Folders (the same for `kivomar` and `kivomar-mcp`):
//   data folder      $XDG_DATA_HOME/app.kivomar.desktop, default ~/.local/share/app.kivomar.desktop,
//                    where ~ is $HOME or, when HOME is unset or empty, the account's home folder in
//                    the user database (never a shared folder such as /tmp)
//   resources folder share/kivomar beside the running program's bin/ (KIVOMAR_RESOURCES overrides)
//   runtime folder   $XDG_RUNTIME_DIR, else a private per-user folder (mode 0700) in the temp folder
//
// All functions may be called from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace common {

// A random version-4 UUID in lower-case hexadecimal with hyphens, from the OS random source; an
// error when that source fails.
Result<std::string> random_uuid_v4();
// The same, falling back to a weaker source when the OS one fails (for names of temporary files).
std::string uuid_v4();
// `n` bytes from the OS random source.
Result<std::string> random_bytes(size_t n);

// The user's home folder: $HOME, or when it is unset or empty the home folder of the process's
// account in the user database; an error when neither names one.
Result<std::filesystem::path> home_dir();
// The data folder of both programs; an error when it depends on a home folder that cannot be found.
Result<std::filesystem::path> data_dir();
std::filesystem::path resources_dir();
Result<std::filesystem::path> runtime_dir();
// The folder of the running executable.
std::filesystem::path executable_dir();

// Reads a whole file.
Result<std::string> read_file(const std::filesystem::path& path);
// Writes `contents` to a temporary file beside `path`, flushes it and renames it into place, so
// readers see the old file or the new one, never a part.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view contents, int mode = 0644);

}  // namespace common
