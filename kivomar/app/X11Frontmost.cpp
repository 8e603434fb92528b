// The frontmost application on X11: the root window's _NET_ACTIVE_WINDOW property, watched over a
// connection of our own (PropertyChangeMask on the root window, its socket on a QSocketNotifier),
// so the change arrives on the main thread whatever Qt platform the windows use.
#include <xcb/xcb.h>

#include <QObject>
#include <QSocketNotifier>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/log.h"
#include "app/Frontmost.h"

namespace kivomar {

QString wmClassName(const QByteArray& wmClass) {
  const QList<QByteArray> parts = wmClass.split('\0');
  QByteArray name;
  if (parts.size() >= 2 && !parts[1].isEmpty()) {
    name = parts[1];
  } else if (!parts.isEmpty()) {
    name = parts[0];
  }
  return QString::fromUtf8(name).toLower();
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
    return active ? classOf(*active) : QString();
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

  QString classOf(xcb_window_t window) {
    const auto bytes = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    return bytes ? wmClassName(*bytes) : QString();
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
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<FrontmostWatcher> makeX11FrontmostWatcher(const QString& display) {
  return std::make_unique<X11FrontmostWatcher>(display);
}

}  // namespace kivomar
