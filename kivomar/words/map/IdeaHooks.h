// The words window as the word-map pane sees it, as hooks the application fills in at launch: its
// tab switch puts the pane's root into the window, it themes the window's frame, and it is the
// window the pane brings forward, focuses and closes. With no host set, the pane makes a plain
// window of its own and shows its root there (tests, pictures, and the snapshot mode before the
// words window exists). Speech and the history pane are reached through the application's service
// hooks (toolkit/AppServices.h). Main thread only.
#pragma once

#include <functional>

#include "toolkit/Theme.h"

class QWidget;

namespace kivomar::words::idea {

struct IdeaHost {
  // Selects the words window's map tab, which hosts the pane's root (creating the window on first
  // use).
  std::function<void()> selectMapTab;
  // Themes the words window's own frame, bar and tabs.
  std::function<void(const Theme& theme)> applyWindowTheme;
  // The words window, or null when it does not exist.
  std::function<QWidget*()> window;
};

// The hooks in force; the application sets them before the pane is first shown.
IdeaHost& ideaHost();

}  // namespace kivomar::words::idea
