// The worker threads of the application and their bodies.
//
// `start_worker_threads` starts, in order, the events, dictionaries, history and cloud threads,
// each named (names are cut to the 15 bytes Linux allows) and detached; a thread that cannot be
// started fails the start. `spawn_update_check` starts the update thread; its failure is ignored.
//
// Bodies: the dictionaries thread `import_bundled_dictionaries` (core/dictionaries_thread.h), the
// cloud thread `cloud_run` (core/cloud_thread.h), the update thread `update_check_loop`
// (core/update.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/error.h"
#include "core/app.h"
#include "core/cloud_thread.h"
#include "core/dictionaries_thread.h"
#include "core/update.h"
#include "hook/hook.h"

namespace core {

// Starts a detached thread running `body`, named `name` (cut to 15 bytes; a name that cannot be
// set never stops the thread).
common::Result<void> spawn_named(const std::string& name, std::function<void()> body);

common::Result<void> start_worker_threads(AppState& app, std::shared_ptr<hook::EventChannel> events);
void spawn_update_check(AppState& app);

// One pass that fills in missing gloss and examples of history words.
void history_backfill(AppState& app);

}  // namespace core
