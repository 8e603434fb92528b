// An Engine on a fresh dictionary database, optionally with the real analyser (Debian's IPADIC)
// and with shipped read-only databases (jlpt.db, en-dict.db) written before it opens. Rows are
// added with plain SQL through the engine's own connection, so each test states exactly what the
// database holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/sqlite.h"
#include "engine/engine.h"
#include "support/yomitan_fixture.h"

namespace ja_test {

inline const char* const kIpadic = "/var/lib/mecab/dic/ipadic-utf8";

// A database file with `sql` executed in it (for the shipped databases).
inline void write_db(const std::filesystem::path& path, const std::string& sql) {
  auto db = common::sql::Database::open(path.string());
  ASSERT_TRUE(db) << common::error_text(db.error());
  auto r = (*db)->exec(sql);
  ASSERT_TRUE(r) << common::error_text(r.error()) << "\n" << sql;
}

class LookupDb {
 public:
  // `shipped` may write files into the folder where jlpt.db and en-dict.db are looked for.
  explicit LookupDb(bool analyzer = false,
                    const std::function<void(const std::filesystem::path&)>& shipped = {}) {
    const auto folder = dir_.path() / "shipped";
    std::filesystem::create_directories(folder);
    if (shipped) shipped(folder);
    std::optional<std::filesystem::path> ipadic;
    if (analyzer) ipadic = std::filesystem::path(kIpadic);
    auto e = engine::Engine::open_with(dir_.path() / "data" / "kivomar.db", folder / "en-dict.db", ipadic);
    if (!e) throw std::runtime_error("opening the engine: " + common::error_text(e.error()));
    engine_ = std::move(*e);
    if (analyzer && !engine_->segmenter) ADD_FAILURE() << "no analyser (is mecab-ipadic-utf8 installed?)";
  }

  engine::Engine& engine() { return *engine_; }
  std::shared_ptr<engine::Engine> shared() { return engine_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  void exec(const std::string& sql) {
    auto conn = engine_->db->lock();
    auto r = conn->exec(sql);
    ASSERT_TRUE(r) << common::error_text(r.error()) << "\n" << sql;
  }

  // Adds a dictionary and reloads the enabled list; returns its id.
  int64_t dict(const std::string& title, int64_t priority, bool enabled = true) {
    int64_t id = 0;
    {
      auto conn = engine_->db->lock();
      auto s = conn->prepare("INSERT INTO dictionaries(title, priority, enabled) VALUES (?1, ?2, ?3)");
      EXPECT_TRUE(s && s->bind_all(title, priority, enabled ? 1 : 0) && s->run());
      id = conn->last_insert_rowid();
    }
    auto reloaded = engine_->reload_dictionaries();
    EXPECT_TRUE(reloaded) << common::error_text(reloaded.error());
    return id;
  }

  struct Term {
    std::string expression, reading;
    std::string rules = "";
    int64_t score = 0;
    std::string glossary = "[\"gloss\"]";
    std::optional<std::string> def_tags;
  };
  void term(int64_t dict, const Term& t) {
    auto conn = engine_->db->lock();
    auto s = conn->prepare(
        "INSERT INTO terms(dict, expression, reading, def_tags, rules, score, glossary) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    ASSERT_TRUE(s);
    auto r = s->bind_all(dict, t.expression, t.reading, t.def_tags, t.rules, t.score, t.glossary);
    ASSERT_TRUE(r && s->run());
  }
  void meta(int64_t dict, const std::string& expression, const std::string& mode, const std::string& data) {
    auto conn = engine_->db->lock();
    auto s = conn->prepare("INSERT INTO term_meta(dict, expression, mode, data) VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(s && s->bind_all(dict, expression, mode, data) && s->run());
  }
  void tag(int64_t dict, const std::string& name, const std::string& category, const std::string& notes) {
    auto conn = engine_->db->lock();
    auto s = conn->prepare("INSERT INTO tags(dict, name, category, notes) VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(s && s->bind_all(dict, name, category, notes) && s->run());
  }

  common::Result<engine::import::ImportSummary> import(const kvtest::YomitanArchive& archive) {
    const auto path = archive.write(dir_.path() / ("archive-" + std::to_string(++archives_) + ".zip"));
    return engine_->import_dictionary(path, nullptr);
  }

 private:
  kvtest::TempDir dir_;
  std::shared_ptr<engine::Engine> engine_;
  int archives_ = 0;
};

}  // namespace ja_test
