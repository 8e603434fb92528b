// A private X server for tests: starts Xvfb on a free display number (chosen by the server itself
// through -displayfd) and stops it when destroyed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace hook::testing {

class Xvfb {
 public:
  // Starts the server and waits until it accepts connections; nothing when it could not start
  // (the reason goes to `why`).
  // `display` picks the display number; by default the server takes a free one. `screen` is the
  // screen's size and depth ("WIDTHxHEIGHTxDEPTH").
  static std::unique_ptr<Xvfb> start(std::string* why, int display = -1, const std::string& screen = "1024x768x24");
  // Starts the server on a number well above those that servers choosing their own take (they
  // take the lowest free one), so that the number stays free while this server is stopped and
  // started again on it: a test that restarts its display uses this.
  static std::unique_ptr<Xvfb> start_apart(std::string* why, const std::string& screen = "1024x768x24");
  ~Xvfb();

  // ":N"
  const std::string& display() const { return display_; }

 private:
  Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace hook::testing
