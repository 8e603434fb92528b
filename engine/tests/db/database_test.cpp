// The dictionary database file: creation, reopening, cascading deletes, and glossary decoding.
#include <zdict.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include "common/system.h"
#include "engine/db/database.h"
#include "support/yomitan_fixture.h"

namespace {

using engine::db::decode_glossary;
using engine::db::StorageType;

int64_t scalar(common::sql::Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt) << common::error_text(stmt.error());
  auto row = stmt->step();
  EXPECT_TRUE(row && *row);
  return *stmt->int64(0);
}

std::string text_scalar(common::sql::Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt);
  auto row = stmt->step();
  EXPECT_TRUE(row && *row);
  return *stmt->text(0);
}

TEST(DictionaryDatabase, CreatesFoldersTablesAndSchemaVersion) {
  kvtest::TempDir dir;
  auto path = dir.path() / "a" / "b" / "kivomar.db";
  auto db = engine::db::open(path);
  ASSERT_TRUE(db) << common::error_text(db.error());
  EXPECT_TRUE(std::filesystem::exists(path));
  for (const char* table : {"meta", "dictionaries", "terms", "term_meta", "tags", "kanji", "kanji_meta"}) {
    EXPECT_TRUE(*(*db)->has_table(table)) << table;
  }
  EXPECT_EQ(text_scalar(**db, "SELECT value FROM meta WHERE key = 'schema_version'"), "1");
  EXPECT_EQ(text_scalar(**db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(**db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(scalar(**db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 6);
}

// A database written when the terms indexes were on expression and reading alone gets the indexes
// that lead with the dictionary, and loses the old ones, once; its rows stay.
TEST(DictionaryDatabase, OldTermsIndexesGiveWayToThoseOfEachDictionary) {
  kvtest::TempDir dir;
  auto path = dir.path() / "kivomar.db";
  {
    auto db = engine::db::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("DROP INDEX idx_terms_dict_expression; DROP INDEX idx_terms_dict_reading;"
                            "CREATE INDEX idx_terms_expression ON terms(expression);"
                            "CREATE INDEX idx_terms_reading ON terms(reading);"
                            "INSERT INTO dictionaries(title) VALUES ('old');"
                            "INSERT INTO terms(dict, expression, reading, glossary) VALUES (1, '猫', 'ねこ', '[]')"));
  }
  auto names = [](common::sql::Database& db) {
    return text_scalar(db, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                           "WHERE type = 'index' AND tbl_name = 'terms' ORDER BY name)");
  };
  auto db = engine::db::open(path);
  ASSERT_TRUE(db) << common::error_text(db.error());
  EXPECT_EQ(names(**db), "idx_terms_dict_expression idx_terms_dict_reading");
  EXPECT_EQ(scalar(**db, "SELECT count(*) FROM terms INDEXED BY idx_terms_dict_reading WHERE dict = 1 AND reading = 'ねこ'"),
            1);
  db->reset();
  // Opened again, nothing changes.
  auto again = engine::db::open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(names(**again), "idx_terms_dict_expression idx_terms_dict_reading");
}

TEST(DictionaryDatabase, ReopeningKeepsRowsAndSchemaVersion) {
  kvtest::TempDir dir;
  auto path = dir.path() / "kivomar.db";
  {
    auto db = engine::db::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("UPDATE meta SET value = '7' WHERE key = 'schema_version';"
                            "INSERT INTO dictionaries(title) VALUES ('kept')"));
  }
  auto db = engine::db::open(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(text_scalar(**db, "SELECT value FROM meta WHERE key = 'schema_version'"), "7");
  EXPECT_EQ(text_scalar(**db, "SELECT title FROM dictionaries"), "kept");
}

TEST(DictionaryDatabase, RefusesFilesThatAreNotDatabases) {
  kvtest::TempDir dir;
  auto path = dir.path() / "kivomar.db";
  ASSERT_TRUE(common::write_file_atomic(path, std::string(4096, 'x')));
  auto db = engine::db::open(path);
  ASSERT_FALSE(db);
  EXPECT_NE(common::error_text(db.error()).find("not a database"), std::string::npos);
  // The file is left as it was.
  EXPECT_EQ(*common::read_file(path), std::string(4096, 'x'));
}

TEST(DictionaryDatabase, FolderThatCannotBeCreatedIsAnError) {
  kvtest::TempDir dir;
  ASSERT_TRUE(common::write_file_atomic(dir.path() / "file", "x"));
  auto db = engine::db::open(dir.path() / "file" / "sub" / "kivomar.db");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind(), common::Error::Kind::Os);
}

TEST(DictionaryDatabase, DeletingADictionaryCascadesToAllItsRows) {
  kvtest::TempDir dir;
  auto db = engine::db::open(dir.path() / "kivomar.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->exec(R"sql(
    INSERT INTO dictionaries(id, title) VALUES (1, 'gone'), (2, 'stays');
    INSERT INTO terms(dict, expression, reading, glossary) VALUES (1, 'a', 'a', '[]'), (2, 'b', 'b', '[]');
    INSERT INTO term_meta(dict, expression, mode, data) VALUES (1, 'a', 'freq', '1'), (2, 'b', 'freq', '1');
    INSERT INTO tags(dict, name) VALUES (1, 'n'), (2, 'n');
    INSERT INTO kanji(dict, character) VALUES (1, '字'), (2, '字');
    INSERT INTO kanji_meta(dict, character, mode, data) VALUES (1, '字', 'freq', '1'), (2, '字', 'freq', '1');
    DELETE FROM dictionaries WHERE id = 1;
  )sql"));
  for (const char* table : {"terms", "term_meta", "tags", "kanji", "kanji_meta"}) {
    EXPECT_EQ(scalar(**db, fmt::format("SELECT COUNT(*) FROM {} WHERE dict = 1", table)), 0) << table;
    EXPECT_EQ(scalar(**db, fmt::format("SELECT COUNT(*) FROM {} WHERE dict = 2", table)), 1) << table;
  }
}

// ---- glossaries ----

// A zstd dictionary with a chosen id, trained on glossary-like samples.
std::string make_zdict(unsigned id, const std::string& flavour) {
  std::string samples;
  std::vector<size_t> sizes;
  for (int i = 0; i < 400; ++i) {
    std::string s = fmt::format(R"([{{"type":"structured-content","content":"{} meaning number {} of the word"}}])",
                                flavour, i * 7919 % 1000);
    samples += s;
    sizes.push_back(s.size());
  }
  std::string content = samples.substr(0, 2048);
  std::string dict(8192, '\0');
  ZDICT_params_t params{};
  params.compressionLevel = 3;
  params.dictID = id;
  size_t n = ZDICT_finalizeDictionary(dict.data(), dict.size(), content.data(), content.size(), samples.data(),
                                      sizes.data(), static_cast<unsigned>(sizes.size()), params);
  EXPECT_FALSE(ZDICT_isError(n)) << ZDICT_getErrorName(n);
  dict.resize(n);
  return dict;
}

std::string compress(const std::string& text, const std::string* dict = nullptr, bool pledge = true) {
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (dict) ZSTD_CCtx_loadDictionary(cctx.get(), dict->data(), dict->size());
  std::string out(ZSTD_compressBound(text.size()), '\0');
  if (pledge) {
    size_t n = ZSTD_compress2(cctx.get(), out.data(), out.size(), text.data(), text.size());
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
  }
  // Streaming without a pledged size: the frame header does not announce the content size.
  ZSTD_inBuffer in{text.data(), text.size(), 0};
  ZSTD_outBuffer o{out.data(), out.size(), 0};
  size_t rest = ZSTD_compressStream2(cctx.get(), &o, &in, ZSTD_e_end);
  EXPECT_EQ(rest, 0u);
  out.resize(o.pos);
  return out;
}

void store_zdict(common::sql::Database& db, const std::string& dict) {
  auto stmt = db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('glossary_zdict', ?1)");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->bind(1, common::sql::Blob{{reinterpret_cast<const uint8_t*>(dict.data()), dict.size()}}));
  ASSERT_TRUE(stmt->run());
}

TEST(Glossary, TextIsPassedThroughWithInvalidBytesReplaced) {
  EXPECT_EQ(decode_glossary(StorageType::Text, R"(["to read"])"), R"(["to read"])");
  EXPECT_EQ(decode_glossary(StorageType::Text, "[\"a\xff\"]"), "[\"a\xEF\xBF\xBD\"]");
}

TEST(Glossary, EveryUndecodableValueReadsAsEmptyArray) {
  std::string huge(engine::db::kMaxGlossaryBytes + 1024, '[');
  struct Case {
    const char* what;
    StorageType type;
    std::string bytes;
  };
  std::string not_utf8 = compress("[\"\xff\xfe\"]");
  std::string valid = compress(R"(["ok"])");
  std::vector<Case> cases = {
      {"null", StorageType::Null, ""},
      {"integer", StorageType::Integer, ""},
      {"real", StorageType::Real, ""},
      {"empty blob", StorageType::Blob, ""},
      {"not zstd", StorageType::Blob, "just some bytes"},
      {"truncated frame", StorageType::Blob, valid.substr(0, valid.size() - 3)},
      {"unregistered dictionary", StorageType::Blob, [] {
         auto d = make_zdict(0x5151, "unregistered");
         return compress(R"(["x"])", &d);
       }()},
      {"not UTF-8 inside", StorageType::Blob, not_utf8},
      {"larger than the bound", StorageType::Blob, compress(huge, nullptr, false)},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_glossary(c.type, c.bytes, 99), "[]") << c.what;
}

TEST(Glossary, BlobWithoutDictionaryDecodes) {
  std::string text = R"([{"content":"食べる","type":"structured-content"}])";
  EXPECT_EQ(decode_glossary(StorageType::Blob, compress(text)), text);
  // Two frames one after the other form one stream.
  EXPECT_EQ(decode_glossary(StorageType::Blob, compress("[\"a\",") + compress("\"b\"]")), "[\"a\",\"b\"]");
}

TEST(Glossary, BlobsDecodeWithTheDatabasesDictionary) {
  kvtest::TempDir dir;
  std::string dict = make_zdict(0x4242, "first");
  std::string glossary = R"([{"content":"first meaning number 7 of the word","type":"structured-content"}])";
  {
    auto db = engine::db::open(dir.path() / "one.db");
    ASSERT_TRUE(db);
    store_zdict(**db, dict);
    ASSERT_TRUE((*db)->exec("INSERT INTO dictionaries(id, title) VALUES (1, 't')"));
  }
  auto db = engine::db::open(dir.path() / "one.db");  // registers the dictionary
  ASSERT_TRUE(db) << common::error_text(db.error());
  std::string blob = compress(glossary, &dict);
  auto ins = (*db)->prepare("INSERT INTO terms(dict, expression, reading, glossary) VALUES (1, 'x', 'x', ?1)");
  ASSERT_TRUE(ins->bind(1, common::sql::Blob{{reinterpret_cast<const uint8_t*>(blob.data()), blob.size()}}));
  ASSERT_TRUE(ins->run());
  auto row = (*db)->prepare("SELECT glossary FROM terms");
  ASSERT_TRUE(*row->step());
  EXPECT_EQ(decode_glossary(*row, 0, 1), glossary);

  // A second database with a different dictionary under the same id: the first one stays.
  std::string other = make_zdict(0x4242, "second");
  {
    auto db2 = engine::db::open(dir.path() / "two.db");
    ASSERT_TRUE(db2);
    store_zdict(**db2, other);
  }
  ASSERT_TRUE(engine::db::open(dir.path() / "two.db"));
  EXPECT_EQ(decode_glossary(StorageType::Blob, blob), glossary);
}

TEST(Glossary, DictionaryStoredAsTextFailsTheOpen) {
  kvtest::TempDir dir;
  {
    auto db = engine::db::open(dir.path() / "k.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("INSERT INTO meta(key, value) VALUES ('glossary_zdict', 'text')"));
  }
  auto db = engine::db::open(dir.path() / "k.db");
  ASSERT_FALSE(db);
  EXPECT_NE(common::error_text(db.error()).find("expected blob, found text"), std::string::npos);
}

}  // namespace
