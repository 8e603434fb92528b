// A generated idea.db of the shipped size (about 10,000 concepts and 30,000 English words) with
// random links, kanji and Chinese characters, for invariant tests and benchmarks. Deterministic for
// a given seed.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <random>
#include <string>

#include "common/sqlite.h"
#include "common/text.h"

namespace graph_test {

// Fills an in-memory SQLite database with the concept, word and link tables a word graph loads
// from, plus a meta revision of "synthetic". One random engine feeds the small drawing helpers,
// and four insert loops inside a single transaction use them to write the rows. Rows refer to each
// other only through text rebuilt from an index, such as ja:00012, so a link may name a row not
// yet inserted. The data exists only as long as the returned connection, which the caller owns.
struct SyntheticSize {
  int concepts = 10000;
  int english = 30000;
  // Halved when rows are written, because the graph shows a relation at both ends: 6 gives 3 rows
  // per concept, an odd 7 also 3.
  int links_per_concept = 6;
  int en_links_per_word = 3;
};

inline std::unique_ptr<common::sql::Database> synthetic_idea_db(const SyntheticSize& size = {}, uint32_t seed = 7) {
  auto db = std::move(*common::sql::Database::open(":memory:"));
  (void)db->exec(
      "CREATE TABLE concepts(id TEXT PRIMARY KEY, ja TEXT, reading TEXT, zh TEXT, en TEXT, pos TEXT, jlpt TEXT,"
      " cefr TEXT, category TEXT);"
      "CREATE TABLE relations(a TEXT, type TEXT, b TEXT);"
      "CREATE TABLE en_words(word TEXT, zh TEXT, pos TEXT, cefr TEXT);"
      "CREATE TABLE en_relations(a TEXT, type TEXT, b TEXT, apos TEXT, bpos TEXT);"
      "CREATE TABLE meta(key TEXT, value TEXT);"
      "INSERT INTO meta VALUES ('revision', 'synthetic');");
  // All draws share this engine, so adding, removing or moving one changes the values drawn after
  // it.
  std::mt19937 rng(seed);
  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto kanji = [&](int pool) {
    std::string s;
    common::append_utf8(s, static_cast<char32_t>(0x4E00 + pick(pool)));
    return s;
  };
  // The same index gives the same word in each table, 27 giving "wb27", which is how concepts,
  // words and links meet.
  auto word = [&](int i) { return fmt::format("w{}{}", static_cast<char>('a' + i % 26), i); };
  const char* pos[] = {"noun", "verb", "adj"};
  const char* jlpt[] = {"N5", "N4", "N3", "N2", "N1", ""};
  const char* cefr[] = {"A1", "A2", "B1", "B2", "C1", "C2"};
  // Repeating "related" weights the draw: three in five, against one in five for each other type.
  const char* types[] = {"synonym", "antonym", "related", "related", "related"};

  (void)db->exec("BEGIN");
  {
    auto s = *db->prepare("INSERT INTO concepts VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (int i = 0; i < size.concepts; ++i) {
      std::string ja = kanji(2000) + kanji(2000);
      std::string zh = kanji(3000) + "，" + kanji(3000) + kanji(3000);
      std::optional<std::string> level;
      // A draw of 5 leaves the level NULL, so about one concept in six has none and the empty last
      // entry is never stored.
      if (int l = pick(6); l < 5) level = jlpt[l];
      std::optional<std::string> category;
      if (pick(3) == 0) category = fmt::format("cat{}", pick(40));
      (void)s.bind_all(fmt::format("ja:{:05}", i), ja, fmt::format("よみ{}", i), zh, word(pick(size.english)),
                       pos[pick(3)], level, std::optional<std::string>(cefr[pick(6)]), category);
      (void)s.run();
      s.reset();
    }
  }
  {
    auto s = *db->prepare("INSERT INTO en_words VALUES (?1, ?2, ?3, ?4)");
    for (int i = 0; i < size.english; ++i) {
      (void)s.bind_all(word(i), kanji(3000) + kanji(3000), pos[pick(3)], cefr[pick(6)]);
      (void)s.run();
      s.reset();
    }
  }
  {
    auto s = *db->prepare("INSERT INTO relations VALUES (?1, ?2, ?3)");
    // Self-links and repeated pairs can be drawn, so a concept may end up with fewer distinct
    // neighbours than rows.
    for (int i = 0; i < size.concepts; ++i)
      for (int k = 0; k < size.links_per_concept / 2; ++k) {
        // A few hubs get many links, as common words do.
        int target = pick(10) == 0 ? pick(50) : pick(size.concepts);
        (void)s.bind_all(fmt::format("ja:{:05}", i), types[pick(5)], fmt::format("ja:{:05}", target));
        (void)s.run();
        s.reset();
      }
  }
  {
    auto s = *db->prepare("INSERT INTO en_relations VALUES (?1, ?2, ?3, ?4, ?5)");
    // Two rows may agree in a, type and b yet differ in parts of speech.
    for (int i = 0; i < size.english; ++i)
      for (int k = 0; k < size.en_links_per_word; ++k) {
        (void)s.bind_all(word(i), types[pick(5)], word(pick(size.english)), pos[pick(3)], pos[pick(3)]);
        (void)s.run();
        s.reset();
      }
  }
  (void)db->exec("COMMIT");
  return db;
}

}  // namespace graph_test
