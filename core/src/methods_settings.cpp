// Bridge methods that read and replace the whole settings record.
#include <algorithm>

#include "common/log.h"
#include "common/text.h"
#include "core/dispatch.h"
#include "core/login_item.h"
#include "hook/hook.h"
#include "hook/keys.h"

namespace core {
namespace {

// Makes the live trigger and hold-to-scan mode those of `s`.
void apply_to_hook(AppState& app, const hook::Trigger& trigger, bool hold_scan) {
  if (!app.hook) return;
  app.hook->set_trigger(trigger);
  app.hook->set_hold_scan(hold_scan);
}

Outcome get_settings(AppState& app, const common::Json&) { return settings_json(app.settings_copy()); }

// Checks, saves and applies a whole new settings record. The steps that change something (file,
// hook, login item) run only after every check passed; a failure of the login item puts the file
// and the hook back, so the file, the hook and the live record always agree.
Outcome set_settings(AppState& app, const common::Json& args) {
  const common::Json* given = arg(args, "settings");
  auto parsed = parse_settings_value(given ? *given : common::Json(nullptr));
  if (!parsed) return err(parsed.error());
  Settings next = std::move(*parsed);
  if (auto bounded = check_settings_lists(next); !bounded) return err(bounded.error());

  std::lock_guard serial(app.settings_write_mutex);
  const Settings current = app.settings_copy();

  // Kept values change only through their own methods.
  next.popupWindowRect = current.popupWindowRect;
  next.popupZoom = current.popupZoom;
  next.popupSideZoom = current.popupSideZoom;
  next.popupSideWidth = current.popupSideWidth;
  next.popupSideCollapsed = current.popupSideCollapsed;
  clamp_popup_size(next);

  auto trigger = hook::Trigger::parse(next.triggerKey);
  if (!trigger) return err("無法辨識的查字按鍵：" + next.triggerKey);
  const hook::KeyCombo trigger_keys{trigger->mods, trigger->key};
  auto search = hook::parse_keys(next.searchHotkey);
  if (search && *search == trigger_keys) return err("查字的按鍵和查詢框快捷鍵不能是同一組按鍵。");
  if (!common::trim_whitespace(next.searchHotkey).empty()) {
    auto hk = hook::parse_hotkey(next.searchHotkey);
    if (!hk) return err(hk.error());
  }
  auto toggle = hook::parse_keys(next.toggleHotkey);
  if (toggle && !common::trim_whitespace(next.toggleHotkey).empty()) {
    if (*toggle == trigger_keys) return err("查字的按鍵和「暫停／恢復取詞」快捷鍵不能是同一組按鍵。");
    if (search && *search == *toggle) return err("查詢框快捷鍵和「暫停／恢復取詞」快捷鍵不能是同一組按鍵。");
    auto hk = hook::parse_hotkey(next.toggleHotkey);
    if (!hk) return err(hk.error());
  }
  next.triggerKey = trigger->name();

  if (auto saved = app.store_settings(next); !saved) return err(saved.error());
  apply_to_hook(app, *trigger, next.holdScan);

  if (next.autostart != current.autostart) {
    if (auto login = set_login_item(next.autostart); !login) {
      // Put the file and the hook back as they were, so nothing half-applied stays behind.
      if (auto restored = app.store_settings(current); !restored)
        common::log::error("kivomar_mac::app", "restoring settings.json: {}", common::error_text(restored.error()));
      apply_to_hook(app, hook::Trigger::parse(current.triggerKey).value_or(hook::kDefaultTrigger), current.holdScan);
      return err(login.error());
    }
  }

  {
    std::lock_guard g(app.settings_mutex);
    app.settings = next;
  }
  return settings_json(next);
}

// What kept settings.json from being used at start, for the launch to tell the user once: null
// when it was read (or missing), else {"problem", "reason", "path", "movedTo"}.
Outcome settings_problem(AppState& app, const common::Json&) {
  if (!app.settings_problem) return nullptr;
  return settings_problem_json(*app.settings_problem);
}

}  // namespace

void register_settings_methods(MethodTable& t) {
  t["get_settings"] = get_settings;
  t["set_settings"] = set_settings;
  t["settings_problem"] = settings_problem;
}

}  // namespace core
