// The hook thread's X11 side: its own xcb connection, XInput2 raw events on the root window, the
// modifier state kept from those events, and the grab that swallows a trigger key.
//
// xcb rather than Xlib: Xlib's error and I/O-error handlers are process-wide (and exit on a lost
// display by default), which a thread sharing the process with the Qt front end cannot own; xcb
// reports errors per request and a broken connection as a state we can test and recover from.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "common/log.h"
#include "hook/x11_keyboard.h"
#include "state.h"

namespace hook::detail {
namespace {

constexpr std::string_view kTarget = "hook::platform";
constexpr auto kRetryDelay = std::chrono::seconds(2);

// Mouse buttons 4 to 7 are the scroll wheel's steps.
bool is_scroll_button(uint32_t button) { return button >= 4 && button <= 7; }

uint32_t modifier_of_keysym(uint32_t sym) {
  using namespace keysym;
  switch (sym) {
    case kShiftL:
    case kShiftR:
      return kModShift;
    case kControlL:
    case kControlR:
      return kModCtrl;
    case kAltL:
    case kAltR:
    case kMetaL:
    case kMetaR:
      return kModAlt;
    case kSuperL:
    case kSuperR:
    case kHyperL:
    case kHyperR:
      return kModWin;
    default:
      return 0;
  }
}

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR:
      return "the connection to the X server failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "an extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "request too long";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "invalid display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "no such screen";
    default:
      return fmt::format("connection error {}", code);
  }
}

std::string display_name() {
  const char* d = std::getenv("DISPLAY");
  return (d && *d) ? d : "(DISPLAY not set)";
}

void warn_if_wayland() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((session && std::strcmp(session, "wayland") == 0) || (wayland && *wayland)) {
    common::log::warn(kTarget,
                      "Wayland is not supported: the trigger key is watched through X11 and only works over X11 "
                      "(XWayland) windows; log in to an X11 session for full use");
  }
}

void drain_wake(int fd) {
  uint64_t v;
  while (::read(fd, &v, sizeof v) > 0) {
  }
}

// Waits `kRetryDelay`, emptying the wake-up descriptor meanwhile (changes made while there is no
// connection are applied when the next one is set up).
void retry_pause(HookState& state) {
  auto deadline = std::chrono::steady_clock::now() + kRetryDelay;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{state.wake_fd, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) drain_wake(state.wake_fd);
  }
}

class Session {
 public:
  Session(HookState& state, xcb_connection_t* c) : state_(state), c_(c) {}
  ~Session() { xcb_disconnect(c_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects, checks XInput2 and selects the raw events. The error says what failed.
  static common::Result<std::unique_ptr<Session>> open(HookState& state);
  // Handles events until the connection breaks; returns why it broke.
  std::string run();

 private:
  struct Grab {
    uint8_t keycode;
    uint16_t mask;
    friend bool operator==(const Grab&, const Grab&) = default;
  };

  common::Result<void> setup(int screen_number);
  void load_mappings();
  void apply_settings(bool force_regrab = false);
  void grab(const Grab& g);
  void ungrab();
  void handle(xcb_generic_event_t* ev);
  void key_input(bool down, uint32_t keycode);
  void flush_motion();
  void update_pointer();
  uint32_t current_mods() const;
  void send(const Outcome& outcome);

  HookState& state_;
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  uint8_t xi_opcode_ = 0;
  std::array<uint32_t, 256> modifier_of_keycode_{};  // 0 for keys that are not modifier keys
  std::bitset<256> modifier_down_;
  X11Keyboard keyboard_;  // for the masks of the key grab
  std::optional<Grab> grab_;
  bool motion_pending_ = false;
  int32_t x_ = 0, y_ = 0;
};

common::Result<std::unique_ptr<Session>> Session::open(HookState& state) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (int err = xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return common::fail(fmt::format("cannot open display {}: {}", display_name(), connection_error_text(err)));
  }
  auto session = std::make_unique<Session>(state, c);
  KV_TRYV(session->setup(screen_number));
  return session;
}

common::Result<void> Session::setup(int screen_number) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return common::fail("no such screen");
  root_ = it.data->root;

  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_input_id);
  if (!ext || !ext->present) return common::fail("the X server has no XInput extension");
  xi_opcode_ = ext->major_opcode;
  // 2.2 is asked for so that raw events keep coming while a key grab is active.
  auto* version = xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr);
  if (!version) return common::fail("XInput version query failed");
  bool xi2 = version->major_version >= 2;
  std::string got = fmt::format("{}.{}", version->major_version, version->minor_version);
  std::free(version);
  if (!xi2) return common::fail(fmt::format("the X server offers XInput {}, 2.0 or later is needed", got));

  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  if (auto* err = xcb_request_check(c_, xcb_input_xi_select_events_checked(c_, root_, 1, &select.head))) {
    int code = err->error_code;
    std::free(err);
    return common::fail(fmt::format("selecting raw input events failed (X error {})", code));
  }
  load_mappings();
  if (int err = xcb_connection_has_error(c_)) return common::fail(connection_error_text(err));
  return {};
}

void Session::load_mappings() {
  keyboard_ = X11Keyboard::read(c_);
  for (size_t kc = 0; kc < modifier_of_keycode_.size(); ++kc) {
    modifier_of_keycode_[kc] = modifier_of_keysym(keyboard_.first_keysym[kc]);
  }
}

void Session::grab(const Grab& g) {
  const auto variants = keyboard_.lock_variants();
  xcb_void_cookie_t cookies[4];
  for (int i = 0; i < 4; ++i) {
    cookies[i] = xcb_grab_key_checked(c_, 0, root_, g.mask | variants[i], g.keycode, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC);
  }
  int failed_code = 0;
  for (auto cookie : cookies) {
    if (auto* err = xcb_request_check(c_, cookie)) {
      failed_code = err->error_code;
      std::free(err);
    }
  }
  grab_ = g;
  if (failed_code != 0) {
    common::log::warn(kTarget,
                      "the trigger {} is already grabbed by another program (X error {}); it still starts lookups but "
                      "also reaches the focused application",
                      state_.machine.trigger().name(), failed_code);
  }
}

void Session::ungrab() {
  if (!grab_) return;
  for (uint16_t v : keyboard_.lock_variants()) xcb_ungrab_key(c_, grab_->keycode, root_, grab_->mask | v);
  grab_.reset();
}

void Session::apply_settings(bool force_regrab) {
  uint64_t generation = state_.requested_generation();
  const Trigger trigger = state_.machine.trigger();
  std::optional<Grab> want;
  if (!state_.machine.paused() && !trigger.modifier_only()) {
    if (auto keycode = x11_keycode_of(trigger.key)) {
      want = Grab{static_cast<uint8_t>(*keycode), keyboard_.mask_of(trigger.mods)};
    }
  }
  if (force_regrab || want != grab_) {
    ungrab();
    if (want) grab(*want);
  }
  xcb_flush(c_);
  if (!xcb_connection_has_error(c_)) state_.mark_applied(generation);
}

uint32_t Session::current_mods() const {
  uint32_t mods = 0;
  for (size_t kc = 0; kc < modifier_down_.size(); ++kc) {
    if (modifier_down_[kc]) mods |= modifier_of_keycode_[kc];
  }
  return mods;
}

void Session::update_pointer() {
  if (auto* p = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr)) {
    x_ = p->root_x;
    y_ = p->root_y;
    std::free(p);
  }
}

void Session::send(const Outcome& outcome) {
  // A closed channel (the events thread is gone) is ignored: the hook never waits.
  if (outcome.event) state_.sender->send(*outcome.event);
}

void Session::flush_motion() {
  if (!motion_pending_) return;
  motion_pending_ = false;
  if (!state_.machine.wants_motion()) return;
  update_pointer();
  send(state_.machine.mouse_moved(x_, y_));
}

void Session::key_input(bool down, uint32_t keycode) {
  if (keycode >= modifier_of_keycode_.size()) return;
  if (modifier_of_keycode_[keycode] != 0) {
    // A repeated press or a release of a key not seen going down changes nothing.
    if (modifier_down_[keycode] == down) return;
    modifier_down_[keycode] = down;
    update_pointer();
    send(state_.machine.flags_changed(current_mods(), x_, y_));
    return;
  }
  const uint32_t vk = vk_of_x11_keycode(keycode);
  // Only the trigger's own key needs the pointer position.
  if (vk != 0 && vk == state_.machine.trigger().key) update_pointer();
  send(state_.machine.key(down, vk, current_mods(), x_, y_));
}

void Session::handle(xcb_generic_event_t* ev) {
  const uint8_t type = ev->response_type & 0x7f;
  if (type == 0) {
    auto* err = reinterpret_cast<xcb_generic_error_t*>(ev);
    common::log::debug(kTarget, "X error {} on request {}.{}", err->error_code, err->major_code, err->minor_code);
    return;
  }
  if (type == XCB_MAPPING_NOTIFY) {
    flush_motion();
    load_mappings();
    apply_settings(true);
    return;
  }
  if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
    // While our key grab is active the server sends the grabbing client the keyboard's core
    // events instead of its raw events, so they are the same input here.
    flush_motion();
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    if (type == XCB_KEY_PRESS) {
      key_input(true, key->detail);
      return;
    }
    // An auto-repeat of a held key arrives as a release and a press of that key with the same
    // time, generated together. After one round trip the press, if there is one, is queued (the
    // server sends events in order before the reply), even when a real release came meanwhile.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    xcb_generic_event_t* next = xcb_poll_for_queued_event(c_);
    auto* next_key = reinterpret_cast<xcb_key_press_event_t*>(next);
    if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS && next_key->detail == key->detail &&
        next_key->time == key->time) {
      key_input(true, key->detail);  // the repeat: the held trigger swallows it
    } else {
      key_input(false, key->detail);
      if (next) handle(next);
    }
    std::free(next);
    return;
  }
  if (type != XCB_GE_GENERIC) return;
  auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
  if (ge->extension != xi_opcode_) return;
  switch (ge->event_type) {
    case XCB_INPUT_RAW_MOTION:
      motion_pending_ = true;  // one pointer query per batch of moves
      return;
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
      flush_motion();
      auto* key = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev);
      key_input(ge->event_type == XCB_INPUT_RAW_KEY_PRESS, key->detail);
      return;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS: {
      flush_motion();
      auto* button = reinterpret_cast<xcb_input_raw_button_press_event_t*>(ev);
      if (is_scroll_button(button->detail)) {
        send(state_.machine.scroll());
      } else {
        update_pointer();
        send(state_.machine.mouse_down(x_, y_));
      }
      return;
    }
    default:
      return;
  }
}

std::string Session::run() {
  state_.machine.reset_modifiers();
  apply_settings();
  const int xfd = xcb_get_file_descriptor(c_);
  while (true) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
      handle(ev);
      std::free(ev);
    }
    flush_motion();
    if (int err = xcb_connection_has_error(c_)) return connection_error_text(err);
    xcb_flush(c_);
    pollfd fds[2] = {{xfd, POLLIN, 0}, {state_.wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return fmt::format("poll: {}", std::strerror(errno));
    if (fds[1].revents & POLLIN) {
      drain_wake(state_.wake_fd);
      apply_settings();
    }
  }
}

}  // namespace

void run_x11_hook(HookState& state) {
  warn_if_wayland();
  bool failure_logged = false;
  while (true) {
    auto session = Session::open(state);
    if (!session) {
      if (!failure_logged) {
        common::log::error(kTarget, "X11 input hook could not start ({}); retrying every 2 seconds",
                           common::error_text(session.error()));
        failure_logged = true;
      }
    } else {
      common::log::info(kTarget, "input hook (X11 XInput2) running");
      std::string why = (*session)->run();
      session->reset();
      common::log::warn(kTarget, "X11 input hook lost its display ({}); reconnecting in 2 seconds", why);
    }
    retry_pause(state);
  }
}

}  // namespace hook::detail
