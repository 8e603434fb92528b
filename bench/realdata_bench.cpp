// Benchmarks on the real dictionaries the build generates from open data (share/kivomar):
//   * importing the EDICT archive into a fresh dictionary database, against its floor (realdata.h:
//     the same rows read and written by the import's own row reader and writer into tables without
//     indexes or constraints). Import and floor alternate for KIVOMAR_BENCH_ROUNDS rounds (default
//     3) and the best time of each counts, since one run on a loaded machine can take twice as long
//     as another; wall time and processor time each give a ratio;
//   * Japanese term lookups, p50 and p99 over 1,000 inflected forms made from EDICT's common verbs
//     and adjectives (with godan potentials, causative-passives, short causatives, the たい of
//     wishes, the そう of appearance, and forms of する, 来る and よい that the analyser misreads or
//     that share their reading with nouns written in kanji: 来られる, 来れる, しない, こよう) and
//     over 1,000 plain common words, against the floor of one indexed probe of the same text in the
//     terms table. Every word is timed in as many passes as there are rounds and its best time
//     counts, so the percentiles describe the lookups rather than the machine's scheduling. Also
//     the share of inflected forms whose first entry, after the text's own headwords, is the word
//     they were made from;
//     KIVOMAR_BENCH_SLOWEST=N lists each set's N slowest words on standard error;
//   * English lookups of the 20,000 most frequent English word forms (data/english_frequency), p50
//     and p99, and how many of them the fragment repair reads as another word cut out of them;
//   * the popup's English road (queries, lookups and phrases, as the lookup road orders them) at
//     every word of the judged ordinary passages (resources/tests/judged/english_passages.txt), p50
//     and p99; and at a word of those passages run on to 50,000 characters against the same in its
//     first sentence, the road and the sentence it gives alone;
//   * the popup's Japanese road at every word of the judged ordinary Japanese passages and the
//     kana sentences (resources/tests/judged/japanese_passages.txt, kana_sentences.txt), and the
//     sentence view of each of their sentences, p50 and p99; what the length of the text costs,
//     as ratios: the road in a selection of 50,000 characters against the same lookup in its start,
//     and the sentence view of 160 kana against 32 and against a short sentence; and the views of
//     the sentences against the road at all their words;
//   * the judged English tables (resources/tests/english_judged.h): how many of the everyday Chinese
//     words give the everyday English word first (and the search's p50 and p99 over them), and how
//     many English words open their word map on their main sense;
//   * the peak and current memory of a fresh process that has just opened the engine on the filled
//     database, and the same without jlpt.db: what the JLPT levels read into memory cost;
//   * the words the JLPT lists write in kana (resources/tests/listed_kana_words.h), with the
//     frequency and pitch archive imported as well: how many show a meaning twice, the share of the
//     N5 and N4 words with a frequency and a pitch accent, and how many of those rank beyond the
//     15,000 most frequent words.
// Figures are printed as "name: value" lines. realdata_profile runs the same parts alone under
// callgrind for instruction counts.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/json.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "common/text.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "english_forms.h"
#include "english_judged.h"
#include "listed_kana_words.h"
#include "present/record.h"
#include "present/sentence.h"
#include "realdata.h"
#include "resources_without.h"

namespace {

using namespace realdata;

void print(std::string_view name, double value, int decimals = 1) {
  std::printf("%.*s: %.*f\n", static_cast<int>(name.size()), name.data(), decimals, value);
}

struct Percentiles {
  double p50 = 0, p99 = 0;
};
Percentiles percentiles(std::vector<double> us) {
  if (us.empty()) die("no words to time: the dictionary's query sets came out empty");
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * (us.size() - 1) + 0.5))]; };
  return {at(0.50), at(0.99)};
}

// The best time of each word (µs) over `passes` passes through the list.
template <class T, class F>
std::vector<double> best_of(const std::vector<T>& words, int passes, const F& f) {
  std::vector<double> best(words.size(), 1e300);
  for (int p = 0; p < passes; ++p) {
    for (size_t i = 0; i < words.size(); ++i) {
      auto t0 = Clock::now();
      f(words[i]);
      best[i] = std::min(best[i], std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  return best;
}

// Opens the engine and writes the peak and current resident memory (kB) of this process to `fd`
// (-1 for both when the engine does not open).
void report_open_memory(const fs::path& db_path, const fs::path& en_dict, int fd) {
  auto engine = engine::Engine::open(db_path, en_dict);
  long hwm = -1, rss = -1;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) hwm = std::atol(line.c_str() + 6);
    if (line.starts_with("VmRSS:")) rss = std::atol(line.c_str() + 6);
  }
  long out[2] = {engine ? hwm : -1, rss};
  (void)!write(fd, out, sizeof out);
}

// Peak and current resident memory (kB) of a fresh process (this program run again, so nothing of
// this process's own heap is counted) that opens the engine and stops.
std::pair<long, long> open_memory_kb(const fs::path& db_path, const fs::path& en_dict) {
  int fds[2];
  if (pipe(fds) != 0) die("pipe");
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl("/proc/self/exe", "realdata_bench", "--open-memory", db_path.c_str(), en_dict.c_str(), fd.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  long in[2] = {-1, -1};
  (void)!read(fds[0], in, sizeof in);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return {in[0], in[1]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--open-memory") {
    report_open_memory(argv[2], argv[3], std::atoi(argv[4]));
    return 0;
  }
  fs::path res = common::resources_dir();
  fs::path edict = res / "dictionaries" / "jitendex-yomitan.zip";
  fs::path en_dict = res / "en-dict.db";
  if (!fs::exists(edict)) die(edict.string() + " is missing (the build makes it from Debian's edict)");
  const char* rounds_env = std::getenv("KIVOMAR_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_env ? std::atoi(rounds_env) : 3);

  std::string tmpl = (fs::temp_directory_path() / "kivomar-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  fs::path dir = tmpl;

  // Import and its floor, alternating; each round imports into a fresh database and the last one
  // is kept for the lookups.
  std::shared_ptr<engine::Engine> engine;
  engine::import::ImportSummary summary;
  Timed import{1e300, 1e300}, floor{1e300, 1e300};
  for (int r = 0; r < rounds; ++r) {
    engine.reset();
    std::error_code ec;
    fs::remove_all(dir / "db", ec);
    engine = must(engine::Engine::open(dir / "db" / "kivomar.db", en_dict), "open engine");
    const double c0 = cpu_ms();
    auto t0 = Clock::now();
    summary = must(engine->import_dictionary(edict, {}), "import EDICT");
    import.wall_ms = std::min(import.wall_ms, ms_since(t0));
    import.cpu_ms = std::min(import.cpu_ms, cpu_ms() - c0);
    const Timed f = import_floor(edict, dir / "floor.db");
    floor.wall_ms = std::min(floor.wall_ms, f.wall_ms);
    floor.cpu_ms = std::min(floor.cpu_ms, f.cpu_ms);
  }
  print("realdata_edict_terms", static_cast<double>(summary.term_count), 0);
  print("realdata_edict_import_ms", import.wall_ms);
  print("realdata_edict_import_floor_ms", floor.wall_ms);
  print("realdata_edict_import_ratio", import.wall_ms / floor.wall_ms, 2);
  // Processor time leaves out the waits for the disk and for other processes on a loaded machine.
  print("realdata_edict_import_cpu_ms", import.cpu_ms);
  print("realdata_edict_import_floor_cpu_ms", floor.cpu_ms);
  print("realdata_edict_import_cpu_ratio", import.cpu_ms / floor.cpu_ms, 2);

  auto probe_db = must(common::sql::Database::open((dir / "db" / "kivomar.db").string(),
                                                   {.mode = common::sql::OpenMode::ReadOnly}),
                       "open probe connection");
  const QuerySets sets = query_sets(*probe_db);
  const auto& [inflected, sources, plain, owns, by_reading, strict] = sets;

  auto lookup = [&](const std::string& w) {
    auto r = engine->lookup_terms(w);
    if (!r) die("lookup " + w + ": " + common::error_text(r.error()));
  };
  auto probe = [&](const std::string& w) {
    auto st = must(probe_db->prepare("SELECT id FROM terms WHERE dict IN (SELECT id FROM dictionaries) AND expression = ?1"), "prepare probe");
    must(st.bind_all(w), "bind");
    while (must(st.step(), "probe")) {
    }
  };
  // One warm-up pass so the figures do not measure cold pages and statement preparation; it also
  // counts how often the first entry after the form's own headwords (話せる for 話せる; for the
  // forms of kKanaForms only those spelt as the form) is the word the form was made from, or a
  // headword of its own it inflects. KIVOMAR_BENCH_MISSES=1 lists the others.
  size_t hits = 0;
  const bool list_misses = std::getenv("KIVOMAR_BENCH_MISSES") != nullptr;
  for (size_t i = 0; i < inflected.size(); ++i) {
    auto r = engine->lookup_terms(inflected[i]);
    if (!r) die("lookup " + inflected[i] + ": " + common::error_text(r.error()));
    auto first = std::find_if(r->entries.begin(), r->entries.end(), [&](const engine::ja::TermEntry& e) {
      return e.expression != inflected[i] && (strict[i] || e.reading != inflected[i]);
    });
    const std::string* word = first == r->entries.end() ? nullptr
                              : by_reading[i]                ? &first->reading
                                                             : &first->expression;
    if (word && (*word == sources[i] || std::find(owns[i].begin(), owns[i].end(), *word) != owns[i].end())) {
      ++hits;
    } else if (list_misses) {
      std::fprintf(stderr, "miss: %s (%s) -> %s\n", inflected[i].c_str(), sources[i].c_str(),
                   first == r->entries.end() ? "-" : first->expression.c_str());
    }
  }
  for (const std::string& w : plain) lookup(w);
  // KIVOMAR_BENCH_SLOWEST=N lists the N slowest words of each set with their best time and the
  // number of entries they found.
  const char* slowest_env = std::getenv("KIVOMAR_BENCH_SLOWEST");
  const size_t slowest = slowest_env ? static_cast<size_t>(std::max(0, std::atoi(slowest_env))) : 0;
  for (const auto& [name, words] : {std::pair{"inflected", &inflected}, std::pair{"plain", &plain}}) {
    const std::vector<double> times = best_of(*words, rounds, lookup);
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] > times[b]; });
    for (size_t k = 0; k < std::min(slowest, order.size()); ++k) {
      const std::string& w = (*words)[order[k]];
      std::fprintf(stderr, "slow %s: %s %.1f us, %zu entries\n", name, w.c_str(), times[order[k]],
                   must(engine->lookup_terms(w), "lookup").entries.size());
    }
    auto look = percentiles(times);
    auto floor = percentiles(best_of(*words, rounds, probe));
    print(fmt::format("realdata_lookup_{}_count", name), static_cast<double>(words->size()), 0);
    if (words == &inflected)
      print("realdata_lookup_inflected_first_entry_is_source_pct", 100.0 * hits / std::max<size_t>(1, words->size()));
    print(fmt::format("realdata_lookup_{}_p50_us", name), look.p50);
    print(fmt::format("realdata_lookup_{}_p99_us", name), look.p99);
    print(fmt::format("realdata_probe_{}_p50_us", name), floor.p50);
    print(fmt::format("realdata_probe_{}_p99_us", name), floor.p99);
  }

  // English: the 20,000 word forms a reader meets most, looked up as the popup looks them up; how
  // many the fragment repair reads as another word cut out of them (never a whole word), and the
  // lookup times, each form's best of as many passes as there are rounds.
  {
    const std::vector<std::string> forms = english_forms::frequent_queries(KIVOMAR_ENGLISH_FORMS, 20000);
    if (forms.empty()) die(std::string(KIVOMAR_ENGLISH_FORMS) + " gave no English word forms");
    size_t misread = 0;
    for (const std::string& q : forms)
      misread += english_forms::read_as_another_word(q, must(engine->lookup_english(q), "English lookup"));
    const auto look = percentiles(best_of(forms, rounds, [&](const std::string& q) {
      must(engine->lookup_english(q), "English lookup");
    }));
    print("realdata_english_forms_count", static_cast<double>(forms.size()), 0);
    print("realdata_english_forms_read_as_another_word", static_cast<double>(misread), 0);
    print("realdata_english_lookup_p50_us", look.p50);
    print("realdata_english_lookup_p99_us", look.p99);
  }

  // The popup's English road at every word of the judged ordinary passages (english_passages.txt):
  // the word's queries, its lookups and the phrases around it, ordered and written as the popup
  // gets them; each word's best of as many passes as there are rounds.
  {
    std::vector<std::pair<std::string, size_t>> points;
    for (const auto& passage : english_judged::read_passages(std::string(KIVOMAR_ENGLISH_JUDGED) + "/english_passages.txt"))
      for (const auto& [start, end] : english_judged::passage_words(passage.text)) points.emplace_back(passage.text, start);
    if (points.empty()) die(std::string(KIVOMAR_ENGLISH_JUDGED) + " gave no English passages");
    const auto road = percentiles(best_of(points, rounds, [&](const std::pair<std::string, size_t>& point) {
      (void)core::lookup_scanned_text(*engine, point.first, point.second, "accessibility", true);
    }));
    print("realdata_english_road_words", static_cast<double>(points.size()), 0);
    print("realdata_english_road_p50_us", road.p50);
    print("realdata_english_road_p99_us", road.p99);

    // What the length of the text costs: the road at the first word of the passages one after
    // another to 50,000 characters (a long page read whole through accessibility) against the same
    // lookup in the first passage's first sentence alone; each the best of as many passes as there
    // are rounds, at least five.
    std::string page;
    for (size_t i = 0; common::char_count(page) < 50000; i = (i + 1) % points.size()) {
      if (i == 0 || points[i].first != points[i - 1].first) page += points[i].first + "\n";
    }
    const std::string& passage = points.front().first;
    const std::string first_sentence = passage.substr(0, passage.find(". ") + 1);
    const int passes = std::max(rounds, 5);
    auto road_us = [&](const std::string& text) {
      return best_of(std::vector<int>{0}, passes, [&](int) {
        (void)core::lookup_scanned_text(*engine, text, points.front().second, "accessibility", true);
      })[0];
    };
    const double long_page = road_us(page), short_page = road_us(first_sentence);
    print("realdata_english_road_long_text_us", long_page);
    print("realdata_english_road_long_text_first_sentence_us", short_page);
    print("realdata_english_road_long_text_ratio", long_page / short_page, 2);
    // The sentence the road gives with it, alone.
    auto sentence_us = [&](const std::string& text) {
      return best_of(std::vector<int>{0}, passes, [&](int) {
        (void)present::record::english_sentence_at(text, points.front().second);
      })[0];
    };
    const double long_sentence = sentence_us(page), short_sentence = sentence_us(first_sentence);
    print("realdata_english_sentence_long_text_us", long_sentence, 2);
    print("realdata_english_sentence_long_text_first_sentence_us", short_sentence, 2);
    print("realdata_english_sentence_long_text_ratio", long_sentence / short_sentence, 2);
  }

  // The popup's Japanese road at every word of the judged ordinary passages and the kana sentences
  // (japanese_passages.txt, kana_sentences.txt), the words as the sentence view cuts each sentence;
  // and the sentence view of each sentence.
  {
    const std::string judged = KIVOMAR_ENGLISH_JUDGED;
    std::vector<std::string> texts;
    for (const auto& passage : english_judged::read_passages(judged + "/japanese_passages.txt")) {
      texts.push_back(passage.text);
    }
    std::ifstream kana(judged + "/kana_sentences.txt");
    std::string kana_text;  // the kana sentences one after another
    for (std::string line; std::getline(kana, line);) {
      if (line.empty() || line.starts_with('#')) continue;
      texts.push_back(line);
      kana_text += line;
    }
    std::vector<std::pair<std::string, size_t>> points;
    std::vector<std::string> sentences;
    for (const std::string& text : texts) {
      for (auto& [begin, sentence] : japanese_sentences(text)) {
        sentences.push_back(std::move(sentence));
        const common::Json view = present::sentence::sentence_payload(*engine, sentences.back());
        for (const auto& w : view["words"]) {
          if (w["kind"] != "symbol") points.emplace_back(text, begin + w["start"].get<size_t>());
        }
      }
    }
    if (points.empty()) die(judged + " gave no Japanese passages");
    const std::vector<double> view_times = best_of(sentences, rounds, [&](const std::string& sentence) {
      (void)present::sentence::sentence_payload(*engine, sentence);
    });
    const auto view = percentiles(view_times);
    print("realdata_japanese_sentence_view_sentences", static_cast<double>(sentences.size()), 0);
    print("realdata_japanese_sentence_view_p50_us", view.p50);
    print("realdata_japanese_sentence_view_p99_us", view.p99);
    const std::vector<double> road_times = best_of(points, rounds, [&](const std::pair<std::string, size_t>& point) {
      (void)core::lookup_scanned_text(*engine, point.first, point.second, "accessibility", false);
    });
    const auto road = percentiles(road_times);
    print("realdata_japanese_road_words", static_cast<double>(points.size()), 0);
    print("realdata_japanese_road_p50_us", road.p50);
    print("realdata_japanese_road_p99_us", road.p99);
    // The views of all the sentences against the popup's lookups at all their words: what a view
    // costs beside the popup's reading of each of its words.
    double all_views = 0, all_roads = 0;
    for (double t : view_times) all_views += t;
    for (double t : road_times) all_roads += t;
    print("realdata_japanese_sentence_view_per_road_ratio", all_views / all_roads, 2);

    // What the length of the text costs. The popup's road in a selection of 50,000 characters
    // against the same lookup in its start: the kana sentences one after another without their
    // full stops (a page selected whole, one sentence as the payload reads it) against its first
    // 160 characters, the cursor on めん of ラーメンのめん; and with their full stops against the
    // first sentence alone, the cursor on ぼしゅう. The sentence view of 160 kana with homographs (the
    // kana sentences joined with 、) against its first 32 (a fifth of it: a view that costs its
    // words' lookups grows with its length, no faster) and against the first kana sentence alone.
    // Each the best of as many passes as there are rounds, at least five.
    const std::string head = "ラーメンのめんはほそいです。";
    std::string kana_line, joined;
    if (!kana_text.starts_with("アルバイトをぼしゅう")) die(judged + "/kana_sentences.txt begins otherwise");
    for (char32_t c : common::to_u32(head + kana_text)) {
      if (c != U'。') common::append_utf8(kana_line, c);
      common::append_utf8(joined, c == U'。' ? U'、' : c);
    }
    auto repeated = [](const std::string& unit, size_t chars) {
      std::string out;
      while (common::char_count(out) < chars) out += unit;
      return std::string(common::substr_chars(out, 0, chars));
    };
    const int passes = std::max(rounds, 5);
    auto road_us = [&](const std::string& text, size_t cursor) {
      return best_of(std::vector<int>{0}, passes, [&](int) {
        (void)core::lookup_scanned_text(*engine, text, cursor, "selection", true);
      })[0];
    };
    const double line = road_us(repeated(kana_line, 50000), 5);
    const double line_start = road_us(std::string(common::substr_chars(kana_line, 0, 160)), 5);
    print("realdata_japanese_road_long_line_us", line);
    print("realdata_japanese_road_long_line_first_160_us", line_start);
    print("realdata_japanese_road_long_line_ratio", line / line_start, 2);
    const std::string first_sentence(common::substr_chars(kana_text, 0, common::to_u32(kana_text).find(U'。') + 1));
    const double selection = road_us(repeated(kana_text, 50000), 6);
    const double selection_start = road_us(first_sentence, 6);
    print("realdata_japanese_road_long_selection_us", selection);
    print("realdata_japanese_road_long_selection_first_sentence_us", selection_start);
    print("realdata_japanese_road_long_selection_ratio", selection / selection_start, 2);
    auto view_us = [&](const std::string& text) {
      return best_of(std::vector<int>{0}, passes, [&](int) { (void)present::sentence::sentence_payload(*engine, text); })[0];
    };
    const double long_view = view_us(std::string(common::substr_chars(joined, 0, 160)));
    const double fifth_view = view_us(std::string(common::substr_chars(joined, 0, 32)));
    const double short_view = view_us(first_sentence);
    print("realdata_japanese_sentence_view_160_kana_us", long_view);
    print("realdata_japanese_sentence_view_32_kana_us", fifth_view);
    print("realdata_japanese_sentence_view_short_us", short_view);
    print("realdata_japanese_sentence_view_160_kana_per_32_ratio", long_view / fifth_view, 2);
    print("realdata_japanese_sentence_view_160_kana_ratio", long_view / short_view, 2);
  }

  // The judged English tables: everyday Chinese words whose search gives the everyday English word
  // first, and English words whose word map opens on their main sense.
  {
    const std::string judged = KIVOMAR_ENGLISH_JUDGED;
    const auto search = english_judged::read_rows(judged + "/chinese_search30.tsv");
    const auto maps = english_judged::read_rows(judged + "/english_maps20.tsv");
    if (search.empty() || maps.empty()) die(judged + " gave no judged English tables");
    const size_t search_misses = english_judged::search_misses(*engine, judged + "/chinese_search30.tsv").size();
    const size_t map_misses = english_judged::map_misses(*engine, judged + "/english_maps20.tsv").size();
    print("realdata_chinese_search_words", static_cast<double>(search.size()), 0);
    print("realdata_chinese_search_everyday_word_first", static_cast<double>(search.size() - search_misses), 0);
    print("realdata_english_map_words", static_cast<double>(maps.size()), 0);
    print("realdata_english_map_on_main_sense", static_cast<double>(maps.size() - map_misses), 0);
    std::vector<std::string> chinese;
    for (const auto& row : search) chinese.push_back(row[0]);
    const auto found = percentiles(best_of(chinese, rounds, [&](const std::string& text) {
      must(engine->english_for_chinese(text, 12), "Chinese search");
    }));
    print("realdata_chinese_search_p50_us", found.p50);
    print("realdata_chinese_search_p99_us", found.p99);
  }

  probe_db.reset();
  engine.reset();
  auto [hwm, rss] = open_memory_kb(dir / "db" / "kivomar.db", en_dict);
  if (hwm < 0) die("the engine could not be opened in the child process");
  print("realdata_engine_open_peak_rss_mb", hwm / 1024.0);
  print("realdata_engine_open_rss_mb", rss / 1024.0);
  // The same beside the shipped resources less jlpt.db: what the JLPT levels cost an open engine.
  const fs::path without_jlpt = resources_without(res, dir / "resources-without-jlpt", "jlpt.db");
  auto [hwm_without, rss_without] = open_memory_kb(dir / "db" / "kivomar.db", without_jlpt / "en-dict.db");
  if (hwm_without < 0) die("the engine could not be opened without jlpt.db in the child process");
  print("realdata_engine_open_without_jlpt_peak_rss_mb", hwm_without / 1024.0);
  print("realdata_engine_open_without_jlpt_rss_mb", rss_without / 1024.0);
  print("realdata_engine_open_jlpt_levels_peak_mb", (hwm - hwm_without) / 1024.0);
  print("realdata_engine_open_jlpt_levels_mb", (rss - rss_without) / 1024.0);

  // The words the JLPT lists write in kana, with the frequencies and pitch accents imported too.
  engine = must(engine::Engine::open(dir / "db" / "kivomar.db", en_dict), "open engine");
  must(engine->import_dictionary(res / "dictionaries" / "Jiten_Frequency.zip", {}), "import frequencies");
  const auto words = must(listed_kana::read(KIVOMAR_JLPT_LIST), "read the JLPT lists");
  const auto counted = must(listed_kana::read_counted(KIVOMAR_WIKIPEDIA_LIST), "read the Wikipedia list");
  const listed_kana::Figures kana = listed_kana::measure(*engine, words, counted);
  print("realdata_jlpt_kana_words", static_cast<double>(kana.found), 0);
  print("realdata_jlpt_kana_words_showing_a_meaning_twice", static_cast<double>(kana.repeated.size()), 0);
  print("realdata_jlpt_n5_n4_kana_words", static_cast<double>(kana.elementary), 0);
  print("realdata_jlpt_n5_n4_kana_words_with_frequency_pct",
        listed_kana::percent(kana.elementary - kana.without_frequency.size(), kana.elementary));
  print("realdata_jlpt_n5_n4_kana_words_wikipedia_counts_with_frequency_pct",
        listed_kana::percent(kana.counted - kana.counted_without_frequency.size(), kana.counted));
  print("realdata_jlpt_n5_n4_kana_words_with_pitch_pct",
        listed_kana::percent(kana.elementary - kana.without_pitch.size(), kana.elementary));
  print("realdata_jlpt_n5_n4_kana_words_ranked_beyond_15000", static_cast<double>(kana.ranked_beyond_common.size()), 0);
  engine.reset();

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
