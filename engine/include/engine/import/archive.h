// Read-only access to a zip archive: its members by index or by name, each read whole.
//
// Only stored and deflate-compressed members can be opened; encrypted members and other
// compression methods fail to open. Member names are used exactly as the archive records them.
// Every read is bounded: a member that declares or yields more bytes than the caller's limit is an
// error, so a zip bomb costs at most the limit in memory.
//
// Threading: an `Archive` belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

struct zip;
struct zip_file;

namespace engine::import {

// Largest `index.json` or `styles.css` that is read.
inline constexpr uint64_t kMaxSmallMemberBytes = 16u << 20;
// Largest bank file that is read.
inline constexpr uint64_t kMaxBankBytes = 256u << 20;
// Most members an archive may have. The zip reader holds its whole directory in memory (about
// 300 bytes a member), so an archive claiming more is refused before its directory is read. Real
// dictionaries have a few hundred bank files.
inline constexpr uint64_t kMaxMembers = 100'000;
// Largest single row of a bank file. Bank files are read row by row, so a row is the most of a
// bank that is ever held (as text and as a parsed value, about 20 times its text) at once.
inline constexpr uint64_t kMaxBankRowBytes = 1u << 20;

class Archive {
 public:
  // Opens the file and reads the zip directory. A path that names no regular file (a folder, a
  // named pipe, a device, a socket, a file of the system's) is refused before it is opened, and an
  // empty file once it is, each as "{path} 是資料夾，不是字典檔" and the like; the other errors are
  // "open {path}" over the system error, and "read zip archive" over the reader's error or over
  // "archive has {n} members, more than {kMaxMembers}".
  static common::Result<Archive> open(const std::filesystem::path& path);

  Archive(Archive&& other) noexcept;
  Archive& operator=(Archive&& other) noexcept;
  ~Archive();

  // Number of members in the central directory.
  uint64_t size() const;

  // The name of the member at `index`, when that member can be opened (the member is opened and
  // closed again); none for a member that cannot be opened or an index past the end.
  std::optional<std::string> openable_name(uint64_t index) const;

  // Opens the member `name` and reads it whole as UTF-8 text. An open failure carries the reader's
  // message; `read_member` tells an open failure from a read failure through `opened`.
  struct ReadError {
    bool opened = false;
    common::Error error;
  };
  std::expected<std::string, ReadError> read_member(std::string_view name, uint64_t max_bytes) const;

  // Reads the member `name` as a stream of UTF-8 pieces, each ending on a character boundary, and
  // hands them to `piece` in order; an error it returns ends the read and is passed on. Errors as
  // for `read_member` (too large, not UTF-8, unreadable). Holds one 64 KiB buffer at a time.
  using Piece = std::function<common::Result<void>(std::string_view)>;
  std::expected<void, ReadError> stream_member(std::string_view name, uint64_t max_bytes, const Piece& piece) const;

  // Whether a member of exactly this name exists in the directory.
  bool contains(std::string_view name) const;

 private:
  explicit Archive(::zip* z) : zip_(z) {}
  ::zip* zip_ = nullptr;
};

}  // namespace engine::import
