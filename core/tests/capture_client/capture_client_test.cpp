// The capture client against small fake helpers: shell scripts written by each test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/lazy_recognizer.h"
#include "common/clock.h"
#include "core/capture_client.h"
#include "support/test_app.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CaptureClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kv-capture-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes an executable helper script. Every start of it bumps the counter in `count`, which
  // the script body sees as $n (1 for the first helper process, 2 for its replacement, ...).
  fs::path helper(const std::string& body) {
    fs::path path = dir_ / "kivomar-capture";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "n=$(cat '" << (dir_ / "count").string() << "' 2>/dev/null || echo 0); n=$((n+1))\n"
                        << "echo $n > '" << (dir_ / "count").string() << "'\n"
                        << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // Waits (in real time) until helper number `n` has taken its request and hangs.
  void wait_hung(int n) {
    fs::path marker = dir_ / ("hung-" + std::to_string(n));
    ASSERT_TRUE(eventually([&] { return fs::exists(marker); })) << "helper " << n << " never took its request";
  }

  // Writes a helper, in Python, that loads its text recogniser as the real helper does: on a
  // thread named `thread`, which tells the test it is loading (file loading-$n) and lasts until the
  // test writes a line into the pipe "go"; for a request (kLoadThreadName) at its first request,
  // which it answers after its load, or in the background (kPreloadThreadName) from its start,
  // which its first request waits for. It tells the test of each request it takes (file
  // request-$n). Only the first helper process loads; every other request and every later helper
  // answers at once, like kEcho.
  fs::path loading_helper(std::string_view thread = CaptureClient::kLoadThreadName) {
    fs::path path = dir_ / "kivomar-capture";
    const bool background = thread == CaptureClient::kPreloadThreadName;
    std::ofstream(path) << R"(#!/usr/bin/env python3
import ctypes, json, os, select, sys, threading
here = os.path.dirname(os.path.abspath(__file__))
count = os.path.join(here, "count")
n = int(open(count).read()) + 1 if os.path.exists(count) else 1
open(count, "w").write(str(n))

def load():
    ctypes.CDLL(None).prctl(15, b")" << thread << R"(", 0, 0, 0)
    go = os.open(os.path.join(here, "go"), os.O_RDONLY | os.O_NONBLOCK)
    open(os.path.join(here, f"loading-{n}"), "w").close()
    select.select([go], [], [])
    os.close(go)

loader = threading.Thread(target=load)
if n == 1 and )" << (background ? "True" : "False") << R"(:
    loader.start()
requests = 0
for line in sys.stdin:
    line = line.rstrip("\n")
    if line == '{"ping":true}':
        print('{"ok":true,"ready":true}', flush=True)
        continue
    requests += 1
    open(os.path.join(here, f"request-{n}"), "w").close()
    if n == 1 and requests == 1:
        if not loader.is_alive():
            loader.start()
        loader.join()
    print(json.dumps({"ok": True, "text": f"helper {n}", "error": line}, separators=(",", ":")), flush=True)
)";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // Ends the load of the helper that is loading (it reads the pipe "go"); a failure when none is.
  void end_load() {
    int fd = ::open((dir_ / "go").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "no helper is loading";
    EXPECT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
  }

  // Waits (in real time) until helper number `n` has written the file `name`-n.
  void wait_for_file(const std::string& name, int n) {
    fs::path marker = dir_ / (name + "-" + std::to_string(n));
    ASSERT_TRUE(eventually([&] { return fs::exists(marker); })) << "helper " << n << " never wrote " << name;
  }

  int starts() const {
    std::ifstream in(dir_ / "count");
    int n = 0;
    in >> n;
    return n;
  }

  CaptureClient client(const fs::path& path) { return CaptureClient(CaptureClientOptions{.helper = path, .reply_timeout = 1500ms, .clock = clock_}); }

  // Waits for a capture run by `capture_async` and checks that it was answered by `helper` (a
  // fake answering "helper $n" and the request line it read in "error"), for `request`.
  void expect_answer(std::future<common::Result<CaptureResult>>& pending, const std::string& helper,
                     const std::string& request) {
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    auto r = pending.get();
    ASSERT_TRUE(r) << common::error_text(r.error());
    EXPECT_EQ(r->text, helper);
    EXPECT_EQ(r->error, request);
  }

  // Runs a capture on another thread, so the test can move the manual clock meanwhile.
  std::future<common::Result<CaptureResult>> capture_async(CaptureClient& c, int32_t x, int32_t y) {
    return std::async(std::launch::async, [&c, x, y] { return c.capture_at(x, y); });
  }

  fs::path dir_;
  std::shared_ptr<common::ManualClock> clock_ = std::make_shared<common::ManualClock>();
};

static_assert(CaptureClient::kLoadThreadName == capture::kLoadThreadName &&
                  CaptureClient::kPreloadThreadName == capture::kPreloadThreadName,
              "the client looks for the threads the helper loads its recogniser on");
static_assert(CaptureClient::kLoadRetryHold == capture::kLoadRetryHold,
              "the client holds loads off as long as a helper does after a failed load");

// Answers each line (the ping too) with the line itself (in "error") and which helper answered;
// keeps every line it read in input-$n.
const std::string kEcho = R"(while IFS= read -r line; do
  printf '%s\n' "$line" >> "$(dirname "$0")/input-$n"
  esc=$(printf '%s' "$line" | sed 's/"/\\"/g')
  printf '{"ok":true,"text":"helper %s","cursorOffset":2,"source":"accessibility","lineRect":[1,2.5,30,4],"error":"%s"}\n' "$n" "$esc"
done
)";

// Answers the ping written at the start, as a ready helper does.
const std::string kReady = "read -r ping; echo '{\"ok\":true,\"ready\":true}'\n";

// Gets ready, takes the request, tells the test so (file hung-$n) and never answers.
const std::string kHang = kReady + "read -r line; touch \"$(dirname \"$0\")/hung-$n\"; exec sleep 60\n";

// Starts only once the test writes a line into the pipe "go" (a start that takes as long as the
// test wants).
const std::string kSlowStart = "read -r go < \"$(dirname \"$0\")/go\"\n";

TEST_F(CaptureClientTest, RequestLineAndReplyFields) {
  auto c = client(helper(kEcho));
  auto r = c.capture_at(10, -20);
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->error, R"({"x":10,"y":-20,"ocrOnly":false})");
  EXPECT_EQ(r->text, "helper 1");
  EXPECT_EQ(r->cursor_offset, 2u);
  EXPECT_EQ(r->source, "accessibility");
  EXPECT_EQ(r->line_rect, (std::array<double, 4>{1, 2.5, 30, 4}));
  EXPECT_FALSE(r->reason);
  // The helper stays alive for the next capture.
  auto again = c.capture_at(-2147483647 - 1, 2147483647);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->error, R"({"x":-2147483648,"y":2147483647,"ocrOnly":false})");
  EXPECT_EQ(starts(), 1);
  c.stop_capture_process();
  EXPECT_FALSE(c.running());
  // The helper was asked once, at its start, whether it is ready.
  std::ifstream input(dir_ / "input-1");
  std::string first;
  std::getline(input, first);
  EXPECT_EQ(first, R"({"ping":true})");
}

TEST_F(CaptureClientTest, PrestartStartsTheHelperAheadOfTheFirstCapture) {
  auto c = client(helper(kEcho));
  c.prestart();
  EXPECT_TRUE(c.running());
  ASSERT_TRUE(c.capture_at(1, 1));
  EXPECT_EQ(starts(), 1);

  auto missing = client(dir_ / "nothing-here");
  missing.prestart();  // logged, not fatal
  EXPECT_FALSE(missing.running());
}

// The start of a helper (the accessibility bus, the recogniser) takes seconds on a busy machine:
// that time is not the reply's. Once ready, a helper that stays silent times out after 1.5 s,
// counted from the request, and is replaced by one asked for text recognition only.
TEST_F(CaptureClientTest, SlowStartIsNoTimeoutButASilentReadyHelperIsAfterOnePointFiveSeconds) {
  ASSERT_EQ(::mkfifo((dir_ / "go").c_str(), 0600), 0);
  auto c = client(helper("if [ $n -eq 1 ]; then " + kSlowStart + kHang + "fi\n" + kEcho));
  auto pending = capture_async(c, 5, 6);
  clock_->wait_for_waiters(1);  // waiting for the helper to get ready
  clock_->advance(29s);
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout) << "a starting helper counted as a time-out";
  EXPECT_FALSE(c.ready());
  std::ofstream(dir_ / "go") << "go\n";
  wait_hung(1);
  clock_->wait_for_waiters(1);  // the reply's wait
  clock_->advance(1499ms);
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout) << "gave up before 1.5 s";
  clock_->advance(1ms);
  ASSERT_NO_FATAL_FAILURE(expect_answer(pending, "helper 2", R"({"x":5,"y":6,"ocrOnly":true})"));
  EXPECT_EQ(starts(), 2);
  EXPECT_TRUE(c.ready());
  // The next capture goes to the new helper and asks normally again.
  auto next = c.capture_at(7, 8);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->error, R"({"x":7,"y":8,"ocrOnly":false})");
}

// The first request that needs text recognition has the helper load its recogniser, which on a
// busy machine takes longer than the reply time: the helper is not taken for a hanging one while
// it loads, and answers once loaded, with no second helper loading all over again.
TEST_F(CaptureClientTest, TheRecognisersLoadIsNoHang) {
  ASSERT_EQ(::mkfifo((dir_ / "go").c_str(), 0600), 0);
  auto c = client(loading_helper());
  auto pending = capture_async(c, 5, 6);
  ASSERT_NO_FATAL_FAILURE(wait_for_file("loading", 1));
  clock_->wait_for_waiters(1);  // the reply's wait
  clock_->advance(1500ms);
  clock_->wait_for_waiters(1);
  clock_->advance(500ms);  // the load takes 2 s
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  ASSERT_NO_FATAL_FAILURE(end_load());
  ASSERT_NO_FATAL_FAILURE(expect_answer(pending, "helper 1", R"({"x":5,"y":6,"ocrOnly":false})"));
  EXPECT_EQ(starts(), 1);
  // Later requests are answered at once by the same helper.
  auto next = c.capture_at(7, 8);
  ASSERT_TRUE(next) << common::error_text(next.error());
  EXPECT_EQ(next->text, "helper 1");
  EXPECT_EQ(starts(), 1);
}

// The helper's background load is a load too: the request that comes while it runs waits for it,
// and so does the client, past the reply time (it used to take the helper for a hanging one, kill
// it with its load and ask a new one, which loaded from nothing). Waiting for the load, the client
// tells its caller so, once, before the reply, so that the user can be told at once.
TEST_F(CaptureClientTest, TheBackgroundLoadIsNoHangAndTheCallerIsToldOfTheWait) {
  ASSERT_EQ(::mkfifo((dir_ / "go").c_str(), 0600), 0);
  auto c = client(loading_helper(CaptureClient::kPreloadThreadName));
  std::atomic<int> told = 0;
  auto pending = std::async(std::launch::async, [&] { return c.capture_at(5, 6, [&] { ++told; }); });
  ASSERT_NO_FATAL_FAILURE(wait_for_file("loading", 1));
  ASSERT_NO_FATAL_FAILURE(wait_for_file("request", 1));
  clock_->wait_for_waiters(1);  // the reply's wait
  clock_->advance(1500ms);
  ASSERT_TRUE(eventually([&] { return told == 1; })) << "the caller was not told of the wait for the load";
  clock_->wait_for_waiters(1);
  clock_->advance(1500ms);
  clock_->wait_for_waiters(1);
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout) << "the helper was taken for a hanging one";
  EXPECT_EQ(told, 1) << "told more than once";
  ASSERT_NO_FATAL_FAILURE(end_load());
  ASSERT_NO_FATAL_FAILURE(expect_answer(pending, "helper 1", R"({"x":5,"y":6,"ocrOnly":false})"));
  EXPECT_EQ(starts(), 1);
  // A capture that waits for no load tells nothing.
  auto next = c.capture_at(7, 8, [&] { ++told; });
  ASSERT_TRUE(next) << common::error_text(next.error());
  EXPECT_EQ(told, 1);
}

// Whether the helper is loading, as the test says; it counts the client's looks, so that the test
// knows when the client has looked at the time it set.
class LoadProbe {
 public:
  std::function<bool(pid_t)> probe() {
    return [this](pid_t) {
      std::lock_guard lock(mutex_);
      ++looks_;
      looked_.notify_all();
      return loading_;
    };
  }
  void set(bool loading) {
    std::lock_guard lock(mutex_);
    loading_ = loading;
  }
  int looks() {
    std::lock_guard lock(mutex_);
    return looks_;
  }
  // Waits (in real time) until the client has looked more than `n` times.
  bool looked_beyond(int n) {
    std::unique_lock lock(mutex_);
    return looked_.wait_for(lock, 60s, [&] { return looks_ > n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable looked_;
  int looks_ = 0;
  bool loading_ = false;
};

// The reply time counts from the last moment the helper was seen loading: a helper silent for 1.5 s
// after its load, also after a load that ended before the first 1.5 s had run out, times out and
// is replaced by one asked for text recognition only. (A load that outlasts the start limit: the
// next test.)
TEST_F(CaptureClientTest, TheReplyTimeCountsFromTheEndOfTheLoadWithinTheStartLimit) {
  struct Step {
    bool loading;  // what the client finds when it looks after the clock has moved
    std::chrono::milliseconds advance;
  };
  const struct {
    const char* name;
    std::vector<Step> waiting;  // after these the client still waits for helper 1
    Step timeout;               // after this one it has given up on helper 1
  } cases[] = {
      {"the load outlasts the reply time", {{true, 1500ms}, {true, 500ms}, {false, 1499ms}}, {false, 1ms}},
      {"the load ends within the reply time", {{true, 1000ms}, {false, 1499ms}}, {false, 1ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& file : fs::directory_iterator(dir_)) fs::remove(file.path());
    LoadProbe load;
    CaptureClient client(CaptureClientOptions{.helper = helper("if [ $n -eq 1 ]; then " + kHang + "fi\n" + kEcho),
                                              .clock = clock_,
                                              .loading = load.probe()});
    auto pending = capture_async(client, 5, 6);
    ASSERT_NO_FATAL_FAILURE(wait_hung(1));
    auto step = [&](const Step& s) {
      load.set(s.loading);
      clock_->wait_for_waiters(1);
      const int looks = load.looks();
      clock_->advance(s.advance);
      ASSERT_TRUE(load.looked_beyond(looks)) << "the client did not look";
    };
    for (const Step& s : c.waiting) ASSERT_NO_FATAL_FAILURE(step(s));
    EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout) << "gave up too soon";
    EXPECT_EQ(starts(), 1);
    ASSERT_NO_FATAL_FAILURE(step(c.timeout));
    ASSERT_NO_FATAL_FAILURE(expect_answer(pending, "helper 2", R"({"x":5,"y":6,"ocrOnly":true})"));
  }
}

// The start limit is one allowance per capture, and a load still running then is cut: the capture
// ends at the limit with the error the user reads as recognition still loading (not as a window
// that does not respond), its helper stopped with the load, without a retry that would only load
// again. Loads are then held off in the client for a minute: a helper it starts meanwhile is told
// so at its start and answers at once that recognition is unavailable, without a load, so that
// the taps queued behind are answered in turn. After the minute a load gets its time again. A
// reply saying that recognition is unavailable (a load that failed in the helper) holds loads off
// the same way.
TEST_F(CaptureClientTest, ACutLoadEndsTheCaptureAndTheClientHoldsLoadsOffForAMinute) {
  LoadProbe load;
  load.set(true);
  // Keeps its arguments in args-$n; told to hold loads off, answers every request at once that
  // recognition is unavailable; otherwise it takes the request and hangs (loading, says the probe).
  const std::string held = R"(printf '%s' "$*" > "$(dirname "$0")/args-$n"
case "$*" in *--hold-recognition=*)
  )" + kReady + R"(  while IFS= read -r line; do echo '{"ok":false,"error":"ocr: held","reason":"ocrUnavailable"}'; done
  exit 0;;
esac
)";
  CaptureClient c(CaptureClientOptions{.helper = helper(held + kHang), .clock = clock_, .loading = load.probe()});
  // Moves the clock once the client waits, and waits until it has looked at the new time.
  auto advance = [&](std::chrono::milliseconds d) {
    clock_->wait_for_waiters(1);
    const int looks = load.looks();
    clock_->advance(d);
    ASSERT_TRUE(load.looked_beyond(looks)) << "the client did not look";
  };
  auto expect_pending = [](auto& pending) {
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout) << "gave up too soon";
  };
  auto expect_error = [](auto& pending, const std::string& error) {
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    auto r = pending.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), error);
  };
  auto arguments = [&](int n) {
    std::string line;
    std::getline(std::ifstream(dir_ / ("args-" + std::to_string(n))), line);
    return line;
  };

  std::atomic<int> told = 0;
  auto first = std::async(std::launch::async, [&] { return c.capture_at(5, 6, [&] { ++told; }); });
  ASSERT_NO_FATAL_FAILURE(wait_hung(1));
  ASSERT_NO_FATAL_FAILURE(advance(29999ms));
  expect_pending(first);
  ASSERT_NO_FATAL_FAILURE(advance(1ms));  // the start limit
  ASSERT_NO_FATAL_FAILURE(
      expect_error(first, "text recognition still loading: the helper was still loading it at the start limit"));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(starts(), 1) << "a retry after the cut load";
  EXPECT_FALSE(c.running());
  EXPECT_EQ(c.recognition_trouble(), RecognitionTrouble::LoadCut);

  // A tap queued meanwhile: its helper, told to hold loads off for the minute, answers at once.
  auto queued = c.capture_at(7, 8, [&] { ++told; });
  ASSERT_TRUE(queued) << common::error_text(queued.error());
  EXPECT_EQ(queued->reason, "ocrUnavailable");
  EXPECT_EQ(arguments(2), "--hold-recognition=60");
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(fs::exists(dir_ / "hung-2")) << "a load within the hold";
  EXPECT_EQ(c.recognition_trouble(), RecognitionTrouble::LoadCut);
  clock_->advance(30s);
  c.stop_capture_process();
  ASSERT_TRUE(c.capture_at(9, 10));
  EXPECT_EQ(arguments(3), "--hold-recognition=30") << "the rest of the hold";

  // A minute after the cut load, a new helper loads, and its load gets its time again.
  clock_->advance(30s);
  EXPECT_EQ(c.recognition_trouble(), std::nullopt);
  c.stop_capture_process();
  auto later = capture_async(c, 11, 12);
  ASSERT_NO_FATAL_FAILURE(wait_hung(4));
  EXPECT_EQ(arguments(4), "");
  ASSERT_NO_FATAL_FAILURE(advance(3000ms));
  expect_pending(later);
  load.set(false);
  ASSERT_NO_FATAL_FAILURE(advance(1500ms));
  ASSERT_NO_FATAL_FAILURE(wait_hung(5));
  ASSERT_NO_FATAL_FAILURE(advance(1500ms));
  ASSERT_NO_FATAL_FAILURE(
      expect_error(later, "capture timed out twice: capture timed out: timed out waiting on channel"));

  // A load that failed in the helper: loads are held off for a minute from its answer.
  for (const auto& file : fs::directory_iterator(dir_)) fs::remove(file.path());
  CaptureClient failing(CaptureClientOptions{
      .helper = helper("printf '%s' \"$*\" > \"$(dirname \"$0\")/args-$n\"\n" + kReady +
                       R"(while IFS= read -r line; do echo '{"ok":false,"error":"ocr: no memory","reason":"ocrUnavailable"}'; done
)"),
      .clock = clock_});
  auto unavailable = failing.capture_at(1, 2);
  ASSERT_TRUE(unavailable) << common::error_text(unavailable.error());
  EXPECT_EQ(failing.recognition_trouble(), RecognitionTrouble::LoadFailed);
  EXPECT_EQ(arguments(1), "");
  failing.stop_capture_process();
  ASSERT_TRUE(failing.capture_at(1, 2));
  EXPECT_EQ(arguments(2), "--hold-recognition=60");
  clock_->advance(CaptureClient::kLoadRetryHold);
  EXPECT_EQ(failing.recognition_trouble(), std::nullopt);
}

// Only the application asks its helper to load text recognition in the background.
TEST_F(CaptureClientTest, TheHelperIsAskedToLoadInTheBackgroundOnlyWhenTheClientSaysSo) {
  const fs::path path = helper("printf '%s' \"$*\" > \"$(dirname \"$0\")/args-$n\"\n" + kEcho);
  const struct {
    std::optional<std::chrono::seconds> preload_after;
    std::string arguments;
  } cases[] = {{std::nullopt, ""}, {5s, "--preload-after=5"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.arguments);
    fs::remove(dir_ / "count");
    CaptureClient c(CaptureClientOptions{.helper = path, .preload_after = k.preload_after, .clock = clock_});
    ASSERT_TRUE(c.capture_at(1, 2));
    std::string arguments;
    std::getline(std::ifstream(dir_ / "args-1"), arguments);
    EXPECT_EQ(arguments, k.arguments);
  }
}

TEST_F(CaptureClientTest, HelperNeverReadyEndsTheCaptureAtOnce) {
  ASSERT_EQ(::mkfifo((dir_ / "go").c_str(), 0600), 0);
  auto c = client(helper(kSlowStart + kEcho));
  auto pending = capture_async(c, 0, 0);
  ASSERT_TRUE(eventually([&] { return starts() == 1; }));
  clock_->wait_for_waiters(1);
  clock_->advance(29999ms);
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  clock_->advance(1ms);
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
  auto r = pending.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(common::error_text(r.error()), "capture helper not ready after 30 s");
  EXPECT_EQ(starts(), 1) << "no second helper";
  EXPECT_FALSE(c.running());
}

TEST_F(CaptureClientTest, StaleSecondLineIsDiscardedBeforeTheNextRequest) {
  auto c = client(helper(kReady + R"(i=0
while IFS= read -r line; do
  i=$((i+1))
  printf '{"ok":true,"text":"reply %s"}\n{"ok":true,"text":"stale %s"}\n' $i $i
done
)"));
  auto first = c.capture_at(0, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "reply 1");
  ASSERT_TRUE(eventually([&] { return c.waiting_lines() >= 1; }));
  ASSERT_EQ(c.waiting_lines(), 1u);
  auto second = c.capture_at(0, 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, "reply 2");
  EXPECT_EQ(starts(), 1);
}

TEST_F(CaptureClientTest, HelperThatExitsAtOnceIsReplacedForTheSecondAttempt) {
  auto c = client(helper("if [ $n -eq 1 ]; then exit 0; fi\n" + kEcho));
  auto r = c.capture_at(3, 4);  // the dead helper's output ends at once: no clock move needed
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ(r->error, R"({"x":3,"y":4,"ocrOnly":true})");
  EXPECT_EQ(starts(), 2);
}

TEST_F(CaptureClientTest, RepliesWithCrLfOkFalseAndAFinalLineWithoutLineFeed) {
  {
    auto c = client(helper(R"(while IFS= read -r line; do printf '{"ok":false,"reason":"noText"}\r\n'; done
)"));
    auto r = c.capture_at(0, 0);
    ASSERT_TRUE(r) << common::error_text(r.error());
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->reason, "noText");
  }
  {
    auto c = client(helper(kReady + R"(read -r line; printf '{"ok":false}'
)"));
    auto r = c.capture_at(0, 0);
    ASSERT_TRUE(r) << common::error_text(r.error());
    EXPECT_FALSE(r->ok);
    EXPECT_FALSE(r->text);
  }
}

TEST_F(CaptureClientTest, FinalErrorTexts) {
  {
    SCOPED_TRACE("no \"ok\" in every reply");
    auto c = client(helper(R"(while IFS= read -r line; do echo '{"text":"x"}'; done
)"));
    auto r = c.capture_at(0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), "capture helper unavailable: parse capture response: missing field `ok`");
    EXPECT_FALSE(c.running());
    EXPECT_EQ(starts(), 2);
  }
  fs::remove(dir_ / "count");
  {
    SCOPED_TRACE("never answers");
    auto c = client(helper(kHang));
    auto pending = capture_async(c, 0, 0);
    wait_hung(1);
    clock_->wait_for_waiters(1);
    clock_->advance(1500ms);
    wait_hung(2);
    clock_->wait_for_waiters(1);
    clock_->advance(1500ms);
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    auto r = pending.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outer_message(), "capture timed out twice");
    EXPECT_EQ(common::error_text(r.error()), "capture timed out twice: capture timed out: timed out waiting on channel");
    EXPECT_FALSE(c.running());
  }
  fs::remove(dir_ / "count");
  {
    SCOPED_TRACE("output that is not UTF-8 ends the reader");
    auto c = client(helper(R"(while IFS= read -r line; do printf '\377\n'; done
)"));
    auto r = c.capture_at(0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), "capture helper unavailable: helper output ended without a reply");
  }
  fs::remove(dir_ / "count");
  {
    // A helper that ends is unavailable, not a window that does not respond.
    SCOPED_TRACE("exits at once, every time");
    auto c = client(helper("exit 0\n"));
    auto r = c.capture_at(0, 0);
    ASSERT_FALSE(r);
    // It never answered its ping: its output closed while it was starting.
    EXPECT_EQ(common::error_text(r.error()), "capture helper unavailable: helper output ended without a reply");
    EXPECT_EQ(starts(), 2);
  }
  fs::remove(dir_ / "count");
  {
    SCOPED_TRACE("takes the request and exits");
    auto c = client(helper(kReady + "read -r line; exit 0\n"));
    auto r = c.capture_at(0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), "capture helper unavailable: helper output ended without a reply");
    EXPECT_EQ(starts(), 2);
  }
}

TEST_F(CaptureClientTest, StartFailuresEndTheCaptureAtOnce) {
  {
    fs::path missing = dir_ / "kivomar-capture";
    auto c = client(missing);
    auto r = c.capture_at(0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), "capture helper not found at " + missing.string());
  }
  {
    fs::path path = helper(kEcho);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    auto c = client(path);
    auto r = c.capture_at(0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), "spawn capture helper: Permission denied (os error 13)");
    EXPECT_EQ(starts(), 0);
  }
  {
    SCOPED_TRACE("the helper file disappears while the first helper hangs");
    auto c = client(helper("rm \"$0\"\n" + kHang));
    auto pending = capture_async(c, 0, 0);
    wait_hung(1);
    clock_->wait_for_waiters(1);
    clock_->advance(1500ms);
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    auto r = pending.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), "capture helper not found at " + (dir_ / "kivomar-capture").string());
  }
}

TEST_F(CaptureClientTest, AHelperHoldsNoOtherHelpersPipes) {
  // If the second helper inherited the first one's pipes, the first would never see the end of
  // its input when its client lets go.
  auto path = helper(R"(while IFS= read -r line; do printf '{"ok":true,"text":"%s"}\n' $$; done
)");
  auto first = client(path);
  auto second = client(path);
  auto a = first.capture_at(0, 0);
  auto b = second.capture_at(0, 0);
  ASSERT_TRUE(a && b);
  auto link = [](const std::string& pid, const std::string& fd) {
    std::error_code ec;
    return fs::read_symlink(fs::path("/proc") / pid / "fd" / fd, ec).string();
  };
  const std::string first_in = link(*a->text, "0"), first_out = link(*a->text, "1");
  ASSERT_EQ(first_in.rfind("pipe:", 0), 0u) << first_in;
  ASSERT_EQ(first_out.rfind("pipe:", 0), 0u) << first_out;
  std::set<std::string> second_pipes;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / *b->text / "fd")) {
    second_pipes.insert(link(*b->text, entry.path().filename().string()));
  }
  EXPECT_FALSE(second_pipes.count(first_in));
  EXPECT_FALSE(second_pipes.count(first_out));
}

TEST(CaptureResultReader, StrictReading) {
  struct Case {
    std::string line;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {R"({"ok":true,"text":"食べた","cursorOffset":1,"source":"ocr","lineRect":[-5,2,3.5,4]})", ""},
      {R"(  {"ok":false,"text":null,"cursorOffset":null,"lineRect":null,"extra":{"a":[1]}}  )", ""},
      {R"({"ok":false,"reason":"screenRefused","error":"denied"})", ""},
      {R"({"text":"x"})", "missing field `ok`"},
      {R"({"ok":null})", "missing field `ok`"},
      {R"({"ok":true,"ok":true})", "duplicate field `ok` at line 1 column 12"},
      {R"({"ok":true,"cursorOffset":-1})", "invalid type: integer `-1`, expected u64"},
      {R"({"ok":true,"cursorOffset":2.5})", "invalid type: floating point `2.5`, expected u64"},
      {R"({"ok":true,"lineRect":[1,2,3]})", "invalid length 3, expected an array of four numbers"},
      {R"({"ok":true,"lineRect":[1,2,3,"4"]})", "invalid type: string \"4\", expected f64"},
      {R"({"ok":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"ok":true} x)", "trailing characters at line 1 column 13"},
      {R"([true])", "invalid type: sequence, expected struct CaptureResult"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = parse_capture_result(c.line);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << common::error_text(r.error());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(common::error_text(r.error()), c.error);
    }
  }
  auto full = parse_capture_result(cases[0].line);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->text, "食べた");
  EXPECT_EQ(full->line_rect, (std::array<double, 4>{-5, 2, 3.5, 4}));
}

}  // namespace
}  // namespace core
