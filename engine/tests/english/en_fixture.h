// Tiny en-dict.db and en-audio.db databases for the English tests, built in memory from SQL in
// the shipped schema.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.h"
#include "engine/english/entry.h"

namespace english_test {

using common::sql::Database;
using engine::english::EnglishEntry;

inline const char* const kEnDictSchema =
    "CREATE TABLE words(word TEXT PRIMARY KEY, kk TEXT, ipa TEXT, cefr TEXT, rank INTEGER, translation TEXT);"
    "CREATE TABLE forms(form TEXT, lemma TEXT);"
    "CREATE TABLE sentences(id INTEGER PRIMARY KEY, en TEXT, zh TEXT);"
    "CREATE TABLE word_sentences(word TEXT, sentence INTEGER, position INTEGER);"
    "CREATE TABLE kivomar_phrases(word TEXT PRIMARY KEY);"
    "CREATE TABLE kivomar_split_phrases(word TEXT PRIMARY KEY, object_after INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE kivomar_phrase_senses(word TEXT, object TEXT, line INTEGER, PRIMARY KEY (word, object));"
    "CREATE TABLE kivomar_noun_kinds(word TEXT, kind TEXT, PRIMARY KEY (word, kind));"
    "CREATE TABLE kivomar_objectless_phrases(word TEXT PRIMARY KEY);";
inline const char* const kEnAudioSchema = "CREATE TABLE audio(word TEXT PRIMARY KEY, mp3 BLOB);";

class EnDict {
 public:
  EnDict() {
    db_ = std::move(*Database::open(":memory:"));
    exec(kEnDictSchema);
  }
  void exec(const std::string& sql) {
    auto r = db_->exec(sql);
    ASSERT_TRUE(r) << common::error_text(r.error()) << "\n" << sql;
  }
  // A headword with a translation made of its word unless given.
  void word(const std::string& w, std::optional<std::string> translation = std::nullopt,
            std::optional<int64_t> rank = std::nullopt, std::optional<std::string> cefr = std::nullopt) {
    auto s = *db_->prepare("INSERT INTO words VALUES (?1, NULL, NULL, ?2, ?3, ?4)");
    ASSERT_TRUE(s.bind_all(w, cefr, rank, translation.value_or("n. " + w + "的翻譯")));
    ASSERT_TRUE(s.run());
  }
  void words(std::initializer_list<const char*> ws) {
    for (const char* w : ws) word(w);
  }
  void form(const std::string& form, const std::string& lemma) {
    auto s = *db_->prepare("INSERT INTO forms VALUES (?1, ?2)");
    ASSERT_TRUE(s.bind_all(form, lemma));
    ASSERT_TRUE(s.run());
  }
  void featured(const std::string& phrase) {
    auto s = *db_->prepare("INSERT INTO kivomar_phrases VALUES (?1)");
    ASSERT_TRUE(s.bind_all(phrase));
    ASSERT_TRUE(s.run());
  }
  // A featured phrasal verb that may stand split by a short object, its particle then taking an
  // object of its own with object_after.
  void split(const std::string& phrase, bool object_after = false) {
    featured(phrase);
    auto s = *db_->prepare("INSERT INTO kivomar_split_phrases VALUES (?1, ?2)");
    ASSERT_TRUE(s.bind_all(phrase, int64_t{object_after}));
    ASSERT_TRUE(s.run());
  }
  // The line (from 0) of the phrase's translation that the object word calls for.
  void sense(const std::string& phrase, const std::string& object, int line) {
    auto s = *db_->prepare("INSERT INTO kivomar_phrase_senses VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(s.bind_all(phrase, object, line));
    ASSERT_TRUE(s.run());
  }
  // A kind of thing ("@language") that a noun names.
  void kind(const std::string& noun, const std::string& kind) {
    auto s = *db_->prepare("INSERT INTO kivomar_noun_kinds VALUES (?1, ?2)");
    ASSERT_TRUE(s.bind_all(noun, kind));
    ASSERT_TRUE(s.run());
  }
  // A featured phrase marked as used as a verb only without an object.
  void objectless(const std::string& phrase) {
    auto s = *db_->prepare("INSERT INTO kivomar_objectless_phrases VALUES (?1)");
    ASSERT_TRUE(s.bind_all(phrase));
    ASSERT_TRUE(s.run());
  }
  Database& db() { return *db_; }

 private:
  std::unique_ptr<Database> db_;
};

// word and base_of of each entry, as "word" or "word<base".
inline std::vector<std::string> summary(const std::vector<EnglishEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.base_of ? e.word + "<" + *e.base_of : e.word);
  return out;
}

using Strings = std::vector<std::string>;

}  // namespace english_test
