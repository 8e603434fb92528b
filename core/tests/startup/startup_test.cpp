#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/sqlite.h"
#include "common/system.h"
#include "core/kv.h"
#include "engine/history/history.h"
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
    SettingsAtStart loaded = load_settings_at_start(d.path, 1000);
    EXPECT_FALSE(loaded.problem);
    c.check(loaded.settings);
  }
  TempDir none;
  SettingsAtStart loaded = load_settings_at_start(none.path, 1000);
  EXPECT_EQ(loaded.settings, Settings{});  // missing: defaults, no migration, nothing to tell
  EXPECT_FALSE(loaded.problem);
}

// Sizes and zooms written by hand (or by an older version) are brought within the limits that
// the settings methods keep, so no start opens a popup of 30,000 pixels or an empty one.
TEST(Startup, SizesAndZoomsAreClampedOnLoad) {
  struct Case {
    std::string members;
    uint32_t width, height;
    std::array<int32_t, 4> rect;
    double side_width, zoom, side_zoom;
  };
  const std::vector<Case> cases = {
      {R"("popupWidth":500,"popupMaxHeight":600,"popupWindowRect":[10,20,800,700],"popupSideWidth":124.0,"popupZoom":1.3,"popupSideZoom":0.8)",
       500, 600, {10, 20, 800, 700}, 124.0, 1.3, 0.8},
      {R"("popupWidth":0,"popupMaxHeight":0,"popupWindowRect":[0,0,30000,30000],"popupSideWidth":1e9,"popupZoom":50,"popupSideZoom":0)",
       260, 180, {0, 0, 1600, 1600}, 1600.0, 2.0, 0.7},
      {R"("popupWidth":4294967295,"popupMaxHeight":4294967295,"popupWindowRect":[-5,-5,1,1],"popupSideWidth":-3,"popupZoom":-1)",
       1600, 1600, {-5, -5, 260, 180}, 0.0, 0.7, 1.0},
      // A frame without a positive width and height is no frame.
      {R"("popupWindowRect":[100,100,0,500])", 420, 520, {0, 0, 0, 0}, 124.0, 1.0, 1.0},
      {R"("popupWindowRect":[100,100,-2147483648,-1])", 420, 520, {0, 0, 0, 0}, 124.0, 1.0, 1.0},
      // Numbers beyond what the sizes' types hold, fractions and signs: clamped like any other size.
      {R"("popupWindowed":true,"popupWindowRect":[0,0,4294967295,4294967295])", 420, 520, {0, 0, 1600, 1600}, 124.0, 1.0, 1.0},
      {R"("popupWindowRect":[-1e300,1e300,1e300,1e300],"popupWidth":1e300,"popupMaxHeight":-1e300)", 1600, 180,
       {INT32_MIN, INT32_MAX, 1600, 1600}, 124.0, 1.0, 1.0},
      {R"("popupWidth":18446744073709551615,"popupMaxHeight":-9223372036854775808,"popupZoom":1e300,"popupSideZoom":-1e300,"popupSideWidth":-1e300)",
       1600, 180, {0, 0, 0, 0}, 0.0, 2.0, 0.7},
      {R"("popupWidth":500.4,"popupMaxHeight":599.5,"popupWindowRect":[10.2,-20.7,800.5,0.4])", 500, 600, {0, 0, 0, 0},
       124.0, 1.0, 1.0},
      {R"("popupWindowRect":[10.2,-20.7,800.5,300.49],"popupSideWidth":1e300)", 420, 520, {10, -21, 801, 300}, 1600.0,
       1.0, 1.0},
  };
  for (const Case& c : cases) {
    TempDir d;
    // Every other setting of the file is kept, and the file itself is left as it was.
    const std::string text = R"({"theme":"forest","excludedApps":["code"],)" + c.members + "}";
    ASSERT_TRUE(common::write_file_atomic(d.path / "settings.json", text));
    const SettingsAtStart loaded = load_settings_at_start(d.path, 1000);
    EXPECT_FALSE(loaded.problem) << c.members;
    EXPECT_EQ(*common::read_file(d.path / "settings.json"), text);
    EXPECT_FALSE(fs::exists(d.path / "settings.json.bad-1000")) << c.members;
    const Settings& s = loaded.settings;
    EXPECT_EQ(s.theme, "forest") << c.members;
    EXPECT_EQ(s.excludedApps, std::vector<std::string>{"code"}) << c.members;
    EXPECT_EQ(s.popupWidth, c.width) << c.members;
    EXPECT_EQ(s.popupMaxHeight, c.height) << c.members;
    EXPECT_EQ(s.popupWindowRect, c.rect) << c.members;
    EXPECT_EQ(s.popupSideWidth, c.side_width) << c.members;
    EXPECT_EQ(s.popupZoom, c.zoom) << c.members;
    EXPECT_EQ(s.popupSideZoom, c.side_zoom) << c.members;
  }
}

TEST(Startup, InvalidSettingsFileIsKeptAside) {
  TempDir d;
  ASSERT_TRUE(common::write_file_atomic(d.path / "settings.json", R"({"popupWidth":"abc","theme":"forest"})"));
  SettingsAtStart loaded = load_settings_at_start(d.path, 1234);
  EXPECT_EQ(loaded.settings.theme, "ocean");
  EXPECT_TRUE(loaded.settings.themeChosen);  // migrations still apply to the defaults
  EXPECT_FALSE(fs::exists(d.path / "settings.json"));
  EXPECT_EQ(*common::read_file(d.path / "settings.json.bad-1234"), R"({"popupWidth":"abc","theme":"forest"})");
  ASSERT_TRUE(loaded.problem);
  EXPECT_EQ(loaded.problem->kind, SettingsProblem::Kind::Invalid);
  EXPECT_EQ(loaded.problem->moved_to, d.path / "settings.json.bad-1234");
  EXPECT_FALSE(loaded.problem->keeps_file());  // the next save writes a fresh file
  EXPECT_EQ(common::write_json(settings_problem_json(*loaded.problem)),
            R"({"movedTo":")" + (d.path / "settings.json.bad-1234").string() +
                R"(","path":")" + (d.path / "settings.json").string() +
                R"(","problem":"invalid","reason":"內容損壞，不是有效的設定"})");

  // A truncated file names themeChosen: the first run's wizard must still not come back for it.
  ASSERT_TRUE(common::write_file_atomic(d.path / "settings.json", R"({"themeChosen": true, "theme": "fo)"));
  EXPECT_TRUE(load_settings_at_start(d.path, 1235).settings.themeChosen);
  EXPECT_TRUE(fs::exists(d.path / "settings.json.bad-1235"));
}

// A process that only looks (the snapshot mode) uses the defaults for a damaged file and leaves it
// where and as it is; its problem keeps the file, so no save replaces it either.
TEST(Startup, LookingOnlyLeavesADamagedFileInPlace) {
  TempDir d;
  const fs::path file = d.path / "settings.json";
  const std::string text = R"({"popupWidth":"wide","theme":"forest"})";
  ASSERT_TRUE(common::write_file_atomic(file, text));
  SettingsAtStart loaded = load_settings_at_start(d.path, 1234, read_settings_text, SettingsUse::LookOnly);
  EXPECT_EQ(loaded.settings.theme, "ocean");
  EXPECT_TRUE(loaded.settings.themeChosen);
  ASSERT_TRUE(loaded.problem);
  EXPECT_EQ(loaded.problem->kind, SettingsProblem::Kind::Invalid);
  EXPECT_FALSE(loaded.problem->moved_to);
  EXPECT_TRUE(loaded.problem->keeps_file());
  EXPECT_EQ(*common::read_file(file), text);
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);  // nothing kept aside
}

// A damaged settings.json that is a symbolic link (to a dotfiles repository, say): the link stays,
// its text is copied aside, and the next save goes through the link.
TEST(Startup, InvalidLinkedSettingsAreCopiedAsideAndTheLinkKept) {
  TempDir d;
  fs::create_directories(d.path / "dotfiles");
  fs::create_directories(d.path / "data");
  ASSERT_TRUE(common::write_file_atomic(d.path / "dotfiles" / "kivomar.json", R"({"theme":)"));
  fs::create_symlink("../dotfiles/kivomar.json", d.path / "data" / "settings.json");
  SettingsAtStart loaded = load_settings_at_start(d.path / "data", 77);
  ASSERT_TRUE(loaded.problem);
  EXPECT_EQ(loaded.problem->moved_to, d.path / "data" / "settings.json.bad-77");
  EXPECT_EQ(*common::read_file(d.path / "data" / "settings.json.bad-77"), R"({"theme":)");
  EXPECT_TRUE(fs::is_symlink(d.path / "data" / "settings.json"));
  EXPECT_EQ(*common::read_file(d.path / "dotfiles" / "kivomar.json"), R"({"theme":)");

  // Later starts find the same damage already kept: no copy at every start.
  for (int64_t later : {78, 90}) {
    loaded = load_settings_at_start(d.path / "data", later);
    ASSERT_TRUE(loaded.problem);
    EXPECT_EQ(loaded.problem->moved_to, d.path / "data" / "settings.json.bad-77");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path / "data"), fs::directory_iterator()), 2);
  // Other damage is kept in a copy of its own.
  ASSERT_TRUE(common::write_file_atomic(d.path / "dotfiles" / "kivomar.json", "[}"));
  loaded = load_settings_at_start(d.path / "data", 95);
  EXPECT_EQ(loaded.problem->moved_to, d.path / "data" / "settings.json.bad-95");

  // A link to a file of the system is never read, so never copied into the data folder: a process's
  // environment (which may hold tokens) used to land there at every start.
  fs::remove(d.path / "data" / "settings.json");
  fs::create_symlink("/proc/self/environ", d.path / "data" / "settings.json");
  loaded = load_settings_at_start(d.path / "data", 99);
  ASSERT_TRUE(loaded.problem);
  EXPECT_EQ(loaded.problem->kind, SettingsProblem::Kind::NotRegular);
  EXPECT_FALSE(loaded.problem->moved_to);
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path / "data"), fs::directory_iterator()), 3);
}

// Whatever stands in the place of settings.json, the start goes on at once with the defaults (the
// first run's wizard stays away), the file stays as it is, and no save replaces it.
TEST(Startup, SettingsThatCannotBeReadAreLeftAloneAndNeverOverwritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> make;
    SettingsProblem::Kind kind;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       SettingsProblem::Kind::NotRegular, "不是一般檔案"},
      {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       SettingsProblem::Kind::NotRegular, "不是一般檔案"},
      {"folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }, SettingsProblem::Kind::NotRegular,
       "不是一般檔案"},
      {"over 1 MiB", [](const fs::path& f) { ASSERT_TRUE(common::write_file_atomic(f, "{}" + std::string(1 << 20, ' '))); },
       SettingsProblem::Kind::TooLarge, "大於 1 MiB"},
      {"unreadable", [](const fs::path& f) {
         ASSERT_TRUE(common::write_file_atomic(f, R"({"theme":"forest"})"));
         fs::permissions(f, fs::perms::none);
       }, SettingsProblem::Kind::Permission, "沒有讀取權限"},
  };
  for (const Case& c : cases) {
    if (c.kind == SettingsProblem::Kind::Permission && geteuid() == 0) {
      // Root reads any file; the same path runs below with a refused read put in its place.
      continue;
    }
    TempDir d;
    const fs::path file = d.path / "settings.json";
    c.make(file);
    struct stat before {};
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    SettingsAtStart loaded = load_settings_at_start(d.path, 1000);
    EXPECT_EQ(loaded.settings.theme, "ocean") << c.name;
    EXPECT_TRUE(loaded.settings.themeChosen) << c.name;
    ASSERT_TRUE(loaded.problem) << c.name;
    EXPECT_EQ(loaded.problem->kind, c.kind) << c.name;
    EXPECT_EQ(loaded.problem->reason(), c.reason) << c.name;
    EXPECT_TRUE(loaded.problem->keeps_file()) << c.name;
    EXPECT_FALSE(fs::exists(d.path / "settings.json.bad-1000")) << c.name;

    auto saved = save_settings(Settings{}, d.path);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(common::error_text(saved.error()),
              "設定檔 " + file.string() + " " + c.reason + "，Kivomar 不會覆寫它，以免其中的設定遺失。")
        << c.name;
    EXPECT_EQ(common::error_text(settings_save_refused(*loaded.problem)),
              "設定檔 " + file.string() + " " + c.reason + "，Kivomar 不會覆寫它，以免其中的設定遺失；請修正這個檔案後重新啟動 Kivomar。")
        << c.name;
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": the file was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
  }
}

// The same for a file the system refuses to read, with the refusal put in place of the read (this
// also runs as root, whom the system lets read anything).
TEST(Startup, ARefusedReadIsToldAndNeverOverwritten) {
  TempDir d;
  const fs::path file = d.path / "settings.json";
  ASSERT_TRUE(common::write_file_atomic(file, R"({"theme":"forest"})"));
  const SettingsReader refused = [](const fs::path&) -> common::Result<std::string> {
    return common::fail(common::Error::os(EACCES));
  };
  SettingsAtStart loaded = load_settings_at_start(d.path, 1000, refused);
  EXPECT_EQ(loaded.settings.theme, "ocean");
  EXPECT_TRUE(loaded.settings.themeChosen);
  ASSERT_TRUE(loaded.problem);
  EXPECT_EQ(loaded.problem->kind, SettingsProblem::Kind::Permission);
  EXPECT_EQ(common::write_json(settings_problem_json(*loaded.problem)),
            R"({"movedTo":null,"path":")" + file.string() + R"(","problem":"permission","reason":"沒有讀取權限"})");
  auto saved = save_settings(Settings{}, d.path, refused);
  ASSERT_FALSE(saved);
  EXPECT_EQ(common::error_text(saved.error()), "設定檔 " + file.string() + " 沒有讀取權限，Kivomar 不會覆寫它，以免其中的設定遺失。");
  EXPECT_EQ(*common::read_file(file), R"({"theme":"forest"})");
  // Any other failure of the read is told with the system's words.
  const SettingsReader broken = [](const fs::path&) -> common::Result<std::string> {
    return common::fail(common::Error::os(EIO));
  };
  loaded = load_settings_at_start(d.path, 1000, broken);
  ASSERT_TRUE(loaded.problem);
  EXPECT_EQ(loaded.problem->kind, SettingsProblem::Kind::ReadError);
  EXPECT_EQ(loaded.problem->reason(), "無法讀取（Input/output error (os error 5)）");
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

  // The id names this installation in the review entries it sends, so it follows the rule for
  // keys: cleaned, and the file with it; replaced where the rule refuses it even cleaned.
  const struct {
    std::string file;
    std::string id;  // "" for a new one
  } ids[] = {
      {"dev\u200B-a\n", "dev-a"},
      {"\u202Edev-b", "dev-b"},
      {"dev\x1B-c", "dev\uFFFD-c"},
      {"\u200B\u2060", ""},
      {std::string(257, 'd'), ""},
      {std::string(256, 'd'), std::string(256, 'd')},
  };
  for (const auto& c : ids) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(common::write_file_atomic(d.path / "device.id", c.file));
    const std::string got = read_or_create_device_id(d.path);
    if (c.id.empty()) {
      EXPECT_EQ(got.size(), 36u);
    } else {
      EXPECT_EQ(got, c.id);
    }
    EXPECT_EQ(common::read_small_file(d.path / "device.id", 1024).value_or(""), got);
    EXPECT_EQ(read_or_create_device_id(d.path), got);
  }

  // Whatever stands in its place (it used to be read whole and blocking) gives a new id, written
  // as a regular file.
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> others = {
      {"named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {"too large", [](const fs::path& f) { ASSERT_TRUE(common::write_file_atomic(f, std::string(kDeviceIdMaxBytes + 1, 'a'))); }},
  };
  for (const auto& [what, make] : others) {
    fs::remove(d.path / "device.id");
    make(d.path / "device.id");
    const std::string fresh = read_or_create_device_id(d.path);
    EXPECT_EQ(fresh.size(), 36u) << what;
    EXPECT_EQ(common::read_small_file(d.path / "device.id", 64).value_or(""), fresh) << what;
  }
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

  // A named pipe in the lock's place is no lock, whether anybody reads it or not; its open used to
  // wait for a reader for ever.
  const fs::path pipe = d.path / "pipe.lock";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(take_instance_lock(pipe), LockResult::Unavailable);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(take_instance_lock(pipe), LockResult::Unavailable);
  ::close(reader);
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
// on a pipe and waits until told to end, so a second child can find the lock held. With `later`
// calls it answers the first ones, waits for a byte from the parent, then answers those.
struct Child {
  pid_t pid = -1;
  int from_child = -1, to_child = -1;
};

using Calls = std::vector<std::pair<std::string, std::string>>;

Child start_child(const fs::path& home, const Calls& calls, const Calls& later = {}) {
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
    char c;
    if (!later.empty()) {
      (void)!write(up[1], out.data(), out.size());
      out.clear();
      (void)!read(down[0], &c, 1);
      for (const auto& [m, a] : later) out += call(m.c_str(), a.c_str()) + "\n";
    }
    (void)!write(up[1], out.data(), out.size());
    close(up[1]);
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

// The next `n` lines the child writes.
std::vector<std::string> read_lines(int fd, size_t n) {
  std::vector<std::string> lines;
  std::string line;
  char c;
  while (lines.size() < n && read(fd, &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(std::move(line));
    line.clear();
  }
  return lines;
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

// A named pipe in place of settings.json held the start (and `--call get_settings`) for ever: now
// the engine starts on the defaults, says why through "settings_problem", and refuses to save over
// the pipe.
TEST(Startup, ProcessStartsOnANamedPipeInPlaceOfTheSettings) {
  TempDir home;
  fs::create_directories(home.path / "resources");
  const fs::path data = home.path / "data" / "app.kivomar.desktop";
  fs::create_directories(data);
  const fs::path file = data / "settings.json";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  Child child = start_child(home.path, {{"settings_problem", ""}, {"get_settings", ""}, {"set_popup_zoom", R"({"zoom":1.5})"}});
  std::string out = read_all(child.from_child);
  finish(child);
  std::vector<std::string> lines;
  for (size_t s = 0, e; (e = out.find('\n', s)) != std::string::npos; s = e + 1) lines.push_back(out.substr(s, e - s));
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[1], R"({"ok":{"movedTo":null,"path":")" + file.string() +
                          R"(","problem":"notRegular","reason":"不是一般檔案"}})");
  EXPECT_NE(lines[2].find(R"("theme":"ocean","themeChosen":true)"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], R"({"err":"設定檔 )" + file.string() +
                          " 不是一般檔案，Kivomar 不會覆寫它，以免其中的設定遺失；請修正這個檔案後重新啟動 Kivomar。\"}");
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Named pipes in place of device.id, account.json and the instance lock (each used to hold the
// start for ever): the engine starts at once, with a new device id and no cloud session.
TEST(Startup, ProcessStartsWithNamedPipesInPlaceOfItsOtherFiles) {
  TempDir home;
  fs::create_directories(home.path / "resources");
  const fs::path data = home.path / "data" / "app.kivomar.desktop";
  fs::create_directories(data);
  for (const fs::path& f : {data / "device.id", data / "account.json", home.path / std::string(kLockFileName)})
    ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
  Child child = start_child(home.path, {{"cloud_status", ""}});
  std::string out = read_all(child.from_child);
  finish(child);
  ASSERT_EQ(out.substr(0, 2), "0\n") << out;
  EXPECT_NE(out.find(R"("signedIn":false)"), std::string::npos) << out;
  EXPECT_EQ(common::read_small_file(data / "device.id", 64).value_or("").size(), 36u);
  struct stat st {};
  ASSERT_EQ(::lstat((data / "account.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as it is
}

// Another program holds history.db's write lock all through Kivomar's start (longer than any
// wait): the start opens the history without it, and the session's lookups are recorded once the
// lock is gone. The start used to wait five seconds for the lock, give up, and run the whole
// session without history.
TEST(Startup, HistoryLockedByAnotherProgramAtStart) {
  TempDir home;
  fs::create_directories(home.path / "resources");
  const fs::path data = home.path / "data" / "app.kivomar.desktop";
  ASSERT_TRUE(engine::history::History::open(data / "history.db"));
  // The other program: a process of its own (a connection must not cross a fork) that takes the
  // write lock, says so, and lets it go when told.
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t other = fork();
  if (other == 0) {
    auto db = common::sql::Database::open((data / "history.db").string());
    auto tx = db ? (*db)->begin(common::sql::Begin::Immediate) : std::unexpected(db.error());
    if (!tx) _exit(1);
    char c = 'h';
    (void)!write(held[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(tx->commit() ? 0 : 1);
  }
  char c;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  Child child = start_child(home.path, {{"list_history", ""}},
                            {{"record_search", R"({"payload":{"english":[{"word":"cat","kk":"kæt"}]}})"},
                             {"list_history", ""}});
  std::vector<std::string> started = read_lines(child.from_child, 2);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], "0");
  EXPECT_TRUE(started[1].starts_with(R"({"ok":{"folders":[])")) << started[1];
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = -1;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(write(child.to_child, "x", 1), 1);
  std::vector<std::string> later = read_lines(child.from_child, 2);
  finish(child);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0], R"({"ok":null})");
  EXPECT_NE(later[1].find(R"("word":"cat")"), std::string::npos) << later[1];
}

}  // namespace
