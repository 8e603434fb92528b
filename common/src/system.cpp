#include "common/system.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace common {

Result<std::string> random_bytes(size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail_errno();
    }
    got += static_cast<size_t>(r);
  }
  return out;
}

// Sixteen bytes as a version-4 UUID: version and variant bits set, lower-case hex with hyphens.
static std::string format_uuid_v4(std::string b) {
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", static_cast<unsigned char>(b[i]));
  }
  return out;
}

Result<std::string> random_uuid_v4() { return format_uuid_v4(KV_TRY(random_bytes(16))); }

std::string uuid_v4() {
  if (auto id = random_uuid_v4()) return *id;
  // getrandom only fails on kernels older than 3.17; an identifier is still needed then.
  std::string fallback(16, '\0');
  for (auto& c : fallback) c = static_cast<char>(std::rand());
  return format_uuid_v4(std::move(fallback));
}

static std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

Result<fs::path> home_dir() {
  std::string h = env("HOME");
  if (!h.empty()) return fs::path(h);
  // No HOME (a client that starts servers with an empty environment, a service): the account's
  // entry. Settings and the cloud account's tokens live below it, so a shared folder never stands in.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd pw {};
  struct passwd* found = nullptr;
  int rc;
  while ((rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir || fs::path(found->pw_dir).is_relative())
    return fail("no home folder: HOME is not set and the user database names none for this user");
  return fs::path(found->pw_dir);
}

Result<fs::path> data_dir() {
  std::string xdg = env("XDG_DATA_HOME");
  if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "app.kivomar.desktop";
  return KV_TRY(home_dir()) / ".local" / "share" / "app.kivomar.desktop";
}

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path resources_dir() {
  std::string over = env("KIVOMAR_RESOURCES");
  if (!over.empty()) return over;
  return executable_dir().parent_path() / "share" / "kivomar";
}

Result<fs::path> runtime_dir() {
  std::string xdg = env("XDG_RUNTIME_DIR");
  if (!xdg.empty() && fs::is_directory(xdg)) return fs::path(xdg);
  fs::path dir = fs::temp_directory_path() / fmt::format("kivomar-{}", getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(Error::os(errno).context(fmt::format("creating {}", dir.string())));
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return fail(Error::os(errno).context(fmt::format("checking {}", dir.string())));
  // Someone else's folder (or a link) under that name must not be used for our private files.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return fail(fmt::format("{} is not a private folder of this user", dir.string()));
  if ((st.st_mode & 0077) != 0) chmod(dir.c_str(), 0700);
  return dir;
}

Result<std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_errno();
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(Error::os(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// What stands at a path that is not a regular file.
FileKind file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISFIFO(mode)) return FileKind::NamedPipe;
  if (S_ISCHR(mode)) return FileKind::CharacterDevice;
  if (S_ISBLK(mode)) return FileKind::BlockDevice;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

// The refusal of a file that is not a regular one, saying what it is.
std::unexpected<Error> not_regular(FileKind kind, FileKind* refused) {
  if (refused) *refused = kind;
  const char* what = "not a file";
  switch (kind) {
    case FileKind::Folder: what = "a folder"; break;
    case FileKind::NamedPipe: what = "a named pipe"; break;
    case FileKind::CharacterDevice: what = "a character device"; break;
    case FileKind::BlockDevice: what = "a block device"; break;
    case FileKind::Socket: what = "a socket"; break;
    case FileKind::SystemFile: what = "a file of the system, not of the user"; break;
    case FileKind::Regular:
    case FileKind::Other: break;
  }
  return fail(fmt::format("{} ({})", kNotRegularFile, what));
}

std::unexpected<Error> too_large(size_t max_bytes) {
  return fail(fmt::format("{} of {} bytes", kFileTooLarge, max_bytes));
}

// Whether a descriptor lies on one of the kernel's own file systems (/proc, /sys and their like):
// their files call themselves regular, but their sizes say nothing of their content and their
// content is the system's (a process's environment, say), never a file of the user's.
bool on_kernel_file_system(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC: return true;
    default: return false;
  }
}

}  // namespace

Result<OpenedFile> open_regular_file(const fs::path& path, FileKind* refused) {
  if (refused) *refused = FileKind::Regular;
  // Refused from its metadata first: opening a device or a pipe may block or have effects.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail_errno();
  if (!S_ISREG(st.st_mode)) return not_regular(file_kind(st.st_mode), refused);
  // The path may name another file since: the open descriptor is what counts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail_errno();
  auto failed = [fd](std::unexpected<Error> e) {
    ::close(fd);
    return e;
  };
  if (::fstat(fd, &st) != 0) return failed(fail_errno());
  if (!S_ISREG(st.st_mode)) return failed(not_regular(file_kind(st.st_mode), refused));
  if (on_kernel_file_system(fd)) return failed(not_regular(FileKind::SystemFile, refused));
  return OpenedFile{fd, static_cast<uint64_t>(st.st_size)};
}

Result<std::string> read_small_file(const fs::path& path, size_t max_bytes) {
  const OpenedFile file = KV_TRY(open_regular_file(path));
  const int fd = file.fd;
  auto failed = [fd](std::unexpected<Error> e) {
    ::close(fd);
    return e;
  };
  if (file.size > max_bytes) return failed(too_large(max_bytes));
  // One byte beyond the limit tells a file that grew after fstat from one that is exactly full.
  std::string out(static_cast<size_t>(file.size) + 1, '\0');
  size_t got = 0;
  while (true) {
    if (got == out.size()) {
      if (out.size() > max_bytes) return failed(too_large(max_bytes));
      out.resize(std::min(out.size() * 2, max_bytes + 1));
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(fail_errno());
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that says it is empty and yet has bytes is no file on a disk.
  if (file.size == 0 && got > 0) return not_regular(FileKind::SystemFile, nullptr);
  out.resize(got);
  return out;
}

Result<void> write_file_atomic(const fs::path& path, std::string_view contents, int mode) {
  fs::path tmp = path;
  tmp += fmt::format(".tmp-{}", uuid_v4().substr(0, 8));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail_errno();
  auto cleanup = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(Error::os(e));
  };
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cleanup(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return cleanup(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(Error::os(e));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(Error::os(e));
  }
  return {};
}

}  // namespace common
