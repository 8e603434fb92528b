#include "common/lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace common {

namespace {
// A buffer larger than this is given back once the line that grew it is done.
constexpr size_t kKeptCapacity = 1 << 20;
}  // namespace

void LineReader::drop_buffer() {
  buffer_.clear();
  start_ = scanned_ = 0;
}

bool LineReader::append(const char* data, size_t size) {
  try {
    const size_t need = buffer_.size() + size;
    if (need > buffer_.capacity()) {
      // Doubling, but never past what the longest line and one read need; once a step would pass
      // half of that the buffer takes all of it, so a line at the limit is not copied to a buffer
      // of twice its size.
      const size_t most = max_line_ + 2 + kChunk;
      size_t grown = std::max(need, 2 * buffer_.capacity());
      if (grown >= most / 2) grown = std::max(need, most);
      std::string bigger;
      bigger.reserve(grown);
      bigger.append(buffer_);
      buffer_.swap(bigger);
    }
    buffer_.append(data, size);
    return true;
  } catch (const std::bad_alloc&) {
    std::string().swap(buffer_);
    start_ = scanned_ = 0;
    return false;
  }
}

void LineReader::compact() {
  if (start_ > 0) {
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  if (buffer_.capacity() > kKeptCapacity && buffer_.size() <= kChunk) {
    try {
      std::string(buffer_).swap(buffer_);
    } catch (const std::bad_alloc&) {
      // Kept as it is: it still serves.
    }
  }
}

LineReader::Status LineReader::next(std::string_view& line) {
  line = {};
  while (true) {
    if (dropping_ == Status::Line) {
      // Only the bytes not searched before are searched for the line feed.
      const size_t nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        size_t end = nl;
        if (end > start_ && buffer_[end - 1] == '\r') --end;
        const size_t begin = start_;
        start_ = scanned_ = nl + 1;
        if (end - begin > max_line_) return Status::TooLong;
        line = std::string_view(buffer_).substr(begin, end - begin);
        return Status::Line;
      }
      scanned_ = buffer_.size();
      // One byte more than the limit may still be the carriage return of the line's ending.
      if (buffer_.size() - start_ > max_line_ + 1) {
        dropping_ = Status::TooLong;
        drop_buffer();
      }
    }
    if (eof_) {
      if (dropping_ != Status::Line) {
        const Status why = dropping_;
        dropping_ = Status::Line;
        return why;
      }
      if (buffer_.size() - start_ > max_line_) {
        drop_buffer();
        return Status::TooLong;
      }
      if (start_ == buffer_.size()) return Status::End;
      line = std::string_view(buffer_).substr(start_);
      start_ = scanned_ = buffer_.size();
      return Status::Line;
    }
    compact();
    char chunk[kChunk];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A standard input that is not open at all reads as an empty one.
      if (errno == EBADF) {
        eof_ = true;
        continue;
      }
      return Status::Error;
    }
    if (n == 0) {
      eof_ = true;
      continue;
    }
    const std::string_view bytes(chunk, static_cast<size_t>(n));
    if (dropping_ == Status::Line) {
      if (append(bytes.data(), bytes.size())) continue;
      // What was read of the line is gone with the buffer; the rest goes as it arrives.
      dropping_ = Status::NoMemory;
    }
    // A dropped line ends at its line feed, and the next line begins after it.
    const size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) continue;
    const Status why = dropping_;
    const std::string_view next_line = bytes.substr(nl + 1);
    dropping_ = append(next_line.data(), next_line.size()) ? Status::Line : Status::NoMemory;
    return why;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace common
