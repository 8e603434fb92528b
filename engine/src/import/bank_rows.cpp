#include "engine/import/bank_rows.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace engine::import {

using common::Error;
using common::Result;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that end a bare scalar row (a number or a literal).
bool ends_scalar(char c) {
  return is_space(c) || c == ',' || c == ']' || c == '}' || c == '[' || c == '{' || c == '"';
}

// Bytes that can start a JSON value other than an array.
bool starts_other_value(char c) {
  return c == '{' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

}  // namespace

void BankRowSplitter::advance(std::string_view bytes) {
  const size_t last = bytes.rfind('\n');
  if (last == std::string_view::npos) {
    column_ += bytes.size();
    return;
  }
  line_ += static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  column_ = bytes.size() - last;
}

std::unexpected<Error> BankRowSplitter::json_error(std::string message, bool at_end) const {
  // At the end of the text the reader counts the bytes of the last line; elsewhere the failing
  // byte, from 1.
  return std::unexpected(
      Error::json(std::move(message), line_, at_end ? column_ - 1 : column_).context(fmt::format("parse {}", member_)));
}

Result<void> BankRowSplitter::end_row(std::optional<char> next) {
  state_ = State::AfterRow;
  auto value = common::parse_json_value(row_);
  if (!value && scalar_ && next) {
    // A bare word cut short ("tru" before "]"): the reader names the byte that stopped it.
    row_.push_back(*next);
    value = common::parse_json_value(row_);
  }
  if (!value) {
    const Error& e = value.error();
    if (e.kind() != Error::Kind::Json) return std::unexpected(e);
    // The reader counted from the row's first byte; the message counts from the member's.
    const size_t line = row_line_ + e.json_line() - 1;
    const size_t column = e.json_line() == 1 ? row_column_ + e.json_column() - 1 : e.json_column();
    return std::unexpected(Error::json(e.root_message(), line, column).context(fmt::format("parse {}", member_)));
  }
  return on_row_(*value);
}

Result<void> BankRowSplitter::feed(std::string_view piece) {
  size_t i = 0;
  const size_t n = piece.size();
  while (i < n) {
    if (state_ != State::Row) {
      const char c = piece[i];
      if (is_space(c)) {
        advance(piece.substr(i, 1));
        ++i;
        continue;
      }
      switch (state_) {
        case State::Start:
          if (c != '[') {
            if (starts_other_value(c)) return common::fail(fmt::format("{}: expected array", member_));
            return json_error("expected value");
          }
          state_ = State::FirstRow;
          advance(piece.substr(i, 1));
          ++i;
          continue;
        case State::AfterRow:
          if (c == ',') {
            state_ = State::AfterComma;
          } else if (c == ']') {
            state_ = State::End;
          } else {
            return json_error("expected `,` or `]`");
          }
          advance(piece.substr(i, 1));
          ++i;
          continue;
        case State::FirstRow:
        case State::AfterComma:
          if (c == ']') {
            if (state_ == State::AfterComma) return json_error("trailing comma");
            state_ = State::End;
            advance(piece.substr(i, 1));
            ++i;
            continue;
          }
          // A new row starts here.
          state_ = State::Row;
          row_.clear();
          row_line_ = line_;
          row_column_ = column_;
          depth_ = 0;
          in_string_ = escaped_ = false;
          scalar_ = c != '[' && c != '{' && c != '"';
          break;
        case State::End:
          return json_error("trailing characters");
        case State::Row:
          break;
      }
    }

    // Inside a row: take bytes up to the row's end or the piece's end.
    const size_t start = i;
    bool complete = false;
    if (scalar_) {
      while (i < n && !ends_scalar(piece[i])) ++i;
      complete = i < n;
    } else {
      while (i < n) {
        if (escaped_) {
          escaped_ = false;
          ++i;
          continue;
        }
        if (in_string_) {
          // The string's end, or an escape before it.
          const char* from = piece.data() + i;
          const auto* quote = static_cast<const char*>(std::memchr(from, '"', n - i));
          const char* end = quote ? quote : piece.data() + n;
          const auto* slash = static_cast<const char*>(std::memchr(from, '\\', static_cast<size_t>(end - from)));
          const char* stop = slash ? slash : quote;
          if (!stop) {
            i = n;
            break;
          }
          i = static_cast<size_t>(stop - piece.data()) + 1;
          if (*stop == '\\') {
            escaped_ = true;
          } else {
            in_string_ = false;
            if (depth_ == 0) {  // a row that is a single string
              complete = true;
              break;
            }
          }
          continue;
        }
        const char c = piece[i++];
        if (c == '"') {
          in_string_ = true;
        } else if (c == '[' || c == '{') {
          ++depth_;
        } else if ((c == ']' || c == '}') && --depth_ == 0) {
          complete = true;
          break;
        }
      }
    }
    const std::string_view taken = piece.substr(start, i - start);
    row_.append(taken);
    advance(taken);
    if (row_.size() > kMaxBankRowBytes) {
      return common::fail(fmt::format("{}: a row is larger than {} bytes", member_, kMaxBankRowBytes));
    }
    if (complete) KV_TRYV(end_row(scalar_ ? std::optional<char>(piece[i]) : std::nullopt));
  }
  return {};
}

Result<void> BankRowSplitter::finish() {
  switch (state_) {
    case State::Start:
      return json_error("EOF while parsing a value", true);
    case State::FirstRow:
    case State::AfterRow:
      return json_error("EOF while parsing a list", true);
    case State::AfterComma:
      return json_error("EOF while parsing a value", true);
    case State::Row:
      // A bare scalar may end with the text; anything else that is still open fails to parse.
      KV_TRYV(end_row(std::nullopt));
      return json_error("EOF while parsing a list", true);
    case State::End:
      return {};
  }
  return {};
}

Result<void> read_bank_rows(const Archive& archive, const std::string& name, const RowHandler& on_row) {
  BankRowSplitter splitter(name, on_row);
  auto read = archive.stream_member(name, kMaxBankBytes, [&](std::string_view piece) { return splitter.feed(piece); });
  if (!read) return std::unexpected(std::move(read.error().error));
  return splitter.finish();
}

}  // namespace engine::import
