/*
 * Sends HTTP requests through libcurl and turns each transfer into an answer, an answer with a
 * body error, or a plain error text. A request borrows an easy handle from a mutex-guarded idle
 * pool, configures and runs it, and returns it after a reset. Two callbacks run inside the
 * blocking transfer and report through objects on the caller's stack: one collects the body up to
 * a byte limit, the other tracks whether the response head is complete. When a transfer fails,
 * these results decide whether the caller still gets the status or only the error.
 */
#include "sync/http.h"

#include <mutex>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>

namespace cloudsync {
namespace {

void global_init() {
  // Agents may be constructed on several threads at once; call_once makes the others wait until
  // libcurl's global setup has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
  std::string text;
  size_t limit;
  bool overflow = false;
};

// Whether the head of the answer (its status line and headers) arrived whole: an answer whose head
// stops halfway is no answer, whatever its status line said.
size_t note_header(char* data, size_t size, size_t n, void* user) {
  auto* head_done = static_cast<bool*>(user);
  const std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) *head_done = false;  // a new head (after an interim 1xx one too)
  // curl hands over one complete header line per call, so the blank line that closes a head
  // arrives by itself.
  if (line == "\r\n" || line == "\n") *head_done = true;
  return size * n;
}

size_t write_body(char* data, size_t size, size_t n, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t len = size * n;
  // A chunk that would pass the limit is dropped whole. With a limit of 10 and 8 bytes stored, 2
  // more are taken but 3 end the transfer.
  if (body->text.size() + len > body->limit) {
    body->overflow = true;
    return 0;  // makes the transfer fail with a write error
  }
  body->text.append(data, len);
  return len;
}

class CurlAgent final : public HttpAgent {
 public:
  explicit CurlAgent(AgentOptions options) : options_(std::move(options)) { global_init(); }
  // Only idle handles are freed here, so every send must have returned before the agent is
  // destroyed.
  ~CurlAgent() override {
    for (CURL* h : idle_) curl_easy_cleanup(h);
  }

  HttpOutcome send(const HttpRequest& request) override {
    CURL* h = take();
    if (!h) return std::unexpected(std::string("cannot create an HTTP handle"));
    HttpOutcome outcome = perform(h, request);
    give_back(h);
    return outcome;
  }

 private:
  AgentOptions options_;
  std::mutex mutex_;
  std::vector<CURL*> idle_;

  // Prefers the handle returned last and creates a new one outside the lock. The result may be
  // null, which send checks.
  CURL* take() {
    {
      std::lock_guard g(mutex_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }
  // The reset also removes the pointers to perform's locals, which no longer exist by now. It must
  // come before the push, since another thread may take the handle at once.
  void give_back(CURL* h) {
    // Resetting keeps the handle's live connections, so the next request may reuse them.
    curl_easy_reset(h);
    std::lock_guard g(mutex_);
    idle_.push_back(h);
  }

  HttpOutcome perform(CURL* h, const HttpRequest& request) {
    char errbuf[CURL_ERROR_SIZE] = {0};
    Body body{.text = {}, .limit = options_.max_body_bytes};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
      headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
    // No "Expect: 100-continue" round trip for larger bodies.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for time-outs, which would be unsafe with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Without this curl would resolve dot segments in the path before sending it.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // A redirect comes back to the caller as an answer with its own 3xx status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(options_.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options_.timeout.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // curl keeps only the pointer, so the list is freed after the transfer.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    bool head_done = false;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, note_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &head_done);
    if (request.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
      // The size is given explicitly because a body may hold zero bytes. curl does not copy the
      // data, so request must outlive the transfer.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
      // Without post fields curl would ask its read callback for the body, which reads standard
      // input by default.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    }

    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);

    // Any complete transfer is an answer, a 404 or 500 included.
    if (rc == CURLE_OK) return HttpAnswer{.status = uint16_t(status), .body = std::move(body.text), .body_error = {}};
    std::string message = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // curl would only report a failed write here, so the text names the limit instead.
    if (body.overflow) message = fmt::format("answer longer than {} bytes", options_.max_body_bytes);
    // Once the head is whole, a failure concerns the body alone, and the caller gets the status
    // and the partial body with the message. A status line without the end of its head falls
    // through to the plain error.
    if (status > 0 && head_done)
      return HttpAnswer{.status = uint16_t(status), .body = std::move(body.text), .body_error = std::move(message)};
    return std::unexpected(std::move(message));
  }
};

}  // namespace

std::string user_agent(std::string_view platform) { return fmt::format("Kivomar/{} ({})", KIVOMAR_VERSION, platform); }

std::shared_ptr<HttpAgent> make_curl_agent(AgentOptions options) {
  return std::make_shared<CurlAgent>(std::move(options));
}

}  // namespace cloudsync
