/*
 * Holds the one set of hooks, empty until the application fills it.
 */
#include "words/map/IdeaHooks.h"

namespace kivomar::words::idea {

IdeaHost& ideaHost() {
  static IdeaHost host;
  return host;
}

}  // namespace kivomar::words::idea
