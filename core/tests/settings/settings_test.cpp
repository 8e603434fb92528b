#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "common/system.h"
#include "core/settings.h"

using core::Settings;
namespace fs = std::filesystem;

namespace {

TEST(SettingsFile, SaveCreatesFolderAndReplacesWhole) {
  fs::path dir = fs::temp_directory_path() / ("kv-settings-" + common::uuid_v4()) / "nested";
  Settings s;
  s.theme = "forest";
  ASSERT_TRUE(core::save_settings(s, dir));
  EXPECT_EQ(*core::parse_settings_file(*common::read_file(dir / "settings.json")), s);
  fs::remove_all(dir);
  ASSERT_TRUE(core::save_settings(Settings{}, dir));  // the folder is made again
  EXPECT_EQ(*common::read_file(dir / "settings.json"), core::settings_file_text(Settings{}));
  if (geteuid() != 0) {  // root may write anything
    fs::permissions(dir / "settings.json", fs::perms::owner_read);
    auto r = core::save_settings(s, dir);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()),
              "無法寫入設定檔 " + (dir / "settings.json").string() + ": Permission denied (os error 13)");
  }
  // Every failure names the file: here the data folder's place is taken by a file.
  ASSERT_TRUE(common::write_file_atomic(dir.parent_path() / "taken", "x"));
  auto r = core::save_settings(s, dir.parent_path() / "taken" / "data");
  ASSERT_FALSE(r);
  EXPECT_TRUE(common::error_text(r.error()).starts_with("無法寫入設定檔 " + (dir.parent_path() / "taken" / "data" / "settings.json").string() + ": "))
      << common::error_text(r.error());
  fs::remove_all(dir.parent_path());
}

// Kivomar writes only what it can read back: a file read near the 1 MiB limit (a compact one from
// another tool, say) used to grow past it at the first save, one line per list element, and the
// next start fell back to the defaults. Such a file is now written compactly; a record that does
// not fit even so is refused with a message and the file stays as it was.
TEST(SettingsFile, ASaveAlwaysFitsTheReadLimit) {
  const fs::path dir = fs::temp_directory_path() / ("kv-settings-" + common::uuid_v4());
  Settings s;
  s.theme = "forest";
  for (int i = 0; s.excludedApps.size() * 11 < common::kSettingsFileMaxBytes - 2000; ++i)
    s.excludedApps.push_back(fmt::format("app{:05}", i));
  std::string compact = core::settings_file_text(s);
  ASSERT_LE(compact.size(), common::kSettingsFileMaxBytes);
  EXPECT_EQ(compact.find('\n'), std::string::npos) << "the one-line form";
  EXPECT_TRUE(compact.starts_with(R"({"triggerKey":"Shift","searchHotkey":"Ctrl+Alt+J",)"));
  ASSERT_TRUE(core::save_settings(s, dir));
  auto read = core::read_settings_text(dir / "settings.json");
  ASSERT_TRUE(read) << common::error_text(read.error());
  EXPECT_EQ(*core::parse_settings_file(*read), s);
  const Settings saved = s;

  s.excludedApps.resize(s.excludedApps.size() / 20);
  EXPECT_NE(core::settings_file_text(s).find("\n    \"app00000\",\n"), std::string::npos) << "the usual layout";

  Settings huge = s;
  huge.updateUrl = std::string(common::kSettingsFileMaxBytes, 'u');
  auto refused = core::save_settings(huge, dir);
  ASSERT_FALSE(refused);
  EXPECT_EQ(common::error_text(refused.error()),
            fmt::format("無法寫入設定檔 {}: 設定的內容有 {} 位元組，超過設定檔 1 MiB 的上限，存下來 Kivomar 也讀不回來",
                        (dir / "settings.json").string(), core::settings_file_text(huge).size()));
  EXPECT_EQ(*core::parse_settings_file(*core::read_settings_text(dir / "settings.json")), saved);
  fs::remove_all(dir);
}

// A settings.json that is a symbolic link (into a dotfiles repository, say) is saved through the
// link: the file it points to is replaced whole, with its permission bits, and the link stays.
TEST(SettingsFile, SaveGoesThroughASymbolicLink) {
  const fs::path root = fs::temp_directory_path() / ("kv-settings-" + common::uuid_v4());
  fs::create_directories(root / "data");
  fs::create_directories(root / "dotfiles" / "kivomar");
  const fs::path target = root / "dotfiles" / "kivomar" / "settings.json";
  ASSERT_TRUE(common::write_file_atomic(target, core::settings_file_text(Settings{}), 0600));
  // A chain of two links, the first relative.
  fs::create_symlink(target, root / "dotfiles" / "current.json");
  fs::create_symlink("../dotfiles/current.json", root / "data" / "settings.json");
  Settings s;
  s.theme = "sakura";
  ASSERT_TRUE(core::save_settings(s, root / "data"));
  EXPECT_TRUE(fs::is_symlink(root / "data" / "settings.json"));
  EXPECT_TRUE(fs::is_symlink(root / "dotfiles" / "current.json"));
  EXPECT_EQ(*common::read_file(target), core::settings_file_text(s));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Nothing is left beside the target or in the data folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "data"), fs::directory_iterator()), 1);
  // A link whose file does not exist yet: the file is made where it points.
  fs::remove(target);
  ASSERT_TRUE(core::save_settings(s, root / "data"));
  EXPECT_EQ(*common::read_file(target), core::settings_file_text(s));
  fs::remove_all(root);
}

}  // namespace
