// English lookup and word-graph map latency on generated databases of the shipped size.
// Prints "name: value" lines.
#include <fmt/format.h>

#include <chrono>
#include <random>

#include "common/sqlite.h"
#include "engine/english/entry.h"
#include "engine/english/query.h"
#include "engine/graph/idea_graph.h"
#include "graph/synthetic_graph.h"

using Clock = std::chrono::steady_clock;

template <class F>
double micros_per_call(int n, F&& f) {
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

std::unique_ptr<common::sql::Database> english_db(int words) {
  auto db = std::move(*common::sql::Database::open(":memory:"));
  (void)db->exec(
      "CREATE TABLE words(word TEXT PRIMARY KEY, kk TEXT, ipa TEXT, cefr TEXT, rank INTEGER, translation TEXT);"
      "CREATE TABLE forms(form TEXT, lemma TEXT);"
      "CREATE INDEX forms_form ON forms(form);"
      "CREATE TABLE sentences(id INTEGER PRIMARY KEY, en TEXT, zh TEXT);"
      "CREATE TABLE word_sentences(word TEXT, sentence INTEGER, position INTEGER);"
      "CREATE INDEX ws_word ON word_sentences(word, position);"
      "CREATE TABLE kivomar_phrases(word TEXT PRIMARY KEY);"
      "BEGIN");
  std::mt19937 rng(3);
  auto w = *db->prepare("INSERT INTO words VALUES (?1, 'kk', 'ipa', 'B1', ?2, ?3)");
  auto f = *db->prepare("INSERT INTO forms VALUES (?1, ?2)");
  auto s = *db->prepare("INSERT INTO sentences VALUES (?1, ?2, ?3)");
  auto ws = *db->prepare("INSERT INTO word_sentences VALUES (?1, ?2, ?3)");
  for (int i = 0; i < words; ++i) {
    std::string word = fmt::format("word{}", i);
    (void)w.bind_all(word, int64_t{i}, fmt::format("n. 中文{}；詞{}\nv. 動作{}", i % 5000, i, i % 700));
    (void)w.run(), w.reset();
    (void)f.bind_all(word + "s", word), (void)f.run(), f.reset();
    for (int k = 0; k < 3; ++k) {
      int id = i * 3 + k;
      (void)s.bind_all(int64_t{id}, fmt::format("A sentence with {} in it.", word), "一個句子。");
      (void)s.run(), s.reset();
      (void)ws.bind_all(word, int64_t{id}, int64_t{k}), (void)ws.run(), ws.reset();
    }
  }
  for (const char* p : {"give up", "look into", "take care of"}) {
    (void)w.bind_all(p, int64_t{1}, "v. 片語"), (void)w.run(), w.reset();
  }
  (void)db->exec("INSERT INTO words VALUES ('happy', NULL, NULL, 'A1', 5, 'adj. 快樂的');"
                 "INSERT INTO forms VALUES ('gave', 'give');"
                 "COMMIT");
  return db;
}

int main() {
  // Word graph.
  auto t0 = Clock::now();
  auto idea_db = graph_test::synthetic_idea_db();
  auto t1 = Clock::now();
  auto graph = std::move(*engine::graph::IdeaGraph::from_connection(*idea_db));
  auto t2 = Clock::now();
  fmt::print("graph_nodes: {}\n", graph.size());
  fmt::print("graph_generate_ms: {:.1f}\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
  fmt::print("graph_load_ms: {:.1f}\n", std::chrono::duration<double, std::milli>(t2 - t1).count());
  const size_t n = graph.size(), ja = graph.japanese_count();
  size_t sink = 0;
  fmt::print("map_in_ja_us: {:.1f}\n", micros_per_call(2000, [&](int i) {
               sink += graph.map_in(graph.node((i * 7919) % ja).id(), false)->rings.size();
             }));
  fmt::print("map_in_en_us: {:.1f}\n", micros_per_call(2000, [&](int i) {
               sink += graph.map_in(graph.node((i * 7919) % n).id(), true)->rings.size();
             }));
  fmt::print("search_in_ja_us: {:.1f}\n", micros_per_call(200, [&](int i) {
               sink += graph.search_in(graph.node((i * 31) % ja).ja().substr(0, 3), 30, false).size();
             }));
  fmt::print("search_in_en_us: {:.1f}\n", micros_per_call(200, [&](int i) {
               sink += graph.search_in(fmt::format("wb{}", i), 30, true).size();
             }));
  fmt::print("search_zh_us: {:.1f}\n", micros_per_call(200, [&](int i) {
               sink += graph.search_zh(graph.node((i * 31) % ja).zh().substr(0, 3), 12).size();
             }));
  fmt::print("find_english_us: {:.2f}\n", micros_per_call(20000, [&](int i) {
               sink += graph.find_english(graph.node((i * 7919) % n).en()).has_value();
             }));

  // English dictionary.
  auto en = english_db(100000);
  auto lookup = [&](const std::string& name, const std::string& query) {
    fmt::print("lookup_english_{}_us: {:.1f}\n", name, micros_per_call(2000, [&](int i) {
                 auto r = engine::english::lookup_english_entries(*en, query);
                 if (r) {
                   engine::english::attach_graph_ids(*r, graph);
                   sink += r->size() + i;
                 }
               }));
  };
  lookup("direct", "word4242");
  lookup("form", "word4242s");
  lookup("suffix", "happiness");
  lookup("fragment_miss", "xqzvbn");
  lookup("two_words", "word1 word2");
  lookup("eight_words_missing", "aa bb cc dd ee ff gg hh ii jj");
  fmt::print("phrases_us: {:.1f}\n", micros_per_call(500, [&](int) {
               sink += engine::english::find_phrases(*en, "Yesterday he gave up smoking for good.", 16)->size();
             }));
  fmt::print("queries_at_us: {:.2f}\n", micros_per_call(20000, [&](int) {
               sink += engine::english::queries_at("the HTMLParser class is well-known", 8, false).size();
             }));
  fmt::print("search_translation_us: {:.1f}\n", micros_per_call(200, [&](int i) {
               sink += engine::english::search_translation(*en, fmt::format("中文{}", i % 5000), 12)->size();
             }));
  return sink == 42 ? 1 : 0;
}
