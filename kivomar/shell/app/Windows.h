// The application's windows, joined up at launch: each window area's shared controller behind the
// hooks that the shell, the event dispatcher and the other windows call (`appServices()`,
// `eventTargets()`, the launch's warm-up and find command). The shell cannot link the windows,
// which link the shell, so the program entry calls this once, before `Application::launch`.
//
// Main thread only.
#pragma once

#include "shell/Application.h"

namespace kivomar {

void installWindows(LaunchEnvironment& env);

}  // namespace kivomar
