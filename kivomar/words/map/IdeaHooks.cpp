#include "words/map/IdeaHooks.h"

namespace kivomar::words {

IdeaHost& ideaHost() {
  static IdeaHost host;
  return host;
}

IdeaSpeech& ideaSpeech() {
  static IdeaSpeech speech;
  return speech;
}

}  // namespace kivomar::words
