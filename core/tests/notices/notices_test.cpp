// The combined open-source notices file, the notice names, and the autostart entry on disk.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/system.h"
#include "core/login_item.h"
#include "core/notices.h"

namespace fs = std::filesystem;

namespace {

// Points the resources and runtime folders at fresh temporary folders for one test.
class Folders : public ::testing::Test {
 protected:
  // Must stay declared before the two folders below, which are built from it in declaration order.
  // The uuid gives each test its own tree.
  fs::path root = fs::temp_directory_path() / ("kv-notices-" + common::uuid_v4());
  fs::path resources = root / "share";
  fs::path runtime = root / "run";

  void SetUp() override {
    fs::create_directories(resources / "dictionaries");
    fs::create_directories(runtime);
    ::setenv("KIVOMAR_RESOURCES", resources.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // Runs after a failed assertion too, so neither the variables nor the folders leak into the next
  // test.
  void TearDown() override {
    ::unsetenv("KIVOMAR_RESOURCES");
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(root);
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on, with the failure
  // recorded.
  void put(const std::string& name, const std::string& text) {
    ASSERT_TRUE(common::write_file_atomic(resources / name, text));
  }
  // Writes the three texts the combined file needs, but no LICENSE.txt. They start with one, two
  // and no byte order marks, and the second also ends with one. The literals are split after the
  // marks because a hex escape swallows the hex digits that follow, such as the "ED" of "EDRDG".
  void put_all() {
    put("THIRD-PARTY-NOTICES.txt", "\xEF\xBB\xBF" "Qt: LGPL-3.0\n");
    put("dictionaries/ATTRIBUTION.txt", "\xEF\xBB\xBF\xEF\xBB\xBF" "EDRDG: CC BY-SA 4.0\xEF\xBB\xBF");
    put("THIRD-PARTY-PACKAGES.txt", "sqlite3: public domain\n");
  }
};

std::string block(const std::string& heading) {
  const std::string sep(72, '=');
  return "\n\n" + sep + "\n" + heading + "\n" + sep + "\n\n";
}

TEST_F(Folders, TheCombinedFileJoinsTheThreeTextsWithoutLeadingByteOrderMarks) {
  put_all();
  auto path = core::write_notices_file();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (runtime / "Kivomar-open-source-licenses.txt").string());
  // Both leading marks of the dictionary text are gone, while the one at its end stays, being part
  // of the content.
  const std::string expected = "Kivomar 開放原始碼授權 / Open-source licenses\n" +
                               block("第三方元件 / Third-party components") + "Qt: LGPL-3.0\n" +
                               block("字典 / Dictionaries") + "EDRDG: CC BY-SA 4.0\xEF\xBB\xBF" +
                               block("函式庫套件 / Library packages") + "sqlite3: public domain\n";
  EXPECT_EQ(common::read_file(*path).value(), expected);
  EXPECT_EQ(core::notice_path("opensource").value_or("?"), *path);
}

TEST_F(Folders, AMissingOrBrokenNoticeFailsAndLeavesTheEarlierFile) {
  put_all();
  const auto first = core::write_notices_file();
  ASSERT_TRUE(first);
  const std::string before = common::read_file(*first).value();

  fs::remove(resources / "dictionaries" / "ATTRIBUTION.txt");
  // Asking for "opensource" builds the combined file again, so it fails even though the earlier
  // one still exists.
  EXPECT_EQ(core::notice_path("opensource").error(), "找不到 dictionaries/ATTRIBUTION.txt");
  EXPECT_EQ(common::read_file(*first).value(), before);

  put("dictionaries/ATTRIBUTION.txt", "ok");
  // Bytes that are not valid UTF-8 are reported just like an absent file. The dictionary text is
  // put back first, so that only this file can cause the error.
  put("THIRD-PARTY-NOTICES.txt", "\xff\xfe not UTF-8");
  EXPECT_EQ(core::write_notices_file().error(), "找不到 THIRD-PARTY-NOTICES.txt");
  // Every source has to be read before the target is touched, or a failure would leave a partial
  // file here.
  EXPECT_EQ(common::read_file(*first).value(), before);
}

TEST_F(Folders, NoticeNames) {
  put_all();
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"notices", "ok " + (resources / "THIRD-PARTY-NOTICES.txt").string()},
      {"packages", "ok " + (resources / "THIRD-PARTY-PACKAGES.txt").string()},
      {"dictionaries", "ok " + (resources / "dictionaries/ATTRIBUTION.txt").string()},
      {"license", "err 找不到 LICENSE.txt"},
      {"License", "err 未知的檔案"},
      {" notices", "err 未知的檔案"},
      {"", "err 未知的檔案"},
  };
  for (const auto& c : cases) {
    auto r = core::notice_path(c.name);
    // The prefix keeps a path and an error text from being mistaken for each other. A known name
    // without its file names that file; an unknown name, including one with other case or a
    // leading space, gets the general error.
    EXPECT_EQ(r ? "ok " + *r : "err " + r.error(), c.expected) << c.name;
  }
  put("LICENSE.txt", "MIT");
  // The same name failed in the table above, so the file is looked up on each call and not
  // remembered.
  EXPECT_EQ(core::notice_path("license").value_or("?"), (resources / "LICENSE.txt").string());
  // A folder under a notice's name is not a notice file.
  fs::remove(resources / "THIRD-PARTY-PACKAGES.txt");
  fs::create_directories(resources / "THIRD-PARTY-PACKAGES.txt");
  EXPECT_EQ(core::notice_path("packages").error(), "找不到 THIRD-PARTY-PACKAGES.txt");
}

TEST(Autostart, TheEntryOnDiskNamesThisExecutableQuotedByTheDesktopEntryRules) {
  // Two layers of escaping apply: the Exec quoting turns a quote into backslash and quote, then
  // the general string escaping doubles that backslash. A line break becomes a backslash and the
  // letter n.
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/k&r/kivomar", "\"/opt/k&r/kivomar\""},
      {"/opt/<a>/kivomar", "\"/opt/<a>/kivomar\""},
      {"/opt/say \"hi\"/kivomar", "\"/opt/say \\\\\"hi\\\\\"/kivomar\""},
      {"/opt/plain/kivomar", "/opt/plain/kivomar"},
      {"/opt/line\nbreak", "\"/opt/line\\nbreak\""},
  };
  for (const auto& c : cases) {
    const std::string text = core::login_item_text(c.path);
    // The line breaks on both sides make this match the whole Exec line, not just its beginning.
    EXPECT_NE(text.find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << text;
    // The header and six keys make seven lines, so a line break in the path must not add an
    // eighth.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
  }

  const fs::path dir = fs::temp_directory_path() / ("kv-autostart-" + common::uuid_v4());
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  ASSERT_TRUE(core::set_login_item(true));
  // This link names the running program, here the test binary, which is the path the entry must
  // carry.
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(common::read_file(dir / "autostart" / "kivomar.desktop").value(), core::login_item_text(exe.string()));
  ::unsetenv("XDG_CONFIG_HOME");

  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  ::unsetenv("HOME");
  EXPECT_EQ(common::error_text(core::set_login_item(true).error()), "HOME not set");
  // Turning the entry off needs the config folder as well, so it reports the same error instead of
  // passing as nothing to remove.
  EXPECT_EQ(common::error_text(core::set_login_item(false).error()), "HOME not set");
  if (home) ::setenv("HOME", saved.c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
