// The engine-call wrapper against a fake call function: reply envelopes, the arguments sent, the
// release of every reply, lists, the asynchronous variant and the event callback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/EngineCall.h"
#include "common/log.h"

// Readable failures for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using kivomar::CallError;
using kivomar::CallResult;

// A fake engine: answers every call with `reply` (null when unset) and counts releases.
struct FakeEngine {
  // Guards the call list and the counters, since engineCallAsync runs these functions on a pool
  // thread.
  std::mutex mutex;
  std::optional<std::string> reply;
  std::vector<std::pair<std::string, std::string>> calls;
  int allocated = 0, released = 0;

  FakeEngine() {
    // Both functions capture `this`, so the fake has to outlive every call made through them.
    kivomar::setEngineFunctions(
        [this](std::string_view method, std::string_view json) -> char* {
          std::lock_guard g(mutex);
          calls.emplace_back(method, json);
          if (!reply) return nullptr;
          ++allocated;
          // The extra byte carries the terminating zero, which engineQuestion needs to measure the
          // reply with strlen. The copy is separate from `reply`, so the release function can free
          // it.
          char* out = static_cast<char*>(std::malloc(reply->size() + 1));
          std::memcpy(out, reply->c_str(), reply->size() + 1);
          return out;
        },
        [this](char* p) {
          std::lock_guard g(mutex);
          ++released;
          std::free(p);
        });
  }
  // Clears the slots so that no function keeps a pointer to the destroyed fake; a later call would
  // then answer "no result".
  ~FakeEngine() { kivomar::setEngineFunctions(nullptr, nullptr); }
};

// A QJsonDocument holds an object or an array at its top, so the value is wrapped in an array: the
// text done comes out as ["done"]. Errors get a prefix, which keeps them apart from values.
QString describe(const CallResult& r) {
  if (!r) return "error: " + r.error().message;
  return QString::fromUtf8(QJsonDocument(QJsonArray{*r}).toJson(QJsonDocument::Compact));
}

TEST(EngineCall, ReplyEnvelopes) {
  // The rows fix the order of the checks in readReply: "err" wins over "ok", and an object with
  // neither reads as null. A non-string error is written as JSON, so 5 becomes [5] and loses its
  // brackets again.
  struct Case {
    const char* reply;
    QString result;
  } cases[] = {
      {R"({"ok":{"a":1}})", R"([{"a":1}])"},
      {R"({"ok":"1.0.103"})", R"(["1.0.103"])"},
      {R"({"ok":null})", "[null]"},
      {"{}", "[null]"},
      {R"({"err":"x","ok":1})", "error: x"},
      {R"({"err":"unknown method nope"})", "error: unknown method nope"},
      {R"({"err":5})", "error: 5"},
      {"5", "error: bad result"},
      {"[1]", "error: bad result"},
      {R"("text")", "error: bad result"},
  };
  FakeEngine fake;
  for (const auto& c : cases) {
    fake.reply = c.reply;
    EXPECT_EQ(describe(kivomar::engineCall("m")), c.result) << c.reply;
  }
  // Text that is not JSON gives the JSON reader's message.
  for (const char* bad : {"", "{", "not json", "1,2", "{}]", "[{}"}) {
    // The array wrapping in readValue must not let these through: "" becomes [] with no element,
    // "1,2" becomes two elements, and "{}]" becomes [{}]], which has a bracket too many.
    fake.reply = bad;
    auto r = kivomar::engineCall("m");
    ASSERT_FALSE(r) << bad;
    EXPECT_FALSE(r.error().message.isEmpty());
    // "bad result" would mean that the text was read as JSON and failed only the object check.
    EXPECT_NE(r.error().message, "bad result") << bad;
  }
  // Error replies count here too: each non-null reply has to be released, whether or not it could
  // be read.
  EXPECT_EQ(fake.allocated, fake.released);

  fake.reply.reset();
  EXPECT_EQ(describe(kivomar::engineCall("m")), "error: no result");
}

TEST(EngineCall, SendsMethodAndCompactParameters) {
  FakeEngine fake;
  fake.reply = R"({"ok":[{"id":1},{"id":2}]})";
  // QJsonObject keeps its keys sorted, so "limit" is sent before "text" although it is inserted
  // second.
  QJsonObject params{{"text", "食べた"}, {"limit", 3}};
  ASSERT_TRUE(kivomar::engineCall("lookup_text", params));
  ASSERT_TRUE(kivomar::engineCall("app_version"));
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].first, "lookup_text");
  EXPECT_EQ(fake.calls[0].second, R"({"limit":3,"text":"食べた"})");
  EXPECT_EQ(fake.calls[1].second, "{}");

  auto list = kivomar::engineCallList("list");
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].value("id").toInt(), 2);
  // In the first reply, the single non-object element 2 empties the whole list; the valid object
  // before it is not returned alone.
  for (const char* other : {R"({"ok":[{"id":1},2]})", R"({"ok":{"id":1}})", R"({"err":"x"})", "oops"}) {
    fake.reply = other;
    EXPECT_TRUE(kivomar::engineCallList("list").isEmpty()) << other;
  }
}

// Every failure leaves one warning naming the method and the error, also where the caller drops
// the result; a success logs nothing.
TEST(EngineCall, FailuresAreLogged) {
  FakeEngine fake;
  common::log::set_filter("warn");
  struct Case {
    std::optional<std::string> reply;
    const char* logged;  // nullptr: nothing
  };
  // The row for "{" stops after the colon because the rest is the JSON reader's own wording.
  const Case cases[] = {
      {R"({"err":"字典裡沒有這個字"})", "engine call set_pinned failed: 字典裡沒有這個字"},
      {std::nullopt, "engine call set_pinned failed: no result"},
      {"5", "engine call set_pinned failed: bad result"},
      {"{", "engine call set_pinned failed: "},
      {R"({"ok":null})", nullptr},
      {"{}", nullptr},
  };
  for (const Case& c : cases) {
    fake.reply = c.reply;
    testing::internal::CaptureStderr();
    (void)kivomar::engineCall("set_pinned", QJsonObject{{"id", 7}, {"pinned", true}});
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string shown = c.reply.value_or("null");
    if (!c.logged) {
      EXPECT_EQ(log, "") << shown;
      continue;
    }
    EXPECT_NE(log.find("warn"), std::string::npos) << shown << ": " << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << shown << ": " << log;
    // One newline means one log line, so a failure logged twice would be caught here.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << shown << ": " << log;
    // The parameters (the user's words) stay out of the log.
    EXPECT_EQ(log.find(R"("id")"), std::string::npos) << log;
  }
  // A list read of a failing call is logged once too.
  fake.reply = R"({"err":"no history"})";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(kivomar::engineCallList("list_history").isEmpty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("engine call list_history failed: no history"), std::string::npos);
  // A question whose error is its answer (is "Shift" a hot key?) gives the same result, unlogged.
  fake.reply = R"({"err":"快捷鍵要搭配 Ctrl、Alt 或 Super"})";
  testing::internal::CaptureStderr();
  // engineQuestion is the inner step of engineCall, without the logging around it.
  const CallResult answer = kivomar::engineQuestion("hotkey_keys", QJsonObject{{"keys", "Shift"}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, QString::fromUtf8("快捷鍵要搭配 Ctrl、Alt 或 Super"));
}

TEST(EngineCall, AsyncCompletesOnTheContextThread) {
  // QCoreApplication keeps references to argc and argv, so these locals are declared before it and
  // outlive it.
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  FakeEngine fake;
  fake.reply = R"({"ok":"done"})";
  // The outer optional tells a completion that never ran from one that ran with an error.
  std::optional<CallResult> got;
  QThread* completed_on = nullptr;
  QObject context;
  kivomar::engineCallAsync("m", {}, &context, [&](CallResult r) {
    got = r;
    completed_on = QThread::currentThread();
    app.quit();
  });
  // Ends the event loop after ten seconds if the completion is lost, so the test fails at the
  // check below instead of hanging.
  QTimer::singleShot(10'000, &app, [&] { app.quit(); });
  app.exec();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(describe(*got), R"(["done"])");
  EXPECT_EQ(completed_on, app.thread());

  // A context destroyed before the reply gets nothing.
  bool called = false;
  // The completion cannot run before the delete, even if the pool finishes first: it is queued to
  // this thread, whose events are not processed until later. By then the QPointer is null.
  auto* gone = new QObject;
  kivomar::engineCallAsync("m", {}, gone, [&](CallResult) { called = true; });
  delete gone;
  // Waiting makes sure that the queued call has been posted before the events are processed;
  // otherwise `called` could stay false merely because nothing had arrived yet.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST(EngineCall, EventCallback) {
  std::vector<std::pair<QString, QJsonObject>> seen;
  kivomar::engineEventCallback("lookup", 6, "{}", 2);  // no handler yet: dropped
  // The callback runs the handler directly, so `seen` is filled when each call returns and no
  // event loop is needed.
  kivomar::setEngineEventHandler([&](const QString& name, const QJsonObject& payload) { seen.emplace_back(name, payload); });
  const std::string payload = R"({"x":1,"y":2})";
  // The length of 6 cuts the name to "lookup": the callback goes by the length, not by a
  // terminating zero.
  kivomar::engineEventCallback("lookupXXX", 6, payload.data(), payload.size());
  kivomar::engineEventCallback("hide", 4, "not json", 8);
  // Valid JSON, but an array, so the handler gets an empty object.
  kivomar::engineEventCallback("notify", 6, "[1]", 3);
  // The byte 0xff is not valid UTF-8 and arrives as U+FFFD, whose UTF-8 form is EF BF BD.
  kivomar::engineEventCallback("bad\xff", 4, "{}", 2);
  kivomar::engineEventCallback(nullptr, 0, "{}", 2);
  kivomar::engineEventCallback("hide", 4, nullptr, 0);
  // The handler refers to the local `seen`, so it is removed before the test returns.
  kivomar::setEngineEventHandler(nullptr);
  // Six events were sent while the handler was set; the two with a null name or payload were
  // dropped.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].first, "lookup");
  EXPECT_EQ(seen[0].second.value("y").toInt(), 2);
  EXPECT_EQ(seen[1].first, "hide");
  EXPECT_TRUE(seen[1].second.isEmpty());
  EXPECT_TRUE(seen[2].second.isEmpty());
  EXPECT_EQ(seen[3].first, QString::fromUtf8("bad\xEF\xBF\xBD"));
}

TEST(EngineCall, HiraganaFolding) {
  EXPECT_EQ(kivomar::hiraganaFoldedScalars("カタカナ"), kivomar::hiraganaFoldedScalars("かたかな"));
  // Both ends of the folded range: 0x30A1 - 0x60 = 0x3041 and 0x30F6 - 0x60 = 0x3096.
  EXPECT_EQ(kivomar::hiraganaFoldedScalars(QString::fromUtf8("ァヶ")), (std::vector<char32_t>{0x3041, 0x3096}));
  // VA (U+30F7), the prolonged sound mark, hiragana, kanji and Latin letters pass unchanged.
  EXPECT_EQ(kivomar::hiraganaFoldedScalars(QString::fromUtf8("ヷーあ日a")),
            (std::vector<char32_t>{0x30F7, 0x30FC, 0x3042, 0x65E5, 'a'}));
  EXPECT_TRUE(kivomar::hiraganaFoldedScalars("").empty());
}

}  // namespace
