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
// Set once the shipped dictionaries have been checked for the order of their archives (see
// `mend_shipped_order`).
constexpr const char* kShippedOrderKey = "bundled-order";
}  // namespace

Result<import::ImportSummary> Engine::import_dictionary(const fs::path& archive, const ImportProgress& progress) const {
  // A connection of the import's own: the engine's stays free for lookups throughout.
  auto conn = KV_TRY(db::open(path));
  auto summary = KV_TRY(import::import_archive(*conn, archive, progress));
  KV_TRYV(reload_dictionaries());
  return summary;
}

namespace {

// A shipped archive that probed well: its place in the list (the order of priority) and its file.
struct Shipped {
  size_t place;
  std::string file;
  import::ArchiveInfo info;
};

// Puts the shipped dictionaries that are there back in the order of their archives, once per
// database. A first start that an earlier version ran and that was cut short (a logout in its
// first seconds) left the dictionaries imported before the cut in the order they were imported
// in, the word dictionary below the names; nothing later put them right. The priorities they hold
// are given out again among them, the lowest to the first archive, and the dictionaries of the
// user keep theirs. Every new shipped dictionary takes its place as it is imported, so the check
// runs only on a database written before, and a database without shipped dictionaries passes.
Result<void> mend_shipped_order(const Engine& engine, const std::vector<Shipped>& shipped) {
  auto conn = engine.db->lock();
  {
    auto stmt = KV_TRY(conn->prepare("SELECT value FROM meta WHERE key = ?1"));
    KV_TRYV(stmt.bind_all(kShippedOrderKey));
    if (KV_TRY(stmt.step())) return {};
  }
  auto tx = KV_TRY(conn->begin(common::sql::Begin::Immediate));
  std::vector<std::pair<int64_t, int64_t>> present;  // (id, priority) in the archives' order
  for (const Shipped& s : shipped) {
    auto stmt = KV_TRY(conn->prepare("SELECT id, priority FROM dictionaries WHERE title = ?1"));
    KV_TRYV(stmt.bind_all(s.info.title));
    if (KV_TRY(stmt.step())) present.emplace_back(KV_TRY(stmt.int64(0)), KV_TRY(stmt.int64(1)));
  }
  std::vector<int64_t> priorities;
  for (const auto& [id, priority] : present) priorities.push_back(priority);
  if (!std::is_sorted(priorities.begin(), priorities.end())) {
    std::sort(priorities.begin(), priorities.end());
    for (size_t i = 0; i < present.size(); ++i) {
      auto stmt = KV_TRY(conn->prepare("UPDATE dictionaries SET priority = ?1 WHERE id = ?2"));
      KV_TRYV(stmt.bind_all(priorities[i], present[i].first));
      KV_TRYV(stmt.run());
    }
    common::log::info(kImportLog, "bundled dictionaries: put back in the order of their archives");
  }
  auto stmt = KV_TRY(conn->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)"));
  KV_TRYV(stmt.bind_all(kShippedOrderKey, "1"));
  KV_TRYV(stmt.run());
  return tx.commit();
}

}  // namespace

Result<std::vector<import::ImportSummary>> Engine::import_bundled_dictionary(const std::vector<fs::path>& archives,
                                                                             const BundledImportProgress& progress,
                                                                             const std::vector<size_t>& import_order) const {
  // Every archive is probed first (its small index.json only): a new dictionary goes below those
  // of the archives after its own, whichever of them are already there.
  std::vector<Shipped> shipped;
  for (size_t place = 0; place < archives.size(); ++place) {
    std::string file = archives[place].filename().string();
    if (file.empty() || !common::is_valid_utf8(file)) continue;
    auto info = import::dictionary_info(archives[place]);
    if (!info) {
      common::log::warn(kImportLog, "bundled dictionary {}: {}", file, common::error_text(info.error()));
      continue;
    }
    shipped.push_back(Shipped{place, std::move(file), std::move(*info)});
  }
  if (auto mended = mend_shipped_order(*this, shipped); !mended) {
    common::log::warn(kImportLog, "bundled dictionaries: checking their order: {}", common::error_text(mended.error()));
  }

  std::vector<size_t> order = import_order;
  if (order.empty()) {
    for (size_t i = 0; i < archives.size(); ++i) order.push_back(i);
  }
  std::vector<std::pair<size_t, import::ImportSummary>> imported;
  for (const size_t place : order) {
    auto found = std::find_if(shipped.begin(), shipped.end(), [&](const Shipped& s) { return s.place == place; });
    if (found == shipped.end()) continue;
    const Shipped& archive = *found;
    const import::ArchiveInfo& info = archive.info;
    const std::string title_key = fmt::format("bundled:{}", archive.file);
    const std::string rev_key = fmt::format("bundled-rev:{}", archive.file);

    // Everything after the probe concerns this archive alone: a failure is logged, the archive's
    // keys stay as they were (so the next start tries again), and the next archive goes on.
    auto step = [&]() -> Result<void> {
      auto known_title = KV_TRY(meta_get(title_key));
      auto known_rev = KV_TRY(meta_get(rev_key));
      if (known_title) {
        if (!known_rev) return meta_set(rev_key, info.revision);
        if (*known_rev == info.revision) return {};
      }

      std::optional<int64_t> existing;
      {
        auto conn = db->lock();
        auto stmt = KV_TRY(conn->prepare("SELECT id FROM dictionaries WHERE title = ?1"));
        KV_TRYV(stmt.bind_all(info.title));
        if (KV_TRY(stmt.step())) existing = KV_TRY(stmt.int64(0));
      }

      if (existing && !known_title) {
        // A dictionary of this title is already there (imported by the user, or by another
        // archive of the same title): adopt it.
        KV_TRYV(meta_set(title_key, info.title));
        return meta_set(rev_key, info.revision);
      }
      if (existing) {
        common::log::info(kImportLog, "bundled dictionary {}: updating to revision {}", archive.file, info.revision);
      }

      // A new dictionary takes its place among the shipped ones in the import's own transaction,
      // so the order is right after every archive, however the start ends.
      std::vector<std::string> later;
      for (const Shipped& s : shipped) {
        if (s.place > place) later.push_back(s.info.title);
      }
      auto conn = KV_TRY(db::open(path));
      // An update replaces the old dictionary inside the import's own transaction, so the old one
      // stays until the new revision has been imported whole, and keeps its priority.
      auto summary = KV_TRY(import::import_archive(
          *conn, archives[place],
          [&](uint32_t done, uint32_t total) {
            if (progress) progress(info.title, done, total);
          },
          import::NewRow{.replace = existing, .below = std::move(later)}));
      auto reloaded = reload_dictionaries();
      if (!reloaded) {
        common::log::warn(kImportLog, "bundled dictionary {}: reloading the dictionary list: {}", archive.file,
                          common::error_text(reloaded.error()));
      }
      imported.emplace_back(place, std::move(summary));
      KV_TRYV(meta_set(title_key, info.title));
      return meta_set(rev_key, info.revision);
    };

    auto done = step();
    if (!done) {
      common::log::warn(kImportLog, "bundled dictionary {} failed to import: {}", archive.file,
                        common::error_text(done.error()));
    }
  }
  std::stable_sort(imported.begin(), imported.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<import::ImportSummary> summaries;
  summaries.reserve(imported.size());
  for (auto& [place, summary] : imported) summaries.push_back(std::move(summary));
  return summaries;
}

}  // namespace engine
