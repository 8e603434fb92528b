// Crash-consistency harness: runs a piece of work in a forked child process and kills it with
// SIGKILL at a random moment, so the tests can check what a store looks like after a crash at any
// point of a write.
//
// The child reports progress to the parent as lines on a pipe: "ready" once its set-up is done
// (the kill clock starts there), then whatever the test needs, typically one line after each call
// that returned (so the parent knows the call committed), and "done" at the end. The parent learns
// how long the work takes from one uninterrupted run (`calibrate`) and then kills each trial at a
// moment drawn uniformly from that span (a little past it, so some trials finish).
//
// The randomness is seeded from KIVOMAR_CRASH_SEED when set, else from the system; the seed is
// printed so a failing run can be repeated.
//
// Header-only; shared with other modules' crash tests through the engine's test include folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace crashtest {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

// The child's side of the pipe.
class Reporter {
 public:
  explicit Reporter(int fd) : fd_(fd) {}
  // Writes one line; the parent sees it once this returns.
  void line(std::string_view text) {
    std::string out(text);
    out.push_back('\n');
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(4);
      done += static_cast<size_t>(n);
    }
  }
  // Ends the child at once with a message: set-up or a call failed.
  [[noreturn]] void fail(std::string_view what) {
    line(std::string("error: ") + std::string(what));
    ::_exit(3);
  }

 private:
  int fd_;
};

struct Trial {
  bool killed = false;                // the child was still running at the kill
  int exit_status = -1;               // when it ended by itself
  std::vector<std::string> lines;     // every complete line it reported
  Micros work_time{0};                // from "ready" to its end (finished runs)

  bool reported(std::string_view line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  std::string error() const {
    for (const auto& l : lines)
      if (l.rfind("error: ", 0) == 0) return l;
    return {};
  }
};

// The seed of this test: KIVOMAR_CRASH_SEED, or a fresh one; printed either way.
inline uint64_t seed(const char* test) {
  uint64_t s;
  if (const char* env = std::getenv("KIVOMAR_CRASH_SEED"); env && *env) {
    s = std::strtoull(env, nullptr, 10);
  } else {
    s = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
  }
  std::printf("[ crash    ] %s: seed %llu (repeat with KIVOMAR_CRASH_SEED=%llu)\n", test, (unsigned long long)s,
              (unsigned long long)s);
  std::fflush(stdout);
  ::testing::Test::RecordProperty("crash_seed", std::to_string(s));
  return s;
}

// Runs `work` in a child process. Without `kill_after` the child runs to its end; with it, the
// child is killed with SIGKILL that long after it reported "ready" (if it is still running).
inline Trial run_child(const std::function<void(Reporter&)>& work, std::optional<Micros> kill_after) {
  Trial trial;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return trial;
  }
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return trial;
  }
  if (pid == 0) {
    ::close(fds[0]);
    Reporter reporter(fds[1]);
    try {
      work(reporter);
    } catch (const std::exception& e) {
      reporter.fail(e.what());
    }
    reporter.line("done");
    ::_exit(0);  // no exit handlers, no leak check: the child's state is the parent's copy
  }
  ::close(fds[1]);

  std::string buffer;
  auto drain = [&](int timeout_ms) -> bool {  // false at end of file
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return true;
    char chunk[65536];
    ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  };
  auto has_line = [&](std::string_view line) {
    return buffer.find("\n" + std::string(line) + "\n") != std::string::npos ||
           buffer.rfind(std::string(line) + "\n", 0) == 0;
  };

  // Wait for "ready" (or the child's end).
  bool open = true;
  while (open && !has_line("ready")) open = drain(1000);
  const auto ready_at = Clock::now();
  if (open && kill_after) {
    const auto deadline = ready_at + *kill_after;
    while (open && Clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      open = drain(static_cast<int>(left));
    }
    // Busy-wait the last fraction of a millisecond for a precise kill moment.
    while (open && Clock::now() < deadline) {
    }
    if (::kill(pid, SIGKILL) == 0) trial.killed = true;
  }
  while (drain(-1)) {
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  trial.work_time = std::chrono::duration_cast<Micros>(Clock::now() - ready_at);
  ::close(fds[0]);
  if (WIFEXITED(status)) {
    trial.exit_status = WEXITSTATUS(status);
    trial.killed = false;  // it ended before the signal landed
  }

  // Complete lines only: a line cut by the kill was never reported.
  size_t start = 0;
  while (true) {
    size_t nl = buffer.find('\n', start);
    if (nl == std::string::npos) break;
    trial.lines.push_back(buffer.substr(start, nl - start));
    start = nl + 1;
  }
  return trial;
}

// Runs the work once without killing it and returns how long it took after "ready".
inline Micros calibrate(const std::function<void(Reporter&)>& work) {
  Trial t = run_child(work, std::nullopt);
  EXPECT_EQ(t.exit_status, 0) << "uninterrupted run failed: " << t.error();
  return std::max(t.work_time, Micros(1000));
}

// A kill moment for one trial: uniform over the work's span and 10% past it.
inline Micros kill_point(std::mt19937_64& rng, Micros span) {
  std::uniform_int_distribution<int64_t> d(0, span.count() + span.count() / 10);
  return Micros(d(rng));
}

}  // namespace crashtest
