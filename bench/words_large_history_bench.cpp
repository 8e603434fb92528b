// The words window on a history of 1,000,000 words in 200 folders, on the real engine: a watchdog
// on the main thread's event loop while the pane opens, searches and exports the whole history to
// a CSV file, and the process's peak memory during the export.
//
//   words_large_history_words          words in the history (each folder holds 500 of them)
//   words_large_open_ms                opening the pane until its list shows
//   words_large_search_rare_ms         a search that matches few words, until its list shows
//   words_large_search_common_ms       a search that matches many, sorted by count
//   words_large_export_s               the whole history to the file, from the button's click
//   words_large_longest_block_ms       the longest time the event loop did not turn during the
//                                      searches and the export in the list (the watchdog's longest
//                                      wait)
//   words_large_search_longest_block_ms  the same during the searches alone
//   words_large_export_longest_block_ms  and during the export alone
//   words_large_rings_search_ms        a search in the rings view, until its rings show
//   words_large_rings_longest_block_ms the longest wait during it: the rings choose how many rings
//                                      they can draw on the main thread, which takes as long for a
//                                      few hundred words as for a million
//   words_large_export_peak_mb         the process's peak resident memory during the export
//   words_large_rss_before_export_mb   its resident memory just before
//
// The history file is written directly before the engine starts (in a private data folder; the
// first start imports the shipped dictionaries, which the bench waits for). The watchdog thread
// posts a call to the main thread every 5 ms and waits for it to run: the wait is how long the
// event loop was held up. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <sqlite3.h>

#include "common/system.h"
#include "engine/history/history.h"
#include "frontend_bench.h"
#include "toolkit/Fonts.h"
#include "words/HistoryPane.h"
#include "words/WordsServices.h"
#include "words/WordsWindow.h"

namespace {

constexpr int kWords = 1'000'000;
constexpr int kFolders = 200;
constexpr int kWordsPerFolder = 500;

using frontend_bench::msSince;

// One of `n` characters from `first` on, as UTF-8.
std::string character(std::mt19937& random, char32_t first, int n) {
  const char32_t c = first + static_cast<char32_t>(random() % static_cast<unsigned>(n));
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// Writes the history: words of three kinds (Japanese, kanji, English) with glosses, contexts and
// an example each, one lookup a minute back from now, and the folders with their words.
bool writeHistory(const std::filesystem::path& file) {
  {
    auto history = engine::history::History::open(file);
    if (!history) {
      std::fprintf(stderr, "words_large_history_bench: %s\n", common::error_text(history.error()).c_str());
      return false;
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO history (lang, word, reading, gloss, context, level, count, first_at, last_at, "
                     "examples) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                     -1, &insert, nullptr);
  static const char* const english[] = {"time", "person", "year", "way", "day", "thing", "world", "life", "hand",
                                        "part", "child", "eye", "place", "work", "week", "case", "point", "number",
                                        "group", "problem", "fact", "good", "new", "first", "last", "long", "great",
                                        "little", "own", "other", "old", "right", "big", "high", "small", "large"};
  std::mt19937 random(7);
  const auto pick = [&] { return std::string(english[random() % std::size(english)]); };
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  for (int i = kWords - 1; i >= 0; --i) {  // oldest first, as a history grows
    std::string lang, word, reading, gloss;
    if (i % 3 == 2) {
      lang = "en";
      word = pick() + pick() + std::to_string(i);
      reading = "ˋ" + word.substr(0, 6);
      gloss = "n. ";
      for (int k = 0; k < 4; ++k) gloss += (k ? "；" : "") + character(random, 0x4E00, 3000) + character(random, 0x4E00, 3000);
    } else {
      lang = i % 11 ? "ja" : "kanji";
      for (int k = 0, n = 1 + static_cast<int>(random() % 3); k < n; ++k) word += character(random, 0x4E00, 3000);
      word += std::to_string(i);
      for (int k = 0, n = 2 + static_cast<int>(random() % 5); k < n; ++k) reading += character(random, 0x3042, 82);
      for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n; ++k) gloss += (k ? "; " : "") + pick() + " " + pick();
    }
    std::string context;
    for (int k = 0; k < 40; ++k) context += character(random, 0x3042, 82);
    const std::string examples = R"([{"text":")" + context.substr(0, 60) + R"(","translation":"an example","keyword":")" +
                                 word + R"("}])";
    const int64_t last = now - int64_t{i} * 60;
    sqlite3_bind_text(insert, 1, lang.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, word.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, reading.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, gloss.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, context.c_str(), -1, SQLITE_TRANSIENT);
    if (i % 4 == 0) {
      sqlite3_bind_text(insert, 6, "N4", -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_null(insert, 6);
    }
    sqlite3_bind_int64(insert, 7, 1 + i % 9);
    sqlite3_bind_int64(insert, 8, last - 86400);
    sqlite3_bind_int64(insert, 9, last);
    sqlite3_bind_text(insert, 10, examples.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      std::fprintf(stderr, "words_large_history_bench: %s\n", sqlite3_errmsg(db));
      return false;
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const std::string folders =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kFolders) +
      ") INSERT INTO folders (id, uid, name, created_at, updated_at) SELECT i, 'folder-' || i, '資料夾 ' || i, " +
      std::to_string(now) + " - i, " + std::to_string(now) + " - i FROM n;" +
      "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at) "
      "SELECT 1 + id % " + std::to_string(kFolders) + ", lang, word, reading, " + std::to_string(now) + ", " +
      std::to_string(now) + " FROM history WHERE id % " + std::to_string(kWords / (kFolders * kWordsPerFolder)) +
      " = 0;";
  char* error = nullptr;
  if (sqlite3_exec(db, (folders + "COMMIT").c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "words_large_history_bench: %s\n", error ? error : "?");
    return false;
  }
  sqlite3_close(db);
  return true;
}

// The process's resident memory now and at its peak, in MB (/proc/self/status).
double statusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  }
  return 0;
}

// Starts counting the peak resident memory anew from now.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Posts a call to the main thread every 5 ms and keeps the longest wait for it.
class Watchdog {
 public:
  explicit Watchdog(QObject* mainThreadObject) : target_(mainThreadObject) {
    thread_ = std::thread([this] { run(); });
  }
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  double longestMs() const { return longest_.load(); }
  void reset() { longest_ = 0; }

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    while (!stop_) {
      auto answered = std::make_shared<std::atomic<bool>>(false);
      const auto posted = clock::now();
      QMetaObject::invokeMethod(target_, [answered] { *answered = true; }, Qt::QueuedConnection);
      while (!*answered && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(200));
      const double waited = std::chrono::duration<double, std::milli>(clock::now() - posted).count();
      if (*answered && waited > longest_) longest_ = waited;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  QObject* target_;
  std::atomic<bool> stop_ = false;
  std::atomic<double> longest_ = 0;
  std::thread thread_;
};

// Runs the event loop until `done` holds.
template <class Done>
void spinUntil(Done done) {
  while (!done()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  frontend_bench::usePrivateHome(home);
  auto dataDir = common::data_dir();
  if (!dataDir) return 1;
  std::filesystem::create_directories(*dataDir);
  if (!writeHistory(*dataDir / "history.db")) return 1;

  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  if (!frontend_bench::startShippedEngine("words_large_history_bench")) return 1;
  std::printf("words_large_history_words: %d\n", kWords);

  using kivomar::words::HistoryWindowController;
  const QString csv = QDir(home.path()).filePath("history.csv");
  kivomar::words::wordsServices().savePanel = [csv](QWidget*, const QString&, const QString&) -> std::optional<QString> {
    return csv;
  };
  QObject beat;
  Watchdog watchdog(&beat);

  QElapsedTimer t;
  t.start();
  HistoryWindowController& pane = HistoryWindowController::shared();
  pane.show();
  spinUntil([&] { return !pane.reloading(); });
  std::printf("words_large_open_ms: %.0f\n", msSince(t));
  watchdog.reset();  // from here on: searching and exporting

  auto search = [&](const QString& text) {
    QElapsedTimer s;
    s.start();
    pane.search()->setText(text);
    pane.search()->report();
    spinUntil([&] { return !pane.reloading(); });
    return msSince(s);
  };
  std::printf("words_large_search_rare_ms: %.0f\n", search(QStringLiteral("zzq")));
  pane.sort()->choose(1);
  spinUntil([&] { return !pane.reloading(); });
  std::printf("words_large_search_common_ms: %.0f\n", search(QStringLiteral("time")));
  (void)search(QString());
  const double searchBlock = watchdog.longestMs();
  // The rings view: a search there lays the rings out anew on the main thread.
  pane.viewSwitch()->setSelectedSegment(1);
  pane.viewModeChanged();
  spinUntil([&] { return !pane.reloading(); });
  watchdog.reset();
  const double ringsSearch = search(QStringLiteral("time"));
  const double ringsBlock = watchdog.longestMs();
  pane.viewSwitch()->setSelectedSegment(0);
  pane.viewModeChanged();
  (void)search(QString());
  watchdog.reset();

  std::printf("words_large_rss_before_export_mb: %.0f\n", statusMb("VmRSS:"));
  resetPeakMemory();
  t.restart();
  pane.exportButton()->click();
  spinUntil([&] { return !pane.exporting(); });
  const double exportSeconds = msSince(t) / 1000;
  const double peak = statusMb("VmHWM:");
  std::printf("words_large_export_s: %.1f\n", exportSeconds);
  const double exportBlock = watchdog.longestMs();
  std::printf("words_large_longest_block_ms: %.0f\n", std::max(searchBlock, exportBlock));
  std::printf("words_large_search_longest_block_ms: %.0f\n", searchBlock);
  std::printf("words_large_export_longest_block_ms: %.0f\n", exportBlock);
  std::printf("words_large_rings_search_ms: %.0f\n", ringsSearch);
  std::printf("words_large_rings_longest_block_ms: %.0f\n", ringsBlock);
  std::printf("words_large_export_peak_mb: %.0f\n", peak);
  std::fprintf(stderr, "%s\n", pane.status()->text().toUtf8().constData());
  const bool written = pane.status()->text().startsWith(QStringLiteral("已匯出 %1 ").arg(kWords));
  QFile::remove(csv);
  kivomar::words::wordsServices().savePanel = nullptr;
  return written ? 0 : 1;
}
