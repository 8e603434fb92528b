// Bridge methods of the system and updates page and the about page: checking for a signed update
// now, the pending update, installing it, and the notice texts shipped with the application.
#include "core/dispatch.h"
#include "core/notices.h"
#include "core/update.h"

namespace core {
namespace {

// Checks the manifest now, whatever "autoUpdateCheck" says; a newer release replaces the pending
// update. No event: the settings page shows the answer itself.
Outcome check_update_now(AppState& app, const common::Json&) {
  std::string url;
  {
    std::lock_guard g(app.settings_mutex);
    url = manifest_url(app.settings.updateUrl);
  }
  auto checked = check_update(url);
  if (!checked) return std::unexpected(checked.error());
  if (!*checked) return common::Json{{"available", false}, {"current", kAppVersion}};
  const std::string version = (*checked)->version;
  {
    std::lock_guard g(app.update_mutex);
    app.pending_update = std::move(**checked);
  }
  return common::Json{{"available", true}, {"version", version}, {"current", kAppVersion}};
}

Outcome pending_update(AppState& app, const common::Json&) {
  std::lock_guard g(app.update_mutex);
  return app.pending_update ? common::Json(app.pending_update->version) : common::Json(nullptr);
}

// Returns only when a step failed; after a successful installation the process has ended.
Outcome install_pending_update_method(AppState& app, const common::Json&) { return err(core::install_pending_update(app)); }

Outcome notice_path_method(AppState&, const common::Json& args) {
  auto path = core::notice_path(string_arg(args, "name"));
  if (!path) return std::unexpected(path.error());
  return common::Json(*path);
}

}  // namespace

void register_update_methods(MethodTable& t) {
  t["check_update_now"] = check_update_now;
  t["pending_update"] = pending_update;
  t["install_pending_update"] = install_pending_update_method;
  t["notice_path"] = notice_path_method;
}

}  // namespace core
