// settings.json at start: reading it without trusting it, keeping a damaged one, the migrations.
#include <sys/stat.h>

#include <fmt/format.h>

#include "common/log.h"
#include "common/system.h"
#include "common/text.h"
#include "core/startup.h"
#include "core/update.h"
#include "hook/hook.h"

namespace fs = std::filesystem;

namespace core {

void migrate_settings(Settings& s, std::string_view text) {
  if (text.find("\"themeChosen\"") == std::string_view::npos) s.themeChosen = true;
  if (s.searchHotkey == "Ctrl+Alt+Space") s.searchHotkey = "Ctrl+Alt+J";
  s.triggerKey = hook::Trigger::parse(s.triggerKey).value_or(hook::kDefaultTrigger).name();
  if (common::trim_whitespace(s.updateUrl) == builtin_manifest_url()) s.updateUrl.clear();
}

namespace {

constexpr std::string_view kStartupLog = "kivomar_mac::app";

// A copy of `text` kept aside at an earlier start: settings.json.bad-<time> beside `file` with
// the same bytes.
std::optional<fs::path> kept_before(const fs::path& file, std::string_view text) {
  const std::string prefix = file.filename().string() + ".bad-";
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(prefix)) continue;
    if (auto kept = common::read_small_file(it->path(), common::kSettingsFileMaxBytes); kept && *kept == text)
      return it->path();
  }
  return std::nullopt;
}

// Keeps the text of a damaged settings.json beside it, so that no later save destroys it: the file
// is renamed, or, when settings.json is a symbolic link, the text is copied and the link stays (the
// next save then goes through it); a link whose damaged text was copied at an earlier start is not
// copied again. The path it was kept under, or none.
std::optional<fs::path> keep_aside(const fs::path& file, std::string_view text, int64_t now) {
  fs::path aside = file;
  aside += fmt::format(".bad-{}", now);
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (auto kept = kept_before(file, text)) return kept;
    if (!common::write_file_atomic(aside, text, 0600)) return std::nullopt;
    return aside;
  }
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) return std::nullopt;
  return aside;
}

}  // namespace

SettingsAtStart load_settings_at_start(const fs::path& data_dir, int64_t now, const SettingsReader& read,
                                       SettingsUse use) {
  const fs::path file = data_dir / "settings.json";
  SettingsAtStart out;
  auto text = read(file);
  if (!text) {
    out.problem = unreadable_settings(file, text.error());
    if (!out.problem) return out;  // missing: the defaults, no migrations
    out.settings.themeChosen = true;
    common::log::warn(kStartupLog, "{} cannot be read ({}); using the default settings, and the file is left as it is",
                      file.string(), out.problem->detail);
    return out;
  }
  if (auto parsed = parse_settings_file(*text)) {
    out.settings = std::move(*parsed);
  } else {
    SettingsProblem problem;
    problem.kind = SettingsProblem::Kind::Invalid;
    problem.file = file;
    problem.detail = common::error_text(parsed.error());
    if (use == SettingsUse::Owned) problem.moved_to = keep_aside(file, *text, now);
    common::log::warn(kStartupLog, "{} is not valid ({}); {}; using the default settings", file.string(), problem.detail,
                      problem.moved_to              ? "kept as " + problem.moved_to->string()
                      : use == SettingsUse::LookOnly ? std::string("this mode only reads it, so it is left as it is")
                                                     : std::string("it could not be kept aside and is left as it is"));
    out.problem = std::move(problem);
  }
  migrate_settings(out.settings, *text);
  if (out.problem) out.settings.themeChosen = true;
  clamp_stored_sizes(out.settings);
  return out;
}

}  // namespace core
