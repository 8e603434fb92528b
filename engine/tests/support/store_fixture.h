// Test fixture: an Engine on a fresh dictionary database in a temporary folder, and a helper that
// renders query results as text for comparisons.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/yomitan_fixture.h"

namespace kvtest {

// Every row of `sql` on `db`, each column as text: NULL as "NULL", numbers in decimal, blobs as
// "<blob N>". Fails the test on an SQL error.
std::vector<std::vector<std::string>> query(common::sql::Database& db, const std::string& sql);
// The same on the engine's connection (under its lock).
std::vector<std::vector<std::string>> query(const engine::Engine& engine, const std::string& sql);
// The single value of a one-row, one-column query ("" when there is no row).
std::string query_value(const engine::Engine& engine, const std::string& sql);

class Store {
 public:
  // Opens an Engine on <tmp>/data/kivomar.db without analyser, English databases or word graph.
  Store();
  engine::Engine& engine() { return *engine_; }
  std::shared_ptr<engine::Engine> shared() { return engine_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path db_path() const { return dir_.path() / "data" / "kivomar.db"; }

  // Writes the archive under `name` in the temporary folder and returns its path.
  std::filesystem::path write(const YomitanArchive& archive, const std::string& name = "dict.zip");
  // Writes and imports an archive.
  common::Result<engine::import::ImportSummary> import(const YomitanArchive& archive,
                                                       const std::string& name = "dict.zip");

 private:
  TempDir dir_;
  std::shared_ptr<engine::Engine> engine_;
};

}  // namespace kvtest
