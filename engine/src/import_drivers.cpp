// The import drivers: a user's archive, and the archives shipped with the application.
#include <algorithm>
#include <utility>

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
constexpr const char* kImportLog = "engine";
}

Result<import::ImportSummary> Engine::import_dictionary(const fs::path& archive, const ImportProgress& progress) const {
  // A connection of the import's own: the engine's stays free for lookups throughout.
  auto conn = KV_TRY(db::open(path));
  auto summary = KV_TRY(import::import_archive(*conn, archive, progress));
  KV_TRYV(reload_dictionaries());
  return summary;
}

namespace {

// One dictionary new in a call of `import_bundled_dictionary`, with its archive's place in the list.
struct NewShipped {
  size_t place;
  int64_t id;
};

// Gives the new dictionaries the priorities they received, in the order of their archives' places:
// the lowest priority to the first archive of the list. One transaction; the list is reloaded.
Result<void> order_by_place(const Engine& engine, std::vector<NewShipped> fresh) {
  if (fresh.size() < 2) return {};
  std::vector<int64_t> priorities;
  {
    auto conn = engine.db->lock();
    auto tx = KV_TRY(conn->begin(common::sql::Begin::Immediate));
    for (const NewShipped& d : fresh) {
      auto stmt = KV_TRY(conn->prepare("SELECT priority FROM dictionaries WHERE id = ?1"));
      KV_TRYV(stmt.bind_all(d.id));
      if (!KV_TRY(stmt.step())) return common::fail(fmt::format("dictionary {} is gone", d.id));
      priorities.push_back(KV_TRY(stmt.int64(0)));
    }
    std::sort(priorities.begin(), priorities.end());
    std::sort(fresh.begin(), fresh.end(), [](const NewShipped& a, const NewShipped& b) { return a.place < b.place; });
    for (size_t i = 0; i < fresh.size(); ++i) {
      auto stmt = KV_TRY(conn->prepare("UPDATE dictionaries SET priority = ?1 WHERE id = ?2"));
      KV_TRYV(stmt.bind_all(priorities[i], fresh[i].id));
      KV_TRYV(stmt.run());
    }
    KV_TRYV(tx.commit());
  }
  return engine.reload_dictionaries();
}

}  // namespace

Result<std::vector<import::ImportSummary>> Engine::import_bundled_dictionary(const std::vector<fs::path>& archives,
                                                                             const BundledImportProgress& progress,
                                                                             const std::vector<size_t>& import_order) const {
  std::vector<size_t> order = import_order;
  if (order.empty()) {
    for (size_t i = 0; i < archives.size(); ++i) order.push_back(i);
  }
  std::vector<std::pair<size_t, import::ImportSummary>> imported;
  std::vector<NewShipped> fresh;
  for (const size_t place : order) {
    if (place >= archives.size()) continue;
    const fs::path& archive = archives[place];
    std::string file = archive.filename().string();
    if (file.empty() || !common::is_valid_utf8(file)) continue;
    std::string title_key = fmt::format("bundled:{}", file);
    std::string rev_key = fmt::format("bundled-rev:{}", file);

    auto info = import::dictionary_info(archive);
    if (!info) {
      common::log::warn(kImportLog, "bundled dictionary {}: {}", file, common::error_text(info.error()));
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
        common::log::info(kImportLog, "bundled dictionary {}: updating to revision {}", file, info->revision);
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
        common::log::warn(kImportLog, "bundled dictionary {}: reloading the dictionary list: {}", file,
                          common::error_text(reloaded.error()));
      }
      // An update keeps the priority of the dictionary it replaces.
      if (!existing) fresh.push_back(NewShipped{place, summary.dictionary_id});
      imported.emplace_back(place, std::move(summary));
      KV_TRYV(meta_set(title_key, info->title));
      return meta_set(rev_key, info->revision);
    };

    auto done = step();
    if (!done) {
      common::log::warn(kImportLog, "bundled dictionary {} failed to import: {}", file, common::error_text(done.error()));
    }
  }
  // The order of priorities is what lookups see; a failure to set it only leaves the import order.
  if (auto ordered = order_by_place(*this, std::move(fresh)); !ordered) {
    common::log::warn(kImportLog, "bundled dictionaries: ordering their priorities: {}", common::error_text(ordered.error()));
  }
  std::stable_sort(imported.begin(), imported.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<import::ImportSummary> summaries;
  summaries.reserve(imported.size());
  for (auto& [place, summary] : imported) summaries.push_back(std::move(summary));
  return summaries;
}

}  // namespace engine
