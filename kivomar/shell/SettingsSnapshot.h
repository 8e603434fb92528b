// The "settings" kind of the snapshot mode: "--snapshot settings <page> out.png" opens the settings
// window, shows the page titled <page> (the first page when no page has that title) half a second
// later, and the mode takes the window's image.
#pragma once

#include "shell/Snapshot.h"

namespace kivomar::settings {

// How long after opening the window the page is chosen.
inline constexpr int kSnapshotPageDelayMs = 500;

SnapshotKind settingsSnapshotKind();

}  // namespace kivomar::settings
