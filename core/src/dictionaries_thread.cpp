/*
 * Brings the dictionaries shipped with the application into the engine. It first deletes any
 * retired dictionary, then finds the shipped archives in a folder, imports them in a set order and
 * tells the front end what was added. While the import runs, a flag in the shared state is raised.
 * Failures are logged and never passed to the caller.
 */
#include "core/dictionaries_thread.h"

#include <fmt/format.h>

#include "common/log.h"
#include "engine/engine.h"

namespace fs = std::filesystem;

namespace core {
namespace {
constexpr std::string_view kThreadLog = "kivomar_mac::app";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}
}  // namespace

// The result follows the order of kShippedArchives, not that of the folder. Names with no regular
// file are skipped, and other files in the folder are ignored.
std::vector<fs::path> shipped_archives_in(const fs::path& folder) {
  std::vector<fs::path> out;
  for (std::string_view name : kShippedArchives) {
    fs::path p = folder / std::string(name);
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) out.push_back(std::move(p));
  }
  return out;
}

// Returns positions in the given vector, so they fit only that same vector. With archives A, B, C
// and an import order of C, A the result is 2, 0; B, not being named, gets no position.
std::vector<size_t> shipped_import_order(const std::vector<fs::path>& archives) {
  std::vector<size_t> order;
  for (std::string_view name : kShippedImportOrder) {
    for (size_t i = 0; i < archives.size(); ++i) {
      if (archives[i].filename() == name) order.push_back(i);
    }
  }
  return order;
}

void import_bundled_dictionaries_from(AppState& app, const fs::path& folder) {
  if (!app.engine) return;
  engine::Engine& engine = *app.engine;

  // A listing that fails skips the removal; the import still runs.
  if (auto dictionaries = engine.list_dictionaries()) {
    bool removed = false;
    for (const auto& d : *dictionaries) {
      if (d.title != kRetiredDictionaryTitle) continue;
      if (auto r = engine.delete_dictionary(d.id)) {
        common::log::info(kThreadLog, "removed retired dictionary {}", d.title);
        removed = true;
      } else {
        common::log::warn(kThreadLog, "remove {}: {}", d.title, common::error_text(r.error()));
      }
    }
    if (removed) emit_event(app, "dictionaries-changed", common::Json::object());
  }

  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  const std::vector<fs::path> archives = shipped_archives_in(folder);
  if (archives.empty()) return;

  // Declared outside the block so that the result outlives the flag, which is already lowered when
  // the outcome is reported.
  common::Result<std::vector<engine::import::ImportSummary>> imported;
  {
    // Lookups meanwhile may miss a word whose dictionary is not in yet (see road_records).
    struct Importing {
      AppState& app;
      explicit Importing(AppState& a) : app(a) { app.importing_shipped.store(true); }
      // Lowering the flag in a destructor covers an import that throws; otherwise it would stay
      // raised.
      ~Importing() { app.importing_shipped.store(false); }
    } importing(app);
    imported = engine.import_bundled_dictionary(
        archives,
        [&app](const std::string& title, uint32_t done, uint32_t total) {
          shipped_import_progress(app, title, done, total);
        },
        shipped_import_order(archives));
  }
  if (!imported) {
    common::log::warn(kThreadLog, "bundled dictionaries: {}", common::error_text(imported.error()));
    return;
  }
  // Success with no summaries means nothing was imported, so no notice is sent.
  if (imported->empty()) return;

  std::vector<std::string> titles;
  for (const auto& summary : *imported) titles.push_back(summary.title);
  common::log::info(kThreadLog, "bundled dictionaries imported: {}", join(titles, ", "));
  emit_event(app, "notify",
             common::Json{{"title", "Kivomar 字典已就緒"},
                          {"body", fmt::format("已匯入 {} 部字典:{}", titles.size(), join(titles, "、"))}});
  emit_event(app, "dictionaries-changed", common::Json::object());
  emit_event(app, "tooltip", common::Json{{"text", fmt::format("Kivomar v{} — 英文日文即時辭典", kAppVersion)}});
}

void import_bundled_dictionaries(AppState& app) { import_bundled_dictionaries_from(app, bundled_file("dictionaries")); }

}  // namespace core
