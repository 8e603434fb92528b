// Writes the seed corpus of every fuzz target into <out>/<target>/, built by code from the same
// kinds of fixtures the tests use: Yomitan archives written with libzip, settings files written by
// the settings writer, capture requests, cloud answers, stored glossaries, MCP sessions and tool
// calls.
//
//   kivomar_fuzz_seeds <out-folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/settings.h"
#include "support/fuzz_support.h"
#include "support/yomitan_fixture.h"

namespace fs = std::filesystem;
using common::Json;

namespace {

// Set by main before the first seed is written; seed() and import_seeds() build their paths from
// it.
fs::path g_out;
// Holds the next free number per target while seeding and, at the end, the totals main prints; the
// map keeps that report in name order.
std::map<std::string, int> g_counts;

// Numbers the files of a target from seed-000 upwards in call order, so inserting a seed shifts
// the names of those after it. Running again into the same folder overwrites files of the same
// name but does not delete surplus ones. The copy for json_reader recurses one level and stops,
// because json_reader is not in the list that triggers it.
void seed(const std::string& target, std::string_view bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  const int n = g_counts[target]++;
  std::ofstream(dir / fmt::format("seed-{:03}", n), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  // The JSON texts of the other readers seed the JSON reader too.
  if (target == "settings_reader" || target == "sync_records" || target == "mcp_tools") seed("json_reader", bytes);
}

// Returns an empty string when the file cannot be opened, so a missing file would show up as an
// empty seed rather than an error.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Covers the row shapes of a term bank: full rows of eight fields, an empty reading, whole and
// fractional numbers in the same column, a glossary of nested structured content, and rows that
// stop after four or five fields, before the glossary.
Json sample_terms() {
  return Json::array({
      Json::array({"食べる", "たべる", "v1", "v1", 10, Json::array({"to eat"}), 1, "P"}),
      Json::array({"読む", "", "v5", "v5", 1.5, Json::array({"to read"}), 2.0, ""}),
      Json::array({"猫", "ねこ", "n", "", 0,
                   Json::array({Json{{"type", "structured-content"},
                                     {"content", Json::array({Json{{"tag", "span"}, {"content", "cat"}},
                                                              Json{{"tag", "ruby"}, {"content", "猫"}}})}}}),
                   3, ""}),
      Json::array({"短い", "みじかい", "adj-i", "adj-i"}),
      Json::array({"紙", "かみ", "n", "", 5}),
  });
}

// The first half of each pair becomes the name of the temporary zip in import_seeds, so the names
// must differ and be usable as file names.
std::vector<std::pair<std::string, kvtest::YomitanArchive>> sample_archives() {
  std::vector<std::pair<std::string, kvtest::YomitanArchive>> out;
  {
    // One archive with every kind of bank used in these seeds plus a style sheet, so a single
    // input reaches terms, tags, kanji and both sorts of metadata.
    kvtest::YomitanArchive a("Seed JA", "r1");
    a.bank("term_bank_1.json", sample_terms());
    a.bank("term_meta_bank_1.json",
           Json::array({Json::array({"猫", "freq", 120}),
                        Json::array({"猫", "pitch", Json{{"reading", "ねこ"}, {"pitches", Json::array({Json{{"position", 1}}})}}}),
                        Json::array({"食べる", "freq", Json{{"value", 5}, {"displayValue", "5㋕"}}})}));
    a.bank("tag_bank_1.json", Json::array({Json::array({"v1", "partOfSpeech", 0, "Ichidan verb", 0}),
                                           Json::array({"P", "popular", -10, "common word", 10})}));
    a.bank("kanji_bank_1.json",
           Json::array({Json::array({"猫", "ビョウ", "ねこ", "jouyou", Json::array({"cat"}), Json{{"strokes", "11"}}})}));
    a.bank("kanji_meta_bank_1.json", Json::array({Json::array({"猫", "freq", 1500})}));
    a.member("styles.css", ".gloss { color: red; }");
    // The entry "bad" is a number where its neighbour "n" is an object, which puts a value of the
    // wrong type inside an otherwise well-formed index.
    a.index("tagMeta", Json{{"n", Json{{"category", "partOfSpeech"}, {"order", 1}, {"notes", "noun"}, {"score", 0}}},
                            {"bad", 3}});
    a.index("author", "seed").index("sequenced", true).index("description", "a seed");
    out.emplace_back("full", std::move(a));
  }
  {
    // Format 1 rows carry their glossary as loose strings after the fifth field instead of as an
    // array, so the first row has two meanings and the second has none. No revision is given,
    // which leaves that key out of index.json.
    kvtest::YomitanArchive a("Legacy", std::nullopt, 1);
    a.bank("term_bank_1.json", Json::array({Json::array({"雨", "あめ", "n", "", 0, "rain", "shower"}),
                                            Json::array({"雪", "ゆき", "n", "", 0})}));
    a.bank("kanji_bank_1.json", Json::array({Json::array({"雨", "ウ", "あめ", "", "rain", "weather"})}));
    out.emplace_back("legacy", std::move(a));
  }
  {
    kvtest::YomitanArchive a("Stored members", "2");
    a.bank("term_bank_1.json", sample_terms(), kvtest::Compression::Store);
    a.member("notes.json", "[]", kvtest::Compression::Store);
    // Its base name equals that of the real index at the root, but it sits in a folder and holds
    // an array, so the two can be told apart only by full path.
    a.member("folder/index.json", "[1]", kvtest::Compression::Store);
    a.member("readme.txt", "not a bank", kvtest::Compression::Store);
    out.emplace_back("stored", std::move(a));
  }
  {
    kvtest::YomitanArchive a("Broken bank");
    a.bank("term_bank_1.json", sample_terms());
    // The second row is a string instead of an array. It follows a good row and a complete first
    // bank, so the error comes after valid data.
    a.bank("term_bank_2.json", Json::array({Json::array({"a", "b", "", "", 0}), "not a row"}));
    out.emplace_back("broken-row", std::move(a));
  }
  {
    kvtest::YomitanArchive a("Unsupported member");
    // Only the bank gets the unknown method; index.json keeps the default deflate and stays
    // readable.
    a.bank("term_bank_1.json", sample_terms(), kvtest::Compression::Unsupported);
    out.emplace_back("unsupported", std::move(a));
  }
  out.emplace_back("raw-index", kvtest::YomitanArchive::raw_index(R"({"title": 5, "format": 3})"));
  out.emplace_back("no-index", kvtest::YomitanArchive::without_index());
  {
    // Gives the number under "version" and has no "format" key, unlike the indexes built by the
    // public constructor.
    auto a = kvtest::YomitanArchive::raw_index(R"({"title":"Version only","version":2,"revision":"x"})");
    a.member("term_bank_1.json", R"([["a","","","",0,"g"]])");
    out.emplace_back("version", std::move(a));
  }
  return out;
}

// The member-list form of the import target: "#", then members separated by "\n=====\n", each
// its name on the first line.
std::string member_script(const std::vector<std::pair<std::string, std::string>>& members) {
  // Separators stand between members, not after the last: {"a","1"} and {"b","2"} give
  // "#a\n1\n=====\nb\n2". Nothing is escaped, so data that contains the separator itself would be
  // read as the start of another member.
  std::string out = "#";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) out += "\n=====\n";
    out += members[i].first + "\n" + members[i].second;
  }
  return out;
}

void import_seeds() {
  // The archives must exist as files because libzip writes them to a path; their bytes are read
  // back as seeds and the folder is removed, so it does not stay beside the target folders.
  const fs::path tmp = g_out / ".tmp";
  fs::create_directories(tmp);
  for (const auto& [name, archive] : sample_archives()) {
    const fs::path path = archive.write(tmp / (name + ".zip"));
    seed("yomitan_import", file_bytes(path));
  }
  fs::remove_all(tmp);
  seed("yomitan_import", member_script({{"index.json", R"({"title":"Script","format":3,"revision":"1"})"},
                                        {"term_bank_1.json", common::write_json(sample_terms())},
                                        {"tag_bank_1.json", R"([["n","pos",0,"noun",0]])"}}));
  // Puts metadata for both terms and kanji beside a kanji row whose meaning is a loose string,
  // with an empty object as tag description.
  seed("yomitan_import", member_script({{"index.json", R"({"title":"Kanji","format":2,"tagMeta":{"x":{}}})"},
                                        {"kanji_bank_1.json", R"([["字","ジ","あざ","","letter"]])"},
                                        {"kanji_meta_bank_1.json", R"([["字","freq",1]])"},
                                        {"term_meta_bank_1.json", R"([["字","freq",{"value":1}]])"}}));
  // An index with format 4 and no banks at all.
  seed("yomitan_import", member_script({{"index.json", R"({"title":"Bad","format":4})"}}));
}

void settings_seeds() {
  common::Settings s;
  // Default settings come first, as the plain output of the writer.
  seed("settings_reader", common::settings_file_text(s));
  s.triggerKey = "Ctrl+\"J\"\\";
  s.popupWindowRect = {-100, 0, 800, 600};
  s.excludedApps = {"firefox", "終端機", "tab\there"};
  s.popupZoom = 1.25;
  s.popupSideWidth = 0.1;
  // 4294967295 is the largest value of a 32-bit unsigned integer.
  s.popupWidth = 4294967295u;
  s.mcpRead = true;
  seed("settings_reader", common::settings_file_text(s));
  seed("settings_reader", "{}");
  // Besides an unknown nested key, this text ends in two spaces after the closing brace, so it
  // also tests what follows the object.
  seed("settings_reader", R"({"popupWidth": 500, "unknown": {"nested": [1, {"a": null}]}, "theme": "forest"}  )");
  seed("settings_reader", R"(["Alt", "Ctrl+K", "F5", true, [1, 2, 3, 4], ["x"], "dark"])");
  // The same key twice with different values, where a reader must either pick one or refuse.
  seed("settings_reader", R"({"theme": "a", "theme": "b"})");
  // 1e308 still fits a double, whose largest value is about 1.8e308, but multiplying it by 2
  // already overflows.
  seed("settings_reader", R"({"popupZoom": 2, "popupSideZoom": 1e308, "updateUrl": "https://example.com/u.json"})");
}

void json_seeds() {
  for (const char* text : {
           R"({"a":[1,-2,3.5,1e-7,18446744073709551615,-9223372036854775808],"b":{"c":null,"d":true}})",
           R"(["\u0000\b\f\n\r\t\"\\\/", "\ud83d\ude00", "日本語", ""])",
           R"({"dup":1,"dup":2})",
           "  \t\r\n 12345678901234567890123 ",
           R"({"title":"Seed","format":3,"revision":"r1","tagMeta":{"n":{"category":"pos","order":1}}})",
           R"([["食べる","たべる","v1","v1",10,["to eat"],1,""]])",
           "[1,2,",
           "{\"a\" 1}",
           "tru",
           "-0.0",
       }) {
    seed("json_reader", text);
  }
  // Balanced arrays nested 127 and 128 deep, one level apart, to show whether a depth limit lies
  // between them.
  seed("json_reader", std::string(127, '[') + std::string(127, ']'));
  seed("json_reader", std::string(128, '[') + std::string(128, ']'));
}

void capture_seeds() {
  seed("capture_request", "{\"x\": 100, \"y\": 200, \"ocrOnly\": false}\n");
  // Mixes line endings: a line feed, a carriage return with line feed, an empty line, a line of
  // spaces, and a last request with no line feed. By the rules in the capture_request target this
  // makes three replies, as the two blank lines get none.
  seed("capture_request", "[1, 2]\n[3, 4, null, true]\r\n\n   \n{\"x\":-5,\"y\":7,\"hide\":9,\"extra\":[1]}");
  // Five lines with doubtful coordinates: a fraction, 3000000000, which is above the 32-bit signed
  // maximum of 2147483647, a missing x, and arrays that are too short or longer than the
  // four-element form.
  seed("capture_request", "{\"x\": 1.5, \"y\": 2}\n{\"x\":3000000000,\"y\":0}\n{\"y\":1}\n[1]\n[1,2,3,4,5]\n");
  seed("capture_request", "{\"x\":1,\"y\":2,\"ocrOnly\":null}\n{\"x\":1,\"x\":2,\"y\":3}\n{\"x\":4,\"y\":4} junk\n");
  // The bytes ff and fe cannot occur in UTF-8. They stand between two good lines, so the loop has
  // to answer the bad one and carry on.
  seed("capture_request", "{\"x\":2,\"y\":2}\n\xff\xfe\n{\"x\":4,\"y\":4}\n");
}

void sync_seeds() {
  // nullptr becomes JSON null, so the unset times are present as keys with a null value, which
  // differs from leaving them out.
  const Json item{{"lang", "ja"},         {"word", "猫"},     {"reading", "ねこ"},  {"gloss", "cat"},
                  {"context", "猫がいる"}, {"level", "N5"},     {"examples", Json::array({Json{{"text", "猫だ"}, {"translation", "It is a cat"}, {"keyword", "猫"}}})},
                  {"countDelta", 2},      {"count", 5},        {"firstAt", 1700000000}, {"lastAt", 1700000100},
                  {"pinnedAt", nullptr},  {"knownAt", 1700000050}, {"deletedAt", nullptr}, {"updatedAt", 1700000100},
                  {"seq", 12}};
  const Json review{{"id", "6f1c1a2e-0000-4000-8000-000000000001"}, {"lang", "ja"}, {"word", "猫"}, {"reading", "ねこ"},
                    {"rating", 3}, {"source", "review"}, {"reviewedAt", 1700000200}, {"elapsedMs", 1200}, {"device", "d1"}};
  const Json folder{{"id", "f-1"}, {"name", "N5 words"}, {"createdAt", 1700000000}, {"deletedAt", nullptr}, {"updatedAt", 1700000001}, {"seq", 3}};
  const Json fword{{"folder", "f-1"}, {"lang", "ja"}, {"word", "猫"}, {"reading", "ねこ"}, {"addedAt", 1700000002},
                   {"removedAt", nullptr}, {"updatedAt", 1700000003}, {"seq", 4}};
  const Json cursor{{"items", 5}, {"reviews", 7}, {"folders", 1}, {"folderWords", 2}};
  // One full page joining the records above; the texts that follow are smaller variations on it.
  seed("sync_records", common::write_json(Json{{"cursor", cursor}, {"items", Json::array({item})}, {"reviews", Json::array({review})},
                                               {"folders", Json::array({folder})}, {"folderWords", Json::array({fword})}, {"more", true}}));
  // This cursor has two of the four counters, and no record lists follow it.
  seed("sync_records", R"({"cursor": {"items": 5, "reviews": 7}})");
  seed("sync_records", R"({"cursor": {"items": 5, "reviews": 7}, "items": null})");
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold.
  seed("sync_records", R"({"cursor": {"items": 1, "reviews": 1}, "items": [{"lang":"ja","word":"a","reading":"","firstAt":1,"lastAt":9223372036854775808}]})");
  seed("sync_records", R"({"accessToken":"a","refreshToken":"r","expiresIn":3600,"user":{"id":"u","email":"e@x","createdAt":1},"expiresAt":5})");
  // The second device has an id and nothing else.
  seed("sync_records", R"({"user":{"id":"u","email":"e@x"},"devices":[{"id":"d","name":"n","platform":"linux","lastSeen":3},{"id":"e"}]})");
  seed("sync_records", common::write_json(cursor));
}

void glossary_seeds() {
  for (const auto& g : fuzzsupport::sample_glossaries()) {
    // The first byte is 0 before plain text and 1 before zstd data, with or without the
    // dictionary. It is built with std::string(1, '\0') because a "\0" literal would convert to an
    // empty string. Twelve glossaries in three forms make 36 seeds.
    seed("glossary", std::string(1, '\0') + g);
    seed("glossary", std::string(1, '\1') + fuzzsupport::compress_glossary(g, true));
    seed("glossary", std::string(1, '\1') + fuzzsupport::compress_glossary(g, false));
  }
  seed("glossary", std::string(1, '\0') + "[\"bad \xff byte\"]");
  // A leading byte that is neither 0 nor 1, with nothing after it.
  seed("glossary", std::string(1, '\2'));
}

void mcp_seeds() {
  const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})";
  seed("mcp_framing", init + "\n");
  // A batch in which the middle message has no id and is therefore a notification, then a line of
  // spaces, then a message whose line is not ended.
  seed("mcp_framing", R"([{"jsonrpc":"2.0","id":"a","method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},{"jsonrpc":"2.0","id":2,"method":"tools/list"}])"
                      "\r\n   \n{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"prompts/list\"}");
  // After an unknown prompt name come a lone brace, an empty batch and a batch of numbers, then a
  // tool call without the "jsonrpc" key.
  seed("mcp_framing", "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"prompts/get\",\"params\":{\"name\":\"nope\"}}\n{\n[]\n[1,2]\n"
                      "{\"id\":5,\"method\":\"tools/call\",\"params\":{\"name\":\"query\",\"arguments\":{\"sql\":\"SELECT 1\"}}}\n");
  // The bytes e3 80 80 are the ideographic space U+3000, which is Unicode white space but not JSON
  // white space; it appears alone on a line and again after an object.
  seed("mcp_framing", "{\"id\":null,\"method\":\"ping\"}\n{\"id\":6,\"method\":7}\n{\"id\":7,\"method\":\"nope\"}\n\xe3\x80\x80\n{}\xe3\x80\x80\n");

  // The recursive query has no end condition and no limit argument, so it does not finish by
  // itself, and the DELETE tries to write through the query tool. The last two calls have no
  // arguments and arguments of the wrong type.
  const std::vector<Json> calls = {
      Json{{"name", "query"}, {"arguments", Json{{"sql", "SELECT word, count FROM history ORDER BY last_at DESC"}, {"limit", 5}}}},
      Json{{"name", "query"}, {"arguments", Json{{"sql", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c"}}}},
      Json{{"name", "query"}, {"arguments", Json{{"sql", "DELETE FROM history"}}}},
      Json{{"name", "lookup"}, {"arguments", Json{{"word", "食べる"}}}},
      Json{{"name", "lookup"}, {"arguments", Json{{"word", "cat"}, {"lang", "en"}}}},
      Json{{"name", "analyze_sentence"}, {"arguments", Json{{"text", "今日は雨が降る。猫を食べない！"}}}},
      Json{{"name", "related_words"}, {"arguments", Json{{"words", Json::array({"猫", "雨"})}}}},
      Json{{"name", "add_word"}, {"arguments", Json{{"items", Json::array({Json{{"word", "猫"}, {"context", "猫がいる"}}, Json{{"word", "学生"}}})}}}},
      Json{{"name", "set_known"}, {"arguments", Json{{"items", Json::array({Json{{"word", "猫"}, {"known", true}}})}}}},
      Json{{"name", "set_pinned"}, {"arguments", Json{{"items", Json::array({Json{{"word", "猫"}, {"reading", "ねこ"}, {"pinned", false}}})}}}},
      Json{{"name", "delete_word"}, {"arguments", Json{{"items", Json::array({Json{{"word", "猫"}}})}}}},
      Json{{"name", "nope"}},
      Json{{"name", "add_word"}, {"arguments", "not an object"}},
  };
  for (const auto& c : calls) seed("mcp_tools", common::write_json(c));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <out-folder>\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  fs::create_directories(g_out);
  // The order fixes the file names in json_reader: its own twelve texts take seed-000 to seed-011,
  // and the copies from settings, sync and tool calls are numbered after them.
  json_seeds();
  settings_seeds();
  capture_seeds();
  sync_seeds();
  glossary_seeds();
  import_seeds();
  mcp_seeds();
  // The json_reader count includes the copies: 12 + 7 + 7 + 13 = 39.
  for (const auto& [target, n] : g_counts) std::printf("%s: %d seeds\n", target.c_str(), n);
  return 0;
}
