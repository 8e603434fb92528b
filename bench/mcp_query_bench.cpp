// The MCP query tool against statements built to take the server's memory or time, or to make a
// huge reply. For each: the time until the answer; how long the server stays busy after it (the
// time a trivial query asked right after the answer takes beyond its usual time: a statement still
// running would hold it up); the processor time the server and its children still use in the
// 100 ms after the answer; the peak resident memory of the server above its level before the call;
// and the size of the reply. Prints "name: value" lines.
#include <fmt/format.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "engine/history/history.h"
#include "mcp/tools.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A line "VmHWM:  1234 kB" of /proc/self/status, in kB.
long status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// Processor time of this process and its waited-for children, in milliseconds.
double cpu_ms() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  }
  return total;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

std::string repeated(const std::string& item, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
  return out;
}

struct Case {
  std::string name;
  std::string sql;
};

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("kivomar-mcp-bench-" + common::uuid_v4());
  fs::create_directories(dir);
  {
    if (auto history = engine::history::History::open(dir / "history.db"); !history) {
      fmt::print(stderr, "history: {}\n", common::error_text(history.error()));
      return 1;
    }
    auto db = common::sql::Database::open((dir / "history.db").string());
    if (!db) {
      fmt::print(stderr, "history: {}\n", common::error_text(db.error()));
      return 1;
    }
    (void)(*db)->exec(
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 5000) "
        "INSERT INTO history (lang, word, reading, gloss, context, first_at, last_at, count) "
        "SELECT 'ja', 'word' || n, 'よみ' || n, 'a short meaning', 'the line the word was found in', n, n, n % 7 "
        "FROM c");
  }
  (void)common::write_file_atomic(dir / "settings.json", R"({"mcpRead":true})");
  mcp::ServerState state;
  state.config_dir = state.data_dir = dir;
  (void)mcp::call_tool(state, "query", {{"sql", "SELECT count(*) FROM history"}});
  // A trivial query's usual time: the median of a few.
  auto trivial_ms = [&state] {
    const auto t0 = Clock::now();
    (void)mcp::call_tool(state, "query", {{"sql", "SELECT 1"}});
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  std::vector<double> usual;
  for (int i = 0; i < 9; ++i) usual.push_back(trivial_ms());
  std::sort(usual.begin(), usual.end());
  const double usual_ms = usual[usual.size() / 2];
  fmt::print("mcp_query_trivial_ms: {:.2f}\n", usual_ms);

  const std::string text99k = "WITH t(v) AS MATERIALIZED (SELECT printf('%.*c', 99000, 'x')) ";
  const std::string endless = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) ";
  const std::vector<Case> cases = {
      {"randomblob_900mb", "SELECT length(randomblob(900000000))"},
      {"printf_900mb", "SELECT length(printf('%.*c', 900000000, 'x'))"},
      {"printf_2g_one_step", "SELECT length(printf('%.*c', 2147483647, 'x'))"},
      {"printf_2g_every_row", "SELECT count(printf('%.*c', 2147483647, word)) FROM history"},
      {"one_row_50mb", text99k + "SELECT " + repeated("v || ''", 500) + " FROM t"},
      {"long_text_rows", text99k + "SELECT v || word FROM history, t"},
      {"wide_rows_2000x2000", endless + "SELECT " + repeated("n * 1000000007", 2000) + " FROM c LIMIT 2000"},
      {"group_concat_all", "SELECT group_concat(context) FROM history"},
      {"like_long_pattern", "SELECT count(*) FROM history WHERE context LIKE printf('%%%.*c', 5000, 'x')"},
      {"endless_count", endless + "SELECT count(*) FROM c"},
      {"sort_of_endless_rows", endless + "SELECT n FROM c ORDER BY random() LIMIT 1"},
      {"slow_trim_steps",
       endless + "SELECT count(trim(printf('%.*c', 99000, 'a'), printf('%.*c', 8000, 'b') || 'a')) FROM c"},
      {"slow_json_patch_steps",
       "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 9000), "
       "a(j) AS MATERIALIZED (SELECT json_group_object('k' || n, 1) FROM c), "
       "b(j) AS MATERIALIZED (SELECT json_group_object('z' || n, 1) FROM c), "
       "d(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM d) "
       "SELECT count(json_patch(a.j, b.j)) FROM a, b, d"},
      {"json_tree_of_everything",
       "SELECT count(*) FROM json_tree((SELECT json_group_array(json_array(word, reading, gloss, context)) "
       "FROM history)), history"},
  };
  const bool peaks = reset_peak();
  double worst_ms = 0;
  long worst_kb = 0;
  double worst_busy_ms = 0;
  for (const Case& c : cases) {
    reset_peak();
    const long before = status_kb("VmRSS");
    const auto t0 = Clock::now();
    auto result = mcp::call_tool(state, "query", {{"sql", c.sql}, {"limit", 2000u}});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const std::string reply = result ? common::write_json(*result) : common::error_text(result.error());
    const long peak = status_kb("VmHWM") - before;
    const double cpu_before = cpu_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double cpu_after_ms = cpu_ms() - cpu_before;
    const double after_ms = std::max(0.0, trivial_ms() - usual_ms);
    fmt::print("mcp_query_{}_ms: {:.1f}\n", c.name, ms);
    fmt::print("mcp_query_{}_busy_after_ms: {:.1f}\n", c.name, after_ms);
    fmt::print("mcp_query_{}_cpu_after_ms: {:.1f}\n", c.name, cpu_after_ms);
    if (peaks) fmt::print("mcp_query_{}_peak_mb: {:.1f}\n", c.name, double(peak) / 1024.0);
    fmt::print("mcp_query_{}_reply_kb: {:.1f}\n", c.name, double(reply.size()) / 1024.0);
    fmt::print(stderr, "  {}: {}\n", c.name, reply.substr(0, 120));
    worst_ms = std::max(worst_ms, ms);
    worst_kb = std::max(worst_kb, peak);
    worst_busy_ms = std::max(worst_busy_ms, after_ms);
  }
  fmt::print("mcp_query_worst_answer_ms: {:.1f}\n", worst_ms);
  fmt::print("mcp_query_worst_busy_after_ms: {:.1f}\n", worst_busy_ms);
  if (peaks) fmt::print("mcp_query_worst_peak_mb: {:.1f}\n", double(worst_kb) / 1024.0);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
