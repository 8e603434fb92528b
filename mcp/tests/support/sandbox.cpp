/*
 * Builds a throwaway installation under a temporary root and a server state whose paths point into
 * it. A test first puts files in place through the settings, dictionary, shipped and history
 * helpers, then sends tool calls through that one state, so what a call loads there is kept for
 * the next. The SQL helpers work on connections separate from the server's, which lets a test
 * check what was really committed. A helper that fails throws std::runtime_error, while a failed
 * tool call comes back as a value to be compared.
 */
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/sqlite.h"
#include "common/system.h"
#include "engine/engine.h"
#include "mcp/tools.h"

namespace mcptest {

using common::Json;

const char* const kEnDictSchema =
    "CREATE TABLE words(word TEXT PRIMARY KEY, kk TEXT, ipa TEXT, cefr TEXT, rank INTEGER, translation TEXT);"
    "CREATE TABLE forms(form TEXT, lemma TEXT);"
    "CREATE TABLE sentences(id INTEGER PRIMARY KEY, en TEXT, zh TEXT);"
    "CREATE TABLE word_sentences(word TEXT, sentence INTEGER, position INTEGER);"
    "CREATE TABLE kivomar_phrases(word TEXT PRIMARY KEY);";
const char* const kIdeaSchema =
    "CREATE TABLE concepts(id TEXT PRIMARY KEY, ja TEXT, reading TEXT, zh TEXT, en TEXT, pos TEXT,"
    " jlpt TEXT, cefr TEXT, category TEXT);"
    "CREATE TABLE relations(a TEXT, type TEXT, b TEXT);"
    "CREATE TABLE en_words(word TEXT PRIMARY KEY, zh TEXT, pos TEXT, cefr TEXT);"
    "CREATE TABLE en_relations(a TEXT, type TEXT, b TEXT, apos TEXT, bpos TEXT);"
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);";
const char* const kJlptSchema = "CREATE TABLE jlpt(expression TEXT, reading TEXT, level TEXT);";

// Each row follows the Yomitan term bank layout: expression, reading, definition tags, inflection
// rules, score, glossary, sequence number, term tags. The rules ("v1", "v5", "vs") tell which
// inflections a headword can take.
kvtest::YomitanArchive small_dictionary() {
  Json terms = Json::array({
      Json::array({"食べる", "たべる", "v1", "v1", 10, Json::array({"to eat"}), 1, ""}),
      Json::array({"猫", "ねこ", "n", "", 0, Json::array({"cat"}), 2, ""}),
      Json::array({"紙", "かみ", "n", "", 5, Json::array({"paper"}), 3, ""}),
      Json::array({"神", "かみ", "n", "", 0, Json::array({"god"}), 4, ""}),
      Json::array({"学生", "がくせい", "n", "", 0, Json::array({"student"}), 5, ""}),
      Json::array({"勉強", "べんきょう", "n vs", "vs", 0, Json::array({"study"}), 6, ""}),
      Json::array({"雨", "あめ", "n", "", 0, Json::array({"rain"}), 7, ""}),
      Json::array({"降る", "ふる", "v5", "v5", 0, Json::array({"to fall (rain)"}), 8, ""}),
      Json::array({"私", "わたし", "pn", "", 0, Json::array({"I", "me"}), 9, ""}),
      Json::array({"今日", "きょう", "n", "", 0, Json::array({"today"}), 10, ""}),
  });
  kvtest::YomitanArchive archive("Small JA", "r1");
  archive.bank("term_bank_1.json", terms);
  return archive;
}

Sandbox::Sandbox() {
  std::filesystem::create_directories(data());
  std::filesystem::create_directories(resources());
  std::filesystem::create_directories(root() / "bin");
  state_.config_dir = data();
  state_.data_dir = data();
  state_.own_dir = root() / "bin";
  state_.resources_dir = resources();
  // Set to an explicitly empty list so that results do not depend on whether the machine has
  // IPADIC installed.
  state_.ipadic_candidates = std::vector<std::filesystem::path>{};
}

// Members are destroyed in reverse order of declaration, so the application's History and the
// server state go before the temporary directory.
Sandbox::~Sandbox() = default;

void Sandbox::settings(const std::string& text) {
  auto r = common::write_file_atomic(data() / "settings.json", text);
  if (!r) throw std::runtime_error(common::error_text(r.error()));
}

// Replaces the whole settings file, so both permissions are set anew each time. The theme is a key
// that has nothing to do with them.
void Sandbox::allow(bool read, bool write) {
  settings(common::write_json(Json{{"mcpRead", read}, {"mcpWrite", write}, {"theme", "ocean"}}));
}

engine::history::History& Sandbox::app_history() {
  if (!app_history_) {
    auto h = engine::history::History::open(data() / "history.db");
    if (!h) throw std::runtime_error(common::error_text(h.error()));
    app_history_ = std::move(*h);
  }
  return *app_history_;
}

std::unique_ptr<common::sql::Database> Sandbox::connect() {
  // Asking app_history() for the path makes sure that the file exists and is migrated before this
  // second connection opens it.
  auto db = common::sql::Database::open(app_history().path().string());
  if (!db) throw std::runtime_error(common::error_text(db.error()));
  return std::move(*db);
}

void Sandbox::exec(const std::string& sql) {
  auto r = connect()->exec(sql);
  if (!r) throw std::runtime_error(common::error_text(r.error()) + "\n" + sql);
}

std::vector<std::vector<std::string>> Sandbox::rows(const std::string& sql) {
  auto db = connect();
  auto stmt = db->prepare_uncached(sql);
  if (!stmt) throw std::runtime_error(common::error_text(stmt.error()) + "\n" + sql);
  std::vector<std::vector<std::string>> out;
  while (true) {
    auto more = stmt->step();
    if (!more) throw std::runtime_error(common::error_text(more.error()));
    if (!*more) break;
    std::vector<std::string> row;
    for (int c = 0; c < stmt->column_count(); ++c) {
      // NULL is tested first and becomes the text "NULL", so tests can compare whole rows as
      // strings; integers become decimal text.
      if (stmt->is_null(c)) {
        row.push_back("NULL");
      } else if (auto t = stmt->text(c)) {
        row.push_back(*t);
      } else if (auto i = stmt->int64(c)) {
        row.push_back(std::to_string(*i));
      } else {
        row.push_back("?");
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string Sandbox::value(const std::string& sql) {
  auto r = rows(sql);
  // No row gives an empty string, whereas a row holding NULL gives "NULL".
  return r.empty() || r[0].empty() ? "" : r[0][0];
}

void Sandbox::dictionary(const kvtest::YomitanArchive& archive) {
  // This engine is local and goes away after the import, so the server still has to load its own.
  auto e = engine::Engine::open_with(data() / "kivomar.db", resources() / "en-dict.db", std::nullopt);
  if (!e) throw std::runtime_error(common::error_text(e.error()));
  const auto path = archive.write(root() / "dictionary.zip");
  auto imported = (*e)->import_dictionary(path, nullptr);
  if (!imported) throw std::runtime_error(common::error_text(imported.error()));
}

void Sandbox::shipped(const std::string& name, const std::string& sql) {
  auto db = common::sql::Database::open((resources() / name).string());
  if (!db) throw std::runtime_error(common::error_text(db.error()));
  auto r = (*db)->exec(sql);
  if (!r) throw std::runtime_error(common::error_text(r.error()) + "\n" + sql);
}

// Call this before the first tool call that loads the engine: a loaded engine is kept in the
// state.
void Sandbox::use_analyzer() { state_.ipadic_candidates = std::vector<std::filesystem::path>{kDebianIpadic}; }

common::Result<Json> Sandbox::call(const std::string& tool, const Json& arguments) {
  return mcp::call_tool(state_, tool, arguments);
}

std::string Sandbox::call_text(const std::string& tool, const Json& arguments) {
  auto r = call(tool, arguments);
  return r ? common::write_json(*r) : common::error_text(r.error());
}

}  // namespace mcptest
