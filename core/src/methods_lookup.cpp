// Bridge methods of the search box, the entry links and the word tips: Japanese, kanji and
// English lookups, sentence breakdowns, completion, and recording a shown lookup.
#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "core/dispatch.h"
#include "core/recording.h"
#include "engine/english/entry.h"
#include "engine/ja/completion.h"
#include "engine/ja/entries.h"
#include "engine/ja/kanji.h"
#include "present/json.h"
#include "present/record.h"
#include "present/search.h"
#include "present/sentence.h"

namespace core {

namespace {

// The longest text a Japanese word tip looks up.
constexpr size_t kTipTextChars = 24;
// How many translations an English word tip shows.
constexpr size_t kTipTranslations = 3;

// ASCII letters compare without case; everything else byte for byte; lengths must agree.
bool same_word_ascii_case(std::string_view a, std::string_view b) {
  // Checked first because the loop indexes both views by the length of `a`; a shorter `b` would be
  // read past its end.
  if (a.size() != b.size()) return false;
  // Only A to Z are mapped, so the bytes of a multi-byte UTF-8 character pass through unchanged
  // and no locale is involved. 'Q' is 16 past 'A' and becomes 'a' + 16, which is 'q'.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// An absent string and an empty one count the same, so the tip never shows empty brackets.
bool has_text(const std::optional<std::string>& s) { return s && !s->empty(); }

// Records nothing itself; a search enters the history through "record_search", which takes the
// payload back from the caller.
Outcome search(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  return present::search_payload(**engine, string_arg(args, "query"));
}

Outcome lookup_quiet(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  auto found = (*engine)->lookup_terms(string_arg(args, "text"));
  if (!found) return err(found.error());
  return present::term_lookup_json(*found);
}

// Does the lookup through "lookup_quiet" and adds the recording, so both methods give the same
// reply for the same text. A failed lookup is returned unrecorded, while a successful one is
// recorded even if its entry list is empty, leaving that case to record_payload.
Outcome lookup_text(AppState& app, const common::Json& args) {
  Outcome result = lookup_quiet(app, args);
  if (result) record_payload(app, common::Json{{"kind", "terms"}, {"result", *result}});
  return result;
}

Outcome lookup_kanji(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  auto found = (*engine)->lookup_kanji(string_arg(args, "character"));
  if (!found) return err(found.error());
  return present::kanji_entries_json(*found);
}

Outcome lookup_english_quiet(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  auto found = (*engine)->lookup_english(string_arg(args, "word"));
  if (!found) return err(found.error());
  return present::english_entries_json(*found);
}

Outcome analyze_sentence(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  return present::sentence::sentence_payload(**engine, string_arg(args, "text"));
}

Outcome complete(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  // 8 is the fallback limit, handed to unsigned_arg for a call that gives no usable one.
  const uint64_t limit = unsigned_arg(args, "limit", 8);
  return present::completions_json((*engine)->complete(string_arg(args, "text"), static_cast<size_t>(limit)));
}

// The English tip: the head line with the first entry's transcription, then up to three of its
// translations, each shortened.
std::optional<std::string> english_tip(const engine::Engine& engine, std::string_view text) {
  // A failed lookup and an empty one both end as "no tip"; the error text is dropped.
  auto found = engine.lookup_english_word(text);
  if (!found || found->empty()) return std::nullopt;
  const engine::english::EnglishEntry& e = found->front();
  std::string head = e.word;
  // One transcription at most: `kk` in square brackets wins, and `ipa` between slashes is used
  // only when `kk` is absent or empty.
  if (has_text(e.kk)) {
    head += fmt::format("  [{}]", *e.kk);
  } else if (has_text(e.ipa)) {
    head += fmt::format("  /{}/", *e.ipa);
  }
  // Without a translation there is no tip at all, even if a transcription was found; later entries
  // are not tried.
  if (e.translation.empty()) return std::nullopt;
  std::string tip = head;
  // Each translation brings its own leading newline, so the tip has no trailing one. With five
  // translations the loop stops at i = 3, after the third.
  for (size_t i = 0; i < e.translation.size() && i < kTipTranslations; ++i) tip += "\n" + clip_tip_line(e.translation[i]);
  return tip;
}

// The Japanese tip: the best entry's expression (with its reading in 【】 when it differs) and
// the gloss of its first definitions, shortened.
std::optional<std::string> japanese_tip(const engine::Engine& engine, std::string_view text) {
  // Trimmed before it is cut, so leading blanks don't use up the 24 characters. The cut counts
  // characters, not bytes: 24 kana are 72 bytes in UTF-8 and are kept whole.
  const std::string query(common::substr_chars(common::trim_whitespace(text), 0, kTipTextChars));
  auto found = engine.lookup_terms(query);
  if (!found || found->entries.empty()) return std::nullopt;
  const engine::ja::TermEntry& e = found->entries.front();
  std::string head = e.expression;
  if (!e.reading.empty() && e.reading != e.expression) head += "【" + e.reading + "】";
  // term_details works on the JSON form of an entry, hence the conversion first.
  const std::string gloss = present::record::term_details(present::term_entry_json(e)).gloss;
  // Unlike the English tip, a head without a gloss is still shown, as the reading alone can help.
  if (gloss.empty()) return head;
  return head + "\n" + clip_tip_line(gloss);
}

// A tip is optional, so a missing engine gives null here where the other lookups return an error.
// Any `lang` other than exactly "en", including none, takes the Japanese path.
Outcome word_tip(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return nullptr;
  const std::string text = string_arg(args, "text");
  auto tip = string_arg(args, "lang") == "en" ? english_tip(**engine, text) : japanese_tip(**engine, text);
  return tip ? common::Json(*tip) : common::Json(nullptr);
}

// Hands the payload on unchecked, with null standing for a missing one, and replies null in every
// case.
Outcome record_lookup(AppState& app, const common::Json& args) {
  const common::Json* payload = arg(args, "payload");
  record_payload(app, payload ? *payload : common::Json(nullptr));
  return nullptr;
}

// Records the first non-empty result list of a search payload: its terms, else its English
// entries.
Outcome record_search(AppState& app, const common::Json& args) {
  // A payload that is missing or not an object records nothing and still counts as success.
  const common::Json* payload = arg(args, "payload");
  if (!payload || !payload->is_object()) return nullptr;
  auto terms = payload->find("terms");
  if (terms != payload->end() && terms->is_object()) {
    auto entries = terms->find("entries");
    // An empty or malformed term list doesn't end the method; it falls through to the English
    // entries below.
    if (entries != terms->end() && entries->is_array() && !entries->empty()) {
      // Only the entries are carried over, wrapped in the "result" object that the "terms" kind
      // uses; other fields of `terms` are left out.
      record_payload(app, common::Json{{"kind", "terms"}, {"result", common::Json{{"entries", *entries}}}});
      // Returning here keeps one search from being recorded twice when it has both Japanese and
      // English results.
      return nullptr;
    }
  }
  auto english = payload->find("english");
  if (english != payload->end() && english->is_array() && !english->empty())
    record_payload(app, common::Json{{"kind", "english"}, {"entries", *english}});
  return nullptr;
}

// Looks the word up again and records a single entry, so the caller needs to send only the word.
// Unlike "record_search", finding nothing is an error.
Outcome record_word(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  const std::string word = string_arg(args, "word");
  if (string_arg(args, "lang") == "en") {
    // As written, then in lower case ("Apple" from the start of a sentence), as the MCP server does.
    auto found = (*engine)->lookup_english_word(word);
    if (!found) return err(found.error());
    for (const auto& e : *found) {
      // The lookup may answer with a different headword, which must not be recorded in place of
      // the word asked for. "Apple" matches "apple", but "ran" against "run" fails at the second
      // letter and the next entry is tried.
      if (same_word_ascii_case(e.word, word)) {
        record_payload(app, common::Json{{"kind", "english"},
                                         {"entries", common::Json::array({present::english_entry_json(e)})}});
        return nullptr;
      }
    }
    // Reached both when the list is empty and when no headword matched.
    return err("字典裡沒有這個字");
  }
  auto entry = present::sentence::entry_for(**engine, word, string_arg(args, "reading"));
  if (!entry) return err("字典裡沒有這個字");
  // The single entry is put in an array because the "terms" payload holds a list, as in
  // "record_search".
  record_payload(app,
                 common::Json{{"kind", "terms"},
                              {"result", common::Json{{"entries", common::Json::array({present::term_entry_json(*entry)})}}}});
  return nullptr;
}

}  // namespace

// The handlers have internal linkage, so this table is how the rest of the program reaches them;
// its keys are the names callers use.
void register_lookup_methods(MethodTable& t) {
  t["search"] = search;
  t["lookup_text"] = lookup_text;
  t["lookup_quiet"] = lookup_quiet;
  t["lookup_kanji"] = lookup_kanji;
  t["lookup_english_quiet"] = lookup_english_quiet;
  t["analyze_sentence"] = analyze_sentence;
  t["complete"] = complete;
  t["word_tip"] = word_tip;
  t["record_lookup"] = record_lookup;
  t["record_search"] = record_search;
  t["record_word"] = record_word;
}

}  // namespace core
