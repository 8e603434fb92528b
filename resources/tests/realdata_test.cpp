// The real-data tier: the dictionaries the build generates from open data, imported into a fresh
// dictionary database through the engine and looked up the way the popup looks them up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/system.h"
#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/import/yomitan.h"

namespace {

namespace fs = std::filesystem;

fs::path resources() { return common::resources_dir(); }

// One engine for the whole file: a fresh database in a temporary folder with the EDICT and
// KANJIDIC archives imported once.
class RealData : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "kivomar-realdata-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto opened = engine::Engine::open(dir_ / "kivomar.db", resources() / "en-dict.db");
    ASSERT_TRUE(opened.has_value()) << common::error_text(opened.error());
    engine_ = *opened;
    for (const char* file : {"jitendex-yomitan.zip", "KANJIDIC_english.zip"}) {
      auto summary = engine_->import_dictionary(resources() / "dictionaries" / file, {});
      ASSERT_TRUE(summary.has_value()) << file << ": " << common::error_text(summary.error());
      summaries_.push_back(*summary);
    }
  }
  static void TearDownTestSuite() {
    engine_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void SetUp() override {
    if (!engine_ || summaries_.size() != 2) GTEST_SKIP() << "the engine or the import failed (see above)";
  }

  static inline fs::path dir_;
  static inline std::shared_ptr<engine::Engine> engine_;
  static inline std::vector<engine::import::ImportSummary> summaries_;
};

TEST_F(RealData, ArchivesImportWithTheirTitlesAndCounts) {
  EXPECT_EQ(summaries_[0].title, "EDICT (Japanese-English)");
  EXPECT_GT(summaries_[0].term_count, 150000u);
  EXPECT_GT(summaries_[0].tag_count, 50u);
  EXPECT_EQ(summaries_[1].title, "KANJIDIC (English)");
  EXPECT_EQ(summaries_[1].kanji_count, 6355u);
  auto list = engine_->list_dictionaries();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  for (const auto& d : *list) EXPECT_TRUE(d.enabled) << d.title;
}

// English words in inflected or derived forms reach their headword through en-dict.db.
TEST_F(RealData, EnglishInflectedWordsFindTheirBaseWord) {
  struct Case {
    const char* query;
    const char* base;          // an entry with this word and baseOf = query
    const char* first_line;    // that entry's first translation line starts with this
  };
  const std::vector<Case> cases = {
      {"went", "go", "v. "},
      {"studies", "study", "n. "},
      {"better", "good", "adj. "},
      {"children", "child", "n. "},
      {"ran", "run", "v. "},
      {"running", "run", "v. "},
      {"stopped", "stop", "v. "},
      {"mice", "mouse", "n. "},
      {"happier", "happy", "adj. "},
      {"taught", "teach", "v. "},
      {"geese", "goose", "n. "},
      {"wrote", "write", "v. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto entries = engine_->lookup_english(c.query);
    ASSERT_TRUE(entries.has_value()) << common::error_text(entries.error());
    ASSERT_FALSE(entries->empty());
    bool found = false;
    for (const auto& e : *entries) {
      if (e.word == c.base && e.base_of == std::string(c.query)) {
        found = true;
        ASSERT_FALSE(e.translation.empty());
        EXPECT_TRUE(e.translation.front().starts_with(c.first_line)) << e.translation.front();
      }
    }
    EXPECT_TRUE(found) << "first entry: " << entries->front().word;
  }
}

TEST_F(RealData, EnglishHeadwordHasDefinitionsAndUsageExamples) {
  auto entries = engine_->lookup_english("go");
  ASSERT_TRUE(entries.has_value());
  ASSERT_FALSE(entries->empty());
  const auto& go = entries->front();
  EXPECT_EQ(go.word, "go");
  EXPECT_FALSE(go.base_of.has_value());
  EXPECT_TRUE(go.translation.front().starts_with("v. change location")) << go.translation.front();
  EXPECT_FALSE(go.kk.has_value());
  EXPECT_FALSE(go.cefr.has_value());
  ASSERT_FALSE(go.sentences.empty());
  for (const auto& s : go.sentences) {
    EXPECT_FALSE(s.en.empty());
    EXPECT_TRUE(s.zh.empty());  // WordNet's examples come without a translation
  }
}

}  // namespace
