#include "bridge_fixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/history/history.h"

namespace bridge_test {

Bridge::Bridge(Options options) {
  if (options.engine) {
    present_test::EngineSetup setup;
    setup.analyzer = options.analyzer;
    setup.shipped = options.shipped;
    setup.archive = std::make_unique<kvtest::YomitanArchive>(present_test::small_dictionary());
    // The engine lives inside payload_, which is why the pointer below gets an empty deleter: the
    // default one would delete an object that payload_ also destroys.
    payload_ = std::make_unique<present_test::PayloadEngine>(std::move(setup));
    // The fixture owns the engine; the state only borrows it for the test's life.
    app->engine = std::shared_ptr<engine::Engine>(&payload_->engine(), [](engine::Engine*) {});
  }
  if (options.history) open_history();
  // The channel runs on the test's clock, so its timed waits follow the hand-moved time.
  wake_ = std::make_shared<common::Channel<bool>>(clock);
  app->cloud.wake = wake_;
}

core::Outcome Bridge::call(std::string_view method, const Json& args) { return core::dispatch_method(*app, method, args); }

// Text that does not parse is passed on as JSON null, so the method itself decides what bad
// arguments mean.
core::Outcome Bridge::call_text(std::string_view method, std::string_view args) {
  auto parsed = common::parse_json_value(args);
  return call(method, parsed ? *parsed : Json(nullptr));
}

// Any success becomes "ok" and its value is dropped; use call() when the value matters.
std::string Bridge::status(std::string_view method, const Json& args) {
  auto out = call(method, args);
  return out ? "ok" : out.error();
}

// try_recv does not wait, so the loop ends once the channel is empty. Requests are consumed: a
// second call returns only those made since.
std::vector<bool> Bridge::syncs() {
  std::vector<bool> out;
  while (auto v = wake_->try_recv()) out.push_back(*v);
  return out;
}

int64_t Bridge::record(const std::string& lang, const std::string& word, const std::string& reading,
                       const std::string& gloss) {
  engine::history::LookupRecord r;
  r.lang = lang;
  r.word = word;
  r.reading = reading;
  r.gloss = gloss;
  EXPECT_TRUE(app->history->record(r, app->clock->wall_seconds()));
  // The id is found by searching for the new row. The search may return other rows too, so word
  // and reading are both compared exactly. If nothing matches, the test is marked as failed and 0
  // is returned.
  auto items = app->history->list(word, lang, false, 10);
  for (const auto& item : *items)
    if (item.word == word && item.reading == reading) return item.id;
  ADD_FAILURE() << "recorded word not listed: " << word;
  return 0;
}

// The rows cover different shapes: apple has four senses on separate lines, made with char(10),
// run has one long line, and zzz has an empty text with NULL in the other columns. The form 'ran'
// leads to run.
std::string english_sql() {
  return std::string(present_test::kEnDictSchema) +
         "INSERT INTO words VALUES ('apple', 'ˋæpl', '/ˈæpəl/', 'A1', 900, "
         "'n. 蘋果' || char(10) || 'n. 蘋果樹' || char(10) || 'n. 蘋果公司' || char(10) || 'n. 第四個');"
         "INSERT INTO words VALUES ('go', NULL, 'ɡoʊ', 'A1', 10, 'v. 去');"
         "INSERT INTO words VALUES ('run', NULL, NULL, 'A1', 20, "
         "'v. 跑；奔跑；快速移動；經營；管理；運行；運轉；競選；流動；延伸；持續一段時間的事情');"
         "INSERT INTO words VALUES ('zzz', NULL, NULL, NULL, NULL, '');"
         "INSERT INTO forms VALUES ('ran', 'run');"
         // The engine matches headwords by case; a form row lets a capitalised word reach "apple".
         "INSERT INTO forms VALUES ('APPLE', 'apple');";
}

std::string idea_sql() {
  std::string sql = present_test::kIdeaSchema;
  // Forty filler concepts without relations. The two-digit ids, c01 to c40, keep text order equal
  // to number order. The single relation is stored from eat to drink only.
  for (int i = 1; i <= 40; ++i) {
    sql += fmt::format(
        "INSERT INTO concepts VALUES ('c{:02}', '語{}', 'ご{}', '詞{}', 'common word {}', 'n', 'N5', 'A1', 'misc');", i, i,
        i, i, i);
  }
  sql += "INSERT INTO concepts VALUES ('eat', '食べる', 'たべる', '吃', 'eat', 'v', 'N5', 'A1', 'food');";
  sql += "INSERT INTO concepts VALUES ('drink', '飲む', 'のむ', '喝', 'drink', 'v', 'N5', 'A1', 'food');";
  sql += "INSERT INTO relations VALUES ('eat', 'related', 'drink');";
  return sql;
}

}  // namespace bridge_test

namespace bridge_test {

void ScriptedAgent::answer(const std::string& request, int status, const std::string& body) {
  std::lock_guard g(mutex_);
  // The key is the method, a space and the path after "/v1". Scripting a key again replaces its
  // answer, and an answer is not used up by being sent.
  script_[request] = cloudsync::HttpAnswer{static_cast<uint16_t>(status), body, std::nullopt};
}

void ScriptedAgent::no_answer(const std::string& request) {
  std::lock_guard g(mutex_);
  // An empty value means the connection fails, unlike a key that is not in the table, which is
  // answered with 404.
  script_[request] = std::nullopt;
}

cloudsync::HttpOutcome ScriptedAgent::send(const cloudsync::HttpRequest& request) {
  // The 3 is the length of "/v1", so the path keeps its leading slash. The URL has to start with
  // kCloudBase and "/v1"; a query string would stay part of the key.
  std::string path = request.url.substr(std::string(kCloudBase).size() + 3);  // after "/v1"
  const std::string key = request.method + " " + path;
  std::lock_guard g(mutex_);
  // Logged before the lookup, so unscripted and failing requests are listed too.
  requests_.push_back(key);
  auto it = script_.find(key);
  if (it == script_.end()) return cloudsync::HttpAnswer{404, R"({"error":"not_found","message":"沒有這個路徑"})", {}};
  if (!it->second) return std::unexpected(std::string("connection refused"));
  return *it->second;
}

std::vector<std::string> ScriptedAgent::requests() {
  std::lock_guard g(mutex_);
  // Returns a copy made under the lock, so the caller can read it while requests go on.
  return requests_;
}

std::optional<cloudsync::Session> MemoryStore::load() {
  std::lock_guard g(mutex_);
  return session_;
}
void MemoryStore::save(const cloudsync::Session& session) {
  std::lock_guard g(mutex_);
  session_ = session;
}
void MemoryStore::clear() {
  std::lock_guard g(mutex_);
  session_.reset();
}

std::string tokens_json(const std::string& email) {
  return common::write_json(Json{{"accessToken", "access-1"},
                         {"refreshToken", "refresh-1"},
                         {"expiresIn", 3600},
                         {"user", Json{{"id", "u1"}, {"email", email}, {"createdAt", 1}}}});
}

std::string me_json(const std::string& email) {
  // The one device has the id that attach_cloud gives the client, so it is this device.
  return common::write_json(Json{{"user", Json{{"id", "u1"}, {"email", email}}},
                         {"devices", Json::array({Json{{"id", "dev-1"}, {"name", "desk"}, {"platform", "linux"}}})}});
}

std::shared_ptr<ScriptedAgent> attach_cloud(core::AppState& app, std::optional<std::string> email) {
  auto agent = std::make_shared<ScriptedAgent>();
  auto store = std::make_unique<MemoryStore>();
  if (email) {
    cloudsync::Session s;
    s.accessToken = "access-0";
    s.refreshToken = "refresh-0";
    s.expiresIn = 3600;
    // The largest possible time, so moving the test clock does not make the access token expire.
    s.expiresAt = INT64_MAX;
    s.user = cloudsync::User{"u1", *email, 1};
    // The session must be saved before the store is moved into the config, after which this
    // pointer is empty.
    store->save(s);
  }
  cloudsync::ClientConfig config;
  config.base = kCloudBase;
  config.device = cloudsync::Device{"dev-1", "desk", "linux"};
  config.agent = agent;
  config.store = std::move(store);
  config.clock = app.clock;
  app.cloud.client = *cloudsync::Client::create(std::move(config));
  app.cloud.status.thisDevice = "dev-1";
  // The status is kept apart from the client's session, so it is set here to agree with it.
  // Without an email both stay signed out.
  if (email) {
    app.cloud.status.signedIn = true;
    app.cloud.status.email = *email;
  }
  // The client shares the agent, so the caller can still script answers and read the requests
  // after this returns.
  return agent;
}

}  // namespace bridge_test
