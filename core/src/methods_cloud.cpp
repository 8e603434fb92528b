// Bridge methods of the account and sync section: status, sign-in by e-mail code, devices,
// sign-out, account deletion and an immediate sync. The dispatcher follows every success but
// "cloud_status" with "cloud-changed".
#include "common/log.h"
#include "common/text.h"
#include "core/cloud.h"
#include "core/dispatch.h"
#include "engine/history/history.h"
#include "sync/client.h"

namespace core {
namespace {

// The client is missing only when start-up refused the API base (a remote address without TLS).
std::expected<cloudsync::Client*, std::string> client_of(AppState& app) {
  if (!app.cloud.client) return std::unexpected(std::string("雲端帳號無法使用"));
  return app.cloud.client.get();
}

common::Json status(AppState& app) { return cloud_status_json(cloud_status_snapshot(app)); }

// After a sign-out or an account deletion the next sign-in starts the sync from scratch; a failure
// here only means the next account uploads what it would have anyway.
void forget_sync_state(AppState& app) {
  if (!app.history) return;
  if (auto r = app.history->reset_sync(); !r)
    common::log::warn("kivomar_mac::cloud", "resetting the sync state: {}", common::error_text(r.error()));
}

Outcome cloud_status(AppState& app, const common::Json&) { return status(app); }

Outcome cloud_refresh(AppState& app, const common::Json&) {
  refresh_account(app);
  return status(app);
}

Outcome cloud_email_start(AppState& app, const common::Json& args) {
  auto client = client_of(app);
  if (!client) return std::unexpected(client.error());
  const std::string email(common::trim_whitespace(string_arg(args, "email")));
  auto answer = (*client)->email_start(email);
  if (!answer) return err(answer.error().text());
  return *answer ? common::Json(**answer) : common::Json(nullptr);
}

Outcome cloud_email_verify(AppState& app, const common::Json& args) {
  auto client = client_of(app);
  if (!client) return std::unexpected(client.error());
  const std::string email(common::trim_whitespace(string_arg(args, "email")));
  const std::string code(common::trim_whitespace(string_arg(args, "code")));
  if (auto user = (*client)->email_verify(email, code); !user) return err(user.error().text());
  // A new account (or the same one again) is synced from the beginning.
  if (app.history) {
    if (auto r = app.history->reset_sync(); !r) return err(r.error());
  }
  auto me = (*client)->me();
  if (!me) return err(me.error().text());
  store_account(app, *me);
  request_sync(app.cloud, true);
  return status(app);
}

Outcome cloud_remove_device(AppState& app, const common::Json& args) {
  auto client = client_of(app);
  if (!client) return std::unexpected(client.error());
  if (auto r = (*client)->remove_device(string_arg(args, "id")); !r) return err(r.error().text());
  refresh_account(app);
  return status(app);
}

Outcome cloud_sign_out(AppState& app, const common::Json&) {
  if (app.cloud.client) app.cloud.client->sign_out();
  clear_account(app);
  forget_sync_state(app);
  return status(app);
}

Outcome cloud_delete_account(AppState& app, const common::Json&) {
  auto client = client_of(app);
  if (!client) return std::unexpected(client.error());
  if (auto r = (*client)->delete_account(); !r) return err(r.error().text());
  clear_account(app);
  forget_sync_state(app);
  return status(app);
}

Outcome cloud_sync_now(AppState& app, const common::Json&) {
  request_sync(app.cloud, true);
  return nullptr;
}

}  // namespace

void register_cloud_methods(MethodTable& t) {
  t["cloud_status"] = cloud_status;
  t["cloud_refresh"] = cloud_refresh;
  t["cloud_sign_out"] = cloud_sign_out;
  t["cloud_sync_now"] = cloud_sync_now;
  t["cloud_email_start"] = cloud_email_start;
  t["cloud_email_verify"] = cloud_email_verify;
  t["cloud_remove_device"] = cloud_remove_device;
  t["cloud_delete_account"] = cloud_delete_account;
}

}  // namespace core
