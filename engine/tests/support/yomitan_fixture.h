// Test fixtures: temporary folders and small Yomitan archives written with libzip.
//
//   kvtest::TempDir dir;
//   auto path = kvtest::YomitanArchive("Test dict", "rev1")
//                   .bank("term_bank_1.json", {{"読む", "よむ", "", "v5", 0, {"to read"}, 1, ""}})
//                   .write(dir.path() / "dict.zip");
//
// Members are written in the order they were added (that is the archive's directory order), stored
// or deflate-compressed, or marked with a compression method no reader supports.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace kvtest {

// A fresh folder under the temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

enum class Compression { Store, Deflate, Unsupported };

struct ZipMember {
  std::string name;
  std::string data;
  Compression compression = Compression::Deflate;
};

// Writes a zip archive with these members, in order.
void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members);

class YomitanArchive {
 public:
  // An archive whose index.json has this title, the revision when given, and "format": format.
  explicit YomitanArchive(std::string title, std::optional<std::string> revision = std::nullopt, int format = 3);
  // An archive with exactly this index.json text (or none, when `index_text` is empty and
  // `with_index` is false).
  static YomitanArchive raw_index(std::string index_text);
  static YomitanArchive without_index();

  // Sets or replaces a key of index.json (not for raw_index archives).
  YomitanArchive& index(const std::string& key, common::Json value);
  // A bank member holding `rows` as JSON.
  YomitanArchive& bank(std::string name, const common::Json& rows, Compression c = Compression::Deflate);
  // Any member, verbatim.
  YomitanArchive& member(std::string name, std::string data, Compression c = Compression::Deflate);

  // Writes the archive (index.json first) and returns `path`.
  std::filesystem::path write(const std::filesystem::path& path) const;

 private:
  YomitanArchive() = default;
  common::Json index_ = common::Json::object();
  std::optional<std::string> raw_index_;
  bool with_index_ = true;
  std::vector<ZipMember> members_;
};

}  // namespace kvtest
