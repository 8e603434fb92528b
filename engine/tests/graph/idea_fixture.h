// Tiny idea.db databases for the word-graph tests, built in memory from SQL.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.h"
#include "engine/graph/idea_graph.h"

namespace graph_test {

using common::sql::Database;
using engine::graph::IdeaGraph;

// The insert helpers below give no column names, so the column order here must match the order in
// which they bind. No foreign key ties a relation to a concept, so a link may name an id that was
// never added.
inline const char* const kConceptsSchema =
    "CREATE TABLE concepts(id TEXT PRIMARY KEY, ja TEXT, reading TEXT, zh TEXT, en TEXT, pos TEXT,"
    " jlpt TEXT, cefr TEXT, category TEXT);"
    "CREATE TABLE relations(a TEXT, type TEXT, b TEXT);";
inline const char* const kEnglishSchema =
    "CREATE TABLE en_words(word TEXT, zh TEXT, pos TEXT, cefr TEXT);"
    "CREATE TABLE en_relations(a TEXT, type TEXT, b TEXT, apos TEXT, bpos TEXT);";
inline const char* const kMetaSchema = "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);";

// The ids of a query's results, in order.
inline std::vector<std::string> ids(const std::vector<engine::graph::Concept>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.id);
  return out;
}

// Designated initialisers must follow the declaration order, so a test writes .zh before .en and
// .pos before .jlpt.
struct Row {
  std::string id, ja, reading, zh, en, pos = "noun";
  std::optional<std::string> jlpt, cefr, category;
};

// Owns the only connection to a private in-memory database, which vanishes with it. Can be moved
// but not copied, so a helper can build one and return it by value.
class IdeaDb {
 public:
  explicit IdeaDb(bool english = true, bool meta = true) {
    db_ = std::move(*Database::open(":memory:"));
    exec(kConceptsSchema);
    // Without these tables en_word and en_relation fail, so pass english = false only for purely
    // Japanese graphs.
    if (english) exec(kEnglishSchema);
    if (meta) exec(kMetaSchema);
  }

  void exec(const std::string& sql) {
    // A failed ASSERT leaves only this helper: the test is marked failed but its next statements
    // still run.
    auto r = db_->exec(sql);
    ASSERT_TRUE(r) << common::error_text(r.error()) << "\n" << sql;
  }
  void add(const Row& r) {
    auto s = *db_->prepare("INSERT INTO concepts VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    ASSERT_TRUE(s.bind_all(r.id, r.ja, r.reading, r.zh, r.en, r.pos, r.jlpt, r.cefr, r.category));
    // A repeated id breaks the primary key and fails here.
    ASSERT_TRUE(s.run());
  }
  void relation(const std::string& a, const std::string& type, const std::string& b) {
    auto s = *db_->prepare("INSERT INTO relations VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(s.bind_all(a, type, b));
    ASSERT_TRUE(s.run());
  }
  void en_word(const std::string& word, const std::string& zh, const std::string& pos,
               std::optional<std::string> cefr = std::nullopt) {
    auto s = *db_->prepare("INSERT INTO en_words VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(s.bind_all(word, zh, pos, cefr));
    ASSERT_TRUE(s.run());
  }
  // Ends are named by word and part of speech, not by id: ("swift", "synonym", "fast", "adj",
  // "adj") makes both ends adjectives.
  void en_relation(const std::string& a, const std::string& type, const std::string& b, const std::string& apos,
                   const std::string& bpos) {
    auto s = *db_->prepare("INSERT INTO en_relations VALUES (?1, ?2, ?3, ?4, ?5)");
    ASSERT_TRUE(s.bind_all(a, type, b, apos, bpos));
    ASSERT_TRUE(s.run());
  }

  common::Result<IdeaGraph> load() { return IdeaGraph::from_connection(*db_); }
  IdeaGraph graph() {
    auto g = load();
    // ASSERT needs a void function, so this records the failure and the caller gets a
    // default-constructed graph.
    EXPECT_TRUE(g) << common::error_text(g.error());
    return g ? std::move(*g) : IdeaGraph{};
  }
  Database& db() { return *db_; }

 private:
  std::unique_ptr<Database> db_;
};

}  // namespace graph_test
