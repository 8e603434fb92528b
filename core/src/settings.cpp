#include "core/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "common/system.h"

namespace core {

using common::Error;
using common::Json;
using common::Result;

Result<void> check_settings_lists(const Settings& s) {
  if (s.excludedApps.size() > kMaxExcludedApps)
    return common::fail(fmt::format("排除的程式最多 {} 個，這裡有 {} 個。", kMaxExcludedApps, s.excludedApps.size()));
  for (const std::string& app : s.excludedApps) {
    if (app.size() > kMaxExcludedAppBytes)
      return common::fail(fmt::format("排除的程式名稱最長 {} 個位元組，這個有 {} 個位元組。", kMaxExcludedAppBytes, app.size()));
  }
  return {};
}

void clamp_popup_size(Settings& s) {
  s.popupWidth = std::clamp(s.popupWidth, kPopupWidthMin, kPopupWidthMax);
  s.popupMaxHeight = std::clamp(s.popupMaxHeight, kPopupHeightMin, kPopupHeightMax);
}

void clamp_stored_sizes(Settings& s) {
  clamp_popup_size(s);
  auto& rect = s.popupWindowRect;
  if (rect[2] <= 0 || rect[3] <= 0) {
    rect = {0, 0, 0, 0};
  } else {
    rect[2] = std::clamp<int32_t>(rect[2], kPopupWidthMin, kPopupWidthMax);
    rect[3] = std::clamp<int32_t>(rect[3], kPopupHeightMin, kPopupHeightMax);
  }
  s.popupSideWidth = std::clamp(s.popupSideWidth, 0.0, double(kPopupWidthMax));
  s.popupZoom = std::clamp(s.popupZoom, kPopupZoomMin, kPopupZoomMax);
  s.popupSideZoom = std::clamp(s.popupSideZoom, kPopupZoomMin, kPopupZoomMax);
}

std::string_view SettingsProblem::kind_name() const {
  switch (kind) {
    case Kind::Permission: return "permission";
    case Kind::NotRegular: return "notRegular";
    case Kind::TooLarge: return "tooLarge";
    case Kind::ReadError: return "readError";
    case Kind::Invalid: return "invalid";
  }
  return "readError";
}

std::string SettingsProblem::reason() const {
  switch (kind) {
    case Kind::Permission: return "沒有讀取權限";
    case Kind::NotRegular: return "不是一般檔案";
    case Kind::TooLarge: return fmt::format("大於 {} MiB", common::kSettingsFileMaxBytes >> 20);
    case Kind::ReadError: return fmt::format("無法讀取（{}）", detail);
    case Kind::Invalid: return "內容損壞，不是有效的設定";
  }
  return detail;
}

std::optional<SettingsProblem> unreadable_settings(const std::filesystem::path& file, const Error& error) {
  const std::optional<int> no = error.os_errno();
  if (no == ENOENT) return std::nullopt;
  SettingsProblem p;
  p.file = file;
  p.detail = common::error_text(error);
  if (no == EACCES || no == EPERM) {
    p.kind = SettingsProblem::Kind::Permission;
  } else if (error.root_message().starts_with(common::kNotRegularFile)) {
    p.kind = SettingsProblem::Kind::NotRegular;
  } else if (error.root_message().starts_with(common::kFileTooLarge)) {
    p.kind = SettingsProblem::Kind::TooLarge;
  } else {
    p.kind = SettingsProblem::Kind::ReadError;
  }
  return p;
}

Json settings_problem_json(const SettingsProblem& p) {
  return Json{{"problem", p.kind_name()},
              {"reason", p.reason()},
              {"path", p.file.string()},
              {"movedTo", p.moved_to ? Json(p.moved_to->string()) : Json(nullptr)}};
}

namespace {

// The sentence that refuses to replace the file, naming it.
Error refusal(const std::filesystem::path& file, std::string_view reason, bool restart) {
  return Error::msg(fmt::format("設定檔 {} {}，Kivomar 不會覆寫它，以免其中的設定遺失{}", file.string(), reason,
                                restart ? "；請修正這個檔案後重新啟動 Kivomar。" : "。"));
}

// The file a save replaces: settings.json itself, or the file its chain of symbolic links ends at
// (which need not exist yet).
Result<std::filesystem::path> write_target(const std::filesystem::path& file) {
  std::filesystem::path target = file;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code ec;
    std::filesystem::path link = std::filesystem::read_symlink(target, ec);
    if (ec) return common::fail(Error::os(ec.value()));
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return common::fail(Error::os(ELOOP));
}

}  // namespace

Error settings_save_refused(const SettingsProblem& problem) { return refusal(problem.file, problem.reason(), true); }

Result<void> save_settings(const Settings& settings, const std::filesystem::path& data_dir, const SettingsReader& read) {
  const auto file = data_dir / "settings.json";
  const std::string context = fmt::format("無法寫入設定檔 {}", file.string());
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return common::fail(Error::os(ec.value()).context(context));
  // A file that is there but cannot be read may hold settings that were never loaded: keep it.
  if (auto text = read(file); !text) {
    if (auto problem = unreadable_settings(file, text.error())) return common::fail(refusal(file, problem->reason(), false));
  }
  const auto target = KV_TRY_CTX(write_target(file), context);
  struct stat st {};
  int mode = 0644;
  if (::stat(target.c_str(), &st) == 0) {
    // A file the user made read-only stays untouched, as an in-place write would leave it.
    if (::access(target.c_str(), W_OK) != 0) return common::fail(Error::os(errno).context(context));
    mode = static_cast<int>(st.st_mode & 07777);
  }
  // A file the next start could not read would lose every setting: such a save is refused.
  const std::string text = settings_file_text(settings);
  if (text.size() > common::kSettingsFileMaxBytes) {
    return common::fail(Error::msg(fmt::format("設定的內容有 {} 位元組，超過設定檔 {} MiB 的上限，存下來 Kivomar 也讀不回來",
                                               text.size(), common::kSettingsFileMaxBytes >> 20))
                            .context(context));
  }
  // Written to a temporary file beside the target and renamed onto it, so a crash or a full disk
  // mid-write never leaves a truncated file behind, and the MCP server never reads half a file.
  KV_TRYV_CTX(common::write_file_atomic(target, text, mode), context);
  return {};
}

}  // namespace core
