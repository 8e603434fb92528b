/*
 * Carries out the account operations of the cloud client as HTTP exchanges, each giving JSON or an
 * error value. Operations that need a token go through `authed`, which takes one from
 * `valid_session`, sends with `request`, and after a 401 asks once more with a renewed token. The
 * session lives in the store, not in the client, so each step loads it afresh. Saves and clears
 * happen under `session_mutex_`, which a refresh also holds during its own exchange, while other
 * requests run without it. The base URL is checked before a client exists, so `request` joins its
 * paths without checking again.
 */
#include "sync/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"

namespace cloudsync {

using common::Json;
using common::Result;

namespace {

constexpr std::string_view kTarget = "sync";

std::unexpected<CloudError> api_fail(uint16_t status, std::string code, std::string message) {
  return std::unexpected(CloudError(ApiError{.status = status, .code = std::move(code), .message = std::move(message)}));
}

// Keeps an unset variable (none) apart from one set to an empty text, and copies the value because
// a later change of the environment may invalidate getenv's pointer.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string strip_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// now + lifetime − 60, clamped to the 64-bit range instead of wrapping around.
int64_t expiry(int64_t now, int64_t lifetime) {
  // The sum is taken in 128 bits because the lifetime is the service's number and may be any
  // 64-bit value. With now 1000, a lifetime of 3600 gives 4540; one of 30 gives 970, already past,
  // so the next use refreshes.
  __int128 t = __int128(now) + __int128(lifetime) - 60;
  if (t > __int128(INT64_MAX)) return INT64_MAX;
  if (t < __int128(INT64_MIN)) return INT64_MIN;
  return int64_t(t);
}

// Judges the host by its text alone, without resolving names: a name other than localhost is
// refused even if it points to this machine.
bool is_loopback_host(std::string host) {
  for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost") return true;
  // An IPv6 host comes in brackets, which inet_pton does not take, so they are cut off first.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    std::string inner = host.substr(1, host.size() - 2);
    in6_addr a6{};
    return inet_pton(AF_INET6, inner.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
  return (ntohl(a4.s_addr) >> 24) == 127;
}

}  // namespace

// ---- errors ----

std::string ApiError::display() const {
  if (status == 0) return fmt::format("無法連線到伺服器:{}", message);
  return fmt::format("{} ({} {})", message, status, code);
}

std::string CloudError::text() const {
  if (api_) return api_->display();
  // Each constructor fills exactly one of the two members, so `error_` holds a value whenever
  // `api_` does not.
  return common::error_text(*error_);
}

common::Error CloudError::error() const {
  if (api_) return common::Error::msg(api_->display());
  return *error_;
}

// An answer with status 200 and an unreadable body keeps its 200 and so does not count as
// transient, nor does a failure that is no `ApiError`.
bool is_transient(const CloudError& error) {
  return error.api() && (error.api()->status == 0 || error.api()->status >= 500);
}

// Also true for the 401 that `authed` makes itself when no session is stored or a refresh has
// ended it.
bool is_signed_out(const CloudError& error) { return error.api() && error.api()->status == 401; }

// ---- base URL ----

std::string base_url() {
  if (auto v = env("KIVOMAR_API"); v && !common::trim_whitespace(*v).empty()) return *v;
  return std::string(kBuiltinApiBase);
}

Result<std::string> api_base_from_env() {
  std::string base;
  if (auto v = env("KIVOMAR_API_BASE"); v && !v->empty())
    base = *v;
  else
    base = base_url();
  base = strip_trailing_slashes(std::move(base));
  KV_TRYV(check_api_base(base));
  return base;
}

Result<void> check_api_base(std::string_view base) {
  auto refused = [&](std::string_view why) {
    return common::fail(fmt::format("雲端服務位址「{}」無法使用:{}", base, why));
  };
  CURLU* url = curl_url();
  if (!url) return refused("無法解析");
  std::string text(base);
  std::string scheme, host;
  // With no flags libcurl guesses no scheme, so a bare "example.com" fails here instead of being
  // taken as http.
  bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  if (ok) {
    char* part = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = part;
    // The part is libcurl's allocation: it is copied into a string, then released with curl_free,
    // which accepts null.
    curl_free(part);
    // Reset so that the second curl_free cannot meet the pointer just freed if the host is not
    // given.
    part = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) host = part;
    curl_free(part);
  }
  curl_url_cleanup(url);
  if (!ok || scheme.empty() || host.empty()) return refused("不是完整的網址");
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "https") return {};
  if (scheme == "http" && is_loopback_host(host)) return {};
  return refused("必須使用 https(只有本機位址可以用 http)");
}

std::string path_segment(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // The test against 0x80 keeps a locale from counting other bytes as letters. "a/b.c" becomes
    // "a%2Fb%2Ec".
    if (std::isalnum(c) && c < 0x80)
      out.push_back(char(c));
    else if (c == '-' || c == '_' || c == '~')
      out.push_back(char(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// ---- client ----

Result<std::shared_ptr<Client>> Client::create(ClientConfig config) {
  // The other methods use agent, store and clock without a null check, so a client must not come
  // into being without them.
  if (!config.agent) return common::fail("cloud client: no HTTP agent");
  if (!config.store) return common::fail("cloud client: no session store");
  if (!config.clock) return common::fail("cloud client: no clock");
  config.base = strip_trailing_slashes(std::move(config.base));
  KV_TRYV(check_api_base(config.base));
  // The constructor is private, which rules out std::make_shared here.
  return std::shared_ptr<Client>(new Client(std::move(config)));
}

Client::Client(ClientConfig config)
    : base_(std::move(config.base)),
      device_(std::move(config.device)),
      agent_(std::move(config.agent)),
      store_(std::move(config.store)),
      clock_(std::move(config.clock)),
      max_pulled_records_(config.max_pulled_records) {}

// Neither reads the session nor takes `session_mutex_`, so `valid_session` can call it while
// holding that lock.
CloudResult<Json> Client::request(std::string_view method, std::string_view path,
                                  const std::optional<std::string>& token,
                                  const std::optional<Json>& body) const {
  HttpRequest req;
  req.method = std::string(method);
  req.url = fmt::format("{}/v1{}", base_, path);
  req.headers.emplace_back("Accept", "application/json");
  if (token) req.headers.emplace_back("Authorization", "Bearer " + *token);
  if (body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = common::write_json(*body);
  }
  HttpOutcome outcome = agent_->send(req);
  if (!outcome) {
    common::log::debug(kTarget, "{} {}: no answer: {}", method, path, outcome.error());
    // Status 0 marks the missing answer; `is_transient` and `display` both go by it.
    return api_fail(0, "offline", std::move(outcome).error());
  }
  HttpAnswer& answer = *outcome;
  common::log::debug(kTarget, "{} {}: {}", method, path, answer.status);
  if (answer.status >= 300 && answer.status < 400) {
    // Redirects are not followed (a token must not travel on to another host), and the body of a
    // redirect is not the answer asked for.
    return api_fail(answer.status, "redirect", fmt::format("伺服器把要求轉到別的位址（HTTP {}），Kivomar 不會跟過去", answer.status));
  }
  // An answer is read as a value of bounded size: a body of millions of tiny values is refused
  // before its tree is built.
  const common::ReadOptions bounded{.max_values = kMaxAnswerValues};
  // A status below 400 that is no redirect counts as success, yet its body must still parse: a 200
  // with broken JSON becomes "bad_response" with status 200.
  if (answer.status < 400) {
    // Labelled with the status the answer had (an empty 204 is no 200).
    if (answer.body_error) return api_fail(answer.status, "bad_response", *answer.body_error);
    // A deletion may answer its success without a body.
    if (method == "DELETE" && common::trim_whitespace(answer.body).empty()) return Json(nullptr);
    auto value = common::parse_json(answer.body, bounded);
    if (!value) return api_fail(answer.status, "bad_response", "Failed to read JSON: " + common::error_text(value.error()));
    return std::move(*value);
  }
  // For an error the status matters most: a body that is cut off or is not JSON leaves null here,
  // and the default code and message below stand.
  Json value(nullptr);
  if (!answer.body_error) {
    if (auto parsed = common::parse_json(answer.body, bounded)) value = std::move(*parsed);
  }
  // The service's words reach the user: one line of bounded length, nothing in it that could
  // turn the text around or break it apart.
  std::string code = "error", message = "伺服器錯誤";
  if (value.is_object()) {
    if (auto it = value.find("error"); it != value.end() && it->is_string())
      code = common::one_line_text(it->get_ref<const std::string&>(), kMaxServerCodeChars);
    if (auto it = value.find("message"); it != value.end() && it->is_string())
      message = common::one_line_text(it->get_ref<const std::string&>(), kMaxServerMessageChars);
  }
  return api_fail(answer.status, std::move(code), std::move(message));
}

// The answer is read before anything is saved, so a malformed one leaves the earlier session in
// the store.
CloudResult<Session> Client::session_from_tokens(const Json& answer) const {
  auto session = read_session(answer);
  if (!session) return std::unexpected(CloudError(std::move(session).error()));
  // Counted on the local clock, the same one `valid_session` compares with, so a difference from
  // the service's clock does not matter.
  session->expiresAt = expiry(now(), session->expiresIn);
  store_->save(*session);
  return std::move(*session);
}

CloudResult<std::optional<std::string>> Client::valid_session(const std::optional<std::string>& rejected) const {
  // The usual case needs no lock: a fresh session that the service has not refused.
  if (!rejected) {
    auto s = store_->load();
    if (!s) return std::nullopt;
    if (now() < s->expiresAt) return std::optional<std::string>(s->accessToken);
  }
  std::lock_guard lock(session_mutex_);
  // Another caller may have refreshed (or ended) the session while this one waited.
  auto s = store_->load();
  if (!s) return std::nullopt;
  bool fresh = now() < s->expiresAt;
  // Two callers may both be refused with token A. The first refreshes to B; the second then finds
  // B stored, differing from its rejected A, and takes it without another refresh. If A is still
  // stored, it is refreshed even though its time has not run out.
  if (fresh && (!rejected || s->accessToken != *rejected)) return std::optional<std::string>(s->accessToken);

  auto answer = request("POST", "/auth/refresh", std::nullopt, Json{{"refreshToken", s->refreshToken}});
  if (!answer) {
    const auto& api = answer.error().api();
    // Only these two statuses end the session. After others, such as 0 or 503, it stays stored and
    // the error goes to the caller, so a later call can try the refresh again.
    if (api && (api->status == 401 || api->status == 403)) {
      common::log::info(kTarget, "session ended: {}", api->display());
      store_->clear();
      return std::nullopt;
    }
    return std::unexpected(std::move(answer).error());
  }
  auto session = KV_TRY(session_from_tokens(*answer));
  return std::optional<std::string>(std::move(session.accessToken));
}

// Sends the request at most twice, and the second time only after a 401; other failures go back at
// once.
CloudResult<Json> Client::authed(std::string_view method, std::string_view path, const std::optional<Json>& body) const {
  auto token = KV_TRY(valid_session(std::nullopt));
  if (!token) return api_fail(401, "unauthorized", "尚未登入");
  auto first = request(method, path, *token, body);
  if (first || !is_signed_out(first.error())) return first;

  // Passing the refused token makes `valid_session` skip its lock-free path, which would hand back
  // the same token while it looks fresh.
  auto renewed = KV_TRY(valid_session(*token));
  if (!renewed) return api_fail(401, "unauthorized", "登入已過期");
  auto second = request(method, path, *renewed, body);
  if (!second && is_signed_out(second.error())) {
    // The service refuses even a fresh token: the account is signed out, and the stored session
    // goes too, so that the file agrees with what the caller shows.
    std::lock_guard lock(session_mutex_);
    // Another caller may have signed in again meanwhile; the comparison keeps that newer session
    // from being cleared.
    if (auto s = store_->load(); s && s->accessToken == *renewed) {
      common::log::info(kTarget, "session ended: {}", second.error().text());
      store_->clear();
    }
  }
  return second;
}

// Does not look at the expiry: an expired session still names its user until a refresh is refused.
std::optional<User> Client::signed_in() const {
  if (auto s = store_->load()) return s->user;
  return std::nullopt;
}

CloudResult<std::optional<std::string>> Client::email_start(std::string_view email) const {
  auto answer = KV_TRY(request("POST", "/auth/email/start", std::nullopt,
                               Json{{"email", std::string(common::trim_whitespace(email))}}));
  // A code for development goes into the code field as it is: only a short one of visible ASCII.
  if (answer.is_object()) {
    if (auto it = answer.find("devCode"); it != answer.end() && it->is_string()) {
      const std::string& code = it->get_ref<const std::string&>();
      // Bytes of non-ASCII text fail this test whether char is signed (negative) or not (0x80 and
      // above).
      const bool visible = std::all_of(code.begin(), code.end(), [](char c) { return c > 0x20 && c < 0x7F; });
      // The test for empty is needed because all_of holds for an empty text.
      if (!code.empty() && code.size() <= kMaxDevCodeChars && visible) return std::optional<std::string>(code);
    }
  }
  return std::optional<std::string>();
}

CloudResult<User> Client::email_verify(std::string_view email, std::string_view code) const {
  Json body{{"email", std::string(common::trim_whitespace(email))},
            {"code", std::string(common::trim_whitespace(code))},
            {"device", device_json(device_)}};
  auto answer = KV_TRY(request("POST", "/auth/email/verify", std::nullopt, body));
  // Taken only after the exchange, so a slow sign-in does not hold up other callers;
  // `session_from_tokens` needs it for the save.
  std::lock_guard lock(session_mutex_);
  auto session = KV_TRY(session_from_tokens(answer));
  return std::move(session.user);
}

CloudResult<Me> Client::me() const {
  auto answer = KV_TRY(authed("GET", "/me", std::nullopt));
  auto me = read_me(answer);
  if (!me) return std::unexpected(CloudError(std::move(me).error()));
  return std::move(*me);
}

CloudResult<void> Client::remove_device(std::string_view device_id) const {
  // An empty id would leave the path "/me/devices/", which names no device.
  if (device_id.empty()) return std::unexpected(CloudError(common::Error::msg("裝置代號是空的")));
  KV_TRYV(authed("DELETE", "/me/devices/" + path_segment(device_id), std::nullopt));
  return {};
}

CloudResult<void> Client::delete_account() const {
  // A failure returns here, before the clear below, so the deletion can be tried again with a
  // session that is still valid.
  KV_TRYV(authed("DELETE", "/me", std::nullopt));
  std::lock_guard lock(session_mutex_);
  store_->clear();
  return {};
}

void Client::sign_out() const {
  if (auto s = store_->load()) {
    // Sent with `request`, not `authed`: the refresh token goes in the body, so an expired access
    // token needs no renewal first.
    auto outcome = request("POST", "/auth/logout", std::nullopt, Json{{"refreshToken", s->refreshToken}});
    if (!outcome) common::log::debug(kTarget, "logout request failed: {}", outcome.error().text());
  }
  // Waits for a refresh under way in another caller, so that the session it saves is cleared too
  // and does not outlive the sign-out.
  std::lock_guard lock(session_mutex_);
  store_->clear();
}

}  // namespace cloudsync
