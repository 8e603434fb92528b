// The HTTP transport of the cloud client.
//
// `HttpAgent` sends one request and tells an answer (status and body) apart from a failure without
// an answer; an answer whose head (status line and headers) did not arrive whole is none. `make_curl_agent` builds the real one on libcurl: TLS with the system's root
// certificates, a connect time-out and an overall time-out per request, a fixed user agent, only
// the http and https schemes, redirects not followed, and a pool of handles so connections are
// reused. The agent may be shared by any number of threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cloudsync {

struct HttpRequest {
  std::string method;  // "GET", "POST", "DELETE"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HttpAnswer {
  uint16_t status = 0;
  std::string body;
  // Set when the answer arrived but its body could not be read to the end (for example the
  // overall time-out passed while reading it): the transport's description of that failure.
  std::optional<std::string> body_error;
};

// An answer, or the transport's description of why none arrived.
using HttpOutcome = std::expected<HttpAnswer, std::string>;

class HttpAgent {
 public:
  virtual ~HttpAgent() = default;
  virtual HttpOutcome send(const HttpRequest& request) = 0;
};

struct AgentOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds timeout{60'000};  // the whole exchange: connect, send and read
  std::string user_agent;
  // Answers with a longer body are cut off and reported as unreadable.
  size_t max_body_bytes = 64u << 20;
};

// "Kivomar/<version> (<platform>)".
std::string user_agent(std::string_view platform);

std::shared_ptr<HttpAgent> make_curl_agent(AgentOptions options);

}  // namespace cloudsync
