#include "common/lines.h"

#include <unistd.h>

#include <cerrno>

namespace common {

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  while (true) {
    // Only the bytes not searched before are searched for the line feed.
    const size_t nl = buffer_.find('\n', scanned_);
    if (nl != std::string::npos) {
      size_t end = nl;
      if (end > start_ && buffer_[end - 1] == '\r') --end;
      const bool too_long = discarding_ || end - start_ > max_line_;
      if (!too_long) line.assign(buffer_, start_, end - start_);
      discarding_ = false;
      start_ = scanned_ = nl + 1;
      return too_long ? Status::TooLong : Status::Line;
    }
    scanned_ = buffer_.size();
    // One byte more than the limit may still be the carriage return of the line's ending.
    if (discarding_ || buffer_.size() - start_ > max_line_ + 1) {
      discarding_ = true;
      buffer_.clear();
      start_ = scanned_ = 0;
    }
    if (eof_) {
      if (discarding_ || buffer_.size() - start_ > max_line_) {
        discarding_ = false;
        buffer_.clear();
        start_ = scanned_ = 0;
        return Status::TooLong;
      }
      if (start_ == buffer_.size()) return Status::End;
      line.assign(buffer_, start_, std::string::npos);
      start_ = scanned_ = buffer_.size();
      return Status::Line;
    }
    if (start_ > 0) {
      buffer_.erase(0, start_);
      scanned_ -= start_;
      start_ = 0;
    }
    char chunk[65536];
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
    buffer_.append(chunk, static_cast<size_t>(n));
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
