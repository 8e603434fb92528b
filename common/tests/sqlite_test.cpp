#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "common/sqlite.h"

using namespace common::sql;

namespace {

std::unique_ptr<Database> memory_db(size_t cache = 64) {
  OpenOptions o;
  o.statement_cache = cache;
  return std::move(*Database::open(":memory:", o));
}

TEST(Sqlite, BindAndTypedReads) {
  auto db = memory_db();
  ASSERT_TRUE(db->exec("CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n)"));
  auto ins = *db->prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)");
  const uint8_t bytes[] = {0, 1, 2};
  ASSERT_TRUE(ins.bind_all(int64_t{42}, 2.5, std::string("日本"), Blob{bytes}, nullptr));
  ASSERT_TRUE(ins.run());

  auto q = *db->prepare("SELECT i, r, s, b, n FROM t");
  ASSERT_TRUE(*q.step());
  EXPECT_EQ(*q.int64(0), 42);
  EXPECT_EQ(*q.real(0), 42.0);  // an integer reads as a double
  EXPECT_EQ(*q.real(1), 2.5);
  EXPECT_EQ(*q.text(2), "日本");
  EXPECT_EQ(q.blob(3)->size(), 3u);
  EXPECT_FALSE(q.opt_int64(4)->has_value());
  EXPECT_EQ(common::error_text(q.int64(2).error()), "column 2 (`s`): expected integer, found text");
  EXPECT_EQ(common::error_text(q.text(0).error()), "column 0 (`i`): expected text, found integer");
  EXPECT_EQ(common::error_text(q.int64(4).error()), "column 4 (`n`): expected integer, found null");
  EXPECT_FALSE(q.int64(9));
  // Views into the row read and fail as the copies do.
  EXPECT_EQ(*q.text_view(2), "日本");
  EXPECT_EQ(**q.opt_text_view(2), "日本");
  EXPECT_FALSE(q.opt_text_view(4)->has_value());
  EXPECT_EQ(common::error_text(q.text_view(4).error()), "column 4 (`n`): expected text, found null");
  EXPECT_EQ(common::error_text(q.opt_text_view(0).error()), "column 0 (`i`): expected text, found integer");
  EXPECT_EQ(common::error_text(q.text_view(9).error()), "column index 9 out of range");
  EXPECT_FALSE(*q.step());

  // An empty text is stored as text, not NULL, whatever its view points at.
  auto e = *db->prepare("SELECT typeof(?1), typeof(?2)");
  ASSERT_TRUE(e.bind_all(std::string_view(), std::string()));
  ASSERT_TRUE(*e.step());
  EXPECT_EQ(*e.text(0), "text");
  EXPECT_EQ(*e.text(1), "text");
}

// Bulk writes bind texts where they lie and rewind the statement between rows: every row gets its
// own values, an empty view is still text, and the bindings only go when the statement is reset.
TEST(Sqlite, BorrowedTextsAndRewinding) {
  auto db = memory_db();
  ASSERT_TRUE(db->exec("CREATE TABLE t(a TEXT, b)"));
  {
    auto ins = *db->prepare("INSERT INTO t VALUES (?1, ?2)");
    std::string row;
    for (int i = 0; i < 3; ++i) {
      row = "行" + std::to_string(i);  // the same buffer, new contents
      ASSERT_TRUE(ins.bind_all(BorrowedText{row}, BorrowedText{std::string_view()}));
      ASSERT_TRUE(ins.run());
      ins.rewind();
    }
  }
  auto q = *db->prepare("SELECT group_concat(a, ','), group_concat(typeof(b), ',') FROM t");
  ASSERT_TRUE(*q.step());
  EXPECT_EQ(*q.text(0), "行0,行1,行2");
  EXPECT_EQ(*q.text(1), "text,text,text");

  auto again = *db->prepare("SELECT ?1");
  ASSERT_TRUE(again.bind_all(int64_t{7}));
  ASSERT_TRUE(*again.step());
  again.rewind();
  ASSERT_TRUE(*again.step());
  EXPECT_EQ(*again.int64(0), 7);  // kept over the rewind
  again.reset();
  ASSERT_TRUE(*again.step());
  EXPECT_TRUE(again.is_null(0));  // cleared by the reset
}

// The data version moves with every commit, this connection's own and other connections' alike
// (those once this connection reads again), and stays put otherwise.
TEST(Sqlite, DataVersionMovesWithEveryCommit) {
  const auto path = std::filesystem::temp_directory_path() / ("kivomar-sqlite-" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(path);
  {
    auto a = std::move(*Database::open(path.string(), {.wal = true}));
    auto b = std::move(*Database::open(path.string(), {.wal = true}));
    ASSERT_TRUE(a->exec("CREATE TABLE t(x)"));
    auto read = [](Database& db) {
      auto q = *db.prepare("SELECT count(*) FROM t");
      EXPECT_TRUE(*q.step());
    };
    read(*a);
    const uint32_t v0 = a->data_version();
    read(*a);
    EXPECT_EQ(a->data_version(), v0);
    ASSERT_TRUE(a->exec("INSERT INTO t VALUES (1)"));
    const uint32_t v1 = a->data_version();
    EXPECT_NE(v1, v0);
    ASSERT_TRUE(b->exec("INSERT INTO t VALUES (2)"));
    read(*a);
    EXPECT_NE(a->data_version(), v1);
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
}

TEST(Sqlite, StatementCacheIsBoundedAndReused) {
  auto db = memory_db(3);
  for (int i = 0; i < 10; ++i) {
    auto s = *db->prepare("SELECT " + std::to_string(i));
    ASSERT_TRUE(*s.step());
  }
  EXPECT_EQ(db->cached_statements(), 3u);
  sqlite3_stmt* first;
  {
    auto s = *db->prepare("SELECT ?1");
    first = s.handle();
    ASSERT_TRUE(s.bind_all(int64_t{1}));
  }
  {
    // The same SQL gets the same statement back, reset and with its bindings cleared.
    auto s = *db->prepare("SELECT ?1");
    EXPECT_EQ(s.handle(), first);
    ASSERT_TRUE(*s.step());
    EXPECT_TRUE(s.is_null(0));
    // The same SQL while the first is in use gets a second statement.
    auto t = *db->prepare("SELECT ?1");
    EXPECT_NE(t.handle(), s.handle());
  }
  EXPECT_LE(db->cached_statements(), 3u);
  EXPECT_FALSE(db->prepare("SELEC nonsense"));
}

TEST(Sqlite, TransactionsRollBackUnlessCommitted) {
  auto db = memory_db();
  ASSERT_TRUE(db->exec("CREATE TABLE t(x)"));
  {
    auto tx = *db->begin(Begin::Immediate);
    ASSERT_TRUE(db->exec("INSERT INTO t VALUES (1)"));
  }
  {
    auto tx = *db->begin();
    ASSERT_TRUE(db->exec("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx.commit());
  }
  auto q = *db->prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(*q.step());
  EXPECT_EQ(*q.text(0), "2");
  q.reset();

  // BEGIN, COMMIT and ROLLBACK come from the statement cache, also one too small to keep them:
  // every transaction is a new one, and one cannot start inside another.
  for (size_t cache : {size_t{0}, size_t{1}, size_t{64}}) {
    auto small = memory_db(cache);
    ASSERT_TRUE(small->exec("CREATE TABLE t(x)"));
    for (int i = 0; i < 3; ++i) {
      auto tx = *small->begin(i == 1 ? Begin::Immediate : Begin::Deferred);
      EXPECT_FALSE(small->begin()) << cache;
      ASSERT_TRUE(small->exec("INSERT INTO t VALUES (" + std::to_string(i) + ")"));
      if (i != 2) {
        ASSERT_TRUE(tx.commit());
      }
    }
    EXPECT_TRUE(sqlite3_get_autocommit(small->handle()));
    auto rows = *small->prepare("SELECT group_concat(x) FROM t");
    ASSERT_TRUE(*rows.step());
    EXPECT_EQ(*rows.text(0), "0,1") << cache;
    EXPECT_LE(small->cached_statements(), cache);
  }
  EXPECT_TRUE(*db->has_column("t", "x"));
  EXPECT_FALSE(*db->has_column("t", "y"));
  EXPECT_TRUE(*db->has_table("t"));
}

TEST(Sqlite, OpenFailuresAreErrors) {
  OpenOptions ro;
  ro.mode = OpenMode::ReadOnly;
  auto r = Database::open("/nonexistent/dir/x.db", ro);
  ASSERT_FALSE(r);
  EXPECT_NE(common::error_text(r.error()).find("unable to open"), std::string::npos);

  auto path = std::filesystem::temp_directory_path() / "kivomar-sqlite-test-garbage.db";
  {
    FILE* f = fopen(path.c_str(), "wb");
    fputs("this is not a database, just some text that is long enough to have a header ....", f);
    fclose(f);
  }
  auto db = Database::open(path, {});
  if (db) EXPECT_FALSE((*db)->exec("SELECT * FROM sqlite_master"));
  std::filesystem::remove(path);
}


// A file system that refuses reads or writes from a moment on, as the system refuses writes to a
// file made immutable or read-only while it is open: a VFS over the default one whose files fail
// every write (or read) once told to.
struct RefusingFiles {
  static inline std::atomic<int> refused{0};  // SQLITE_IOERR_WRITE, SQLITE_IOERR_READ or 0
  static inline sqlite3_vfs vfs{};
  static inline sqlite3_io_methods methods{};
  static inline const sqlite3_io_methods* base = nullptr;

  static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (refused == SQLITE_IOERR_WRITE) return SQLITE_IOERR_WRITE;
    return base->xWrite(f, data, amount, offset);
  }
  static int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    if (refused == SQLITE_IOERR_READ) return SQLITE_IOERR_READ;
    return base->xRead(f, data, amount, offset);
  }
  static int open(sqlite3_vfs* self, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
    auto* below = static_cast<sqlite3_vfs*>(self->pAppData);
    const int rc = below->xOpen(below, name, file, flags, out);
    if (rc == SQLITE_OK && file->pMethods) {
      base = file->pMethods;
      methods = *base;
      methods.xWrite = &write;
      methods.xRead = &read;
      file->pMethods = &methods;
    }
    return rc;
  }
  // The VFS's name, registered at the first call.
  static const char* name() {
    static const bool registered = [] {
      sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
      vfs = *below;
      vfs.zName = "refusing";
      vfs.pAppData = below;
      vfs.xOpen = &open;
      return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? vfs.zName : nullptr;
  }
};

// Whether a file can be written, as a test says: the database file, or its journal, cannot.
int databaseNotWritable(const char* path) { return std::string_view(path).ends_with(".db") ? EPERM : 0; }
int journalNotWritable(const char* path) { return std::string_view(path).ends_with("-journal") ? EACCES : 0; }
int everyFileWritable(const char*) { return 0; }

// A write the system refuses reaches SQLite as a failed write, told as a failing disk: the error
// names the database's file that cannot be written, where one cannot; a disk that fails with every
// file writable, and a failed read, keep SQLite's message alone.
TEST(Sqlite, AFailedWriteNamesTheFileThatCannotBeWritten) {
  ASSERT_TRUE(RefusingFiles::name());
  const auto dir = std::filesystem::temp_directory_path() / ("kivomar-sqlite-refused-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "history.db").string();
  OpenOptions options;
  options.uri = true;
  auto opened = Database::open("file:" + path + "?vfs=refusing", options);
  ASSERT_TRUE(opened) << common::error_text(opened.error());
  auto& db = **opened;
  ASSERT_TRUE(db.exec("CREATE TABLE t(x)"));
  ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1)"));

  const struct {
    int refused;
    WriteCheck check;
    std::string error;
  } cases[] = {
      {SQLITE_IOERR_WRITE, &databaseNotWritable, "disk I/O error (" + path + " cannot be written: Operation not permitted)"},
      {SQLITE_IOERR_WRITE, &journalNotWritable,
       "disk I/O error (" + path + "-journal cannot be written: Permission denied)"},
      {SQLITE_IOERR_WRITE, &everyFileWritable, "disk I/O error"},
      {SQLITE_IOERR_READ, &databaseNotWritable, "disk I/O error"},
  };
  const WriteCheck system = set_write_check(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    set_write_check(c.check);
    // The page cache would answer the read without the file.
    ASSERT_TRUE(db.exec("PRAGMA cache_size = 0; PRAGMA shrink_memory"));
    RefusingFiles::refused = c.refused;
    // Through a statement of the cache, and through several run at once.
    auto statement = db.prepare(c.refused == SQLITE_IOERR_READ ? "SELECT count(*) FROM t" : "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(statement);
    auto stepped = statement->step();
    ASSERT_FALSE(stepped);
    EXPECT_EQ(common::error_text(stepped.error()), c.error);
    auto run = db.exec(c.refused == SQLITE_IOERR_READ ? "SELECT count(*) FROM t" : "INSERT INTO t VALUES (3)");
    ASSERT_FALSE(run);
    EXPECT_EQ(common::error_text(run.error()), c.error);
    RefusingFiles::refused = 0;
  }
  set_write_check(system);
  EXPECT_TRUE(db.exec("INSERT INTO t VALUES (4)"));
  opened->reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
