// Chinese-to-English search over the translations of en-dict.db, and recorded pronunciations from
// en-audio.db.
#include <sqlite3.h>

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "common/sqlite.h"
#include "common/text.h"
#include "engine/english/entry.h"
#include "english/columns.h"
#include "english/words.h"

namespace engine::english {

using common::Result;
using common::sql::Database;

namespace {

// At most 400 single-word headwords, ranked words first, smaller ranks first. The backslash is the
// LIKE escape character; the pattern escapes it, "%" and "_" in the searched text.
const char* const kSearchSql =
    "SELECT word, translation, cefr, rank FROM words\n"
    "         WHERE translation LIKE ?1 ESCAPE '\\' AND word NOT LIKE '% %'\n"
    "         ORDER BY rank IS NULL, rank LIMIT 400";
const char* const kAudioSql = "SELECT mp3 FROM audio WHERE word = ?1";

// A LIKE pattern that matches the text literally anywhere.
std::string like_pattern(std::string_view q) {
  std::string out = "%";
  for (char c : q) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

bool is_sense_separator(char32_t c) {
  return c == U',' || c == U';' || c == U'\u3001' || c == U'\uFF1B' || c == U'\uFF0C';
}

struct Classified {
  uint8_t cls;
  std::string line;
};

// The best-matching sense of a translation: equal (0), prefix (1) or containing (2), one class
// lower on a line starting with "["; the text before a line's first ". " takes no part.
std::optional<Classified> classify(std::string_view translation, std::string_view q) {
  std::optional<Classified> best;
  for (const std::string& line : split_lines(translation)) {
    const uint8_t base = common::trim_start_whitespace(line).starts_with('[') ? 1 : 0;
    std::string_view sense_text = line;
    if (size_t dot = sense_text.find(". "); dot != std::string_view::npos) sense_text.remove_prefix(dot + 2);
    size_t start = 0;
    auto consider = [&](size_t end) {
      std::string_view sense = common::trim_whitespace(sense_text.substr(start, end - start));
      std::optional<uint8_t> cls;
      if (sense == q)
        cls = 0;
      else if (sense.starts_with(q))
        cls = 1;
      else if (sense.find(q) != std::string_view::npos)
        cls = 2;
      if (!cls) return;
      const uint8_t c = *cls + base;
      if (!best || c < best->cls) best = Classified{c, std::string(common::trim_whitespace(line))};
    };
    for (auto it = common::Chars(sense_text).begin(), end = common::Chars(sense_text).end(); it != end; ++it) {
      if (!is_sense_separator(*it)) continue;
      consider(it.offset());
      start = it.offset() + common::utf8_sequence_length(sense_text.substr(it.offset()));
    }
    consider(sense_text.size());
  }
  return best;
}

}  // namespace

Result<std::vector<EnglishGloss>> search_translation(Database& db, std::string_view text, size_t limit) {
  std::vector<EnglishGloss> out;
  const std::string_view q = common::trim_whitespace(text);
  if (q.empty()) return out;

  struct Ranked {
    EnglishGloss gloss;
    uint8_t cls;
    size_t row;
  };
  std::vector<Ranked> ranked;
  {
    auto s = KV_TRY(db.prepare(kSearchSql));
    KV_TRYV(s.bind_all(like_pattern(q)));
    for (size_t row = 0; KV_TRY(s.step()); ++row) {
      std::string word = KV_TRY(detail::text(s, 0));
      std::string translation = KV_TRY(detail::text(s, 1));
      std::optional<std::string> cefr = KV_TRY(detail::opt_text(s, 2));
      KV_TRYV(s.opt_int64(3));
      auto best = classify(translation, q);
      if (!best) continue;
      ranked.push_back({{std::move(word), std::move(best->line), std::move(cefr)}, best->cls, row});
    }
  }
  std::sort(ranked.begin(), ranked.end(),
            [](const Ranked& a, const Ranked& b) { return std::tie(a.cls, a.row) < std::tie(b.cls, b.row); });

  for (Ranked& r : ranked) {
    if (auto lemma = KV_TRY(detail::lemma_of(db, r.gloss.word))) {
      // A word glossed as "<base>的..." (a form of its base word) is shown as the base word.
      if (*lemma != r.gloss.word && r.gloss.translation.find(*lemma + "的") != std::string::npos)
        r.gloss.word = std::move(*lemma);
    }
    bool seen = std::any_of(out.begin(), out.end(), [&](const EnglishGloss& g) { return g.word == r.gloss.word; });
    if (seen) continue;
    out.push_back(std::move(r.gloss));
    if (limit != 0 && out.size() >= limit) break;
  }
  return out;
}

Result<std::optional<std::vector<uint8_t>>> read_recording(Database& db, std::string_view word) {
  auto s = KV_TRY(db.prepare(kAudioSql));
  KV_TRYV(s.bind_all(word));
  if (!KV_TRY(s.step())) return std::nullopt;
  const int type = sqlite3_column_type(s.handle(), 0);
  if (type != SQLITE_BLOB) {
    const char* found = type == SQLITE_NULL ? "null" : type == SQLITE_TEXT ? "text" : type == SQLITE_INTEGER ? "integer" : "real";
    return common::fail(fmt::format("column 0 (`{}`): expected blob, found {}", s.column_name(0), found));
  }
  return s.blob(0);
}

}  // namespace engine::english
