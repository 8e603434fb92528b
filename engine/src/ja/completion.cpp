// `Engine::complete`: prefix range scans over the dictionaries' headwords and readings, or over
// the English dictionary's words.
#include "engine/ja/completion.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/engine.h"
#include "engine/ja/lookup.h"

namespace engine {

namespace ja::completion {

namespace {

// Turns typed text into a ranked list of suggested words. Engine::complete trims leading
// whitespace, lets classify choose the Japanese dictionaries, the English one or nothing, and runs
// one prefix scan while holding that database's lock. The word as typed is then dropped and the
// list cut to the limit, which is why the queries fetch one row more than asked for. A failing
// query is logged and gives an empty list.
bool is_kana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }
bool is_ideograph(char32_t c) { return c >= 0x3400 && c <= 0x9FFF; }

// ASCII case-insensitive equality.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The dictionaries completion draws from: the enabled ones, less the names dictionaries. A names
// dictionary is the one imported from the shipped names archive (whatever its title: the key
// "bundled:<archive>" holds the title it was imported under), or one whose title begins with
// "JMnedict" (a names archive the user imported). ?3 is the shipped archive's key.
#define KV_COMPLETION_DICTS                                                                          \
  "SELECT id FROM dictionaries WHERE enabled = 1 AND title NOT LIKE 'JMnedict%' AND title NOT IN " \
  "(SELECT value FROM meta WHERE key = ?3 AND value IS NOT NULL)"

// Both halves scan from the prefix up to the prefix followed by char(1114111), the highest Unicode
// code point, so 食べ reaches 食べる but not 食う. A term can turn up in both halves or in several
// dictionaries; GROUP BY folds those rows into one with the best score.
constexpr const char* kJapaneseSql =
    "SELECT expression, reading, max(score) s FROM (\n"
    "                   SELECT expression, reading, score FROM terms\n"
    "                   WHERE expression >= ?1 AND expression < ?1 || char(1114111)\n"
    "                     AND dict IN (" KV_COMPLETION_DICTS ")\n"
    "                   UNION ALL\n"
    "                   SELECT expression, reading, score FROM terms\n"
    "                   WHERE reading >= ?1 AND reading < ?1 || char(1114111)\n"
    "                     AND dict IN (" KV_COMPLETION_DICTS ")\n"
    "                 ) GROUP BY expression, reading ORDER BY s DESC, length(expression), expression LIMIT ?2";
#undef KV_COMPLETION_DICTS

// rank IS NULL is 0 for ranked words and 1 for the others, so ranked words come first, lowest rank
// leading, and shorter words settle ties.
constexpr const char* kEnglishSql =
    "SELECT word, substr(replace(translation, char(10), ' '), 1, 60) FROM words\n"
    "         WHERE word >= ?1 AND word < ?1 || char(1114111)\n"
    "         ORDER BY rank IS NULL, rank, length(word), word LIMIT ?2";

// A limit of 10 asks for 11 rows. The clamp keeps the + 1 from overflowing on a huge limit.
int64_t row_limit(size_t limit) {
  return limit >= static_cast<size_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(limit) + 1;
}

common::Result<std::vector<Completion>> query_japanese(common::sql::Database& db, std::string_view input, size_t limit) {
  auto stmt = KV_TRY(db.prepare(kJapaneseSql));
  KV_TRYV(stmt.bind_all(input, row_limit(limit), fmt::format("bundled:{}", kShippedNamesArchive)));
  std::vector<Completion> out;
  while (KV_TRY(stmt.step())) {
    Completion c;
    c.word = KV_TRY(stmt.text(0));
    std::string reading = KV_TRY(stmt.text(1));
    if (reading != c.word) c.detail = std::move(reading);
    out.push_back(std::move(c));
  }
  return out;
}

common::Result<std::vector<Completion>> query_english(common::sql::Database& db, std::string_view input, size_t limit) {
  auto stmt = KV_TRY(db.prepare(kEnglishSql));
  KV_TRYV(stmt.bind_all(common::to_lower(input), row_limit(limit)));
  std::vector<Completion> out;
  std::optional<common::Error> failure;
  while (auto row = lookup::next_text_pair_row(stmt, failure)) {
    out.push_back(Completion{std::move(row->first), std::move(row->second)});
  }
  // The loop stops alike after the last row and on an error; failure tells them apart, and rows
  // read before an error are discarded.
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

}  // namespace

// One kana or ideograph anywhere decides for Japanese at once, so abc食 is Japanese. Letters count
// only when the whole text holds neither; digits alone or empty text give None.
InputKind classify(std::string_view input) {
  bool letter = false;
  for (char32_t c : common::Chars(input)) {
    if (is_kana(c) || is_ideograph(c)) return InputKind::Japanese;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
  }
  return letter ? InputKind::English : InputKind::None;
}

// Only text made wholly of kana can be too short: か is refused and かき passes, while a single 食
// passes because the first character that is not kana ends the check.
bool too_short(std::string_view input) {
  size_t count = 0;
  for (char32_t c : common::Chars(input)) {
    if (!is_kana(c)) return false;
    ++count;
  }
  return count < 2;
}

}  // namespace ja::completion

std::vector<Completion> Engine::complete(std::string_view text, size_t limit) const {
  using namespace ja::completion;
  const std::string_view input = common::trim_start_whitespace(text);
  common::Result<std::vector<Completion>> found;
  switch (classify(input)) {
    case InputKind::None:
      return {};
    case InputKind::Japanese: {
      if (too_short(input)) return {};
      auto conn = db->lock();
      found = query_japanese(*conn, input, limit);
      break;
    }
    case InputKind::English: {
      if (!en_dict) return {};
      auto conn = en_dict->lock();
      found = query_english(*conn, input, limit);
      break;
    }
  }
  if (!found) {
    common::log::warn("engine", "complete: {}", common::error_text(found.error()));
    return {};
  }
  // The word as typed is not a suggestion of itself.
  const std::string_view typed = common::trim_end_whitespace(input);
  std::erase_if(*found, [&](const Completion& c) { return equal_ascii_nocase(c.word, typed); });
  if (found->size() > limit) found->resize(limit);
  return std::move(*found);
}

}  // namespace engine
