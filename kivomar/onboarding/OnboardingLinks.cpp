/*
 * Keeps one table of hooks, created on first call and shared by all callers.
 */
#include "onboarding/OnboardingLinks.h"

namespace kivomar::onboarding {

OnboardingLinks& onboardingLinks() {
  static OnboardingLinks links;
  return links;
}

}  // namespace kivomar::onboarding
