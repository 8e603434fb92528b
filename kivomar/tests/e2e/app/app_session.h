// Driving the real application on a private X11 desktop, for the end-to-end test and the road
// benchmark (both run inside scripts/test-session --desktop: Xvfb, a D-Bus session and the AT-SPI
// bus).
//
//   * `Child`: a program started with its standard output and error read line by line, each line
//     stamped with the monotonic clock when it arrived;
//   * `Desktop`: the X display seen as a user and a test see it: XTest keys, pointer and clicks
//     (a key's release is timed to the moment it is sent), the windows of a process (through
//     _NET_WM_PID, docked ones included), and images of the screen;
//   * `AppHome`: a fresh home with a resources folder of its own (a small dictionary that has
//     食べる, written here, and the shipped English database and tray images linked in), so the
//     application's first start is quick;
//   * `popupTrace`: the popup's trace line (KIVOMAR_TRACE) read back; `popupAnswerTrace` the one
//     of a tap's answer.
//
// Not thread-safe except `Child`'s line queue.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivomar::e2e {

// CLOCK_MONOTONIC in nanoseconds.
int64_t nowNs();

class Child {
 public:
  struct Line {
    int64_t ns;
    std::string text;
    bool stderrLine;
  };

  // Starts `argv` with `env` added to this process's environment (a value "" removes the name).
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The next line (either stream) within `timeout`; none on time-out or after both streams ended.
  std::optional<Line> next(std::chrono::milliseconds timeout);
  // The next line that `want` accepts, skipping the others; none on time-out.
  template <class F>
  std::optional<Line> waitFor(F want, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto line = next(left);
      if (!line) return std::nullopt;
      if (want(*line)) return line;
    }
  }
  // Every line read so far (also the ones `next` handed out), for failure messages.
  std::string transcript();
  // Waits until the process ends by itself; its wait status, or none on time-out.
  std::optional<int> waitExit(std::chrono::milliseconds timeout);
  // Ends the process (SIGTERM, then SIGKILL after two seconds) and returns its wait status.
  int stop();
  // Writes a line to its standard input.
  void send(const std::string& line);

 private:
  void read(int fd, bool stderrLine);

  pid_t pid_ = -1;
  int in_ = -1;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Line> lines_;
  std::string transcript_;
  int open_ = 2;
  std::thread out_, err_;
};

class Desktop {
 public:
  Desktop();
  ~Desktop();
  bool ok() const { return dpy_ != nullptr; }

  // Key names as XStringToKeysym spells them ("Shift_L", "F4", "j").
  void key(const char* keysym, bool down);
  // Presses and releases; returns the monotonic time just before the release was sent.
  int64_t tap(const char* keysym, std::chrono::milliseconds hold = std::chrono::milliseconds(60));
  void chord(const std::vector<const char*>& keysyms);
  void move(int x, int y);
  void click(int x, int y);

  struct WindowInfo {
    unsigned long id;
    QRect frame;        // on the screen
    bool topLevel;      // a child of the root window
    std::string name;
  };
  // The viewable windows of a process, found anywhere in the window tree (a docked tray icon sits
  // inside the tray's window).
  std::vector<WindowInfo> windowsOf(pid_t pid);
  // Whether a system tray (_NET_SYSTEM_TRAY_S0) runs.
  bool trayRunning();
  // Whether `window` lies inside a window of process `owner` (an icon docked in a tray).
  bool inside(unsigned long window, pid_t owner);
  // The screen's pixels in `rect`.
  QImage shot(const QRect& rect);
  QRect screen();
  // The frames of the top-level windows created since the last call, as they were created: also
  // windows that have come and gone already, such as a short notice.
  std::vector<QRect> createdWindows();

 private:
  void* dpy_ = nullptr;
};

struct AppHome {
  // Makes a fresh home in a temporary folder with a resources folder of its own.
  explicit AppHome(const std::filesystem::path& shippedResources);
  ~AppHome();
  std::filesystem::path root;
  std::filesystem::path resources;
  // The environment of the application: HOME, the XDG folders, KIVOMAR_RESOURCES, the trace.
  std::map<std::string, std::string> env() const;
};

// The parts of a popup trace line "popup <kind> 「<text>」 capture … ms, lookup … ms, ui … ms".
struct PopupTrace {
  std::string kind;
  std::string text;
  double captureMs = -1;  // -1 when the trace shows none
  double lookupMs = -1;
  double uiMs = -1;
};
std::optional<PopupTrace> popupTrace(const std::string& line);
// The trace of a popup showing what a tap found: not the message that the tap waits for text
// recognition to load, which that comes to replace.
std::optional<PopupTrace> popupAnswerTrace(const std::string& line);

// The text Tesseract reads in an image (Japanese and English), white space removed. Only the rows
// with something drawn are read, scaled up and turned dark-on-light first, as the recogniser likes
// it.
std::string recognise(const QImage& image);

}  // namespace kivomar::e2e
