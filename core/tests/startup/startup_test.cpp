#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/system.h"
#include "core/kv.h"
#include "core/startup.h"
#include "core/update.h"

namespace fs = std::filesystem;
using namespace core;

namespace {

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("kv-start-" + common::uuid_v4());
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

std::string call(const char* method, const char* args) {
  char* r = kv_call(method, method ? strlen(method) : 0, args, args ? strlen(args) : 0);
  std::string out = r ? r : "(null)";
  kv_free(r);
  return out;
}

TEST(Startup, MigrationsTable) {
  struct Case {
    std::string text;
    std::function<void(const Settings&)> check;
  } cases[] = {
      {R"({"theme":"forest"})", [](const Settings& s) { EXPECT_TRUE(s.themeChosen); }},
      {R"({"themeChosen":false})", [](const Settings& s) { EXPECT_FALSE(s.themeChosen); }},
      {R"({"searchHotkey":"Ctrl+Alt+Space"})", [](const Settings& s) { EXPECT_EQ(s.searchHotkey, "Ctrl+Alt+J"); }},
      {R"({"searchHotkey":"ctrl+alt+space"})", [](const Settings& s) { EXPECT_EQ(s.searchHotkey, "ctrl+alt+space"); }},
      {R"({"triggerKey":"nonsense"})", [](const Settings& s) { EXPECT_EQ(s.triggerKey, "Shift"); }},
      {R"({"triggerKey":"alt+ctrl"})", [](const Settings& s) { EXPECT_EQ(s.triggerKey, "Ctrl+Alt"); }},
      {R"({"updateUrl":"  )" + std::string(builtin_manifest_url()) + R"( "})",
       [](const Settings& s) { EXPECT_EQ(s.updateUrl, ""); }},
      {R"({"updateUrl":" https://example.org/m.json "})",
       [](const Settings& s) { EXPECT_EQ(s.updateUrl, " https://example.org/m.json "); }},
  };
  for (const auto& c : cases) {
    TempDir d;
    ASSERT_TRUE(common::write_file_atomic(d.path / "settings.json", c.text));
    c.check(load_settings_at_start(d.path, 1000));
  }
  TempDir none;
  EXPECT_EQ(load_settings_at_start(none.path, 1000), Settings{});  // missing: defaults, no migration
}

TEST(Startup, InvalidSettingsFileIsKeptAside) {
  TempDir d;
  ASSERT_TRUE(common::write_file_atomic(d.path / "settings.json", R"({"popupWidth":"abc","theme":"forest"})"));
  Settings s = load_settings_at_start(d.path, 1234);
  EXPECT_EQ(s.theme, "ocean");
  EXPECT_TRUE(s.themeChosen);  // migrations still apply to the defaults
  EXPECT_FALSE(fs::exists(d.path / "settings.json"));
  EXPECT_EQ(*common::read_file(d.path / "settings.json.bad-1234"), R"({"popupWidth":"abc","theme":"forest"})");
}

TEST(Startup, DeviceId) {
  TempDir d;
  ASSERT_TRUE(common::write_file_atomic(d.path / "device.id", "  \n"));
  std::string id = read_or_create_device_id(d.path);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(*common::read_file(d.path / "device.id"), id);
  EXPECT_EQ(read_or_create_device_id(d.path), id);
  ASSERT_TRUE(common::write_file_atomic(d.path / "device.id", " given-id\n"));
  EXPECT_EQ(read_or_create_device_id(d.path), "given-id");
  EXPECT_FALSE(computer_name().empty());
}

TEST(Startup, InstanceLockIsExclusiveAndNotInherited) {
  TempDir d;
  const fs::path lock = d.path / "Kivomar.SingleInstance.lock";
  ASSERT_EQ(take_instance_lock(lock), LockResult::Taken);
  EXPECT_EQ(take_instance_lock(lock), LockResult::HeldElsewhere);  // a second open, same process
  // A child that execs another program does not keep our descriptor: once we are gone, the lock
  // is free although the child still runs.
  pid_t holder = fork();
  if (holder == 0) {
    // Child: take the lock in a fresh process image would need our binary; instead check that
    // the descriptor did not survive exec by listing /proc/self/fd through a shell.
    execl("/bin/sh", "sh", "-c", ("ls -l /proc/$$/fd | grep -q '" + lock.string() + "' && exit 1; exit 0").c_str(),
          (char*)nullptr);
    _exit(2);
  }
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the lock descriptor leaked into a child program";
  EXPECT_EQ(take_instance_lock(d.path / "other.lock"), LockResult::Taken);
  EXPECT_EQ(take_instance_lock(d.path / "no" / "such" / "dir.lock"), LockResult::Unavailable);
}

TEST(Startup, EnvelopeBeforeStart) {
  EXPECT_EQ(call("get_settings", "{}"), R"({"err":"Kivomar 尚未啟動"})");
  EXPECT_EQ(call(nullptr, nullptr), R"({"err":"Kivomar 尚未啟動"})");
  size_t len = 99;
  EXPECT_EQ(kv_english_audio("go", 2, &len), nullptr);
  EXPECT_EQ(len, 0u);
  kv_free_bytes(nullptr, 0);
  kv_popup_hidden();
  kv_set_frontmost("X", 1);
  kv_set_popup_frame(1, 2, 3, 4);
}

// Runs kv_start in a child process with its own HOME and folders; the child answers a few calls
// on a pipe and waits until told to end, so a second child can find the lock held.
struct Child {
  pid_t pid = -1;
  int from_child = -1, to_child = -1;
};

Child start_child(const fs::path& home, const std::vector<std::pair<std::string, std::string>>& calls) {
  int up[2], down[2];
  EXPECT_EQ(pipe(up), 0);
  EXPECT_EQ(pipe(down), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("KIVOMAR_RESOURCES", (home / "resources").c_str(), 1);
    unsetenv("DISPLAY");
    std::string out = std::to_string(kv_start(nullptr)) + "\n";
    for (const auto& [m, a] : calls) out += call(m.c_str(), a.c_str()) + "\n";
    (void)!write(up[1], out.data(), out.size());
    close(up[1]);
    char c;
    (void)!read(down[0], &c, 1);
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  return Child{pid, up[0], down[1]};
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  close(fd);
  return out;
}

void finish(Child& c) {
  close(c.to_child);
  int status;
  waitpid(c.pid, &status, 0);
}

TEST(Startup, ProcessStartCallsAndSecondInstance) {
  TempDir home;
  fs::create_directories(home.path / "resources");
  Child first = start_child(home.path, {{"get_settings", ""},
                                        {"nope", "{}"},
                                        {"set_settings", R"({"settings":{"theme":"forest"}} x)"},
                                        {"set_settings", "{\"settings\":{\"theme\":\"forest\"}} \n"}});
  std::string out = read_all(first.from_child);
  std::vector<std::string> lines;
  for (size_t s = 0, e; (e = out.find('\n', s)) != std::string::npos; s = e + 1) lines.push_back(out.substr(s, e - s));
  ASSERT_EQ(lines.size(), 5u) << out;
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[1].substr(0, 25), R"({"ok":{"autoUpdateCheck":)");
  EXPECT_EQ(lines[2], R"({"err":"unknown method nope"})");
  // Trailing characters make the arguments null.
  EXPECT_EQ(lines[3], R"({"err":"invalid type: null, expected struct Settings"})");
  EXPECT_NE(lines[4].find(R"("theme":"forest")"), std::string::npos);
  EXPECT_TRUE(fs::exists(home.path / "data" / "app.kivomar.desktop" / "settings.json"));
  EXPECT_TRUE(fs::exists(home.path / "data" / "app.kivomar.desktop" / "kivomar.db"));

  Child second = start_child(home.path, {});
  EXPECT_EQ(read_all(second.from_child), "1\n");
  finish(second);
  finish(first);
}

}  // namespace
