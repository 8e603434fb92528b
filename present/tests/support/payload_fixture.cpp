/*
 * Sets up a real engine on temporary files and builds the small archive that tests can import into
 * it. The constructor works in a fixed order: shipped databases are written from SQL, the engine
 * is opened on their folder, and the archive is imported through the open engine. A failed write,
 * open or import throws std::runtime_error, so no half-built fixture reaches a test, while a
 * missing analyser is only recorded as a test failure.
 */
#include "support/payload_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/sqlite.h"

namespace present_test {

namespace {

// Runs the script in a single exec call, so a schema constant and the INSERT statements after it
// can be passed as one string. The SQL is appended to the error because the path alone would not
// show which statement text failed.
void write_db(const std::filesystem::path& path, const std::string& sql) {
  auto db = common::sql::Database::open(path.string());
  if (!db) throw std::runtime_error("creating " + path.string() + ": " + common::error_text(db.error()));
  auto r = (*db)->exec(sql);
  if (!r) throw std::runtime_error(path.string() + ": " + common::error_text(r.error()) + "\n" + sql);
}

}  // namespace

PayloadEngine::PayloadEngine(EngineSetup setup) {
  const auto folder = dir_.path() / "shipped";
  // SQLite creates a missing database file but not a missing folder, so this has to come before
  // the first write_db.
  std::filesystem::create_directories(folder);
  for (const auto& [name, sql] : setup.shipped) write_db(folder / name, sql);
  std::optional<std::filesystem::path> ipadic;
  if (setup.analyzer) ipadic = std::filesystem::path(kIpadic);
  // The en-dict.db path is passed whether or not setup.shipped has an entry of that name. An empty
  // ipadic means that no analyser was asked for.
  auto e = engine::Engine::open_with(dir_.path() / "data" / "kivomar.db", folder / "en-dict.db", ipadic);
  if (!e) throw std::runtime_error("opening the engine: " + common::error_text(e.error()));
  engine_ = std::move(*e);
  // A fatal gtest assertion cannot be used in a constructor, so this records a non-fatal failure
  // and carries on. The archive is still imported and the test body still runs, without a
  // segmenter.
  if (setup.analyzer && !engine_->segmenter) ADD_FAILURE() << "no analyser (is mecab-ipadic-utf8 installed?)";
  if (setup.archive) {
    const auto path = setup.archive->write(dir_.path() / "dictionary.zip");
    auto imported = engine_->import_dictionary(path, nullptr);
    if (!imported) throw std::runtime_error("import: " + common::error_text(imported.error()));
  }
}

kvtest::YomitanArchive small_dictionary() {
  using common::Json;
  // One structured item that holds both the glosses and a note with an example nested inside it.
  // The Japanese sentence is split into a plain string and a keyword span, so its text パンを食べる only
  // appears when the children are joined in order.
  const Json eat_glossary = Json::parse(R"([{"type":"structured-content","content":[
      {"tag":"ul","data":{"content":"glossary"},"content":[{"tag":"li","content":"to eat"},{"tag":"li","content":"to live on"}]},
      {"tag":"div","data":{"content":"notes"},"content":["usage note",
        {"tag":"div","data":{"content":"example-sentence"},"content":[
          {"tag":"div","data":{"content":"example-sentence-a"},"content":["パンを",{"tag":"span","data":{"content":"example-keyword"},"content":"食べる"}]},
          {"tag":"div","data":{"content":"example-sentence-b"},"content":"I eat bread."}]}]}]}])");
  // Columns are expression, reading, definition tags, rules, score, glossary, sequence and term
  // tags. The two 食べる rows share sequence 1 with scores 10 and 5, so they are two senses of one
  // entry. 日, 日本 and 日本語 are prefixes of each other, and 紙, かみ and 神 share a reading with scores
  // 9, 1 and 0; changing these values changes what lookups can tell apart.
  Json terms = Json::array({
      Json::array({"食べる", "たべる", "v1", "v1", 10, eat_glossary, 1, ""}),
      Json::array({"食べる", "たべる", "", "v1", 5, Json::array({"to consume"}), 1, ""}),
      Json::array({"勉強", "べんきょう", "n vs", "vs", 0, Json::array({"study; diligence"}), 2, ""}),
      Json::array({"学生", "がくせい", "n", "", 0, Json::array({"student"}), 3, ""}),
      Json::array({"私", "わたし", "pn", "", 0, Json::array({"I", "me"}), 4, ""}),
      Json::array({"今日", "きょう", "n", "", 0, Json::array({"today"}), 5, ""}),
      Json::array({"雨", "あめ", "n", "", 0, Json::array({"rain"}), 6, ""}),
      Json::array({"日本", "にほん", "n", "", 0, Json::array({"Japan"}), 7, ""}),
      Json::array({"日本語", "にほんご", "n", "", 0, Json::array({"Japanese (language)"}), 8, ""}),
      Json::array({"日", "ひ", "n", "", 0, Json::array({"sun", "day"}), 9, ""}),
      Json::array({"紙", "かみ", "n", "", 9, Json::array({"paper"}), 10, ""}),
      Json::array({"かみ", "かみ", "n", "", 1, Json::array({"kana headword"}), 11, ""}),
      Json::array({"神", "かみ", "n", "", 0, Json::array({"god"}), 12, ""}),
      Json::array({"降る", "ふる", "v5", "v5", 0, Json::array({"to fall (rain)"}), 13, ""}),
      Json::array({"飲む", "のむ", "v5", "v5", 0, Json::array({"飲むこと", "to drink", "乾杯！"}), 14, ""}),
      // Nouns with a word of the same kana that is an interjection, a particle or a rare noun.
      Json::array({"方", "ほう", "n P", "", 100, Json::array({"direction; side"}), 15, ""}),
      Json::array({"ほう", "ほう", "int", "", 0, Json::array({"oh; ho"}), 16, ""}),
      Json::array({"もの", "もの", "prt P", "", 100, Json::array({"because"}), 17, ""}),
      Json::array({"物", "もの", "n P", "", 100, Json::array({"thing"}), 18, ""}),
      Json::array({"時", "とき", "n P", "", 100, Json::array({"time"}), 19, ""}),
      Json::array({"とき", "とき", "n", "", 0, Json::array({"a train"}), 20, ""}),
      Json::array({"の", "の", "prt P", "", 100, Json::array({"nominalizes verbs"}), 21, ""}),
      Json::array({"野", "の", "n P", "", 100, Json::array({"field"}), 22, ""}),
      // A verb of one kanji and する, and the godan verb in す whose forms the analyser reads.
      Json::array({"反する", "はんする", "P", "vs", 100, Json::array({"to be contrary to"}), 23, ""}),
      Json::array({"反す", "かえす", "P", "v5", 100, Json::array({"to return"}), 24, ""}),
  });
  // Columns are character, on readings, kun readings, tags, meanings and statistics; the readings
  // are separated by spaces.
  Json kanji = Json::array({
      Json::array({"日", "ニチ ジツ", "ひ -び か", "jouyou", Json::array({"day", "sun", "Japan"}), Json::object({{"strokes", "4"}})}),
  });
  Json tags = Json::array({
      Json::array({"v1", "partOfSpeech", 0, "Ichidan verb", 0}),
      Json::array({"n", "partOfSpeech", 0, "noun", 0}),
      Json::array({"int", "partOfSpeech", 0, "interjection", 0}),
      Json::array({"prt", "partOfSpeech", 0, "particle", 0}),
      Json::array({"P", "popular", -10, "common word", 10}),
  });
  kvtest::YomitanArchive archive("Small JA", "r1");
  archive.bank("term_bank_1.json", terms).bank("kanji_bank_1.json", kanji).bank("tag_bank_1.json", tags);
  return archive;
}

}  // namespace present_test
