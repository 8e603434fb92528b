// The session file account.json.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/system.h"
#include "sync/session_file.h"

namespace cloudsync {
namespace {

namespace fs = std::filesystem;

class SessionFileTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("kv-session-" + common::uuid_v4());
  fs::path path = dir / "account.json";
  SessionFile file{path};

  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  void write(std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
};

TEST_F(SessionFileTest, SaveWritesTheFixedFormPrivatelyAndLoadsItBack) {
  Session s{"acc", "ref", 3600, User{"u1", "me@example.com", 1600000000}, 1700003540};
  file.save(s);
  EXPECT_EQ(common::read_file(path).value_or(""),
            R"({"accessToken":"acc","refreshToken":"ref","expiresIn":3600,)"
            R"("user":{"id":"u1","email":"me@example.com","createdAt":1600000000},"expiresAt":1700003540})");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(file.load(), s);

  // A save replaces the file as a whole; an earlier, laxer mode does not survive it.
  ::chmod(path.c_str(), 0644);
  s.accessToken = "acc2";
  file.save(s);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(file.load()->accessToken, "acc2");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SessionFileTest, ReadingRules) {
  EXPECT_EQ(file.load(), std::nullopt);  // missing

  write(R"({"accessToken":"a","refreshToken":"r","expiresIn":5,"user":{"id":"u","email":"e"}})");
  auto s = file.load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->expiresAt, 0);
  EXPECT_EQ(s->user.createdAt, 0);

  write(" \n" R"({"accessToken":"a","refreshToken":"r","expiresIn":5,"user":{"id":"u","email":"e"},"x":[1]})" "\n ");
  EXPECT_TRUE(file.load());

  for (std::string_view bad : {
           R"({"accessToken":"a","refreshToken":"r","expiresIn":5,"user":{"id":"u","email":"e"}} x)",
           R"({"accessToken":"a","refreshToken":"r","expiresIn":5,"user":{"id":"u","email":"e")",  // half-written
           R"({"accessToken":"a","refreshToken":"r","user":{"id":"u","email":"e"}})",
           R"({"accessToken":"a","refreshToken":"r","expiresIn":5.5,"user":{"id":"u","email":"e"}})",
           "", "null"}) {
    write(bad);
    EXPECT_EQ(file.load(), std::nullopt) << bad;
    EXPECT_EQ(common::read_file(path).value_or("?"), bad);  // the file is not touched
  }
}

// account.json is read on every cloud request: whatever stands in its place is read without
// blocking and without taking more than the limit's memory, as no session (a named pipe held every
// start, a link to /dev/zero ended it, a 400 MB file cost seconds and a gigabyte each time).
TEST_F(SessionFileTest, WhatIsNotASmallRegularFileIsNoSession) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(file.load(), std::nullopt);
  fs::remove(path);
  fs::create_symlink("/dev/zero", path);
  EXPECT_EQ(file.load(), std::nullopt);
  fs::remove(path);
  const std::string session = R"({"accessToken":"a","refreshToken":"r","expiresIn":5,"user":{"id":"u","email":"e"}})";
  write(session + std::string(kSessionFileMaxBytes - session.size(), ' '));
  EXPECT_TRUE(file.load());
  write(session + std::string(kSessionFileMaxBytes - session.size() + 1, ' '));
  EXPECT_EQ(file.load(), std::nullopt);
}

TEST_F(SessionFileTest, ClearAndFailedSaveNeverFail) {
  file.clear();  // nothing there
  file.save(Session{"a", "r", 1, User{"u", "e", 0}, 0});
  file.clear();
  EXPECT_FALSE(fs::exists(path));

  SessionFile nowhere(dir / "missing" / "account.json");
  nowhere.save(Session{"a", "r", 1, User{"u", "e", 0}, 0});  // logged, not reported
  EXPECT_EQ(nowhere.load(), std::nullopt);
}

}  // namespace
}  // namespace cloudsync
