// The cloud thread ("kivomar-cloud"): keeps the study history in step with the cloud account.
//
// It syncs 5 seconds after start, then every 15 minutes, 30 seconds after a local history change
// (`request_sync(cloud, false)`; the pause gathers a burst of changes into one pass) and at once
// when the user asks (`request_sync(cloud, true)`). It refreshes the account every 6 hours. After a
// failure without an answer or with a server error it waits 30 seconds, then 60, 120, ... up to
// 900, until a sync succeeds. A 401 from the service signs the account out.
//
// Only this thread calls `Client::sync`. Every wait runs on the application state's clock. The
// cloud status is locked only for short copies and updates; events are sent with no lock held.
#pragma once

#include <chrono>

#include "core/app.h"

namespace core {

inline constexpr std::chrono::seconds kCloudFirstWait{5};
inline constexpr std::chrono::seconds kCloudPeriod{900};
inline constexpr std::chrono::seconds kCloudGatherPause{30};
inline constexpr std::chrono::seconds kCloudFirstBackoff{30};
inline constexpr std::chrono::seconds kAccountRefreshPeriod{21'600};

// The thread's body. Ends at once when the history or the cloud client is unavailable (no wake-up
// channel is made then, so `request_sync` does nothing), and when its wake-up channel is closed.
void cloud_run(AppState& app);

}  // namespace core
