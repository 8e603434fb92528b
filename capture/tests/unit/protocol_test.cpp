#include "capture/protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <future>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/lazy_recognizer.h"
#include "capture/ocr.h"
#include "common/clock.h"

namespace capture {
namespace {

using namespace std::chrono_literals;

TEST(ParseRequest, AcceptsObjectsAndArrays) {
  struct Case {
    const char* line;
    int32_t x, y;
    bool ocr_only;
    std::optional<int64_t> hide;
  } cases[] = {
      {R"({"x":10,"y":20})", 10, 20, false, std::nullopt},
      {R"({"ocrOnly":true,"y":-5,"x":-2147483648})", INT32_MIN, -5, true, std::nullopt},
      {R"({"x":1,"y":2,"hide":-9223372036854775808,"extra":[1,{}]})", 1, 2, false, INT64_MIN},
      {R"({"x":1,"y":2,"hide":null,"ocrOnly":false})", 1, 2, false, std::nullopt},
      {"[3,4]", 3, 4, false, std::nullopt},
      {"[3,4,null]", 3, 4, false, std::nullopt},
      {"[3,4,7,true]", 3, 4, true, 7},
      {" \t[2147483647, 0] ", INT32_MAX, 0, false, std::nullopt},
      {R"({"ping":false,"x":5,"y":6})", 5, 6, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = parse_request(c.line);
    ASSERT_TRUE(r) << c.line << ": " << common::error_text(r.error());
    EXPECT_EQ(r->x, c.x) << c.line;
    EXPECT_EQ(r->y, c.y) << c.line;
    EXPECT_EQ(r->ocr_only, c.ocr_only) << c.line;
    EXPECT_EQ(r->hide, c.hide) << c.line;
    EXPECT_FALSE(r->ping) << c.line;
  }
  for (const char* line : {R"({"ping":true})", R"({"ping":true,"x":"anything"})"}) {
    auto r = parse_request(line);
    ASSERT_TRUE(r) << line << ": " << common::error_text(r.error());
    EXPECT_TRUE(r->ping) << line;
  }
}

TEST(ParseRequest, RejectsBadRequestsNamingTheProblem) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"[1]", "invalid length 1, expected an array of 2 to 4 elements"},
      {"[1,2,null,false,5]", "invalid length 5, expected an array of 2 to 4 elements"},
      {R"({"x":1,"y":2,"ocrOnly":null})", "field `ocrOnly`: invalid type: null, expected a boolean"},
      {R"({"x":1.5,"y":2})", "field `x`: invalid type: floating point `1.5`, expected i32"},
      {R"({"x":3000000000,"y":2})", "field `x`: invalid value: integer `3000000000`, expected i32"},
      {R"({"x":1,"y":-2147483649})", "field `y`: invalid value: integer `-2147483649`, expected i32"},
      {R"({"x":1,"y":2,"hide":9223372036854775808})", "field `hide`: invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"x":1,"y":2,"hide":"no"})", "field `hide`: invalid type: string \"no\", expected i64 or null"},
      {R"({"y":2})", "missing field `x`"},
      {R"({"x":2})", "missing field `y`"},
      {R"({"x":1,"x":2,"y":3})", "duplicate field `x` at line 1 column 8"},
      {R"({"x":1,"y":2} x)", "trailing characters at line 1 column 15"},
      {R"({"x":1,"y":)", "EOF while parsing a value at line 1 column 11"},
      {"\"x\"", "invalid type: string \"x\", expected a request object or array"},
      {"[1e999,2]", "number out of range at line 1 column 2"},
      {"[true,2]", "field `x`: invalid type: boolean `true`, expected i32"},
      {R"({"ping":1})", "field `ping`: invalid type: integer `1`, expected a boolean"},
      {R"({"ping":false})", "missing field `x`"},
  };
  for (const Case& c : cases) {
    auto r = parse_request(c.line);
    ASSERT_FALSE(r) << c.line;
    EXPECT_EQ(common::error_text(r.error()), c.error) << c.line;
  }
  std::string deep(200, '[');
  EXPECT_FALSE(parse_request(deep));
}

TEST(WriteReply, KeepsOrderAndLeavesAbsentMembersOut) {
  Reply hit;
  hit.ok = true;
  hit.text = "言葉\n\"\\\x01\x1f";
  hit.cursor_offset = 3;
  hit.source = "accessibility";
  EXPECT_EQ(write_reply(hit), R"({"ok":true,"text":"言葉\n\"\\\u0001\u001f","cursorOffset":3,"source":"accessibility"})");

  hit.line_rect = Rect{120, -20, 0.1, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(write_reply(hit),
            R"({"ok":true,"text":"言葉\n\"\\\u0001\u001f","cursorOffset":3,"source":"accessibility","lineRect":[120.0,-20.0,0.1,null]})");

  EXPECT_EQ(write_reply(miss_reply(Miss{"noText", "ax: no text at cursor | ocr: no text near cursor"})),
            R"({"ok":false,"error":"ax: no text at cursor | ocr: no text near cursor","reason":"noText"})");
  EXPECT_EQ(write_reply(bad_request_reply(common::Error::msg("missing field `x`"))),
            R"({"ok":false,"error":"bad request: missing field `x`"})");
}

TEST(JoinNotes, JoinsWithBars) {
  EXPECT_EQ(join_notes({}), "");
  EXPECT_EQ(join_notes({"a"}), "a");
  EXPECT_EQ(join_notes({"a", "b"}), "a | b");
}

// Readers that answer from fixed outcomes and count their calls.
struct FakeReaders {
  ReadOutcome ax = std::optional<Hit>();
  ReadOutcome ocr = std::optional<Hit>();
  int ax_calls = 0, ocr_calls = 0;
  Readers readers() {
    Readers r;
    r.word_at_point = [this](int32_t, int32_t) {
      ++ax_calls;
      return ax;
    };
    r.ocr_at_point = [this](int32_t, int32_t) {
      ++ocr_calls;
      return ocr;
    };
    return r;
  }
};

TEST(CaptureTextAt, RunsAccessibilityFirstThenRecognition) {
  FakeReaders f;
  f.ax = std::optional<Hit>(Hit{"abc", 1, "accessibility", Rect{1, 2, 3, 4}});
  f.ocr = std::optional<Hit>(Hit{"line", 0, "ocr", Rect{}});
  Readers r = f.readers();
  Reply reply = capture_text_at(Request{5, 6, std::nullopt, false}, r);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.source, "accessibility");
  EXPECT_EQ(f.ocr_calls, 0);

  reply = capture_text_at(Request{5, 6, std::nullopt, true}, r);
  EXPECT_EQ(reply.source, "ocr");
  EXPECT_EQ(f.ax_calls, 1);

  f.ax = std::optional<Hit>();
  reply = capture_text_at(Request{5, 6, std::nullopt, false}, r);
  EXPECT_EQ(reply.source, "ocr");
  EXPECT_FALSE(reply.error);  // notes of failed attempts are dropped on success
}

TEST(CaptureTextAt, FailureJoinsTheNotesAndGivesTheReason) {
  struct Case {
    ReadOutcome ax, ocr;
    bool ocr_only;
    const char* error;
    const char* reason;
  } cases[] = {
      {std::optional<Hit>(), std::optional<Hit>(), false, "ax: no text at cursor | ocr: no text near cursor",
       "noText"},
      {common::fail(common::Error::msg("cause").context("no element")), common::fail("screen capture failed (x)"),
       false, "ax: no element: cause | ocr: screen capture failed (x)", "noText"},
      {std::optional<Hit>(), std::optional<Hit>(), true, "ocr: no text near cursor", "noText"},
  };
  for (const Case& c : cases) {
    FakeReaders f;
    f.ax = c.ax;
    f.ocr = c.ocr;
    Readers r = f.readers();
    Reply reply = capture_text_at(Request{0, 0, std::nullopt, c.ocr_only}, r);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.error);
    EXPECT_EQ(reply.reason, c.reason);
    EXPECT_FALSE(reply.text || reply.cursor_offset || reply.source || reply.line_rect);
  }
}

// Over a window of the application that started the helper, only its accessibility tree is read,
// also when recognition alone is asked for: its pixels are never recognised.
TEST(CaptureTextAt, TheApplicationsOwnWindowIsNeverRecognised) {
  FakeReaders f;
  f.ocr = std::optional<Hit>(Hit{"e BE SA", 0, "ocr", Rect{}});
  Readers r = f.readers();
  r.own_window_at = [](int32_t x, int32_t) { return x < 100; };
  for (const bool ocr_only : {false, true}) {
    Reply reply = capture_text_at(Request{5, 6, std::nullopt, ocr_only}, r);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.reason, "noText");
    EXPECT_EQ(reply.error, "ax: no text at cursor | own window: read through accessibility only");
  }
  EXPECT_EQ(f.ax_calls, 2);
  EXPECT_EQ(f.ocr_calls, 0);

  f.ax = std::optional<Hit>(Hit{"to eat", 3, "accessibility", Rect{1, 2, 3, 4}});
  EXPECT_EQ(capture_text_at(Request{5, 6, std::nullopt, true}, r).source, "accessibility");
  // Another program's window is recognised as before.
  EXPECT_EQ(capture_text_at(Request{500, 6, std::nullopt, true}, r).source, "ocr");
  EXPECT_EQ(f.ocr_calls, 1);
}

// Runs the loop over `input` and returns what it wrote.
std::string run_loop(const std::string& input, Readers r) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(in[1]);
  });
  std::string output;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, size_t(n));
  });
  EXPECT_EQ(run_capture_loop(in[0], out[1], r), 0);
  close(out[1]);
  writer.join();
  reader.join();
  close(in[0]);
  close(out[0]);
  return output;
}

// Every line that is not blank gets one reply, in order; a line that is not UTF-8 is a bad request
// like any other (the helper used to end there without a word, and later requests were lost).
TEST(CaptureLoop, AnswersEveryNonBlankLineInOrder) {
  FakeReaders f;
  f.ax = std::optional<Hit>(Hit{"t", 0, "accessibility", std::nullopt});
  const std::string out =
      run_loop("{\"ping\":true}\n\n   \t\r\n[1,2]\r\n[1,\xff]\n\xc3\n{\"x\":1}\n{\"x\":1,\"y\":2}", f.readers());
  EXPECT_EQ(out,
            "{\"ok\":true,\"ready\":true}\n"
            "{\"ok\":true,\"text\":\"t\",\"cursorOffset\":0,\"source\":\"accessibility\"}\n"
            "{\"ok\":false,\"error\":\"bad request: the line is not UTF-8 text\"}\n"
            "{\"ok\":false,\"error\":\"bad request: the line is not UTF-8 text\"}\n"
            "{\"ok\":false,\"error\":\"bad request: missing field `y`\"}\n"
            "{\"ok\":true,\"text\":\"t\",\"cursorOffset\":0,\"source\":\"accessibility\"}\n");
  EXPECT_EQ(f.ax_calls, 2);
}

// A recogniser that reads one line and counts its loads.
class OneLine final : public Recognizer {
 public:
  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path&, Point) override {
    return std::vector<OcrLine>{OcrLine{"認識した行", {}, Rect{0, 0, 50, 10}}};
  }
};

// Text recognition is loaded for the first request that needs it, not at the start: a ping is
// answered with nothing loaded, and requests that need recognition, written ahead to a helper
// that has none loaded, each get one reply, in order, the first once the load is done.
TEST(CaptureLoop, RecognitionIsLoadedByTheFirstRequestThatNeedsItAndEachRequestGetsOneReply) {
  int loads = 0;
  LazyRecognizer recognizer(
      [&] {
        ++loads;
        return std::make_unique<OneLine>();
      },
      kRecognizerIdle, std::make_shared<common::ManualClock>());
  FakeReaders f;
  f.ax = std::optional<Hit>(Hit{"t", 0, "accessibility", std::nullopt});
  Readers r = f.readers();
  r.ocr_at_point = [&](int32_t, int32_t) -> ReadOutcome {
    auto lines = recognizer.recognize("strip.png", {});
    if (!lines) return std::unexpected(lines.error());
    return std::optional<Hit>(Hit{lines->front().text, 1, "ocr", lines->front().rect});
  };

  EXPECT_EQ(run_loop("{\"ping\":true}\n{\"x\":1,\"y\":2}\n", r),
            "{\"ok\":true,\"ready\":true}\n"
            "{\"ok\":true,\"text\":\"t\",\"cursorOffset\":0,\"source\":\"accessibility\"}\n");
  EXPECT_EQ(loads, 0) << "a ping and accessible text load no recognition";

  const std::string ocr = "{\"ok\":true,\"text\":\"認識した行\",\"cursorOffset\":1,\"source\":\"ocr\","
                          "\"lineRect\":[0.0,0.0,50.0,10.0]}\n";
  EXPECT_EQ(run_loop("{\"x\":1,\"y\":2,\"ocrOnly\":true}\n[3,4,null,true]\n[1]\n{\"x\":5,\"y\":6}\n"
                     "{\"ping\":true}\n",
                     r),
            ocr + ocr + "{\"ok\":false,\"error\":\"bad request: invalid length 1, expected an array of 2 to 4 elements\"}\n" +
                "{\"ok\":true,\"text\":\"t\",\"cursorOffset\":0,\"source\":\"accessibility\"}\n" +
                "{\"ok\":true,\"ready\":true}\n");
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(recognizer.loaded());
}

// A load of text recognition that fails (under a memory limit, say) fails its request: that
// request gets an error reply saying recognition is unavailable, the accessibility road answers
// on, the requests of the next minute that need recognition get the same reply at once without a
// load (one that failed under a memory limit would only fail again, each time after seconds of
// work), and the first one after that minute loads again.
TEST(CaptureLoop, AFailedLoadAnswersAnErrorAndIsNotTriedAgainForAMinute) {
  using Load = std::function<common::Result<std::unique_ptr<Recognizer>>()>;
  const struct {
    const char* name;
    Load fail;
    const char* error;
  } cases[] = {
      {"throws", []() -> common::Result<std::unique_ptr<Recognizer>> { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"returns an error", []() -> common::Result<std::unique_ptr<Recognizer>> {
         return common::fail("cannot load the language data \"eng+jpn\"");
       },
       "cannot load the language data \\\"eng+jpn\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int loads = 0;
    auto clock = std::make_shared<common::ManualClock>();
    LazyRecognizer recognizer(
        [&]() -> common::Result<std::unique_ptr<Recognizer>> {
          if (++loads == 1) return c.fail();
          return std::make_unique<OneLine>();
        },
        kRecognizerIdle, clock);
    FakeReaders f;
    Readers r = f.readers();
    r.word_at_point = [&](int32_t x, int32_t) -> ReadOutcome {
      if (x != 7) return std::optional<Hit>();
      return std::optional<Hit>(Hit{"t", 0, "accessibility", std::nullopt});
    };
    r.ocr_at_point = [&](int32_t, int32_t) -> ReadOutcome {
      auto lines = KV_TRY(recognizer.recognize("strip.png", {}));
      return std::optional<Hit>(Hit{lines.front().text, 1, "ocr", lines.front().rect});
    };
    const std::string held = std::string("{\"ok\":false,\"error\":\"ocr: text recognition could not be loaded: ") +
                             "not tried again within a minute of a failed load: " + c.error +
                             "\",\"reason\":\"ocrUnavailable\"}\n";
    EXPECT_EQ(run_loop("[1,2]\n[7,2]\n[1,2,null,true]\n", r),
              std::string("{\"ok\":false,\"error\":\"ax: no text at cursor | ocr: text recognition could not be loaded: ") +
                  c.error + "\",\"reason\":\"ocrUnavailable\"}\n" +
                  "{\"ok\":true,\"text\":\"t\",\"cursorOffset\":0,\"source\":\"accessibility\"}\n" + held);
    clock->advance(kLoadRetryHold - std::chrono::milliseconds(1));
    EXPECT_EQ(run_loop("[1,2,null,true]\n", r), held);
    EXPECT_EQ(loads, 1);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(run_loop("[1,2,null,true]\n", r),
              "{\"ok\":true,\"text\":\"認識した行\",\"cursorOffset\":1,\"source\":\"ocr\","
              "\"lineRect\":[0.0,0.0,50.0,10.0]}\n");
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(recognizer.loaded());
  }
}

// The client's end of the input closing says nothing about the replies it waits for: a request
// written just before is answered as if the input had stayed open, also one that waits for the
// load of text recognition. Only a client that has gone (nobody reads the output) ends that wait,
// and the loop with it, without the load.
TEST(CaptureLoop, ARequestWrittenBeforeTheInputClosesIsAnsweredAsWithTheInputOpen) {
  const std::string ocr = "{\"ok\":true,\"text\":\"認識した行\",\"cursorOffset\":1,\"source\":\"ocr\","
                          "\"lineRect\":[0.0,0.0,50.0,10.0]}\n";
  ::signal(SIGPIPE, SIG_IGN);
  for (const bool client_gone : {false, true}) {
    SCOPED_TRACE(client_gone ? "the client has gone" : "the input closed");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> loads = 0;
    LazyRecognizer recognizer(
        [&loads, opened]() -> common::Result<std::unique_ptr<Recognizer>> {
          ++loads;
          opened.wait();
          return std::make_unique<OneLine>();
        },
        kRecognizerIdle, std::make_shared<common::ManualClock>());
    FakeReaders f;
    Readers r = f.readers();
    r.ocr_at_point = [&](int32_t, int32_t) -> ReadOutcome {
      auto lines = KV_TRY(recognizer.recognize("strip.png", {}));
      return std::optional<Hit>(Hit{lines.front().text, 1, "ocr", lines.front().rect});
    };
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_TRUE(watch_reader(out[1], recognizer.abandoner()));
    auto loop = std::async(std::launch::async, [&] { return run_capture_loop(in[0], out[1], r); });
    const std::string request = "[1,2,null,true]\n";
    ASSERT_EQ(::write(in[1], request.data(), request.size()), ssize_t(request.size()));
    ::close(in[1]);
    for (int i = 0; i < 10000 && loads == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(loads, 1);
    std::this_thread::sleep_for(20ms);  // time for a wrong end of the wait to show
    if (client_gone) {
      ::close(out[0]);
      EXPECT_EQ(loop.wait_for(10s), std::future_status::ready) << "the loop waits for a load nobody wants";
    } else {
      EXPECT_EQ(loop.wait_for(0s), std::future_status::timeout);
    }
    gate.set_value();
    ASSERT_EQ(loop.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(loop.get(), 0);
    if (!client_gone) {
      // The reply, read up to its line end: the watch holds the writing end while it watches, so
      // the output sees no end of file before its reading end closes.
      std::string output;
      char c;
      while (::read(out[0], &c, 1) == 1 && (output.push_back(c), c != '\n')) {
      }
      EXPECT_EQ(output, ocr);
      ::close(out[0]);
    }
    ::close(out[1]);
    ::close(in[0]);
  }
}

// Whatever a reader throws is its failure, noted like an error it returned; the helper goes on.
TEST(CaptureTextAt, AReaderThatThrowsFailsLikeOneThatReturnsAnError) {
  Readers r;
  r.word_at_point = [](int32_t, int32_t) -> ReadOutcome { throw std::bad_alloc(); };
  r.ocr_at_point = [](int32_t, int32_t) -> ReadOutcome { throw 42; };
  Reply reply = capture_text_at(Request{0, 0, std::nullopt, false}, r);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "ax: std::bad_alloc | ocr: unknown exception");
  EXPECT_EQ(reply.reason, "noText");
}

TEST(CaptureLoop, AnswersAnOverlongLineWithABadRequestAndGoesOn) {
  FakeReaders f;
  const std::string too_long = "{\"ok\":false,\"error\":\"bad request: line longer than 1048576 bytes\"}\n";
  const std::string short_array =
      "{\"ok\":false,\"error\":\"bad request: invalid length 1, expected an array of 2 to 4 elements\"}\n";
  EXPECT_EQ(run_loop("[" + std::string(kMaxLineBytes + 10, ' ') + "1,2]\n[1]\n", f.readers()), too_long + short_array);
  // At the limit a line is read, also when it ends in CR LF; one byte more is too long.
  const std::string at_limit = "[1]" + std::string(kMaxLineBytes - 3, ' ');
  EXPECT_EQ(run_loop(at_limit + "\r\n" + at_limit + " \r\n[1]\n", f.readers()), short_array + too_long + short_array);
  EXPECT_EQ(f.ocr_calls, 0);
}

TEST(CaptureLoop, EndsWhenTheOutputIsClosed) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  signal(SIGPIPE, SIG_IGN);
  const std::string input = "[1]\n[1]\n";
  ASSERT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
  FakeReaders f;
  Readers r = f.readers();
  EXPECT_EQ(run_capture_loop(in[0], out[1], r), 0);
  close(in[0]);
  close(in[1]);
  close(out[1]);
}

}  // namespace
}  // namespace capture
