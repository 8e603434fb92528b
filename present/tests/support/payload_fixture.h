// Test fixture: an Engine for payload tests, on a fresh dictionary database with an imported
// Yomitan archive, optionally the real analyser (Debian's IPADIC) and shipped databases
// (en-dict.db, idea.db, jlpt.db) written from SQL before it opens.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "support/yomitan_fixture.h"

namespace present_test {

inline const char* const kIpadic = "/var/lib/mecab/dic/ipadic-utf8";

// The shipped schemas, as the engine reads them.
inline const char* const kEnDictSchema =
    "CREATE TABLE words(word TEXT PRIMARY KEY, kk TEXT, ipa TEXT, cefr TEXT, rank INTEGER, translation TEXT);"
    "CREATE TABLE forms(form TEXT, lemma TEXT);"
    "CREATE TABLE sentences(id INTEGER PRIMARY KEY, en TEXT, zh TEXT);"
    "CREATE TABLE word_sentences(word TEXT, sentence INTEGER, position INTEGER);"
    "CREATE TABLE kivomar_phrases(word TEXT PRIMARY KEY);";
inline const char* const kIdeaSchema =
    "CREATE TABLE concepts(id TEXT PRIMARY KEY, ja TEXT, reading TEXT, zh TEXT, en TEXT, pos TEXT,"
    " jlpt TEXT, cefr TEXT, category TEXT);"
    "CREATE TABLE relations(a TEXT, type TEXT, b TEXT);"
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);";
inline const char* const kJlptSchema = "CREATE TABLE jlpt(expression TEXT, reading TEXT, level TEXT);";

struct EngineSetup {
  // Open the analyser on Debian's IPADIC.
  bool analyzer = false;
  // File name in the shipped folder ("en-dict.db", "idea.db", "jlpt.db") → SQL run in it.
  std::map<std::string, std::string> shipped;
  // Imported before the tests run, when set.
  std::unique_ptr<kvtest::YomitanArchive> archive;
};

class PayloadEngine {
 public:
  explicit PayloadEngine(EngineSetup setup);
  engine::Engine& engine() { return *engine_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  kvtest::TempDir dir_;
  std::shared_ptr<engine::Engine> engine_;
};

// A small Japanese dictionary in Yomitan format: terms (with structured glossaries and examples)
// and kanji.
kvtest::YomitanArchive small_dictionary();

}  // namespace present_test
