#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace hook::testing {

namespace {

// One start of the server; `make` wraps the pid and display name in the owning object.
template <class Make>
auto start_once(std::string* why, int display, const std::string& screen, Make make)
    -> decltype(make(pid_t{}, std::string{})) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    return {};
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    *why = std::string("fork: ") + std::strerror(errno);
    return {};
  }
  if (pid == 0) {
    // The write end must survive exec: Xvfb writes the display number into it.
    int out = ::dup(fds[1]);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::string fd_text = std::to_string(out);
    if (display >= 0) {
      std::string name = ":" + std::to_string(display);
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd_text.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
               "0", screen.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
             screen.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (number.empty() || number.back() != '\n') {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[32];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    *why = "Xvfb did not report a display number";
    return {};
  }
  number.pop_back();
  return make(pid, ":" + number);
}

}  // namespace

std::unique_ptr<Xvfb> Xvfb::start(std::string* why, int display, const std::string& screen) {
  auto make = [](pid_t pid, std::string name) { return std::unique_ptr<Xvfb>(new Xvfb(pid, std::move(name))); };
  // Servers started at the same moment by parallel tests can race for one display number, and the
  // loser stops ("server already running"): a start on a number of the server's choice is retried.
  const int attempts = display >= 0 ? 1 : 5;
  for (int attempt = 1;; ++attempt) {
    if (auto server = start_once(why, display, screen, make)) return server;
    if (attempt >= attempts) return nullptr;
    ::usleep(static_cast<useconds_t>(100'000 * attempt));
  }
}

std::unique_ptr<Xvfb> Xvfb::start_apart(std::string* why, const std::string& screen) {
  // Numbers from 600 up, starting at one drawn from the process id so that parallel tests of this
  // kind seldom try the same one; a number taken by another server is passed over.
  const int first = 600 + static_cast<int>(::getpid() % 300);
  for (int i = 0; i < 40; ++i) {
    if (auto server = start(why, first + i * 7, screen)) return server;
  }
  return nullptr;
}

Xvfb::~Xvfb() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace hook::testing
