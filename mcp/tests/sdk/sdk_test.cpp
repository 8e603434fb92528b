// kivomar-mcp driven by the official MCP TypeScript SDK client (from the npm registry) over stdio.
// The client and its packages are installed once into the build tree; without node and npm the
// test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/sqlite.h"
#include "common/system.h"
#include "engine/engine.h"
#include "engine/history/history.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(SdkClient, InitializeListAndCallTools) {
  if (std::system("command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "node and npm are not installed";
  }
  const fs::path source = env("KIVOMAR_MCP_SDK_SOURCE");
  const fs::path client = env("KIVOMAR_MCP_SDK_DIR");
  ASSERT_FALSE(source.empty());
  ASSERT_FALSE(client.empty());
  fs::create_directories(client);
  fs::copy_file(source / "package.json", client / "package.json", fs::copy_options::overwrite_existing);
  fs::copy_file(source / "client.mjs", client / "client.mjs", fs::copy_options::overwrite_existing);
  if (!fs::exists(client / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json")) {
    const std::string install = "cd " + shell_quote(client.string()) + " && npm install --no-audit --no-fund >&2";
    // The registry is outside this project: when it cannot be reached the test has nothing to run.
    if (std::system(install.c_str()) != 0) GTEST_SKIP() << "the MCP SDK could not be installed from the npm registry";
  }

  // The application's files in a temporary home: permission to read, a history, a dictionary.
  kvtest::TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path data = home / ".local" / "share" / "app.kivomar.desktop";
  const fs::path resources = dir.path() / "resources";
  fs::create_directories(data);
  fs::create_directories(resources);
  ASSERT_TRUE(common::write_file_atomic(data / "settings.json", R"({"mcpRead":true,"mcpWrite":false})"));
  {
    ASSERT_TRUE(engine::history::History::open(data / "history.db"));
    auto db = common::sql::Database::open((data / "history.db").string());
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec(
        "INSERT INTO history (lang, word, reading, gloss, first_at, last_at, count) VALUES "
        "('ja', '猫', 'ねこ', 'cat', 1700000000, 1700000100, 3)"));
  }
  {
    auto e = engine::Engine::open_with(data / "kivomar.db", resources / "en-dict.db", std::nullopt);
    ASSERT_TRUE(e);
    ASSERT_TRUE((*e)->import_dictionary(mcptest::small_dictionary().write(dir.path() / "dict.zip"), nullptr));
  }

  const std::string run = "cd " + shell_quote(client.string()) + " && node client.mjs " +
                          shell_quote(env("KIVOMAR_MCP_BIN")) + " " + shell_quote(home.string()) + " " +
                          shell_quote(resources.string());
  EXPECT_EQ(std::system(run.c_str()), 0);
}

}  // namespace
