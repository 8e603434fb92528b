/*
 * Answers a client's HTTP requests from state held in memory, so tests can drive sign-in, token
 * refresh, device handling and sync without a real service. One handler serves GET, POST and
 * DELETE: it records the request, lets an injected fault take over, parses the body and passes it
 * to the dispatcher, which hands sync requests on to the merge and paging code. Requests run on
 * the server's threads while the test calls the public methods, so one mutex guards the shared
 * state. The private helpers expect the caller to hold it already. Data exists for an account only
 * once an e-mail code has been verified.
 */
#include "support/fake_cloud.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

namespace cloudsync::testing {

using common::Json;

namespace {

Json error_body(std::string code, std::string message) { return Json{{"error", code}, {"message", message}}; }

// Turns a failed result into an exception. Thrown while a request is handled, it is caught in the
// request handler and answered as 400 bad_request with the error text as message.
template <class T>
T take(common::Result<T> r) {
  if (!r) throw std::runtime_error(common::error_text(r.error()));
  return std::move(*r);
}

}  // namespace

FakeCloud::FakeCloud() : server_(std::make_unique<httplib::Server>()) {
  // Limits how long an idle kept-alive connection occupies a server thread to one second.
  server_->set_keep_alive_timeout(1);
  server_->set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Recorded rec{req.method, req.target, req.get_header_value("Authorization"), req.get_header_value("User-Agent"),
                 req.body};
    std::function<std::optional<Fault>(const Recorded&)> fault_fn;
    {
      std::lock_guard g(mutex_);
      // Recorded before the fault is asked and before the body is parsed, so requests() and
      // count() also see requests that were faulted or refused as not JSON.
      requests_.push_back(rec);
      fault_fn = fault_;
    }
    // Called without the lock, so a fault may change the service's state.
    std::optional<Fault> fault = fault_fn ? fault_fn(rec) : std::nullopt;
    if (fault) {
      if (fault->hang) {
        std::unique_lock lock(mutex_);
        // Waiting gives up the mutex, so other requests and the test's own calls go on meanwhile.
        // Only the destructor sets stopping_, so the request hangs until then.
        released_.wait(lock, [&] { return stopping_; });
        res.status = 503;
        return;
      }
      res.status = fault->status;
      if (fault->hang_in_body) {
        // The provider runs after this handler has returned, so it captures only this and none of
        // the locals. The first call sends the 9 bytes of {"cursor" and returns true to be called
        // again. The next call has a nonzero offset, waits for the destructor and returns false,
        // which ends the body unfinished.
        res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink& sink) {
          if (offset == 0) {
            sink.write("{\"cursor\"", 9);
            return true;
          }
          std::unique_lock lock(mutex_);
          released_.wait(lock, [&] { return stopping_; });
          return false;
        });
        return;
      }
      res.set_content(fault->body, "application/json");
      return;
    }
    // An empty body stays null. Endpoints that need a field then fail in str() with "missing ..."
    // and answer 400, while GET and DELETE never look at it.
    Json body(nullptr);
    if (!req.body.empty()) {
      auto parsed = common::parse_json_value(req.body);
      if (!parsed) {
        res.status = 400;
        res.set_content(common::write_json(error_body("bad_json", "request is not JSON")), "application/json");
        return;
      }
      body = std::move(*parsed);
    }
    int status = 200;
    std::string out;
    try {
      handle(rec, req.path, std::move(body), status, out);
    } catch (const std::exception& e) {
      status = 400;
      out = common::write_json(error_body("bad_request", e.what()));
    }
    res.status = status;
    res.set_content(out, "application/json");
  };
  server_->Get(R"(/.*)", handler);
  server_->Post(R"(/.*)", handler);
  server_->Delete(R"(/.*)", handler);
  // Binding happens before the thread starts, so base() has its final port once the constructor
  // returns, and a failed bind throws while there is no thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake cloud: cannot bind 127.0.0.1");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Lets the wait below end if listening stops before the server was ever seen running;
    // otherwise the constructor would loop forever.
    listen_ended_ = true;
  });
  // stop() is ignored until the server runs, so the destructor must not come earlier.
  while (!server_->is_running() && !listen_ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: hanging handlers are released first, because the listening thread ends only
// after its request workers do, and join() would otherwise wait for them forever. The flag is set
// under the mutex so that a handler about to wait cannot miss the wake-up.
FakeCloud::~FakeCloud() {
  {
    std::lock_guard g(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FakeCloud::base() const { return fmt::format("http://127.0.0.1:{}", port_); }

void FakeCloud::set_fault(std::function<std::optional<Fault>(const Recorded&)> fault) {
  std::lock_guard g(mutex_);
  fault_ = std::move(fault);
}

std::vector<Recorded> FakeCloud::requests() const {
  std::lock_guard g(mutex_);
  return requests_;
}

size_t FakeCloud::count(std::string_view method, std::string_view target) const {
  std::lock_guard g(mutex_);
  // The target must match exactly as sent, including any query string and percent-encoding.
  return size_t(std::count_if(requests_.begin(), requests_.end(),
                              [&](const Recorded& r) { return r.method == method && r.target == target; }));
}

void FakeCloud::forget_requests() {
  std::lock_guard g(mutex_);
  requests_.clear();
}

void FakeCloud::set_expires_in(int64_t s) {
  std::lock_guard g(mutex_);
  expires_in_ = s;
}
void FakeCloud::set_dev_code(std::optional<Json> code) {
  std::lock_guard g(mutex_);
  dev_code_ = std::move(code);
}
void FakeCloud::set_page_size(size_t n) {
  std::lock_guard g(mutex_);
  page_size_ = n;
}
void FakeCloud::set_always_more(bool on) {
  std::lock_guard g(mutex_);
  always_more_ = on;
}
void FakeCloud::expire_access_tokens() {
  std::lock_guard g(mutex_);
  access_.clear();
}
void FakeCloud::end_all_sessions() {
  std::lock_guard g(mutex_);
  access_.clear();
  refresh_.clear();
}

void FakeCloud::add_review(const ReviewEntry& entry) {
  std::lock_guard g(mutex_);
  // Reaches only accounts that have signed in by now, so a test must install its devices first. An
  // id already present is skipped, which keeps review_order free of duplicates.
  for (auto& [email, stream] : streams_) {
    (void)email;
    if (!stream.reviews.count(entry.id)) {
      stream.review_order.push_back(entry.id);
      stream.reviews[entry.id] = entry;
    }
  }
}

bool FakeCloud::has_account(const std::string& email) const {
  std::lock_guard g(mutex_);
  return accounts_.count(email) > 0;
}

std::vector<DeviceInfo> FakeCloud::devices(const std::string& email) const {
  std::lock_guard g(mutex_);
  std::vector<DeviceInfo> out;
  if (auto it = accounts_.find(email); it != accounts_.end())
    for (const auto& [id, d] : it->second.devices) out.push_back(d);
  return out;
}

size_t FakeCloud::sync_items() const {
  std::lock_guard g(mutex_);
  size_t n = 0;
  // Adds up all accounts and includes items marked deleted, since a deletion only sets deleted_at
  // and keeps the record.
  for (const auto& [email, s] : streams_) n += s.items.size();
  return n;
}

int64_t FakeCloud::total_count(const std::string& lang, const std::string& word, const std::string& reading) const {
  std::lock_guard g(mutex_);
  // Takes the first account holding the word. A result of -1 means no account holds it, which
  // differs from a stored count of 0.
  for (const auto& [email, s] : streams_)
    if (auto it = s.items.find({lang, word, reading}); it != s.items.end()) return it->second.count.value_or(0);
  return -1;
}

std::optional<std::string> FakeCloud::account_of_bearer(const std::string& authorization) const {
  const std::string prefix = "Bearer ";
  if (authorization.rfind(prefix, 0) != 0) return std::nullopt;
  auto it = access_.find(authorization.substr(prefix.size()));
  if (it == access_.end()) return std::nullopt;
  return it->second;
}

// Each call makes a new pair, such as at-1 and rt-1, and leaves earlier access tokens working. The
// expiresIn value is only reported: tokens stop working when they are removed from the maps, not
// by time. The account must exist, or at() throws.
Json FakeCloud::issue_tokens(const std::string& email) {
  ++token_counter_;
  std::string access = fmt::format("at-{}", token_counter_), refresh = fmt::format("rt-{}", token_counter_);
  access_[access] = email;
  refresh_[refresh] = email;
  return Json{{"accessToken", access},
              {"refreshToken", refresh},
              {"expiresIn", expires_in_},
              {"user", user_json(accounts_.at(email).user)},
              {"expiresAt", 1}};
}

void FakeCloud::handle(const Recorded& rec, const std::string& path, Json body, int& status, std::string& out) {
  // Held for the whole request, so each sync is applied and answered as one step. The mutex is not
  // recursive: code called from here must not use the public methods, which lock it again.
  std::lock_guard g(mutex_);
  auto reply = [&](int s, const Json& v) {
    status = s;
    out = common::write_json(v);
  };
  auto str = [&](const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string())
      throw std::runtime_error(fmt::format("missing {}", key));
    return body[key].get<std::string>();
  };

  if (rec.method == "POST" && path == "/v1/auth/email/start") {
    std::string email = str("email");
    Json answer{{"sent", true}};
    if (dev_code_) answer["devCode"] = *dev_code_;
    return reply(200, answer);
  }
  if (rec.method == "POST" && path == "/v1/auth/email/verify") {
    std::string email = str("email"), code = str("code");
    // With no code set, or one that is not a string, every sign-in is refused. No earlier start
    // request is required.
    if (!dev_code_ || !dev_code_->is_string() || code != dev_code_->get<std::string>())
      return reply(400, error_body("invalid_code", "驗證碼不正確"));
    Device device{body.at("device").at("id").get<std::string>(), body.at("device").at("name").get<std::string>(),
                  body.at("device").at("platform").get<std::string>()};
    auto& account = accounts_[email];
    // The entry was inserted just above, so the first account is already counted and becomes
    // user-1. A second device signing in with the same e-mail keeps that user and only adds itself
    // to the devices.
    if (account.user.id.empty()) account.user = User{fmt::format("user-{}", accounts_.size()), email, 1'600'000'000};
    account.devices[device.id] = DeviceInfo{device.id, device.name, device.platform, 1'700'000'000};
    // Creates the empty stream, so add_review() reaches the account before its first sync.
    streams_[email];
    return reply(200, issue_tokens(email));
  }
  if (rec.method == "POST" && path == "/v1/auth/refresh") {
    auto it = refresh_.find(str("refreshToken"));
    if (it == refresh_.end()) return reply(401, error_body("unauthorized", "refresh token not valid"));
    // Copied, because erasing the entry would invalidate the string it refers to.
    std::string email = it->second;
    refresh_.erase(it);  // refresh tokens rotate: each works once
    return reply(200, issue_tokens(email));
  }
  if (rec.method == "POST" && path == "/v1/auth/logout") {
    refresh_.erase(str("refreshToken"));
    return reply(200, Json{{"ok", true}});
  }

  // The sign-in, refresh and sign-out endpoints above work without a bearer token; everything
  // below needs one.
  auto email = account_of_bearer(rec.authorization);
  if (!email) return reply(401, error_body("unauthorized", "token not valid"));
  auto& account = accounts_.at(*email);

  if (rec.method == "GET" && path == "/v1/me") {
    Json devices = Json::array();
    for (const auto& [id, d] : account.devices) devices.push_back(device_info_json(d));
    return reply(200, Json{{"user", user_json(account.user)}, {"devices", devices}});
  }
  if (rec.method == "DELETE" && path == "/v1/me") {
    // From here on the reference account is dangling and must not be used. The tokens go too, so a
    // later call gets a 401 instead of failing in accounts_.at().
    accounts_.erase(*email);
    streams_.erase(*email);
    std::erase_if(access_, [&](const auto& kv) { return kv.second == *email; });
    std::erase_if(refresh_, [&](const auto& kv) { return kv.second == *email; });
    return reply(200, Json{{"deleted", true}});
  }
  const std::string devices_prefix = "/v1/me/devices/";
  if (rec.method == "DELETE" && path.rfind(devices_prefix, 0) == 0) {
    std::string id = path.substr(devices_prefix.size());
    if (!account.devices.erase(id)) return reply(404, error_body("not_found", "no such device"));
    return reply(200, Json{{"removed", id}});
  }
  if (rec.method == "POST" && path == "/v1/sync") {
    int s = 200;
    Json answer = sync(*email, body, s);
    return reply(s, answer);
  }
  reply(404, error_body("not_found", "no such endpoint"));
}

// Applies the sent records (counts add up, the newest change wins), then answers every record
// changed after the client's cursor, a page per kind.
Json FakeCloud::sync(const std::string& email, const Json& body, int& status) {
  Stream& s = streams_[email];
  if (!body.is_object() || !body.contains("device") || !body["device"].is_string() || !body.contains("cursor")) {
    status = 400;
    return error_body("bad_request", "device and cursor required");
  }
  Cursor cursor = take(engine::sync_store::cursor_from_json(body.at("cursor")));
  if (!body.at("cursor").contains("folders") || !body.at("cursor").contains("folderWords")) {
    status = 400;
    return error_body("bad_request", "cursor incomplete");
  }
  for (const Json& v : body.at("items")) {
    SyncItem in = take(engine::sync_store::sync_item_from_json(v));
    // Clients send only the change in count. The total and the sequence number are assigned here,
    // so a client that sends either is refused with 400. Records applied earlier in the same
    // request stay applied.
    if (in.count || in.seq) throw std::runtime_error("client sent count or seq");
    auto key = std::make_tuple(in.lang, in.word, in.reading);
    auto it = s.items.find(key);
    if (it == s.items.end()) {
      SyncItem stored = in;
      // The first delta becomes the total and is then dropped, so answers carry the total: a
      // stored 2 followed by a delta of 1 is sent out as 3.
      stored.count = in.count_delta.value_or(0);
      stored.count_delta.reset();
      stored.seq = ++s.seq;
      s.items.emplace(key, std::move(stored));
      continue;
    }
    SyncItem& st = it->second;
    st.count = st.count.value_or(0) + in.count_delta.value_or(0);
    // Lookup content follows last_at, while the pinned, known and deleted marks follow updated_at
    // below, so a record can win one and lose the other. Empty fields never overwrite stored text.
    bool newer_lookup = in.last_at >= st.last_at;
    if (newer_lookup && !in.gloss.empty()) st.gloss = in.gloss;
    if (newer_lookup && !in.context.empty()) st.context = in.context;
    if (newer_lookup && in.level) st.level = in.level;
    if (newer_lookup && !in.examples.empty()) st.examples = in.examples;
    st.first_at = std::min(st.first_at, in.first_at);
    st.last_at = std::max(st.last_at, in.last_at);
    if (in.updated_at >= st.updated_at) {
      st.pinned_at = in.pinned_at;
      st.known_at = in.known_at;
      st.deleted_at = in.deleted_at;
    }
    st.updated_at = std::max(st.updated_at, in.updated_at);
    // Renewed even when the sent record lost every comparison, since its delta may have changed
    // the count and other devices must receive the new total.
    st.seq = ++s.seq;
  }
  for (const Json& v : body.at("reviews")) {
    ReviewEntry in = take(engine::sync_store::review_entry_from_json(v));
    if (!s.reviews.count(in.id)) {
      s.review_order.push_back(in.id);
      s.reviews[in.id] = in;
    }
  }
  for (const Json& v : body.at("folders")) {
    SyncFolder in = take(engine::sync_store::sync_folder_from_json(v));
    auto it = s.folders.find(in.id);
    // On equal times the later arrival wins. A losing record changes nothing and gets no new
    // number, so it is not sent out again.
    if (it == s.folders.end() || in.updated_at >= it->second.updated_at) {
      in.seq = ++s.seq;
      s.folders[in.id] = in;
    }
  }
  for (const Json& v : body.at("folderWords")) {
    SyncFolderWord in = take(engine::sync_store::sync_folder_word_from_json(v));
    auto key = std::make_tuple(in.folder, in.lang, in.word, in.reading);
    auto it = s.words.find(key);
    if (it == s.words.end() || in.updated_at >= it->second.updated_at) {
      in.seq = ++s.seq;
      s.words[key] = in;
    }
  }

  bool more = always_more_;
  // Collects records numbered above the cursor, oldest change first, because the maps are ordered
  // by key. With a cursor of 5, records 6, 8 and 9 and a page size of 2, it sends 6 and 8, sets
  // next to 8 and reports more; the following request starts with 9. If nothing is due, next stays
  // at the cursor. Records sent in this same request have new numbers and so come back too.
  auto page = [&](auto& records, int64_t from, auto seq_of, auto to_json, int64_t& next) {
    std::vector<std::pair<int64_t, Json>> due;
    for (const auto& [k, r] : records)
      if (seq_of(r) > from) due.emplace_back(seq_of(r), to_json(r));
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (due.size() > page_size_) {
      due.resize(page_size_);
      more = true;
    }
    Json list = Json::array();
    next = from;
    for (auto& [seq, j] : due) {
      list.push_back(std::move(j));
      next = seq;
    }
    return list;
  };
  Cursor next;
  Json items = page(s.items, cursor.items, [](const SyncItem& r) { return *r.seq; }, item_json, next.items);
  Json folders = page(s.folders, cursor.folders, [](const SyncFolder& r) { return *r.seq; }, folder_json, next.folders);
  Json words = page(s.words, cursor.folder_words, [](const SyncFolderWord& r) { return *r.seq; }, folder_word_json,
                    next.folder_words);
  // Review entries carry no seq on the wire; their position is their index in arrival order.
  Json reviews = Json::array();
  next.reviews = cursor.reviews;
  // A negative cursor is raised to 0, as converting it to size_t would give a huge index and skip
  // everything. The cursor is the index of the next entry: after sending index 1 it becomes 2.
  for (size_t i = size_t(std::max<int64_t>(cursor.reviews, 0)); i < s.review_order.size(); ++i) {
    if (reviews.size() >= page_size_) {
      more = true;
      break;
    }
    reviews.push_back(review_json(s.reviews.at(s.review_order[i])));
    next.reviews = int64_t(i + 1);
  }
  return Json{{"cursor", cursor_json(next)}, {"items", items},   {"reviews", reviews},
              {"folders", folders},          {"folderWords", words}, {"more", more}};
}

}  // namespace cloudsync::testing
