// Signed self-updates: the manifest record, its fetch and checks, the version comparison, the
// download, the swap of the executable, the relaunch, and the update thread.
//
// The update server publishes a JSON manifest naming the newest release (version, address, size,
// SHA-256) with an Ed25519 signature over those facts. A verified, newer release becomes the
// application's pending update (AppState::pending_update, under update_mutex); installing it
// downloads the release (one ELF executable of the running architecture), checks size, digest and
// signature, writes it beside the running executable, swaps the two by renames (restoring the old
// one when the swap fails), starts the new executable and ends the process. The next start removes
// the previous executable (`old_executable_path`).
//
// The built-in manifest address and the release public key are settings of the build
// (KIVOMAR_UPDATE_MANIFEST_URL, KIVOMAR_UPDATE_PUBLIC_KEY in core/CMakeLists.txt).
//
// Self-update needs the executable and its folder to be writable by the user; an installation from
// a system package is refused with a message saying so (the check still reports new versions).
//
// Every function may be called from any thread; none holds a lock of the application state across
// network input or output.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace core {

struct AppState;

// The update manifest: a newer release's version, address, size, digest and signature.
struct UpdateInfo {
  std::string version;
  std::string url;
  uint64_t size = 0;
  std::string sha256;
  std::string sig;
  bool operator==(const UpdateInfo&) const = default;
};

// An Ed25519 public key (a compressed Edwards point).
using PublicKey = std::array<uint8_t, 32>;

// The largest release the download accepts (200 MiB).
inline constexpr uint64_t kMaxReleaseBytes = 209'715'200;

// The built-in manifest address (a build setting).
std::string_view builtin_manifest_url();
// The release public key built into the program (a build setting).
const PublicKey& release_public_key();

// The trimmed `update_url` when something remains, else the built-in address.
std::string manifest_url(std::string_view update_url);

// Reads a manifest strictly: the five members are required, others are skipped, a member given
// twice, of the wrong type (null included) or text after the object rejects it. Errors carry the
// JSON reader's position.
common::Result<UpdateInfo> parse_update_info(std::string_view text);

// The check's outcome: an error message, no newer release (nullopt), or the newer release.
using CheckOutcome = std::expected<std::optional<UpdateInfo>, std::string>;

// Fetches the manifest (15 s overall), reads, verifies (signature before version) and compares it
// with the application's version, with the built-in key.
CheckOutcome check_update(std::string_view url);
// The same with a given release key.
CheckOutcome check_update_with_key(std::string_view url, const PublicKey& key);

// True when the manifest's signature is valid for the built-in key.
bool verify_update(const UpdateInfo& info);
// Size, digest and signature of downloaded release bytes against the built-in key; a message on
// the first failure ("size mismatch", "sha256 mismatch", "signature invalid").
std::optional<std::string> verify_update_bytes(const UpdateInfo& info, std::string_view bytes);

namespace update {

// The fixed tag that opens every signed message.
inline constexpr std::string_view kSignatureTag = "KVREL1";

// tag, "\n", version, "\n", size in decimal, "\n", sha256 in ASCII lower case (untrimmed).
std::string signed_message(const UpdateInfo& info);
// Strict Ed25519 verification of `sig` (128 hexadecimal digits) over the signed message.
bool verify_manifest(const UpdateInfo& info, const PublicKey& key);
std::optional<std::string> verify_release_bytes(const UpdateInfo& info, std::string_view bytes, const PublicKey& key);
// Dotted numbers after any leading "v"s; a piece that is not a u64 counts as 0; a longer list
// with an equal prefix is newer.
bool is_newer(std::string_view candidate, std::string_view current);
std::string sha256_hex(std::string_view bytes);
std::string hex_encode(std::string_view bytes);
// Trimmed text of an even number of hexadecimal digits (either case), else none.
std::optional<std::string> hex_decode(std::string_view text);

}  // namespace update

// Downloads a release (120 s overall, at most kMaxReleaseBytes): the bytes or a message
// ("下載失敗: {}", "更新檔過大").
std::expected<std::string, std::string> download_release(std::string_view url);

// "更新檔不是此平台的執行檔" unless `bytes` is an ELF executable for this machine.
std::optional<std::string> check_release_executable(std::string_view bytes);

// Test hooks for the swap; production code passes none.
struct InstallHooks {
  // Runs after the running executable was renamed to its ".old" name, just before the new file is
  // moved into its place.
  std::function<void()> before_final_rename;
};

// Swaps `bytes` in for the running executable; returns the executable's path (the one to start).
common::Result<std::filesystem::path> install_release(std::string_view bytes);
// The same for the executable at `exe`.
common::Result<std::filesystem::path> install_release_at(std::string_view bytes, const std::filesystem::path& exe,
                                                         const InstallHooks* hooks = nullptr);
// `exe` with ".old" appended to its file name, in the same folder.
std::filesystem::path old_executable_path(const std::filesystem::path& exe);

// Starts `exe` without arguments, with this process's environment and standard streams, not
// waited for. The single-instance lock is released first so the new process can take it; when
// the start fails, the lock is taken again and the error returned (the caller keeps running).
common::Result<void> relaunch(const std::filesystem::path& exe);
// Closes every descriptor of this process that is open on the file at `path` (a lock held through
// it is released). True when one was closed.
bool release_lock_file(const std::filesystem::path& path);

// The installation sequence up to the swap: the pending update (copied under its lock; without
// one "沒有待安裝的更新"), download, release check with `key`, swap at `exe`. The executable's path
// on success, else the message of the failing step; the pending update stays in place.
std::expected<std::filesystem::path, std::string> install_pending_steps(AppState& app, const PublicKey& key,
                                                                          const std::filesystem::path& exe);
// "install_pending_update": the steps with the built-in key on the running executable, then the
// relaunch, then the process ends with status 0. Returns only with a message, when a step or the
// relaunch failed; the application keeps running then.
std::string install_pending_update(AppState& app);

// The update thread's body: sleeps 8 s, then while `running()`: reads "autoUpdateCheck" and the
// manifest address under the settings lock, checks with `check` when on, announces a newer
// version not announced before (pending update, "notify", "update-available", "tooltip"), and
// sleeps 6 hours. Sleeps run on the state's clock.
using UpdateChecker = std::function<CheckOutcome(std::string_view url)>;
void update_check_loop(AppState& app, const UpdateChecker& check, const std::function<bool()>& running);

}  // namespace core
