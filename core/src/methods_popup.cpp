// Bridge methods of the usage guide, the status menu, the popup's own state and the key recorder:
// single settings values the popup owns, the popup flags, and the trigger and hot-key texts.
#include <algorithm>
#include <functional>
#include <utility>

#include "common/text.h"
#include "core/dispatch.h"
#include "core/history_json.h"
#include "core/recording.h"
#include "core/settings.h"
#include "hook/hook.h"
#include "hook/keys.h"

namespace core {
namespace {

// Changes one part of the live record and writes the whole record while the settings lock is
// held, so single-key changes reach the file in the order they were made. `change` returns false
// when nothing changed and nothing is to be saved. A failed save leaves the change in memory; the
// next successful save writes it.
Outcome change_and_save(AppState& app, const std::function<bool(Settings&)>& change) {
  std::lock_guard serial(app.settings_write_mutex);
  std::lock_guard g(app.settings_mutex);
  if (!change(app.settings)) return nullptr;
  if (auto saved = app.store_settings(app.settings); !saved) return err(saved.error());
  return nullptr;
}

Outcome welcome_info(AppState& app, const common::Json&) {
  const Settings s = app.settings_copy();
  const hook::Trigger trigger = hook::Trigger::parse(s.triggerKey).value_or(hook::kDefaultTrigger);
  return common::Json{{"version", kAppVersion},       {"theme", s.theme},
                      {"trigger", trigger.name()},     {"holdScan", s.holdScan},
                      {"hotkey", s.searchHotkey},      {"toggleHotkey", s.toggleHotkey},
                      {"showWelcome", s.showWelcome}};
}

Outcome close_welcome(AppState& app, const common::Json& args) {
  const bool show_again = bool_arg(args, "showAgain", true);
  return change_and_save(app, [&](Settings& s) {
    if (s.showWelcome == show_again) return false;
    s.showWelcome = show_again;
    return true;
  });
}

Outcome app_version(AppState&, const common::Json&) { return common::Json(kAppVersion); }

Outcome tray_keys(AppState& app, const common::Json&) {
  const Settings s = app.settings_copy();
  const auto trigger = hook::Trigger::parse(s.triggerKey);
  return common::Json{
      {"trigger", trigger ? common::Json(trigger->name()) : common::Json(nullptr)},
      {"tap", !trigger || trigger->modifier_only()},
      {"searchHotkey", common::trim_whitespace(s.searchHotkey)},
      {"toggleHotkey", common::trim_whitespace(s.toggleHotkey)},
  };
}

Outcome popup_closed(AppState& app, const common::Json&) {
  app.popup_visible.store(false, std::memory_order_relaxed);
  return nullptr;
}

Outcome set_searching(AppState& app, const common::Json& args) {
  const bool on = bool_arg(args, "on", false);
  app.searching.store(on, std::memory_order_relaxed);
  if (on) {
    app.popup_visible.store(true, std::memory_order_relaxed);
    end_pending_display(app);  // the search box takes the popup's place
  }
  return nullptr;
}

Outcome set_enabled(AppState& app, const common::Json& args) {
  const bool enabled = bool_arg(args, "enabled", true);
  app.enabled.store(enabled, std::memory_order_relaxed);
  if (!enabled) apply_disabled(app);
  return nullptr;
}

Outcome set_popup_zoom(AppState& app, const common::Json& args) {
  const double zoom = number_arg(args, "zoom").value_or(1.0);
  return change_and_save(app, [&](Settings& s) {
    s.popupZoom = zoom;
    return true;
  });
}

Outcome set_popup_side(AppState& app, const common::Json& args) {
  const auto zoom = number_arg(args, "zoom");
  const auto width = number_arg(args, "width");
  const auto collapsed = opt_bool_arg(args, "collapsed");
  return change_and_save(app, [&](Settings& s) {
    if (zoom) s.popupSideZoom = std::clamp(*zoom, kPopupZoomMin, kPopupZoomMax);
    if (width) s.popupSideWidth = *width;
    if (collapsed) s.popupSideCollapsed = *collapsed;
    return true;
  });
}

Outcome set_popup_windowed(AppState& app, const common::Json& args) {
  const bool on = bool_arg(args, "on", false);
  return change_and_save(app, [&](Settings& s) {
    s.popupWindowed = on;
    return true;
  });
}

Outcome save_popup_size(AppState& app, const common::Json& args) {
  const auto width = size_arg(args, "width");
  const auto height = size_arg(args, "height");
  if (!width || !height || *width < 100 || *height < 100) return nullptr;
  return change_and_save(app, [&](Settings& s) {
    const auto before = std::pair(s.popupWidth, s.popupMaxHeight);
    s.popupWidth = *width;
    s.popupMaxHeight = *height;
    // Within the limits that "set_settings" keeps, so the file never holds a size it would refuse.
    clamp_popup_size(s);
    return std::pair(s.popupWidth, s.popupMaxHeight) != before;
  });
}

Outcome save_popup_window_rect(AppState& app, const common::Json& args) {
  const common::Json* given = arg(args, "rect");
  auto rect = window_rect_from_json(given ? *given : common::Json(nullptr));
  if (!rect) return err(rect.error());
  return change_and_save(app, [&](Settings& s) {
    if (s.popupWindowRect == *rect) return false;
    s.popupWindowRect = *rect;
    return true;
  });
}

Outcome suspend_trigger(AppState& app, const common::Json& args) {
  const bool suspend = bool_arg(args, "suspend", false);
  if (app.hook) app.hook->set_paused(suspend);
  return nullptr;
}

Outcome parse_trigger(AppState&, const common::Json& args) {
  return trigger_name_or(hook::Trigger::parse(string_arg(args, "keys")), nullptr);
}

// The key recorder passes the physical key code of the key pressed (an X11 keycode here).
Outcome key_name(AppState&, const common::Json& args) {
  auto name = hook::x11_key_name(keycode_arg(args, "keycode"));
  return name ? common::Json(*name) : common::Json(nullptr);
}

Outcome hotkey_keys(AppState&, const common::Json& args) {
  auto hotkey = hook::parse_hotkey(string_arg(args, "keys"));
  if (!hotkey) return err(hotkey.error());
  return common::Json{{"mods", hotkey->mods}, {"keycode", hotkey->keycode}};
}

}  // namespace

void register_popup_methods(MethodTable& t) {
  t["welcome_info"] = welcome_info;
  t["close_welcome"] = close_welcome;
  t["app_version"] = app_version;
  t["tray_keys"] = tray_keys;
  t["popup_closed"] = popup_closed;
  t["set_searching"] = set_searching;
  t["set_enabled"] = set_enabled;
  t["set_popup_zoom"] = set_popup_zoom;
  t["set_popup_side"] = set_popup_side;
  t["set_popup_windowed"] = set_popup_windowed;
  t["save_popup_size"] = save_popup_size;
  t["save_popup_window_rect"] = save_popup_window_rect;
  t["suspend_trigger"] = suspend_trigger;
  t["parse_trigger"] = parse_trigger;
  t["key_name"] = key_name;
  t["hotkey_keys"] = hotkey_keys;
}

}  // namespace core
