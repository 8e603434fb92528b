// The archive import routine shared by the import drivers (not offered to other callers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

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
// With `replace` set, the dictionary of that id (the older import of the same title) is replaced in
// the same transaction: its priority and enabled state carry over to the new row and its rows are
// deleted, so a failure leaves it untouched.
common::Result<ImportSummary> import_archive(common::sql::Database& db, const std::filesystem::path& path,
                                             const BankProgress& progress, std::optional<int64_t> replace = {});

}  // namespace engine::import
