// The pinned popup coming back on a small screen (a private 1024 × 600 Xvfb with openbox, started
// here): a window rectangle saved on a taller screen brings the whole window back inside the screen,
// openbox's title bar included, and one that fits comes back exactly where it was.
//
// The test program has its own main: it starts the server and the window manager before the Qt
// application connects to them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMargins>
#include <QRect>
#include <QThreadPool>
#include <QWindow>

#include <functional>

#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "support/window_manager.h"
#include "testing/FakeBridge.h"
#include "testing/X11Desktop.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

using kivomar::testing::FakeBridge;

// Keeps the Qt event loop turning while a helper waits for the window manager.
void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

const QRect kScreen(0, 0, 1024, 600);

class PinnedRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_TRUE(dpy);
    bridge.reply("app_version", "1.0.103");
    bridge.reply("sidebar_words", QJsonObject{{"items", QJsonArray{}}});
    bridge.reply("set_searching", QJsonValue());
    bridge.reply("save_popup_window_rect", QJsonValue());
    bridge.reply("search", QJsonObject{{"kind", "search"}, {"query", ""}});
    bridge.reply("complete", QJsonArray{});
    kivomar::popup::popupEngine() = {[] {}, [](double, double, double, double) {}};
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    kivomar::popup::popupEngine() = {};
    if (dpy) XCloseDisplay(dpy);
  }

  // The pinned popup, shown by a lookup; once openbox manages it, its content and its decorations
  // on the screen, as soon as they are `settled` (the panel takes its place again once openbox
  // names its decorations), else as they are after the patience.
  struct OnScreen {
    QRect content;
    QMargins decorations;
    QRect frame() const { return content.marginsAdded(decorations); }
  };
  OnScreen show(kivomar::popup::PopupController& popup, const std::function<bool(const OnScreen&)>& settled) {
    popup.showLookup(QJsonObject{
        {"payload", QJsonObject{{"kind", "terms"}, {"result", QJsonObject{{"entries", QJsonArray{}}}}}},
        {"x", 300},
        {"y", 300},
        {"lineRect", QJsonArray{250, 290, 100, 20}}});
    const Window w = static_cast<Window>(popup.panel()->windowHandle()->winId());
    EXPECT_TRUE(hook::testing::waitUntilManaged(dpy, w, pump)) << "openbox never managed the pinned popup";
    const hook::testing::FrameExtents e = hook::testing::frameExtents(dpy, w, pump);
    OnScreen on{{}, QMargins(int(e.left), int(e.top), int(e.right), int(e.bottom))};
    FakeBridge::waitUntil([&] {
      const hook::testing::ScreenRect r = hook::testing::screenRect(dpy, w);
      on.content = QRect(r.x, r.y, r.width, r.height);
      return on.content == popup.panel()->geometry() && settled(on);
    });
    return on;
  }
  static QJsonObject settingsWith(const QJsonArray& saved) {
    return {{"theme", "dark"}, {"popupWindowed", true}, {"popupWindowRect", saved}};
  }

  Display* dpy = nullptr;
  FakeBridge bridge;
};

TEST_F(PinnedRestore, ARectangleFromATallerScreenComesBackWithItsTitleBarOnTheScreen) {
  // Saved near the top of a 1366 × 768 screen: on this screen its content would start 260 pixels
  // above the top.
  bridge.reply("get_settings", settingsWith({700, 300, 420, 560}));
  kivomar::popup::PopupController popup;
  ASSERT_TRUE(popup.windowed());
  const OnScreen on = show(popup, [](const OnScreen& on) { return on.frame().top() == 0; });
  ASSERT_GT(on.decorations.top(), 0) << "openbox gave the pinned window no title bar";
  EXPECT_TRUE(kScreen.contains(on.frame())) << "frame " << on.frame().x() << "," << on.frame().y() << " "
                                            << on.frame().width() << "x" << on.frame().height();
  EXPECT_EQ(on.content.size(), QSize(420, 560)) << "shrunk although it fits";
  EXPECT_EQ(on.frame().top(), 0) << "moved further than needed";
  popup.closePanel();
}

TEST_F(PinnedRestore, ARectangleThatFitsComesBackWhereItWas) {
  bridge.reply("get_settings", settingsWith({100, 100, 420, 300}));
  kivomar::popup::PopupController popup;
  const QRect saved(100, 200, 420, 300);
  const OnScreen on = show(popup, [&](const OnScreen& on) { return on.content == saved; });
  EXPECT_EQ(on.content, saved);
  popup.closePanel();
}

}  // namespace

int main(int argc, char** argv) {
  return kivomar::testing::runOnX11Desktop(argc, argv, "1024x600", "popup restore test");
}
