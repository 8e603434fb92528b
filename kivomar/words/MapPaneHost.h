// Puts the word map ("突發奇想") into the words window's map tab and lets the map reach the window.
// Called once at launch (and by the snapshot mode), before either window is first shown.
#pragma once

namespace kivomar::words {

void installWordMapPane();

}  // namespace kivomar::words
