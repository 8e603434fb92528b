// Japanese term lookup latency against a generated 200,000-term dictionary.
//
// Looks up 1,000 texts (plain headwords and inflected verbs and adjectives) through
// `Engine::lookup_terms` with the real analyser and reports the 50th and 99th percentile. In the
// same run it measures the floor: one indexed probe of each word's dictionary form on the same
// connection ("SELECT … FROM terms WHERE dict IN (…) AND expression = ?1"), and the ratio of the two.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "engine/db/database.h"
#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "support/term_generator.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kTerms = 200000;
constexpr size_t kWords = 1000;

[[noreturn]] void die(const std::string& what, const common::Error& e) {
  std::fprintf(stderr, "lookup_bench: %s: %s\n", what.c_str(), common::error_text(e).c_str());
  std::exit(1);
}

template <class T>
T check(common::Result<T> r, const char* what) {
  if (!r) die(what, r.error());
  return std::move(*r);
}
void check(common::Result<void> r, const char* what) {
  if (!r) die(what, r.error());
}

// Writes the generated dictionary into a fresh dictionary database, rows as the import stores them.
void build_database(const fs::path& path, const kvtest::GeneratedDictionary& d) {
  auto db = check(engine::db::open(path), "open database");
  auto tx = check(db->begin(common::sql::Begin::Immediate), "begin");
  {
    auto s = check(db->prepare("INSERT INTO dictionaries(title, revision, format, enabled, priority, term_count, "
                               "kanji_count) VALUES ('Bench JMdict', 'bench', 3, 1, 1, ?1, ?2)"),
                   "prepare dictionaries");
    check(s.bind_all(static_cast<int64_t>(d.terms.size()), static_cast<int64_t>(d.kanji.size())), "bind");
    check(s.run(), "insert dictionary");
  }
  const int64_t dict = db->last_insert_rowid();
  {
    auto s = check(db->prepare("INSERT INTO terms(dict, expression, reading, def_tags, rules, score, glossary, "
                               "sequence, term_tags) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
                   "prepare terms");
    for (const auto& t : d.terms) {
      check(s.bind_all(dict, t.expression, t.reading, t.def_tags, t.rules, t.score, t.glossary, t.sequence,
                       t.term_tags),
            "bind term");
      check(s.run(), "insert term");
      s.reset();
    }
  }
  {
    auto s = check(db->prepare("INSERT INTO term_meta(dict, expression, mode, data) VALUES (?1, ?2, ?3, ?4)"),
                   "prepare meta");
    for (const auto& m : d.meta) {
      check(s.bind_all(dict, m.expression, m.mode, m.data), "bind meta");
      check(s.run(), "insert meta");
      s.reset();
    }
  }
  {
    auto s = check(db->prepare("INSERT INTO tags(dict, name, category, sort_order, notes, score) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                   "prepare tags");
    for (const auto& t : d.tags) {
      check(s.bind_all(dict, t.name, t.category, t.order, t.notes, t.score), "bind tag");
      check(s.run(), "insert tag");
      s.reset();
    }
  }
  {
    auto s = check(db->prepare("INSERT INTO kanji(dict, character, onyomi, kunyomi, tags, meanings, stats) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                   "prepare kanji");
    for (const auto& k : d.kanji) {
      check(s.bind_all(dict, k.character, k.onyomi, k.kunyomi, k.tags, k.meanings, k.stats), "bind kanji");
      check(s.run(), "insert kanji");
      s.reset();
    }
  }
  check(tx.commit(), "commit");
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main() {
  common::log::set_filter("error");
  char templ[] = "/tmp/kivomar-lookup-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = templ;
  const fs::path db_path = dir / "kivomar.db";

  const auto dictionary = kvtest::generate_dictionary(kTerms);
  const auto words = kvtest::lookup_words(dictionary, kWords);
  build_database(db_path, dictionary);

  auto engine = check(engine::Engine::open_with(db_path, dir / "en-dict.db", engine::find_ipadic(engine::ipadic_candidates())),
                      "open engine");
  if (!engine->segmenter) {
    std::fprintf(stderr, "lookup_bench: no IPADIC found (install mecab-ipadic-utf8)\n");
    return 1;
  }

  // Warm-up: statement caches, page cache, analyser.
  for (const auto& w : words) check(engine->lookup_terms(w.text), "lookup");

  std::vector<double> all, plain, inflected;
  size_t found = 0;
  for (const auto& w : words) {
    const auto start = Clock::now();
    auto r = engine->lookup_terms(w.text);
    const double us = micros(Clock::now() - start);
    if (!r) die("lookup " + w.text, r.error());
    if (!r->entries.empty() && r->entries[0].expression == w.dictionary_form) ++found;
    all.push_back(us);
    (w.inflected ? inflected : plain).push_back(us);
  }

  // The floor: one indexed probe of the dictionary form per word, on the engine's connection.
  std::vector<double> floor;
  {
    auto conn = engine->db->lock();
    for (int round = 0; round < 2; ++round) {
      floor.clear();
      for (const auto& w : words) {
        const auto start = Clock::now();
        auto s = check(conn->prepare("SELECT id, reading, glossary FROM terms WHERE dict IN (SELECT id FROM dictionaries) AND expression = ?1"), "probe");
        check(s.bind_all(w.dictionary_form), "bind probe");
        while (check(s.step(), "step probe")) {
        }
        floor.push_back(micros(Clock::now() - start));
      }
    }
  }

  const double p50 = percentile(all, 0.50), p99 = percentile(all, 0.99);
  const double f50 = percentile(floor, 0.50), f99 = percentile(floor, 0.99);
  fmt::print("lookup_dictionary_terms: {}\n", dictionary.terms.size());
  fmt::print("lookup_words: {} ({} inflected)\n", words.size(), inflected.size());
  fmt::print("lookup_first_entry_is_dictionary_form: {:.1f}%\n", 100.0 * static_cast<double>(found) / static_cast<double>(words.size()));
  fmt::print("lookup_p50_us: {:.1f}\n", p50);
  fmt::print("lookup_p99_us: {:.1f}\n", p99);
  fmt::print("lookup_plain_p50_us: {:.1f}\n", percentile(plain, 0.50));
  fmt::print("lookup_inflected_p50_us: {:.1f}\n", percentile(inflected, 0.50));
  fmt::print("lookup_inflected_p99_us: {:.1f}\n", percentile(inflected, 0.99));
  fmt::print("floor_probe_p50_us: {:.1f}\n", f50);
  fmt::print("floor_probe_p99_us: {:.1f}\n", f99);
  fmt::print("lookup_to_floor_p50: {:.1f}x\n", p50 / f50);
  fmt::print("lookup_to_floor_p99: {:.1f}x\n", p99 / f99);

  engine.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
