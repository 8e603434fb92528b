/*
 * Finds, verifies and installs new releases of the application. update_check_loop fetches a
 * manifest at intervals, and check_update offers it only when its signature holds and its version
 * is newer; the result waits in app.pending_update under update_mutex. install_pending_update then
 * downloads that release, checks size, digest and signature, swaps the executable by renames and
 * starts the new one after giving up the instance lock. On that path no file is written before the
 * downloaded bytes have passed the checks.
 */
#include "core/update.h"

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "common/json.h"
#include "common/log.h"
#include "common/system.h"
#include "common/text.h"
#include "core/app.h"
#include "core/startup.h"
#include "sync/http.h"

// Handed to posix_spawn in relaunch, so the new process inherits the environment of this one.
extern char** environ;

namespace fs = std::filesystem;

// Build settings (core/CMakeLists.txt); the fallbacks are the same built-in values.
#ifndef KIVOMAR_UPDATE_MANIFEST_URL
#define KIVOMAR_UPDATE_MANIFEST_URL "https://updates.kivomar.app/kivomar/updates-linux.json"
#endif
#ifndef KIVOMAR_UPDATE_PUBLIC_KEY
#define KIVOMAR_UPDATE_PUBLIC_KEY "8591f6272e75fb016886e43eb84c05d37f7c7d0b4d25a82f6ca1d462e7487c07"
#endif

namespace core {
namespace {

constexpr std::string_view kUpdateLog = "kivomar_mac::app";
constexpr auto kManifestTimeout = std::chrono::seconds(15);
constexpr auto kDownloadTimeout = std::chrono::seconds(120);
// A manifest is a few hundred bytes; anything near this is not one.
constexpr size_t kMaxManifestBytes = 1 << 20;

void sodium_ready() {
  // The update thread and an install may both arrive here first, hence call_once. sodium_init
  // returns 1 when the library is already initialised, so only a negative result is a failure.
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) common::log::error(kUpdateLog, "libsodium failed to initialise");
  });
}

// Evaluated while compiling, because kReleaseKey is constexpr: reaching a throw there stops the
// build. Two digits make one byte, so "7f" gives 7 * 16 + 15 = 127.
constexpr PublicKey parse_key_literal(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw "KIVOMAR_UPDATE_PUBLIC_KEY holds a character that is not a hexadecimal digit";
  };
  if (hex.size() != 64) throw "KIVOMAR_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits";
  PublicKey key{};
  for (size_t i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
  return key;
}

constexpr PublicKey kReleaseKey = parse_key_literal(KIVOMAR_UPDATE_PUBLIC_KEY);

// Changes only A to Z, whatever the locale, which is enough for hexadecimal digits.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Line and column (bytes, from 1) of the byte at `index`, the way the JSON reader counts them.
std::pair<size_t, size_t> position_of(std::string_view text, size_t index) {
  size_t line = 1, line_start = 0;
  for (size_t k = 0; k < index && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return {line, index - line_start + 1};
}

// For a text that is one valid JSON object: the index of the last byte of each top-level
// member's value, and of the closing brace.
struct MemberEnds {
  std::vector<std::pair<std::string, size_t>> values;
  size_t close = 0;
};

// Scans without checking the syntax, so the text must already have passed parse_json_strict. For
// {"a": 1} it stores index 6 for a and 7 for the closing brace. A text that is not an object gives
// no values and a close of 0.
MemberEnds member_ends(std::string_view s) {
  MemberEnds out;
  size_t i = 0;
  auto skip_ws = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  };
  // A backslash takes the next byte with it, so an escaped quote does not end the string.
  auto skip_string = [&] {  // at the opening quote; ends after the closing one
    ++i;
    while (i < s.size() && s[i] != '"') i += (s[i] == '\\') ? 2 : 1;
    ++i;
  };
  skip_ws();
  if (i >= s.size() || s[i] != '{') return out;
  ++i;
  while (true) {
    skip_ws();
    if (i >= s.size()) return out;
    if (s[i] == '}') {
      out.close = i;
      return out;
    }
    if (s[i] == ',') {
      ++i;
      continue;
    }
    const size_t key_start = i;
    skip_string();
    // Parsed rather than copied, so that a key written with escapes still equals its plain name.
    auto key = common::parse_json_value(s.substr(key_start, i - key_start));
    skip_ws();
    ++i;  // ':'
    skip_ws();
    // The value: a string, a nested container, or a bare literal or number.
    if (i < s.size() && s[i] == '"') {
      skip_string();
    } else if (i < s.size() && (s[i] == '{' || s[i] == '[')) {
      // Braces and brackets can share one counter because the text is known to nest properly.
      // Strings inside are stepped over whole, since they may contain brackets of their own.
      int depth = 0;
      do {
        if (s[i] == '"') {
          skip_string();
          continue;
        }
        if (s[i] == '{' || s[i] == '[') ++depth;
        if (s[i] == '}' || s[i] == ']') --depth;
        ++i;
      } while (i < s.size() && depth > 0);
    } else {
      while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ' ' && s[i] != '\t' && s[i] != '\n' &&
             s[i] != '\r')
        ++i;
    }
    // Here i stands one past the value, so its last byte is at i - 1.
    if (key && key->is_string()) out.values.emplace_back(key->get<std::string>(), i - 1);
  }
}

// "伺服器回應 {status}" for an error status, else the transport's description; none for a usable
// answer.
std::optional<std::string> exchange_failure(const cloudsync::HttpOutcome& outcome) {
  if (!outcome) return outcome.error();
  if (outcome->status >= 400) return fmt::format("伺服器回應 {}", outcome->status);
  return std::nullopt;
}

cloudsync::HttpOutcome http_get(std::string_view url, std::chrono::milliseconds timeout, size_t max_body) {
  cloudsync::AgentOptions options;
  options.connect_timeout = timeout;
  options.timeout = timeout;
  options.user_agent = cloudsync::user_agent("linux");
  options.max_body_bytes = max_body;
  auto agent = cloudsync::make_curl_agent(std::move(options));
  return agent->send(cloudsync::HttpRequest{.method = "GET", .url = std::string(url), .headers = {}, .body = {}});
}

common::Error os_error(int e, std::string context) { return common::Error::os(e).context(std::move(context)); }

// Writes the whole of `bytes` to a new file at `path` and makes it durable.
common::Result<void> write_new_file(const fs::path& path, std::string_view bytes) {
  // O_TRUNC empties a file left by an earlier attempt. The mode keeps a newly created file to its
  // owner until install_release_at sets the final one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
  if (fd < 0) return common::fail(os_error(errno, fmt::format("寫入 {}", path.string())));
  size_t done = 0;
  // write may take fewer bytes than it was given, so the loop continues from done; a call
  // interrupted by a signal is repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may set errno itself.
      const int e = errno;
      ::close(fd);
      return common::fail(os_error(e, fmt::format("寫入 {}", path.string())));
    }
    done += static_cast<size_t>(n);
  }
  // The caller renames this file over the executable's name. Without the fsync, a power loss could
  // leave that name on a file whose contents never reached the disk.
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return common::fail(os_error(e, fmt::format("寫入 {}", path.string())));
  }
  if (::close(fd) != 0) return common::fail(os_error(errno, fmt::format("寫入 {}", path.string())));
  return {};
}

// Renames are changes to the folder, so the folder needs its own fsync for them to survive a power
// loss. Errors are ignored because the new file is already in place by then.
void sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The ELF identity of this build: class, byte order and machine.
constexpr unsigned char kElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kElfData = (std::endian::native == std::endian::little) ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
// Compared with e_machine in check_release_executable, so that an x86-64 build refuses a release
// made for ARM, for example.
constexpr uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kElfMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kElfMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kElfMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kElfMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kElfMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr uint16_t kElfMachine = EM_S390;
#elif defined(__loongarch__)
constexpr uint16_t kElfMachine = EM_LOONGARCH;
#else
#error "Unknown machine: add its ELF e_machine value for the update check"
#endif

}  // namespace

// ---- build settings and the manifest address ----

std::string_view builtin_manifest_url() { return KIVOMAR_UPDATE_MANIFEST_URL; }

const PublicKey& release_public_key() { return kReleaseKey; }

// A blank setting means the built-in address. migrate_settings empties a stored address equal to
// the built-in one, so such settings follow the built-in address if a later build changes it.
std::string manifest_url(std::string_view update_url) {
  std::string_view trimmed = common::trim_whitespace(update_url);
  if (!trimmed.empty()) return std::string(trimmed);
  return std::string(builtin_manifest_url());
}

// ---- the manifest record ----

common::Result<UpdateInfo> parse_update_info(std::string_view text) {
  common::Json value = KV_TRY(common::parse_json_strict(text));
  auto reader = common::RecordReader::open(value, "struct UpdateInfo");
  if (!reader) {
    // The error is placed at the first byte that is not whitespace, where the value begins.
    auto [line, column] = position_of(text, text.find_first_not_of(" \t\r\n"));
    return common::fail(common::Error::json(reader.error().root_message(), line, column));
  }
  // A member error is reported where the reader stands: after the member's value, or at the
  // closing brace for a missing member.
  const MemberEnds ends = member_ends(text);
  auto at = [&](std::string_view key, const common::Error& e) {
    size_t index = ends.close;
    for (const auto& [name, end] : ends.values)
      if (name == key) index = end;
    auto [line, column] = position_of(text, index);
    return common::fail(common::Error::json(e.root_message(), line, column));
  };
  // A member written as null is a member of the wrong type, not a missing one.
  auto null_member = [&](std::string_view key, std::string_view expected) -> std::optional<common::Error> {
    auto it = value.find(key);
    if (it == value.end() || !it->is_null()) return std::nullopt;
    return common::Error::msg(fmt::format("invalid type: null, expected {}", expected));
  };
  // The members are read in a fixed order and the first bad one ends the parse, so this order
  // decides which error is reported when there are several.
  UpdateInfo info;
  auto read_string = [&](std::string_view key, std::string& out) -> common::Result<void> {
    if (auto e = null_member(key, "a string")) return at(key, *e);
    auto v = reader->req_string(key);
    if (!v) return at(key, v.error());
    out = std::move(*v);
    return {};
  };
  KV_TRYV(read_string("version", info.version));
  KV_TRYV(read_string("url", info.url));
  if (auto e = null_member("size", "u64")) return at("size", *e);
  if (auto size = reader->req_u64("size")) {
    info.size = *size;
  } else {
    return at("size", size.error());
  }
  KV_TRYV(read_string("sha256", info.sha256));
  KV_TRYV(read_string("sig", info.sig));
  return info;
}

// ---- checks ----

namespace update {

// Builds the exact bytes the signature covers: four lines with no newline at the end. Any change
// to this layout makes existing signatures fail. The digest is lowercased so that a manifest may
// write it in either case. The url is not part of the message; the download is tied to the
// signature through its size and digest.
std::string signed_message(const UpdateInfo& info) {
  std::string digest = info.sha256;
  std::transform(digest.begin(), digest.end(), digest.begin(), ascii_lower);
  return fmt::format("{}\n{}\n{}\n{}", kSignatureTag, info.version, info.size, digest);
}

bool verify_manifest(const UpdateInfo& info, const PublicKey& key) {
  sodium_ready();
  // A canonical encoding of a point of the prime-order subgroup, not of small order.
  if (crypto_core_ed25519_is_valid_point(key.data()) != 1) return false;
  auto sig = hex_decode(info.sig);
  // The length must be checked here, because libsodium takes the signature as a bare pointer and
  // reads crypto_sign_BYTES from it. That is 64 bytes, or 128 hexadecimal digits in the manifest.
  if (!sig || sig->size() != crypto_sign_BYTES) return false;
  const std::string message = signed_message(info);
  // libsodium's verification rejects non-canonical S, small-order R and A and non-canonical A.
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.data()) == 0;
}

// Returns none when the bytes may be installed, otherwise the reason. The size comes first because
// it costs nothing, and a wrong one makes hashing pointless.
std::optional<std::string> verify_release_bytes(const UpdateInfo& info, std::string_view bytes, const PublicKey& key) {
  if (bytes.size() != info.size) return "size mismatch";
  const std::string actual = sha256_hex(bytes);
  const std::string_view expected = common::trim_whitespace(info.sha256);
  // Equal lengths are required before the loop, which keeps expected[i] in range. Only the
  // expected side is lowercased, since hex_encode already writes lowercase.
  bool same = actual.size() == expected.size();
  for (size_t i = 0; same && i < actual.size(); ++i) same = ascii_lower(expected[i]) == actual[i];
  if (!same) return "sha256 mismatch";
  // The digest shows only that the bytes match the manifest; the signature is what vouches for the
  // manifest itself.
  if (!verify_manifest(info, key)) return "signature invalid";
  return std::nullopt;
}

namespace {
// Splits at the dots after dropping leading v letters. A piece that is empty, holds anything but
// digits or overflows 64 bits counts as 0: "v1.10.2" gives 1, 10, 2, while "1.3-beta" gives 1, 0.
// The list has at least one number, even for an empty text.
std::vector<uint64_t> version_numbers(std::string_view v) {
  while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  std::vector<uint64_t> out;
  while (true) {
    const size_t dot = v.find('.');
    const std::string_view piece = v.substr(0, dot);
    uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    const bool digits_only = !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    out.push_back(digits_only && ec == std::errc() && ptr == piece.data() + piece.size() ? n : 0);
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return out;
}
}  // namespace

// Compares piece by piece as numbers, so 1.10 is newer than 1.9 although it sorts lower as text.
// When the shared pieces are equal the longer version wins: 1.2.1 is newer than 1.2. Equal
// versions are not newer.
bool is_newer(std::string_view candidate, std::string_view current) {
  const auto a = version_numbers(candidate);
  const auto b = version_numbers(current);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return a.size() > b.size();
}

std::string sha256_hex(std::string_view bytes) {
  sodium_ready();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps c >> 4 between 0 and 15 for bytes from 128 up; a signed char could
  // give a negative index.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Ignores surrounding whitespace and accepts both cases. An odd number of digits or a foreign
// character gives none, whereas an empty text gives an empty string.
std::optional<std::string> hex_decode(std::string_view text) {
  text = common::trim_whitespace(text);
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace update

bool verify_update(const UpdateInfo& info) { return update::verify_manifest(info, release_public_key()); }

std::optional<std::string> verify_update_bytes(const UpdateInfo& info, std::string_view bytes) {
  return update::verify_release_bytes(info, bytes, release_public_key());
}

// ---- fetching ----

CheckOutcome check_update_with_key(std::string_view url, const PublicKey& key) {
  const auto outcome = http_get(url, kManifestTimeout, kMaxManifestBytes);
  if (auto failure = exchange_failure(outcome)) return std::unexpected(fmt::format("連線失敗: {}", *failure));
  if (outcome->body_error) return std::unexpected(fmt::format("讀取回應失敗: {}", *outcome->body_error));
  if (!common::is_valid_utf8(outcome->body))
    return std::unexpected(std::string("讀取回應失敗: stream did not contain valid UTF-8"));
  auto info = parse_update_info(outcome->body);
  if (!info) return std::unexpected(fmt::format("更新資訊格式錯誤: {}", common::error_text(info.error())));
  // The signature comes first: an old manifest with a bad signature is still reported as such.
  if (!update::verify_manifest(*info, key)) return std::unexpected(std::string("更新簽章無效"));
  // An empty optional means the check worked and there is nothing newer, which callers must tell
  // apart from the error text returned above.
  if (!update::is_newer(info->version, kAppVersion)) return std::optional<UpdateInfo>();
  return std::optional<UpdateInfo>(std::move(*info));
}

CheckOutcome check_update(std::string_view url) { return check_update_with_key(url, release_public_key()); }

std::expected<std::string, std::string> download_release(std::string_view url) {
  // One byte more than the cap is read, so a body of exactly the cap is told apart from a longer one.
  constexpr size_t limit = kMaxReleaseBytes + 1;
  auto outcome = http_get(url, kDownloadTimeout, limit);
  if (auto failure = exchange_failure(outcome)) return std::unexpected(fmt::format("下載失敗: {}", *failure));
  // The comparison depends on the agent's exact wording. If that text changes, an oversized file
  // is reported with the general download error instead.
  if (outcome->body_error) {
    // The agent stops reading at its limit and says so in these words.
    if (*outcome->body_error == fmt::format("answer longer than {} bytes", limit))
      return std::unexpected(std::string("更新檔過大"));
    return std::unexpected(fmt::format("下載失敗: {}", *outcome->body_error));
  }
  // A body of exactly kMaxReleaseBytes passes. One byte more still fits the agent's limit, so it
  // has to be refused here.
  if (outcome->body.size() > kMaxReleaseBytes) return std::unexpected(std::string("更新檔過大"));
  return std::move(outcome->body);
}

// ---- installing ----

std::optional<std::string> check_release_executable(std::string_view bytes) {
  const std::string refused = "更新檔不是此平台的執行檔";
  // e_ident (16 bytes), e_type and e_machine (2 bytes each, in the file's byte order).
  if (bytes.size() < 20) return refused;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (b[EI_MAG0] != ELFMAG0 || b[EI_MAG1] != ELFMAG1 || b[EI_MAG2] != ELFMAG2 || b[EI_MAG3] != ELFMAG3) return refused;
  if (b[EI_CLASS] != kElfClass || b[EI_DATA] != kElfData) return refused;
  // Joins two bytes in the file's own order, which the check above has matched to this machine.
  // The bytes 3, 0 in a little-endian file give 3 | (0 << 8) = 3, which is ET_DYN.
  auto half = [&](size_t at) -> uint16_t {
    return kElfData == ELFDATA2LSB ? static_cast<uint16_t>(b[at] | (b[at + 1] << 8))
                                   : static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
  };
  const uint16_t type = half(16), machine = half(18);
  // ET_DYN is accepted beside ET_EXEC because position-independent executables carry that type.
  if ((type != ET_EXEC && type != ET_DYN) || machine != kElfMachine) return refused;
  return std::nullopt;
}

// Appends to the whole name, so app.bin becomes app.bin.old.
fs::path old_executable_path(const fs::path& exe) {
  fs::path old = exe;
  old += ".old";
  return old;
}

common::Result<fs::path> install_release_at(std::string_view bytes, const fs::path& exe, const InstallHooks* hooks) {
  // Refused before any file is touched.
  if (auto refused = check_release_executable(bytes)) return common::fail(*refused);

  // Self-update replaces the file by renames in its folder: both must be the user's to change.
  const fs::path dir = exe.parent_path().empty() ? fs::path(".") : exe.parent_path();
  if (::access(exe.c_str(), W_OK) != 0 || ::access(dir.c_str(), W_OK) != 0) {
    // Other errors, such as a path that does not exist, are reported as themselves and not as
    // missing permission.
    if (errno != EACCES && errno != EPERM && errno != EROFS)
      return common::fail(os_error(errno, fmt::format("檢查 {}", exe.string())));
    return common::fail(fmt::format(
        "無法自動更新:{} 不能由目前的使用者寫入(可能由套件管理員安裝),請以安裝 Kivomar 的方式更新",
        common::sanitize_utf8(exe.string())));
  }

  fs::path fresh = exe;
  // Lies in the same folder as exe, so the final rename stays within one file system. An existing
  // extension is replaced: app.bin gives app.new.
  fresh.replace_extension("new");
  if (auto w = write_new_file(fresh, bytes); !w) {
    std::error_code ec;
    fs::remove(fresh, ec);
    return common::fail(w.error());
  }
  // The mode given to open is reduced by the umask and does not apply to a file that already
  // existed, so it is set explicitly.
  if (::chmod(fresh.c_str(), 0755) != 0) {
    const int e = errno;
    std::error_code ec;
    fs::remove(fresh, ec);
    return common::fail(os_error(e, fmt::format("設定 {} 的權限", fresh.string())));
  }

  const fs::path old = old_executable_path(exe);
  std::error_code ec;
  fs::remove(old, ec);  // left over from an earlier update; usually missing

  // The running executable is moved aside, not overwritten: Linux refuses to open a running
  // program for writing, and the process keeps using the file under its new name. If this rename
  // fails, nothing has changed yet and only the fresh file needs removing.
  if (::rename(exe.c_str(), old.c_str()) != 0) {
    const int e = errno;
    fs::remove(fresh, ec);
    return common::fail(os_error(e, "更新失敗,目前的執行檔未變更"));
  }
  // Runs in the gap between the two renames, when no file exists under the name exe.
  if (hooks && hooks->before_final_rename) hooks->before_final_rename();
  if (::rename(fresh.c_str(), exe.c_str()) != 0) {
    // Keeps the cause of the failure before the rename back can change errno. If that rename also
    // fails, the message names the .old path, where the working executable now is, and the fresh
    // file stays beside it.
    const int e = errno;
    if (::rename(old.c_str(), exe.c_str()) != 0) {
      const int back = errno;
      return common::fail(os_error(e, fmt::format("更新失敗,且無法把原本的執行檔改回原名({}),它現在是 {}",
                                                  common::error_text(common::Error::os(back)), old.string())));
    }
    fs::remove(fresh, ec);
    return common::fail(os_error(e, "更新失敗,已還原原本的執行檔"));
  }
  sync_folder(dir);
  return exe;
}

common::Result<fs::path> install_release(std::string_view bytes) {
  if (auto refused = check_release_executable(bytes)) return common::fail(*refused);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return common::fail(os_error(ec.value(), "找不到目前的執行檔"));
  return install_release_at(bytes, exe);
}

// Closes the descriptors of this process that are open on the given file. They are matched by
// device and inode, so the path they were opened with does not matter. Returns true only if at
// least one was closed; a missing file gives false.
bool release_lock_file(const fs::path& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return false;
  std::vector<int> fds;
  std::error_code ec;
  // The numbers are collected first and closed afterwards, so the listing does not change while it
  // is being read.
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    int fd = -1;
    const std::string name = it->path().filename().string();
    auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (err == std::errc() && ptr == name.data() + name.size()) fds.push_back(fd);
  }
  bool closed = false;
  for (int fd : fds) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) continue;  // the iterator's own descriptor, already closed
    if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
      ::close(fd);
      closed = true;
    }
  }
  return closed;
}

common::Result<void> relaunch(const fs::path& exe) {
  // The new process takes the single-instance lock at start: this process lets go of it first,
  // or the new one would find it held and quit, and the application would vanish.
  std::optional<fs::path> lock;
  if (auto runtime = common::runtime_dir()) lock = *runtime / std::string(kLockFileName);
  const bool released = lock && release_lock_file(*lock);

  std::string path = exe.string();
  // Only the program path is passed on; the arguments this process was started with are not.
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so rc is used here and not errno.
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    // This process keeps running after a failed start, so it takes the lock back, but only if it
    // really let go of it.
    if (released) (void)take_instance_lock(*lock);
    return common::fail(os_error(rc, fmt::format("無法啟動 {}", common::sanitize_utf8(path))));
  }
  return {};
}

std::expected<fs::path, std::string> install_pending_steps(AppState& app, const PublicKey& key, const fs::path& exe) {
  std::optional<UpdateInfo> pending;
  {
    // Works on a copy, so the mutex is not held during the long download. If update_check_loop
    // stores another version meanwhile, this install still checks the bytes against the manifest
    // it started with.
    std::lock_guard g(app.update_mutex);
    pending = app.pending_update;
  }
  if (!pending) return std::unexpected(std::string("沒有待安裝的更新"));
  auto bytes = download_release(pending->url);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto bad = update::verify_release_bytes(*pending, *bytes, key)) return std::unexpected(std::move(*bad));
  auto installed = install_release_at(*bytes, exe);
  if (!installed) return std::unexpected(common::error_text(installed.error()));
  return *installed;
}

// Returns only on failure, with a text for the user; on success the process ends here.
std::string install_pending_update(AppState& app) {
  std::error_code ec;
  // Read before the install, because afterwards the running file is called .old and this link
  // would name that.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return common::error_text(os_error(ec.value(), "找不到目前的執行檔"));
  auto installed = install_pending_steps(app, release_public_key(), exe);
  if (!installed) return std::move(installed.error());
  common::log::info(kUpdateLog, "update installed at {}; starting it", installed->string());
  auto started = relaunch(*installed);
  if (!started) {
    // The new version is in place and starts next time; this process keeps running meanwhile.
    const std::string message =
        fmt::format("更新已安裝,但無法重新啟動 Kivomar: {}。請手動重新開啟。", common::error_text(started.error()));
    common::log::warn(kUpdateLog, "{}", message);
    return message;
  }
  // _Exit runs no exit handlers or static destructors and need not flush buffered output, so the
  // open streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(0);
}

// ---- the update thread ----

void update_check_loop(AppState& app, const UpdateChecker& check, const std::function<bool()>& running) {
  app.clock->sleep_for(std::chrono::seconds(8));
  // Asked only after a wait, so a change to false is noticed when the current sleep ends.
  while (running()) {
    bool on = false;
    std::string url;
    {
      // Read afresh in each pass, so a changed switch or address takes effect at the next check.
      // The lock is released before the network request.
      std::lock_guard g(app.settings_mutex);
      on = app.settings.autoUpdateCheck;
      url = manifest_url(app.settings.updateUrl);
    }
    if (on) {
      auto outcome = check(url);
      if (!outcome) {
        common::log::info(kUpdateLog, "update check: {}", outcome.error());
      } else if (*outcome) {
        const UpdateInfo& info = **outcome;
        bool announce = false;
        {
          std::lock_guard g(app.update_mutex);
          // A version already pending is not announced again, so the user gets one notice and not
          // one every six hours. A different version replaces the pending one.
          if (!app.pending_update || app.pending_update->version != info.version) {
            app.pending_update = info;
            announce = true;
          }
        }
        // The events are sent after update_mutex is released, so a handler that needs it is not
        // blocked by this thread.
        if (announce) {
          emit_event(app, "notify",
                     common::Json{{"title", "Kivomar 有新版本"},
                                  {"body", fmt::format("v{} 可用。開啟設定即可一鍵安裝。", info.version)}});
          emit_event(app, "update-available", common::Json{{"version", info.version}});
          emit_event(app, "tooltip", common::Json{{"text", fmt::format("Kivomar — 有新版 v{} 可安裝", info.version)}});
        }
      }
    }
    // The same wait follows a failed check or a pass with checks switched off; there is no quicker
    // retry.
    app.clock->sleep_for(std::chrono::hours(6));
  }
}

}  // namespace core
