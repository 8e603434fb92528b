// The snapshot mode against a fake engine: the timing lines, the image of the entry window (its
// size, its text and its chip colours), the hooks the popup fills in, and the exit statuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThreadPool>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include "entry/Colors.h"
#include "shell/Snapshot.h"
#include "testing/FakeBridge.h"
#include "toolkit/Theme.h"

namespace kivomar {
namespace {

using testing::FakeBridge;

struct Outcome {
  QStringList lines;
  int status = -1;
};

Outcome run(const QStringList& args, SnapshotSetup setup) {
  Outcome out;
  bool done = false;
  setup.delayMs = 0;
  runSnapshotCommand(*parseSnapshotArguments(args), std::move(setup), [&](const QString& line) { out.lines << line; },
                     [&](int status) {
                       out.status = status;
                       done = true;
                     });
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return done; }));
  return out;
}

QString outputPath(const QString& name) {
  const QString dir = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT", QDir::tempPath());
  QDir().mkpath(dir);
  return dir + u'/' + name;
}

// Counts the pixels of exactly `colour` (glyph and chip interiors are drawn in their full colour).
int count(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).rgb() == colour.rgb();
  }
  return n;
}

const char* kLookup = R"({"originalTextLength": 3, "entries": [{
  "expression": "食べる", "reading": "たべる", "furigana": [{"text": "食", "reading": "た"}, {"text": "べる"}], "jlpt": "N5",
  "inflectionChains": [[{"name": "過去"}]],
  "definitions": [{"dictionary": "EDICT", "tags": [{"name": "v1", "category": "partOfSpeech"}], "glossary": ["to eat", "to live on"]}]}]})";

TEST(SnapshotMode, Arguments) {
  EXPECT_FALSE(parseSnapshotArguments({QStringLiteral("popup"), QStringLiteral("x")}));
  const auto args = parseSnapshotArguments({QStringLiteral("kanji"), QStringLiteral("日"), QStringLiteral("o.png"), QStringLiteral("more")});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->kind, QStringLiteral("kanji"));
  EXPECT_EQ(args->arg, QStringLiteral("日"));
  EXPECT_EQ(args->outputPath, QStringLiteral("o.png"));
}

TEST(SnapshotMode, PopupKindTimesTheRenderAndWritesTheImage) {
  FakeBridge bridge;
  bridge.reply(QStringLiteral("lookup_quiet"), QJsonDocument::fromJson(kLookup).object());
  bool started = false;
  SnapshotSetup setup;
  setup.startEngine = [&] {
    started = true;
    return EngineStart::Started;
  };
  const QString path = outputPath(QStringLiteral("snapshot-popup.png"));
  QFile::remove(path);
  const Outcome out = run({QStringLiteral("popup"), QStringLiteral("食べた"), path}, setup);
  EXPECT_TRUE(started);
  EXPECT_EQ(out.status, 0);
  ASSERT_EQ(out.lines.size(), 7) << out.lines.join(u'\n').toStdString();
  const QRegularExpression timing(QStringLiteral(R"(^#(\d) build \d+\.\d ms, layout \d+\.\d ms \(h=(\d+), (\d+) chars\)$)"));
  int height = 0;
  for (int i = 0; i < 5; ++i) {
    const auto m = timing.match(out.lines[i]);
    ASSERT_TRUE(m.hasMatch()) << out.lines[i].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), i);
    EXPECT_GT(m.captured(3).toInt(), 10);
    height = m.captured(2).toInt();
  }
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^lookup \d+\.\d ms$)")).match(out.lines[5]).hasMatch());
  EXPECT_EQ(out.lines[6], QStringLiteral("wrote ") + path);
  EXPECT_EQ(bridge.callsOf(QStringLiteral("lookup_quiet")).value(0).params, (QJsonObject{{"text", "食べた"}}));

  const QImage image(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), kSnapshotEntryWidth);
  EXPECT_EQ(image.height(), height);
  const Theme theme = themeNamed(QStringLiteral("dark"));
  EXPECT_GT(count(image, theme.bg), image.width() * image.height() / 2);  // the dark background
  EXPECT_GT(count(image, theme.fg), 50);                                 // text in the main colour
  EXPECT_GT(count(image, entry::levelChipFill(QStringLiteral("N5"))), 40);   // the level chip
  EXPECT_GT(count(image, theme.chip), 40);                                // the copy and tag chips
}

// An engine that did not start gives no image (every lookup would be empty); an image that could
// not be written is reported, not "wrote". Either ends with status 1.
TEST(SnapshotMode, FailuresSaySoAndEndWithStatusOne) {
  FakeBridge bridge;
  bridge.reply(QStringLiteral("lookup_quiet"), QJsonDocument::fromJson(kLookup).object());
  for (const EngineStart start : {EngineStart::Locked, EngineStart::Failed}) {
    SnapshotSetup setup;
    setup.startEngine = [start] { return start; };
    const QString path = outputPath(QStringLiteral("snapshot-not-started.png"));
    QFile::remove(path);
    const Outcome out = run({QStringLiteral("popup"), QStringLiteral("食べた"), path}, setup);
    EXPECT_EQ(out.status, 1);
    ASSERT_EQ(out.lines.size(), 1) << out.lines.join(u'\n').toStdString();
    EXPECT_TRUE(out.lines[0].startsWith(QStringLiteral("error: the engine did not start"))) << out.lines[0].toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(bridge.count(QStringLiteral("lookup_quiet")), 0);
  }

  const QString nowhere = outputPath(QStringLiteral("no-such-folder/snapshot.png"));
  QWidget window;
  window.resize(60, 40);
  SnapshotSetup setup;
  setup.drawView = true;
  setup.kinds[QStringLiteral("popup")].target = [&](const QString&, const QJsonObject&) {
    window.show();
    return &window;
  };
  const Outcome out = run({QStringLiteral("popup"), QStringLiteral("食べた"), nowhere}, setup);
  EXPECT_EQ(out.status, 1);
  ASSERT_FALSE(out.lines.isEmpty());
  EXPECT_TRUE(out.lines.last().startsWith(QStringLiteral("error: could not write ") + nowhere + QStringLiteral(": ")))
      << out.lines.last().toStdString();
  for (const QString& line : out.lines) EXPECT_FALSE(line.startsWith(QStringLiteral("wrote"))) << line.toStdString();
}

// The snapshot mode never saves the user's settings: the calls that would are kept from the engine
// and answered with null; every other call reaches it.
TEST(SnapshotMode, SavingCallsNeverReachTheEngine) {
  QStringList reached;
  int released = 0;
  setSnapshotEngineFunctions(
      [&](std::string_view method, std::string_view) {
        reached << QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size()));
        return strdup(R"({"ok":{"theme":"dark"}})");
      },
      [&](char* reply) {
        ++released;
        std::free(reply);
      });
  for (const char* method : {"set_settings", "set_popup_windowed", "save_popup_window_rect", "set_popup_zoom",
                             "save_popup_size", "set_popup_side", "close_welcome"}) {
    const CallResult r = engineCall(QString::fromLatin1(method), {{"on", true}});
    ASSERT_TRUE(r) << method;
    EXPECT_TRUE(r->isNull()) << method;
  }
  EXPECT_TRUE(reached.isEmpty()) << reached.join(u' ').toStdString();
  EXPECT_EQ(released, 0);
  for (const char* method : {"get_settings", "lookup_quiet", "set_searching", "sidebar_words"}) {
    EXPECT_EQ(engineCall(QString::fromLatin1(method)), CallResult(QJsonObject{{"theme", "dark"}})) << method;
  }
  EXPECT_EQ(reached, (QStringList{"get_settings", "lookup_quiet", "set_searching", "sidebar_words"}));
  EXPECT_EQ(released, 4);
  setEngineFunctions(nullptr, nullptr);
}

TEST(SnapshotMode, EachPayloadKindAsksTheEngine) {
  FakeBridge bridge;
  bridge.reply(QStringLiteral("lookup_english_quiet"), QJsonArray{QJsonObject{{"word", "go"}, {"cefr", "A1"}}});
  bridge.reply(QStringLiteral("lookup_kanji"), QJsonArray{QJsonObject{{"character", "日"}}});
  bridge.fail(QStringLiteral("analyze_sentence"), QStringLiteral("broken"));
  EXPECT_EQ(snapshotPayload(QStringLiteral("english"), QStringLiteral("went")),
            (QJsonObject{{"kind", "english"}, {"entries", QJsonArray{QJsonObject{{"word", "go"}, {"cefr", "A1"}}}}}));
  EXPECT_EQ(snapshotPayload(QStringLiteral("kanji"), QStringLiteral("日")),
            (QJsonObject{{"kind", "kanji"}, {"entries", QJsonArray{QJsonObject{{"character", "日"}}}}}));
  EXPECT_EQ(snapshotPayload(QStringLiteral("sentence"), QStringLiteral("x")), QJsonObject());
  bridge.fail(QStringLiteral("lookup_quiet"), QStringLiteral("broken"));
  EXPECT_EQ(snapshotPayload(QStringLiteral("popup"), QStringLiteral("x")),
            (QJsonObject{{"kind", "terms"}, {"result", QJsonObject()}}));
  EXPECT_EQ(bridge.callsOf(QStringLiteral("lookup_english_quiet"))[0].params, (QJsonObject{{"word", "went"}}));
  EXPECT_EQ(bridge.callsOf(QStringLiteral("lookup_kanji"))[0].params, (QJsonObject{{"character", "日"}}));
  EXPECT_EQ(bridge.callsOf(QStringLiteral("analyze_sentence"))[0].params, (QJsonObject{{"text", "x"}}));
}

TEST(SnapshotMode, PopupHooksAddTheirLines) {
  FakeBridge bridge;
  bridge.reply(QStringLiteral("lookup_kanji"), QJsonArray{QJsonObject{{"character", "日"}}});
  QList<QJsonObject> shown;
  int warmUps = 0;
  QWidget panel;
  panel.resize(100, 80);
  SnapshotSetup setup;
  setup.warmUp = [&] { ++warmUps; };
  setup.showLookup = [&](const QJsonObject& event) { shown << event; };
  setup.kinds[QStringLiteral("kanji")].target = [&](const QString&, const QJsonObject&) { return &panel; };
  setup.drawView = true;
  const QString path = outputPath(QStringLiteral("snapshot-hooks.png"));
  const Outcome out = run({QStringLiteral("kanji"), QStringLiteral("日"), path}, setup);
  EXPECT_EQ(out.status, 0);
  ASSERT_EQ(out.lines.size(), 10);
  EXPECT_TRUE(out.lines[5].startsWith(QStringLiteral("warm-up ")));
  EXPECT_TRUE(out.lines[6].startsWith(QStringLiteral("first show after warm-up ")));
  EXPECT_TRUE(out.lines[7].startsWith(QStringLiteral("next show ")));
  EXPECT_TRUE(out.lines[8].startsWith(QStringLiteral("lookup ")));
  EXPECT_EQ(warmUps, 1);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0]["x"].toInt(), 200);
  EXPECT_EQ(shown[0]["y"].toInt(), 200);
  EXPECT_EQ(shown[1]["x"].toInt(), 220);
  EXPECT_EQ(shown[1]["y"].toInt(), 260);
  EXPECT_EQ(shown[0]["payload"].toObject()["kind"].toString(), QStringLiteral("kanji"));
  EXPECT_FALSE(shown[0].contains(QStringLiteral("lineRect")));
  EXPECT_EQ(QImage(path).size(), QSize(100, 80));
}

TEST(SnapshotMode, ThePopupShowsThePayloadKindsAndTheSearchBox) {
  FakeBridge bridge;
  bridge.reply(QStringLiteral("get_settings"), QJsonObject{{"theme", "dark"}, {"popupWidth", 420}, {"popupMaxHeight", 520}});
  bridge.reply(QStringLiteral("app_version"), QStringLiteral("1.0.103"));
  bridge.reply(QStringLiteral("lookup_quiet"), QJsonDocument::fromJson(kLookup).object());
  bridge.reply(QStringLiteral("lookup_english_quiet"), QJsonArray{});
  bridge.reply(QStringLiteral("sidebar_words"), QJsonObject{{"items", QJsonArray{}}, {"total", 0}});
  bridge.reply(QStringLiteral("set_searching"), QJsonValue());
  bridge.reply(QStringLiteral("complete"), QJsonArray{QJsonArray{"食べる", "たべる"}});
  bridge.handle(QStringLiteral("search"), [](const QJsonObject& p) -> CallResult {
    return QJsonObject{{"kind", "search"}, {"query", p["query"]}, {"terms", QJsonDocument::fromJson(kLookup).object()}};
  });
  SnapshotSetup setup;
  usePopupForSnapshots(setup);
  setup.drawView = true;

  const QString path = outputPath(QStringLiteral("snapshot-popup-panel.png"));
  const Outcome out = run({QStringLiteral("popup"), QStringLiteral("食べた"), path}, setup);
  EXPECT_EQ(out.status, 0);
  ASSERT_EQ(out.lines.size(), 10) << out.lines.join(u'\n').toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^warm-up \d+\.\d ms$)")).match(out.lines[5]).hasMatch());
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^first show after warm-up \d+\.\d ms$)")).match(out.lines[6]).hasMatch());
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^next show \d+\.\d ms$)")).match(out.lines[7]).hasMatch());
  const QImage image(path);
  EXPECT_EQ(image.size(), QSize(420, 520));
  const Theme theme = themeNamed(QStringLiteral("dark"));
  EXPECT_GT(count(image, theme.bg2), 420 * 25);  // the toolbar and the side column
  EXPECT_GT(count(image, entry::levelChipFill(QStringLiteral("N5"))), 40);

  bridge.clearCalls();
  const QString searchPath = outputPath(QStringLiteral("snapshot-search.png"));
  const Outcome search = run({QStringLiteral("search"), QStringLiteral("たべ"), searchPath}, setup);
  EXPECT_EQ(search.status, 0);
  EXPECT_EQ(search.lines, QStringList{QStringLiteral("wrote ") + searchPath});
  EXPECT_EQ(bridge.callsOf(QStringLiteral("search")).last().params, (QJsonObject{{"query", "たべ"}}));
  EXPECT_EQ(QImage(searchPath).size(), QSize(420, 520));
  // The popup reads its side list off the main thread: done before the fake engine goes.
  QThreadPool::globalInstance()->waitForDone();
}

TEST(SnapshotMode, HistoryKindShowsTheWordsWindow) {
  FakeBridge bridge;
  bridge.reply(QStringLiteral("get_settings"), QJsonObject{{"theme", "light"}});
  const QJsonObject word{{"id", 1}, {"lang", "ja"}, {"word", "食べる"}, {"reading", "たべる"}, {"gloss", "to eat"},
                         {"count", 2}, {"lastAt", 1741791600}, {"firstAt", 1741700000}};
  bridge.reply(QStringLiteral("list_history"),
               QJsonObject{{"items", QJsonArray{word}}, {"folders", QJsonArray()}, {"words", 1}, {"lookups", 2}});
  bridge.reply(QStringLiteral("lookup_quiet"), QJsonDocument::fromJson(kLookup).object());
  for (const char* view : {"rings", "list"}) {
    const QString path = outputPath(QStringLiteral("snapshot-history-%1.png").arg(view));
    QFile::remove(path);
    const Outcome out = run({QStringLiteral("history"), QString::fromLatin1(view), path}, {});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.lines, QStringList{QStringLiteral("wrote ") + path});  // no render timings for a window
    EXPECT_EQ(QImage(path).size(), QSize(1100, 720));
  }
  // The first word's detail is shown: its entry was looked up.
  EXPECT_EQ(bridge.callsOf(QStringLiteral("lookup_quiet")).last().params, (QJsonObject{{"text", "食べる"}}));
}

TEST(SnapshotMode, NoWindowNoImage) {
  FakeBridge bridge;
  // A kind it does not know is named at once, with the kinds it knows; the engine is not started.
  SnapshotSetup unknownSetup;
  bool started = false;
  unknownSetup.startEngine = [&] {
    started = true;
    return EngineStart::Started;
  };
  const Outcome unknown = run({QStringLiteral("sentences"), QStringLiteral("x"), outputPath(QStringLiteral("none.png"))}, unknownSetup);
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.lines, QStringList{QStringLiteral("error: unknown snapshot kind \"sentences\" (the kinds are english, "
                                                      "history, idea, kanji, popup, sentence)")});
  EXPECT_FALSE(started);

  bridge.reply(QStringLiteral("analyze_sentence"), QJsonObject{{"kind", "sentence"}});
  SnapshotSetup setup;
  setup.kinds[QStringLiteral("sentence")].target = [](const QString&, const QJsonObject&) { return nullptr; };
  const Outcome empty = run({QStringLiteral("sentence"), QStringLiteral("x"), outputPath(QStringLiteral("none.png"))}, setup);
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.lines.size(), 6);  // the timings, but no "wrote"
}

}  // namespace
}  // namespace kivomar
