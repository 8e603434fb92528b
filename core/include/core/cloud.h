// The cloud account state that the front end shows, and the small operations around it that the
// bridge's cloud methods and the cloud thread share.
//
// The status is locked only for short copies and updates, never across a network or history call
// or an event. Any thread may call these.
#pragma once

#include "core/app.h"

namespace cloudsync {
struct Me;
}

namespace core {

// Wakes the cloud thread: `now` syncs at once, otherwise after the pause that gathers bursts.
// Does nothing while the cloud thread has not made its channel.
void request_sync(CloudState& cloud, bool now);

// A copy of the status with `pending` read from the history (false without one or on error).
CloudStatus cloud_status_snapshot(AppState& app);
common::Json cloud_status_json(const CloudStatus& status);
void emit_cloud_changed(AppState& app);

// After a successful sign-in or account answer: signed in, e-mail and devices from `me` (only when
// a session is stored).
void store_account(AppState& app, const cloudsync::Me& me);
// Back to signed out; this device's id is kept.
void clear_account(AppState& app);
// Asks the service for the account; a 401 signs out, other failures are logged. Always ends with
// "cloud-changed".
void refresh_account(AppState& app);

}  // namespace core
