// Line-delimited messages on file descriptors: the request loops of `kivomar-mcp` and
// `kivomar-capture` read their requests with `LineReader` and write their replies with `write_all`.
//
// A line ends at a line feed; a carriage return right before it belongs to the line ending (a
// client that writes CR LF gets the same answers and the same limit as one that writes LF). A
// last line without a line feed is still a line. The reader takes time linear in the bytes read
// and never holds more than about the limit of one line: a longer line is dropped as its bytes
// arrive and reported as too long. A line whose bytes the memory cannot hold is dropped the same
// way and reported once, and the reader goes on with the next line. Bytes are not checked for
// UTF-8 here; that is the loops' call.
//
// One reader per descriptor, used by one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

class LineReader {
 public:
  // `max_line`: the longest line read, in bytes, without its line ending.
  LineReader(int fd, size_t max_line) : fd_(fd), max_line_(max_line) {}

  enum class Status { Line, TooLong, NoMemory, End, Error };

  // The next line without its line ending (`Line`): a view into the reader's buffer, valid until
  // the next call. Or a line longer than the limit (`TooLong`) or one that could not be held in
  // memory (`NoMemory`), whose bytes are gone; the end of the input (`End`); a read error
  // (`Error`). Reads that the system interrupts are repeated; a descriptor that is not open reads
  // as an empty input. Throws nothing.
  Status next(std::string_view& line);

 private:
  static constexpr size_t kChunk = 64 << 10;  // bytes asked of one read

  // Appends to the buffer, grown in steps up to what one line and one read need; false (and the
  // buffer emptied) when the memory for it is not there.
  bool append(const char* data, size_t size);
  // Moves the unread bytes to the front of the buffer, and gives a large buffer back once the
  // line that needed it is done.
  void compact();
  void drop_buffer();

  int fd_;
  size_t max_line_;
  std::string buffer_;
  size_t start_ = 0;    // where the next line begins in buffer_
  size_t scanned_ = 0;  // buffer_ holds no line feed between start_ and here
  bool eof_ = false;
  // Line: reading a line. TooLong or NoMemory: dropping the rest of a line, for that reason.
  Status dropping_ = Status::Line;
};

// Writes all of `bytes` to `fd`, repeating interrupted and partial writes; false on an error (a
// closed pipe, when SIGPIPE is ignored).
bool write_all(int fd, std::string_view bytes);

}  // namespace common
