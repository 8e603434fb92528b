// The frontmost application on X11: the root window's _NET_ACTIVE_WINDOW property, watched over a
// connection of our own (PropertyChangeMask on the root window, its socket on a QSocketNotifier),
// so the change arrives on the main thread whatever Qt platform the windows use; the names of the
// active window's program from its properties and its process's /proc entries.
#include <unistd.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "common/log.h"
#include "app/Frontmost.h"

namespace kivomar {

QString programNames(const QByteArray& wmClass, const QString& executable, const QString& process) {
  const QList<QByteArray> parts = wmClass.split('\0');
  const QByteArray instance = parts.value(0);
  const QByteArray windowClass = parts.size() >= 2 && !parts[1].isEmpty() ? parts[1] : instance;
  QStringList names;
  for (const QString& name : {QString::fromUtf8(windowClass), QString::fromUtf8(instance), executable, process}) {
    const QString lower = name.trimmed().toLower();
    if (!lower.isEmpty() && !names.contains(lower)) names << lower;
  }
  return names.join(QLatin1Char('\n'));
}

namespace {

constexpr std::string_view kFrontmostLog = "kivomar::app";

class X11FrontmostWatcher final : public QObject, public FrontmostWatcher {
 public:
  explicit X11FrontmostWatcher(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    int screen = 0;
    c_ = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screen);
    if (xcb_connection_has_error(c_)) {
      common::log::warn(kFrontmostLog, "the frontmost application cannot be watched: no X display");
      xcb_disconnect(c_);
      c_ = nullptr;
      return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      xcb_disconnect(c_);
      c_ = nullptr;
      return;
    }
    root_ = it.data->root;
    activeAtom_ = atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = atom("_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, &X11FrontmostWatcher::drain);
  }

  ~X11FrontmostWatcher() override {
    notifier_.reset();
    if (c_) xcb_disconnect(c_);
  }

  QString current() override {
    if (!c_) return {};
    const std::optional<xcb_window_t> active = activeWindow();
    return active ? namesOf(*active) : QString();
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  }

  // The bytes of a property, or none when the window or the property does not exist.
  std::optional<QByteArray> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, 1024), nullptr);
    if (!reply) return std::nullopt;
    std::optional<QByteArray> out;
    if (reply->type != XCB_ATOM_NONE) {
      out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                       xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return out;
  }

  std::optional<xcb_window_t> activeWindow() {
    const auto bytes = property(root_, activeAtom_, XCB_ATOM_WINDOW);
    if (!bytes || bytes->size() < static_cast<qsizetype>(sizeof(xcb_window_t))) return std::nullopt;
    xcb_window_t window = 0;
    std::memcpy(&window, bytes->constData(), sizeof window);
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    return window;
  }

  QString namesOf(xcb_window_t window) {
    const QByteArray wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).value_or(QByteArray());
    const std::optional<pid_t> pid = processOf(window);
    if (!pid) return programNames(wmClass);
    const QString dir = QStringLiteral("/proc/%1/").arg(*pid);
    // The program's file ("firefox-esr"; a replaced one is still named by its path), and the name
    // the process gives itself (a script's name, where the file is its interpreter).
    QString executable = QFileInfo(dir + QLatin1String("exe")).symLinkTarget();
    executable = QFileInfo(executable.remove(QLatin1String(" (deleted)"))).fileName();
    QFile comm(dir + QLatin1String("comm"));
    const QString process = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()) : QString();
    return programNames(wmClass, executable, process);
  }

  // The local process that owns `window` (_NET_WM_PID), unless the window names another machine.
  std::optional<pid_t> processOf(xcb_window_t window) {
    const auto pidBytes = property(window, pidAtom_, XCB_ATOM_CARDINAL);
    if (!pidBytes || pidBytes->size() != static_cast<qsizetype>(sizeof(uint32_t))) return std::nullopt;
    uint32_t pid = 0;
    std::memcpy(&pid, pidBytes->constData(), sizeof pid);
    if (pid == 0 || pid > static_cast<uint32_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
    const QByteArray machine = property(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING).value_or(QByteArray());
    if (!machine.isEmpty()) {
      char host[256] = {};
      if (::gethostname(host, sizeof host - 1) != 0 || QByteArray(machine).replace('\0', "") != QByteArray(host))
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
  }

  void drain() {
    if (!c_) return;
    bool changed = false;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
      if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(ev);
        if (notify->window == root_ && notify->atom == activeAtom_) changed = true;
      }
      std::free(ev);
    }
    if (xcb_connection_has_error(c_)) {
      common::log::warn(kFrontmostLog, "the X connection that watches the frontmost application broke");
      notifier_.reset();
      xcb_disconnect(c_);
      c_ = nullptr;
      return;
    }
    // A burst of changes reports the window active at its end, once.
    if (changed) notifyChanged(current());
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<FrontmostWatcher> makeX11FrontmostWatcher(const QString& display) {
  return std::make_unique<X11FrontmostWatcher>(display);
}

}  // namespace kivomar
