/*
 * Keeps the cloud account status shared between threads and reports it to the interface. An
 * account refresh asks the client, stores or clears the answer under status_mutex, then emits a
 * snapshot as JSON. Sync requests travel separately, through the wake channel.
 */
#include "core/cloud.h"

#include "common/log.h"
#include "engine/history/history.h"
#include "sync/client.h"

namespace core {

// A request made while no wake channel is set is dropped, not queued.
void request_sync(CloudState& cloud, bool now) {
  std::lock_guard g(cloud.wake_mutex);
  if (cloud.wake) cloud.wake->send(now);
}

CloudStatus cloud_status_snapshot(AppState& app) {
  CloudStatus s;
  {
    std::lock_guard g(app.cloud.status_mutex);
    s = app.cloud.status;
  }
  // Worked out afresh from the history after status_mutex is released; no history or a failed read
  // counts as nothing pending.
  s.pending = false;
  if (app.history) {
    auto pending = app.history->sync_pending();
    s.pending = pending && *pending;
  }
  return s;
}

common::Json cloud_status_json(const CloudStatus& s) {
  common::Json devices = common::Json::array();
  for (const auto& d : s.devices)
    devices.push_back(common::Json{{"id", d.id}, {"name", d.name}, {"platform", d.platform}, {"lastSeen", d.lastSeen}});
  // Absent optionals are written as null, so every key is present in each event.
  return common::Json{
      {"signedIn", s.signedIn},
      {"email", s.email ? common::Json(*s.email) : common::Json(nullptr)},
      {"devices", std::move(devices)},
      {"thisDevice", s.thisDevice},
      {"syncing", s.syncing},
      {"lastSyncAt", s.lastSyncAt ? common::Json(*s.lastSyncAt) : common::Json(nullptr)},
      {"lastError", s.lastError ? common::Json(*s.lastError) : common::Json(nullptr)},
      {"pending", s.pending},
  };
}

void emit_cloud_changed(AppState& app) { emit_event(app, "cloud-changed", cloud_status_json(cloud_status_snapshot(app))); }

void store_account(AppState& app, const cloudsync::Me& me) {
  // An account answer that arrives after the client signed out must not mark the status as signed
  // in again.
  if (!app.cloud.client || !app.cloud.client->signed_in()) return;
  std::lock_guard g(app.cloud.status_mutex);
  auto& s = app.cloud.status;
  s.signedIn = true;
  s.email = me.user.email;
  s.devices.clear();
  for (const auto& d : me.devices) s.devices.push_back(DeviceStatus{d.id, d.name, d.platform, d.lastSeen});
}

void clear_account(AppState& app) {
  std::lock_guard g(app.cloud.status_mutex);
  CloudStatus fresh;
  // The device's own identity outlives the account; everything else returns to its defaults.
  fresh.thisDevice = app.cloud.status.thisDevice;
  app.cloud.status = std::move(fresh);
}

void refresh_account(AppState& app) {
  if (app.cloud.client) {
    auto me = app.cloud.client->me();
    if (me) {
      store_account(app, *me);
    } else if (cloudsync::is_signed_out(me.error())) {
      clear_account(app);
    } else {
      // Other errors, such as a failed request, keep the last known account instead of signing the
      // user out.
      common::log::warn("kivomar_mac::cloud", "account: {}", me.error().text());
    }
  }
  emit_cloud_changed(app);
}

}  // namespace core
