// A window manager for tests on a private X server: starts openbox on the display and waits until
// it manages the screen (its _NET_SUPPORTING_WM_CHECK window is set); stops it when destroyed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace hook::testing {

class WindowManager {
 public:
  // Nothing when openbox could not start or did not take the screen within a minute.
  static std::unique_ptr<WindowManager> start(const std::string& display);
  ~WindowManager();

 private:
  explicit WindowManager(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

}  // namespace hook::testing
