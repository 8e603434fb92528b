// What the benchmarks of the whole application share: running inside a desktop session of their
// own, and a failure message that ends with the tail of the application's output.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_session.h"

namespace bench {

// Re-runs this program inside scripts/test-session --desktop (`session`) unless it runs there
// already; returns only in the session, or when the session cannot be started (false).
inline bool in_desktop_session(const char* session, char** argv) {
  if (std::getenv("KIVOMAR_BENCH_SESSION")) return true;
  setenv("KIVOMAR_BENCH_SESSION", "1", 1);
  execl(session, session, "--desktop", argv[0], nullptr);
  return false;
}

// Prints "<program>: <why>" and the last 4000 characters the application printed; returns 1.
inline int fail_with_transcript(const char* program, const std::string& why, kivomar::e2e::Child* app) {
  std::fprintf(stderr, "%s: %s\n", program, why.c_str());
  if (app) {
    const std::string t = app->transcript();
    std::fprintf(stderr, "%s\n", t.substr(t.size() > 4000 ? t.size() - 4000 : 0).c_str());
  }
  return 1;
}

}  // namespace bench
