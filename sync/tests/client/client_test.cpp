// The API client against the fake cloud service on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "support/fake_cloud.h"
#include "sync/client.h"

namespace cloudsync {
namespace {

using testing::Fault;
using testing::FakeCloud;
using testing::MemoryStore;
using testing::Recorded;
using testing::StoreRef;

// In seconds, like expiresAt; the manual clock takes milliseconds, hence the factor 1000 wherever
// it is set.
constexpr int64_t kNow = 1'700'000'000;

// A JSON array of `n` ones.
std::string ones(size_t n) {
  // The first element is written outside the loop so that commas only go between elements: ones(3)
  // gives [1,1,1].
  std::string text = "[1";
  for (size_t i = 1; i < n; ++i) text += ",1";
  return text + "]";
}

// Gives each test its own fake service, clock, store and client. The members are built in
// declaration order, and the client's initializer uses the other three, so it must stay last.
class ClientTest : public ::testing::Test {
 protected:
  FakeCloud cloud;
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(kNow * 1000);
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();

  // Clients made here share the fixture's store and clock, so a test can inspect what a client
  // saved and move its time. The short timeout is for tests that wait for a transfer to fail.
  std::shared_ptr<Client> make(std::string base, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    AgentOptions options{.connect_timeout = std::chrono::seconds(5), .timeout = timeout,
                         .user_agent = user_agent("linux")};
    auto client = Client::create(ClientConfig{.base = std::move(base),
                                              .device = Device{"dev-1", "box", "linux"},
                                              .agent = make_curl_agent(options),
                                              .store = std::make_unique<StoreRef>(store),
                                              .clock = clock});
    EXPECT_TRUE(client) << common::error_text(client.error());
    return *client;
  }
  // The extra slashes must vanish from the base: the tests expect targets such as /v1/me with a
  // single leading slash.
  std::shared_ptr<Client> client = make(cloud.base() + "//");

  // Signs in and then forgets the requests made for it, so a test counts only its own. A failed
  // ASSERT leaves this helper but not the calling test.
  void sign_in() {
    ASSERT_TRUE(client->email_start("me@example.com"));
    auto user = client->email_verify("me@example.com", "246810");
    ASSERT_TRUE(user) << user.error().text();
    cloud.forget_requests();
  }
  // Falls back to an empty ApiError, so a wrong kind of error is recorded as a failure and the
  // test can go on without reading an empty optional.
  static ApiError api(const CloudError& e) {
    EXPECT_TRUE(e.api()) << e.text();
    return e.api().value_or(ApiError{});
  }
};

TEST_F(ClientTest, SignInAccountDevicesAndSignOut) {
  // The blanks and the line break around the address must not reach the service, as the recorded
  // body below shows.
  auto code = client->email_start("  me@example.com \n");
  ASSERT_TRUE(code) << code.error().text();
  EXPECT_EQ(*code, "246810");
  auto user = client->email_verify(" me@example.com", " 246810 ");
  ASSERT_TRUE(user) << user.error().text();
  EXPECT_EQ(user->email, "me@example.com");

  auto reqs = cloud.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/v1/auth/email/start");
  EXPECT_EQ(reqs[0].body, R"({"email":"me@example.com"})");
  EXPECT_EQ(reqs[0].authorization, "");
  EXPECT_EQ(reqs[0].user_agent, "Kivomar/1.0.103 (linux)");
  // The keys appear in sorted order because the request is built as a plain Json value, which
  // sorts them.
  EXPECT_EQ(reqs[1].body,
            R"({"code":"246810","device":{"id":"dev-1","name":"box","platform":"linux"},"email":"me@example.com"})");

  // The service's own "expiresAt" is replaced by now + expiresIn − 60.
  auto session = store->load();
  // This copy is taken before sign_out, so its refresh token can still be compared with the logout
  // request after the store is emptied.
  ASSERT_TRUE(session);
  EXPECT_EQ(session->expiresAt, kNow + 3600 - 60);
  EXPECT_EQ(client->signed_in(), user.value());

  auto me = client->me();
  ASSERT_TRUE(me) << me.error().text();
  ASSERT_EQ(me->devices.size(), 1u);
  EXPECT_EQ(me->devices[0].id, "dev-1");
  EXPECT_EQ(cloud.requests().back().authorization, "Bearer " + session->accessToken);

  ASSERT_TRUE(client->remove_device("dev-1"));
  EXPECT_TRUE(cloud.devices("me@example.com").empty());

  client->sign_out();
  EXPECT_FALSE(store->load());
  EXPECT_EQ(cloud.requests().back().target, "/v1/auth/logout");
  EXPECT_EQ(cloud.requests().back().body, R"({"refreshToken":")" + session->refreshToken + R"("})");

  // Nothing stored: no request, and the store stays empty.
  cloud.forget_requests();
  client->sign_out();
  EXPECT_TRUE(cloud.requests().empty());
  // Without a session the client produces the 401 itself; the request list stays empty.
  auto after = client->me();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().text(), "尚未登入 (401 unauthorized)");
  EXPECT_TRUE(is_signed_out(after.error()));
  EXPECT_TRUE(cloud.requests().empty());
}

// The code for development goes into the code field as it is: only a short one of visible ASCII is
// passed on (it used to be passed on whatever it held, however long).
TEST_F(ClientTest, OnlyAShortVisibleDevCodeIsPassedOn) {
  // Pairs what the service sends with what the caller gets. A code of exactly kMaxDevCodeChars
  // passes and one character more does not. A number, inner blanks, a direction mark or a control
  // character also yield no code, yet email_start itself succeeds each time.
  const std::pair<common::Json, std::optional<std::string>> cases[] = {
      {common::Json("246810"), "246810"},
      {common::Json(std::string(kMaxDevCodeChars, '7')), std::string(kMaxDevCodeChars, '7')},
      {common::Json(5), std::nullopt},
      {common::Json(""), std::nullopt},
      {common::Json(std::string(kMaxDevCodeChars + 1, '7')), std::nullopt},
      {common::Json(std::string(700'001, '7')), std::nullopt},
      {common::Json("24 68 10"), std::nullopt},
      {common::Json("\u202e246810"), std::nullopt},
      {common::Json("246810\u001b"), std::nullopt},
  };
  for (const auto& [sent, passed] : cases) {
    cloud.set_dev_code(sent);
    auto code = client->email_start("me@example.com");
    ASSERT_TRUE(code) << code.error().text();
    // The text is cut because one of the codes is 700,001 characters long.
    EXPECT_EQ(*code, passed) << common::write_json(sent).substr(0, 40);
  }
}

TEST_F(ClientTest, SignInFailuresLeaveTheStoreAlone) {
  cloud.set_dev_code(common::Json("246810"));
  auto wrong = client->email_verify("me@example.com", "000000");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text(), "驗證碼不正確 (400 invalid_code)");
  // A 400 is final: sending the same wrong code again would not help.
  EXPECT_FALSE(is_transient(wrong.error()));
  EXPECT_FALSE(store->load());

  // A token answer of the wrong form is an error, and nothing is saved.
  cloud.set_fault([](const Recorded& r) -> std::optional<Fault> {
    if (r.target == "/v1/auth/email/verify") return Fault{200, R"({"accessToken":"a","refreshToken":"r","user":{"id":"u","email":"e"}})"};
    return std::nullopt;
  });
  auto bad = client->email_verify("me@example.com", "246810");
  ASSERT_FALSE(bad);
  // The service did answer, but the record could not be read, so the error carries no ApiError
  // with a status and code.
  EXPECT_FALSE(bad.error().api());
  EXPECT_EQ(bad.error().text(), "missing field `expiresIn`");
  EXPECT_FALSE(store->load());
}

// The service's tokens go into a header line as they are: only visible ASCII of a sane length is
// taken. A token with CR LF used to add a header of the service's choosing to every request, and a
// 30 MB one was stored (the account showed signed in) while every request failed.
TEST_F(ClientTest, TokensAreTakenOnlyAsVisibleAsciiOfASaneLength) {
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"line break", "abc\r\nX-Injected: 1"},
      {"space", "abc def"},
      {"non-ASCII", "abcé"},
      {"empty", ""},
      {"30 MB", std::string(30u << 20, 'a')},
      {"one byte too long", std::string(kMaxTokenBytes + 1, 'a')},
  };
  for (const auto& [what, token] : bad) {
    for (const char* key : {"accessToken", "refreshToken"}) {
      // Everything but the token under test is valid, so the error must come from that key. Six
      // tokens in two places make twelve answers.
      common::Json answer = {{"accessToken", "acc"}, {"refreshToken", "ref"}, {"expiresIn", 3600},
                             {"user", {{"id", "u"}, {"email", "me@example.com"}, {"createdAt", 1}}}};
      answer[key] = token;
      const std::string body = common::write_json(answer);
      // The lambda refers to body, which lives for one iteration only. Requests must be made
      // before the iteration ends, and clear_fault drops the last lambda after the loop.
      cloud.set_fault([&](const Recorded& r) -> std::optional<Fault> {
        if (r.target == "/v1/auth/email/verify") return Fault{200, body};
        return std::nullopt;
      });
      auto user = client->email_verify("me@example.com", "246810");
      ASSERT_FALSE(user) << what;
      // The number is written out, so a change of kMaxTokenBytes has to be made here too.
      EXPECT_EQ(user.error().text(),
                fmt::format("invalid value: `{}` is not a token of 1 to 8192 visible ASCII characters", key)) << what;
      EXPECT_FALSE(store->load()) << what;
      EXPECT_FALSE(client->signed_in()) << what;
    }
  }
  cloud.clear_fault();
  // At the limit it is a token like any other.
  common::Json longest = {{"accessToken", std::string(kMaxTokenBytes, 'a')}, {"refreshToken", "r"}, {"expiresIn", 3600},
                          {"user", {{"id", "u"}, {"email", "me@example.com"}, {"createdAt", 1}}}};
  // Read directly, without the fake service: exactly kMaxTokenBytes characters are accepted, where
  // one more was refused above.
  EXPECT_TRUE(read_session(longest));
}

TEST_F(ClientTest, ExpiredSessionIsRefreshedBeforeTheCall) {
  cloud.set_expires_in(30);  // expiresAt 30 s in the past
  sign_in();
  // A copy from before the refresh, needed to show that the refresh request used the old token and
  // that the new one differs.
  auto old = *store->load();
  EXPECT_EQ(old.expiresAt, kNow - 30);
  // The renewed session needs a normal lifetime, or it would be expired again as soon as it
  // arrived.
  cloud.set_expires_in(3600);
  ASSERT_TRUE(client->me());
  auto reqs = cloud.requests();
  // Exactly two requests: the client sees the expiry from its own clock and refreshes first,
  // without a failed call to /v1/me.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/v1/auth/refresh");
  EXPECT_EQ(reqs[0].body, R"({"refreshToken":")" + old.refreshToken + R"("})");
  EXPECT_EQ(reqs[1].target, "/v1/me");
  auto fresh = *store->load();
  EXPECT_NE(fresh.accessToken, old.accessToken);
  EXPECT_EQ(reqs[1].authorization, "Bearer " + fresh.accessToken);

  // now == expiresAt counts as expired.
  clock->set_wall_ms(fresh.expiresAt * 1000);
  cloud.forget_requests();
  ASSERT_TRUE(client->me());
  EXPECT_EQ(cloud.count("POST", "/v1/auth/refresh"), 1u);
  // Back at the start time no refresh is due. The last one ran at kNow + 3540, so its session ends
  // at kNow + 3540 + 3540 = kNow + 7080.
  clock->set_wall_ms(kNow * 1000);
  cloud.forget_requests();
  ASSERT_TRUE(client->me());
  EXPECT_EQ(cloud.count("POST", "/v1/auth/refresh"), 0u);
}

TEST_F(ClientTest, ExpiredSessionRefusedAtRefreshIsCleared) {
  // A lifetime of 0 gives expiresAt = kNow - 60, so the session is already expired when it is
  // stored.
  cloud.set_expires_in(0);
  sign_in();
  // The service now refuses the refresh token as well, so the client cannot recover and has to
  // drop the session.
  cloud.end_all_sessions();
  auto me = client->me();
  ASSERT_FALSE(me);
  EXPECT_EQ(api(me.error()).message, "尚未登入");
  EXPECT_EQ(api(me.error()).status, 401);
  EXPECT_FALSE(store->load());
  // The call stops at the refused refresh; /v1/me is not requested.
  EXPECT_EQ(cloud.count("GET", "/v1/me"), 0u);
}

TEST_F(ClientTest, A401ForcesOneRefreshAndOneRetry) {
  sign_in();
  // The access token stops working; the refresh renews it and the call goes through.
  cloud.expire_access_tokens();
  ASSERT_TRUE(client->me());
  // The first request got the 401 and the second is the retry with the renewed token.
  EXPECT_EQ(cloud.count("GET", "/v1/me"), 2u);
  EXPECT_EQ(cloud.count("POST", "/v1/auth/refresh"), 1u);

  // The forced refresh answered 403: signed out, "登入已過期".
  cloud.forget_requests();
  cloud.expire_access_tokens();
  // Only the refresh is faulted, so /v1/me still answers 401 by itself and triggers the forced
  // refresh.
  cloud.set_fault([](const Recorded& r) -> std::optional<Fault> {
    if (r.target == "/v1/auth/refresh") return Fault{403, R"({"error":"forbidden","message":"no"})"};
    return std::nullopt;
  });
  auto me = client->me();
  ASSERT_FALSE(me);
  // The caller sees a 401 rather than the refresh's 403. The wording also differs from that for a
  // session found expired before the call, which the previous test expects.
  EXPECT_EQ(me.error().text(), "登入已過期 (401 unauthorized)");
  EXPECT_FALSE(store->load());
}

TEST_F(ClientTest, A401AfterTheRefreshIsTheResultAndSignsOut) {
  sign_in();
  // /v1/me refuses every token while the refresh still works, so the 401 comes back after the
  // retry.
  cloud.set_fault([](const Recorded& r) -> std::optional<Fault> {
    if (r.target == "/v1/me") return Fault{401, R"({"error":"revoked","message":"帳號已停用"})"};
    return std::nullopt;
  });
  auto me = client->me();
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().text(), "帳號已停用 (401 revoked)");
  EXPECT_TRUE(is_signed_out(me.error()));
  // Two calls and one refresh show that the client stops after a single retry instead of looping.
  EXPECT_EQ(cloud.count("GET", "/v1/me"), 2u);
  EXPECT_EQ(cloud.count("POST", "/v1/auth/refresh"), 1u);
  // The stored session goes too, so a restart does not come back signed in.
  EXPECT_FALSE(store->load());
}

TEST_F(ClientTest, AnswersBecomeApiErrors) {
  sign_in();
  // One answer for /v1/me and the error it must become. For bad_response, message holds only the
  // part after the fixed "Failed to read JSON: " prefix, so an empty one checks the prefix alone.
  // An "error" value that is not a string gives the code "error", while a usable message beside it
  // is kept.
  struct Case {
    int status;
    std::string body;
    uint16_t want_status;
    // Expected after cleaning: each line break character becomes a space, so CR LF leaves two, and
    // direction marks disappear. Long texts are cut to 64 characters for the code and 300 for the
    // message, followed by an ellipsis.
    std::string code, message;
    // True for the 502 and 503 cases; redirects, 4xx answers and unreadable 2xx bodies are not
    // worth repeating unchanged.
    bool transient;
  } cases[] = {
      {418, R"({"error":5,"message":"x"})", 418, "error", "x", false},
      {502, "<html>bad gateway</html>", 502, "error", "伺服器錯誤", true},
      {503, R"({"error":"busy","message":"稍後再試"})", 503, "busy", "稍後再試", true},
      {404, "", 404, "error", "伺服器錯誤", false},
      // Labelled with the answer's own status (they all said 200).
      {200, "not json", 200, "bad_response", "", false},
      {201, "", 201, "bad_response", "", false},
      {204, "", 204, "bad_response", "", false},
      // An answer of millions of tiny values is refused before its tree is built.
      {200, ones(kMaxAnswerValues + 1), 200, "bad_response", "document holds more than 200000 values", false},
      // A redirect is not followed, and its body is not the answer (it used to be taken as one).
      {302, R"({"user":{"id":"u","email":"e","createdAt":1},"devices":[]})", 302, "redirect",
       "伺服器把要求轉到別的位址（HTTP 302），Kivomar 不會跟過去", false},
      {301, "", 301, "redirect", "伺服器把要求轉到別的位址（HTTP 301），Kivomar 不會跟過去", false},
      // The service's words are one harmless line of bounded length.
      {400, R"({"error":"bad\ncode","message":"\u202eevil\r\nSecond line\u2066"})", 400, "bad code", "evil  Second line", false},
      {400, R"({"error":")" + std::string(200, 'c') + R"(","message":")" + std::string(19 << 20, 'm') + R"("})", 400,
       std::string(64, 'c') + "…", std::string(300, 'm') + "…", false},
  };
  for (const auto& c : cases) {
    cloud.set_fault([&](const Recorded& r) -> std::optional<Fault> {
      if (r.target == "/v1/me") return Fault{c.status, c.body};
      return std::nullopt;
    });
    auto me = client->me();
    // The output is cut because one body is about 19 MB.
    ASSERT_FALSE(me) << c.body.substr(0, 100);
    ApiError e = api(me.error());
    EXPECT_EQ(e.status, c.want_status) << c.body;
    EXPECT_EQ(e.code, c.code) << c.body;
    if (c.code == "bad_response")
      EXPECT_TRUE(e.message.starts_with("Failed to read JSON: " + c.message)) << e.message;
    else
      EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(is_transient(me.error()), c.transient) << c.body;
    // None of these answers may end the session. The single sign_in above serves all cases, and a
    // lost session would make the next call fail with a 401 of the client's own.
    EXPECT_FALSE(is_signed_out(me.error()));
  }
}

TEST_F(ClientTest, DeletionsMayAnswerWithoutABody) {
  sign_in();
  // The same empty 204 is a bad_response for /v1/me; a deletion needs no record back, so it counts
  // as success.
  cloud.set_fault([](const Recorded& r) -> std::optional<Fault> {
    if (r.method == "DELETE") return Fault{204, ""};
    return std::nullopt;
  });
  ASSERT_TRUE(client->remove_device("dev-1"));
  ASSERT_TRUE(client->delete_account());
  EXPECT_FALSE(store->load());

  // A failed deletion keeps the session.
  sign_in();
  // The sign-in just above is needed because the deletion before it emptied the store.
  cloud.set_fault([](const Recorded& r) -> std::optional<Fault> {
    if (r.method == "DELETE") return Fault{500, "{}"};
    return std::nullopt;
  });
  EXPECT_FALSE(client->delete_account());
  EXPECT_TRUE(store->load());
  // With the fault gone the fake handles DELETE itself, so the account really disappears from it.
  cloud.clear_fault();
  ASSERT_TRUE(client->delete_account());
  EXPECT_FALSE(store->load());
  EXPECT_FALSE(cloud.has_account("me@example.com"));
}

TEST_F(ClientTest, DeviceIdsStayInsideTheirPathSegment) {
  sign_in();
  auto r = client->remove_device("../../me");
  ASSERT_FALSE(r);
  // The encoded text reaches the device route as one unknown id, hence a 404 instead of a request
  // for another path.
  EXPECT_EQ(api(r.error()).status, 404);
  EXPECT_EQ(cloud.requests().back().target, "/v1/me/devices/%2E%2E%2F%2E%2E%2Fme");
  EXPECT_TRUE(cloud.has_account("me@example.com"));
  // Had the dots and slashes been resolved, the request could have become the deletion of the
  // whole account.
  EXPECT_EQ(cloud.count("DELETE", "/v1/me"), 0u);

  auto empty = client->remove_device("");
  ASSERT_FALSE(empty);
  // Still only the request from the first call: an empty id is refused before anything is sent.
  EXPECT_EQ(cloud.requests().size(), 1u);

  // Letters, digits, hyphen, underscore and tilde stay as they are. The dot is encoded too, since
  // a segment of two dots would otherwise mean the parent path.
  EXPECT_EQ(path_segment("a-B_9~"), "a-B_9~");
  EXPECT_EQ(path_segment(".."), "%2E%2E");
  EXPECT_EQ(path_segment("a/b?c#d e"), "a%2Fb%3Fc%23d%20e");
  // Encoding works byte by byte: this character has three UTF-8 bytes and becomes three escapes.
  EXPECT_EQ(path_segment("機"), "%E6%A9%9F");
}

TEST_F(ClientTest, NoAnswerIsOfflineAndTransient) {
  int closed_port;
  {
    // The fake is started only to obtain a port. It stops at the end of the block, so nothing
    // should be listening there when the client connects.
    FakeCloud gone;
    closed_port = gone.port();
  }
  auto offline = make(fmt::format("http://127.0.0.1:{}", closed_port));
  auto r = offline->email_start("me@example.com");
  ASSERT_FALSE(r);
  ApiError e = api(r.error());
  // Status 0 stands for no HTTP answer at all.
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.code, "offline");
  EXPECT_FALSE(e.message.empty());
  EXPECT_EQ(r.error().text(), "無法連線到伺服器:" + e.message);
  EXPECT_TRUE(is_transient(r.error()));
}

TEST_F(ClientTest, TimeOutsBeforeAndDuringTheAnswer) {
  // Long enough for the answer's head to arrive first on a loaded machine.
  auto quick = make(cloud.base(), std::chrono::seconds(3));
  cloud.set_fault([](const Recorded& r) -> std::optional<Fault> {
    // Two stalls: the first sends no answer, the second sends the head with status 200 and then
    // stops inside the body. CurlAgent reports the first as a plain error and the second as an
    // answer with a body error.
    if (r.target == "/v1/auth/email/start") return Fault{.hang = true};
    if (r.target == "/v1/auth/email/verify") return Fault{.status = 200, .hang_in_body = true};
    return std::nullopt;
  });
  auto before = quick->email_start("me@example.com");
  ASSERT_FALSE(before);
  EXPECT_EQ(api(before.error()).code, "offline");
  EXPECT_TRUE(is_transient(before.error()));

  auto during = quick->email_verify("me@example.com", "246810");
  ASSERT_FALSE(during);
  ApiError e = api(during.error());
  EXPECT_EQ(e.code, "bad_response");
  EXPECT_EQ(e.status, 200);
  // The first letter is left out so that both "Timed out" and "timed out" match.
  EXPECT_NE(e.message.find("imed out"), std::string::npos) << e.message;
  // The service had already answered 200 and may have acted on the request, so this is not classed
  // as transient, unlike the time-out before the head.
  EXPECT_FALSE(is_transient(during.error()));
  EXPECT_FALSE(store->load());
}

// A server on loopback that answers each connection with a status line and then a header line
// every 50 ms, never ending the head: an answer that never arrives whole.
class DrippingHead {
 public:
  DrippingHead() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, so the system picks a free one; getsockname reads it back for base().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    // Started last, because serve uses the listener as soon as it runs.
    thread_ = std::thread([this] { serve(); });
  }
  ~DrippingHead() {
    // The flag must be set before the join, or serve would not end. The listener is closed after
    // the join, so the thread cannot poll a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms limit lets the loop notice stop_ even when no client connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
      // would end the test program. 17 is the length of the status line with its CR LF.
      bool open = ::send(connection, "HTTP/1.1 200 OK\r\n", 17, MSG_NOSIGNAL) == 17;
      while (open && !stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Fails once the client has given up, which ends the inner loop. Until then data keeps
        // arriving, so only a limit on the whole transfer can stop the client.
        open = ::send(connection, "X-Drip: 1\r\n", 11, MSG_NOSIGNAL) == 11;
      }
      ::close(connection);
    }
  }
  int listener_ = -1;
  int port_ = 0;
  // Written by the destructor's thread and read by serve, hence atomic.
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// A head that never ends is no answer: a time-out, transient, not a "200 bad_response".
TEST_F(ClientTest, AHeadThatNeverEndsIsATimeOut) {
  DrippingHead dripping;
  // Within the 1 s limit the client sees the 200 status line and some header lines, but not the
  // blank line that ends a head.
  auto r = make(dripping.base(), std::chrono::seconds(1))->email_start("me@example.com");
  ASSERT_FALSE(r);
  ApiError e = api(r.error());
  // The received 200 is not reported: head_done is still false in CurlAgent, so the transfer
  // becomes a plain error without a status.
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.code, "offline");
  EXPECT_NE(e.message.find("imed out"), std::string::npos) << e.message;
  EXPECT_TRUE(is_transient(r.error()));
}

TEST_F(ClientTest, ConcurrentCallersShareOneRefresh) {
  // The session is stored already expired, so all four threads find a refresh due. The longer
  // lifetime set after it keeps the renewed session valid for the threads that come later.
  cloud.set_expires_in(0);
  sign_in();
  cloud.set_expires_in(3600);
  std::vector<std::thread> threads;
  // Counted across threads and checked after the joins, so the assertions stay on the test's own
  // thread.
  std::atomic<int> ok = 0;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (client->me()) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 4);
  // The refresh has to be shared: a thread that waited must use the session another one stored
  // instead of refreshing again.
  EXPECT_EQ(cloud.count("POST", "/v1/auth/refresh"), 1u);
  EXPECT_TRUE(store->load());
}

TEST_F(ClientTest, ExpiryArithmeticSaturates) {
  cloud.set_expires_in(INT64_MAX);
  sign_in();
  // Adding any positive time to the largest value would overflow, so the result stays at the
  // maximum. It is not 60 below it, so the margin is not taken off after the clamp.
  EXPECT_EQ(store->load()->expiresAt, INT64_MAX);
  cloud.set_expires_in(INT64_MIN);
  sign_in();
  // Here nothing overflows: a negative lifetime plus the positive kNow - 60 fits, so the exact sum
  // is expected.
  EXPECT_EQ(store->load()->expiresAt, INT64_MIN + (kNow - 60));
}

TEST(ApiErrorText, DisplayForms) {
  // The offline form shows a prefix and the message; other errors show the message, then the
  // status and code in brackets.
  EXPECT_EQ((ApiError{0, "offline", "Connection refused"}).display(), "無法連線到伺服器:Connection refused");
  EXPECT_EQ((ApiError{401, "unauthorized", "尚未登入"}).display(), "尚未登入 (401 unauthorized)");
  CloudError plain(common::Error::msg("missing field `cursor`"));
  EXPECT_EQ(plain.text(), "missing field `cursor`");
  // An error without an ApiError has no status to judge by, so it is neither transient nor a
  // sign-out.
  EXPECT_FALSE(is_transient(plain));
  EXPECT_FALSE(is_signed_out(plain));
  // The pair marks the lower edge of the transient server errors: 500 is in, 499 is not.
  EXPECT_TRUE(is_transient(CloudError(ApiError{500, "error", "x"})));
  EXPECT_FALSE(is_transient(CloudError(ApiError{499, "error", "x"})));
}

TEST(ApiBase, OnlyHttpsOrLoopbackHttp) {
  // Plain http is accepted for loopback hosts only, and scheme and host are compared without
  // regard to case.
  for (const char* ok : {"https://api.kivomar.app", "HTTPS://example.com:8443/base", "http://127.0.0.1:8080",
                         "http://127.5.6.7", "http://[::1]:9000", "http://localhost", "http://LocalHost:1/x"})
    EXPECT_TRUE(check_api_base(ok)) << ok;
  // A host name that merely begins with a loopback address must fail, so a prefix test on the text
  // would not be enough. Private network addresses and other schemes are refused too.
  for (const char* bad : {"http://example.com", "http://127.0.0.1.example.com", "http://10.0.0.1", "ftp://x.org",
                          "", "api.kivomar.app", "http://[::2]", "file:///etc/passwd"})
    EXPECT_FALSE(check_api_base(bad)) << bad;
  // Client::create applies the same check, so a refused base yields an error instead of a client.
  auto refused = Client::create(ClientConfig{.base = "http://example.com", .device = {},
                                             .agent = make_curl_agent({}), .store = std::make_unique<MemoryStore>()});
  ASSERT_FALSE(refused);
  EXPECT_NE(common::error_text(refused.error()).find("https"), std::string::npos);
}

// The environment belongs to the whole process, so both variables are removed at the start and
// again at the end.
TEST(ApiBase, FromTheEnvironment) {
  ::unsetenv("KIVOMAR_API_BASE");
  ::unsetenv("KIVOMAR_API");
  EXPECT_EQ(base_url(), kBuiltinApiBase);
  ::setenv("KIVOMAR_API", " \t ", 1);
  EXPECT_EQ(base_url(), kBuiltinApiBase);
  ::setenv("KIVOMAR_API", " https://a.example ", 1);
  // base_url returns the value as it was set, blanks included, though a value of blanks alone
  // counts as unset.
  EXPECT_EQ(base_url(), " https://a.example ");
  ::setenv("KIVOMAR_API", "https://a.example/", 1);
  // api_base_from_env gives the cleaned form, without the trailing slash.
  EXPECT_EQ(api_base_from_env().value_or("?"), "https://a.example");
  ::setenv("KIVOMAR_API_BASE", "", 1);
  EXPECT_EQ(api_base_from_env().value_or("?"), "https://a.example");
  ::setenv("KIVOMAR_API_BASE", "http://127.0.0.1:9//", 1);
  // With both variables set, KIVOMAR_API_BASE wins.
  EXPECT_EQ(api_base_from_env().value_or("?"), "http://127.0.0.1:9");
  ::setenv("KIVOMAR_API_BASE", "http://cloud.example", 1);
  // A refused value does not fall back: KIVOMAR_API still holds a valid base here, yet the result
  // is none.
  EXPECT_FALSE(api_base_from_env());
  ::setenv("KIVOMAR_API_BASE", "///", 1);
  EXPECT_FALSE(api_base_from_env());
  ::unsetenv("KIVOMAR_API_BASE");
  ::unsetenv("KIVOMAR_API");
}

}  // namespace
}  // namespace cloudsync
