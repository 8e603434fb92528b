// How fast the engine opens and a command-line call answers, on the shipped resources:
//   engine_open_first_ms       the first `Engine::open` of this process on the dictionary database
//                              of a home that has started once (the shipped dictionaries imported),
//                              beside the shipped en-dict.db, jlpt.db and idea.db
//   engine_open_ms             the median of the opens that follow it
//   engine_open_word_graph_ms  of which the word graph alone (`IdeaGraph::load` of idea.db)
//   engine_open_jlpt_ms        of which the JLPT levels alone (jlpt.db read into memory)
//   idea_map_first_ms          a fresh engine's first word map (of 食べる), from the call to the
//                              answer: what the words window waits for right after a start
//   lookup_first_ms            a fresh engine's first lookup of 食べる with the graph ids of its
//                              entries (the analyser's and the tag table's first use included)
//   call_app_version_ms        the whole process of `kivomar --call app_version` in that home,
//                              from its start to its end; the median of the runs
//   call_app_version_without_graph_ms  the same call with idea.db left out of the resources
//   call_app_version_graph_ratio       the first of these two over the second; the calls alternate,
//                              one of each in a pair, so both see the same load
//   call_app_version_peak_rss_mb       the peak resident memory of one such call (its VmHWM)
//   call_app_version_without_graph_peak_rss_mb  the same without idea.db
//   call_import_dictionary_s   the whole process of `kivomar --call import_dictionary` of the
//                              shipped EDICT archive (under another title, as a user's own copy)
//                              into that home; the best of two, the copy deleted after each
//   call_first_start_s         the whole process of the home's first `kivomar --call app_version`,
//                              which imports the shipped dictionaries before it answers
// KIVOMAR_BENCH_ROUNDS sets the number of opens (default 9), KIVOMAR_BENCH_PAIRS the number of
// pairs of calls (default 11). The home is made in the temporary folder with a runtime folder of
// its own, so a running Kivomar is not disturbed; its first call imports the shipped dictionaries.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive_copy.h"
#include "child_process.h"
#include "program_run.h"
#include "resources_without.h"
#include "stats.h"
#include "common/json.h"
#include "common/log.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "engine/engine.h"
#include "engine/graph/idea_graph.h"
#include "engine/ja/entries.h"
#include "engine/ja/jlpt.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "start_bench: %s\n", why.c_str());
  std::exit(1);
}

using bench::median;
using bench::ms_since;

// Runs `kivomar --call` with `args` in `home` on the shipped resources, without its log (it has no
// display for its input hook); the outcome and the whole process's time in ms.
std::pair<kvtest::ProgramOutcome, double> call(const fs::path& home, const std::vector<std::string>& args,
                                               const fs::path& resources = common::resources_dir()) {
  std::vector<std::string> argv{"--call"};
  argv.insert(argv.end(), args.begin(), args.end());
  const kvtest::ProgramEnv env = {{"KIVOMAR_RESOURCES", resources.string()}, {"KIVOMAR_LOG", "off"}};
  const auto t0 = Clock::now();
  kvtest::ProgramOutcome outcome = kvtest::runProgram(home, argv, env);
  return {std::move(outcome), ms_since(t0)};
}

// The peak resident memory (MB) of one `kivomar --call app_version` in `home` with `resources`. The
// call is made by this program started again (`--call-peak`), so the call's process, forked from a
// small one before its exec, is that program's only child and its peak (getrusage) is the call's own.
double call_peak_mb(const fs::path& home, const fs::path& resources) {
  auto out = output_of_child([&](int fd) {
    const std::string to = std::to_string(fd);
    execl("/proc/self/exe", "start_bench", "--call-peak", home.c_str(), resources.c_str(), to.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  });
  if (!out || out->empty()) die("--call app_version for its memory failed");
  return std::atof(out->c_str()) / 1024.0;
}

// The child's part of `call_peak_mb`: makes the call and writes its peak in kB to `fd`.
int call_peak_in_this_process(const fs::path& home, const fs::path& resources, int fd) {
  if (call(home, {"app_version"}, resources).first.status != 0) return 1;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const std::string kb = std::to_string(usage.ru_maxrss);
  return write(fd, kb.data(), kb.size()) == static_cast<ssize_t>(kb.size()) ? 0 : 1;
}

int env_count(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return std::max(1, value ? std::atoi(value) : fallback);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--call-peak")
    return call_peak_in_this_process(argv[2], argv[3], std::atoi(argv[4]));
  common::log::init();
  common::log::set_filter("error");  // not the engine's lines of every open
  const fs::path res = common::resources_dir();
  const fs::path en_dict = res / "en-dict.db";
  const int rounds = env_count("KIVOMAR_BENCH_ROUNDS", 9);
  const int pairs = env_count("KIVOMAR_BENCH_PAIRS", 11);

  std::string tmpl = (fs::temp_directory_path() / "kivomar-start-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  const fs::path dir = tmpl;
  kvtest::prepareProgramHome(dir);

  // The first start: the shipped dictionaries are imported before the call answers.
  const auto [first_start, first_start_ms] = call(dir, {"app_version"});
  if (first_start.status != 0) die("the first call failed");
  std::printf("call_first_start_s: %.1f\n", first_start_ms / 1000.0);
  std::fflush(stdout);
  const fs::path db_path = kvtest::programDataDir(dir) / "kivomar.db";

  // Each part is opened once first, so every figure finds the files in the page cache; that first
  // open is the process's first.
  std::vector<double> open, graph, jlpt;
  double first_open = 0;
  for (int r = 0; r <= rounds; ++r) {
    auto t0 = Clock::now();
    auto engine = engine::Engine::open(db_path, en_dict);
    const double opened = ms_since(t0);
    if (!engine) die("open: " + common::error_text(engine.error()));
    if (!(*engine)->idea) die("the engine opened without its word graph");
    t0 = Clock::now();
    auto g = engine::graph::IdeaGraph::load(res / "idea.db");
    const double graph_ms = ms_since(t0);
    if (!g) die("idea.db: " + common::error_text(g.error()));
    t0 = Clock::now();
    auto db = common::sql::Database::open((res / "jlpt.db").string(), {.mode = common::sql::OpenMode::ReadOnly});
    if (!db) die("jlpt.db: " + common::error_text(db.error()));
    auto levels = engine::ja::lookup::JlptLevels::load(**db);
    const double jlpt_ms = ms_since(t0);
    if (!levels) die("jlpt.db: " + common::error_text(levels.error()));
    if (r == 0) {
      first_open = opened;
      continue;
    }
    open.push_back(opened);
    graph.push_back(graph_ms);
    jlpt.push_back(jlpt_ms);
  }
  std::printf("engine_open_first_ms: %.1f\n", first_open);
  std::printf("engine_open_ms: %.1f\n", median(open));
  std::printf("engine_open_word_graph_ms: %.1f\n", median(graph));
  std::printf("engine_open_jlpt_ms: %.1f\n", median(jlpt));

  // The first answers of a fresh engine: each round opens one and asks it once.
  std::string taberu;
  {
    auto g = engine::graph::IdeaGraph::load(res / "idea.db");
    if (!g) die("idea.db: " + common::error_text(g.error()));
    auto id = g->find("食べる", "たべる");
    if (!id) die("食べる is not in the word graph");
    taberu = std::string(*id);
  }
  std::vector<double> first_map, first_lookup;
  for (int r = 0; r < rounds; ++r) {
    auto engine = engine::Engine::open(db_path, en_dict);
    if (!engine) die("open: " + common::error_text(engine.error()));
    auto t0 = Clock::now();
    auto map = (*engine)->idea_map(taberu, false);
    first_map.push_back(ms_since(t0));
    if (!map || map->rings.empty()) die("no word map for 食べる");
  }
  for (int r = 0; r < rounds; ++r) {
    auto engine = engine::Engine::open(db_path, en_dict);
    if (!engine) die("open: " + common::error_text(engine.error()));
    auto t0 = Clock::now();
    auto found = (*engine)->lookup_terms("食べる");
    first_lookup.push_back(ms_since(t0));
    if (!found || found->entries.empty() || !found->entries.front().idea) die("食べる has no entry with a graph id");
  }
  std::printf("idea_map_first_ms: %.2f\n", median(first_map));
  std::printf("lookup_first_ms: %.2f\n", median(first_lookup));

  const fs::path without_graph = resources_without(res, dir / "resources-without-graph", "idea.db");
  std::vector<double> version, version_without;
  for (int p = 0; p < pairs; ++p) {
    auto [run, ms] = call(dir, {"app_version"});
    if (run.status != 0) die("--call app_version failed");
    version.push_back(ms);
    auto [run_without, ms_without] = call(dir, {"app_version"}, without_graph);
    if (run_without.status != 0) die("--call app_version without idea.db failed");
    version_without.push_back(ms_without);
  }
  std::printf("call_app_version_ms: %.1f\n", median(version));
  std::printf("call_app_version_without_graph_ms: %.1f\n", median(version_without));
  std::printf("call_app_version_graph_ratio: %.2f\n", median(version) / median(version_without));
  std::printf("call_app_version_peak_rss_mb: %.1f\n", call_peak_mb(dir, res));
  std::printf("call_app_version_without_graph_peak_rss_mb: %.1f\n", call_peak_mb(dir, without_graph));

  const fs::path edict = res / "dictionaries" / "jitendex-yomitan.zip";
  if (fs::exists(edict)) {
    const fs::path copy = dir / "edict-copy.zip";
    retitled_copy(edict, copy, "EDICT (a user's copy)");
    double best = 1e300;
    for (int r = 0; r < 2; ++r) {
      auto [run, ms] = call(dir, {"import_dictionary", common::write_json(common::Json{{"path", copy.string()}})});
      auto summary = common::parse_json_value(run.out);
      if (run.status != 0 || !summary || !summary->contains("dictionaryId"))
        die("--call import_dictionary failed: " + run.out);
      best = std::min(best, ms / 1000.0);
      const auto id = (*summary)["dictionaryId"].get<int64_t>();
      if (call(dir, {"delete_dictionary", common::write_json(common::Json{{"id", id}})}).first.status != 0)
        die("--call delete_dictionary failed");
    }
    std::printf("call_import_dictionary_s: %.2f\n", best);
  }

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
