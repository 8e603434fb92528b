// How a long study history weighs on the program, measured beside a short one in the same run: two
// homes on the shipped resources, one with a history of 10,000 words (200 pinned, 200 folders of 5
// words) and one of 1,000,000 words (20,000 pinned, 200 folders of 500 words), both made by code
// (bench/large_history.h).
//
//   history_scale_call_app_version_{small,large}_ms, _ratio
//   history_scale_call_list_history_{small,large}_ms, _ratio
//   history_scale_call_sidebar_words_{small,large}_ms, _ratio
//                              the whole process of `kivomar --call METHOD` ({} as its argument for
//                              the two lists), from its start to its end, in each home; the median
//                              of the rounds, the calls of the two homes taking turns; the ratio is
//                              the long history's time over the short one's
//   history_scale_sidebar_pinned_large, history_scale_sidebar_words_large
//                              the pinned words and all the words of the long history's side list
//                              (every pinned word, then the newest 5000 others)
//   history_scale_folders_{small,large}_ms, history_scale_totals_{small,large}_ms
//                              of "list_history", the two reads whose work grows with the history:
//                              the folders with the number of their live words (one look-up of a
//                              word's key per member word) and the totals (every live word's
//                              lookups summed), on the engine's History in this process (medians)
//   history_scale_page_{small,large}_ms, history_scale_page_one_connection_{small,large}_ms, _ratio
//                              the words window's page of "list_history" (5,000 newest words, the
//                              folders of each, the totals, the folders), its totals and folders
//                              read on connections of their own beside the page; the same reads one
//                              after the other on the History's one connection; the first over the
//                              second (medians)
//   history_scale_search_open_longest_block_ms
//                              the popup opened as a search box on the long history, on the real
//                              engine in this process: the longest time the main thread's event
//                              loop did not turn while the box opened and its side list came in
//                              (bench/event_loop_watchdog.h), over the openings
//   history_scale_search_open_ms, history_scale_search_side_list_ms
//                              opening the box, and until its side list is in the column (medians)
//
// KIVOMAR_BENCH_ROUNDS sets the number of rounds (default 9). The homes are made in the temporary
// folder with runtime folders of their own, so a running Kivomar is not disturbed; the first call
// imports the shipped dictionaries once (some ten seconds), which the other home then copies.
// Writing the long history takes some seconds too; neither is timed. The popup runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/EventDispatcher.h"
#include "common/error.h"
#include "common/json.h"
#include "common/system.h"
#include "core/kv.h"
#include "engine/history/history.h"
#include "event_loop_watchdog.h"
#include "frontend_bench.h"
#include "large_history.h"
#include "popup/PopupController.h"
#include "popup/PopupSeams.h"
#include "popup/SideColumn.h"
#include "program_run.h"
#include "stats.h"
#include "toolkit/Fonts.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBench = "history_scale_bench";
// The most words a history list returns (as the application asks).
constexpr int64_t kListLimit = 5000;

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", kBench, why.c_str());
  std::exit(1);
}

struct Home {
  const char* name;
  fs::path dir;
  bench::HistoryShape shape;
};

// Runs `kivomar --call` with `args` in `home` on the shipped resources, without its log; the
// outcome and the whole process's time in ms.
std::pair<kvtest::ProgramOutcome, double> call(const fs::path& home, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"--call"};
  argv.insert(argv.end(), args.begin(), args.end());
  const kvtest::ProgramEnv env = {{"KIVOMAR_RESOURCES", common::resources_dir().string()}, {"KIVOMAR_LOG", "off"}};
  const auto t0 = bench::Clock::now();
  kvtest::ProgramOutcome outcome = kvtest::runProgram(home, argv, env);
  return {std::move(outcome), bench::ms_since(t0)};
}

// The side list of the home's history: (pinned words, all words).
std::pair<size_t, size_t> sideList(const fs::path& home) {
  auto [run, ms] = call(home, {"sidebar_words", "{}"});
  auto reply = common::parse_json_value(run.out);
  if (run.status != 0 || !reply || !reply->contains("items")) die("--call sidebar_words failed: " + run.out.substr(0, 200));
  size_t pinned = 0;
  for (const auto& item : (*reply)["items"]) pinned += item.value("pinned", false) ? 1 : 0;
  return {pinned, (*reply)["items"].size()};
}

// The popup opened as a search box again and again on the engine of `home`, in this process, with
// a watchdog on the event loop; then removes `scratch` and ends the process.
[[noreturn]] void measureSearchBox(int argc, char** argv, const fs::path& home, const fs::path& scratch) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  setenv("KIVOMAR_RESOURCES", common::resources_dir().c_str(), 1);
  setenv("KIVOMAR_LOG", "error", 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  kivomar::popup::popupEngine() = {[] { kv_popup_hidden(); },
                                   [](double x, double y, double w, double h) { kv_set_popup_frame(x, y, w, h); }};
  if (!frontend_bench::startShippedEngine(kBench)) std::exit(1);
  kivomar::popup::installPopupHooks();
  kivomar::installEngineEventForwarder();
  kivomar::popup::PopupController& popup = kivomar::popup::PopupController::shared();
  popup.warmUp();
  // The start's own work (the history's backfill, the first sync check) is over before measuring.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();

  QObject beat;
  bench::Watchdog watchdog(&beat);
  std::vector<double> open, sideList;
  double longest = 0;
  for (int i = 0; i < 10; ++i) {
    popup.side()->items.clear();
    watchdog.reset();
    QElapsedTimer t;
    t.start();
    popup.openSearchMode();
    open.push_back(frontend_bench::msSince(t));
    bench::spinUntil([&] { return !popup.side()->items.isEmpty() || t.elapsed() > 60'000; });
    if (popup.side()->items.isEmpty()) die("the side list never came");
    sideList.push_back(frontend_bench::msSince(t));
    // A few turns more, as the box stays open.
    QElapsedTimer after;
    after.start();
    bench::spinUntil([&] { return after.elapsed() > 50; });
    popup.openSearchMode();  // a second opening closes the box
    QCoreApplication::processEvents();
    longest = std::max(longest, watchdog.longestMs());
  }
  std::printf("history_scale_search_open_longest_block_ms: %.0f\n", longest);
  std::printf("history_scale_search_open_ms: %.1f\n", bench::median(open));
  std::printf("history_scale_search_side_list_ms: %.0f\n", bench::median(sideList));
  std::fflush(stdout);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  std::_Exit(0);  // the engine's threads are never joined
}

}  // namespace

int main(int argc, char** argv) {
  const char* rounds_env = std::getenv("KIVOMAR_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_env ? std::atoi(rounds_env) : 9);

  std::string tmpl = (fs::temp_directory_path() / "kivomar-history-scale-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  const fs::path dir = tmpl;
  Home homes[] = {{"small", dir / "small", {10'000, 200, 5, 200}}, {"large", dir / "large", {1'000'000, 200, 500, 20'000}}};

  // The first start imports the shipped dictionaries; the other home takes a copy of its data.
  kvtest::prepareProgramHome(homes[0].dir);
  if (call(homes[0].dir, {"app_version"}).first.status != 0) die("the first call failed");
  kvtest::prepareProgramHome(homes[1].dir);
  const fs::path data0 = kvtest::programDataDir(homes[0].dir);
  fs::copy(data0, kvtest::programDataDir(homes[1].dir), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const Home& home : homes) {
    const fs::path data = kvtest::programDataDir(home.dir);
    for (const char* file : {"history.db", "history.db-wal", "history.db-shm"}) fs::remove(data / file);
    if (!bench::writeHistory(data / "history.db", home.shape, kBench)) die("writing the history failed");
    // One start first, so both homes are read from the page cache.
    if (call(home.dir, {"app_version"}).first.status != 0) die("--call app_version failed");
  }

  const std::pair<const char*, std::vector<std::string>> methods[] = {
      {"app_version", {"app_version"}}, {"list_history", {"list_history", "{}"}}, {"sidebar_words", {"sidebar_words", "{}"}}};
  for (const auto& [name, args] : methods) {
    std::vector<double> times[2];
    for (int r = 0; r < rounds; ++r) {
      for (int h = 0; h < 2; ++h) {
        auto [run, ms] = call(homes[h].dir, args);
        if (run.status != 0) die(std::string("--call ") + name + " failed: " + run.out.substr(0, 200));
        times[h].push_back(ms);
      }
    }
    const double small = bench::median(times[0]), large = bench::median(times[1]);
    std::printf("history_scale_call_%s_small_ms: %.0f\n", name, small);
    std::printf("history_scale_call_%s_large_ms: %.0f\n", name, large);
    std::printf("history_scale_call_%s_ratio: %.2f\n", name, large / small);
    std::fflush(stdout);
  }
  for (const Home& home : homes) {
    auto history = engine::history::History::open(kvtest::programDataDir(home.dir) / "history.db");
    if (!history) die(common::error_text(history.error()));
    engine::history::History& h = **history;
    std::vector<double> folders, totals, page, serial;
    for (int r = 0; r < rounds; ++r) {
      auto t0 = bench::Clock::now();
      if (!h.folders()) die("History::folders failed");
      folders.push_back(bench::ms_since(t0));
      t0 = bench::Clock::now();
      if (!h.totals()) die("History::totals failed");
      totals.push_back(bench::ms_since(t0));
      t0 = bench::Clock::now();
      if (!h.page(std::nullopt, "", std::nullopt, false, kListLimit)) die("History::page failed");
      page.push_back(bench::ms_since(t0));
      // The same reads one after the other on the one connection.
      t0 = bench::Clock::now();
      auto items = h.list("", std::nullopt, false, kListLimit);
      if (!items) die("History::list failed");
      std::vector<int64_t> ids;
      for (const auto& item : *items) ids.push_back(item.id);
      if (!h.folder_memberships(ids) || !h.totals() || !h.folders()) die("the reads of a page failed");
      serial.push_back(bench::ms_since(t0));
    }
    std::printf("history_scale_folders_%s_ms: %.0f\n", home.name, bench::median(folders));
    std::printf("history_scale_totals_%s_ms: %.0f\n", home.name, bench::median(totals));
    std::printf("history_scale_page_%s_ms: %.0f\n", home.name, bench::median(page));
    std::printf("history_scale_page_one_connection_%s_ms: %.0f\n", home.name, bench::median(serial));
    std::printf("history_scale_page_%s_ratio: %.2f\n", home.name, bench::median(page) / bench::median(serial));
  }
  const auto [pinned, words] = sideList(homes[1].dir);
  std::printf("history_scale_sidebar_pinned_large: %zu\n", pinned);
  std::printf("history_scale_sidebar_words_large: %zu\n", words);
  std::fflush(stdout);

  measureSearchBox(argc, argv, homes[1].dir, dir);
}
