// The engine event dispatcher: the event → action table with its payload defaults, and the
// forwarder that brings events from engine threads to the main thread in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

#include <thread>

#include "bridge/EngineCall.h"
#include "bridge/EventDispatcher.h"

namespace kivomar {
namespace {

// Fills the targets with recorders writing "hook(arguments)" lines; the visibility answers are
// set per case.
struct Recorder {
  QStringList log;
  bool historyShown = false;
  bool popupShown = false;

  // The hooks capture `this` and read the two visibility flags when called, so a test may set the
  // flags after construction. The recorder must stay in place while its hooks are in the table.
  Recorder() {
    auto json = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
    EventTargets& t = eventTargets();
    // The local `json` helper is captured by copy because the hook outlives this constructor.
    t.showLookup = [=, this](const QJsonObject& p) { log << "showLookup(" + json(p) + ")"; };
    t.hidePopup = [this] { log << "hidePopup()"; };
    t.postNotification = [this](const QString& title, const QString& body) {
      log << "postNotification(" + title + ", " + body + ")";
    };
    t.setTrayToolTip = [this](const std::optional<QString>& text) {
      // Writes a missing text as "none", so that removing the tool tip differs from setting an
      // empty one.
      log << (text ? "setTrayToolTip(" + *text + ")" : QStringLiteral("setTrayToolTip(none)"));
    };
    t.showImportProgress = [=, this](const QJsonObject& p) { log << "showImportProgress(" + json(p) + ")"; };
    t.dictionariesChanged = [this] { log << "dictionariesChanged()"; };
    t.showUpdateAvailable = [this](const QString& v) { log << "showUpdateAvailable(" + v + ")"; };
    t.historyTabShown = [this] { return historyShown; };
    t.reloadHistory = [this] { log << "reloadHistory()"; };
    t.popupShown = [this] { return popupShown; };
    t.reloadSideList = [this] { log << "reloadSideList()"; };
    t.renderCloud = [=, this](const QJsonObject& p) { log << "renderCloud(" + json(p) + ")"; };
  }
  // Replaces the whole table, including hooks that a test put in itself, because they may refer to
  // locals about to go away.
  ~Recorder() { eventTargets() = EventTargets{}; }
};

// Text that is not a JSON object gives an empty object.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(EventDispatcher, EventsToActions) {
  // An empty `want` means that no hook ran, as for names that differ only in case. The notify row
  // with a number and a null shows that a member of the wrong type gets the same default as a
  // missing one.
  struct Case {
    const char* name;
    const char* payload;
    const char* want;  // the recorded calls, joined by "; "
  } cases[] = {
      {"lookup", R"({"mode":"term","x":3})", R"(showLookup({"mode":"term","x":3}))"},
      {"lookup", "{}", "showLookup({})"},
      {"hide", R"({"x":1})", "hidePopup()"},
      {"notify", R"({"title":"同步完成","body":"12 個單字"})", "postNotification(同步完成, 12 個單字)"},
      {"notify", "{}", "postNotification(Kivomar, )"},
      {"notify", R"({"title":7,"body":null})", "postNotification(Kivomar, )"},
      {"tooltip", R"({"text":"Kivomar v1 — 取詞已暫停"})", "setTrayToolTip(Kivomar v1 — 取詞已暫停)"},
      {"tooltip", "{}", "setTrayToolTip(none)"},
      {"tooltip", R"({"text":false})", "setTrayToolTip(none)"},
      {"import-progress", R"({"done":3,"total":9})", R"(showImportProgress({"done":3,"total":9}))"},
      {"dictionaries-changed", "{}", "dictionariesChanged()"},
      {"update-available", R"({"version":"1.0.104"})", "showUpdateAvailable(1.0.104)"},
      {"update-available", "{}", "showUpdateAvailable()"},
      {"cloud-changed", R"({"signedIn":true})", R"(renderCloud({"signedIn":true}))"},
      {"Lookup", "{}", ""},
      {"HIDE", "{}", ""},
      {"unknown", "{}", ""},
      {"", "{}", ""},
  };
  for (const Case& c : cases) {
    // A new recorder for each case starts with an empty log, so a call left from the previous row
    // cannot hide a missing one.
    Recorder recorder;
    dispatchEngineEvent(QString::fromUtf8(c.name), object(c.payload));
    EXPECT_EQ(recorder.log.join("; "), QString::fromUtf8(c.want)) << c.name << " " << c.payload;
  }
}

TEST(EventDispatcher, HistoryChangedReloadsWhatIsShown) {
  struct Case {
    bool history, popup;
    // The last row also fixes the order: the history pane reloads before the side list.
    const char* want;
  } cases[] = {
      {false, false, ""},
      {true, false, "reloadHistory()"},
      {false, true, "reloadSideList()"},
      {true, true, "reloadHistory(); reloadSideList()"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    recorder.historyShown = c.history;
    recorder.popupShown = c.popup;
    dispatchEngineEvent("history-changed", {});
    EXPECT_EQ(recorder.log.join("; "), QString::fromUtf8(c.want)) << c.history << c.popup;
  }
}

TEST(EventDispatcher, WindowsNotPluggedInIgnoreTheirEvents) {
  // Starts from an empty table whatever ran before. There is nothing to compare afterwards: the
  // test passes when no empty hook is called, since that would throw.
  eventTargets() = EventTargets{};
  for (const char* name : {"lookup", "hide", "notify", "tooltip", "import-progress", "dictionaries-changed",
                           "update-available", "history-changed", "cloud-changed"}) {
    dispatchEngineEvent(name, {});
  }
  // Only the predicates set: nothing to reload.
  eventTargets().historyTabShown = [] { return true; };
  // The predicate answers true, but reloadHistory is empty and is skipped; popupShown is empty
  // too, so its check stops before any call.
  dispatchEngineEvent("history-changed", {});
  eventTargets() = EventTargets{};
}

TEST(EventDispatcher, ForwardsToTheMainThreadInOrder) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  // Declared after `app`, so it is destroyed first and its hooks are gone before the application
  // object is.
  Recorder recorder;
  QList<QThread*> threads;
  // Replaces the recorder's own hook to note the thread each call runs on as well.
  eventTargets().hidePopup = [&] {
    recorder.log << "hide";
    threads << QThread::currentThread();
  };
  installEngineEventForwarder();

  // The engine emits from its own thread: the payload text is copied, parsed, and queued.
  std::thread engine([] {
    for (int i = 0; i < 50; ++i) {
      // For i = 7 this is {"text":"t7"}. The buffer dies at the end of each round, long before the
      // queued event runs, so the test also depends on the callback copying it.
      const QByteArray payload = QByteArray(R"({"text":"t)") + QByteArray::number(i) + R"("})";
      engineEventCallback("tooltip", 7, payload.constData(), static_cast<size_t>(payload.size()));
      engineEventCallback("hide", 4, "{", 1);  // not JSON: delivered with an empty payload
    }
    engineEventCallback("notify", 6, "not json", 8);
  });
  // After the join every event has been posted, but this thread has not processed events yet, so
  // the log must still be empty.
  engine.join();
  EXPECT_TRUE(recorder.log.isEmpty());  // nothing runs on the engine thread

  // Limits the wait to five seconds. The expected 101 entries are 50 rounds of two events plus the
  // final notification.
  QElapsedTimer timer;
  timer.start();
  while (recorder.log.size() < 101 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_EQ(recorder.log.size(), 101);
  for (int i = 0; i < 50; ++i) {
    // Round i fills entries 2i and 2i + 1, so the last round, i = 49, takes 98 and 99 and the
    // notification is entry 100.
    EXPECT_EQ(recorder.log[2 * i], QStringLiteral("setTrayToolTip(t%1)").arg(i));
    EXPECT_EQ(recorder.log[2 * i + 1], "hide");
  }
  EXPECT_EQ(recorder.log.last(), "postNotification(Kivomar, )");
  for (QThread* t : threads) EXPECT_EQ(t, app.thread());
  // Removes the forwarder from the process-wide slot, so later tests start without a handler.
  setEngineEventHandler(nullptr);
}

}  // namespace
}  // namespace kivomar
