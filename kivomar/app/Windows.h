// The application's windows, joined up at launch: each window area's shared controller behind the
// hooks that the launch, the event dispatcher and the other windows call (`appServices()`,
// `eventTargets()`, the launch's warm-up and find command). The windows cannot link one another,
// so the program entry calls this once, before `Application::launch`.
//
// Main thread only.
#pragma once

#include "app/Application.h"

namespace kivomar {

void installWindows(LaunchEnvironment& env);

// The command-line modes' share of launch, before they start the engine: the engine's events reach
// the dispatcher on the main thread as the application's do, and "notify" posts `env.notify`'s
// desktop notice. `withWindows` (the snapshot mode, which shows windows) also joins the windows up
// (`installWindows`), so "lookup", "hide", "history-changed" and the settings window's events act on
// them; the call mode has no windows (it runs without a display), so those events do nothing there.
void installModeEvents(LaunchEnvironment& env, bool withWindows);

}  // namespace kivomar
