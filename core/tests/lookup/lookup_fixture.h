// A small engine for the lookup road's tests: a Yomitan dictionary with a few Japanese words and
// one kanji, and a shipped English database with a few words and phrases, all built by code.
// Also a scripted capturer that answers captures from a queue and notes where it was asked.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sqlite.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "support/yomitan_fixture.h"

namespace road_test {

// Table layout and rows for the English database. Only four headwords are in `kivomar_phrases`;
// 'give up on', 'stand by', 'at sea' and 'sea level' are in `words` alone, so tests can tell
// listed phrases, which lead the word's own entries, from unlisted ones, which follow them.
// `forms` maps an inflected form to its base, for example 'gave' to 'give', which is how "gave up"
// can reach 'give up'. Adding a phrase that shares a word with a test sentence can change that
// test's expected entry list.
inline const char* const kEnDictSql =
    "CREATE TABLE words(word TEXT PRIMARY KEY, kk TEXT, ipa TEXT, cefr TEXT, rank INTEGER, translation TEXT);"
    "CREATE TABLE forms(form TEXT, lemma TEXT);"
    "CREATE TABLE sentences(id INTEGER PRIMARY KEY, en TEXT, zh TEXT);"
    "CREATE TABLE word_sentences(word TEXT, sentence INTEGER, position INTEGER);"
    "CREATE TABLE kivomar_phrases(word TEXT PRIMARY KEY);"
    "INSERT INTO words VALUES ('give', NULL, NULL, 'A1', 100, 'v. 給'),"
    " ('up', NULL, NULL, 'A1', 50, 'adv. 向上'),"
    " ('give up', NULL, NULL, NULL, NULL, 'phr. 放棄'),"
    " ('give up on', NULL, NULL, NULL, NULL, 'phr. 對…死心'),"
    " ('quick', NULL, NULL, 'A2', 900, 'adj. 快的'),"
    " ('brown', NULL, NULL, 'A1', 800, 'adj. 棕色的'),"
    " ('well-known', NULL, NULL, 'B1', 3000, 'adj. 著名的'),"
    " ('known', NULL, NULL, 'A2', 700, 'adj. 已知的'),"
    " ('look', NULL, NULL, 'A1', 200, 'v. 看'), ('look up', NULL, NULL, NULL, NULL, 'phr. 查找'),"
    " ('take', NULL, NULL, 'A1', 150, 'v. 拿'), ('take off', NULL, NULL, NULL, NULL, 'phr. 起飛'),"
    " ('off', NULL, NULL, 'A1', 300, 'adv. 離開'), ('pick', NULL, NULL, 'A2', 600, 'v. 挑選'),"
    " ('pick up', NULL, NULL, NULL, NULL, 'phr. 拿起'), ('be', NULL, NULL, 'A1', 10, 'v. 是'),"
    " ('january', NULL, NULL, 'A1', 2000, 'n. 一月'),"
    " ('stand', NULL, NULL, 'A1', 400, 'v. 站'), ('stand by', NULL, NULL, NULL, NULL, 'v. 支持'),"
    " ('sea', NULL, NULL, 'A1', 1200, 'n. 海'), ('at sea', NULL, NULL, NULL, NULL, 'adj. 茫然'),"
    " ('sea level', NULL, NULL, 'B1', NULL, 'n. 海平面');"
    "INSERT INTO forms VALUES ('gave', 'give'), ('looked', 'look'), ('looking', 'look'), ('took', 'take'),"
    " ('picks', 'pick'), ('was', 'be'), ('stood', 'stand');"
    "INSERT INTO kivomar_phrases VALUES ('give up'), ('look up'), ('take off'), ('pick up');";

inline kvtest::YomitanArchive small_japanese() {
  using common::Json;
  // Each row is a Yomitan term: expression, reading, definition tags, deinflection rules, score,
  // glosses, sequence, term tags. The rules field ("v1", "v5") lets an inflected text such as 食べた
  // reach 食べる; the nouns leave it empty.
  Json terms = Json::array({
      Json::array({"食べる", "たべる", "v1", "v1", 10, Json::array({"to eat"}), 1, ""}),
      Json::array({"飲む", "のむ", "v5", "v5", 0, Json::array({"to drink"}), 2, ""}),
      Json::array({"日本", "にほん", "n", "", 0, Json::array({"Japan"}), 3, ""}),
      Json::array({"学生", "がくせい", "n", "", 0, Json::array({"student"}), 4, ""}),
  });
  // 猫 has no term row on purpose: a lookup of it finds no word and falls back to the kanji card,
  // which the tests of "kanji" payloads need.
  Json kanji = Json::array({
      Json::array({"猫", "ビョウ", "ねこ", "jouyou", Json::array({"cat"}), Json::object({{"strokes", "11"}})}),
  });
  kvtest::YomitanArchive archive("Road JA", "r1");
  archive.bank("term_bank_1.json", terms).bank("kanji_bank_1.json", kanji);
  return archive;
}

// The analyser's dictionary (Debian's mecab-ipadic-utf8).
inline const char* const kIpadic = "/var/lib/mecab/dic/ipadic-utf8";

// The engine with the analyser, on a fresh database in a temporary folder.
class SmallEngine {
 public:
  // Builds the English database first, then opens the engine on it, then imports the Japanese
  // archive through the engine. A step that fails throws with its error text, so a test never runs
  // on a half-filled engine.
  explicit SmallEngine(const kvtest::YomitanArchive& japanese = small_japanese()) {
    const auto shipped = dir_.path() / "shipped";
    std::filesystem::create_directories(shipped);
    {
      // The inner scope drops this connection before the engine opens the same file.
      auto db = common::sql::Database::open((shipped / "en-dict.db").string());
      if (!db) throw std::runtime_error(common::error_text(db.error()));
      auto r = (*db)->exec(kEnDictSql);
      if (!r) throw std::runtime_error(common::error_text(r.error()));
    }
    auto e = engine::Engine::open_with(dir_.path() / "data" / "kivomar.db", shipped / "en-dict.db",
                                     std::filesystem::path(kIpadic));
    if (!e) throw std::runtime_error("opening the engine: " + common::error_text(e.error()));
    engine_ = std::move(*e);
    auto imported = engine_->import_dictionary(japanese.write(dir_.path() / "ja.zip"), nullptr);
    if (!imported) throw std::runtime_error("import: " + common::error_text(imported.error()));
  }
  engine::Engine& engine() { return *engine_; }
  std::shared_ptr<engine::Engine> shared() { return engine_; }

 private:
  // Declared before `engine_`, so it is destroyed after this object's reference to the engine. A
  // copy from `shared()` can keep the engine alive longer than the folder object.
  kvtest::TempDir dir_;
  std::shared_ptr<engine::Engine> engine_;
};

// A reply with text read at the cursor.
inline core::CaptureResult hit(std::string text, uint64_t cursor, std::string source = "accessibility",
                               std::optional<core::LineRect> rect = core::LineRect{10, 20, 300, 24}) {
  core::CaptureResult r;
  r.ok = true;
  r.text = std::move(text);
  r.cursor_offset = cursor;
  r.source = std::move(source);
  r.line_rect = rect;
  return r;
}

// A capture that was answered but read nothing: a successful Result holding `ok = false`, unlike
// `common::fail`, where the capture itself failed. Pass `std::nullopt` for a reply that gives no
// reason.
inline core::CaptureResult miss(std::optional<std::string> reason = "noText") {
  core::CaptureResult r;
  r.ok = false;
  r.error = "ax: nothing | ocr: no text near cursor";
  r.reason = std::move(reason);
  return r;
}

// Answers captures from a script; with the script empty, every capture reads `fallback`.
class ScriptedCapturer : public core::Capturer {
 public:
  struct Call {
    int32_t x, y;
    common::Instant at;  // on the clock given, when there is one
  };
  // Held by shared pointer because the loop owns and destroys the capturer, while the test still
  // reads the calls and flags afterwards. Lock `mutex` when a loop step may be running on another
  // thread.
  struct Shared {
    std::mutex mutex;
    std::deque<common::Result<core::CaptureResult>> script;
    std::optional<core::CaptureResult> fallback;
    // Captures that wait for text recognition to load (told so before they answer), by call number.
    std::set<size_t> loading;
    std::optional<core::RecognitionTrouble> trouble;
    std::vector<Call> calls;
    int prestarts = 0;
    bool destroyed = false;
  };

  ScriptedCapturer(std::shared_ptr<Shared> shared, std::shared_ptr<common::Clock> clock = nullptr)
      : shared_(std::move(shared)), clock_(std::move(clock)) {}
  ~ScriptedCapturer() override {
    std::lock_guard g(shared_->mutex);
    shared_->destroyed = true;
  }
  void prestart() override {
    std::lock_guard g(shared_->mutex);
    ++shared_->prestarts;
  }
  common::Result<core::CaptureResult> capture_at(int32_t x, int32_t y, const core::LoadWait& loading) override {
    // Held until the return, also while `loading` runs, so that callback must not call this
    // capturer or lock the same mutex: std::mutex is not recursive.
    std::lock_guard g(shared_->mutex);
    shared_->calls.push_back({x, y, clock_ ? clock_->now() : common::Instant{}});
    // The call was just added, so its number is size - 1: `{0}` marks the first capture. Clearing
    // `calls` starts the numbering again.
    if (shared_->loading.count(shared_->calls.size() - 1) && loading) loading();
    if (!shared_->script.empty()) {
      auto r = std::move(shared_->script.front());
      shared_->script.pop_front();
      return r;
    }
    // Returned as a copy, so it answers any number of captures, and a test may change it between
    // two of them.
    if (shared_->fallback) return *shared_->fallback;
    return common::fail("no scripted reply");
  }
  std::optional<core::RecognitionTrouble> recognition_trouble() const override {
    std::lock_guard g(shared_->mutex);
    return shared_->trouble;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<common::Clock> clock_;
};

}  // namespace road_test
