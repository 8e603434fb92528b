// Instruction counts of the real-data benchmark's parts, one part per run, under callgrind:
//
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile import DIR [ARCHIVE…]
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile floor DIR
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile inflected DIR
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile plain DIR
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile words DIR WORD…
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile view DIR TEXT…
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile road DIR TEXT CURSOR…
//   build/bench/bench/realdata_profile points DIR > points.txt
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench/realdata_profile roads DIR points.txt
//   build/bench/bench/realdata_profile dump DIR > entries.txt
//   build/bench/bench/realdata_profile outputs DIR > outputs.txt
//
// `import` imports the EDICT archive into DIR/kivomar.db (which must not exist yet), `floor` runs
// the import's floor into DIR/floor.db, `inflected` and `plain` look up the benchmark's query sets
// (`words` the words given, to profile the slow ones that realdata_bench lists) on the database an
// `import` run left in DIR, once to warm up and once counted. Only the part itself is counted
// (callgrind's instrumentation is switched on around it), so "Collected" is the part's instruction
// count; for the lookups it is divided by the number printed. `dump` prints every word of both
// sets with its entries as the popup payload carries them, one word a line, so two builds' results
// can be compared whole before and after a change meant only to make lookups faster. `view` reads
// each text given in the sentence view (KIVOMAR_PROFILE_PASSES times, 1 unless set) and prints its
// time and number of words, or with KIVOMAR_PROFILE_DUMP set the view itself, one a line, so two
// builds' views can be compared whole. `road` looks TEXT up at each CURSOR (a character offset) as
// the popup does (KIVOMAR_PROFILE_PASSES times counted, after one warm-up) and prints the last
// payload: given the starts of a view's words, what the popup's lookups of its words cost together.
// `points` prints the points of the judged Japanese passages, a word each as the sentence view cuts
// them; `roads` looks each point of such a file up as the popup does and has callgrind write each
// one's count to a file of its own (callgrind.out.PID.N, "point N" in its header), so the road's cost
// can be compared point by point with another build's run on the same file (bench/road_points.py
// NEW_FOLDER OLD_FOLDER). `outputs` prints, one a line, every word of the JLPT lists (headword and
// reading) looked up alone, the popup's payload at every word of the judged Japanese passages and
// kana sentences, and the sentence view of each of those sentences and of 160 kana of the kana
// sentences joined: what two builds give, to compare whole. Built only with Valgrind's headers; not
// run by scripts/bench.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fstream>

#include "common/system.h"
#include "common/text.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "present/json.h"
#include "present/sentence.h"
#include "realdata.h"

using namespace realdata;

int main(int argc, char** argv) {
  if (argc < 3) die("usage: realdata_profile import|floor|inflected|plain|dump|points DIR | words DIR WORD... | roads DIR POINTS");
  const std::string part = argv[1];
  const fs::path dir = argv[2];
  const fs::path res = common::resources_dir();
  const fs::path edict = res / "dictionaries" / "jitendex-yomitan.zip";
  const fs::path en_dict = res / "en-dict.db";

  if (part == "floor") {
    CALLGRIND_START_INSTRUMENTATION;
    const double ms = import_floor(edict, dir / "floor.db").wall_ms;
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("floor_ms: %.1f\n", ms);
    return 0;
  }
  auto engine = must(engine::Engine::open(dir / "kivomar.db", en_dict), "open engine");
  if (part == "import") {
    CALLGRIND_START_INSTRUMENTATION;
    auto t0 = Clock::now();
    auto summary = must(engine->import_dictionary(edict, {}), "import EDICT");
    const double ms = ms_since(t0);
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("import_ms: %.1f\nterms: %llu\n", ms, static_cast<unsigned long long>(summary.term_count));
    // Further archives named after DIR (frequencies, names), imported uncounted.
    for (int i = 3; i < argc; ++i) must(engine->import_dictionary(argv[i], {}), "import");
    return 0;
  }
  if (part == "dump") {
    auto probe_db = must(common::sql::Database::open((dir / "kivomar.db").string(),
                                                     {.mode = common::sql::OpenMode::ReadOnly}),
                         "open probe connection");
    const QuerySets sets = query_sets(*probe_db);
    for (const auto* words : {&sets.inflected, &sets.plain}) {
      for (const std::string& w : *words) {
        auto r = must(engine->lookup_terms(w), "lookup");
        std::printf("%s\t%zu\t%s\n", w.c_str(), r.original_text_length,
                    present::term_entries_json(r.entries).dump().c_str());
      }
    }
    return 0;
  }
  if (part == "road") {
    if (argc < 5) die("usage: realdata_profile road DIR TEXT CURSOR...");
    const std::string text = argv[3];
    std::vector<size_t> cursors;
    for (int i = 4; i < argc; ++i) cursors.push_back(std::strtoul(argv[i], nullptr, 10));
    const int passes = std::getenv("KIVOMAR_PROFILE_PASSES") ? std::atoi(std::getenv("KIVOMAR_PROFILE_PASSES")) : 1;
    for (size_t cursor : cursors) (void)core::lookup_scanned_text(*engine, text, cursor, "accessibility", false);
    CALLGRIND_START_INSTRUMENTATION;
    auto t0 = Clock::now();
    common::Json payload;
    for (int p = 0; p < passes; ++p) {
      for (size_t cursor : cursors) payload = core::lookup_scanned_text(*engine, text, cursor, "accessibility", false);
    }
    const double ms = ms_since(t0) / passes;
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("road_ms: %.3f passes: %d cursors: %zu\n%s\n", ms, passes, cursors.size(), payload.dump().c_str());
    return 0;
  }
  if (part == "points") {
    // The points the popup's road is profiled at: every word of the judged Japanese passages as the
    // sentence view cuts each sentence, one "cursor<TAB>passage" a line.
    const std::string judged = std::string(KIVOMAR_SOURCE_DIR) + "/resources/tests/judged";
    std::ifstream passages(judged + "/japanese_passages.txt");
    bool named = false;
    for (std::string line; std::getline(passages, line);) {
      if (line.empty() || line.starts_with('#')) continue;
      if (named) {
        for (const auto& [begin, sentence] : japanese_sentences(line)) {
          const common::Json view = present::sentence::sentence_payload(*engine, sentence);
          for (const auto& w : view["words"]) {
            if (w["kind"] != "symbol") std::printf("%zu\t%s\n", begin + w["start"].get<size_t>(), line.c_str());
          }
        }
      }
      named = !named;
    }
    return 0;
  }
  if (part == "roads") {
    // The road at each point of a `points` file, each counted alone: after one uncounted pass over
    // all of them, each lookup is counted and its count dumped under the name "point N", so
    // callgrind writes one file a point (with KIVOMAR_PROFILE_WHOLE set, all the points are counted
    // together, in one file).
    if (argc < 4) die("usage: realdata_profile roads DIR POINTS");
    std::vector<std::pair<size_t, std::string>> points;
    std::ifstream in(argv[3]);
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      points.emplace_back(std::strtoul(line.c_str(), nullptr, 10), line.substr(tab + 1));
    }
    for (const auto& [cursor, text] : points) (void)core::lookup_scanned_text(*engine, text, cursor, "accessibility", false);
    CALLGRIND_DUMP_STATS_AT("warm-up");
    const bool each = std::getenv("KIVOMAR_PROFILE_WHOLE") == nullptr;
    for (size_t i = 0; i < points.size(); ++i) {
      CALLGRIND_START_INSTRUMENTATION;
      (void)core::lookup_scanned_text(*engine, points[i].second, points[i].first, "accessibility", false);
      CALLGRIND_STOP_INSTRUMENTATION;
      if (each) CALLGRIND_DUMP_STATS_AT(("point " + std::to_string(i)).c_str());
    }
    std::printf("points: %zu\n", points.size());
    return 0;
  }
  if (part == "outputs") {
    const std::string source = KIVOMAR_SOURCE_DIR;
    std::ifstream jlpt(source + "/resources/data/jlpt/vocabulary.tsv");
    std::vector<std::string> words;
    for (std::string line; std::getline(jlpt, line);) {
      if (line.empty() || line.starts_with('#')) continue;
      std::vector<std::string> fields;
      for (size_t from = 0;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      if (fields.size() < 3) continue;
      words.push_back(fields[1]);
      words.push_back(fields[2]);
    }
    size_t count = 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (const std::string& w : words) {
      auto r = must(engine->lookup_terms(w), "lookup");
      std::printf("word\t%s\t%zu\t%s\n", w.c_str(), r.original_text_length,
                  present::term_entries_json(r.entries).dump().c_str());
      ++count;
    }
    std::vector<std::string> texts;
    const std::string judged = source + "/resources/tests/judged";
    std::ifstream passages(judged + "/japanese_passages.txt");
    // Each passage is the line after its name.
    bool named = false;
    for (std::string line; std::getline(passages, line);) {
      if (line.empty() || line.starts_with('#')) continue;
      if (named) texts.push_back(line);
      named = !named;
    }
    std::ifstream kana(judged + "/kana_sentences.txt");
    std::string joined;
    for (std::string line; std::getline(kana, line);) {
      if (line.empty() || line.starts_with('#')) continue;
      texts.push_back(line);
      for (char32_t c : common::to_u32(line)) common::append_utf8(joined, c == U'。' ? U'、' : c);
    }
    for (const std::string& text : texts) {
      for (const auto& [begin, sentence] : japanese_sentences(text)) {
        const common::Json view = present::sentence::sentence_payload(*engine, sentence);
        std::printf("view\t%s\t%s\n", sentence.c_str(), view.dump().c_str());
        ++count;
        for (const auto& w : view["words"]) {
          if (w["kind"] == "symbol") continue;
          const size_t cursor = begin + w["start"].get<size_t>();
          const common::Json payload = core::lookup_scanned_text(*engine, text, cursor, "accessibility", false);
          std::printf("road\t%zu\t%s\t%s\n", cursor, text.c_str(), payload.dump().c_str());
          ++count;
        }
      }
    }
    const std::string long_kana(common::substr_chars(joined, 0, 160));
    std::printf("view\t%s\t%s\n", long_kana.c_str(), present::sentence::sentence_payload(*engine, long_kana).dump().c_str());
    std::fprintf(stderr, "outputs: %zu\n", count + 1);
    return 0;
  }
  if (part == "view") {
    const std::vector<std::string> texts(argv + 3, argv + argc);
    const int passes = std::getenv("KIVOMAR_PROFILE_PASSES") ? std::atoi(std::getenv("KIVOMAR_PROFILE_PASSES")) : 1;
    for (const std::string& t : texts) (void)present::sentence::sentence_payload(*engine, t);
    for (const std::string& t : texts) {
      CALLGRIND_START_INSTRUMENTATION;
      auto t0 = Clock::now();
      common::Json view;
      for (int p = 0; p < passes; ++p) view = present::sentence::sentence_payload(*engine, t);
      const double ms = ms_since(t0) / passes;
      CALLGRIND_STOP_INSTRUMENTATION;
      if (std::getenv("KIVOMAR_PROFILE_DUMP")) {
        std::printf("%s\n", view.dump().c_str());
      } else {
        std::printf("view_ms: %.2f words: %zu %s\n", ms, view["words"].size(), t.c_str());
      }
    }
    return 0;
  }
  if (part != "inflected" && part != "plain" && part != "words") die("unknown part " + part);
  std::vector<std::string> words;
  if (part == "words") {
    words.assign(argv + 3, argv + argc);
  } else {
    auto probe_db = must(common::sql::Database::open((dir / "kivomar.db").string(),
                                                     {.mode = common::sql::OpenMode::ReadOnly}),
                         "open probe connection");
    QuerySets sets = query_sets(*probe_db);
    words = std::move(part == "plain" ? sets.plain : sets.inflected);
  }
  for (const std::string& w : words) must(engine->lookup_terms(w), "lookup");
  CALLGRIND_START_INSTRUMENTATION;
  auto t0 = Clock::now();
  for (const std::string& w : words) must(engine->lookup_terms(w), "lookup");
  const double ms = ms_since(t0);
  CALLGRIND_STOP_INSTRUMENTATION;
  std::printf("lookups: %zu\nlookup_ms: %.1f\n", words.size(), ms);
  return 0;
}
