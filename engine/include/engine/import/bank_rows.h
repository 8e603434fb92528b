// Reading a bank file row by row: the top-level JSON array of a bank member is cut into its
// elements as the member is decompressed, and each element is parsed and handed on alone, so an
// import holds one row (at most `kMaxBankRowBytes` of text) at a time instead of the whole bank.
//
// Errors read as they would for the whole text: the JSON reader's messages with their line and
// column in the member ("parse {member}: ..."), "{member}: expected array" when the top level is
// another value, and "{member}: a row is larger than {limit} bytes".
//
// Threading: runs on the caller's thread and touches only what it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "engine/import/archive.h"

namespace engine::import {

// Called with each element of the bank's top-level array, in order; an error ends the read.
using RowHandler = std::function<common::Result<void>(const common::Json& row)>;

// Cuts a stream of text into the elements of one top-level JSON array.
class BankRowSplitter {
 public:
  BankRowSplitter(std::string member, const RowHandler& on_row) : member_(std::move(member)), on_row_(on_row) {}

  // The next piece of the member's text (any length, on character boundaries).
  common::Result<void> feed(std::string_view piece);
  // The end of the text: an array that is not closed yet is an error.
  common::Result<void> finish();

 private:
  enum class State { Start, FirstRow, Row, AfterRow, AfterComma, End };

  // `next` is the byte after a bare scalar row, when there is one.
  common::Result<void> end_row(std::optional<char> next);
  std::unexpected<common::Error> json_error(std::string message, bool at_end = false) const;
  void advance(std::string_view bytes);

  std::string member_;
  const RowHandler& on_row_;
  State state_ = State::Start;

  // The row being collected: its text, nesting depth and string state; a scalar row ends at the
  // first byte that cannot continue it.
  std::string row_;
  int depth_ = 0;
  bool scalar_ = false, in_string_ = false, escaped_ = false;
  size_t row_line_ = 1, row_column_ = 1;

  // Position of the next byte in the member, for messages: line and byte column, from 1.
  size_t line_ = 1, column_ = 1;
};

// Streams the bank member `name` of `archive` through a `BankRowSplitter`.
common::Result<void> read_bank_rows(const Archive& archive, const std::string& name, const RowHandler& on_row);

}  // namespace engine::import
