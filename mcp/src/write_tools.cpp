// The four write tools: "add_word", "set_known", "set_pinned", "delete_word".
//
// Every item runs in a transaction of its own, so one bad item does not stop the others. The
// history module writes each change with its journal row in that transaction and marks the row
// dirty (the application's next sync carries it), so the application can always undo what the AI
// did.
#include <sys/stat.h>

#include <string>

#include <fmt/format.h>

#include "common/text.h"
#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/history/history.h"
#include "engine/ja/entries.h"
#include "mcp/tools.h"
#include "present/json.h"
#include "present/record.h"
#include "present/sentence.h"

namespace mcp {

using common::Json;
using common::Result;

namespace {

// A JSON boolean; true for anything else (a missing key, "false" as text).
bool flag(const Json& item, const char* key) {
  const Json& v = common::json_member(item, key);
  return v.is_boolean() ? v.get<bool>() : true;
}

// set_known and set_pinned: write the mark when it differs from the wanted state.
Result<Json> set_mark(engine::history::History& history, std::string_view lang, std::string_view word,
                      const std::optional<std::string>& reading, bool wanted, bool known, int64_t now,
                      uint64_t& changed) {
  const auto change = KV_TRY(history.agent_set_mark(known ? engine::history::Mark::Known : engine::history::Mark::Pinned,
                                                     lang, word, reading, wanted, now));
  if (change.changed) ++changed;
  return Json{{"changed", change.changed}, {known ? "known" : "pinned", wanted}, {"reading", change.reading}, {"word", word}};
}

Result<Json> delete_row(engine::history::History& history, std::string_view lang, std::string_view word,
                        const std::optional<std::string>& reading, int64_t now, uint64_t& changed) {
  const auto change = KV_TRY(history.agent_delete(lang, word, reading, now));
  ++changed;
  return Json{{"deleted", true}, {"reading", change.reading}, {"word", word}};
}

Result<Json> add_word(const engine::Engine& engine, engine::history::History& history, std::string_view lang,
                      std::string_view word, const std::optional<std::string>& reading, const Json& item, int64_t now,
                      uint64_t& changed) {
  std::string context;
  const Json& context_value = common::json_member(item, "context");
  if (context_value.is_string()) {
    context = std::string(common::substr_chars(common::trim_whitespace(context_value.get_ref<const std::string&>()), 0,
                                               kContextMax));
  }
  Json payload;
  if (lang == "ja") {
    auto entry = present::sentence::entry_for(engine, word, reading.value_or(""));
    if (!entry) return common::fail("not found in the dictionary");
    if (word != entry->expression && word != entry->reading) {
      return common::fail(fmt::format("not a dictionary headword; the dictionary form is {} ({})", entry->expression,
                                      entry->reading));
    }
    if (reading && *reading != entry->reading) {
      return common::fail(
          fmt::format("the dictionary has {} read as {}, not {}", entry->expression, entry->reading, *reading));
    }
    payload = japanese_word_payload(present::term_entry_to_value(*entry), context);
  } else {
    auto entry = lookup_english_word(engine, word);
    if (!entry) return common::fail("not found in the dictionary");
    if (!common::equal_ignoring_ascii_case(entry->word, word)) {
      return common::fail(fmt::format("not a dictionary headword; the dictionary form is {}", entry->word));
    }
    payload = english_word_payload(*entry, context);
  }
  auto record = present::record::record_from_payload(payload);
  if (!record) return common::fail("the dictionary entry could not be read");
  const bool is_new = KV_TRY(history.agent_add_word(*record, now));
  ++changed;
  return Json{{"new", is_new}, {"reading", record->reading}, {"word", record->word}};
}

}  // namespace

Json japanese_word_payload(const Json& entry, std::string_view context) {
  return Json{{"kind", "terms"},
              {"context", std::string(context)},
              {"result", Json{{"entries", Json::array({entry})}}}};
}

Json english_word_payload(const engine::english::EnglishEntry& entry, std::string_view context) {
  return Json{{"kind", "english"},
              {"context", std::string(context)},
              {"entries", Json::array({present::english_entry_json(entry)})}};
}

Result<engine::history::History*> open_history_rw(ServerState& state) {
  if (state.history) return state.history.get();
  const auto path = state.data_dir / "history.db";
  // The server never creates the history where the application has not made one.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return common::fail(std::string(kMissingDataText));
  state.history = KV_TRY(engine::history::History::open(path, state.clock, state.on_history_busy));
  return state.history.get();
}

Result<Json> apply_write(std::string_view word, const Json& item, std::string_view tool, const engine::Engine* engine,
                         engine::history::History& history, int64_t now, uint64_t& changed) {
  if (word.empty()) return common::fail("`word` is required");
  const std::string lang = KV_TRY(tool_lang(common::json_member(item, "lang")));
  std::optional<std::string> reading;
  const Json& reading_value = common::json_member(item, "reading");
  if (reading_value.is_string()) {
    std::string r = trimmed(reading_value.get_ref<const std::string&>());
    if (!r.empty()) reading = std::move(r);
  }
  if (tool == "add_word") {
    if (!engine) return common::fail("the dictionary engine is not loaded");
    return add_word(*engine, history, lang, word, reading, item, now, changed);
  }
  if (tool == "set_known") return set_mark(history, lang, word, reading, flag(item, "known"), true, now, changed);
  if (tool == "set_pinned") return set_mark(history, lang, word, reading, flag(item, "pinned"), false, now, changed);
  return delete_row(history, lang, word, reading, now, changed);
}

Result<Json> run_write(ServerState& state, std::string_view tool, const Json& items) {
  const engine::Engine* engine = nullptr;
  if (tool == "add_word") engine = KV_TRY(load_engine(state));
  engine::history::History& history = *KV_TRY(open_history_rw(state));
  const int64_t wall = state.clock->wall_seconds();
  const int64_t now = wall < 0 ? 0 : wall;
  uint64_t changed = 0;
  Json results = Json::array();
  for (const Json& item : items) {
    const Json& word_value = common::json_member(item, "word");
    const std::string word = word_value.is_string() ? trimmed(word_value.get_ref<const std::string&>()) : std::string();
    auto outcome = apply_write(word, item, tool, engine, history, now, changed);
    if (outcome) {
      results.push_back(std::move(*outcome));
    } else {
      results.push_back(Json{{"error", common::error_text(outcome.error())}, {"word", word}});
    }
  }
  return Json{{"changed", changed}, {"note", std::string(kWriteNote)}, {"results", std::move(results)}};
}

}  // namespace mcp
