// What the usage guide and the setup wizard ask of the other windows, as hooks that the
// application's launch fills in (each reaching its window's shared controller, created on first use
// when needed). A hook left empty does nothing, so the two windows work, and are tested, without
// the others.
//
// After a new key or choice has been stored, the popup re-reads its settings (theme, sizes) and the
// history pane and the word-map pane re-read the theme; the guide's "設定" button opens the settings
// window. Main thread only.
#pragma once

#include <functional>

namespace kivomar::onboarding {

struct OnboardingLinks {
  // The popup re-reads "get_settings" and restyles itself.
  std::function<void()> applyPopupSettings;
  // The history pane and the word-map pane re-read the theme.
  std::function<void()> applyHistoryTheme;
  std::function<void()> applyIdeaTheme;
  // Shows the settings window.
  std::function<void()> showSettings;
};

// The table the two windows use; launch fills it.
OnboardingLinks& onboardingLinks();

// Runs a hook when it is set.
inline void runLink(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace kivomar::onboarding
