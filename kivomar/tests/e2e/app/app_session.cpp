/*
 * Drives programs under test from outside: it starts them with piped streams, sends synthetic
 * input through XTest, and reads back their log lines, windows and pixels. A reader thread for
 * each output stream cuts it into time-stamped lines and queues them under one mutex, and the
 * test's thread takes them out. A temporary home with a tiny dictionary supplies the environment a
 * program is started with, so it has to outlive that program. Trace lines are parsed into popup
 * records, and screenshots are turned into text by Tesseract.
 */
#include "app_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

#include <tesseract/baseapi.h>

// Xlib last: its macros (Status, Bool, None) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kivomar::e2e {

// The monotonic clock never jumps back, so the stamps of lines and of key releases can be
// compared.
int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ---- Child

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  // The child gets this process's environment with `env` laid over it; an empty value there
  // removes the variable instead of setting it empty.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) all[std::string(*e, size_t(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) {
      all.erase(k);
    } else {
      all[k] = v;
    }
  }
  std::vector<std::string> envText;
  for (const auto& [k, v] : all) envText.push_back(k + "=" + v);

  int in[2], out[2], err[2];
  // Close-on-exec keeps these ends out of other children, where a stray copy would hold a pipe
  // open and hide its end of file. The copies dup2 makes on 0, 1 and 2 lose the flag and survive
  // execve.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the parent; 127 is the shell's code for a command not found.
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the readers would never see end of file
  // after the child ends.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = std::thread([this, fd = out[0]] { read(fd, false); });
  err_ = std::thread([this, fd = err[0]] { read(fd, true); });
}

Child::~Child() {
  // The process has to end before the joins: its exit closes the write ends, which lets the reader
  // threads finish.
  stop();
  if (in_ >= 0) close(in_);
  if (out_.joinable()) out_.join();
  if (err_.joinable()) err_.join();
}

// Runs on a reader thread and owns `fd`. A chunk may end in mid-line: "ab\ncd" queues "ab" and
// keeps "cd" until its newline comes. Lines completed by the same chunk share one time stamp.
void Child::read(int fd, bool stderrLine) {
  std::string pending;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const int64_t at = nowNs();
    pending.append(buf, size_t(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::lock_guard g(mutex_);
      lines_.push_back({at, pending.substr(0, nl), stderrLine});
      transcript_ += pending.substr(0, nl + 1);
      pending.erase(0, nl + 1);
      cv_.notify_all();
    }
  }
  close(fd);
  // Tells a waiting next() that one stream fewer can deliver; at zero it stops waiting for lines
  // that cannot come.
  std::lock_guard g(mutex_);
  --open_;
  cv_.notify_all();
}

// A child found to have ended is reaped here and its status dropped, so a later waitExit gives
// none. Clearing pid_ keeps stop() from signalling a process that has since been given the same
// number.
bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Gives the raw wait status, to be read with WIFEXITED and WEXITSTATUS. None means the time ran
// out or the child had been reaped before.
std::optional<int> Child::waitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    usleep(20'000);
  }
  return std::nullopt;
}

// Takes the oldest line out of the queue, so each line is seen once. Lines left over when both
// streams have closed are still handed out; after them the answer is none, the same as for a
// timeout.
std::optional<Child::Line> Child::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return !lines_.empty() || open_ == 0; })) return std::nullopt;
  if (lines_.empty()) return std::nullopt;
  Line line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

std::string Child::transcript() {
  std::lock_guard g(mutex_);
  return transcript_;
}

void Child::send(const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(in_, text.data(), text.size());
}

// Allows 200 × 10 ms, about two seconds, for an orderly end after SIGTERM, then kills. The last
// waitpid may block, since SIGKILL cannot be ignored. Gives 0 when there is nothing left to stop.
int Child::stop() {
  if (pid_ <= 0) return 0;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    usleep(10'000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

// ---- Desktop

#define DPY static_cast<Display*>(dpy_)

// Windows come and go while the tree is walked: a request about a window that is gone is no error
// of the test.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

Desktop::Desktop() : dpy_(XOpenDisplay(nullptr)) {
  // Xlib's default handler would end the whole test process at the first such error.
  XSetErrorHandler(ignoreXErrors);
  // The creation of every top-level window is queued for createdWindows().
  if (dpy_) XSelectInput(DPY, DefaultRootWindow(DPY), SubstructureNotifyMask);
}

Desktop::~Desktop() {
  if (dpy_) XCloseDisplay(DPY);
}

// XSync pushes the event out and waits until the server has handled it; left in Xlib's buffer,
// press and release could arrive together and the hold time in tap() would be lost.
void Desktop::key(const char* keysym, bool down) {
  const KeyCode code = XKeysymToKeycode(DPY, XStringToKeysym(keysym));
  XTestFakeKeyEvent(DPY, code, down ? True : False, 0);
  XSync(DPY, False);
}

int64_t Desktop::tap(const char* keysym, std::chrono::milliseconds hold) {
  key(keysym, true);
  std::this_thread::sleep_for(hold);
  // Taken before the release is sent, so whatever the release sets off carries a later stamp.
  const int64_t released = nowNs();
  key(keysym, false);
  return released;
}

// Keys go up in reverse order, so a modifier named first is held around all the others.
void Desktop::chord(const std::vector<const char*>& keysyms) {
  for (const char* k : keysyms) key(k, true);
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) key(*it, false);
}

void Desktop::move(int x, int y) {
  XTestFakeMotionEvent(DPY, -1, x, y, 0);
  XSync(DPY, False);
}

void Desktop::click(int x, int y) {
  move(x, y);
  XTestFakeButtonEvent(DPY, 1, True, 0);
  XTestFakeButtonEvent(DPY, 1, False, 0);
  XSync(DPY, False);
}

namespace {

// None when the window has no such property or it is malformed.
std::optional<long> pidOf(Display* dpy, Window w) {
  static Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::optional<long> out;
  if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
      data && n == 1 && format == 32) {
    // Xlib hands over format 32 data as an array of long, even where long has 64 bits.
    out = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return out;
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
std::string nameOf(Display* dpy, Window w) {
  static Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  static Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  // The length is counted in 32-bit units: 1024 of them allow a title of up to 4096 bytes.
  if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data &&
      format == 8) {
    out.assign(reinterpret_cast<const char*>(data), n);
  }
  if (data) XFree(data);
  if (out.empty()) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) out = name;
    if (name) XFree(name);
  }
  return out;
}

// Goes depth first through all windows below `w`, adding a window before its children. Those of
// other processes are searched too, because a window of `pid` may lie inside one, as a docked tray
// icon does.
void walk(Display* dpy, Window w, Window root, pid_t pid, std::vector<Desktop::WindowInfo>& out) {
  Window r, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, w, &r, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    const Window c = children[i];
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, c, &a)) continue;
    if (a.map_state == IsViewable && pidOf(dpy, c) == long(pid)) {
      int x = 0, y = 0;
      Window child;
      // The attributes give a position relative to the parent; the window's own origin is
      // translated to get screen coordinates.
      XTranslateCoordinates(dpy, c, root, 0, 0, &x, &y, &child);
      out.push_back({c, QRect(x, y, a.width, a.height), w == root, nameOf(dpy, c)});
    }
    walk(dpy, c, root, pid, out);
  }
  if (children) XFree(children);
}

}  // namespace

std::vector<Desktop::WindowInfo> Desktop::windowsOf(pid_t pid) {
  std::vector<WindowInfo> out;
  const Window root = DefaultRootWindow(DPY);
  walk(DPY, root, root, pid, out);
  return out;
}

bool Desktop::trayRunning() {
  // By the system tray protocol, a running tray owns this selection for screen 0.
  const Atom tray = XInternAtom(DPY, "_NET_SYSTEM_TRAY_S0", False);
  return XGetSelectionOwner(DPY, tray) != 0;
}

// Climbs from the window towards the root and stops at the first ancestor that belongs to `owner`.
// A window that vanishes on the way counts as not inside.
bool Desktop::inside(unsigned long window, pid_t owner) {
  const Window root = DefaultRootWindow(DPY);
  Window w = window;
  while (w && w != root) {
    Window r, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(DPY, w, &r, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent != root && pidOf(DPY, parent) == long(owner)) return true;
    w = parent;
  }
  return false;
}

QImage Desktop::shot(const QRect& rect) {
  // Reading the root window includes the windows shown on it. The rectangle must lie within the
  // screen; otherwise the request fails and the result is a null image.
  XImage* image = XGetImage(DPY, DefaultRootWindow(DPY), rect.x(), rect.y(), unsigned(rect.width()),
                            unsigned(rect.height()), AllPlanes, ZPixmap);
  if (!image) return {};
  QImage out(rect.size(), QImage::Format_RGB32);
  for (int y = 0; y < rect.height(); ++y) {
    // The top byte is set because Format_RGB32 expects it full: 0x00102030 becomes 0xFF102030.
    for (int x = 0; x < rect.width(); ++x) out.setPixel(x, y, uint(XGetPixel(image, x, y)) | 0xFF000000u);
  }
  XDestroyImage(image);
  return out;
}

QRect Desktop::screen() { return QRect(0, 0, DisplayWidth(DPY, DefaultScreen(DPY)), DisplayHeight(DPY, DefaultScreen(DPY))); }

std::vector<QRect> Desktop::createdWindows() {
  std::vector<QRect> out;
  // Each call empties the queue, so a call made just before an action discards earlier windows.
  // The rectangles are those at creation; later moves and resizes do not show.
  while (XPending(DPY) > 0) {
    XEvent e;
    XNextEvent(DPY, &e);
    if (e.type == CreateNotify) {
      const XCreateWindowEvent& c = e.xcreatewindow;
      out.emplace_back(c.x, c.y, c.width, c.height);
    }
  }
  return out;
}

#undef DPY

// ---- AppHome

namespace {

void addToZip(zip_t* z, const char* name, const std::string& text) {
  // libzip reads the buffer only in zip_close, when `text` is long gone. It therefore gets a heap
  // copy, and the final 1 lets it free that with free().
  char* copy = static_cast<char*>(std::malloc(text.size()));
  std::memcpy(copy, text.data(), text.size());
  zip_source_t* src = zip_source_buffer(z, copy, text.size(), 1);
  zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8);
}

// A Yomitan archive under the name of the shipped EDICT archive, with the words of the test text.
void writeDictionary(const fs::path& path) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) throw std::runtime_error("cannot write " + path.string());
  addToZip(z, "index.json", R"({"title": "Kivomar e2e", "revision": "1", "format": 3})");
  addToZip(z, "term_bank_1.json",
           R"([["食べる", "たべる", "v1", "v1", 10, ["to eat"], 1, ""],
               ["昨日", "きのう", "n", "", 0, ["yesterday"], 2, ""],
               ["パン", "パン", "n", "", 0, ["bread"], 3, ""]])");
  zip_close(z);
}

}  // namespace

AppHome::AppHome(const fs::path& shipped) {
  // mkdtemp writes the unique name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/kivomar-app-e2e.XXXXXX";
  root = mkdtemp(pattern);
  resources = root / "resources";
  fs::create_directories(resources / "dictionaries");
  fs::create_directories(root / "home");
  fs::create_directories(root / "run");
  // The XDG rules require a runtime directory that only its owner can access.
  fs::permissions(root / "run", fs::perms::owner_all);
  writeDictionary(resources / "dictionaries" / "jitendex-yomitan.zip");
  // What the shipped folder lacks is skipped. The rest is linked, not copied, and the cleanup
  // removes the links without touching their targets.
  for (const char* name : {"en-dict.db", "tray", "ipadic", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"}) {
    if (fs::exists(shipped / name)) fs::create_symlink(shipped / name, resources / name);
  }
}

AppHome::~AppHome() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

// The XDG folders are set beside HOME because Child passes the session's environment on, and
// inherited values would lead programs away from this home.
std::map<std::string, std::string> AppHome::env() const {
  const fs::path home = root / "home";
  return {{"HOME", home.string()},
          {"XDG_DATA_HOME", (home / ".local/share").string()},
          {"XDG_CONFIG_HOME", (home / ".config").string()},
          {"XDG_RUNTIME_DIR", (root / "run").string()},
          {"KIVOMAR_RESOURCES", resources.string()},
          {"KIVOMAR_TRACE", "1"},
          // The lookup road says how it read each point (accessibility or recognition).
          {"KIVOMAR_LOG", "info,kivomar_mac::app=debug"},
          {"ASAN_OPTIONS", "detect_leaks=0"},
          {"QT_QPA_PLATFORM", "xcb"}};
}

// "popup terms 「食べた」 capture 12 ms, lookup - ms, ui 3.5 ms" gives kind "terms", text "食べた" and the
// times 12, -1 and 3.5: a dash stands for no time. The whole line must match.
std::optional<PopupTrace> popupTrace(const std::string& line) {
  static const std::regex trace(R"(^popup (\S*) 「(.*)」 capture (\S+) ms, lookup (\S+) ms, ui ([0-9.]+) ms$)");
  std::smatch m;
  if (!std::regex_match(line, m, trace)) return std::nullopt;
  auto number = [](const std::string& text) { return text == "-" ? -1.0 : std::stod(text); };
  return PopupTrace{m[1], m[2], number(m[3]), number(m[4]), std::stod(m[5])};
}

std::optional<PopupTrace> popupAnswerTrace(const std::string& line) {
  auto trace = popupTrace(line);
  // The notice that text recognition is loading is not yet an answer, so a caller waiting for one
  // goes on to the next popup.
  if (trace && trace->kind == "empty" && trace->text == "正在載入文字辨識…") return std::nullopt;
  return trace;
}

std::string recognise(const QImage& whole) {
  // Only the rows with something drawn (more colour changes along the row than the edges of
  // panels make): recognition is slow, above all in a sanitizer build.
  QImage image = whole;
  int first = -1, last = -1;
  for (int y = 0; y < whole.height(); ++y) {
    int changes = 0;
    for (int x = 1; x < whole.width(); ++x) changes += whole.pixel(x, y) != whole.pixel(x - 1, y);
    // A bordered panel on a plain ground makes only four changes in a row: into and out of each
    // side border. Text makes many more.
    if (changes > 16) {
      if (first < 0) first = y;
      last = y;
    }
  }
  if (first >= 0) {
    // Rows 40 to 90 of a 300-row image become 32 to 98, a strip 67 rows high. If no row qualifies,
    // the whole image is used.
    const int top = std::max(0, first - 8), bottom = std::min(whole.height() - 1, last + 8);
    image = whole.copy(0, top, whole.width(), bottom - top + 1);
  }
  // Dark-on-light, three times the size.
  QImage big = image.convertToFormat(QImage::Format_Grayscale8)
                   .scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  long sum = 0;
  for (int y = 0; y < big.height(); ++y) {
    for (int x = 0; x < big.width(); ++x) sum += qGray(big.pixel(x, y));
  }
  // A mean grey below 128 means a dark ground, which is inverted. The size check comes first to
  // keep an empty image from dividing by zero.
  if (big.width() * big.height() > 0 && sum / (big.width() * big.height()) < 128) big.invertPixels();
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "jpn+eng") != 0) return {};
  api.SetPageSegMode(tesseract::PSM_AUTO);
  // One byte per pixel, but the row stride is passed separately: QImage pads rows to four bytes,
  // so 615 pixels take 616.
  api.SetImage(big.constBits(), big.width(), big.height(), 1, int(big.bytesPerLine()));
  char* text = api.GetUTF8Text();
  std::string out;
  // White space is dropped because recognition may put gaps between Japanese characters, and a
  // search for a word would then miss it.
  for (const char* p = text; p && *p; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) out += *p;
  }
  delete[] text;
  api.End();
  return out;
}

}  // namespace kivomar::e2e
