// An application state for bridge tests: the test state of core/tests/support with, on request, an
// engine on a small imported dictionary (and shipped databases written from SQL), the history, and
// a wake-up channel standing in for the cloud thread so sync requests can be counted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <map>
#include <mutex>
#include <optional>

#include "common/channel.h"
#include "common/json.h"
#include "core/dispatch.h"
#include "support/payload_fixture.h"
#include "support/test_app.h"
#include "sync/client.h"
#include "sync/http.h"

namespace bridge_test {

using common::Json;

struct Options {
  bool engine = false;
  bool analyzer = false;
  bool history = true;
  // File name in the shipped folder ("en-dict.db", "idea.db") → SQL run in it.
  std::map<std::string, std::string> shipped;
};

class Bridge : public TestApp {
 public:
  explicit Bridge(Options options = {});

  core::Outcome call(std::string_view method, const Json& args = Json::object());
  // The arguments given as text, read as the flat interface reads them (unreadable text → null).
  core::Outcome call_text(std::string_view method, std::string_view args);
  // "ok" or the error text.
  std::string status(std::string_view method, const Json& args = Json::object());
  // The sync requests sent since the last look: true = immediate, false = debounced.
  std::vector<bool> syncs();

  engine::Engine& engine() { return payload_->engine(); }
  // Records a word as a lookup would; returns its history id.
  int64_t record(const std::string& lang, const std::string& word, const std::string& reading = "",
                 const std::string& gloss = "");

 private:
  std::unique_ptr<present_test::PayloadEngine> payload_;
  std::shared_ptr<common::Channel<bool>> wake_;
};

// A cloud service answering from a script: "METHOD /path" (the path after "/v1") → an answer, or
// none for "no answer arrived". Unscripted requests get a 404. Records every request.
class ScriptedAgent final : public cloudsync::HttpAgent {
 public:
  void answer(const std::string& request, int status, const std::string& body);
  void no_answer(const std::string& request);
  cloudsync::HttpOutcome send(const cloudsync::HttpRequest& request) override;
  // "METHOD /path" of every request so far.
  std::vector<std::string> requests();

 private:
  std::mutex mutex_;
  std::map<std::string, std::optional<cloudsync::HttpAnswer>> script_;
  std::vector<std::string> requests_;
};

class MemoryStore final : public cloudsync::SessionStore {
 public:
  std::optional<cloudsync::Session> load() override;
  void save(const cloudsync::Session& session) override;
  void clear() override;

 private:
  std::mutex mutex_;
  std::optional<cloudsync::Session> session_;
};

inline constexpr const char* kCloudBase = "https://cloud.test";

// Gives the state a cloud client on the scripted agent; signed in as `email` when given.
std::shared_ptr<ScriptedAgent> attach_cloud(core::AppState& app, std::optional<std::string> email);
// The token answer of a sign-in for `email`, and the account answer with one device.
std::string tokens_json(const std::string& email);
std::string me_json(const std::string& email);

// An en-dict.db with a few words (apple, run/ran, go, "zzz" without a translation).
std::string english_sql();
// An idea.db with 40 concepts whose English text holds "common" and a few relations.
std::string idea_sql();

}  // namespace bridge_test
