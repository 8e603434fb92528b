// The word graph block kept in idea.db, read at first use: a generated idea.db (about 10,000
// concepts and 30,000 English words), laid out as the resources build does, then opened and asked
// one word, each case in a process of its own (its time from the open to the answer, and its peak
// resident memory above what it held before the open, VmHWM after the peak was reset):
//   * the sound block, read and checked;
//   * the shipped idea.db's block (share/kivomar/idea.db, copied first), read and checked; left out
//     without the shipped resources;
//   * the block replaced by 64 MB of zeros, its tables dropped: the block refused, nothing else to
//     read (the cost of refusing it);
//   * the block replaced by 64 MB of zeros, its tables kept: refused, the graph built from the tables.
// Prints "name: value" lines.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "child_process.h"
#include "common/error.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "engine/graph/idea_graph.h"
#include "graph/synthetic_graph.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "idea_block_bench: %s\n", what.c_str());
  std::exit(1);
}

long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string_view(field).size());
  return -1;
}

void exec_on(const fs::path& file, const std::string& sql) {
  auto db = common::sql::Database::open(file.string());
  if (!db) die(common::error_text(db.error()));
  if (auto r = (*db)->exec(sql); !r) die(common::error_text(r.error()));
}

// Opens the file, asks the graph for one word and prints the time and the peak memory above the
// start, in a process of its own.
void measure(const std::string& name, const fs::path& file, const std::string& id) {
  auto out = output_of_child([&](int fd) {
    {
      // The peak so far forgotten: VmHWM starts again from what the process holds now.
      std::ofstream("/proc/self/clear_refs") << "5";
    }
    const long before = status_kb("VmRSS:");
    const auto t0 = Clock::now();
    auto g = engine::graph::IdeaGraph::load(file);
    if (!g) die(common::error_text(g.error()));
    const bool found = g->get(id).has_value();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const long peak = status_kb("VmHWM:");
    const std::string line = fmt::format("idea_block_{}_first_use_ms: {:.1f}\nidea_block_{}_peak_above_start_mb: {:.1f}\n"
                                         "idea_block_{}_answers: {}\n",
                                         name, ms, name, (peak - before) / 1024.0, name, found ? 1 : 0);
    (void)!write(fd, line.data(), line.size());
  });
  if (!out) die("a measuring process failed");
  std::fputs(out->c_str(), stdout);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / fmt::format("idea_block_bench.{}", getpid());
  fs::create_directories(dir);
  const fs::path sound = dir / "idea.db";
  {
    auto db = graph_test::synthetic_idea_db();
    if (auto r = db->exec(fmt::format("VACUUM INTO '{}'", sound.string())); !r) die(common::error_text(r.error()));
  }
  auto size = engine::graph::IdeaGraph::store_layout(sound);
  if (!size) die(common::error_text(size.error()));
  std::string id;
  {
    auto g = engine::graph::IdeaGraph::load(sound);
    if (!g || g->size() == 0) die("the generated graph is empty");
    id = std::string(g->node(g->japanese_count() / 2).id());
  }
  fmt::print("idea_block_bytes: {}\n", *size);
  std::fflush(stdout);

  const fs::path zeros = dir / "zeros.db", zeros_alone = dir / "zeros_alone.db";
  fs::copy_file(sound, zeros);
  exec_on(zeros, "UPDATE graph_layout SET data = zeroblob(64 * 1024 * 1024)");
  fs::copy_file(zeros, zeros_alone);
  exec_on(zeros_alone, "DROP TABLE concepts; DROP TABLE relations; DROP TABLE en_words; DROP TABLE en_relations");

  measure("sound", sound, id);
  if (const fs::path shipped = common::resources_dir() / "idea.db"; fs::exists(shipped)) {
    const fs::path copy = dir / "shipped.db";
    fs::copy_file(shipped, copy);
    auto g = engine::graph::IdeaGraph::load(copy);
    if (!g || g->size() == 0) die("the shipped graph is empty");
    const std::string shipped_id(g->node(g->japanese_count() / 2).id());
    std::size_t bytes = 0;
    {
      auto db = common::sql::Database::open(copy.string(), {.mode = common::sql::OpenMode::ReadOnly});
      if (!db) die(common::error_text(db.error()));
      auto s = (*db)->prepare_uncached("SELECT length(data) FROM graph_layout");
      if (!s) die(common::error_text(s.error()));
      if (auto row = s->step(); row && *row) bytes = static_cast<std::size_t>(s->int64(0).value_or(0));
    }
    fmt::print("idea_block_shipped_bytes: {}\nidea_block_shipped_nodes: {}\n", bytes, g->size());
    std::fflush(stdout);
    measure("shipped", copy, shipped_id);
  }
  measure("zeros64mb_refused", zeros_alone, id);
  measure("zeros64mb_rebuilt", zeros, id);
  fs::remove_all(dir);
  return 0;
}
