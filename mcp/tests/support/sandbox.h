// Test fixture: a server state over a temporary data folder and resources folder, with helpers to
// write the settings file, create the history database, import a small dictionary and write the
// shipped read-only databases from SQL.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"
#include "engine/history/history.h"
#include "mcp/state.h"
#include "support/yomitan_fixture.h"

namespace mcptest {

inline const char* const kDebianIpadic = "/var/lib/mecab/dic/ipadic-utf8";

// The shipped schemas as the engine reads them.
extern const char* const kEnDictSchema;
extern const char* const kIdeaSchema;
extern const char* const kJlptSchema;

// A small Japanese dictionary: 食べる, 猫, 紙 and 神 (both かみ), 学生, 勉強, 雨, 降る, 私, 今日.
kvtest::YomitanArchive small_dictionary();

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();

  mcp::ServerState& state() { return state_; }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path data() const { return dir_.path() / "data"; }
  std::filesystem::path resources() const { return dir_.path() / "share" / "kivomar"; }

  void settings(const std::string& text);
  void allow(bool read, bool write);

  // Creates (migrates) history.db as the application does, and keeps that History open: it is the
  // application's side in the tests.
  engine::history::History& app_history();
  // A connection of its own on the application's history.db (created first), as another program
  // would open it; exec, rows and value run on one each.
  std::unique_ptr<common::sql::Database> connect();
  // Runs SQL on history.db.
  void exec(const std::string& sql);
  std::vector<std::vector<std::string>> rows(const std::string& sql);
  std::string value(const std::string& sql);

  // Creates kivomar.db with the archive imported.
  void dictionary(const kvtest::YomitanArchive& archive = small_dictionary());
  // Writes a shipped database into the resources folder.
  void shipped(const std::string& name, const std::string& sql);
  // Lets the engine load the analyser from Debian's IPADIC.
  void use_analyzer();

  common::Result<common::Json> call(const std::string& tool, const common::Json& arguments);
  // The tool outcome as the client reads it: the JSON value, or the error's text.
  std::string call_text(const std::string& tool, const common::Json& arguments);

 private:
  kvtest::TempDir dir_;
  mcp::ServerState state_;
  std::shared_ptr<engine::history::History> app_history_;
};

}  // namespace mcptest
