// The real application end to end on a private X11 desktop (run inside scripts/test-session
// --desktop: Xvfb, a D-Bus session and the AT-SPI bus): `kivomar` started with no arguments in a
// fresh home shows the setup wizard and runs without a system tray; a Shift tap over Japanese text
// in another program's window shows the popup beside that text with the word's dictionary form
// drawn in it (read back from a screenshot by text recognition); the pause hot key switches
// lookups off and on; the tray icon docks once a tray (trayer) starts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app_session.h"

namespace kivomar::e2e {
namespace {

using namespace std::chrono_literals;

// How long something that should happen may take at most: a sanitizer build on a loaded two-core
// machine is slow, and every wait ends as soon as what it waits for has happened.
constexpr auto kPatience = 120s;

// How long a tap that the input hook took may take to show its popup at most: a capture helper
// that is still starting gets 30 s to get ready, then each of the two attempts 1.5 s.
constexpr auto kTapAnswer = 45s;

// The input hook takes a Shift press that comes less than 0.7 s after another key for typing and
// ignores it; a tap after the pause key waits that out (longer, to leave a loaded machine room).
// This is the one wait here that is not for a condition: it keeps keys apart, and a tap that the
// hook still takes for typing is tapped again.
constexpr auto kTypingGuard = 1500ms;

// Polls `done` until it holds or `limit` has passed; returns done().
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// More than a plain background: a handful of colours at least.
bool hasDrawing(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      colours.insert(image.pixel(x, y));
      if (colours.size() > 8) return true;
    }
  }
  return false;
}

class AppEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop = new Desktop();
    home = new AppHome(KIVOMAR_RESOURCES_DIR);
    app = new Child({KIVOMAR_BIN}, home->env());
  }
  static void TearDownTestSuite() {
    delete window;
    delete app;
    delete home;
    delete desktop;
    window = nullptr;
    app = nullptr;
    home = nullptr;
    desktop = nullptr;
  }

  static std::optional<Desktop::WindowInfo> windowNamed(const std::string& name) {
    for (const auto& w : desktop->windowsOf(app->pid())) {
      if (w.name == name) return w;
    }
    return std::nullopt;
  }

  // Taps Shift over the target until a popup trace of the entry arrives (the window's accessible
  // tree may need a moment to reach the bus); the trace, or none after `patience`. Every tap that
  // the hook takes ends in a popup: the entry, or a message when nothing could be read (after the
  // one saying that text recognition loads, when the tap waits for that).
  static std::optional<PopupTrace> lookUp(std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      desktop->move(target.x(), target.y());
      desktop->tap("Shift_L");
      auto line = app->waitFor([](const Child::Line& l) { return popupAnswerTrace(l.text).has_value(); }, kTapAnswer);
      if (line) {
        auto trace = popupAnswerTrace(line->text);
        if (trace->kind == "terms") return trace;
      }
      hidePopup();
    }
    return std::nullopt;
  }

  // The popup: a window of the application beside the tapped point.
  static std::optional<Desktop::WindowInfo> popupWindow() {
    for (const auto& w : desktop->windowsOf(app->pid())) {
      if (w.topLevel && w.frame.left() == target.x() + 12) return w;
    }
    return std::nullopt;
  }

  // A click elsewhere hides the popup.
  static void hidePopup() {
    desktop->click(1200, 760);
    EXPECT_TRUE(eventually([] { return !popupWindow(); })) << "the popup stays after a click elsewhere";
  }

  // Whether a notice (a short text in a small window centred on the screen, such as the pause
  // key's) was created since the last call.
  static bool noticeCreated() {
    const QPoint centre = desktop->screen().center();
    for (const QRect& r : desktop->createdWindows()) {
      if ((r.center() - centre).manhattanLength() <= 4 && r.height() < 150) return true;
    }
    return false;
  }

  static std::string output(const char* name) {
    const QString dir = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    return (dir + QLatin1Char('/') + QLatin1String(name)).toStdString();
  }

  static Desktop* desktop;
  static AppHome* home;
  static Child* app;
  static Child* window;
  static QPoint target;
};

Desktop* AppEndToEnd::desktop = nullptr;
AppHome* AppEndToEnd::home = nullptr;
Child* AppEndToEnd::app = nullptr;
Child* AppEndToEnd::window = nullptr;
QPoint AppEndToEnd::target;

TEST_F(AppEndToEnd, FirstStartShowsTheWizardAndRunsWithoutATray) {
  ASSERT_TRUE(desktop->ok());
  ASSERT_FALSE(desktop->trayRunning());
  // The wizard of a first run, queued after launch.
  ASSERT_TRUE(eventually([] { return windowNamed("打造你的 Kivomar").has_value(); })) << app->transcript();
  EXPECT_TRUE(app->waitFor([](const Child::Line& l) { return l.text.find("has no system tray") != std::string::npos; },
                           kPatience))
      << "the missing tray is said once";
  EXPECT_TRUE(app->running());

  // The other program's window, opened after the wizard so that it lies on top (no window manager
  // here to raise it).
  window = new Child({ROAD_WINDOW}, {{"QT_ACCESSIBILITY", "1"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                     {"QT_QPA_PLATFORM", "xcb"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  auto shown =
      window->waitFor([](const Child::Line& l) { return l.text.find("\"target\"") != std::string::npos; }, kPatience);
  ASSERT_TRUE(shown) << window->transcript();
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(shown->text)).object().value("target").toObject();
  target = QPoint(o.value("x").toInt(), o.value("y").toInt());
}

TEST_F(AppEndToEnd, ShiftTapShowsThePopupBesideTheTextWithTheDictionaryForm) {
  ASSERT_FALSE(target.isNull());
  // The screen without the popup: where the popup is mapped but not yet drawn, the screen still
  // shows what lies under it (with no compositor, the windows below), settled and drawn as well.
  const QImage under = desktop->shot(desktop->screen());
  const auto trace = lookUp(kPatience);
  ASSERT_TRUE(trace) << app->transcript();
  EXPECT_EQ(trace->text.rfind("食べた", 0), 0u) << trace->text;

  // The popup: a window of the application beside the tapped text, 12 pixels right of the point
  // and a little below the line.
  const std::optional<Desktop::WindowInfo> popup = popupWindow();
  ASSERT_TRUE(popup) << "no window of the application at x " << target.x() + 12;
  EXPECT_GE(popup->frame.top(), target.y() + 6);
  EXPECT_LE(popup->frame.top(), target.y() + 60);
  EXPECT_GT(popup->frame.width(), 200);
  EXPECT_GT(popup->frame.height(), 60);

  // What the user sees there: the dictionary form of 食べた. The window's pixels reach the screen
  // a moment after it was mapped: the screen is read once they are drawn (two shots alike, more
  // than a plain background, and no longer what lay there before the tap), then recognised.
  QImage image;
  const QImage before = under.copy(popup->frame);
  ASSERT_TRUE(eventually([&] {
    const QImage now = desktop->shot(popup->frame);
    const bool drawn = now == image && hasDrawing(now) && now != before;
    image = now;
    return drawn;
  })) << "the popup's pixels never settled";
  image.save(QString::fromStdString(output("app-e2e-popup.png")));
  const std::string seen = recognise(image);
  EXPECT_NE(seen.find("食べる"), std::string::npos) << "recognised: " << seen;
}

// A tap over the popup looks up the popup's own text there, read through its accessibility tree,
// never by recognising its pixels (which gave 「e BE SA」).
TEST_F(AppEndToEnd, ATapOverThePopupReadsItsTextNotItsPixels) {
  ASSERT_FALSE(target.isNull());
  // First a blank point below the entry of 食べる: nothing is read there, and nothing is recognised.
  // Then points of the entry beside its side column: its meaning "to eat", the sentence line, the
  // inflection line. A tap that reads nothing shows its message elsewhere, so each point is tried
  // over the popup of a fresh lookup.
  bool read = false;
  for (const QPoint offset : {QPoint(300, 420), QPoint(150, 160), QPoint(215, 43), QPoint(150, 117)}) {
    if (!popupWindow()) ASSERT_TRUE(lookUp(kPatience)) << app->transcript();
    const QPoint at = popupWindow()->frame.topLeft() + offset;
    const std::string readAt = "read at (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + ")";
    desktop->move(at.x(), at.y());
    desktop->tap("Shift_L");
    const auto outcome = app->waitFor(
        [&](const Child::Line& l) {
          return l.text.find(readAt + " by ") != std::string::npos || l.text.find("nothing " + readAt) != std::string::npos;
        },
        kTapAnswer);
    ASSERT_TRUE(outcome) << "no capture at " << at.x() << "," << at.y() << "\n" << app->transcript();
    EXPECT_EQ(outcome->text.find(" by ocr"), std::string::npos) << "the popup's pixels were recognised: " << outcome->text;
    EXPECT_EQ(outcome->text.find("ocr:"), std::string::npos) << "the popup's pixels were recognised: " << outcome->text;
    // The popup shows what was read there, or says that nothing was.
    const auto shown = app->waitFor([](const Child::Line& l) { return popupTrace(l.text).has_value(); }, kTapAnswer);
    ASSERT_TRUE(shown) << app->transcript();
    if (outcome->text.find(" by accessibility") != std::string::npos) {
      read = true;
      break;
    }
    EXPECT_NE(outcome->text.find("own window"), std::string::npos) << outcome->text;
    hidePopup();
  }
  EXPECT_TRUE(read) << "no point of the popup was read through its accessibility tree\n" << app->transcript();
  hidePopup();
}

TEST_F(AppEndToEnd, PauseHotKeySwitchesLookupsOffAndOn) {
  ASSERT_FALSE(target.isNull());
  hidePopup();
  // The pause key of the default settings: its notice comes once lookups are off.
  (void)noticeCreated();
  desktop->tap("F4");
  ASSERT_TRUE(eventually(noticeCreated)) << "no notice after the pause key";
  std::this_thread::sleep_for(kTypingGuard);
  desktop->move(target.x(), target.y());
  // Only a popup after the tap is a lookup while paused: a line of an earlier test's popup may
  // still be waiting to be read.
  const int64_t tapped = nowNs();
  desktop->tap("Shift_L");
  EXPECT_FALSE(app->waitFor([&](const Child::Line& l) { return l.ns >= tapped && popupTrace(l.text).has_value(); }, 3s))
      << "a lookup while paused\n" << app->transcript();
  desktop->tap("F4");
  ASSERT_TRUE(eventually(noticeCreated)) << "no notice after the pause key";
  std::this_thread::sleep_for(kTypingGuard);
  EXPECT_TRUE(lookUp(kPatience)) << "no lookup after resuming\n" << app->transcript();
}

TEST_F(AppEndToEnd, SecondCopyEndsSilently) {
  Child second({KIVOMAR_BIN}, home->env());
  const auto status = second.waitExit(kPatience);
  ASSERT_TRUE(status) << "the second copy keeps running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(app->running());
}

TEST_F(AppEndToEnd, TrayIconDocksOnceATrayRuns) {
  Child tray({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"});
  const bool docked = eventually([&] {
    for (const auto& w : desktop->windowsOf(app->pid())) {
      if (desktop->inside(w.id, tray.pid())) return true;
    }
    return false;
  });
  EXPECT_TRUE(desktop->trayRunning());
  EXPECT_TRUE(docked) << "the tray icon is not inside the tray";
  desktop->shot(QRect(1100, 0, 180, 40)).save(QString::fromStdString(output("app-e2e-tray.png")));
  EXPECT_TRUE(app->running());
}

}  // namespace
}  // namespace kivomar::e2e
