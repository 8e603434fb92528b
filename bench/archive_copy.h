// Reading a member of a Yomitan archive and copying an archive under another title, for the
// benchmarks that import the shipped archives as a user's own copy of them would be imported.
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/json.h"

// The whole member `name` of an open archive (empty when it cannot be read).
inline std::string read_member(zip_t* z, const std::string& name) {
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return {};
  std::string out(st.size, '\0');
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) return {};
  zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  return out;
}

// A copy of the archive with another title, as a user's own copy beside the shipped one would be.
inline void retitled_copy(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::string& title) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  int err = 0;
  zip_t* z = zip_open(to.c_str(), 0, &err);
  if (!z) throw std::runtime_error("zip_open " + to.string());
  auto index = common::parse_json_value(read_member(z, "index.json"));
  if (!index) throw std::runtime_error("no index.json in " + from.string());
  (*index)["title"] = title;
  const std::string text = common::write_json(*index);
  zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
  if (zip_file_add(z, "index.json", src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(src);
    throw std::runtime_error("replace index.json");
  }
  if (zip_close(z) < 0) throw std::runtime_error("zip_close " + to.string());
}
