// The zip reader behind Yomitan archives, on libzip.
#include "engine/import/archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>

#include <fmt/format.h>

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

}  // namespace

Result<Archive> Archive::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    return std::unexpected(Error::os(e).context(fmt::format("open {}", path.string())));
  }
  int code = 0;
  ::zip* z = zip_fdopen(fd, 0, &code);
  if (!z) {
    ::close(fd);  // on failure the descriptor is still ours
    return std::unexpected(Error::msg(zip_error_message(code)).context("read zip archive"));
  }
  return Archive(z);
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
  std::string owned(name);
  zip_int64_t index = zip_name_locate(zip_, owned.c_str(), 0);
  if (index < 0) return std::unexpected(ReadError{false, Error::msg(zip_archive_error(zip_))});
  std::unique_ptr<zip_file, FileCloser> file(zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0));
  if (!file) return std::unexpected(ReadError{false, Error::msg(zip_archive_error(zip_))});

  auto too_large = [&] {
    return std::unexpected(
        ReadError{true, Error::msg(fmt::format("{}: member is larger than {} bytes", owned, max_bytes))});
  };
  std::string out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
    if (st.size > max_bytes) return too_large();
    out.reserve(static_cast<size_t>(st.size));
  }
  // Read in chunks and count, whatever the directory claims: the declared size may lie.
  char chunk[65536];
  while (true) {
    zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
    if (n < 0) return std::unexpected(ReadError{true, Error::msg(zip_file_strerror(file.get()))});
    if (n == 0) break;
    if (out.size() + static_cast<uint64_t>(n) > max_bytes) return too_large();
    out.append(chunk, static_cast<size_t>(n));
  }
  if (!common::is_valid_utf8(out))
    return std::unexpected(ReadError{true, Error::msg(fmt::format("{}: stream did not contain valid UTF-8", owned))});
  return out;
}

}  // namespace engine::import
