// Chinese-to-English search over the translations of en-dict.db, and recorded pronunciations from
// en-audio.db.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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

bool opens_note(char32_t c) { return c == U'(' || c == U'\uFF08'; }
bool closes_note(char32_t c) { return c == U')' || c == U'\uFF09'; }

struct Classified {
  uint8_t cls;
  std::string line;
  size_t line_index;  // the line's place in the translation, 0 for the first
};

// The senses of a line: the text after its first ". " (the label before it takes no part), cut at
// the sense separators, each trimmed, without the notes in parentheses ("該（指特定的、已知的人或事物）"
// is the sense 該: a note explains, it is no translation, and its separators cut nothing).
std::vector<std::string> senses_of(std::string_view line) {
  std::string_view text = line;
  if (size_t dot = text.find(". "); dot != std::string_view::npos) text.remove_prefix(dot + 2);
  std::vector<std::string> out(1);
  int depth = 0;
  for (auto it = common::Chars(text).begin(), end = common::Chars(text).end(); it != end; ++it) {
    const char32_t c = *it;
    if (opens_note(c)) {
      ++depth;
    } else if (closes_note(c) && depth > 0) {
      --depth;
    } else if (depth == 0) {
      if (is_sense_separator(c))
        out.emplace_back();
      else
        common::append_utf8(out.back(), c);
    }
  }
  for (std::string& sense : out) sense = std::string(common::trim_whitespace(sense));
  return out;
}

// The best-matching sense of a translation: equal (0), prefix (1) or containing (2), one class
// lower on a line starting with "["; the first line of the best class when several match.
std::optional<Classified> classify(std::string_view translation, std::string_view q) {
  std::optional<Classified> best;
  const std::vector<std::string> lines = split_lines(translation);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const uint8_t base = common::trim_start_whitespace(line).starts_with('[') ? 1 : 0;
    for (const std::string& sense : senses_of(line)) {
      std::optional<uint8_t> cls;
      if (sense == q)
        cls = 0;
      else if (sense.starts_with(q))
        cls = 1;
      else if (sense.find(q) != std::string::npos)
        cls = 2;
      if (!cls) continue;
      const uint8_t c = *cls + base;
      if (!best || c < best->cls) best = Classified{c, std::string(common::trim_whitespace(line)), i};
    }
  }
  return best;
}

// How common the matching sense is, smaller first: the word's rank, times (n + 1)^1.4 for a sense
// on the line after n others. A word's lines come in the order of use, and the k-th most used sense
// of a word is met about k^-1.4 times as often as its first (the median over SemCor's words). Ranks
// above 500 count as 500: the most used words (where the function words are one in five or more) are
// counted mostly in their grammatical use, which says nothing of their other lines (have is no
// common word for 吃, nor and for 然後). Words without a rank come after all ranked ones.
double sense_weight(std::optional<int64_t> rank, size_t line_index) {
  constexpr int64_t kCommonest = 500;
  constexpr double kSenseDecay = 1.4;
  if (!rank) return std::numeric_limits<double>::infinity();
  return static_cast<double>(std::max(*rank, kCommonest)) * std::pow(static_cast<double>(line_index + 1), kSenseDecay);
}

// The place of a CEFR level among the words a search ranks alike, easier first, a word without a
// level after every word with one: words without a rank are mostly rare ones, but the learner's
// word among them has a level (影印 is a photocopy, B1, before a photo-offset).
int level_place(const std::optional<std::string>& cefr) {
  static constexpr std::string_view kLevels[] = {"A1", "A2", "B1", "B2", "C1", "C2"};
  for (size_t i = 0; i < std::size(kLevels); ++i)
    if (cefr && *cefr == kLevels[i]) return static_cast<int>(i);
  return static_cast<int>(std::size(kLevels));
}

}  // namespace

Result<std::vector<EnglishGloss>> search_translation(Database& db, std::string_view text, size_t limit) {
  std::vector<EnglishGloss> out;
  const std::string_view q = common::trim_whitespace(text);
  if (q.empty()) return out;

  struct Ranked {
    EnglishGloss gloss;
    uint8_t cls;
    double weight;
    int level;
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
      const std::optional<int64_t> rank = KV_TRY(s.opt_int64(3));
      auto best = classify(translation, q);
      if (!best) continue;
      const int level = level_place(cefr);
      ranked.push_back({{std::move(word), std::move(best->line), std::move(cefr)}, best->cls,
                        sense_weight(rank, best->line_index), level, row});
    }
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return std::tie(a.cls, a.weight, a.level, a.row) < std::tie(b.cls, b.weight, b.level, b.row);
  });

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
