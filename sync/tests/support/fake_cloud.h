// A fake of the cloud service for tests: an HTTP server on 127.0.0.1 with an ephemeral port,
// started by the test, that implements the API as the client expects it (sign-in by e-mail code,
// refresh with rotating refresh tokens, account, devices, sign-out, account deletion and sync with
// per-kind change streams), records every request, and injects faults on demand.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "sync/client.h"
#include "sync/records.h"

namespace httplib {
class Server;
}

namespace cloudsync::testing {

struct Recorded {
  std::string method;
  std::string target;  // as sent, still percent-encoded
  std::string authorization;
  std::string user_agent;
  std::string body;
};

// An answer that replaces the normal handling of a request.
struct Fault {
  int status = 500;
  std::string body;  // sent as given ("" sends an empty body)
  // Waits (until released or the server stops) before answering: the client's time-out fires.
  bool hang = false;
  // Sends the status and the start of a chunked body, then hangs: a time-out while reading.
  bool hang_in_body = false;
};

class FakeCloud {
 public:
  FakeCloud();
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;

  std::string base() const;
  int port() const { return port_; }

  // Called before the normal handling of every request; a returned fault replaces it.
  void set_fault(std::function<std::optional<Fault>(const Recorded&)> fault);
  void clear_fault() { set_fault(nullptr); }

  std::vector<Recorded> requests() const;
  size_t count(std::string_view method, std::string_view target) const;
  void forget_requests();

  // Service settings.
  void set_expires_in(int64_t seconds);
  void set_dev_code(std::optional<common::Json> code);  // "devCode" of /auth/email/start
  void set_page_size(size_t n);                         // records per kind per sync answer
  void set_always_more(bool on);                        // every sync answer says "more"
  // Every access token stops working (the next authenticated call gets a 401).
  void expire_access_tokens();
  // Every refresh token stops working too (a refresh gets a 401).
  void end_all_sessions();
  // Adds a review answer as if another device had sent it.
  void add_review(const ReviewEntry& entry);

  // What the service holds for the account of `email`.
  bool has_account(const std::string& email) const;
  std::vector<DeviceInfo> devices(const std::string& email) const;
  size_t sync_items() const;
  int64_t total_count(const std::string& lang, const std::string& word, const std::string& reading) const;

 private:
  struct Account {
    User user;
    std::map<std::string, DeviceInfo> devices;
  };
  struct Stream {
    std::map<std::tuple<std::string, std::string, std::string>, SyncItem> items;
    std::map<std::string, ReviewEntry> reviews;
    std::vector<std::string> review_order;  // ids in arrival order
    std::map<std::string, SyncFolder> folders;
    std::map<std::tuple<std::string, std::string, std::string, std::string>, SyncFolderWord> words;
    int64_t seq = 0;
  };

  void handle(const Recorded& rec, const std::string& path, common::Json body, int& status, std::string& out);
  std::optional<std::string> account_of_bearer(const std::string& authorization) const;
  common::Json issue_tokens(const std::string& email);
  common::Json sync(const std::string& email, const common::Json& body, int& status);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> listen_ended_ = false;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::function<std::optional<Fault>(const Recorded&)> fault_;
  std::vector<Recorded> requests_;
  int64_t expires_in_ = 3600;
  std::optional<common::Json> dev_code_ = common::Json("246810");
  size_t page_size_ = 1000;
  bool always_more_ = false;
  int64_t token_counter_ = 0;
  std::map<std::string, std::string> access_;   // token -> e-mail
  std::map<std::string, std::string> refresh_;  // token -> e-mail
  std::map<std::string, Account> accounts_;     // e-mail -> account
  std::map<std::string, Stream> streams_;       // e-mail -> synced data
};

// A session store in memory, for tests that do not look at the file.
class MemoryStore final : public SessionStore {
 public:
  std::optional<Session> load() override {
    std::lock_guard g(mutex_);
    ++loads;
    return session_;
  }
  void save(const Session& s) override {
    std::lock_guard g(mutex_);
    session_ = s;
  }
  void clear() override {
    std::lock_guard g(mutex_);
    session_.reset();
  }
  int loads = 0;

 private:
  std::mutex mutex_;
  std::optional<Session> session_;
};

}  // namespace cloudsync::testing

namespace cloudsync::testing {

// Hands a shared `MemoryStore` to a client while the test keeps looking at it.
class StoreRef final : public SessionStore {
 public:
  explicit StoreRef(std::shared_ptr<SessionStore> inner) : inner_(std::move(inner)) {}
  std::optional<Session> load() override { return inner_->load(); }
  void save(const Session& s) override { inner_->save(s); }
  void clear() override { inner_->clear(); }

 private:
  std::shared_ptr<SessionStore> inner_;
};

}  // namespace cloudsync::testing
