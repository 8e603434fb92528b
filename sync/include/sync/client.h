// The client of the cloud service's API: sign-in by e-mail code, session refresh, account, devices,
// sign-out, account deletion, and the batched two-way sync of the study history.
//
// The process has one `Client`, shared by reference between the cloud thread and the callers of
// the account operations. It keeps no session in memory: every operation that needs the session
// loads it from its `SessionStore`, and every change goes straight back to the store. Session
// refreshes (and the store changes of sign-in, sign-out and account deletion) are serialised by
// one lock inside the client, so two callers that find the same expired session never refresh it
// twice with one refresh token; nothing else is locked across a network exchange.
//
// Every path lies under the base URL followed by "/v1". Requests and answers are JSON; tokens and
// codes are never logged.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/error.h"
#include "common/json.h"
#include "engine/history/history.h"
#include "sync/http.h"
#include "sync/records.h"

namespace cloudsync {

// The longest code and message taken from an error answer of the service, in characters; each is
// made one harmless line (`common::one_line_text`).
inline constexpr size_t kMaxServerCodeChars = 64;
inline constexpr size_t kMaxServerMessageChars = 300;
// The most JSON values an answer may hold (a full sync answer holds about 80,000); a larger one is
// a "bad_response".
inline constexpr size_t kMaxAnswerValues = 200'000;
// The longest "devCode" of "/auth/email/start" taken (visible ASCII only; the mailed code has 6
// digits); another one counts as none.
inline constexpr size_t kMaxDevCodeChars = 16;

// A failed request as the service (or the lack of it) gave it. An answer with a status from 300
// to 399 is an error ("redirect", with that status): redirects are not followed.
struct ApiError {
  uint16_t status = 0;  // 0: no answer arrived (its head did not arrive whole)
  std::string code;     // short machine code ("offline", "bad_response", "unauthorized", ...)
  std::string message;  // text meant for the user

  // "<message> (<status> <code>)", or "無法連線到伺服器:<message>" when no answer arrived.
  std::string display() const;
};

// An error of a cloud operation: either an `ApiError` or another failure (a record of the wrong
// form, a history store error, ...).
class CloudError {
 public:
  CloudError(ApiError api) : api_(std::move(api)) {}
  CloudError(common::Error error) : error_(std::move(error)) {}

  const std::optional<ApiError>& api() const { return api_; }
  // The one-line text shown to the user.
  std::string text() const;
  // The same failure as a general error value.
  common::Error error() const;

 private:
  std::optional<ApiError> api_;
  std::optional<common::Error> error_;
};

template <class T>
using CloudResult = std::expected<T, CloudError>;

// True for an `ApiError` with status 0 or at least 500: worth retrying later.
bool is_transient(const CloudError& error);
// True for an `ApiError` with status 401: the account is signed out.
bool is_signed_out(const CloudError& error);

// Where the session is kept. Implementations must be callable from several threads at once.
class SessionStore {
 public:
  virtual ~SessionStore() = default;
  virtual std::optional<Session> load() = 0;
  // Stores the session, replacing any earlier one; reports its own failures.
  virtual void save(const Session& session) = 0;
  // Forgets the stored session; never fails.
  virtual void clear() = 0;
};

// The service's built-in API base URL.
inline constexpr std::string_view kBuiltinApiBase = "https://api.kivomar.app";

// KIVOMAR_API when it is set and not blank after trimming (used untrimmed), else the built-in base.
std::string base_url();
// The base the application uses: KIVOMAR_API_BASE when set and not empty (untrimmed), else
// `base_url()`; every trailing "/" removed; then checked with `check_api_base`.
common::Result<std::string> api_base_from_env();
// Tokens must never travel in the clear: the base must be an https URL, or an http URL whose host
// is a loopback address (127.0.0.0/8, ::1, localhost). Anything else is refused.
common::Result<void> check_api_base(std::string_view base);

// Percent-encodes `value` as one URL path segment: every byte but ASCII letters, digits, "-", "_"
// and "~" is escaped, so no value can add a "/" or a dot segment to a path.
std::string path_segment(std::string_view value);

// The history store's side of a sync: the next local batch, the stored cursor, and the merge of
// an answer (acknowledge the sent batch, merge the received records, store the new cursor, in one
// transaction). `engine::history::History` is the real one (see `HistorySyncStore`); each call
// locks the store by itself.
class SyncStore {
 public:
  virtual ~SyncStore() = default;
  virtual common::Result<SyncBatch> sync_outgoing() = 0;
  virtual common::Result<Cursor> sync_cursor() = 0;
  virtual common::Result<ApplyCounts> sync_apply_all(const SyncBatch& sent, const SyncBatch& received,
                                                     const Cursor& cursor) = 0;
};

// The study history as a `SyncStore`.
class HistorySyncStore final : public SyncStore {
 public:
  explicit HistorySyncStore(engine::history::History& history) : history_(history) {}
  common::Result<SyncBatch> sync_outgoing() override { return history_.sync_outgoing(); }
  common::Result<Cursor> sync_cursor() override { return history_.sync_cursor(); }
  common::Result<ApplyCounts> sync_apply_all(const SyncBatch& sent, const SyncBatch& received,
                                             const Cursor& cursor) override {
    return history_.sync_apply_all(sent, received, cursor);
  }

 private:
  engine::history::History& history_;
};

// The result of one `Client::sync`.
struct SyncReport {
  uint64_t pushed_items = 0;
  uint64_t pushed_reviews = 0;
  uint64_t pulled_items = 0;
  uint64_t pulled_reviews = 0;
  uint64_t pushed_folders = 0;  // folders and folder words together
  uint64_t pulled_folders = 0;  // folders and folder words together
  uint64_t rounds = 0;
  bool operator==(const SyncReport&) const = default;
};
// "SyncReport { pushed_items: 1, ..., rounds: 1 }".
std::string debug_text(const SyncReport& report);

// A round is due again after a batch that reached one of the history store's caps, so the
// thresholds are those caps (engine::sync_store::kMaxItems and the others), or after an answer that
// says "more". At most this many rounds (requests to "/sync") per call.
inline constexpr uint64_t kMaxRounds = 400;
// At most about this many records received per call: once a round has brought the call's total to
// it, the call ends as one that reached kMaxRounds does, and the rest comes with the next call. (A
// service that always answered "more" with 2,000 rows added 800,000 rows in one call.) An answer
// that says "more" but brings nothing and does not move the cursor ends the call too: asking
// again would bring the same.
inline constexpr uint64_t kMaxPulledRecords = 100'000;

struct ClientConfig {
  std::string base;  // without trailing "/"; checked with `check_api_base`
  Device device;
  std::shared_ptr<HttpAgent> agent;
  std::unique_ptr<SessionStore> store;
  std::shared_ptr<common::Clock> clock = common::system_clock();
  uint64_t max_pulled_records = kMaxPulledRecords;  // tests pass a smaller bound
};

class Client {
 public:
  // Fails when the base is refused by `check_api_base` or the agent or store is missing.
  static common::Result<std::shared_ptr<Client>> create(ClientConfig config);

  const std::string& base() const { return base_; }
  const Device& device() const { return device_; }

  // The user of the stored session, or none; no network.
  std::optional<User> signed_in() const;
  // Asks the service to mail a sign-in code; gives the answer's "devCode" when it is a text.
  CloudResult<std::optional<std::string>> email_start(std::string_view email) const;
  // Signs in with the mailed code; the new session is stored.
  CloudResult<User> email_verify(std::string_view email, std::string_view code) const;
  CloudResult<Me> me() const;
  CloudResult<void> remove_device(std::string_view device_id) const;
  // Deletes the account; the stored session is cleared after success.
  CloudResult<void> delete_account() const;
  // Ends the session at the service (outcome ignored) and clears the store in every case.
  void sign_out() const;
  // Brings the history and the account into step, in rounds. Runs on the cloud thread only.
  CloudResult<SyncReport> sync(engine::history::History& history) const;
  CloudResult<SyncReport> sync(SyncStore& history) const;

  // One HTTP exchange; the JSON answer or an `ApiError`.
  CloudResult<common::Json> request(std::string_view method, std::string_view path,
                                    const std::optional<std::string>& token,
                                    const std::optional<common::Json>& body) const;
  // An authenticated request with one refresh-and-retry on a 401.
  CloudResult<common::Json> authed(std::string_view method, std::string_view path,
                                   const std::optional<common::Json>& body) const;

 private:
  Client(ClientConfig config);

  // Turns a token answer into the stored session (expiresAt recomputed). Caller holds session_mutex_.
  CloudResult<Session> session_from_tokens(const common::Json& answer) const;
  // The access token to use, refreshing first when it has expired or when `rejected` (a token the
  // service has just refused) is still the stored one; none when no session is stored.
  CloudResult<std::optional<std::string>> valid_session(const std::optional<std::string>& rejected) const;
  int64_t now() const { return clock_->wall_seconds(); }

  std::string base_;
  Device device_;
  std::shared_ptr<HttpAgent> agent_;
  std::unique_ptr<SessionStore> store_;
  std::shared_ptr<common::Clock> clock_;
  uint64_t max_pulled_records_;
  // Serialises refreshes and every change of the stored session.
  mutable std::mutex session_mutex_;
};

}  // namespace cloudsync
