#include "core/capture_client.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/json.h"
#include "common/log.h"
#include "common/system.h"
#include "common/text.h"

extern char** environ;

namespace core {
namespace {

constexpr std::string_view kClientLog = "kivomar_mac::capture_client";
// A reply line longer than this is not a reply: the reader gives up on the helper.
constexpr size_t kMaxLineBytes = 8u << 20;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void wait_for(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Reaps a killed helper without waiting for it here: a killed process ends only once each of its
// threads has run again, and a thread of low priority (the helper's background load) may wait
// seconds for the processor on a busy machine. Waited for here only when no thread can be started.
void reap(pid_t pid) {
  if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
  try {
    std::thread([pid] {
      pthread_setname_np(pthread_self(), "capture-reaper");
      wait_for(pid);
    }).detach();
  } catch (const std::system_error&) {
    wait_for(pid);
  }
}

// The reader thread: forwards the helper's output, line by line without the line end, into
// the channel. Ends at end of file (a last line without a line feed is still delivered), at a
// read error, at a line that is not UTF-8 or too long, or when the channel was closed by the
// client; then closes the pipe and the channel.
void read_replies(int fd, std::shared_ptr<common::Channel<std::string>> channel) {
  pthread_setname_np(pthread_self(), "capture-reader");
  std::string pending;
  char buf[8192];
  bool eof = false;
  auto deliver = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!common::is_valid_utf8(line)) return false;
    return channel->send(std::string(line));
  };
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) eof = true;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    bool stop = false;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (!deliver(std::string_view(pending).substr(start, nl - start))) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    pending.erase(0, start);
    if (pending.size() > kMaxLineBytes) break;
  }
  if (eof && !pending.empty()) deliver(pending);
  ::close(fd);
  channel->close();
}

// The name of the thread whose /proc folder this is (empty when it cannot be read): at most 15
// bytes, then a line feed.
std::string thread_name(const std::filesystem::path& task) {
  int fd = ::open((task / "comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[32];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  std::string name(buf, n > 0 ? static_cast<size_t>(n) : 0);
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The error of an attempt whose wait for an answer ended without one: the helper's output closed
// (the helper ended), or the time ran out (while the helper was still loading, when `load_cut`).
common::Error no_answer_error(common::RecvStatus status, bool load_cut) {
  if (status == common::RecvStatus::Closed) return common::Error::msg("helper output ended without a reply");
  if (load_cut) {
    return common::Error::msg("the helper was still loading it at the start limit")
        .context(std::string(CaptureClient::kRecognitionStillLoading));
  }
  return common::Error::msg("timed out waiting on channel").context("capture timed out");
}

// Whole seconds from `from` to `until`, rounded up.
int64_t seconds_until(common::Instant from, common::Instant until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - from).count();
  return std::max<int64_t>(0, (left + 999) / 1000);
}

}  // namespace

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

common::Result<CaptureResult> parse_capture_result(std::string_view line) {
  common::Json value = KV_TRY(common::parse_json_strict(line));
  auto reader = KV_TRY(common::RecordReader::open(value, "struct CaptureResult"));
  CaptureResult out;
  out.ok = KV_TRY(reader.req_bool("ok"));
  out.text = KV_TRY(reader.opt_string("text"));
  out.cursor_offset = KV_TRY(reader.opt_u64("cursorOffset"));
  out.source = KV_TRY(reader.opt_string("source"));
  if (auto rect = KV_TRY(reader.opt_array("lineRect"))) {
    if (rect->size() != 4) {
      return common::fail(fmt::format("invalid length {}, expected an array of four numbers", rect->size()));
    }
    std::array<double, 4> numbers{};
    for (size_t i = 0; i < 4; ++i) {
      const auto& n = (*rect)[i];
      if (!n.is_number()) return common::fail(fmt::format("invalid type: {}, expected f64", common::json_kind(n)));
      numbers[i] = n.get<double>();
    }
    out.line_rect = numbers;
  }
  out.error = KV_TRY(reader.opt_string("error"));
  out.reason = KV_TRY(reader.opt_string("reason"));
  return out;
}

std::filesystem::path CaptureClient::default_helper_path() { return common::executable_dir() / "kivomar-capture"; }

CaptureClient::CaptureClient() : CaptureClient(CaptureClientOptions{}) {}

CaptureClient::CaptureClient(CaptureClientOptions options) : options_(std::move(options)) {
  if (options_.helper.empty()) options_.helper = default_helper_path();
  if (!options_.clock) options_.clock = common::system_clock();
  if (!options_.loading) options_.loading = has_load_thread;
  ignore_sigpipe();
}

CaptureClient::~CaptureClient() { stop_capture_process(); }

common::Result<void> CaptureClient::spawn() {
  ignore_sigpipe();
  const std::filesystem::path& path = options_.helper;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return common::fail(fmt::format("capture helper not found at {}", path.string()));

  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return common::fail(common::Error::os(errno).context("spawn capture helper"));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(in[0]);
    ::close(in[1]);
    return common::fail(common::Error::os(err).context("spawn capture helper"));
  }

  // The child gets the pipe ends as its standard input and output (dup2 clears close-on-exec on
  // the copies), /dev/null as standard error, and the default SIGPIPE and an empty signal mask.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program = path.string();
  std::vector<std::string> options;
  if (options_.preload_after) options.push_back(fmt::format("--preload-after={}", options_.preload_after->count()));
  // A helper started while loads are held off holds them off for the rest of that time.
  const common::Instant now = options_.clock->now();
  if (holding(now)) options.push_back(fmt::format("--hold-recognition={}", seconds_until(now, hold_->until)));
  std::vector<char*> argv{program.data()};
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return common::fail(common::Error::os(rc).context("spawn capture helper"));
  }

  auto channel = std::make_shared<common::Channel<std::string>>(options_.clock);
  try {
    std::thread(read_replies, out[0], channel).detach();
  } catch (const std::system_error& e) {
    // Closing its input ends the helper; it is reaped here so it leaves no zombie.
    ::close(in[1]);
    ::close(out[0]);
    ::kill(pid, SIGKILL);
    wait_for(pid);
    return common::fail(common::Error::os(e.code().value()));
  }
  pid_ = pid;
  ready_ = false;
  stdin_fd_ = in[1];
  replies_ = std::move(channel);
  // The helper reads this once it is ready. A helper that is already gone makes the write fail;
  // the wait for the answer then finds its output closed.
  (void)write_line(kPing);
  return {};
}

void CaptureClient::prestart() {
  if (running()) return;
  if (auto started = spawn(); !started) {
    common::log::warn(kClientLog, "capture helper prestart: {}", common::error_text(started.error()));
  }
}

void CaptureClient::stop_capture_process() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  reap(pid_);
  pid_ = -1;
  ready_ = false;
  close_fd(stdin_fd_);
  // The reader notices the closed channel at its next line, or the end of the killed helper's
  // output first.
  replies_->close();
  replies_.reset();
}

common::Result<void> CaptureClient::write_line(std::string_view line) {
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(stdin_fd_, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::fail(common::Error::os(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

common::Result<void> CaptureClient::await_ready(common::Instant limit, bool& start_failed, Failure& failure) {
  start_failed = false;
  if (ready_) return {};
  // What is left of the capture's start limit, but at least one reply time: a helper started
  // after a load used up the limit may still answer in that time.
  const common::Instant from = options_.clock->now();
  const bool short_wait = limit <= from + options_.reply_timeout;
  const common::Instant deadline = short_wait ? from + options_.reply_timeout : limit;
  // Whatever the first line says (a helper without the ping answers it as a bad request), the
  // helper is reading requests now.
  common::RecvStatus status;
  if (replies_->recv_timeout(deadline - from, &status)) {
    ready_ = true;
    return {};
  }
  if (status == common::RecvStatus::Closed) return common::fail(no_answer_error(status, false));
  if (short_wait) {
    failure.timed_out = true;
    return common::fail(common::Error::msg("not ready within the reply time").context("capture timed out"));
  }
  start_failed = true;
  stop_capture_process();
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(deadline - from + std::chrono::milliseconds(500));
  return common::fail(fmt::format("capture helper not ready after {} s", waited.count()));
}

bool CaptureClient::has_load_thread(pid_t pid) {
  std::error_code ec;
  std::filesystem::directory_iterator tasks(fmt::format("/proc/{}/task", pid), ec);
  for (; !ec && tasks != std::filesystem::directory_iterator(); tasks.increment(ec)) {
    const std::string name = thread_name(tasks->path());
    if (name == kLoadThreadName || name == kPreloadThreadName) return true;
  }
  return false;
}

std::optional<RecognitionTrouble> CaptureClient::recognition_trouble() const {
  if (!holding(options_.clock->now())) return std::nullopt;
  return hold_->cause;
}

void CaptureClient::hold_loads(RecognitionTrouble cause) {
  hold_ = Hold{options_.clock->now() + kLoadRetryHold, cause};
}

std::optional<std::string> CaptureClient::await_reply(common::Instant written, common::Instant load_limit,
                                                     const LoadWait& loading, common::RecvStatus& status,
                                                     bool& load_cut) {
  const common::Instant reply_end = written + options_.reply_timeout;
  common::Instant deadline = reply_end;
  load_cut = false;
  for (common::Instant now = written;;) {
    // The next look: after the poll interval, or at the deadline or the load limit if sooner.
    common::Instant look = std::min(deadline, now + kLoadPoll);
    if (now < load_limit) look = std::min(look, load_limit);
    if (auto line = replies_->recv_timeout(look - now, &status)) return line;
    if (status == common::RecvStatus::Closed) return std::nullopt;
    now = options_.clock->now();
    load_cut = false;
    if (options_.loading(pid_)) {
      if (now < load_limit) {
        // The load is not the reply's time: the reply keeps its whole time after it.
        deadline = std::max(deadline, now + options_.reply_timeout);
        if (loading) loading();
      } else {
        // The load has had its time: the request keeps only its own reply time.
        load_cut = true;
        deadline = std::min(deadline, std::max(reply_end, load_limit));
      }
    }
    if (now >= deadline) return std::nullopt;
  }
}

common::Result<CaptureResult> CaptureClient::exchange(int32_t x, int32_t y, bool ocr_only, common::Instant load_limit,
                                                      const LoadWait& loading, Failure& failure) {
  common::OrderedJson request{{"x", x}, {"y", y}, {"ocrOnly", ocr_only}};
  if (auto written = write_line(common::write_json(request) + "\n"); !written) {
    return common::fail(std::move(written).error().context("write request"));
  }
  common::RecvStatus status;
  bool load_cut = false;
  auto line = await_reply(options_.clock->now(), load_limit, loading, status, load_cut);
  if (!line) {
    failure.timed_out = status != common::RecvStatus::Closed;
    failure.load_cut = failure.timed_out && load_cut;
    return common::fail(no_answer_error(status, failure.load_cut));
  }
  return common::with_context(parse_capture_result(*line), "parse capture response");
}

common::Result<CaptureResult> CaptureClient::capture_at(int32_t x, int32_t y, const LoadWait& loading) {
  // One start limit for the whole capture: the waits for helpers to get ready and for loads, in
  // both attempts together, end there.
  const common::Instant began = options_.clock->now();
  const common::Instant limit = began + options_.start_timeout;
  // While loads are held off, they get no time at all.
  const bool loads_held = holding(began);
  // The caller hears of the wait for a load once.
  bool told = false;
  const LoadWait tell = [&] {
    if (told) return;
    told = true;
    if (loading) loading();
  };
  for (int attempt = 0;; ++attempt) {
    if (!running()) KV_TRYV(spawn());
    Failure failure;
    bool start_failed = false;
    auto ready = await_ready(limit, start_failed, failure);
    if (start_failed) return common::fail(std::move(ready).error());
    auto result = [&]() -> common::Result<CaptureResult> {
      if (!ready) return common::fail(std::move(ready).error());
      // Replies left over from an earlier request that timed out belong to no one now.
      while (replies_->try_recv()) {
      }
      return exchange(x, y, attempt == 1, loads_held ? began : limit, tell, failure);
    }();
    if (result) {
      // A load that failed in the helper: held off here too, so that a helper started meanwhile
      // does not load again.
      if (!result->ok && result->reason == "ocrUnavailable" && !holding(options_.clock->now())) {
        hold_loads(RecognitionTrouble::LoadFailed);
      }
      return result;
    }
    if (failure.load_cut) {
      // The helper was loading all along, not hanging. It is stopped with its load, which may
      // never end; a retry could only load again, so the capture ends here.
      hold_loads(RecognitionTrouble::LoadCut);
      common::log::warn(kClientLog, "capture attempt {} failed: {}; stopping the helper, loads held off for a minute",
                        attempt, common::error_text(result.error()));
      stop_capture_process();
      return result;
    }
    common::log::warn(kClientLog, "capture attempt {} failed: {}; restarting helper", attempt,
                      common::error_text(result.error()));
    stop_capture_process();
    if (attempt == 1) {
      return common::fail(std::move(result).error().context(failure.timed_out ? "capture timed out twice"
                                                                               : "capture helper unavailable"));
    }
  }
}

}  // namespace core
