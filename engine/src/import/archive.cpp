// The zip reader behind Yomitan archives, on libzip.
#include "engine/import/archive.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/system.h"
#include "common/text.h"

namespace engine::import {

using common::Error;
using common::Result;

namespace {

std::string zip_error_message(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

std::string zip_archive_error(::zip* z) { return zip_strerror(z); }

struct FileCloser {
  void operator()(zip_file* f) const { zip_fclose(f); }
};

uint64_t little_endian(const unsigned char* p, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// The largest number of members that an end-of-directory record at the end of the file claims,
// its ZIP64 record's included; 0 when none can be read. Every record that fits the file's end is
// weighed, as a reader may take any of them for the real one.
uint64_t claimed_members(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  constexpr size_t kRecord = 22, kLocator = 20, kZip64Record = 56;
  if (size < static_cast<off_t>(kRecord)) return 0;
  const size_t tail_size = static_cast<size_t>(std::min<off_t>(size, 0xFFFF + kRecord + kLocator));
  std::string tail(tail_size, '\0');
  if (::pread(fd, tail.data(), tail_size, size - static_cast<off_t>(tail_size)) != static_cast<ssize_t>(tail_size)) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
  uint64_t most = 0;
  for (size_t at = tail_size - kRecord + 1; at-- > 0;) {
    if (std::memcmp(bytes + at, "PK\5\6", 4) != 0) continue;
    if (at + kRecord + little_endian(bytes + at + 20, 2) > tail_size) continue;
    most = std::max(most, little_endian(bytes + at + 10, 2));
    if (at < kLocator || std::memcmp(bytes + at - kLocator, "PK\6\7", 4) != 0) continue;
    const uint64_t zip64_at = little_endian(bytes + at - kLocator + 8, 8);
    unsigned char record[kZip64Record];
    if (zip64_at > static_cast<uint64_t>(size) - kZip64Record ||
        ::pread(fd, record, kZip64Record, static_cast<off_t>(zip64_at)) != static_cast<ssize_t>(kZip64Record) ||
        std::memcmp(record, "PK\6\6", 4) != 0) {
      continue;
    }
    most = std::max(most, little_endian(record + 32, 8));
  }
  return most;
}

// The refusal of a path that names no archive at all, in the words the user reads after
// "匯入失敗: ".
std::unexpected<Error> no_archive(const std::filesystem::path& path, std::string_view what) {
  return std::unexpected(Error::msg(fmt::format("{} {}，不是字典檔", path.string(), what)));
}

std::string_view kind_words(common::FileKind kind) {
  switch (kind) {
    case common::FileKind::Folder: return "是資料夾";
    case common::FileKind::NamedPipe: return "是具名管道";
    case common::FileKind::CharacterDevice:
    case common::FileKind::BlockDevice: return "是裝置";
    case common::FileKind::Socket: return "是通訊端";
    case common::FileKind::SystemFile: return "是系統的檔案";
    case common::FileKind::Regular:
    case common::FileKind::Other: break;
  }
  return "是特殊檔案";
}

}  // namespace

Result<Archive> Archive::open(const std::filesystem::path& path) {
  // Only a regular file is opened, never waited on: a named pipe that nobody writes held an import
  // for ever, and a device is no archive.
  common::FileKind refused = common::FileKind::Regular;
  auto opened = common::open_regular_file(path, &refused);
  if (!opened && refused != common::FileKind::Regular) return no_archive(path, kind_words(refused));
  if (!opened) return std::unexpected(std::move(opened).error().context(fmt::format("open {}", path.string())));
  const int fd = opened->fd;
  if (opened->size == 0) {
    ::close(fd);
    return no_archive(path, "是空的檔案");
  }
  auto too_many = [](uint64_t members) {
    return std::unexpected(
        Error::msg(fmt::format("archive has {} members, more than {}", members, kMaxMembers)).context("read zip archive"));
  };
  if (const uint64_t claimed = claimed_members(fd); claimed > kMaxMembers) {
    ::close(fd);
    return too_many(claimed);
  }
  int code = 0;
  ::zip* z = zip_fdopen(fd, 0, &code);
  if (!z) {
    ::close(fd);  // on failure the descriptor is still ours
    return std::unexpected(Error::msg(zip_error_message(code)).context("read zip archive"));
  }
  Archive archive(z);
  if (archive.size() > kMaxMembers) return too_many(archive.size());
  return archive;
}

Archive::Archive(Archive&& other) noexcept : zip_(std::exchange(other.zip_, nullptr)) {}

Archive& Archive::operator=(Archive&& other) noexcept {
  if (this != &other) {
    if (zip_) zip_discard(zip_);
    zip_ = std::exchange(other.zip_, nullptr);
  }
  return *this;
}

Archive::~Archive() {
  if (zip_) zip_discard(zip_);
}

uint64_t Archive::size() const {
  zip_int64_t n = zip_get_num_entries(zip_, 0);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

std::optional<std::string> Archive::openable_name(uint64_t index) const {
  std::unique_ptr<zip_file, FileCloser> file(zip_fopen_index(zip_, index, 0));
  if (!file) return std::nullopt;
  const char* name = zip_get_name(zip_, index, ZIP_FL_ENC_GUESS);
  if (!name) return std::nullopt;
  return std::string(name);
}

bool Archive::contains(std::string_view name) const {
  return zip_name_locate(zip_, std::string(name).c_str(), 0) >= 0;
}

std::expected<std::string, Archive::ReadError> Archive::read_member(std::string_view name, uint64_t max_bytes) const {
  std::string out;
  auto read = stream_member(name, max_bytes, [&](std::string_view piece) -> Result<void> {
    out.append(piece);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

namespace {

// How many bytes at the end of `bytes` start a UTF-8 sequence that is not complete yet (0 to 3).
size_t incomplete_tail(std::string_view bytes) {
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

}  // namespace

std::expected<void, Archive::ReadError> Archive::stream_member(std::string_view name, uint64_t max_bytes,
                                                               const Piece& piece) const {
  std::string owned(name);
  zip_int64_t index = zip_name_locate(zip_, owned.c_str(), 0);
  if (index < 0) return std::unexpected(ReadError{false, Error::msg(zip_archive_error(zip_))});
  std::unique_ptr<zip_file, FileCloser> file(zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0));
  if (!file) return std::unexpected(ReadError{false, Error::msg(zip_archive_error(zip_))});

  auto too_large = [&] {
    return std::unexpected(
        ReadError{true, Error::msg(fmt::format("{}: member is larger than {} bytes", owned, max_bytes))});
  };
  auto not_utf8 = [&] {
    return std::unexpected(ReadError{true, Error::msg(fmt::format("{}: stream did not contain valid UTF-8", owned))});
  };
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > max_bytes) {
    return too_large();
  }
  // Count what comes out, whatever the directory claims: the declared size may lie. A character
  // cut by the end of a chunk is held back (at most 3 bytes) and goes with the next piece.
  constexpr size_t kChunk = 65536;
  std::unique_ptr<char[]> buffer(new char[kChunk + 3]);
  size_t carried = 0;
  uint64_t total = 0;
  while (true) {
    zip_int64_t n = zip_fread(file.get(), buffer.get() + carried, kChunk);
    if (n < 0) return std::unexpected(ReadError{true, Error::msg(zip_file_strerror(file.get()))});
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > max_bytes) return too_large();
    std::string_view bytes(buffer.get(), carried + static_cast<size_t>(n));
    const size_t tail = incomplete_tail(bytes);
    std::string_view whole = bytes.substr(0, bytes.size() - tail);
    if (!common::is_valid_utf8(whole)) return not_utf8();
    if (auto r = piece(whole); !r) return std::unexpected(ReadError{true, std::move(r.error())});
    std::memmove(buffer.get(), buffer.get() + whole.size(), tail);
    carried = tail;
  }
  if (carried != 0) return not_utf8();
  return {};
}

}  // namespace engine::import
