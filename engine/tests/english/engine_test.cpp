// The engine's English and word-graph operations over real files: present, missing and damaged.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "en_fixture.h"
#include "engine/engine.h"
#include "engine/graph/idea_graph.h"

namespace english_test {
namespace {

namespace fs = std::filesystem;
using engine::Engine;

// Checks what the engine answers when its database files are absent, hold plain text, or hold real
// tables. A test first fills its own scratch directory through make_db or junk, then calls open()
// on it and passes the engine to one of the two shared checks, expect_empty or uses_shipped_files.
// Files have to be in place before open(), and the directory is removed after the test.
class EngineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that overlap out of each other's directory.
    dir_ = fs::temp_directory_path() /
           ("kv-english-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers under the same name would make the CREATE TABLE statements in make_db fail.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void make_db(const std::string& name, const std::string& sql) {
    auto db = Database::open((dir_ / name).string());
    ASSERT_TRUE(db);
    auto r = (*db)->exec(sql);
    ASSERT_TRUE(r) << common::error_text(r.error());
  }
  void junk(const std::string& name) {
    std::ofstream(dir_ / name) << "not a database: this file only holds some text, long enough to be read";
  }
  void uses_shipped_files(const std::shared_ptr<Engine>& e);
  std::shared_ptr<Engine> open() {
    // Only two paths are passed; en-audio.db and idea.db are found because the tests put them in
    // the same directory.
    auto e = Engine::open_with(dir_ / "kivomar.db", dir_ / "en-dict.db", std::nullopt);
    EXPECT_TRUE(e) << common::error_text(e.error());
    // ASSERT_ macros need a void function, so a failure is recorded with EXPECT_ and null
    // returned, which callers must test before use.
    return e ? *e : nullptr;
  }
  void expect_empty(const Engine& e) {
    // The result is dereferenced unchecked: without a usable file the lookup still has to succeed,
    // with an empty list rather than an error.
    EXPECT_TRUE(e.lookup_english("saw")->empty());
    EXPECT_TRUE(e.lookup_english_phrases("give up", 0)->empty());
    EXPECT_TRUE(e.english_for_chinese("看", 12)->empty());
    // One dereference opens the result, leaving the optional recording, which must be unset.
    EXPECT_FALSE(*e.english_recording("saw"));
    EXPECT_FALSE(e.idea_word("ja:見る"));
    EXPECT_FALSE(e.idea_random());
    EXPECT_FALSE(e.idea_map("ja:見る", false));
    EXPECT_TRUE(e.idea_search_in("見る", 30, false).empty());
    EXPECT_TRUE(e.japanese_for_chinese("看", 12).empty());
    EXPECT_TRUE(e.japanese_for_english("see", 8).empty());
  }

  fs::path dir_;
};

TEST_F(EngineFiles, MissingFilesGiveEmptyResults) {
  auto e = open();
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->en_dict || e->en_audio || e->idea);
  expect_empty(*e);
  // SQLite by default creates a file it is asked to open, so a plain open would leave an empty
  // database here.
  EXPECT_FALSE(fs::exists(dir_ / "en-dict.db"));  // never created
}

TEST_F(EngineFiles, DamagedFilesGiveEmptyResults) {
  for (const char* name : {"en-dict.db", "en-audio.db", "idea.db"}) junk(name);
  auto e = open();
  ASSERT_TRUE(e);
  expect_empty(*e);
}

TEST_F(EngineFiles, ShippedFilesAreUsed) {
  make_db("en-dict.db", std::string(kEnDictSchema) +
                            "INSERT INTO words VALUES ('saw', NULL, NULL, 'B1', 900, 'n. 鋸子');"
                            "INSERT INTO words VALUES ('see', 'si', '/siː/', 'A1', 50, 'v. 看');"
                            "INSERT INTO words VALUES ('give up', NULL, NULL, NULL, NULL, 'v. 放棄');"
                            "INSERT INTO forms VALUES ('saw', 'see');"
                            "INSERT INTO kivomar_phrases VALUES ('give up');");
  make_db("en-audio.db", std::string(kEnAudioSchema) + "INSERT INTO audio VALUES ('see', x'4944');");
  make_db("idea.db",
          "CREATE TABLE concepts(id TEXT, ja TEXT, reading TEXT, zh TEXT, en TEXT, pos TEXT, jlpt TEXT, cefr TEXT,"
          " category TEXT);"
          "CREATE TABLE relations(a TEXT, type TEXT, b TEXT);"
          "CREATE TABLE meta(key TEXT, value TEXT);"
          "INSERT INTO meta VALUES ('revision', 'r1');"
          "INSERT INTO concepts VALUES ('ja:見る', '見る', 'みる', '看', 'see', 'verb', 'N5', NULL, NULL);"
          "INSERT INTO concepts VALUES ('ja:眺める', '眺める', 'ながめる', '眺望', 'view', 'verb', 'N2', NULL, NULL);"
          "INSERT INTO relations VALUES ('ja:見る', 'synonym', 'ja:眺める');");
  // First as its tables give the graph, then with the graph laid out in the file, as shipped.
  for (bool laid_out : {false, true}) {
    SCOPED_TRACE(laid_out ? "laid out" : "tables");
    if (laid_out) {
      ASSERT_TRUE(engine::graph::IdeaGraph::store_layout(dir_ / "idea.db"));
    }
    // The test keeps no engine between passes, so the second one opens the file afresh and reads
    // the stored layout.
    uses_shipped_files(open());
  }
}

void EngineFiles::uses_shipped_files(const std::shared_ptr<Engine>& e) {
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->idea);
  EXPECT_EQ(e->idea->revision(), "r1");

  auto saw = e->lookup_english("saw");
  ASSERT_TRUE(saw);
  EXPECT_EQ(summary(*saw), (Strings{"saw", "see<saw"}));
  // No concept has "saw" as its English, so the entry takes the node of its base word "see".
  EXPECT_EQ((*saw)[0].idea, "ja:見る");
  EXPECT_EQ((*saw)[1].idea, "ja:見る");

  // Offset 3, counted from 0, falls on the "i" of "give", inside the phrase.
  auto phrases = e->lookup_english_phrases("I give up.", 3);
  ASSERT_TRUE(phrases);
  ASSERT_EQ(phrases->size(), 1u);
  EXPECT_TRUE((*phrases)[0].featured);

  auto glosses = e->english_for_chinese("看", 12);
  ASSERT_TRUE(glosses);
  ASSERT_EQ(glosses->size(), 1u);
  EXPECT_EQ((*glosses)[0].word, "see");
  EXPECT_EQ(**e->english_recording("see"), (std::vector<uint8_t>{'I', 'D'}));

  EXPECT_EQ(e->idea_word("ja:見る")->ja, "見る");
  // Either concept may be drawn, so only the prefix both ids share is checked.
  EXPECT_EQ(e->idea_random()->id.substr(0, 3), "ja:");
  EXPECT_EQ(e->idea_map("ja:見る", false)->rings.at(0).at(0).id, "ja:眺める");
  // The query is the kana reading, which differs from the written form 見る.
  EXPECT_EQ(e->idea_search_in("みる", 30, false).size(), 1u);
  EXPECT_EQ(e->japanese_for_chinese("眺望", 12).at(0).id, "ja:眺める");
  // The concept stores "view", so this match has to ignore case.
  EXPECT_EQ(e->japanese_for_english("VIEW", 8).at(0).id, "ja:眺める");
}

}  // namespace
}  // namespace english_test
