// The popup on a real X server with a real window manager (a private Xvfb and openbox, started
// here): another program's window has the keyboard; a lookup shows the popup on top without taking
// the focus from it, so typing still reaches that window; search mode takes the focus and the
// typing goes into the search field; leaving it for another window or hiding it gives the focus
// back.
//
// The test program has its own main: it starts the server and the window manager before the Qt
// application connects to them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLocale>
#include <QThread>
#include <QThreadPool>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "testing/FakeBridge.h"
#include "testing/TestSeams.h"
#include "testing/X11Desktop.h"
#include "toolkit/Fonts.h"
#include "toolkit/Theme.h"
#include "toolkit/ThemedView.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {



// Runs the Qt event loop until `done` or `ms` of real time.
bool spinUntil(const std::function<bool()>& done, int ms = kivomar::testing::FakeBridge::kPatienceMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Another program on the display: an ordinary window that records the keys it receives, plus the
// window manager's view of who has the focus.
class Reader {
 public:
  Reader() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    const int screen = DefaultScreen(dpy_);
    window_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 50, 50, 600, 400, 0, 0, WhitePixel(dpy_, screen));
    XSelectInput(dpy_, window_, KeyPressMask | FocusChangeMask | StructureNotifyMask);
    XStoreName(dpy_, window_, "reader");
    XMapWindow(dpy_, window_);
    XSync(dpy_, False);
  }
  ~Reader() {
    if (!dpy_) return;
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  Window window() const { return window_; }

  // Asks the window manager to activate the reader, as a pager would for the user.
  void activate() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy_, False);
  }

  // The window manager's active window (_NET_ACTIVE_WINDOW), or 0.
  Window activeWindow() {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Window out = 0;
    if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && n == 1) {
      out = *reinterpret_cast<Window*>(data);
    }
    if (data) XFree(data);
    return out;
  }
  // The X server's focus window.
  Window focus() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    return w;
  }
  // Whether the window's WM_HINTS let the window manager give it the focus.
  bool acceptsInput(Window w) {
    XWMHints* hints = XGetWMHints(dpy_, w);
    const bool input = !hints || !(hints->flags & InputHint) || hints->input;
    if (hints) XFree(hints);
    return input;
  }
  // Whether the window asks to stay above the others.
  bool above(Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    const Atom aboveAtom = XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False);
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type, &format,
                           &n, &after, &data) == Success && data) {
      for (unsigned long i = 0; i < n; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == aboveAtom;
    }
    if (data) XFree(data);
    return found;
  }

  // Types `text` (lower-case letters) through XTest, to whichever window has the focus.
  void type(const char* text) {
    for (const char* c = text; *c; ++c) {
      const KeyCode code = XKeysymToKeycode(dpy_, XStringToKeysym(std::string(1, *c).c_str()));
      XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
      XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    }
    XSync(dpy_, False);
  }
  // The number of key presses the reader has received so far.
  int keysReceived() {
    XEvent e;
    while (XCheckWindowEvent(dpy_, window_, KeyPressMask, &e)) ++keys_;
    return keys_;
  }
  void sync() { XSync(dpy_, False); }

 private:
  Display* dpy_;
  Window window_ = 0;
  int keys_ = 0;
};

class PopupFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge.reply("get_settings", QJsonObject{{"theme", "dark"}});
    bridge.reply("app_version", "1.0.103");
    bridge.reply("sidebar_words", QJsonObject{{"items", QJsonArray{}}});
    bridge.reply("set_searching", QJsonValue());
    bridge.reply("search", QJsonObject{{"kind", "search"}, {"query", ""}});
    bridge.reply("complete", QJsonArray{});
    kivomar::popup::popupEngine() = {[this] { ++hidden; }, [](double, double, double, double) {}};
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    kivomar::popup::popupEngine() = {};
  }

  kivomar::testing::FakeBridge bridge;
  int hidden = 0;
};

TEST_F(PopupFocus, ShowingKeepsTheReadersFocusAndSearchModeTakesIt) {
  Reader reader;
  ASSERT_TRUE(reader.ok());
  reader.activate();
  ASSERT_TRUE(spinUntil([&] { return reader.activeWindow() == reader.window(); })) << "the window manager did not focus the reader";

  kivomar::popup::PopupController popup;
  const QJsonObject payload{{"kind", "terms"},
                            {"result", QJsonObject{{"entries", QJsonArray{QJsonObject{{"expression", "食べる"}, {"reading", "たべる"}}}}}}};
  popup.showLookup({{"payload", payload}, {"x", 120}, {"y", 120}, {"lineRect", QJsonArray{100, 110, 200, 20}}});
  const Window panel = static_cast<Window>(popup.panel()->winId());
  ASSERT_TRUE(spinUntil([&] { return popup.panel()->isVisible() && popup.panel()->windowHandle()->isExposed(); }));
  // Give the window manager time to act on the new window before looking.
  spinUntil([] { return false; }, 400);
  EXPECT_EQ(reader.activeWindow(), reader.window());
  EXPECT_EQ(reader.focus(), reader.window());
  EXPECT_FALSE(reader.acceptsInput(panel));
  EXPECT_TRUE(reader.above(panel));
  EXPECT_FALSE(popup.panel()->isActiveWindow());

  // On the screen: rounded corners cut by the window's shape, the dark background inside.
  const QImage shot = popup.panel()->screen()->grabWindow(0, popup.panel()->x(), popup.panel()->y(), popup.panel()->width(),
                                                          popup.panel()->height()).toImage();
  shot.save(kivomar::testing::x11OutputPath(QStringLiteral("popup-x11.png")));
  const kivomar::Theme dark = kivomar::themeNamed("dark");
  EXPECT_EQ(shot.pixelColor(5, 5).rgb(), dark.bg2.rgb());  // the toolbar
  EXPECT_NE(shot.pixelColor(0, 0).rgb(), dark.bg2.rgb());  // its corner cut off
  EXPECT_EQ(shot.pixelColor(shot.width() - 40, shot.height() - 40).rgb(), dark.bg.rgb());
  for (const QColor& c : {dark.bg, dark.border}) EXPECT_NE(shot.pixelColor(shot.width() - 1, shot.height() - 1).rgb(), c.rgb());

  // Typing still reaches the reader.
  reader.type("ab");
  EXPECT_TRUE(spinUntil([&] { return reader.keysReceived() == 2; }));

  // Search mode: the popup takes the focus and the typing lands in its field.
  popup.openSearchMode();
  ASSERT_TRUE(spinUntil([&] { return popup.panel()->isActiveWindow(); })) << "search mode did not get the focus";
  EXPECT_TRUE(reader.acceptsInput(panel));
  // Qt may call the panel active before the server has moved the keyboard focus: type only then.
  ASSERT_TRUE(spinUntil([&] { return reader.focus() == panel; })) << "the keyboard focus stayed away from the popup";
  reader.type("neko");
  EXPECT_TRUE(spinUntil([&] { return popup.field()->text() == "neko"; })) << popup.field()->text().toStdString();
  EXPECT_EQ(reader.keysReceived(), 2);

  // Another window activated while searching: the search box closes and the reader types again.
  reader.activate();
  EXPECT_TRUE(spinUntil([&] { return !popup.panel()->isVisible(); })) << "the popup stayed after the focus left";
  EXPECT_FALSE(popup.searching());
  EXPECT_EQ(hidden, 1);
  EXPECT_TRUE(spinUntil([&] { return reader.focus() == reader.window(); }));
  reader.type("c");
  EXPECT_TRUE(spinUntil([&] { return reader.keysReceived() == 3; }));

  // The search hot key with the popup hidden: it comes up with the last query selected and takes
  // the typing; hidden, it gives the keyboard back.
  popup.openSearchMode();
  ASSERT_TRUE(spinUntil([&] { return popup.panel()->isActiveWindow(); })) << "search mode did not get the focus";
  ASSERT_TRUE(spinUntil([&] { return reader.focus() == panel; })) << "the keyboard focus stayed away from the popup";
  reader.type("x");
  EXPECT_TRUE(spinUntil([&] { return popup.field()->text() == "x"; })) << popup.field()->text().toStdString();
  popup.hidePopup();
  EXPECT_EQ(hidden, 2);
  EXPECT_TRUE(spinUntil([&] { return reader.focus() == reader.window(); }));
  reader.type("d");
  EXPECT_TRUE(spinUntil([&] { return reader.keysReceived() == 4; }));
}

// On the desktop (a 1024 × 768 screen managed by openbox): lookups on lines from the top of the
// screen to its bottom. The window manager keeps the popup where it was placed, and the line the
// reader points at stays visible on the screen beside it; each screen is kept as an image.
TEST_F(PopupFocus, PlacedOnTheDesktopItNeverHidesTheLine) {
  Reader reader;
  ASSERT_TRUE(reader.ok());
  kivomar::popup::PopupController popup;
  const QJsonObject payload{{"kind", "terms"},
                            {"result", QJsonObject{{"entries", QJsonArray{QJsonObject{{"expression", "食べる"}, {"reading", "たべる"}}}}}}};
  const QRect screen = popup.panel()->screen()->geometry();
  for (const int top : {60, 230, 330, 400, 520, 700}) {
    const QRect line(100, top, 500, 22);
    popup.showLookup({{"payload", payload}, {"x", 300}, {"y", top + 11}, {"lineRect", QJsonArray{line.x(), line.y(), line.width(), line.height()}}});
    ASSERT_TRUE(spinUntil([&] { return popup.panel()->isVisible() && popup.panel()->windowHandle()->isExposed(); }));
    spinUntil([] { return false; }, 300);
    const QRect placed = popup.panel()->geometry();
    EXPECT_FALSE(placed.intersects(line)) << "line at " << top << ": popup " << placed.y() << "+" << placed.height();
    EXPECT_TRUE(screen.contains(placed)) << "line at " << top;
    EXPECT_GE(placed.height(), 180) << "line at " << top;
    // What the screen shows: the line's rows are not the popup's.
    QImage shot = popup.panel()->screen()->grabWindow(0).toImage();
    const kivomar::Theme dark = kivomar::themeNamed("dark");
    int popupRowsOnLine = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) popupRowsOnLine += shot.pixelColor(placed.center().x(), y).rgb() == dark.bg.rgb();
    EXPECT_EQ(popupRowsOnLine, 0) << "line at " << top;
    QPainter mark(&shot);
    mark.setPen(QColor(255, 60, 60));
    mark.drawRect(line);
    mark.end();
    shot.save(kivomar::testing::x11OutputPath(QStringLiteral("popup-placement-%1.png").arg(top)));
    popup.hidePopup();
  }
}

// 固定 and 彈出 with the search box open: the window is made anew for the other mode, yet the search
// mode, the keyboard (the typing goes on into the field) and the engine's idea that the popup shows
// all stay; the panel is never hidden on the way.
TEST_F(PopupFocus, PinningWithTheSearchBoxOpenKeepsSearchingAndTheKeyboard) {
  Reader reader;
  ASSERT_TRUE(reader.ok());
  reader.activate();
  ASSERT_TRUE(spinUntil([&] { return reader.activeWindow() == reader.window(); }));

  kivomar::popup::PopupController popup;
  popup.openSearchMode();
  ASSERT_TRUE(spinUntil([&] { return reader.focus() == static_cast<Window>(popup.panel()->winId()); }))
      << "search mode did not get the keyboard";
  reader.type("ne");
  ASSERT_TRUE(spinUntil([&] { return popup.field()->text() == "ne"; })) << popup.field()->text().toStdString();

  const char* more[] = {"k", "o"};
  for (int round = 0; round < 2; ++round) {
    const bool pinned = round == 0;
    popup.windowTapped();
    EXPECT_EQ(popup.windowed(), pinned);
    // Long enough for the window manager, the application's state and the settling to pass.
    bool stayed = true;
    spinUntil([&] {
      stayed = stayed && popup.panel()->isVisible();
      return false;
    }, 1600);
    EXPECT_TRUE(stayed) << (pinned ? "固定" : "彈出") << ": the panel was hidden";
    EXPECT_TRUE(popup.searching()) << (pinned ? "固定" : "彈出");
    EXPECT_TRUE(popup.searchBar()->isVisible());
    // The native window of the new mode (the widget's own id may still name the old one).
    const Window panel = static_cast<Window>(popup.panel()->windowHandle()->winId());
    ASSERT_TRUE(spinUntil([&] { return reader.focus() == panel; })) << (pinned ? "固定" : "彈出") << ": the keyboard went elsewhere";
    EXPECT_TRUE(popup.field()->hasFocus()) << (pinned ? "固定" : "彈出");
    reader.type(more[round]);
    EXPECT_TRUE(spinUntil([&] { return popup.field()->text() == (pinned ? "nek" : "neko"); }))
        << popup.field()->text().toStdString();
  }
  EXPECT_EQ(hidden, 0) << "the engine was told the popup was hidden";
  EXPECT_EQ(bridge.callsOf("set_searching").last().params, (QJsonObject{{"on", true}}));
  EXPECT_EQ(reader.keysReceived(), 0);

  // Leaving for another window still closes the search box once the window has settled.
  reader.activate();
  EXPECT_TRUE(spinUntil([&] { return !popup.panel()->isVisible(); }, 4000)) << "the popup stayed after the focus left";
  EXPECT_FALSE(popup.searching());
  EXPECT_EQ(hidden, 1);
}

}  // namespace

int main(int argc, char** argv) {
  return kivomar::testing::runOnX11Desktop(argc, argv, "1024x768", "popup focus test");
}
