/*
 * Creates temporary folders and small zip archives for tests. YomitanArchive gathers its index and
 * members in memory, and nothing reaches the disk until write() puts index.json in front and
 * passes the list to write_zip. There libzip builds a valid archive first, and members marked
 * Unsupported are patched afterwards in the finished file. Failures of mkdtemp and libzip surface
 * as std::runtime_error.
 */
#include "support/yomitan_fixture.h"

#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kvtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "kivomar-test-XXXXXX").string();
  // mkdtemp fills in the X characters in place, so it needs a writable buffer, and path_ takes the
  // name only once the folder exists.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload does not throw on a failed removal; an exception leaving a destructor
  // would end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

[[noreturn]] void zip_failure(zip_t* z, const std::string& what) {
  // The text is copied before zip_discard, which frees the archive that owns the error string.
  std::string message = what + ": " + (z ? zip_strerror(z) : "");
  if (z) zip_discard(z);
  throw std::runtime_error(message);
}

// Rewrites the compression method of member `name` in both its local header and its central
// directory entry to a value no zip reader knows, so opening it fails.
void mark_unsupported(const fs::path& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  auto u16 = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8)); };
  const uint16_t method = 0x7777;
  auto patch = [&](size_t at) {
    bytes[at] = static_cast<char>(method & 0xff);
    bytes[at + 1] = static_cast<char>(method >> 8);
  };
  for (size_t i = 0; i + 46 <= bytes.size(); ++i) {
    if (bytes.compare(i, 4, "PK\x03\x04") == 0 && i + 30 <= bytes.size()) {
      // A local header keeps the method at offset 8, the name length at 26 and the name at 30; a
      // central directory entry uses 10, 28 and 46.
      size_t len = u16(i + 26);
      if (bytes.compare(i + 30, len, name) == 0 && len == name.size()) patch(i + 8);
    } else if (bytes.compare(i, 4, "PK\x01\x02") == 0) {
      size_t len = u16(i + 28);
      if (bytes.compare(i + 46, len, name) == 0 && len == name.size()) patch(i + 10);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void write_zip(const fs::path& path, const std::vector<ZipMember>& members) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed for " + path.string());
  for (const auto& m : members) {
    // libzip reads the buffer at close time; the members outlive this call.
    zip_source_t* src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
    if (!src) zip_failure(z, "zip_source_buffer");
    zip_int64_t idx = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      // The archive owns a source only once zip_file_add has succeeded, so on failure it must be
      // freed here.
      zip_source_free(src);
      zip_failure(z, "zip_file_add " + m.name);
    }
    // Unsupported members are stored at first, because libzip needs a method it can write.
    zip_int32_t method = m.compression == Compression::Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), method, 0) < 0) zip_failure(z, "compression");
  }
  if (zip_close(z) < 0) zip_failure(z, "zip_close");
  // Patching has to wait for zip_close, which is what writes the file.
  for (const auto& m : members) {
    if (m.compression == Compression::Unsupported) mark_unsupported(path, m.name);
  }
}

YomitanArchive::YomitanArchive(std::string title, std::optional<std::string> revision, int format) {
  index_["title"] = std::move(title);
  if (revision) index_["revision"] = *revision;
  index_["format"] = format;
}

YomitanArchive YomitanArchive::raw_index(std::string index_text) {
  YomitanArchive a;
  a.raw_index_ = std::move(index_text);
  return a;
}

YomitanArchive YomitanArchive::without_index() {
  YomitanArchive a;
  a.with_index_ = false;
  return a;
}

YomitanArchive& YomitanArchive::index(const std::string& key, common::Json value) {
  index_[key] = std::move(value);
  return *this;
}

YomitanArchive& YomitanArchive::bank(std::string name, const common::Json& rows, Compression c) {
  members_.push_back({std::move(name), common::write_json(rows), c});
  return *this;
}

YomitanArchive& YomitanArchive::member(std::string name, std::string data, Compression c) {
  members_.push_back({std::move(name), std::move(data), c});
  return *this;
}

fs::path YomitanArchive::write(const fs::path& path) const {
  std::vector<ZipMember> all;
  // A set but empty raw_index_ still counts, so raw_index("") writes an empty index.json while
  // without_index() writes none.
  if (with_index_) all.push_back({"index.json", raw_index_ ? *raw_index_ : common::write_json(index_)});
  all.insert(all.end(), members_.begin(), members_.end());
  write_zip(path, all);
  return path;
}

}  // namespace kvtest
