// The import drivers: a user's archive, and the archives shipped with the application.
#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/db/database.h"
#include "engine/engine.h"
#include "import/import_archive.h"

namespace engine {

namespace fs = std::filesystem;
using common::Result;

namespace {
constexpr const char* kLog = "engine";
}

Result<import::ImportSummary> Engine::import_dictionary(const fs::path& archive, const ImportProgress& progress) const {
  // A connection of the import's own: the engine's stays free for lookups throughout.
  auto conn = KV_TRY(db::open(path));
  auto summary = KV_TRY(import::import_archive(*conn, archive, progress));
  KV_TRYV(reload_dictionaries());
  return summary;
}

namespace {

// What one shipped archive needs at this start.
enum class BundledAction { Skip, Import, Update };

}  // namespace

Result<std::vector<import::ImportSummary>> Engine::import_bundled_dictionary(const std::vector<fs::path>& archives,
                                                                             const BundledImportProgress& progress) const {
  std::vector<import::ImportSummary> imported;
  for (const auto& archive : archives) {
    std::string file = archive.filename().string();
    if (file.empty() || !common::is_valid_utf8(file)) continue;
    std::string title_key = fmt::format("bundled:{}", file);
    std::string rev_key = fmt::format("bundled-rev:{}", file);

    auto info = import::dictionary_info(archive);
    if (!info) {
      common::log::warn(kLog, "bundled dictionary {}: {}", file, common::error_text(info.error()));
      continue;
    }

    // Everything after the probe concerns this archive alone: a failure is logged, the archive's
    // keys stay as they were (so the next start tries again), and the next archive goes on.
    auto step = [&]() -> Result<void> {
      auto known_title = KV_TRY(meta_get(title_key));
      auto known_rev = KV_TRY(meta_get(rev_key));
      if (known_title) {
        if (!known_rev) return meta_set(rev_key, info->revision);
        if (*known_rev == info->revision) return {};
      }

      std::optional<int64_t> existing;
      {
        auto conn = db->lock();
        auto stmt = KV_TRY(conn->prepare("SELECT id FROM dictionaries WHERE title = ?1"));
        KV_TRYV(stmt.bind_all(info->title));
        if (KV_TRY(stmt.step())) existing = KV_TRY(stmt.int64(0));
      }

      if (existing && !known_title) {
        // A dictionary of this title is already there (imported by the user, or by another
        // archive of the same title): adopt it.
        KV_TRYV(meta_set(title_key, info->title));
        return meta_set(rev_key, info->revision);
      }
      if (existing) {
        common::log::info(kLog, "bundled dictionary {}: updating to revision {}", file, info->revision);
      }

      auto conn = KV_TRY(db::open(path));
      // An update replaces the old dictionary inside the import's own transaction, so the old one
      // stays until the new revision has been imported whole.
      auto summary = KV_TRY(import::import_archive(
          *conn, archive,
          [&](uint32_t done, uint32_t total) {
            if (progress) progress(info->title, done, total);
          },
          existing));
      auto reloaded = reload_dictionaries();
      if (!reloaded) {
        common::log::warn(kLog, "bundled dictionary {}: reloading the dictionary list: {}", file,
                          common::error_text(reloaded.error()));
      }
      imported.push_back(std::move(summary));
      KV_TRYV(meta_set(title_key, info->title));
      return meta_set(rev_key, info->revision);
    };

    auto done = step();
    if (!done) {
      common::log::warn(kLog, "bundled dictionary {} failed to import: {}", file, common::error_text(done.error()));
    }
  }
  return imported;
}

}  // namespace engine
