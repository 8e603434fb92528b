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

}  // namespace kivomar
