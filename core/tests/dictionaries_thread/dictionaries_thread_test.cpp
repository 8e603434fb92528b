// The shipped dictionaries pass: retired dictionary, imports and the events the user sees.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/system.h"
#include "core/dictionaries_thread.h"
#include "engine/engine.h"
#include "support/test_app.h"
#include "support/yomitan_fixture.h"

namespace fs = std::filesystem;
using kvtest::YomitanArchive;

namespace {

common::Json one_term(const std::string& word) {
  return common::Json::array({common::Json::array({word, "", "", "", 0, common::Json::array({"gloss"}), 1, ""})});
}

class Shipped : public ::testing::Test {
 protected:
  TestApp t;
  fs::path folder = t.dir / "resources" / "dictionaries";

  void SetUp() override {
    fs::create_directories(folder);
    auto engine = engine::Engine::open_with(t.dir / "kivomar.db", t.dir / "en-dict.db", std::nullopt);
    ASSERT_TRUE(engine) << common::error_text(engine.error());
    t.app->engine = *engine;
  }
  void ship(const std::string& file, const std::string& title, const std::string& revision, int banks = 1) {
    YomitanArchive a(title, revision);
    for (int i = 1; i <= banks; ++i) a.bank("term_bank_" + std::to_string(i) + ".json", one_term(title + std::to_string(i)));
    a.write(folder / file);
  }
  // A new start of the application on the same database.
  std::vector<std::string> start() {
    t.clear_events();
    t.app->shipped_notice_sent = false;
    core::import_bundled_dictionaries_from(*t.app, folder);
    return t.events();
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    const auto list = t.app->engine->list_dictionaries().value();
    for (const auto& d : list) out.push_back(d.title);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> without_progress(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (!e.starts_with("import-progress") && e.find("正在匯入字典") == std::string::npos) out.push_back(e);
    return out;
  }
};

const std::string kFirstNotice =
    R"(notify {"body":"第一次啟動會匯入內附的日文字典,約需 30 秒;期間已可查詢。","title":"Kivomar 正在準備字典"})";
const std::string kTooltip = R"(tooltip {"text":"Kivomar v1.0.103 — 英文日文即時辭典"})";

TEST_F(Shipped, FirstStartRemovesTheRetiredDictionaryThenImportsTheWordsFirst) {
  const fs::path user = t.dir / "old.zip";
  YomitanArchive("zh-ja-dict 日中").bank("term_bank_1.json", one_term("日中")).write(user);
  YomitanArchive("zh-ja-dict 日中 2").bank("term_bank_1.json", one_term("x")).write(t.dir / "near.zip");
  ASSERT_TRUE(t.app->engine->import_dictionary(user, nullptr));
  ASSERT_TRUE(t.app->engine->import_dictionary(t.dir / "near.zip", nullptr));
  ship("jitendex-yomitan.zip", "Jitendex", "r1", 2);
  ship("JMnedict.zip", "JMnedict", "r1");
  ship("KANJIDIC_english.zip", "KANJIDIC", "r1");
  ship("unrelated.zip", "Unrelated", "r1");

  const auto events = start();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "dictionaries-changed {}");  // before any import
  EXPECT_EQ(events[1], kFirstNotice);
  EXPECT_EQ(std::count(events.begin(), events.end(), kFirstNotice), 1);
  EXPECT_EQ(without_progress(events),
            (std::vector<std::string>{
                "dictionaries-changed {}", kFirstNotice,
                R"(notify {"body":"已匯入 3 部字典:KANJIDIC、JMnedict、Jitendex","title":"Kivomar 字典已就緒"})",
                "dictionaries-changed {}", kTooltip}));
  // Progress of every bank file of every archive, each followed by its tooltip: the words first,
  // then the names, the kanji last.
  std::vector<std::string> progress;
  for (const auto& e : events)
    if (e.starts_with("import-progress")) progress.push_back(e);
  EXPECT_EQ(progress, (std::vector<std::string>{R"(import-progress {"done":1,"title":"Jitendex","total":2})",
                                                R"(import-progress {"done":2,"title":"Jitendex","total":2})",
                                                R"(import-progress {"done":1,"title":"JMnedict","total":1})",
                                                R"(import-progress {"done":1,"title":"KANJIDIC","total":1})"}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"JMnedict", "Jitendex", "KANJIDIC", "zh-ja-dict 日中 2"}));
  // Their priorities as the table orders them, above the user's dictionary.
  std::vector<std::string> by_priority;
  const auto listed = t.app->engine->list_dictionaries().value();
  for (const auto& d : listed) by_priority.push_back(d.title);
  EXPECT_EQ(by_priority, (std::vector<std::string>{"Jitendex", "JMnedict", "KANJIDIC", "zh-ja-dict 日中 2"}));
  EXPECT_FALSE(t.app->importing_shipped.load());

  // The next start with the same archives: nothing to say.
  EXPECT_EQ(start(), std::vector<std::string>{});

  // One archive with a new revision.
  ship("JMnedict.zip", "JMnedict", "r2");
  EXPECT_EQ(without_progress(start()),
            (std::vector<std::string>{kFirstNotice,
                                      R"(notify {"body":"已匯入 1 部字典:JMnedict","title":"Kivomar 字典已就緒"})",
                                      "dictionaries-changed {}", kTooltip}));
}

TEST_F(Shipped, OnlyTheArchivesPresentAreOffered) {
  ship("JMnedict.zip", "JMnedict", "r1");
  fs::create_directories(folder / "jitendex-yomitan.zip");  // a folder of that name is no archive
  EXPECT_EQ(core::shipped_archives_in(folder), std::vector<fs::path>{folder / "JMnedict.zip"});
  EXPECT_EQ(core::shipped_import_order({folder / "KANJIDIC_english.zip", folder / "JMnedict.zip",
                                        folder / "kivomar-zh.zip"}),
            (std::vector<size_t>{2, 1, 0}));
  EXPECT_EQ(without_progress(start()).size(), 4u);
  EXPECT_EQ(titles(), std::vector<std::string>{"JMnedict"});
}

TEST_F(Shipped, MissingResourcesEndQuietlyButTheRetiredDictionaryStillGoes) {
  YomitanArchive("zh-ja-dict 日中").bank("term_bank_1.json", one_term("日中")).write(t.dir / "old.zip");
  ASSERT_TRUE(t.app->engine->import_dictionary(t.dir / "old.zip", nullptr));
  fs::remove_all(folder);
  EXPECT_EQ(start(), std::vector<std::string>{"dictionaries-changed {}"});
  EXPECT_EQ(titles(), std::vector<std::string>{});

  fs::create_directories(folder);  // a folder without any shipped archive
  EXPECT_EQ(start(), std::vector<std::string>{});
}

TEST_F(Shipped, ABrokenArchiveImportsNothingAndSendsNoCompletionNotice) {
  ASSERT_TRUE(common::write_file_atomic(folder / "JMnedict.zip", "not a zip"));
  EXPECT_EQ(start(), std::vector<std::string>{});
  EXPECT_EQ(titles(), std::vector<std::string>{});
}

TEST_F(Shipped, TheResourcesFolderIsFoundThroughTheResourceLookup) {
  ship("KANJIDIC_english.zip", "KANJIDIC", "r1");
  ::setenv("KIVOMAR_RESOURCES", (t.dir / "resources").c_str(), 1);
  core::import_bundled_dictionaries(*t.app);
  ::unsetenv("KIVOMAR_RESOURCES");
  EXPECT_EQ(titles(), std::vector<std::string>{"KANJIDIC"});
}

}  // namespace
