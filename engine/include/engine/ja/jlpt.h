// The JLPT levels of the shipped `jlpt.db`, read once into memory.
//
// The table is small (some 8,000 rows) and never changes while the application runs, so the
// engine reads it whole when it opens and answers every entry of every lookup from memory: a
// query per entry would lock, check and re-read the file around each statement.
//
// Threading: a loaded `JlptLevels` is immutable and may be read from any thread without a lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/sqlite.h"

namespace engine::ja::lookup {

class JlptLevels {
 public:
  // Reads every row of table jlpt (expression, reading, level) in row order. An error when the
  // table cannot be read (missing, wrong columns, a damaged file).
  static common::Result<JlptLevels> load(common::sql::Database& jlpt);

  // The level of (expression, reading): the first row of the expression listing the reading
  // among its "; "-separated readings; otherwise (or for an empty reading) the row with the
  // greatest second byte of its level (the easiest level, N5 before N1; the later row on a tie).
  // None without rows, and none for an expression with a row whose reading or level is not text.
  std::optional<std::string> level(std::string_view expression, std::string_view reading) const;
  // The level of the first row of the expression that lists the reading itself, or none: no
  // level of another reading of the headword (二 read ふた has none, though 二 read に is N5).
  std::optional<std::string> listed_level(std::string_view expression, std::string_view reading) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Rows {
    bool unreadable = false;  // a row's reading or level is not text
    std::vector<std::pair<std::string, std::string>> readings_and_levels;
  };
  std::unordered_map<std::string, Rows, Hash, std::equal_to<>> rows_;
};

}  // namespace engine::ja::lookup
