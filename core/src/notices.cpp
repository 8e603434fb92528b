/*
 * Turns a notice name into the path of a file that can be opened, and builds the combined
 * open-source notice text. For "opensource", notice_path has the text assembled from the bundled
 * files, written to the runtime directory and its path returned; the other known names lead
 * straight to a bundled file. Errors travel up as ready-made message strings, and a failure at any
 * step leaves no path to return.
 */
#include "core/notices.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/system.h"
#include "common/text.h"
#include "core/app.h"

namespace fs = std::filesystem;

namespace core {
namespace {

struct Section {
  std::string_view file;
  std::string_view heading;
};

// The order here is the order of the sections in the combined text.
constexpr std::array<Section, 3> kSections = {{
    {"THIRD-PARTY-NOTICES.txt", "第三方元件 / Third-party components"},
    {"dictionaries/ATTRIBUTION.txt", "字典 / Dictionaries"},
    {kPackageListFile, "函式庫套件 / Library packages"},
}};

constexpr std::string_view kHeading = "Kivomar 開放原始碼授權 / Open-source licenses\n";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A path may hold bytes that are not UTF-8, while the result ends up in a JSON reply.
std::string path_text(const fs::path& p) { return common::sanitize_utf8(p.string()); }

}  // namespace

// All or nothing: one section that can't be read or isn't valid UTF-8 fails the whole text, so no
// licence is left out silently. `locate` maps a section's file name to its path.
std::expected<std::string, std::string> notices_text(const std::function<fs::path(std::string_view)>& locate) {
  const std::string separator(72, '=');
  std::string out(kHeading);
  for (const auto& section : kSections) {
    auto text = common::read_file(locate(section.file));
    if (!text || !common::is_valid_utf8(*text)) return std::unexpected(fmt::format("找不到 {}", section.file));
    // A view into `text`, so marks are skipped without copying; it must be used before this pass
    // of the loop ends.
    std::string_view body = *text;
    while (body.starts_with(kBom)) body.remove_prefix(kBom.size());
    out += fmt::format("\n\n{}\n{}\n{}\n\n", separator, section.heading, separator);
    out += body;
  }
  return out;
}

std::expected<std::string, std::string> write_notices_file_to(const std::function<fs::path(std::string_view)>& locate,
                                                              const fs::path& out) {
  auto text = notices_text(locate);
  if (!text) return std::unexpected(std::move(text.error()));
  // Written beside and renamed into place: a reader never sees half a file.
  if (auto w = common::write_file_atomic(out, *text); !w) return std::unexpected(common::error_text(w.error()));
  return path_text(out);
}

std::expected<std::string, std::string> write_notices_file() {
  auto runtime = common::runtime_dir();
  if (!runtime) return std::unexpected(common::error_text(runtime.error()));
  return write_notices_file_to([](std::string_view name) { return bundled_file(name); },
                               *runtime / std::string(kNoticesFileName));
}

// The name is only compared with fixed keys and never becomes part of a path.
std::expected<std::string, std::string> notice_path(std::string_view name) {
  if (name == "opensource") return write_notices_file();
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFiles = {{
      {"notices", "THIRD-PARTY-NOTICES.txt"},
      {kPackageListName, kPackageListFile},
      {"license", "LICENSE.txt"},
      {"dictionaries", "dictionaries/ATTRIBUTION.txt"},
  }};
  for (const auto& [known, file] : kFiles) {
    if (name != known) continue;
    const fs::path path = bundled_file(file);
    // With an error code the check doesn't throw; a failed query counts as a file not found.
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path_text(path);
    return std::unexpected(fmt::format("找不到 {}", file));
  }
  return std::unexpected(std::string("未知的檔案"));
}

}  // namespace core
