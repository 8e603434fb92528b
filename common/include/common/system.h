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

#include <cstdint>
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
// The largest settings.json (in the data folder) that either program reads; the record it holds
// takes a few hundred bytes.
inline constexpr size_t kSettingsFileMaxBytes = 1 << 20;
std::filesystem::path resources_dir();
Result<std::filesystem::path> runtime_dir();
// The folder of the running executable.
std::filesystem::path executable_dir();

// Reads a whole file.
Result<std::string> read_file(const std::filesystem::path& path);

// The root messages of the refusals of `open_regular_file` and `read_small_file`.
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kFileTooLarge = "larger than the limit";

// What stands at a path that `open_regular_file` refuses: anything but a regular file.
enum class FileKind { Regular, Folder, NamedPipe, CharacterDevice, BlockDevice, Socket, SystemFile, Other };

// A regular file opened for reading: its descriptor (non-blocking, close-on-exec; the caller
// closes it) and its size in bytes as the descriptor's status gave it.
struct OpenedFile {
  int fd = -1;
  uint64_t size = 0;
};

// Opens a file that the user or another program may have replaced by anything at all, when `path`
// (symbolic links followed) names a regular file. A named pipe (whose opening waits for a writer,
// for ever when none comes), a device, a socket or a folder is refused from its metadata before it
// is opened; the descriptor is opened non-blocking and checked again, since the path may have been
// given another file in between. A file of the system's own file systems (/proc, /sys: a process's
// environment, say) calls itself regular and is refused too, so its text is never taken, nor
// copied, as the user's. `refused`, when given, is set to what stood there on a refusal and to
// `FileKind::Regular` otherwise. Errors: the system's (a missing file gives ENOENT, a forbidden one
// EACCES), or a message beginning with `kNotRegularFile` followed by what the file is.
Result<OpenedFile> open_regular_file(const std::filesystem::path& path, FileKind* refused = nullptr);

// Reads a small file that the user or another program may have replaced by anything at all: opened
// by `open_regular_file`, and at most `max_bytes` + 1 bytes are read, so the call never blocks on a
// pipe and never takes more than the limit's memory. Every file the programs read from their data
// and runtime folders is read through here. Errors: those of `open_regular_file`, or a message
// beginning with `kFileTooLarge` (followed by the limit).
Result<std::string> read_small_file(const std::filesystem::path& path, size_t max_bytes);
// Writes `contents` to a temporary file beside `path`, flushes it and renames it into place, so
// readers see the old file or the new one, never a part.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view contents, int mode = 0644);

}  // namespace common
