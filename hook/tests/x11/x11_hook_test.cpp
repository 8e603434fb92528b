// The real hook against a private Xvfb, driven through XTest from a second client that also owns
// a focused test window (standing in for "another application").
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "hook/hook.h"
#include "support/xvfb.h"

namespace hook {

void PrintTo(const HookEvent& e, std::ostream* os) { *os << "{kind " << e.kind << ", " << e.x << ", " << e.y << "}"; }

namespace {

using namespace std::chrono_literals;

constexpr unsigned kShiftL = 50, kControlL = 37, kAltL = 64, kKeyJ = 44, kKeyK = 45;

class X11Env : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    // Apart from the numbers other tests' servers take: the last test stops this server and
    // starts a new one on the same number.
    server = testing::Xvfb::start_apart(&why);
    ASSERT_TRUE(server) << why;
    ::setenv("DISPLAY", server->display().c_str(), 1);
    events = std::make_shared<EventChannel>();
    auto started = hook::start(events, kDefaultTrigger);
    ASSERT_TRUE(started) << common::error_text(started.error());
    handle = *started;
    ASSERT_TRUE(handle.wait_applied(60s)) << "the hook never connected";
  }
  void TearDown() override { server.reset(); }

  std::unique_ptr<testing::Xvfb> server;
  std::shared_ptr<EventChannel> events;
  HookHandle handle;
};

X11Env* env = static_cast<X11Env*>(::testing::AddGlobalTestEnvironment(new X11Env));

// A second X client with a mapped, focused window that records its key events.
class Client {
 public:
  Client() {
    dpy_ = XOpenDisplay(env->server->display().c_str());
    if (!dpy_) return;
    int screen = DefaultScreen(dpy_);
    win_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 0, 0, 400, 300, 0, 0, 0);
    XSelectInput(dpy_, win_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(dpy_, win_);
    wait_for([](const XEvent& e) { return e.type == MapNotify; });
    XSetInputFocus(dpy_, win_, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
  }
  ~Client() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  void key(unsigned keycode, bool down) { XTestFakeKeyEvent(dpy_, keycode, down, CurrentTime); }
  void tap_key(unsigned keycode) {
    key(keycode, true);
    key(keycode, false);
  }
  void move_pointer(int x, int y) { XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime); }
  void click() {
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
  }
  void flush() { XSync(dpy_, False); }
  void fast_key_repeat() { XkbSetAutoRepeatRate(dpy_, XkbUseCoreKbd, 50, 20); }

  // Reads window events until one satisfies `pred` (true) or 10 s pass (false); every key event
  // read on the way is kept in `keys`.
  bool wait_for(const std::function<bool(const XEvent&)>& pred) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == KeyPress || e.type == KeyRelease) keys.push_back(e.xkey);
        if (pred(e)) return true;
      }
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      ::poll(&p, 1, 50);
    }
    return false;
  }
  bool wait_key_press(unsigned keycode) {
    return wait_for([&](const XEvent& e) { return e.type == KeyPress && e.xkey.keycode == keycode; });
  }
  bool saw_key(unsigned keycode) const {
    for (const auto& k : keys) {
      if (k.keycode == keycode) return true;
    }
    return false;
  }

  std::vector<XKeyEvent> keys;

 private:
  Display* dpy_ = nullptr;
  Window win_ = 0;
};

std::optional<HookEvent> next_event() { return env->events->recv_timeout(60s); }

TEST(X11Hook, ShiftTapGivesPressThenTapAndClicksAreReported) {
  Client client;
  ASSERT_TRUE(client.ok());
  client.move_pointer(200, 150);
  client.key(kShiftL, true);
  client.key(kShiftL, false);
  client.click();
  client.flush();
  EXPECT_EQ(next_event(), (HookEvent{kEventPress, 200, 150}));
  EXPECT_EQ(next_event(), (HookEvent{kEventTap, 200, 150}));
  EXPECT_EQ(next_event(), (HookEvent{kEventMouseDown, 200, 150}));
}

TEST(X11Hook, CtrlAltJIsSwallowedAndReportedAndPausingReleasesIt) {
  Client client;
  ASSERT_TRUE(client.ok());
  env->handle.set_trigger(Trigger{kModCtrl | kModAlt, 'J'});
  ASSERT_TRUE(env->handle.wait_applied(60s));
  client.move_pointer(300, 100);

  // J alone is an ordinary key: the window gets it.
  client.tap_key(kKeyJ);
  client.flush();
  ASSERT_TRUE(client.wait_for([](const XEvent& e) { return e.type == KeyRelease && e.xkey.keycode == kKeyJ; }));

  // Ctrl+Alt+J is the trigger: the window never sees the J, the hook reports press and tap.
  client.keys.clear();
  client.key(kControlL, true);
  client.key(kAltL, true);
  client.key(kKeyJ, true);
  client.key(kKeyJ, false);
  client.key(kAltL, false);
  client.key(kControlL, false);
  client.tap_key(kKeyK);
  client.flush();
  ASSERT_TRUE(client.wait_key_press(kKeyK));
  EXPECT_FALSE(client.saw_key(kKeyJ));
  EXPECT_TRUE(client.saw_key(kControlL));
  EXPECT_EQ(next_event(), (HookEvent{kEventPress, 300, 100}));
  EXPECT_EQ(next_event(), (HookEvent{kEventTap, 300, 100}));

  // Held long enough to auto-repeat: the repeats are swallowed too and the hold still gives one
  // press and one tap (the click after it is the next thing the hook reports).
  client.fast_key_repeat();
  client.keys.clear();
  client.key(kControlL, true);
  client.key(kAltL, true);
  client.key(kKeyJ, true);
  client.flush();
  std::this_thread::sleep_for(300ms);
  client.key(kKeyJ, false);
  client.key(kAltL, false);
  client.key(kControlL, false);
  client.click();
  client.tap_key(kKeyK);
  client.flush();
  ASSERT_TRUE(client.wait_key_press(kKeyK));
  EXPECT_FALSE(client.saw_key(kKeyJ));
  EXPECT_EQ(next_event(), (HookEvent{kEventPress, 300, 100}));
  EXPECT_EQ(next_event(), (HookEvent{kEventTap, 300, 100}));
  EXPECT_EQ(next_event(), (HookEvent{kEventMouseDown, 300, 100}));

  // Paused: the combination reaches the window and the hook stays silent (the click that
  // follows is the next thing it reports).
  env->handle.set_paused(true);
  ASSERT_TRUE(env->handle.wait_applied(60s));
  client.keys.clear();
  client.key(kControlL, true);
  client.key(kAltL, true);
  client.tap_key(kKeyJ);
  client.key(kAltL, false);
  client.key(kControlL, false);
  client.click();
  client.flush();
  EXPECT_TRUE(client.wait_key_press(kKeyJ));
  EXPECT_EQ(next_event(), (HookEvent{kEventMouseDown, 300, 100}));

  env->handle.set_paused(false);
  env->handle.set_trigger(kDefaultTrigger);
  ASSERT_TRUE(env->handle.wait_applied(60s));
}

TEST(X11Hook, StartsOncePerProcess) {
  auto again = hook::start(std::make_shared<EventChannel>(), kDefaultTrigger);
  ASSERT_FALSE(again);
  EXPECT_EQ(common::error_text(again.error()), "hook already started");
}

// Runs last: the server goes away and a new one comes up on the same display.
TEST(X11Hook, ReconnectsWhenTheDisplayComesBack) {
  const int number = std::stoi(env->server->display().substr(1));
  env->server.reset();
  std::string why;
  env->server = testing::Xvfb::start(&why, number);
  ASSERT_TRUE(env->server) << why;
  ASSERT_TRUE(env->handle.wait_applied(60s)) << "the hook did not reconnect";
  Client client;
  ASSERT_TRUE(client.ok());
  client.move_pointer(40, 50);
  client.key(kShiftL, true);
  client.key(kShiftL, false);
  client.flush();
  EXPECT_EQ(next_event(), (HookEvent{kEventPress, 40, 50}));
  EXPECT_EQ(next_event(), (HookEvent{kEventTap, 40, 50}));
}

}  // namespace
}  // namespace hook
