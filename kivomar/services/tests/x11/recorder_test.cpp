// The key recorder on a real X server with a window manager (a private Xvfb and openbox, started
// here) while another program holds a key grab of its own on Ctrl+Alt+K, as a desktop shortcut
// does: recording that key gets it (the recorder takes the whole keyboard while it records, and
// the other program hears nothing), registering it as a hot key then says that it is taken, and
// once the recording is over the other program has its key again.
//
// The test program has its own main: it starts the server and the window manager before the Qt
// application connects to them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

#include "ServiceFakes.h"
#include "services/Hotkey.h"
#include "services/HotkeyBackend.h"
#include "services/KeyRecorder.h"
#include "support/window_manager.h"
#include "testing/FakeBridge.h"
#include "testing/X11Desktop.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kivomar {
namespace {

using testing::FakeBridge;

// Keeps the Qt event loop turning while a helper waits for the window manager.
void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

// Another program: holds a passive grab of Ctrl+Alt+K on the root window, counts the presses it
// receives, and types through XTest.
class OtherProgram {
 public:
  OtherProgram() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    k_ = XKeysymToKeycode(dpy_, XK_k);
    XGrabKey(dpy_, k_, ControlMask | Mod1Mask, DefaultRootWindow(dpy_), True, GrabModeAsync, GrabModeAsync);
    XSync(dpy_, False);
  }
  ~OtherProgram() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  Display* display() const { return dpy_; }

  // Presses and releases Ctrl+Alt+K.
  void pressCtrlAltK() {
    const KeyCode ctrl = XKeysymToKeycode(dpy_, XK_Control_L), alt = XKeysymToKeycode(dpy_, XK_Alt_L);
    for (KeyCode c : {ctrl, alt, k_}) XTestFakeKeyEvent(dpy_, c, True, CurrentTime);
    for (KeyCode c : {k_, alt, ctrl}) XTestFakeKeyEvent(dpy_, c, False, CurrentTime);
    XSync(dpy_, False);
  }
  // The presses of K its grab has brought it so far.
  int presses() {
    XSync(dpy_, False);
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      if (e.type == KeyPress && e.xkey.keycode == k_) ++presses_;
    }
    return presses_;
  }

 private:
  Display* dpy_;
  KeyCode k_ = 0;
  int presses_ = 0;
};

TEST(KeyRecorderOnX11, AKeyAnotherProgramHoldsIsRecordedAndReportedTaken) {
  OtherProgram other;
  ASSERT_TRUE(other.ok());
  // The grab is the other program's: it gets the key while nobody records.
  other.pressCtrlAltK();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return other.presses() == 1; })) << "the other program's grab does not work";

  FakeBridge bridge;
  testing::answerKeyMethods(bridge);
  Hotkey::setBackend(makeX11HotkeyBackend());

  QWidget window;
  auto* recorder = new KeyRecorder(&window);
  recorder->setMode(KeyRecorder::Mode::Hotkey);
  recorder->setValue(QString());
  std::optional<std::optional<QString>> result;
  recorder->setOnResult([&](const std::optional<QString>& refusal) { result = refusal; });
  (new QVBoxLayout(&window))->addWidget(recorder);
  window.resize(320, 120);
  window.show();
  const auto w = static_cast<unsigned long>(window.windowHandle()->winId());
  ASSERT_TRUE(hook::testing::waitUntilManaged(other.display(), w, pump));
  ASSERT_TRUE(hook::testing::activate(other.display(), w, pump));
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return window.isActiveWindow(); }));

  recorder->click();
  ASSERT_TRUE(recorder->isRecording());
  other.pressCtrlAltK();
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return !recorder->isRecording(); })) << "the recorder never heard Ctrl+Alt+K";
  EXPECT_EQ(recorder->value(), "Ctrl+Alt+K");
  EXPECT_EQ(result, std::optional<std::optional<QString>>(std::optional<QString>()));
  EXPECT_EQ(other.presses(), 1) << "the other program took the key meanwhile";

  // Registered (as the wizard does at once and the settings at their save): taken, and said so.
  auto registered = Hotkey::search().set(recorder->value());
  ASSERT_FALSE(registered);
  EXPECT_EQ(failureText(registered.error()), "快捷鍵 Ctrl + Alt + K 已被其他程式使用,請換一組");

  // The recording is over: the keyboard is the desktop's again, and the key the other program's.
  other.pressCtrlAltK();
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return other.presses() == 2; })) << "the recorder kept the keyboard";

  // Escape ends a recording without a result, and lets the keyboard go.
  recorder->click();
  ASSERT_TRUE(recorder->isRecording());
  XTestFakeKeyEvent(other.display(), XKeysymToKeycode(other.display(), XK_Escape), True, CurrentTime);
  XTestFakeKeyEvent(other.display(), XKeysymToKeycode(other.display(), XK_Escape), False, CurrentTime);
  XSync(other.display(), False);
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return !recorder->isRecording(); }));
  other.pressCtrlAltK();
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return other.presses() == 3; })) << "Escape left the keyboard grabbed";

  // Another window made active (a click elsewhere) ends a recording too, and lets the keyboard go.
  const Window elsewhere = XCreateSimpleWindow(other.display(), DefaultRootWindow(other.display()), 600, 400, 200, 100,
                                               0, 0, WhitePixel(other.display(), DefaultScreen(other.display())));
  XMapWindow(other.display(), elsewhere);
  XSync(other.display(), False);
  ASSERT_TRUE(hook::testing::activate(other.display(), w, pump));
  recorder->click();
  ASSERT_TRUE(recorder->isRecording());
  ASSERT_TRUE(hook::testing::activate(other.display(), elsewhere, pump));
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return !recorder->isRecording(); })) << "still recording after the focus left";
  other.pressCtrlAltK();
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return other.presses() == 4; })) << "the keyboard stayed grabbed";
  XDestroyWindow(other.display(), elsewhere);

  Hotkey::setBackend(nullptr);
}

}  // namespace
}  // namespace kivomar

int main(int argc, char** argv) {
  return kivomar::testing::runOnX11Desktop(argc, argv, "1024x768", "key recorder x11 test");
}
