// The dictionary database `kivomar.db`: its schema, its connection settings and the reading of
// stored glossaries.
//
// Every connection to the dictionary database (the engine's own and one per import) comes from
// `open`, so all of them have the same settings: write-ahead logging, synchronous NORMAL,
// foreign keys on (deleting a `dictionaries` row cascades to all of its rows), a busy timeout of
// 5,000 ms, and a write-ahead log kept to at most `kJournalSizeLimit` bytes on disk once it has
// been checkpointed. The schema is created when missing. One change is made to databases written
// before it: the terms indexes lead with the dictionary, (dict, expression) and (dict, reading),
// so that an import into a table that holds other dictionaries' rows keeps them up to date within
// its own range of keys (see engine/src/import); the indexes on expression and reading alone that
// such a database still has are dropped once the new ones are built.
//
// Glossaries are stored as JSON text, or (in databases prepared elsewhere) as zstd blobs whose
// frames name a decoder dictionary kept in `meta` under "glossary_zdict". Decoder dictionaries are
// digested once per process and id and shared by every connection (`register_glossary_dictionary`).
// `decode_glossary` never fails: whatever cannot be decoded reads as the empty array "[]".
//
// Threading: `open` and `register_glossary_dictionary` may run on any thread; a returned
// connection belongs to one thread at a time (the engine keeps its own behind a mutex). The
// decoder registry is process-wide and locked only for a lookup or an insertion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/sqlite.h"

namespace engine::db {

// The schema batch: every table and index, each created only when missing.
extern const char* const kSchema;

// Opens (creating it and its folders when missing) the dictionary database at `path`, makes sure
// the schema exists, records "schema_version" when absent and registers the database's glossary
// decoder dictionary.
common::Result<std::unique_ptr<common::sql::Database>> open(const std::filesystem::path& path);

// What the write-ahead log shrinks back to after a checkpoint: an import writes its whole
// transaction into the log (tens of megabytes), which would otherwise stay on disk.
inline constexpr int64_t kJournalSizeLimit = 4 << 20;

// Copies the write-ahead log into the database and truncates it to nothing, after a large write
// (an import, a deleted dictionary). Waits for readers up to the busy timeout; a log that is still
// in use then only logs a warning and stays until the next checkpoint. Never fails.
void checkpoint(common::sql::Database& db);

// Loads the decoder dictionary stored under "glossary_zdict" into the process-wide registry, unless
// one with the same dictionary id is registered already. No row: nothing to do. A value that is
// not a BLOB is a column-type error.
common::Result<void> register_glossary_dictionary(common::sql::Database& db);

// The SQLite storage class of a stored value.
enum class StorageType { Null, Integer, Real, Text, Blob };

// Upper bound of a decompressed glossary; a stream that would decompress to more reads as "[]".
inline constexpr size_t kMaxGlossaryBytes = 16u << 20;

// The glossary JSON text of a raw `terms.glossary` value. TEXT: the text, invalid UTF-8 replaced
// by U+FFFD. BLOB: the zstd stream decompressed with the registered dictionary its frame names
// (or none), required to be UTF-8. Anything that fails, and NULL or numbers, give "[]".
// `dictionary` is the owning dictionary's id; a decode failure is logged once per such id.
std::string decode_glossary(StorageType type, std::string_view bytes, int64_t dictionary = 0);

// The same for column `col` of the current row of `row`.
std::string decode_glossary(const common::sql::Statement& row, int col, int64_t dictionary = 0);

}  // namespace engine::db
