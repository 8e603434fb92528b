// The one state record of `kivomar-mcp` and the folders it works in.
//
// The server never talks to the running application: it opens the application's own files. The
// data folder (settings.json, kivomar.db, history.db) is the application's, from the one function
// that computes it for both programs (`common::data_dir`); the
// read-only shipped data (en-dict.db, idea.db, …) lies in the resources folder beside the
// executable's bin/ folder.
//
// `ServerState` is built once at start with every slot empty. The slots (engine, read-only history
// connection, read-write history) are filled on first use by the tools and kept until the process
// ends; a failed attempt leaves the slot empty so the next call tries again.
//
// Threading: the server is single-threaded; a `ServerState` belongs to the thread that serves.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/error.h"

struct sqlite3;

namespace engine {
class Engine;
}
namespace engine::history {
class History;
}

namespace mcp {

// What the AI relays when the application has not created (or not yet migrated) its files.
inline constexpr std::string_view kMissingDataText =
    "Kivomar's data is not on this computer yet (or is from an older version). Ask the user to start "
    "Kivomar once, then try again.";

// The read-only connection to history.db that the query tool and the history summaries use.
// Closed when dropped.
class QueryDb {
 public:
  explicit QueryDb(sqlite3* db) : db_(db) {}
  ~QueryDb();
  QueryDb(const QueryDb&) = delete;
  QueryDb& operator=(const QueryDb&) = delete;
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_;
};

// The folders the server computes at start.
struct Folders {
  std::filesystem::path config_dir;     // where settings.json is read
  std::filesystem::path data_dir;       // where kivomar.db and history.db are opened
  std::filesystem::path own_dir;        // the folder of the running executable
  std::filesystem::path resources_dir;  // the shipped read-only data (share/kivomar beside bin/)
};

// Computes the folders. Errors: "own path" (with the system's error as cause), "no config
// directory", "no data directory", "own directory".
common::Result<Folders> server_folders();

struct ServerState {
  std::filesystem::path config_dir;
  std::filesystem::path data_dir;
  std::filesystem::path own_dir;
  std::filesystem::path resources_dir;

  // Filled on first use (engine loading, query tool, write tools); kept until exit.
  std::shared_ptr<engine::Engine> engine;
  std::unique_ptr<QueryDb> query_db;
  std::shared_ptr<engine::history::History> history;

  // Monotonic time for the query deadline and wall time for the rows the write tools change.
  std::shared_ptr<common::Clock> clock = common::system_clock();
  // How long a query may run after its first step.
  std::chrono::nanoseconds query_deadline = std::chrono::seconds(5);
  // Analyser folders tried in order; none means the engine's own candidates.
  std::optional<std::vector<std::filesystem::path>> ipadic_candidates;
  // Told when a write of the read-write history starts waiting for the application's lock (tests
  // release the lock once the wait has begun).
  std::function<void()> on_history_busy;

  static ServerState from(const Folders& folders);
  ServerState() = default;
  ServerState(ServerState&&) noexcept;
  ServerState& operator=(ServerState&&) noexcept;
  ~ServerState();
};

}  // namespace mcp
