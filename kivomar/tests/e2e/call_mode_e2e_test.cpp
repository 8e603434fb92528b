// The built `kivomar` program in its call mode, run as its own process on a private home: usage,
// replies and exit statuses, a lookup on the shipped EDICT archive imported into the data folder,
// a second instance, and "--wait-sync" against a loopback fake of the cloud service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "engine/engine.h"
#include "support/fake_cloud.h"
#include "program_run.h"
#include "support/yomitan_fixture.h"
#include "sync/client.h"
#include "sync/http.h"
#include "sync/session_file.h"

namespace fs = std::filesystem;

namespace {

using common::Json;

using Outcome = kvtest::ProgramOutcome;

class CallMode : public ::testing::Test {
 protected:
  // One home for the suite: the EDICT import takes a while.
  static void SetUpTestSuite() {
    home_ = new kvtest::TempDir();
    const fs::path shipped = KIVOMAR_RESOURCES_DIR;
    const fs::path resources = home_->path() / "resources";
    kvtest::prepareProgramHome(home_->path());
    fs::create_symlink(shipped / "dictionaries" / "jitendex-yomitan.zip", resources / "dictionaries" / "jitendex-yomitan.zip");
    fs::create_symlink(shipped / "en-dict.db", resources / "en-dict.db");
    // The shipped import, as a first start does it in the background.
    auto engine = engine::Engine::open_with(data_dir() / "kivomar.db", resources / "en-dict.db", std::nullopt);
    ASSERT_TRUE(engine) << common::error_text(engine.error());
    auto imported = (*engine)->import_bundled_dictionary({resources / "dictionaries" / "jitendex-yomitan.zip"}, nullptr);
    ASSERT_TRUE(imported) << common::error_text(imported.error());
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static fs::path data_dir() { return kvtest::programDataDir(home_->path()); }

  // Runs kivomar with `args`; the environment points every folder into the suite's home.
  static Outcome run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    kvtest::ProgramEnv all{{"KIVOMAR_API", std::nullopt}, {"KIVOMAR_API_BASE", std::nullopt}};
    for (const auto& [name, value] : env) all[name] = value;
    return kvtest::runProgram(home_->path(), args, all);
  }

  static kvtest::TempDir* home_;
};
kvtest::TempDir* CallMode::home_ = nullptr;

TEST_F(CallMode, RepliesAndExitStatuses) {
  auto usage = run({"--call"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "usage: --call method [json] [--wait-sync]\n");

  auto version = run({"--call", "app_version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "1.0.103\n");

  auto settings = run({"--call", "get_settings"});
  EXPECT_EQ(settings.status, 0);
  ASSERT_EQ(settings.lines.size(), 1u);
  EXPECT_TRUE(settings.lines[0].starts_with(R"({"autoUpdateCheck":true,"autostart":false,)")) << settings.out;

  auto unknown = run({"--call", "nope", "{"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "error: unknown method nope\n");

  auto failing = run({"--call", "set_dictionary_order", R"({"ids":[1,"x"]})"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.out, "error: invalid type: string \"x\", expected i64\n");
}

TEST_F(CallMode, LooksUpTheShippedDictionary) {
  auto found = run({"--call", "lookup_text", R"({"text":"食べた"})"});
  ASSERT_EQ(found.status, 0) << found.out;
  ASSERT_EQ(found.lines.size(), 1u);
  auto reply = common::parse_json_value(found.lines[0]);
  ASSERT_TRUE(reply) << found.out;
  ASSERT_FALSE((*reply)["entries"].empty()) << found.out;
  EXPECT_EQ((*reply)["entries"][0]["expression"], "食べる");
  EXPECT_EQ((*reply)["entries"][0]["reading"], "たべる");
  EXPECT_EQ((*reply)["originalTextLength"], 3);
  // The lookup went into the history.
  auto history = run({"--call", "list_history"});
  EXPECT_NE(history.out.find(R"("word":"食べる")"), std::string::npos) << history.out;
}

TEST_F(CallMode, SecondInstanceSaysWhoHoldsTheLock) {
  const fs::path lock = home_->path() / "run" / "Kivomar.SingleInstance.lock";
  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  auto blocked = run({"--call", "app_version"});
  // Beside the running copy, with a runtime and a data folder of its own.
  const fs::path beside = home_->path() / "beside";
  fs::create_directories(beside / "run");
  fs::permissions(beside / "run", fs::perms::owner_all);
  auto own = run({"--call", "app_version"},
                 {{"XDG_RUNTIME_DIR", (beside / "run").string()}, {"XDG_DATA_HOME", (beside / "data").string()}});
  close(fd);
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.out, "error: Kivomar 尚未啟動: 另一個 Kivomar 正在執行，它鎖住了單一執行鎖定檔 " + lock.string() +
                             "；請先結束它，或讓這次執行使用另一組 XDG_RUNTIME_DIR 與 XDG_DATA_HOME\n");
  EXPECT_EQ(own.status, 0) << own.out;
  EXPECT_EQ(own.out, "1.0.103\n");
}

TEST_F(CallMode, WaitSyncAgainstTheLoopbackService) {
  cloudsync::testing::FakeCloud cloud;
  // Sign this installation in, as the settings window would have done before.
  {
    cloudsync::ClientConfig config;
    config.base = cloud.base();
    config.device = cloudsync::Device{"dev-e2e", "e2e", "linux"};
    config.agent = cloudsync::make_curl_agent({});
    config.store = std::make_unique<cloudsync::SessionFile>(data_dir() / "account.json");
    auto client = cloudsync::Client::create(std::move(config));
    ASSERT_TRUE(client);
    auto code = (*client)->email_start("e2e@example.com");
    ASSERT_TRUE(code && *code) << (code ? "no code" : code.error().text());
    ASSERT_TRUE((*client)->email_verify("e2e@example.com", **code));
  }
  const std::map<std::string, std::string> env{{"KIVOMAR_API_BASE", cloud.base()}};

  auto synced = run({"--call", "cloud_sync_now", "--wait-sync"}, env);
  EXPECT_EQ(synced.status, 0) << synced.out;
  ASSERT_GE(synced.lines.size(), 2u) << synced.out;
  EXPECT_EQ(synced.lines.front(), "null");
  auto status = common::parse_json_value(synced.lines.back());
  ASSERT_TRUE(status) << synced.out;
  EXPECT_TRUE((*status)["lastSyncAt"].is_number()) << synced.out;
  EXPECT_EQ((*status)["syncing"], false);
  EXPECT_EQ((*status)["signedIn"], true);
  EXPECT_GE(cloud.count("POST", "/v1/sync"), 1u);

  // A service that fails every sync: the error stands past the grace time and the wait fails.
  cloud.set_fault([](const cloudsync::testing::Recorded& r) -> std::optional<cloudsync::testing::Fault> {
    if (r.target.starts_with("/v1/sync")) return cloudsync::testing::Fault{503, R"({"error":"down","message":"維護中"})"};
    return std::nullopt;
  });
  auto failed = run({"--call", "cloud_sync_now", "--wait-sync"}, env);
  EXPECT_EQ(failed.status, 1) << failed.out;
  ASSERT_GE(failed.lines.size(), 2u) << failed.out;
  auto failure = common::parse_json_value(failed.lines.back());
  ASSERT_TRUE(failure) << failed.out;
  EXPECT_TRUE((*failure)["lastError"].is_string()) << failed.out;
}

}  // namespace
