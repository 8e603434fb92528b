// Global hot keys on X11: passive key grabs on the root window over a connection of our own.
//
// Why a connection of its own rather than Qt's: the grabs then work whatever Qt platform the windows
// use, the grab requests are checked one by one (xcb_request_check waits for the server's answer,
// so a BadAccess is known before `registerHotkey` returns) without touching the error handling of
// Qt's connection, and tests can run it against a private X server while the windows stay
// offscreen. The connection's socket is watched by a QSocketNotifier on the main thread, so presses
// are handled there.
#include <xcb/xcb.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/log.h"
#include "hook/keys.h"
#include "hook/x11_keyboard.h"
#include "services/HotkeyBackend.h"

namespace kivomar {
namespace {

constexpr std::string_view kBackendLog = "kivomar::hotkeys";

constexpr uint8_t kBadAccess = 10;

class X11HotkeyBackend final : public QObject, public HotkeyBackend {
 public:
  explicit X11HotkeyBackend(QString display) : display_(std::move(display)) {}
  ~X11HotkeyBackend() override { closeConnection(); }

  std::expected<Handle, Refusal> registerHotkey(uint32_t id, uint32_t mods, uint32_t keycode) override;
  void unregisterHotkey(Handle handle) override;

 private:
  struct Grab {
    Handle handle;
    uint32_t id;
    uint8_t keycode;
    uint32_t mods;
    uint16_t mask;  // the X modifier mask of `mods` under the current modifier mapping
  };

  std::optional<QString> ensureConnected();
  void closeConnection();
  // Grabs every lock variant of the combination; on any error none is kept and the error code is
  // returned.
  uint8_t grab(uint8_t keycode, uint16_t mask);
  void ungrab(uint8_t keycode, uint16_t mask);
  void drain();
  void handle(xcb_generic_event_t* ev);
  void scheduleDrain() { QMetaObject::invokeMethod(this, &X11HotkeyBackend::drain, Qt::QueuedConnection); }

  QString display_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  hook::X11Keyboard keyboard_;
  std::vector<Grab> grabs_;
  Handle nextHandle_ = 1;
  // The last key release: an auto-repeated key arrives as a release and a press with the same
  // server time, and that press is not a new press.
  std::optional<std::pair<uint8_t, xcb_timestamp_t>> lastRelease_;
};

std::optional<QString> X11HotkeyBackend::ensureConnected() {
  if (c_ && !xcb_connection_has_error(c_)) return std::nullopt;
  closeConnection();
  const QByteArray name = display_.toLocal8Bit();
  int screen = 0;
  c_ = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screen);
  if (int err = xcb_connection_has_error(c_)) {
    xcb_disconnect(c_);
    c_ = nullptr;
    const QString shown = display_.isEmpty() ? QString::fromLocal8Bit(qgetenv("DISPLAY")) : display_;
    return QStringLiteral("cannot open the X display \"%1\" (connection error %2)").arg(shown).arg(err);
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    closeConnection();
    return QStringLiteral("the X display has no screen %1").arg(screen);
  }
  root_ = it.data->root;
  keyboard_ = hook::X11Keyboard::read(c_);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, &X11HotkeyBackend::drain);
  return std::nullopt;
}

void X11HotkeyBackend::closeConnection() {
  notifier_.reset();
  grabs_.clear();
  lastRelease_.reset();
  if (c_) xcb_disconnect(c_);
  c_ = nullptr;
}

uint8_t X11HotkeyBackend::grab(uint8_t keycode, uint16_t mask) {
  std::array<xcb_void_cookie_t, 4> cookies;
  const auto variants = keyboard_.lock_variants();
  for (size_t i = 0; i < variants.size(); ++i) {
    cookies[i] = xcb_grab_key_checked(c_, 0, root_, mask | variants[i], keycode, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC);
  }
  uint8_t failure = 0;
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* err = xcb_request_check(c_, cookie)) {
      if (failure == 0) failure = err->error_code;
      std::free(err);
    }
  }
  if (failure != 0) ungrab(keycode, mask);
  return failure;
}

void X11HotkeyBackend::ungrab(uint8_t keycode, uint16_t mask) {
  // A client's ungrab only ever releases its own grabs.
  for (uint16_t v : keyboard_.lock_variants()) xcb_ungrab_key(c_, keycode, root_, mask | v);
  xcb_flush(c_);
}

std::expected<HotkeyBackend::Handle, HotkeyBackend::Refusal> X11HotkeyBackend::registerHotkey(uint32_t id,
                                                                                               uint32_t mods,
                                                                                               uint32_t keycode) {
  if (auto failure = ensureConnected()) return std::unexpected(Refusal{Refusal::Unavailable, *failure});
  if (keycode > 255) return std::unexpected(Refusal{Refusal::Taken, QStringLiteral("keycode %1 out of range").arg(keycode)});
  const auto kc = static_cast<uint8_t>(keycode);
  const uint16_t mask = keyboard_.mask_of(mods);
  // Grabbing again what this connection already holds would silently share one grab between two
  // hot keys; the combination belongs to the hot key that holds it.
  for (const Grab& g : grabs_) {
    if (g.keycode == kc && g.mask == mask) {
      return std::unexpected(Refusal{Refusal::HeldByOwn, QStringLiteral("already a hot key of this application"), g.id});
    }
  }
  const uint8_t failure = grab(kc, mask);
  scheduleDrain();
  if (failure != 0) {
    const QString why = failure == kBadAccess ? QStringLiteral("grabbed by another X client")
                                              : QStringLiteral("X error %1").arg(failure);
    return std::unexpected(Refusal{Refusal::Taken, why});
  }
  grabs_.push_back(Grab{nextHandle_, id, kc, mods, mask});
  return nextHandle_++;
}

void X11HotkeyBackend::unregisterHotkey(Handle handle) {
  for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
    if (it->handle != handle) continue;
    if (c_ && !xcb_connection_has_error(c_)) ungrab(it->keycode, it->mask);
    grabs_.erase(it);
    return;
  }
}

void X11HotkeyBackend::drain() {
  if (!c_) return;
  while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
    handle(ev);
    std::free(ev);
    if (!c_) return;
  }
  if (int err = xcb_connection_has_error(c_)) {
    // The grabs went with the connection; the next registration connects again.
    common::log::warn(kBackendLog, "the X connection of the hot keys broke (error {}); hot keys are off", err);
    closeConnection();
  }
}

void X11HotkeyBackend::handle(xcb_generic_event_t* ev) {
  const uint8_t type = ev->response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) {
    // The modifier keys may sit on other bits now: grab every hot key again under the new masks.
    std::vector<Grab> old = grabs_;
    for (const Grab& g : old) ungrab(g.keycode, g.mask);
    grabs_.clear();
    keyboard_ = hook::X11Keyboard::read(c_);
    for (Grab g : old) {
      g.mask = keyboard_.mask_of(g.mods);
      if (grab(g.keycode, g.mask) == 0) {
        grabs_.push_back(g);
      } else {
        common::log::warn(kBackendLog, "hot key {} lost after a keyboard mapping change", g.id);
      }
    }
    return;
  }
  if (type == XCB_KEY_RELEASE) {
    auto* key = reinterpret_cast<xcb_key_release_event_t*>(ev);
    lastRelease_ = std::pair{key->detail, key->time};
    return;
  }
  if (type != XCB_KEY_PRESS) return;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
  const bool repeat = lastRelease_ && lastRelease_->first == key->detail && lastRelease_->second == key->time;
  lastRelease_.reset();
  if (repeat) return;
  const uint16_t relevant = keyboard_.mask_of(hook::kAllMods);
  const uint16_t state = key->state & relevant;
  for (const Grab& g : grabs_) {
    if (g.keycode == key->detail && g.mask == state) {
      // Handled once the event has been read, so the handler may change the hot keys freely.
      QMetaObject::invokeMethod(this, [this, id = g.id] { notifyPressed(id); }, Qt::QueuedConnection);
      return;
    }
  }
}

}  // namespace

std::unique_ptr<HotkeyBackend> makeX11HotkeyBackend(const QString& display) {
  return std::make_unique<X11HotkeyBackend>(display);
}

}  // namespace kivomar
