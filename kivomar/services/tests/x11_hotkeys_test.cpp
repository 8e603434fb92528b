// The hot keys on a private X server: registered through the real X11 service, fired by XTest key
// presses from a second client, refused when another client holds the combination.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ServiceFakes.h"
#include "services/Hotkey.h"
#include "support/xvfb.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"

// Xlib last: its macros (Status, Bool, None) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kivomar {
namespace {

using testing::FakeBridge;

// X11 keycodes (evdev + 8) of the keys pressed here.
constexpr unsigned kKeyControlL = 37, kKeyAltL = 64, kNumLock = 77, kKeyJ = 44, kKeyK = 45, kF5 = 71;

// Another X client: presses keys through XTest and may hold key grabs of its own.
class OtherClient {
 public:
  explicit OtherClient(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~OtherClient() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  void chord(std::initializer_list<unsigned> keys) {
    for (unsigned k : keys) XTestFakeKeyEvent(dpy_, k, True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) XTestFakeKeyEvent(dpy_, *it, False, CurrentTime);
    XSync(dpy_, False);
  }
  void grab(unsigned keycode, unsigned modifiers) {
    XGrabKey(dpy_, static_cast<int>(keycode), modifiers, DefaultRootWindow(dpy_), True, GrabModeAsync, GrabModeAsync);
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
};

class X11HotkeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    server = hook::testing::Xvfb::start(&why).release();
    if (!server) FAIL() << why;
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server);
    Hotkey::setBackend(makeX11HotkeyBackend(QString::fromStdString(server->display())));
    testing::answerKeyMethods(bridge);
    setHotkeyActions({[this] { events << "toggle"; }, [this] { events << "search"; }, {}});
  }
  void TearDown() override {
    setHotkeyActions({});
    Hotkey::setBackend(nullptr);
  }

  // Runs the event loop until `count` presses have arrived.
  bool pressesArrive(qsizetype count) {
    return FakeBridge::waitUntil([&] { return events.size() >= count; });
  }

  static hook::testing::Xvfb* server;
  FakeBridge bridge;
  QStringList events;
};

hook::testing::Xvfb* X11HotkeyTest::server = nullptr;

TEST_F(X11HotkeyTest, RegisteredKeysFireOnPressesWhateverTheLocks) {
  OtherClient other(server->display());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
  ASSERT_TRUE(Hotkey::toggle().set("F5"));

  other.chord({kKeyControlL, kKeyAltL, kKeyJ});
  ASSERT_TRUE(pressesArrive(1));
  other.chord({kF5});
  ASSERT_TRUE(pressesArrive(2));
  EXPECT_EQ(events, (QStringList{"search", "toggle"}));

  // J without its modifiers is no hot key.
  other.chord({kKeyJ});
  other.chord({kNumLock});  // Num Lock on
  other.chord({kKeyControlL, kKeyAltL, kKeyJ});
  ASSERT_TRUE(pressesArrive(3));
  other.chord({kNumLock});
  EXPECT_EQ(events, (QStringList{"search", "toggle", "search"}));

  // Released keys fire no more.
  ASSERT_TRUE(Hotkey::search().set(""));
  other.chord({kKeyControlL, kKeyAltL, kKeyJ});
  other.chord({kF5});
  ASSERT_TRUE(pressesArrive(4));
  EXPECT_EQ(events.last(), "toggle");
}

TEST_F(X11HotkeyTest, CombinationGrabbedByAnotherClientIsRefused) {
  OtherClient other(server->display());
  ASSERT_TRUE(other.ok());
  other.grab(kKeyK, ControlMask | Mod1Mask);
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));

  auto taken = Hotkey::search().set("Ctrl+Alt+K");
  ASSERT_FALSE(taken);
  EXPECT_EQ(failureText(taken.error()), "快捷鍵 Ctrl + Alt + K 已被其他程式使用,請換一組");
  EXPECT_EQ(Hotkey::search().keys(), "Ctrl+Alt+J");

  // One combination cannot serve both hot keys of the application either.
  auto twice = Hotkey::toggle().set("Ctrl+Alt+J");
  ASSERT_FALSE(twice);
  EXPECT_EQ(failureText(twice.error()), "快捷鍵 Ctrl + Alt + J 已經是 Kivomar 「查詢框」的快捷鍵,請換一組");

  // The previous key still works.
  other.chord({kKeyControlL, kKeyAltL, kKeyJ});
  ASSERT_TRUE(pressesArrive(1));
  EXPECT_EQ(events, QStringList{"search"});
}

// A lookup key another client has grabbed is named as taken; a free one is not, and its probe
// leaves no grab behind: the key can be registered afterwards.
TEST_F(X11HotkeyTest, ALookupKeyAnotherClientHoldsIsNamed) {
  OtherClient other(server->display());
  ASSERT_TRUE(other.ok());
  other.grab(kF5, 0);
  EXPECT_EQ(triggerKeyTaken("F5"), QString("查字按鍵 F5 已被其他程式使用,請換一個"));
  EXPECT_EQ(triggerKeyTaken("Ctrl+Alt+K"), std::nullopt);
  EXPECT_EQ(triggerKeyTaken("Ctrl+Alt"), std::nullopt);  // modifiers alone: no grab to ask about
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+K"));
  other.chord({kKeyControlL, kKeyAltL, kKeyK});
  ASSERT_TRUE(pressesArrive(1));
  EXPECT_EQ(events, QStringList{"search"});
}

TEST(X11HotkeyService, NoDisplayRefusesEveryKey) {
  auto backend = makeX11HotkeyBackend(QStringLiteral(":99999"));
  auto r = backend->registerHotkey(1, 3, kKeyJ);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HotkeyBackend::Refusal::Unavailable);
}

}  // namespace
}  // namespace kivomar
