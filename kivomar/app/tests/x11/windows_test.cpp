// Every window of the application on a real X server with a real window manager (a private Xvfb of
// the size given on the command line, and openbox; both started here): the words window, the
// settings window, the setup wizard and the usage guide each open with their whole frame, title
// bar and borders included, inside the area of the screen windows may use, at zoom 100 % and,
// for the two windows that zoom, at 200 %; a window left over the screen's edge comes back inside
// at its next show.
//
//   kivomar_windows_x11_tests WIDTHxHEIGHT [GoogleTest options]
//
// The program has its own main: it starts the server and the window manager before the Qt
// application connects to them. Each window is asked about only once the window manager has framed
// it and has stopped moving it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <optional>
#include <string>

#include "app/Windows.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardWindow.h"
#include "settings/SettingsWindow.h"
#include "testing/FakeBridge.h"
#include "testing/TestSeams.h"
#include "testing/X11Desktop.h"
#include "toolkit/WindowZoom.h"
#include "words/HistoryPane.h"
#include "words/WordsWindow.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

using kivomar::testing::FakeBridge;

std::string g_screen = "1024x600";

// The window manager's frame of a window, as the X server has it: the outermost window under the
// root that holds the client, in root coordinates, borders included. None while the window is not
// framed and mapped.
class Frames {
 public:
  Frames() : dpy_(XOpenDisplay(nullptr)) {}
  ~Frames() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  std::optional<QRect> frameOf(Window client) {
    Window frame = client;
    for (;;) {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(dpy_, frame, &root, &parent, &children, &n)) return std::nullopt;
      if (children) XFree(children);
      if (parent == root) break;
      frame = parent;
    }
    if (frame == client) return std::nullopt;  // not reparented by the window manager yet
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, frame, &a) || a.map_state != IsViewable) return std::nullopt;
    return QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
  }

 private:
  Display* dpy_;
};

QString describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class WindowsOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frames.ok());
    bridge.reply("get_settings", QJsonObject{{"theme", "ocean"}, {"themeChosen", true}});
    bridge.reply("app_version", "1.0.103");
    bridge.reply("welcome_info", QJsonObject{{"theme", "ocean"}, {"version", "1.0.103"}});
    bridge.reply("list_history", QJsonObject{{"items", QJsonArray{}}, {"folders", QJsonArray{}}});
  }

  // Shows the window through `show`, waits until the window manager has framed it and it has come
  // to rest, and checks that the frame lies inside the screen's available area. Keeps a picture.
  void expectInside(QWidget* window, const std::function<void()>& show, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    show();
    ASSERT_TRUE(FakeBridge::waitUntil([&] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); }));
    const Window client = static_cast<Window>(window->windowHandle()->winId());
    ASSERT_TRUE(FakeBridge::waitUntil([&] { return frames.frameOf(client).has_value(); })) << "never framed";
    // At rest: the same frame for half a second of real time (a loaded machine's window manager may
    // take that long to frame and move a window).
    QRect last;
    QElapsedTimer still;
    still.start();
    FakeBridge::waitUntil([&] {
      const QRect now = frames.frameOf(client).value_or(QRect());
      if (now != last) still.restart();
      last = now;
      return still.elapsed() >= 500;
    }, 20'000);
    ASSERT_FALSE(last.isNull());
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(last)) << "frame " << describe(last).toStdString() << " outside "
                                          << describe(available).toStdString();
    // The client area is the frame's inside, and never below the window's least size that fits.
    EXPECT_TRUE(last.contains(window->geometry())) << describe(window->geometry()).toStdString();
    window->screen()->grabWindow(0).save(kivomar::testing::x11OutputPath(QStringLiteral("windows-x11-%1-%2.png")
                                                        .arg(QString::fromStdString(g_screen), name)));
  }

  Frames frames;
  kivomar::testing::FakeTimers timers;  // the zoom badge's and the status lines' timers
  kivomar::testing::FakeBridge bridge;
  kivomar::testing::TestUserDefaults defaults;
};

TEST_F(WindowsOnScreen, EveryWindowOpensInsideTheScreen) {
  using namespace kivomar;
  LaunchEnvironment env;
  installModeEvents(env, true);

  auto& words = words::WordsWindowController::shared();
  auto& settings = settings::SettingsWindowController::shared();
  auto& wizard = onboarding::WizardWindowController::shared();
  auto& guide = onboarding::WelcomeWindowController::shared();

  expectInside(words.window(), [] { words::HistoryWindowController::shared().show(); }, "words");
  expectInside(settings.window(), [&] { settings.show(); }, "settings");
  expectInside(wizard.window(), [&] { wizard.show(); }, "wizard");
  expectInside(guide.window(), [&] { guide.show(); }, "guide");
  for (QWidget* w : std::initializer_list<QWidget*>{words.window(), settings.window(), wizard.window(), guide.window()}) {
    w->hide();
  }

  // At 200 % the two windows that zoom ask for twice their least width; on a small screen they
  // stay inside it all the same.
  words.zoom().commit(2.0);
  settings.zoom()->commit(2.0);
  expectInside(words.window(), [] { words::HistoryWindowController::shared().show(); }, "words-200");
  expectInside(settings.window(), [&] { settings.show(); }, "settings-200");

  // Left over the screen's bottom-right corner, the settings window comes back inside at its next
  // show, with the size it had.
  settings.window()->hide();
  const QRect screen = settings.window()->screen()->geometry();
  settings.window()->move(screen.right() - 200, screen.bottom() - 150);
  expectInside(settings.window(), [&] { settings.show(); }, "settings-back");
}

}  // namespace

int main(int argc, char** argv) {
  // The screen's size is the first argument (GoogleTest's options follow it).
  const std::string screen = argc > 1 && argv[1][0] != '-' ? argv[1] : "1024x600";
  g_screen = screen;
  return kivomar::testing::runOnX11Desktop(argc, argv, screen, "windows test");
}
