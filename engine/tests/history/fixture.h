// Small helpers for the history store tests: a private folder, a manual clock, and raw SQL peeks
// at the database behind a History.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "common/sqlite.h"
#include "engine/history/history.h"

namespace history_test {

namespace fs = std::filesystem;
using engine::history::History;

constexpr int64_t kT0 = 1'700'000'000;  // a fixed "now" in Unix seconds

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("kv-history-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::shared_ptr<common::ManualClock> clock_at(int64_t seconds) {
  return std::make_shared<common::ManualClock>(seconds * 1000);
}

inline std::shared_ptr<History> open_ok(const fs::path& path, std::shared_ptr<common::Clock> clock) {
  auto h = History::open(path, std::move(clock));
  if (!h) ADD_FAILURE() << "open failed: " << common::error_text(h.error());
  return h ? *h : nullptr;
}

// A connection of the test's own on the History's file, standing for another program: fixtures
// are written and rows read beside the History, never through it.
inline std::unique_ptr<common::sql::Database> connect(const fs::path& file) {
  auto db = common::sql::Database::open(file.string());
  if (!db) throw std::runtime_error(common::error_text(db.error()));
  return std::move(*db);
}

// Runs SQL on the History's file.
inline void exec(const History& h, const std::string& sql) {
  auto r = connect(h.path())->exec(sql);
  ASSERT_TRUE(r) << sql << ": " << common::error_text(r.error());
}

// The first column of the first row as an integer (-999 for NULL, -1000 when no row).
inline int64_t scalar(const History& h, const std::string& sql) {
  auto db = connect(h.path());
  auto stmt = db->prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  if (!stmt) return -1001;
  auto row = stmt->step();
  EXPECT_TRUE(row) << sql << ": " << common::error_text(row.error());
  if (!row || !*row) return -1000;
  if (stmt->is_null(0)) return -999;
  return stmt->int64(0).value_or(-1002);
}

inline std::string text(const History& h, const std::string& sql) {
  auto db = connect(h.path());
  auto stmt = db->prepare(sql);
  if (!stmt || !stmt->step().value_or(false) || stmt->is_null(0)) return "<none>";
  return stmt->text(0).value_or("<not text>");
}

inline engine::history::LookupRecord rec(std::string word, std::string reading = "", std::string gloss = "",
                                         std::string lang = "ja") {
  engine::history::LookupRecord r;
  r.lang = std::move(lang);
  r.word = std::move(word);
  r.reading = std::move(reading);
  r.gloss = std::move(gloss);
  return r;
}

// A History on a fresh file in a fresh folder, with a manual clock at kT0.
struct Fixture : ::testing::Test {
  TempDir dir;
  std::shared_ptr<common::ManualClock> clock = clock_at(kT0);
  std::shared_ptr<History> h = open_ok(dir / "history.db", clock);

  int64_t q(const std::string& sql) { return scalar(*h, sql); }
  void sql(const std::string& s) { exec(*h, s); }
  int64_t id_of(const std::string& word) {
    return q("SELECT id FROM history WHERE word = '" + word + "'");
  }
};

}  // namespace history_test
