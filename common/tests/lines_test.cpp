// The line reader the request loops share: line endings, the limit (a CR LF ending not counted
// against it), lines over the limit dropped as they arrive, the last line without a line feed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/lines.h"

namespace {

using Status = common::LineReader::Status;

// Every line of `input` as the reader gives it: the text, or "<too long>".
std::vector<std::string> lines_of(const std::string& input, size_t limit) {
  FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  EXPECT_TRUE(common::write_all(fileno(file), input));
  ::lseek(fileno(file), 0, SEEK_SET);
  common::LineReader reader(fileno(file), limit);
  std::vector<std::string> out;
  std::string_view line;
  while (true) {
    const Status status = reader.next(line);
    if (status == Status::End || status == Status::Error) break;
    out.push_back(status == Status::TooLong ? "<too long>" : std::string(line));
  }
  std::fclose(file);
  return out;
}

using Lines = std::vector<std::string>;

TEST(LineReader, EndingsAndTheLimit) {
  EXPECT_EQ(lines_of("", 4), Lines{});
  EXPECT_EQ(lines_of("ab\ncd", 4), (Lines{"ab", "cd"}));
  EXPECT_EQ(lines_of("ab\r\n\r\n\n", 4), (Lines{"ab", "", ""}));
  // Only a carriage return right before the line feed is the ending's.
  EXPECT_EQ(lines_of("a\r\rb\r\r\n", 8), (Lines{"a\r\rb\r"}));
  EXPECT_EQ(lines_of("ab\r", 4), (Lines{"ab\r"}));
  // At the limit a line is read, whichever ending it has; one byte more is too long.
  EXPECT_EQ(lines_of("abcd\nabcd\r\nabcde\nabcde\r\nx", 4), (Lines{"abcd", "abcd", "<too long>", "<too long>", "x"}));
  EXPECT_EQ(lines_of("abcde", 4), (Lines{"<too long>"}));
  EXPECT_EQ(lines_of("abcd\r", 4), (Lines{"<too long>"}));
}

TEST(LineReader, ALongLineIsDroppedAsItArrives) {
  const std::string big(300'000, 'x');
  EXPECT_EQ(lines_of("a\n" + big + "\r\nb\n" + big, 1000), (Lines{"a", "<too long>", "b", "<too long>"}));
  EXPECT_EQ(lines_of(big + "\n", big.size()), Lines{big});
}

TEST(LineReader, AClosedDescriptorReadsAsAnEmptyInput) {
  common::LineReader reader(-1, 16);
  std::string_view line;
  EXPECT_EQ(reader.next(line), Status::End);
}

}  // namespace
