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
#include <QScrollBar>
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

#include "entry/EntryTextView.h"
#include "popup/GlyphButton.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "services/Hotkey.h"
#include "support/window_manager.h"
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

// Keeps the Qt event loop turning while a helper waits for the window manager.
void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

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

  // Asks the window manager to activate the reader, as a pager would for the user, and waits until
  // it is the active window.
  bool activate() { return hook::testing::activate(dpy_, window_, pump); }
  bool isActive() { return hook::testing::activeWindow(dpy_) == window_; }
  // Waits until the window manager manages `w` (a window of the popup, say).
  bool waitUntilManaged(Window w) { return hook::testing::waitUntilManaged(dpy_, w, pump); }
  bool waitUntilUnmanaged(Window w) { return hook::testing::waitUntilUnmanaged(dpy_, w, pump); }
  hook::testing::FrameExtents frameExtents(Window w) { return hook::testing::frameExtents(dpy_, w, pump); }
  // Where `w` is on the screen (the X server's root coordinates); with the decorations `e`, the
  // whole window.
  QRect screenRect(Window w, const hook::testing::FrameExtents& e = {}) {
    const hook::testing::ScreenRect r = hook::testing::screenRect(dpy_, w);
    return QRect(r.x, r.y, r.width, r.height).marginsAdded(QMargins(e.left, e.top, e.right, e.bottom));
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
  // Presses and releases one key (a keysym such as XK_Escape), with Shift when `shift`.
  void press(KeySym key, bool shift = false) {
    const KeyCode shiftCode = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, key), True, CurrentTime);
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, key), False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, False, CurrentTime);
    XSync(dpy_, False);
  }
  // Clicks the first button at a point of the screen.
  void click(QPoint at) {
    XTestFakeMotionEvent(dpy_, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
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

  // A lookup of 食べる (or of `entries`) read on `line`, the pointer in its middle.
  static QJsonObject lookupOn(const QRect& line, const QJsonArray& entries = {}) {
    const QJsonArray words = entries.isEmpty() ? QJsonArray{QJsonObject{{"expression", "食べる"}, {"reading", "たべる"}}} : entries;
    return {{"payload", QJsonObject{{"kind", "terms"}, {"result", QJsonObject{{"entries", words}}}}},
            {"x", line.center().x()},
            {"y", line.center().y()},
            {"lineRect", QJsonArray{line.x(), line.y(), line.width(), line.height()}}};
  }
  // Shows `event` and waits until the popup is on the screen where the window manager, managing
  // it, put it (Qt first hears the position inside the new frame).
  static bool show(kivomar::popup::PopupController& popup, Reader& reader, const QJsonObject& event) {
    popup.showLookup(event);
    const Window panel = static_cast<Window>(popup.panel()->winId());
    return spinUntil([&] { return popup.panel()->isVisible() && popup.panel()->windowHandle()->isExposed(); }) &&
           reader.waitUntilManaged(panel) &&
           spinUntil([&] { return popup.panel()->geometry() == reader.screenRect(panel); });
  }

  kivomar::testing::FakeBridge bridge;
  int hidden = 0;
};

TEST_F(PopupFocus, ShowingKeepsTheReadersFocusAndSearchModeTakesIt) {
  Reader reader;
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader.activate()) << "the window manager did not focus the reader";

  kivomar::popup::PopupController popup;
  // The window manager has acted on the new window before anything is looked at.
  ASSERT_TRUE(show(popup, reader, lookupOn(QRect(100, 110, 200, 20))));
  const Window panel = static_cast<Window>(popup.panel()->winId());
  EXPECT_TRUE(reader.isActive());
  EXPECT_EQ(reader.focus(), reader.window());
  EXPECT_FALSE(reader.acceptsInput(panel));
  EXPECT_TRUE(reader.above(panel));
  EXPECT_FALSE(popup.panel()->isActiveWindow());

  // On the screen, once the popup's pixels and its shape have reached it: rounded corners cut by
  // the window's shape, the dark background inside.
  const kivomar::Theme dark = kivomar::themeNamed("dark");
  QImage shot;
  auto drawn = [&] {
    const QColor corner = shot.pixelColor(shot.width() - 1, shot.height() - 1);
    return shot.pixelColor(5, 5).rgb() == dark.bg2.rgb() &&  // the toolbar
           shot.pixelColor(0, 0).rgb() != dark.bg2.rgb() &&  // its corner cut off
           shot.pixelColor(shot.width() - 40, shot.height() - 40).rgb() == dark.bg.rgb() &&
           corner.rgb() != dark.bg.rgb() && corner.rgb() != dark.border.rgb();
  };
  EXPECT_TRUE(spinUntil([&] {
    shot = popup.panel()->screen()->grabWindow(0, popup.panel()->x(), popup.panel()->y(), popup.panel()->width(),
                                               popup.panel()->height()).toImage();
    return drawn();
  })) << "the popup on the screen has no rounded corners, or not its colours";
  shot.save(kivomar::testing::x11OutputPath(QStringLiteral("popup-x11.png")));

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
  ASSERT_TRUE(reader.activate());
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
  const QRect screen = popup.panel()->screen()->geometry();
  for (const int top : {60, 230, 330, 400, 520, 700}) {
    const QRect line(100, top, 500, 22);
    ASSERT_TRUE(show(popup, reader, lookupOn(line))) << "line at " << top;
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
    ASSERT_TRUE(reader.waitUntilUnmanaged(static_cast<Window>(popup.panel()->winId())));
  }
}

// The popup's keys on the desktop. Shown beside a line while the reader keeps the keyboard, the
// popup takes Escape from every program: Escape hides it, and once it is hidden Escape reaches the
// reader again. A click into the entry gives the popup the keyboard: Down scrolls the entry, Tab
// moves to the toolbar's buttons with a focus mark and back to the entry with its own, and Escape
// hides it.
TEST_F(PopupFocus, KeysOfTheShownPopup) {
  kivomar::Hotkey::setBackend(kivomar::makeX11HotkeyBackend(qEnvironmentVariable("DISPLAY")));
  kivomar::popup::PopupController popup;
  kivomar::popup::popupKeys().holdEscape = [](bool hold) { kivomar::holdEscape(hold); };
  kivomar::setHotkeyActions({{}, {}, {}, [&] { popup.hidePopup(); }});
  struct Uninstall {
    ~Uninstall() {
      kivomar::popup::popupKeys() = {};
      kivomar::setHotkeyActions({});
    }
  } uninstall;

  Reader reader;
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader.activate());
  QJsonArray entries;
  for (int i = 0; i < 40; ++i) {
    entries.push_back(QJsonObject{{"expression", "食べる"}, {"reading", "たべる"},
                                  {"definitions", QJsonArray{QJsonObject{{"glossary", QJsonArray{"to eat", "to live on"}}}}}});
  }
  const QJsonObject event = lookupOn(QRect(100, 100, 500, 22), entries);

  ASSERT_TRUE(show(popup, reader, event));
  reader.keysReceived();
  const int keysBefore = reader.keysReceived();
  reader.press(XK_Escape);
  EXPECT_TRUE(spinUntil([&] { return !popup.panel()->isVisible(); })) << "Escape did not hide the popup";
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(reader.keysReceived(), keysBefore) << "the reader got the popup's Escape";
  reader.press(XK_Escape);
  EXPECT_TRUE(spinUntil([&] { return reader.keysReceived() == keysBefore + 1; })) << "Escape stayed taken";

  // A click into the entry: the popup has the keyboard.
  ASSERT_TRUE(show(popup, reader, event));
  kivomar::entry::EntryTextView* text = popup.text();
  reader.click(text->mapToGlobal(QPoint(text->width() / 2, text->height() / 2)));
  ASSERT_TRUE(spinUntil([&] { return reader.focus() == static_cast<Window>(popup.panel()->winId()) && popup.panel()->isActiveWindow(); }))
      << "the click did not give the popup the keyboard";
  ASSERT_TRUE(text->hasFocus());
  const int keysWithPopup = reader.keysReceived();
  EXPECT_EQ(text->verticalScrollBar()->value(), 0);
  reader.press(XK_Down);
  EXPECT_TRUE(spinUntil([&] { return text->verticalScrollBar()->value() == 48; }))
      << "Down scrolled to " << text->verticalScrollBar()->value();
  reader.press(XK_Next);
  EXPECT_TRUE(spinUntil([&] { return text->verticalScrollBar()->value() == 348; }));
  reader.press(XK_Up);
  EXPECT_TRUE(spinUntil([&] { return text->verticalScrollBar()->value() == 300; }));

  // Tab: the side-column button, then the next; Shift-Tab back and once more to the entry.
  const kivomar::Theme dark = kivomar::themeNamed("dark");
  auto marked = [&](QWidget* w) {
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y).rgb() == dark.accent.rgb()) return true;
      }
    }
    return false;
  };
  kivomar::popup::GlyphButton* side = popup.sideButton();
  EXPECT_FALSE(marked(side));
  reader.press(XK_Tab);
  ASSERT_TRUE(spinUntil([&] { return side->hasFocus(); })) << "Tab did not reach the first button";
  EXPECT_TRUE(marked(side)) << "the focused button shows no mark";
  reader.press(XK_Tab);
  ASSERT_TRUE(spinUntil([&] { return popup.windowButton()->hasFocus(); }));
  EXPECT_FALSE(marked(side));
  reader.press(XK_Tab, true);
  reader.press(XK_Tab, true);
  ASSERT_TRUE(spinUntil([&] { return text->hasFocus(); }));
  QImage shot = popup.panel()->grab().toImage();
  shot.save(kivomar::testing::x11OutputPath(QStringLiteral("popup-keys-entry-focus.png")));
  const QPoint markAt = text->geometry().topLeft() + QPoint(text->width() / 2, 1);
  EXPECT_EQ(shot.pixelColor(markAt).rgb(), dark.accent.rgb()) << "the entry shows no focus mark";
  reader.press(XK_Escape);
  EXPECT_TRUE(spinUntil([&] { return !popup.panel()->isVisible(); }));
  EXPECT_EQ(reader.keysReceived(), keysWithPopup);
}

// 固定 on a popup beside a line: the pinned window, the title bar openbox gives it included, takes
// the panel's place, so the line stays uncovered; the content moves down under the title bar, also
// when a move not made by the user comes before the frame is known.
// 彈出 gives the floating popup that whole place back.
TEST_F(PopupFocus, PinnedTheWholeWindowTakesThePanelsPlace) {
  Reader reader;
  ASSERT_TRUE(reader.ok());
  kivomar::popup::PopupController popup;
  const QRect line(100, 200, 500, 22);
  ASSERT_TRUE(show(popup, reader, lookupOn(line)));
  const QRect place = popup.panel()->geometry();
  ASSERT_FALSE(place.intersects(line));

  popup.windowTapped();
  ASSERT_TRUE(popup.windowed());
  // While openbox frames the window, Qt hears passing geometries (the frame's corner with the
  // content's size, say); one such move must not end the wait for the frame.
  popup.panel()->move(popup.panel()->pos() + QPoint(7, 9));
  const Window pinned = static_cast<Window>(popup.panel()->windowHandle()->winId());
  const hook::testing::FrameExtents extents = reader.frameExtents(pinned);
  ASSERT_GT(extents.top, 0) << "openbox gave the pinned window no title bar";
  QRect frame;
  EXPECT_TRUE(spinUntil([&] {
    frame = reader.screenRect(pinned, extents);
    return frame == place;
  })) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " instead of "
      << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
  EXPECT_FALSE(frame.intersects(line));
  // The X server may show the last place while openbox's answers to the earlier requests (the
  // guessed place, the move above) are still on their way to Qt, which for a moment takes the
  // window to be at one of those; the answer to the last request brings it back.
  QRect known;
  EXPECT_TRUE(spinUntil([&] {
    known = popup.panel()->frameGeometry();
    return known == place;
  })) << "Qt has the frame at " << known.x() << "," << known.y() << " " << known.width() << "x" << known.height();
  QImage shot = popup.panel()->screen()->grabWindow(0).toImage();
  QPainter mark(&shot);
  mark.setPen(QColor(255, 60, 60));
  mark.drawRect(line);
  mark.end();
  shot.save(kivomar::testing::x11OutputPath(QStringLiteral("popup-pinned.png")));

  // 彈出: the floating popup takes the whole window's place again.
  popup.windowTapped();
  ASSERT_FALSE(popup.windowed());
  EXPECT_TRUE(spinUntil([&] { return popup.panel()->geometry() == place; }))
      << "popup at " << popup.panel()->geometry().y() << " instead of " << place.y();
  popup.closePanel();
}

// 固定 and 彈出 with the search box open: the window is made anew for the other mode, yet the search
// mode, the keyboard (the typing goes on into the field) and the engine's idea that the popup shows
// all stay; the panel is never hidden on the way.
TEST_F(PopupFocus, PinningWithTheSearchBoxOpenKeepsSearchingAndTheKeyboard) {
  Reader reader;
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader.activate());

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
  ASSERT_TRUE(reader.activate());
  EXPECT_TRUE(spinUntil([&] { return !popup.panel()->isVisible(); }, 4000)) << "the popup stayed after the focus left";
  EXPECT_FALSE(popup.searching());
  EXPECT_EQ(hidden, 1);
}

}  // namespace

int main(int argc, char** argv) {
  return kivomar::testing::runOnX11Desktop(argc, argv, "1024x768", "popup focus test");
}
