// The "history" kind of the snapshot mode: "--snapshot history list out.png" (or "rings") opens the
// words window on the study history, as a list or as rings, with the first word's entry in the
// detail panel, and the mode takes the window's image.
#pragma once

#include "shell/Snapshot.h"

namespace kivomar::words {

SnapshotKind historySnapshotKind();

}  // namespace kivomar::words
