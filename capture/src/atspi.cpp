#include "capture/atspi.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "common/log.h"
#include "common/text.h"
#include "src/x11.h"

namespace capture {

namespace {

constexpr const char* kLogTarget = "capture::atspi";
// Children of one element looked through for the one under the point.
constexpr gint kMaxChildrenScanned = 512;

// Owns one GObject reference.
template <class T>
struct GRef {
  T* p = nullptr;
  GRef() = default;
  explicit GRef(T* ptr) : p(ptr) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  GRef(GRef&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  GRef& operator=(GRef&& o) noexcept {
    reset(std::exchange(o.p, nullptr));
    return *this;
  }
  ~GRef() { reset(); }
  void reset(T* ptr = nullptr) {
    if (p) g_object_unref(p);
    p = ptr;
  }
  T* get() const { return p; }
  T* release() { return std::exchange(p, nullptr); }
  explicit operator bool() const { return p != nullptr; }
};

// Collects a GError and reports whether a call failed.
struct GErr {
  GError* e = nullptr;
  ~GErr() { clear(); }
  GError** out() {
    clear();
    return &e;
  }
  void clear() {
    if (e) g_error_free(e);
    e = nullptr;
  }
  bool failed() const { return e != nullptr; }
  std::string message() const { return e && e->message ? e->message : "unknown error"; }
};

bool has_state(AtspiAccessible* acc, AtspiStateType state) {
  GRef<AtspiStateSet> set(atspi_accessible_get_state_set(acc));
  return set && atspi_state_set_contains(set.get(), state);
}

void free_range(AtspiTextRange* r) {
  if (!r) return;
  g_free(r->content);
  g_free(r);
}

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

class AtspiElement final : public Accessible {
 public:
  explicit AtspiElement(AtspiAccessible* acc) : acc_(acc) {}

  OffsetUnit unit() override {
    if (!unit_) {
      // The toolkit's name is a property of the element's application object.
      GErr err;
      GRef<AtspiAccessible> app(atspi_accessible_get_application(acc_.get(), err.out()));
      gchar* name = app ? atspi_accessible_get_toolkit_name(app.get(), err.out()) : nullptr;
      std::string toolkit = name ? name : "";
      g_free(name);
      unit_ = toolkit.starts_with("Qt") || toolkit.starts_with("QT") ? OffsetUnit::Utf16 : OffsetUnit::Char;
    }
    return *unit_;
  }

  std::optional<int64_t> offset_at_point(int32_t x, int32_t y) override {
    AtspiText* t = text();
    if (!t) return std::nullopt;
    GErr err;
    gint offset = atspi_text_get_offset_at_point(t, x, y, ATSPI_COORD_TYPE_SCREEN, err.out());
    if (err.failed()) return std::nullopt;
    return offset;
  }

  std::optional<TextRange> selected_range() override {
    AtspiText* t = text();
    if (!t) return std::nullopt;
    GErr err;
    gint n = atspi_text_get_n_selections(t, err.out());
    if (err.failed() || n < 1) return std::nullopt;
    AtspiRange* r = atspi_text_get_selection(t, 0, err.out());
    if (err.failed() || !r) {
      g_free(r);
      return std::nullopt;
    }
    int64_t a = r->start_offset, b = r->end_offset;
    g_free(r);
    if (a < 0 || b < 0) return std::nullopt;
    if (b < a) std::swap(a, b);
    return TextRange{a, b - a};
  }

  std::optional<int64_t> character_count() override {
    AtspiText* t = text();
    if (!t) return std::nullopt;
    GErr err;
    gint n = atspi_text_get_character_count(t, err.out());
    if (err.failed() || n < 0) return std::nullopt;
    return n;
  }

  std::optional<std::string> text_in_range(TextRange range) override {
    AtspiText* t = text();
    if (!t || range.start < 0 || range.length < 0 || range.start + range.length > INT32_MAX) return std::nullopt;
    GErr err;
    gchar* s = atspi_text_get_text(t, gint(range.start), gint(range.start + range.length), err.out());
    if (err.failed() || !s) {
      g_free(s);
      return std::nullopt;
    }
    std::string out(s);
    g_free(s);
    return out;
  }

  std::optional<Rect> bounds_of_range(TextRange range) override {
    AtspiText* t = text();
    if (!t || range.start < 0 || range.length < 0 || range.start + range.length > INT32_MAX) return std::nullopt;
    GErr err;
    AtspiRect* r =
        range.length == 1
            ? atspi_text_get_character_extents(t, gint(range.start), ATSPI_COORD_TYPE_SCREEN, err.out())
            : atspi_text_get_range_extents(t, gint(range.start), gint(range.start + range.length),
                                           ATSPI_COORD_TYPE_SCREEN, err.out());
    if (err.failed() || !r) {
      g_free(r);
      return std::nullopt;
    }
    Rect out{double(r->x), double(r->y), double(r->width), double(r->height)};
    g_free(r);
    return out;
  }

  std::optional<TextRange> line_range_at(int64_t offset) override {
    auto line = line_at(offset);
    if (!line) return std::nullopt;
    return line->range;
  }

  std::optional<int64_t> line_start_at(int64_t offset) override {
    auto line = line_at(offset);
    if (!line) return std::nullopt;
    return line->range.start;
  }

  std::optional<std::string> value() override {
    std::optional<int64_t> n = character_count();
    if (!n) return std::nullopt;
    return text_in_range({0, *n});
  }

  std::unique_ptr<Accessible> parent() override {
    GErr err;
    AtspiAccessible* p = atspi_accessible_get_parent(acc_.get(), err.out());
    if (err.failed() || !p) {
      if (p) g_object_unref(p);
      return nullptr;
    }
    return std::make_unique<AtspiElement>(p);
  }

  std::unique_ptr<Accessible> embedded_child(int64_t offset, int32_t x, int32_t y) override {
    if (offset >= 0 && offset <= INT32_MAX) {
      if (GRef<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(acc_.get())); hypertext) {
        GErr err;
        const gint index = atspi_hypertext_get_link_index(hypertext.get(), gint(offset), err.out());
        if (!err.failed() && index >= 0) {
          GRef<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext.get(), index, err.out()));
          if (link && !err.failed()) {
            if (AtspiAccessible* object = atspi_hyperlink_get_object(link.get(), 0, err.out()); object) {
              if (!err.failed()) return std::make_unique<AtspiElement>(object);
              g_object_unref(object);
            }
          }
        }
      }
    }
    // No link at that offset: the child whose bounds hold the point.
    GErr err;
    const gint n = atspi_accessible_get_child_count(acc_.get(), err.out());
    if (err.failed()) return nullptr;
    for (gint i = 0; i < n && i < kMaxChildrenScanned; ++i) {
      GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(acc_.get(), i, err.out()));
      if (!child || err.failed()) continue;
      GRef<AtspiComponent> component(atspi_accessible_get_component_iface(child.get()));
      if (!component) continue;
      if (atspi_component_contains(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, err.out()) && !err.failed())
        return std::make_unique<AtspiElement>(child.release());
    }
    return nullptr;
  }

 private:
  struct Line {
    int64_t offset;
    TextRange range;
  };

  AtspiText* text() {
    if (!text_checked_) {
      text_checked_ = true;
      text_.reset(atspi_accessible_get_text_iface(acc_.get()));
    }
    return text_.get();
  }

  // The line holding `offset` without its line break; the last answer is kept, since the line
  // strategy asks for the range and the start of the same line.
  std::optional<Line> line_at(int64_t offset) {
    if (last_line_ && last_line_->offset == offset) return last_line_;
    AtspiText* t = text();
    if (!t || offset < 0 || offset > INT32_MAX) return std::nullopt;
    GErr err;
    AtspiTextRange* r = atspi_text_get_string_at_offset(t, gint(offset), ATSPI_TEXT_GRANULARITY_LINE, err.out());
    if (err.failed() || !r || r->end_offset <= r->start_offset) {
      // Older bridges (Qt among them) answer only the boundary form of the query.
      free_range(r);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      r = atspi_text_get_text_at_offset(t, gint(offset), ATSPI_TEXT_BOUNDARY_LINE_START, err.out());
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (err.failed() || !r) {
        free_range(r);
        return std::nullopt;
      }
    }
    int64_t start = r->start_offset, end = r->end_offset;
    std::u32string content = r->content ? common::to_u32(r->content) : std::u32string();
    free_range(r);
    if (start < 0 || end < start) return std::nullopt;
    while (!content.empty() && is_line_break(content.back()) && end > start) {
      content.pop_back();
      --end;
    }
    last_line_ = Line{offset, {start, end - start}};
    return last_line_;
  }

  GRef<AtspiAccessible> acc_;
  GRef<AtspiText> text_;
  bool text_checked_ = false;
  std::optional<OffsetUnit> unit_;
  std::optional<Line> last_line_;
};

class AtspiBackend final : public AccessibilityBackend {
 public:
  AtspiBackend() {
    const int rc = atspi_init();
    ready_ = rc == 0 || rc == 1;
    if (ready_)
      atspi_set_timeout(kAtspiTimeoutMs, kAtspiTimeoutMs);
    else
      common::log::debug(kLogTarget, "atspi_init failed ({})", rc);
  }

  common::Result<std::unique_ptr<Accessible>> element_at(int32_t x, int32_t y) override {
    auto fail = [](std::string detail) {
      return common::fail(fmt::format(
          "no element at position ({}; is accessibility enabled for the application?)", detail));
    };
    if (!ready_) return fail("AT-SPI is not available");
    // Let the library take in the bus's news (applications that came or went).
    while (g_main_context_iteration(nullptr, FALSE)) {
    }

    const std::optional<x11::ClientWindow> window = x11::client_window_at(x, y);
    const std::optional<int32_t> pid = window ? std::optional<int32_t>(window->pid) : std::nullopt;
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return fail("no AT-SPI desktop");
    GErr err;
    const gint napps = atspi_accessible_get_child_count(desktop.get(), err.out());
    if (err.failed()) return fail("AT-SPI: " + err.message());

    bool app_found = false;
    for (gint i = 0; i < napps; ++i) {
      GRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, err.out()));
      if (!app) continue;
      if (pid) {
        guint app_pid = atspi_accessible_get_process_id(app.get(), err.out());
        if (err.failed() || app_pid != guint(*pid)) continue;
      }
      app_found = true;
      if (GRef<AtspiAccessible> frame = frame_at(app.get(), x, y, window)) return descend(std::move(frame), x, y);
    }
    if (pid && !app_found) return fail(fmt::format("no accessible application for process {}", *pid));
    return fail("no accessible window under the point");
  }

  void switch_accessibility_on() override {
    // AT-SPI has no per-application switch: toolkits build their full trees when the session's
    // accessibility status says an assistive tool is present. The bus launcher keeps that status
    // in the desktop's settings, so it stays on after the helper ends.
    GErr err;
    GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
    if (!bus) return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kAtspiTimeoutMs, nullptr, err.out());
    bool enabled = false;
    if (reply) {
      GVariant* inner = nullptr;
      g_variant_get(reply, "(v)", &inner);
      if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) enabled = g_variant_get_boolean(inner);
      if (inner) g_variant_unref(inner);
      g_variant_unref(reply);
    }
    if (!enabled) {
      GVariant* set = g_dbus_connection_call_sync(
          bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
          g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
          G_DBUS_CALL_FLAGS_NONE, kAtspiTimeoutMs, nullptr, err.out());
      if (set) g_variant_unref(set);
      if (err.failed()) common::log::debug(kLogTarget, "turning accessibility on failed: {}", err.message());
    }
  }

 private:
  // The application's showing top-level window that contains the point. Windows of one
  // application may overlap (a popup over the application's main window, a list under a search
  // field), and the accessibility tree does not say which lies on top: the one the user sees is the
  // one in the place of the X window under the point (`window`). Without it, or among windows in
  // the same place, an active one comes first.
  GRef<AtspiAccessible> frame_at(AtspiAccessible* app, int32_t x, int32_t y,
                                 const std::optional<x11::ClientWindow>& window) {
    GErr err;
    const gint n = atspi_accessible_get_child_count(app, err.out());
    if (err.failed()) return {};
    GRef<AtspiAccessible> chosen;
    int64_t chosen_off = INT64_MAX;
    bool chosen_active = false;
    for (gint i = 0; i < n; ++i) {
      GRef<AtspiAccessible> frame(atspi_accessible_get_child_at_index(app, i, err.out()));
      if (!frame || !has_state(frame.get(), ATSPI_STATE_SHOWING)) continue;
      GRef<AtspiComponent> component(atspi_accessible_get_component_iface(frame.get()));
      if (!component) continue;
      if (!atspi_component_contains(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, err.out()) || err.failed())
        continue;
      const int64_t off = window ? distance_from(component.get(), *window) : 0;
      const bool active = has_state(frame.get(), ATSPI_STATE_ACTIVE);
      if (off < chosen_off || (off == chosen_off && active && !chosen_active)) {
        chosen = std::move(frame);
        chosen_off = off;
        chosen_active = active;
      }
    }
    return chosen;
  }

  // How far a window's place on the screen lies from the X window's: the sum of the differences
  // of their edges' positions and sizes (0 for the same place).
  static int64_t distance_from(AtspiComponent* component, const x11::ClientWindow& window) {
    GErr err;
    AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, err.out());
    if (err.failed() || !r) {
      g_free(r);
      return INT64_MAX - 1;
    }
    const int64_t off = std::llabs(int64_t(r->x) - window.x) + std::llabs(int64_t(r->y) - window.y) +
                        std::llabs(int64_t(r->width) - window.width) + std::llabs(int64_t(r->height) - window.height);
    g_free(r);
    return off;
  }

  // Walks down the tree to the deepest element at the point. When that element shows no text
  // (a toolkit's viewport or filler over a text view), the deepest element on the way down that
  // does is the element at the point.
  std::unique_ptr<Accessible> descend(GRef<AtspiAccessible> current, int32_t x, int32_t y) {
    GRef<AtspiAccessible> with_text;
    for (int depth = 0; depth < 64; ++depth) {
      if (GRef<AtspiText> text(atspi_accessible_get_text_iface(current.get())); text)
        with_text.reset(static_cast<AtspiAccessible*>(g_object_ref(current.get())));
      GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
      if (!component) break;
      GErr err;
      GRef<AtspiAccessible> child(
          atspi_component_get_accessible_at_point(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, err.out()));
      if (err.failed() || !child || child.get() == current.get()) break;
      current = std::move(child);
    }
    if (with_text && with_text.get() != current.get()) {
      GRef<AtspiText> text(atspi_accessible_get_text_iface(current.get()));
      if (!text) current = std::move(with_text);
    }
    return std::make_unique<AtspiElement>(current.release());
  }

  bool ready_ = false;
};

}  // namespace

std::unique_ptr<AccessibilityBackend> make_atspi_backend() { return std::make_unique<AtspiBackend>(); }

}  // namespace capture
