// A generated study history of any length for the benchmarks: words of three kinds (Japanese,
// kanji, English) with glosses, contexts and an example each, one lookup a minute back from now
// (the newest now), counts from 1 to 9, a share of them pinned, and folders holding some of them.
// The file is made by `History::open` (schema and indexes as the program has them) and then filled
// directly, in one transaction, so a million words take seconds.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "common/error.h"
#include "engine/history/history.h"

namespace bench {

struct HistoryShape {
  int words = 0;
  int folders = 0;          // each holding words_per_folder words
  int words_per_folder = 0;
  int pinned = 0;           // spread evenly over the history, each pinned a little after its lookup
};

// The length of the long history of the benchmarks that take it from the environment:
// KIVOMAR_BENCH_HISTORY_WORDS, 1,000,000 when unset.
inline int longHistoryWords() {
  const char* words = std::getenv("KIVOMAR_BENCH_HISTORY_WORDS");
  return words ? std::atoi(words) : 1'000'000;
}

// A long history of `words` words: a fiftieth of them pinned, a tenth in 200 folders.
inline HistoryShape longHistoryShape(int words) {
  HistoryShape shape;
  shape.words = words;
  shape.folders = 200;
  shape.words_per_folder = words / 2000;
  shape.pinned = words / 50;
  return shape;
}

namespace detail {

// One of `n` characters from `first` on, as UTF-8.
inline std::string character(std::mt19937& random, char32_t first, int n) {
  const char32_t c = first + static_cast<char32_t>(random() % static_cast<unsigned>(n));
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

}  // namespace detail

// Writes the history into `file` (a new file); false, with a message naming `bench`, on failure.
inline bool writeHistory(const std::filesystem::path& file, const HistoryShape& shape, const char* bench) {
  {
    auto history = engine::history::History::open(file);
    if (!history) {
      std::fprintf(stderr, "%s: %s\n", bench, common::error_text(history.error()).c_str());
      return false;
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO history (lang, word, reading, gloss, context, level, count, first_at, last_at, "
                     "examples, pinned_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                     -1, &insert, nullptr);
  static const char* const english[] = {"time", "person", "year", "way", "day", "thing", "world", "life", "hand",
                                        "part", "child", "eye", "place", "work", "week", "case", "point", "number",
                                        "group", "problem", "fact", "good", "new", "first", "last", "long", "great",
                                        "little", "own", "other", "old", "right", "big", "high", "small", "large"};
  std::mt19937 random(7);
  const auto pick = [&] { return std::string(english[random() % std::size(english)]); };
  using detail::character;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const int pinEvery = shape.pinned > 0 ? shape.words / shape.pinned : 0;
  for (int i = shape.words - 1; i >= 0; --i) {  // oldest first, as a history grows
    std::string lang, word, reading, gloss;
    if (i % 3 == 2) {
      lang = "en";
      word = pick() + pick() + std::to_string(i);
      reading = "ˋ" + word.substr(0, 6);
      gloss = "n. ";
      for (int k = 0; k < 4; ++k) gloss += (k ? "；" : "") + character(random, 0x4E00, 3000) + character(random, 0x4E00, 3000);
    } else {
      lang = i % 11 ? "ja" : "kanji";
      for (int k = 0, n = 1 + static_cast<int>(random() % 3); k < n; ++k) word += character(random, 0x4E00, 3000);
      word += std::to_string(i);
      for (int k = 0, n = 2 + static_cast<int>(random() % 5); k < n; ++k) reading += character(random, 0x3042, 82);
      for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n; ++k) gloss += (k ? "; " : "") + pick() + " " + pick();
    }
    std::string context;
    for (int k = 0; k < 40; ++k) context += character(random, 0x3042, 82);
    const std::string examples = R"([{"text":")" + context.substr(0, 60) + R"(","translation":"an example","keyword":")" +
                                 word + R"("}])";
    const int64_t last = now - int64_t{i} * 60;
    sqlite3_bind_text(insert, 1, lang.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, word.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, reading.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, gloss.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, context.c_str(), -1, SQLITE_TRANSIENT);
    if (i % 4 == 0) {
      sqlite3_bind_text(insert, 6, "N4", -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_null(insert, 6);
    }
    sqlite3_bind_int64(insert, 7, 1 + i % 9);
    sqlite3_bind_int64(insert, 8, last - 86400);
    sqlite3_bind_int64(insert, 9, last);
    sqlite3_bind_text(insert, 10, examples.c_str(), -1, SQLITE_TRANSIENT);
    if (pinEvery > 0 && i % pinEvery == 0) {
      sqlite3_bind_int64(insert, 11, last + 30);
    } else {
      sqlite3_bind_null(insert, 11);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) {
      std::fprintf(stderr, "%s: %s\n", bench, sqlite3_errmsg(db));
      return false;
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const int inFolders = shape.folders * shape.words_per_folder;
  std::string folders;
  if (inFolders > 0) {
    folders = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(shape.folders) +
              ") INSERT INTO folders (id, uid, name, created_at, updated_at) SELECT i, 'folder-' || i, '資料夾 ' || i, " +
              std::to_string(now) + " - i, " + std::to_string(now) + " - i FROM n;" +
              "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at) "
              "SELECT 1 + id / " + std::to_string(shape.words / inFolders) + " % " + std::to_string(shape.folders) +
              ", lang, word, reading, " + std::to_string(now) + ", " + std::to_string(now) +
              " FROM history WHERE id % " + std::to_string(shape.words / inFolders) + " = 0;";
  }
  char* error = nullptr;
  if (sqlite3_exec(db, (folders + "COMMIT").c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", bench, error ? error : "?");
    return false;
  }
  sqlite3_close(db);
  return true;
}

}  // namespace bench
