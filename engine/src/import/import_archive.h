// The archive import routine shared by the import drivers (not offered to other callers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/sqlite.h"
#include "engine/import/yomitan.h"

namespace engine::import {

// Called after each bank file with (done, total).
using BankProgress = std::function<void(uint32_t done, uint32_t total)>;

// Imports the archive at `path` through `db` (a connection of the import's own) in one
// transaction: the dictionary row, "tagMeta", every bank file, the final counts. A failure after
// the transaction began rolls everything back.
//
// Where the new dictionary row goes.
struct NewRow {
  // The dictionary of this id (the older import of the same title) is replaced in the same
  // transaction: its priority and enabled state carry over to the new row and its rows are
  // deleted, so a failure leaves it untouched.
  std::optional<int64_t> replace;
  // Without `replace`: the new dictionary goes just below the lowest of the dictionaries of these
  // titles that are there (every dictionary from that priority up moves up by one), or on top of
  // all when none is.
  std::vector<std::string> below;
};

common::Result<ImportSummary> import_archive(common::sql::Database& db, const std::filesystem::path& path,
                                             const BankProgress& progress, const NewRow& row = {});

}  // namespace engine::import
