/*
 * Checks the helpers of common/system.h against the real system: the random identifiers, the
 * folders chosen from the environment or the account, and the writing and reading of files. The
 * folder test changes the process's own environment, so its steps depend on their order, and it
 * puts HOME back. The file tests each work in a new folder under the temporary one, named with a
 * fresh UUID so that runs at the same time do not meet.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "common/system.h"

namespace fs = std::filesystem;

namespace {

TEST(System, UuidV4) {
  // The third group must start with the version, 4, and the fourth with 8, 9, a or b, whose top
  // two bits are the variant's 10. Upper-case digits do not match.
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto u = common::uuid_v4();
    EXPECT_TRUE(std::regex_match(u, form)) << u;
    seen.insert(u);
  }
  // The set drops duplicates, so a repeated value would leave fewer than 100.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(System, Folders) {
  const char* home = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate the text getenv points at; `home` itself
  // is later only compared with null.
  const std::string saved_home = home ? home : "";
  setenv("XDG_DATA_HOME", "/tmp/kv-xdg", 1);
  EXPECT_EQ(*common::data_dir(), fs::path("/tmp/kv-xdg/app.kivomar.desktop"));
  setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored, as the XDG rules say
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(*common::data_dir(), fs::path("/home/someone/.local/share/app.kivomar.desktop"));
  unsetenv("XDG_DATA_HOME");

  // Without HOME, or with an empty one, the account's home folder; never a shared folder.
  const struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  const fs::path account = fs::path(pw->pw_dir) / ".local" / "share" / "app.kivomar.desktop";
  // The cast gives both list elements one type, without which the loop's list could not be
  // deduced.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value)
      setenv("HOME", value, 1);
    else
      unsetenv("HOME");
    auto dir = common::data_dir();
    ASSERT_TRUE(dir) << common::error_text(dir.error());
    EXPECT_EQ(*dir, account) << (value ? "empty HOME" : "no HOME");
    EXPECT_FALSE(dir->string().starts_with("/tmp/")) << *dir;
  }
  if (home)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");

  unsetenv("XDG_RUNTIME_DIR");
  auto dir = common::runtime_dir();
  ASSERT_TRUE(dir) << common::error_text(dir.error());
  struct stat st {};
  ASSERT_EQ(stat(dir->c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: the owner's alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(System, AtomicWriteAndRead) {
  auto dir = fs::temp_directory_path() / ("kv-sys-" + common::uuid_v4());
  fs::create_directories(dir);
  auto file = dir / "settings.json";
  ASSERT_TRUE(common::write_file_atomic(file, "first"));
  ASSERT_TRUE(common::write_file_atomic(file, "second"));
  EXPECT_EQ(*common::read_file(file), "second");
  // Only settings.json may be left; a temporary file beside it would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
  auto missing = common::read_file(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_errno(), ENOENT);
  EXPECT_FALSE(common::write_file_atomic(dir / "no" / "such" / "folder", "x"));
  fs::remove_all(dir);
}

// Whatever stands in the file's place, the read ends at once: a regular file of at most the limit
// is read whole (through symbolic links), anything else is refused from its metadata.
TEST(System, SmallFileReadRefusesWhatIsNotASmallRegularFile) {
  auto dir = fs::temp_directory_path() / ("kv-sys-" + common::uuid_v4());
  fs::create_directories(dir / "folder");
  ASSERT_TRUE(common::write_file_atomic(dir / "small", "{}"));
  ASSERT_TRUE(common::write_file_atomic(dir / "full", std::string(64, 'x')));
  ASSERT_TRUE(common::write_file_atomic(dir / "over", std::string(65, 'x')));
  ASSERT_TRUE(common::write_file_atomic(dir / "empty", ""));
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test, not fail
  // it.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "small", dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "absent", dir / "dangling");
  // Its metadata says regular file of size 0, so a check of type and size alone would let it
  // through.
  fs::create_symlink("/proc/self/environ", dir / "environ");
  struct Case {
    const char* name;
    std::string text;   // when read
    std::string error;  // else the error's text
  };
  const std::vector<Case> cases = {
      {"small", "{}", ""},
      {"full", std::string(64, 'x'), ""},
      {"empty", "", ""},
      {"link", "{}", ""},
      {"over", "", "larger than the limit of 64 bytes"},
      {"pipe", "", "not a regular file (a named pipe)"},
      {"zero", "", "not a regular file (a character device)"},
      {"folder", "", "not a regular file (a folder)"},
      // The system's own files call themselves regular: never taken as the user's.
      {"environ", "", "not a regular file (a file of the system, not of the user)"},
      {"absent", "", "No such file or directory (os error 2)"},
      {"dangling", "", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    auto read = common::read_small_file(dir / c.name, 64);
    // An empty error marks a case that must succeed, which is how "empty" expects an empty text
    // and not a failure.
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << common::error_text(read.error());
      EXPECT_EQ(*read, c.text) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(common::error_text(read.error()), c.error) << c.name;
    }
  }
  EXPECT_EQ(common::read_small_file(dir / "absent", 64).error().os_errno(), ENOENT);
  fs::remove_all(dir);
}

}  // namespace
