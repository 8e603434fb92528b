// What the application asks of the desktop, against real services: the frontmost application on a
// private X server whose active window a second client switches as a window manager does, and
// notices and the accessibility switch on the test session's private D-Bus bus with a fake
// notification server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QObject>
#include <QVariantMap>

#include <cstring>
#include <memory>
#include <string>

#include "app/DesktopBus.h"
#include "app/Frontmost.h"
#include "support/xvfb.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"

// Xlib last: its macros (Status, Bool, None) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kivomar {
namespace {

using testing::FakeBridge;

TEST(Frontmost, ProgramNamesFromWmClassAndProcess) {
  struct Case {
    QByteArray wmClass;
    QString executable, process, names;
  };
  const QList<Case> cases{
      {QByteArray("Navigator\0Firefox-esr\0", 22), "firefox-esr", "firefox-esr\n", "firefox-esr\nnavigator"},
      {QByteArray("gedit\0Gedit", 11), "", "", "gedit"},
      {QByteArray("xterm\0", 6), "", "", "xterm"},  // one string only
      {QByteArray("solo"), "", "", "solo"},
      {QByteArray("\0Kivomar\0", 9), "kivomar", "", "kivomar"},
      {QByteArray("meld\0Meld\0", 10), "python3.11", "meld", "meld\npython3.11"},  // a script
      {QByteArray("sun-awt-X11-XFramePeer\0jetbrains-idea\0", 38), "java", "java",
       "jetbrains-idea\nsun-awt-x11-xframepeer\njava"},
      {QByteArray(), "", "", ""},
      {QByteArray(), "hl_linux", "hl_linux", "hl_linux"},  // a window without WM_CLASS
      {QByteArray("名前\0アプリ\0"), "", "", "名前"},  // (QByteArray of a literal stops at the first NUL)
  };
  for (const Case& c : cases) EXPECT_EQ(programNames(c.wmClass, c.executable, c.process), c.names) << c.wmClass.toStdString();
}

// A second X client acting as the window manager: makes windows and names the active one.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~WindowManager() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  // A window with WM_CLASS (`length` bytes of `wmClass`), and with `pid` as its _NET_WM_PID and
  // `machine` as its WM_CLIENT_MACHINE when given.
  Window window(const char* wmClass, int length, long pid = 0, const char* machine = nullptr) {
    Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    if (length > 0) {
      XChangeProperty(dpy_, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(wmClass), length);
    }
    if (pid > 0) {
      XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (machine) {
      XChangeProperty(dpy_, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(machine), static_cast<int>(std::strlen(machine)));
    }
    XSync(dpy_, False);
    return w;
  }
  void activate(Window w) {
    const Atom active = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    const unsigned long value = w;
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
};

TEST(Frontmost, FollowsTheActiveWindowOnX11) {
  std::string why;
  auto server = hook::testing::Xvfb::start(&why);
  ASSERT_TRUE(server) << why;
  WindowManager wm(server->display());
  ASSERT_TRUE(wm.ok());

  auto watcher = makeX11FrontmostWatcher(QString::fromStdString(server->display()));
  QStringList reported;
  watcher->setHandler([&](const QString& name) { reported << name; });
  EXPECT_EQ(watcher->current(), "") << "no window manager: nothing in front";

  const Window browser = wm.window("Navigator\0Firefox-esr\0", 22);
  const Window bare = wm.window("", 0);
  wm.activate(browser);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return reported.size() == 1; }));
  EXPECT_EQ(reported.last(), "firefox-esr\nnavigator");
  EXPECT_EQ(watcher->current(), "firefox-esr\nnavigator");

  // A window without WM_CLASS, and no active window at all, are reported as "".
  wm.activate(bare);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return reported.size() == 2; }));
  EXPECT_EQ(reported.last(), "");
  wm.activate(browser);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return reported.size() == 3; }));
  wm.activate(0);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return reported.size() == 4; }));
  EXPECT_EQ(reported, (QStringList{"firefox-esr\nnavigator", "", "firefox-esr\nnavigator", ""}));

  // A window of this process: also the name of the program it runs. Of another machine (its
  // process number means nothing here): the window's own names only.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const Window local = wm.window("Navigator\0Firefox-esr\0", 22, getpid(), host);
  const Window remote = wm.window("Navigator\0Firefox-esr\0", 22, getpid(), "elsewhere.example");
  wm.activate(local);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return reported.size() == 5; }));
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
  EXPECT_TRUE(reported.last().startsWith("firefox-esr\nnavigator\n" + program)) << reported.last().toStdString();
  wm.activate(remote);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return reported.size() == 6; }));
  EXPECT_EQ(reported.last(), "firefox-esr\nnavigator");

  // Without a display nothing is in front and nothing is reported.
  auto none = makeX11FrontmostWatcher(QStringLiteral(":65000"));
  EXPECT_EQ(none->current(), "");
}

// A notification server and the accessibility status, as the desktop provides them.
class FakeDesktop : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList notices;

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout) {
    notices << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(app)
                   .arg(replaces)
                   .arg(icon, summary, body)
                   .arg(actions.size())
                   .arg(hints.size())
                   .arg(timeout);
    return static_cast<uint>(notices.size());
  }
};

// The accessibility bus's status object (QtDBus answers the Properties calls from the property).
class FakeAccessibilityStatus : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
  Q_PROPERTY(bool IsEnabled READ isEnabled WRITE setEnabled)

 public:
  bool isEnabled() const { return enabled; }
  void setEnabled(bool on) {
    enabled = on;
    ++sets;
  }
  bool enabled = false;
  int sets = 0;
};

// The session's own bus. CTest runs every test in scripts/test-session, whose bus is private and
// configured without service folders: a notification server installed on the machine (dunst,
// xfce4-notifyd, ...) cannot be started by a notice sent on it.
QString privateSessionBus() {
  if (qEnvironmentVariableIsEmpty("KIVOMAR_TEST_SESSION")) return {};
  return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

TEST(DesktopBus, NoticesAndTheAccessibilitySwitch) {
  const QString address = privateSessionBus();
  ASSERT_FALSE(address.isEmpty()) << "run this test in scripts/test-session (CTest does): it needs a private session bus";
  QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
  QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("kivomar"));
  ASSERT_TRUE(server.isConnected() && client.isConnected());
  const QDBusReply<QStringList> activatable = client.interface()->activatableServiceNames();
  ASSERT_TRUE(activatable.isValid());
  EXPECT_EQ(activatable.value(), QStringList{QStringLiteral("org.freedesktop.DBus")}) << "the bus can start services";

  // Without a notification server nothing happens (and nothing waits). The bus handles one
  // connection's messages in order: once it has answered a later call, the notice is gone.
  postNotice(QStringLiteral("Kivomar"), QStringLiteral("lost"), client);
  ASSERT_FALSE(client.interface()->isServiceRegistered(QLatin1String(kNoticeService)).value());

  FakeDesktop desktop;
  FakeAccessibilityStatus a11y;
  ASSERT_TRUE(server.registerObject(QLatin1String(kNoticePath), &desktop, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(QLatin1String(kNoticeService)));
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/a11y/bus"), &a11y, QDBusConnection::ExportAllProperties));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.a11y.Bus")));

  postNotice(QStringLiteral("Kivomar 有新版本"), QStringLiteral("v1.0.104 可用。開啟設定即可一鍵安裝。"), client);
  postNotice(QStringLiteral("Kivomar"), QString(), client);
  switchAccessibilityOn(client);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return desktop.notices.size() == 2 && a11y.sets == 1; }));
  EXPECT_EQ(desktop.notices, (QStringList{"Kivomar|0|kivomar|Kivomar 有新版本|v1.0.104 可用。開啟設定即可一鍵安裝。|0|0|-1",
                                          "Kivomar|0|kivomar|Kivomar||0|0|-1"}));
  EXPECT_TRUE(a11y.enabled);

  QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
  QDBusConnection::disconnectFromBus(QStringLiteral("kivomar"));
}

}  // namespace
}  // namespace kivomar

// The meta-object code after Xlib: its macros must not reach it.
#undef Bool
#undef Status
#undef None
#undef Unsorted
#include "desktop_test.moc"
