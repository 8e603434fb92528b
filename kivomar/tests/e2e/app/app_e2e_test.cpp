// The real application end to end on a private X11 desktop (run inside scripts/test-session
// --desktop: Xvfb, a D-Bus session and the AT-SPI bus): `kivomar` started with no arguments in a
// fresh home shows the setup wizard and runs without a system tray; a Shift tap over Japanese text
// in another program's window shows the popup beside that text with the word's dictionary form
// drawn in it (read back from a screenshot by text recognition); the pause hot key switches
// lookups off and on; the tray icon docks once a tray (trayer) starts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app_session.h"

namespace kivomar::e2e {
namespace {

using namespace std::chrono_literals;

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

  // Taps Shift over the target until a popup trace arrives (the first capture of a cold
  // accessibility connection may miss); the trace, or none after `patience`.
  static std::optional<PopupTrace> lookUp(std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      desktop->move(target.x(), target.y());
      std::this_thread::sleep_for(100ms);
      desktop->tap("Shift_L");
      auto line = app->waitFor([](const Child::Line& l) { return popupTrace(l.text).has_value(); }, 8s);
      if (line) {
        auto trace = popupTrace(line->text);
        if (trace->kind == "terms") return trace;
      }
      // Hide whatever shows, then try again.
      desktop->click(1200, 760);
      std::this_thread::sleep_for(300ms);
    }
    return std::nullopt;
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
  bool wizard = false;
  for (int i = 0; i < 600 && !wizard; ++i) {
    wizard = windowNamed("打造你的 Kivomar").has_value();
    if (!wizard) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(wizard) << app->transcript();
  EXPECT_TRUE(app->waitFor([](const Child::Line& l) { return l.text.find("has no system tray") != std::string::npos; }, 5s))
      << "the missing tray is said once";
  EXPECT_TRUE(app->running());

  // The other program's window, opened after the wizard so that it lies on top (no window manager
  // here to raise it).
  window = new Child({ROAD_WINDOW}, {{"QT_ACCESSIBILITY", "1"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                     {"QT_QPA_PLATFORM", "xcb"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  auto shown = window->waitFor([](const Child::Line& l) { return l.text.find("\"target\"") != std::string::npos; }, 30s);
  ASSERT_TRUE(shown) << window->transcript();
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(shown->text)).object().value("target").toObject();
  target = QPoint(o.value("x").toInt(), o.value("y").toInt());
}

TEST_F(AppEndToEnd, ShiftTapShowsThePopupBesideTheTextWithTheDictionaryForm) {
  ASSERT_FALSE(target.isNull());
  const auto trace = lookUp(120s);
  ASSERT_TRUE(trace) << app->transcript();
  EXPECT_EQ(trace->text.rfind("食べた", 0), 0u) << trace->text;

  // The popup: a window of the application beside the tapped text, 12 pixels right of the point
  // and a little below the line.
  std::optional<Desktop::WindowInfo> popup;
  for (const auto& w : desktop->windowsOf(app->pid())) {
    if (w.topLevel && w.frame.left() == target.x() + 12) popup = w;
  }
  ASSERT_TRUE(popup) << "no window of the application at x " << target.x() + 12;
  EXPECT_GE(popup->frame.top(), target.y() + 6);
  EXPECT_LE(popup->frame.top(), target.y() + 60);
  EXPECT_GT(popup->frame.width(), 200);
  EXPECT_GT(popup->frame.height(), 60);

  // What the user sees there: the dictionary form of 食べた. The window's pixels reach the screen
  // a moment after it was mapped, so the screen is read a few times.
  std::string seen;
  for (int attempt = 0; attempt < 6 && seen.find("食べる") == std::string::npos; ++attempt) {
    std::this_thread::sleep_for(500ms);
    const QImage image = desktop->shot(popup->frame);
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString(output("app-e2e-popup.png")));
    seen = recognise(image);
  }
  EXPECT_NE(seen.find("食べる"), std::string::npos) << "recognised: " << seen;
}

TEST_F(AppEndToEnd, PauseHotKeySwitchesLookupsOffAndOn) {
  ASSERT_FALSE(target.isNull());
  desktop->click(1200, 760);  // hides the popup
  std::this_thread::sleep_for(300ms);
  desktop->tap("F4");  // the pause key of the default settings
  std::this_thread::sleep_for(500ms);
  desktop->move(target.x(), target.y());
  std::this_thread::sleep_for(100ms);
  desktop->tap("Shift_L");
  EXPECT_FALSE(app->waitFor([](const Child::Line& l) { return popupTrace(l.text).has_value(); }, 3s))
      << "a lookup while paused";
  desktop->tap("F4");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(lookUp(30s)) << "no lookup after resuming";
}

TEST_F(AppEndToEnd, SecondCopyEndsSilently) {
  Child second({KIVOMAR_BIN}, home->env());
  const auto status = second.waitExit(60s);
  ASSERT_TRUE(status) << "the second copy keeps running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(app->running());
}

TEST_F(AppEndToEnd, TrayIconDocksOnceATrayRuns) {
  Child tray({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"});
  bool docked = false;
  for (int i = 0; i < 300 && !docked; ++i) {
    for (const auto& w : desktop->windowsOf(app->pid())) docked |= desktop->inside(w.id, tray.pid());
    if (!docked) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(desktop->trayRunning());
  EXPECT_TRUE(docked) << "the tray icon is not inside the tray";
  desktop->shot(QRect(1100, 0, 180, 40)).save(QString::fromStdString(output("app-e2e-tray.png")));
  EXPECT_TRUE(app->running());
}

}  // namespace
}  // namespace kivomar::e2e
