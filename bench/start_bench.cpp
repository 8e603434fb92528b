// How fast the engine opens and a command-line call answers, on the shipped resources:
//   engine_open_ms             `Engine::open` on the dictionary database of a home that has started
//                              once (the shipped dictionaries imported), beside the shipped
//                              en-dict.db, jlpt.db and idea.db; the median of the opens
//   engine_open_word_graph_ms  of which the word graph alone (`IdeaGraph::load` of idea.db)
//   engine_open_jlpt_ms        of which the JLPT levels alone (jlpt.db read into memory)
//   call_app_version_ms        the whole process of `kivomar --call app_version` in that home,
//                              from its start to its end; the median of the runs
//   call_import_dictionary_s   the whole process of `kivomar --call import_dictionary` of the
//                              shipped EDICT archive (under another title, as a user's own copy)
//                              into that home; the best of two, the copy deleted after each
// KIVOMAR_BENCH_ROUNDS sets the number of opens and calls (default 9). The home is made in the
// temporary folder with a runtime folder of its own, so a running Kivomar is not disturbed; its
// first call imports the shipped dictionaries (some ten seconds), which is not timed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_copy.h"
#include "program_run.h"
#include "stats.h"
#include "common/json.h"
#include "common/log.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "engine/engine.h"
#include "engine/graph/idea_graph.h"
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
std::pair<kvtest::ProgramOutcome, double> call(const fs::path& home, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"--call"};
  argv.insert(argv.end(), args.begin(), args.end());
  const kvtest::ProgramEnv env = {{"KIVOMAR_RESOURCES", common::resources_dir().string()}, {"KIVOMAR_LOG", "off"}};
  const auto t0 = Clock::now();
  kvtest::ProgramOutcome outcome = kvtest::runProgram(home, argv, env);
  return {std::move(outcome), ms_since(t0)};
}

}  // namespace

int main() {
  common::log::init();
  common::log::set_filter("error");  // not the engine's lines of every open
  const fs::path res = common::resources_dir();
  const fs::path en_dict = res / "en-dict.db";
  const char* rounds_env = std::getenv("KIVOMAR_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_env ? std::atoi(rounds_env) : 9);

  std::string tmpl = (fs::temp_directory_path() / "kivomar-start-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  const fs::path dir = tmpl;
  kvtest::prepareProgramHome(dir);

  // The first start: the shipped dictionaries are imported before the call answers.
  if (call(dir, {"app_version"}).first.status != 0) die("the first call failed");
  const fs::path db_path = kvtest::programDataDir(dir) / "kivomar.db";

  // Each part is opened once first, so every figure finds the files in the page cache.
  std::vector<double> open, graph, jlpt;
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
    if (r == 0) continue;
    open.push_back(opened);
    graph.push_back(graph_ms);
    jlpt.push_back(jlpt_ms);
  }
  std::printf("engine_open_ms: %.1f\n", median(open));
  std::printf("engine_open_word_graph_ms: %.1f\n", median(graph));
  std::printf("engine_open_jlpt_ms: %.1f\n", median(jlpt));

  std::vector<double> version;
  for (int r = 0; r < rounds; ++r) {
    auto [run, ms] = call(dir, {"app_version"});
    if (run.status != 0) die("--call app_version failed");
    version.push_back(ms);
  }
  std::printf("call_app_version_ms: %.1f\n", median(version));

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
