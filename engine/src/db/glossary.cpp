// Stored glossaries: the process-wide registry of zstd decoder dictionaries and the decoder.
#include <zstd.h>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/db/database.h"

namespace engine::db {

using common::Result;

namespace {

struct DDictFree {
  void operator()(ZSTD_DDict* d) const { ZSTD_freeDDict(d); }
};
using SharedDDict = std::shared_ptr<const ZSTD_DDict>;

// Decoder dictionaries by id. Grows only: the first dictionary registered under an id stays for the
// life of the process.
struct Registry {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, SharedDDict>> entries;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: decodes may run during exit
  return *r;
}

SharedDDict find_ddict(uint32_t id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [key, dict] : r.entries) {
    if (key == id) return dict;
  }
  return nullptr;
}

// Decode failures are logged once per dictionary, so one damaged dictionary cannot flood the log.
void log_failure_once(int64_t dictionary, std::string_view why) {
  static std::mutex mutex;
  static auto* logged = new std::set<int64_t>();
  {
    std::lock_guard lock(mutex);
    if (!logged->insert(dictionary).second) return;
  }
  common::log::warn("engine", "glossary of dictionary {} cannot be decoded: {}", dictionary, why);
}

// Decompresses a whole zstd stream (one or more frames) with the given dictionary, refusing output
// beyond kMaxGlossaryBytes. Returns the failure's description instead of throwing.
Result<std::string> decompress(std::string_view input, const ZSTD_DDict* ddict) {
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) return common::fail("cannot create zstd decoder");
  // Bound the window a frame may ask for: no corrupt header makes us allocate more than the
  // largest glossary we accept.
  ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, 24);
  if (ddict) {
    size_t rc = ZSTD_DCtx_refDDict(dctx.get(), ddict);
    if (ZSTD_isError(rc)) return common::fail(ZSTD_getErrorName(rc));
  }
  std::string out;
  ZSTD_inBuffer in{input.data(), input.size(), 0};
  char chunk[16384];
  while (true) {
    ZSTD_outBuffer o{chunk, sizeof chunk, 0};
    size_t ret = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(ret)) return common::fail(ZSTD_getErrorName(ret));
    if (out.size() + o.pos > kMaxGlossaryBytes) return common::fail("decompressed glossary is too large");
    out.append(chunk, o.pos);
    bool consumed = in.pos == in.size;
    if (ret == 0 && consumed) break;  // the last frame is complete
    // The decoder wants more input than the stream holds.
    if (consumed && o.pos < o.size) return common::fail("truncated zstd stream");
  }
  return out;
}

}  // namespace

Result<void> register_glossary_dictionary(common::sql::Database& db) {
  auto stmt = KV_TRY(db.prepare("SELECT value FROM meta WHERE key = 'glossary_zdict'"));
  if (!KV_TRY(stmt.step())) return {};
  if (sqlite3_column_type(stmt.handle(), 0) != SQLITE_BLOB) {
    const char* found = "null";
    switch (sqlite3_column_type(stmt.handle(), 0)) {
      case SQLITE_INTEGER: found = "integer"; break;
      case SQLITE_FLOAT: found = "real"; break;
      case SQLITE_TEXT: found = "text"; break;
      default: break;
    }
    return common::fail(fmt::format("column 0 (`value`): expected blob, found {}", found));
  }
  auto blob = KV_TRY(stmt.blob(0));
  uint32_t id = ZSTD_getDictID_fromDict(blob.data(), blob.size());

  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& entry : r.entries) {
    if (entry.first == id) return {};
  }
  ZSTD_DDict* raw = ZSTD_createDDict(blob.data(), blob.size());
  if (!raw) return common::fail("cannot digest the glossary decoder dictionary");
  r.entries.emplace_back(id, SharedDDict(raw, DDictFree()));
  return {};
}

std::string decode_glossary(StorageType type, std::string_view bytes, int64_t dictionary) {
  switch (type) {
    case StorageType::Text:
      return common::sanitize_utf8(bytes);
    case StorageType::Blob: {
      uint32_t id = ZSTD_getDictID_fromFrame(bytes.data(), bytes.size());
      SharedDDict ddict = find_ddict(id);  // the registry lock is released here
      auto text = decompress(bytes, ddict.get());
      if (!text) {
        log_failure_once(dictionary, common::error_text(text.error()));
        return "[]";
      }
      if (!common::is_valid_utf8(*text)) {
        log_failure_once(dictionary, "decompressed glossary is not UTF-8");
        return "[]";
      }
      return std::move(*text);
    }
    default:
      return "[]";
  }
}

std::string decode_glossary(const common::sql::Statement& row, int col, int64_t dictionary) {
  sqlite3_stmt* stmt = row.handle();
  if (!stmt || col < 0 || col >= sqlite3_column_count(stmt)) return "[]";
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      int n = sqlite3_column_bytes(stmt, col);
      return decode_glossary(StorageType::Text, std::string_view(p ? p : "", static_cast<size_t>(n)), dictionary);
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
      int n = sqlite3_column_bytes(stmt, col);
      return decode_glossary(StorageType::Blob, std::string_view(p ? p : "", static_cast<size_t>(n)), dictionary);
    }
    case SQLITE_INTEGER: return decode_glossary(StorageType::Integer, {}, dictionary);
    case SQLITE_FLOAT: return decode_glossary(StorageType::Real, {}, dictionary);
    default: return decode_glossary(StorageType::Null, {}, dictionary);
  }
}

}  // namespace engine::db
