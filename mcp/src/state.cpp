#include "mcp/state.h"

#include <sqlite3.h>

#include <string>

#include "common/system.h"
#include "engine/engine.h"
#include "engine/history/history.h"

namespace fs = std::filesystem;

namespace mcp {

QueryDb::~QueryDb() {
  if (db_) sqlite3_close_v2(db_);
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

common::Result<Folders> server_folders() {
  Folders folders;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return common::fail(common::Error::os(ec.value()).context("own path"));
  // Settings and databases live in the one data folder; the two are computed apart all the same.
  auto config = common::data_dir();
  if (!config) return common::fail("no config directory");
  auto data = common::data_dir();
  if (!data) return common::fail("no data directory");
  if (exe.empty() || !exe.has_parent_path() || exe.parent_path() == exe) return common::fail("own directory");
  folders.config_dir = *config;
  folders.data_dir = *data;
  folders.own_dir = exe.parent_path();
  folders.resources_dir = common::resources_dir();
  return folders;
}

}  // namespace mcp
