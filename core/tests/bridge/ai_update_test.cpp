// The AI-connection methods against changes made in history.db by another connection, the update
// methods that need no signed release, and the notice files.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "bridge_fixture.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "engine/history/history.h"

namespace {

using namespace bridge_test;

// Points the resources folder at `dir` for one test.
struct ResourcesAt {
  explicit ResourcesAt(const std::filesystem::path& dir) { setenv("KIVOMAR_RESOURCES", dir.c_str(), 1); }
  // The variable belongs to the whole process, so it has to go when the scope ends; otherwise
  // later tests would look in a folder that has been deleted.
  ~ResourcesAt() { unsetenv("KIVOMAR_RESOURCES"); }
};

TEST(AiMethods, InfoAndUndoOfJournalledChanges) {
  Bridge b;
  kvtest::TempDir resources;
  // Declared after the folder, so it is destroyed first: the variable is gone before the folder
  // is.
  ResourcesAt at(resources.path());
  // The path is reported even when no file is there; "installed" turns true once the file exists,
  // as the second call shows.
  auto info = *b.call("mcp_info");
  EXPECT_EQ(info, (Json{{"path", core::bundled_file("kivomar-mcp").string()}, {"installed", false}, {"changes", 0}}));
  ASSERT_TRUE(common::write_file_atomic(resources.path() / "kivomar-mcp", "#!/bin/sh\n"));
  EXPECT_EQ(*b.call("mcp_info"), (Json{{"path", (resources.path() / "kivomar-mcp").string()}, {"installed", true}, {"changes", 0}}));

  // The MCP server (another connection) pins a word and adds one, journalling both.
  const int64_t id = b.record("ja", "語");
  {
    // The block closes this connection before the bridge is used again. The raw SQL goes round the
    // app state, so mcp_info has to find the changes in the database itself.
    auto db = *common::sql::Database::open((b.dir / "history.db").string());
    // The row and its journal entry are changed together. For 'pinned', prev is the earlier pin:
    // NULL means the word was not pinned, so undoing leaves it unpinned.
    ASSERT_TRUE(db->exec(fmt::format("UPDATE history SET pinned_at = 5, dirty = 1 WHERE id = {};"
                                     "INSERT INTO mcp_log (at, action, lang, word, reading, prev) "
                                     "VALUES (5, 'pinned', 'ja', '語', '', NULL);",
                                     id)));
  }
  ASSERT_TRUE(b.app->history->record(engine::history::LookupRecord{.lang = "ja", .word = "新"}, 6));
  {
    // For an 'add' entry, undoing removes the word, which is why only 語 is left in the list below.
    auto db = *common::sql::Database::open((b.dir / "history.db").string());
    ASSERT_TRUE(db->exec("INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (6, 'add', 'ja', '新', '', 1);"));
  }
  EXPECT_EQ((*b.call("mcp_info"))["changes"], 2);
  b.clear_events();
  // Two journal entries are undone in one call, yet there is one event and one debounced sync
  // request (false). The journal is used up: the count returns to 0 and a second undo does
  // nothing.
  EXPECT_EQ(*b.call("mcp_undo"), 2);
  EXPECT_EQ(b.events(), std::vector<std::string>{"history-changed {}"});
  EXPECT_EQ(b.syncs(), std::vector<bool>{false});
  auto items = *b.app->history->list("", std::nullopt, false, 10);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].word, "語");
  EXPECT_FALSE(items[0].pinned);
  EXPECT_EQ((*b.call("mcp_info"))["changes"], 0);
  EXPECT_EQ(*b.call("mcp_undo"), 0);
}

TEST(UpdateMethods, PendingAndInstallWithoutRelease) {
  Bridge b({.history = false});
  // JSON null stands for no pending update; installing in that state is an error with its own
  // message.
  EXPECT_EQ(*b.call("pending_update"), nullptr);
  EXPECT_EQ(b.status("install_pending_update"), "沒有待安裝的更新");
  b.app->pending_update = core::UpdateInfo{"1.0.200", "https://x.test/k", 10, "00", "00"};
  EXPECT_EQ(*b.call("pending_update"), "1.0.200");
  EXPECT_EQ(*b.call("app_version"), "1.0.103");

  // A manifest that cannot be fetched: the check's message; the pending update stays.
  b.app->settings.updateUrl = "http://127.0.0.1:1/updates.json";
  auto checked = b.call("check_update_now");
  ASSERT_FALSE(checked);
  EXPECT_FALSE(checked.error().empty());
  EXPECT_EQ(*b.call("pending_update"), "1.0.200");
  // A failed check is reported only through the returned error, not through an event.
  EXPECT_TRUE(b.events().empty());
}

TEST(NoticeMethods, Names) {
  Bridge b({.history = false});
  kvtest::TempDir resources;
  ResourcesAt at(resources.path());
  // Names are matched exactly, including case and spaces. An unknown name and a known name without
  // its file give different messages, the second naming the file relative to the resources folder.
  // A call without arguments counts as an unknown name.
  EXPECT_EQ(b.status("notice_path", Json{{"name", "License"}}), "未知的檔案");
  EXPECT_EQ(b.status("notice_path", Json{{"name", " license"}}), "未知的檔案");
  EXPECT_EQ(b.status("notice_path", Json{{"name", "license"}}), "找不到 LICENSE.txt");
  EXPECT_EQ(b.status("notice_path", Json{{"name", "notices"}}), "找不到 THIRD-PARTY-NOTICES.txt");
  EXPECT_EQ(b.status("notice_path", Json{{"name", "dictionaries"}}), "找不到 dictionaries/ATTRIBUTION.txt");
  EXPECT_EQ(b.status("notice_path"), "未知的檔案");
  // A folder of that name is not a regular file.
  std::filesystem::create_directories(resources.path() / "LICENSE.txt");
  EXPECT_EQ(b.status("notice_path", Json{{"name", "license"}}), "找不到 LICENSE.txt");
  // The folder must go first, since a file cannot be put in place over a directory of the same
  // name.
  std::filesystem::remove(resources.path() / "LICENSE.txt");
  ASSERT_TRUE(common::write_file_atomic(resources.path() / "LICENSE.txt", "MIT"));
  EXPECT_EQ(*b.call("notice_path", Json{{"name", "license"}}), (resources.path() / "LICENSE.txt").string());
}

}  // namespace
