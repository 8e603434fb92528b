// Engine loading and the three dictionary tools: "lookup", "analyze_sentence", "related_words".
#include <sys/stat.h>

#include <string>

#include <fmt/format.h>

#include "common/text.h"
#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/graph/idea_graph.h"
#include "engine/ja/entries.h"
#include "mcp/tools.h"
#include "present/sentence.h"

namespace mcp {

using common::Json;
using common::Result;

namespace {

bool has_metadata(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

bool is_sentence_mark(char32_t c) { return c == U'!' || c == U'?' || c == U'。' || c == U'！' || c == U'？'; }

}  // namespace

Result<engine::Engine*> load_engine(ServerState& state) {
  if (state.engine) return state.engine.get();
  const auto db_path = state.data_dir / "kivomar.db";
  if (!has_metadata(db_path)) return common::fail(std::string(kMissingDataText));
  const auto en_dict = state.resources_dir / "en-dict.db";
  const auto candidates = state.ipadic_candidates ? *state.ipadic_candidates : engine::ipadic_candidates();
  auto opened = KV_TRY(engine::Engine::open_with(db_path, en_dict, engine::find_ipadic(candidates)));
  state.engine = std::move(opened);
  return state.engine.get();
}

std::optional<engine::english::EnglishEntry> lookup_english_word(const engine::Engine& engine, std::string_view word) {
  // As written, then in lower case: the rule the application's bridge follows too.
  auto entries = engine.lookup_english_word(word);
  if (!entries) return std::nullopt;
  for (auto& e : *entries) {
    if (common::equal_ignoring_ascii_case(e.word, word)) return std::move(e);
  }
  for (auto& e : *entries) {
    if (!e.phrase) return std::move(e);
  }
  return std::nullopt;
}

Result<Json> lookup_words(ServerState& state, const Json& arguments) {
  const std::string lang = KV_TRY(tool_lang(common::json_member(arguments, "lang")));
  const Json& words_value = common::json_member(arguments, "words");
  if (!words_value.is_array()) return common::fail("`words` is required");
  std::vector<std::string> words;
  for (const Json& w : words_value) {
    if (w.is_string()) words.push_back(w.get<std::string>());
  }
  if (words.empty() || words.size() > 50) return common::fail("`words` takes 1 to 50 words");
  engine::Engine& engine = *KV_TRY(load_engine(state));
  sqlite3* db = KV_TRY(open_query_db(state))->handle();

  Json results = Json::array();
  for (const std::string& raw : words) {
    const std::string word = trimmed(raw);
    Json item;
    if (lang == "ja") {
      auto entry = present::sentence::entry_for(engine, word, "");
      if (entry) {
        auto gloss = present::sentence::short_gloss(*entry);
        item = Json{{"history", history_summary(db, "ja", entry->expression, entry->reading)},
                    {"level", entry->jlpt ? Json(*entry->jlpt) : Json(nullptr)},
                    {"meaning", gloss ? Json(*gloss) : Json(nullptr)},
                    {"reading", entry->reading},
                    {"word", entry->expression}};
      }
    } else {
      auto entry = lookup_english_word(engine, word);
      if (entry) {
        item = Json{{"history", history_summary(db, "en", entry->word, "")},
                    {"level", entry->cefr ? Json(*entry->cefr) : Json(nullptr)},
                    {"meaning", present::sentence::clip_gloss(join(entry->translation, "；"))},
                    {"reading", entry->kk ? Json(*entry->kk) : Json(nullptr)},
                    {"word", entry->word}};
      }
    }
    if (item.is_null()) {
      item = Json{{"asked", word}, {"found", false}};
    } else if (item["word"].get_ref<const std::string&>() != word) {
      item["asked"] = word;
    }
    results.push_back(std::move(item));
  }
  return Json{{"results", std::move(results)}};
}

std::vector<std::string> split_sentences(std::string_view text) {
  std::vector<std::string> raw;
  std::string current;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = common::decode_utf8(text, pos);
    if (c == U'\n' || c == U'\r') {
      raw.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.append(text.substr(start, pos - start));
    if (is_sentence_mark(c)) {
      raw.push_back(std::move(current));
      current.clear();
    }
  }
  raw.push_back(std::move(current));
  std::vector<std::string> out;
  for (const std::string& s : raw) {
    std::string_view t = common::trim_whitespace(s);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

std::optional<Json> word_record(const Json& word, sqlite3* db) {
  const Json& kind = common::json_member(word, "kind");
  if (kind.is_string() && kind.get_ref<const std::string&>() == "symbol") return std::nullopt;
  const Json& surface_value = common::json_member(word, "surface");
  const std::string surface = surface_value.is_string() ? surface_value.get<std::string>() : std::string();
  Json record = Json{{"surface", surface}, {"pos", common::json_member(word, "pos")}};
  const Json& reading = common::json_member(word, "reading");
  if (reading.is_string() && !reading.get_ref<const std::string&>().empty() &&
      reading.get_ref<const std::string&>() != surface) {
    record["reading"] = reading;
  }
  const Json& base = common::json_member(word, "base");
  if (!(base.is_string() && base.get_ref<const std::string&>() == surface)) record["base"] = base;
  const Json& inflection = common::json_member(word, "inflection");
  if (inflection.is_array() && !inflection.empty()) {
    Json names = Json::array();
    for (const Json& step : inflection) names.push_back(common::json_member(step, "name"));
    record["inflection"] = std::move(names);
  }
  const Json& gloss = common::json_member(word, "gloss");
  const Json& note = common::json_member(word, "note");
  if (gloss.is_string()) {
    record["meaning"] = gloss;
  } else if (note.is_string()) {
    record["meaning"] = note;
  }
  if (kind.is_string() && kind.get_ref<const std::string&>() == "content") {
    const Json& entry = common::json_member(word, "entry");
    const Json& entry_word = common::json_member(entry, "word");
    const Json& entry_reading = common::json_member(entry, "reading");
    const Json& base_reading = common::json_member(word, "baseReading");
    std::string key_word = entry_word.is_string() ? entry_word.get<std::string>()
                           : base.is_string()     ? base.get<std::string>()
                                                  : surface;
    std::string key_reading = entry_reading.is_string() ? entry_reading.get<std::string>()
                              : base_reading.is_string() ? base_reading.get<std::string>()
                                                         : std::string();
    if (entry.is_object() && entry_word.is_string() &&
        !(base.is_string() && base.get_ref<const std::string&>() == entry_word.get_ref<const std::string&>())) {
      record["entry"] = entry_word;
    }
    const Json& level = common::json_member(entry, "level");
    if (entry.is_object() && level.is_string()) record["level"] = level;
    record["history"] = history_summary(db, "ja", key_word, key_reading);
  }
  return record;
}

Result<Json> analyze_text(ServerState& state, const Json& arguments) {
  const Json& text_value = common::json_member(arguments, "text");
  if (!text_value.is_string()) return common::fail("`text` is required");
  engine::Engine& engine = *KV_TRY(load_engine(state));
  sqlite3* db = KV_TRY(open_query_db(state))->handle();

  constexpr size_t kMaxSentences = 10;
  size_t analysed = 0, skipped = 0;
  bool any_words = false;
  Json items = Json::array();
  for (const std::string& sentence : split_sentences(text_value.get_ref<const std::string&>())) {
    if (analysed == kMaxSentences) {
      ++skipped;
      continue;
    }
    ++analysed;
    const Json payload = present::sentence::sentence_payload(engine, sentence);
    Json words = Json::array();
    const Json& payload_words = common::json_member(payload, "words");
    if (payload_words.is_array()) {
      for (const Json& w : payload_words) {
        if (auto r = word_record(w, db)) words.push_back(std::move(*r));
      }
    }
    if (!words.empty()) any_words = true;
    const Json& payload_text = common::json_member(payload, "text");
    const std::string text = payload_text.is_string() ? payload_text.get<std::string>() : std::string();
    Json item = Json{{"text", text}, {"words", std::move(words)}};
    // The same trimming the breakdown applies, without its cut: a shorter analysed text was cut.
    std::string_view whole = common::trim_whitespace(sentence);
    while (true) {
      std::string_view before = whole;
      if (whole.starts_with("…")) whole.remove_prefix(std::string_view("…").size());
      if (whole.ends_with("…")) whole.remove_suffix(std::string_view("…").size());
      whole = common::trim_whitespace(whole);
      if (whole == before) break;
    }
    if (common::char_count(text) < common::char_count(whole)) {
      item["note"] = "sentence longer than 160 characters: only the start was analyzed";
    }
    items.push_back(std::move(item));
  }
  if (analysed > 0 && !any_words) {
    return common::fail(
        "No Japanese words were found. This tool analyzes Japanese text only (or the analyzer's dictionary is "
        "missing from the Kivomar install).");
  }
  Json result = Json{{"sentences", std::move(items)}};
  if (skipped > 0) {
    result["note"] = fmt::format("only the first {} sentences were analyzed; {} more were skipped", kMaxSentences, skipped);
  }
  return result;
}

namespace {

Json related_item(const engine::graph::Concept& c, std::optional<std::string_view> why,
                  const std::optional<std::string>& via) {
  Json item = Json{{"en", c.en}, {"zh", c.zh}};
  auto put = [&](const char* key, std::string_view value) {
    if (!value.empty()) item[key] = std::string(value);
  };
  put("ja", c.ja);
  put("reading", c.reading);
  if (c.jlpt) put("jlpt", *c.jlpt);
  if (c.cefr) put("cefr", *c.cefr);
  if (why) put("why", *why);
  if (via) put("via", *via);
  return item;
}

}  // namespace

Result<Json> find_related_words(ServerState& state, const Json& arguments) {
  const std::string lang = KV_TRY(tool_lang(common::json_member(arguments, "lang")));
  const Json& word_value = common::json_member(arguments, "word");
  if (!word_value.is_string()) return common::fail("`word` is required");
  const std::string word = trimmed(word_value.get_ref<const std::string&>());
  engine::Engine& engine = *KV_TRY(load_engine(state));
  if (!engine.idea) return common::fail("the word graph (idea.db) is missing from the Kivomar install");
  const engine::graph::IdeaGraph& graph = *engine.idea;

  const Json not_found = Json{
      {"found", false},
      {"note", "this word is not in the word graph (it covers about 10,000 common Japanese words and 30,000 English "
               "words)"}};
  std::optional<std::string> id;
  if (lang == "ja") {
    if (auto entry = present::sentence::entry_for(engine, word, "")) id = entry->idea;
  } else {
    if (auto entry = lookup_english_word(engine, word)) id = entry->idea;
  }
  if (!id) return not_found;
  auto index = graph.index_of(*id);
  if (!index) return not_found;
  if (lang == "ja" && *index >= graph.japanese_count()) return not_found;
  auto map = graph.map_in(*id, lang == "en");
  if (!map) return not_found;

  Json related = Json::array();
  for (const auto& ring : map->rings) {
    for (const auto& node : ring) related.push_back(related_item(node.as_concept(), engine::graph::why_name(node.why), node.via));
  }
  return Json{
      {"word", related_item(map->center, std::nullopt, std::nullopt)},
      {"related", std::move(related)},
      {"why", "synonym | antonym | related (same topic) | hub (linked through the word in `via`) | kanji (shares the "
              "kanji in `via`) | zh (shares a character in the Chinese meaning). Words without `ja` are English-only "
              "(from WordNet)."},
  };
}

}  // namespace mcp
