#!/usr/bin/env python3
"""The single-writer check of history.db against small source trees made here: each way of
writing the file from outside the history module is caught, and the ways the program really
names it pass."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import history_writers  # noqa: E402

# (what, file, source): each must be reported.
CAUGHT = [
    ("lower-case SQL", "core/src/notes.cpp", 'void f(Db& db) { db.exec("update history set count = 0 where id = 1"); }'),
    ("mixed case", "core/src/notes.cpp", 'auto sql = "Delete From History Where id = ?1";'),
    ("a schema before the table", "core/src/notes.cpp", 'auto sql = "DELETE FROM main.history WHERE id = ?1";'),
    ("an attached schema", "core/src/notes.cpp", 'auto sql = "insert into h.review_log (id) values (?1)";'),
    ("a quoted table", "core/src/notes.cpp", 'auto sql = "INSERT INTO \\"history\\" (word) VALUES (?1)";'),
    ("a quoted schema and table", "core/src/notes.cpp",
     'auto sql = "DELETE FROM \\"main\\" . \\"folder_words\\" WHERE 1";'),
    ("a table in back quotes", "core/src/notes.cpp", 'auto sql = "UPDATE `mcp_log` SET prev = 1";'),
    ("a table in brackets", "core/src/notes.cpp", 'auto sql = "UPDATE [card] SET due = 0";'),
    ("a literal split over two lines", "core/src/notes.cpp",
     'auto sql = "UPDATE history\\n"\n            "SET count = 0 WHERE id = ?1";'),
    ("a literal split between the verb and the table", "core/src/notes.cpp",
     'auto sql = "DELETE FROM "  // the table\n            "history WHERE id = ?1";'),
    ("a raw string", "core/src/notes.cpp", 'auto sql = R"sql(update OR ignore Card set due = 0)sql";'),
    ("an upsert", "core/src/notes.cpp",
     'auto sql = "INSERT OR REPLACE INTO sync_state (key, value) VALUES (\'cursor\', ?1)";'),
    ("REPLACE INTO", "core/src/notes.cpp", 'auto sql = "replace into sync_state (key, value) values (?1, ?2)";'),
    ("a table put in by fmt::format", "core/src/notes.cpp",
     'auto sql = fmt::format("UPDATE {} SET dirty = 0", "history");'),
    ("a table put in by fmt::format with a schema", "core/src/notes.cpp",
     'auto sql = fmt::format("DELETE FROM {}.{} WHERE id = ?1", schema, table);'),
    ("a table added with +", "core/src/notes.cpp", 'std::string sql = "UPDATE " + table + " SET dirty = 0";'),
    ("a dropped index", "core/src/notes.cpp", 'auto sql = "DROP INDEX IF EXISTS idx_history_last";'),
    ("a new index on a table", "core/src/notes.cpp", 'auto sql = "create index i on history(word)";'),
    ("a trigger on a table", "core/src/notes.cpp",
     'auto sql = "CREATE TRIGGER t AFTER INSERT ON folders BEGIN SELECT 1; END";'),
    ("an altered table", "mcp/src/tools.cpp", 'auto sql = "ALTER TABLE mcp_log ADD COLUMN x";'),
    ("a raw open of history.db", "core/src/notes.cpp",
     'void f(const fs::path& dir) { sqlite3* db; sqlite3_open((dir / "history.db").c_str(), &db); }'),
    ("a raw open through the wrapper", "mcp/src/tools.cpp",
     'auto db = common::sql::Database::open((dir / "history.db").string());'),
    ("a path kept and opened raw", "core/src/notes.cpp",
     'void f() {\n  const auto path = dir / "history.db";\n  auto db = Database::open(path.string());\n}'),
    ("a path kept and passed on", "core/src/notes.cpp",
     'void f() {\n  auto path = dir / "history.db";\n  keep(path);\n}'),
    ("a path given back", "core/src/notes.cpp", 'fs::path history_file() { return dir / "history.db"; }'),
    ("a path in a URI", "core/src/notes.cpp", 'auto uri = "file:history.db?mode=rw";'),
    ("history.db attached", "core/src/notes.cpp", 'auto sql = "ATTACH DATABASE \'history.db\' AS h";'),
    ("a name split in two literals", "core/src/notes.cpp", 'auto name = "history" ".db";'),
    ("a raw open with a path from elsewhere", "core/src/notes.cpp",
     'auto db = Database::open(history->path().string());'),
    ("the query tool opening for writing", "mcp/src/query.cpp",
     'void f() {\n  const auto path = state.data_dir / "history.db";\n'
     '  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);\n}'),
    ("a C source", "capture/src/raw.c", 'const char* sql = "delete from history";'),
]

# (what, file, source): each must pass.
PASSED = [
    ("reads", "core/src/notes.cpp", 'auto sql = "SELECT count(*) FROM history WHERE deleted_at IS NULL";'),
    ("writes in the history module", "engine/src/history/extra.cpp", 'auto sql = "UPDATE history SET dirty = 0";'),
    ("writes in tests, benchmarks and fuzz targets", "core/tests/x_test.cpp",
     'auto sql = "DELETE FROM history"; auto db = Database::open((dir / "history.db").string());'),
    ("a benchmark", "bench/x_bench.cpp", 'auto sql = "DELETE FROM history";'),
    ("a fuzz target", "fuzz/targets/x.cpp", 'auto sql = "DELETE FROM history";'),
    ("writes in comments", "core/src/notes.cpp",
     '// UPDATE history SET count = 0\n/* DELETE FROM history\n   and "history.db" */ int x = 0;'),
    ("other tables", "engine/src/db/store.cpp",
     'auto a = "UPDATE dictionaries SET title = ?1"; auto b = "DELETE FROM terms WHERE id = ?1";'
     'auto c = "INSERT INTO history_import (x) VALUES (1)"; auto d = "UPDATE card_faces SET x = 1";'),
    ("prose", "core/src/notes.cpp",
     'log("could not update history: {}", e); log("checking for update"); log("delete from the list");'
     'log("opening history.db failed");'),
    ("the history opened by History::open", "core/src/ffi.cpp",
     'if (auto h = engine::history::History::open(app->data_dir / "history.db")) {}'),
    ("a path tested, then opened by History::open", "mcp/src/write_tools.cpp",
     'R f(S& state) {\n  const auto path = state.data_dir / "history.db";\n  struct stat st {};\n'
     '  if (::stat(path.c_str(), &st) != 0) return fail();\n'
     '  state.history = KV_TRY(engine::history::History::open(path, state.clock));\n  return 1;\n}\n'
     'void g() { auto path = other(); use(path); }'),
    ("the query tool's read-only connection", "mcp/src/query.cpp",
     'R f(S& state) {\n  const auto path = state.data_dir / "history.db";\n  struct stat st {};\n'
     '  if (::stat(path.c_str(), &st) != 0) return fail();\n  sqlite3* raw = nullptr;\n'
     '  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);\n}'),
    ("the dictionary store opening its own file", "engine/src/db/database.cpp",
     'auto db = KV_TRY(common::sql::Database::open(path.string(), options));'),
    ("escaped quotes and characters", "core/src/notes.cpp",
     "char q = '\"'; auto s = \"a \\\"quote\\\" UPDATE\"; char r = '\\''; auto t = \"SET x\";"),
]


def problems_of(file: str, source: str):
    with tempfile.TemporaryDirectory() as root:
        path = pathlib.Path(root) / file
        path.parent.mkdir(parents=True)
        path.write_text(source, encoding="utf-8")
        return list(history_writers.problems(pathlib.Path(root)))


class HistoryWriters(unittest.TestCase):
    def test_each_way_of_writing_history_db_is_caught(self):
        for what, file, source in CAUGHT:
            with self.subTest(what):
                self.assertTrue(problems_of(file, source), f"not caught: {source}")

    def test_the_ways_the_program_names_it_pass(self):
        for what, file, source in PASSED:
            with self.subTest(what):
                self.assertEqual(problems_of(file, source), [])

    def test_a_report_names_the_file_and_line(self):
        found = problems_of("core/src/notes.cpp", 'int x;\n\nauto sql = "update history set count = 0";')
        self.assertEqual(found, ["core/src/notes.cpp:3: UPDATE on history of history.db, outside engine/src/history/"])


if __name__ == "__main__":
    unittest.main()
