#include "mcp/state.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/system.h"
#include "engine/engine.h"
#include "engine/history/history.h"

namespace fs = std::filesystem;

namespace mcp {

QueryDb::~QueryDb() {
  settle();
  if (db_) sqlite3_close_v2(db_);
}

void QueryDb::adopt(std::thread runner) {
  settle();
  runner_ = std::move(runner);
}

void QueryDb::settle() {
  if (runner_.joinable()) runner_.join();
}

ServerState::ServerState(ServerState&&) noexcept = default;
ServerState& ServerState::operator=(ServerState&&) noexcept = default;
ServerState::~ServerState() = default;

ServerState ServerState::from(const Folders& folders) {
  ServerState state;
  state.config_dir = folders.config_dir;
  state.data_dir = folders.data_dir;
  state.own_dir = folders.own_dir;
  state.resources_dir = folders.resources_dir;
  return state;
}

namespace {

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home);
  // No HOME (a client that starts servers with an empty environment): the account's entry.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd pw {};
  struct passwd* found = nullptr;
  while (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
  if (!found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
  return fs::path(found->pw_dir);
}

}  // namespace

std::optional<fs::path> application_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "app.kivomar.desktop";
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share" / "app.kivomar.desktop";
}

common::Result<Folders> server_folders() {
  Folders folders;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return common::fail(common::Error::os(ec.value()).context("own path"));
  // Settings and databases live in the one data folder; the two are computed apart all the same.
  auto config = application_data_dir();
  if (!config) return common::fail("no config directory");
  auto data = application_data_dir();
  if (!data) return common::fail("no data directory");
  if (exe.empty() || !exe.has_parent_path() || exe.parent_path() == exe) return common::fail("own directory");
  folders.config_dir = *config;
  folders.data_dir = *data;
  folders.own_dir = exe.parent_path();
  folders.resources_dir = common::resources_dir();
  return folders;
}

}  // namespace mcp
