/*
 * Runs the loop that keeps the local history in step with the cloud account. Each round sleeps
 * until a wake request or a timeout, refreshes the account when that is due, syncs if signed in,
 * then writes the result to the shared cloud status and sends events. The outcome of one round
 * sets the wait before the next. The loop ends when its wake channel is closed.
 */
#include "core/cloud_thread.h"

#include <algorithm>

#include "common/log.h"
#include "core/cloud.h"
#include "engine/history/history.h"
#include "sync/client.h"

namespace core {
namespace {
constexpr std::string_view kCloudLog = "kivomar_mac::cloud";
}

void cloud_run(AppState& app) {
  if (!app.history) {
    common::log::info(kCloudLog, "history unavailable: cloud sync is off");
    return;
  }
  const std::shared_ptr<cloudsync::Client> client = app.cloud.client;
  if (!client) {
    common::log::info(kCloudLog, "cloud account unavailable: cloud sync is off");
    return;
  }
  const std::shared_ptr<common::Clock> clock = app.clock;

  auto wake = std::make_shared<common::Channel<bool>>(clock);
  {
    // Closing the old channel and storing the new one under one lock keeps two starting runs from
    // both staying open.
    std::lock_guard g(app.cloud.wake_mutex);
    // A channel made before belongs to an earlier run of this loop: closing it ends that run.
    if (app.cloud.wake) app.cloud.wake->close();
    app.cloud.wake = wake;
  }
  (void)app.history->set_device_id(client->device().id);
  if (client->signed_in()) refresh_account(app);

  common::Instant last_refresh = clock->now();
  common::Duration wait = kCloudFirstWait;
  common::Duration backoff = kCloudFirstBackoff;

  while (true) {
    common::RecvStatus status = common::RecvStatus::Timeout;
    auto request = wake->recv_timeout(wait, &status);
    if (status == common::RecvStatus::Closed) return;
    if (request) {
      // A change-driven request waits for the burst it belongs to; the pause always runs out.
      if (!*request) clock->sleep_for(kCloudGatherPause);
      // Drains requests that piled up, so one sync answers the whole burst.
      while (wake->try_recv()) {
      }
    }

    if (client->signed_in() && clock->now() - last_refresh >= kAccountRefreshPeriod) {
      // Set before the refresh, so a refresh that fails is not tried again until a full period has
      // passed.
      last_refresh = clock->now();
      refresh_account(app);
    }
    if (!client->signed_in()) {
      wait = kCloudPeriod;
      continue;
    }

    {
      // Held only for the flag: the sync below runs without the lock, so readers of the status
      // need not wait for it.
      std::lock_guard g(app.cloud.status_mutex);
      app.cloud.status.syncing = true;
    }
    emit_cloud_changed(app);

    auto report = client->sync(*app.history);

    bool signed_out = false;
    {
      std::lock_guard g(app.cloud.status_mutex);
      CloudStatus& s = app.cloud.status;
      s.syncing = false;
      if (report) {
        s.lastSyncAt = now_unix(app);
        s.lastError.reset();
        backoff = kCloudFirstBackoff;
        wait = kCloudPeriod;
      } else if (cloudsync::is_signed_out(report.error())) {
        signed_out = true;
        wait = kCloudPeriod;
      } else {
        s.lastError = report.error().text();
        if (cloudsync::is_transient(report.error())) {
          wait = backoff;
          // Doubles up to a ceiling of 900 s: 300 gives 600, 600 is cut to 450 and gives 900, and
          // 900 stays 900. A successful sync starts it over.
          backoff = 2 * std::min(backoff, common::Duration(std::chrono::seconds(450)));
        } else {
          wait = kCloudPeriod;
        }
      }
    }

    if (report) {
      common::log::info(kCloudLog, "sync: {}", cloudsync::debug_text(*report));
    } else if (!signed_out) {
      common::log::warn(kCloudLog, "sync failed: {}", report.error().text());
    }
    if (signed_out) clear_account(app);
    if (report && report->pulled_items + report->pulled_reviews + report->pulled_folders > 0)
      emit_event(app, "history-changed", common::Json::object());
    emit_cloud_changed(app);
  }
}

}  // namespace core
