// English phrase finding: multi-word headwords around a cursor, within its clause, also through
// the base forms of inflected words ("gave up" finds "give up").
#include <algorithm>
#include <unordered_set>

#include "common/sqlite.h"
#include "common/text.h"
#include "engine/english/entry.h"
#include "english/columns.h"
#include "english/words.h"

namespace engine::english {

using common::Result;
using common::sql::Database;

namespace {

const char* const kFeaturedSql = "SELECT 1 FROM kivomar_phrases WHERE word = ?1";

constexpr size_t kWordsAround = 5;  // words kept on each side of the cursor word
constexpr size_t kLongest = 6;      // words in the longest phrase tried
constexpr size_t kShortest = 2;

using detail::is_ascii_letter;
using detail::is_word_char;
using detail::lemma_of;

// Characters that end a clause.
bool is_break_char(char32_t c) {
  switch (c) {
    case U'\n': case U'\r': case U'!': case U'"': case U'(': case U')': case U',': case U'.':
    case U'/': case U':': case U';': case U'?': case U'[': case U']': case U'|':
    case U'\u201C': case U'\u201D': case U'\u2026':
      return true;
    default:
      return false;
  }
}

// A window word: letters at both ends, U+2019 as an apostrophe, lower-cased.
std::string plain_word(std::u32string_view span) {
  size_t b = 0, e = span.size();
  while (b < e && !is_ascii_letter(span[b])) ++b;
  while (e > b && !is_ascii_letter(span[e - 1])) --e;
  std::u32string t(span.substr(b, e - b));
  std::replace(t.begin(), t.end(), U'\u2019', U'\'');
  return common::to_lower(common::to_utf8(t));
}

// Whether the phrase list names the phrase; a failing statement (no such table) counts as no.
bool is_featured(Database& db, std::string_view phrase) {
  auto s = db.prepare(kFeaturedSql);
  if (!s || !s->bind_all(phrase)) return false;
  auto row = s->step();
  return row && *row;
}

// The forms a window word may take in a phrase: itself, then its base form, or a known word
// inside it and that word's base form.
Result<std::vector<std::string>> alternatives(Database& db, std::string w) {
  std::vector<std::string> alts{w};
  if (w.empty()) return alts;
  auto lemma = KV_TRY(lemma_of(db, w));
  if (lemma && *lemma != w) {
    alts.push_back(std::move(*lemma));
    return alts;
  }
  if (auto t = KV_TRY(trim_to_known_word(db, w))) {
    auto t_lemma = KV_TRY(lemma_of(db, *t));
    alts.push_back(std::move(*t));
    if (t_lemma) alts.push_back(std::move(*t_lemma));
  }
  return alts;
}

}  // namespace

Result<std::vector<EnglishEntry>> find_phrases(Database& db, std::string_view text, size_t position) {
  std::vector<EnglishEntry> found;
  const std::u32string chars = common::to_u32(text);
  if (position >= chars.size() || !is_word_char(chars[position])) return found;

  // Word spans of the cursor's clause: up to the cursor word and five words after it.
  struct Span {
    size_t start, end;
  };
  std::vector<Span> spans;
  std::optional<size_t> k;
  for (size_t i = 0; i < chars.size();) {
    const char32_t c = chars[i];
    if (is_word_char(c)) {
      size_t start = i;
      while (i < chars.size() && is_word_char(chars[i])) ++i;
      spans.push_back({start, i});
      if (!k && start <= position && position < i) k = spans.size() - 1;
      if (k && spans.size() >= *k + kLongest) break;
      continue;
    }
    if (is_break_char(c)) {
      if (k) break;
      spans.clear();
    }
    ++i;
  }
  if (!k) return found;

  const size_t first = *k >= kWordsAround ? *k - kWordsAround : 0;
  const std::vector<Span> window(spans.begin() + static_cast<ptrdiff_t>(first), spans.end());
  const size_t p = *k - first;

  std::vector<std::vector<std::string>> alts;
  alts.reserve(window.size());
  for (const Span& sp : window) {
    std::string w = plain_word(std::u32string_view(chars).substr(sp.start, sp.end - sp.start));
    alts.push_back(KV_TRY(alternatives(db, std::move(w))));
  }

  std::unordered_set<std::string> tried;
  for (size_t n = kLongest; n >= kShortest; --n) {
    for (size_t s = p >= n - 1 ? p - (n - 1) : 0; s <= p; ++s) {
      if (s + n > window.size()) continue;
      bool usable = true;
      size_t combinations = 1;
      for (size_t j = s; j < s + n; ++j) {
        if (alts[j].front().empty()) usable = false;
        combinations *= alts[j].size();
      }
      if (!usable) continue;
      for (size_t c = 0; c < combinations; ++c) {
        // Mixed radix: the first word's alternatives vary fastest.
        std::string phrase;
        size_t rest = c;
        for (size_t j = s; j < s + n; ++j) {
          if (j > s) phrase += ' ';
          phrase += alts[j][rest % alts[j].size()];
          rest /= alts[j].size();
        }
        if (!tried.insert(phrase).second) continue;
        auto entry = KV_TRY(read_english_entry(db, phrase, std::nullopt));
        if (!entry) continue;
        entry->phrase = true;
        entry->featured = is_featured(db, phrase);
        found.push_back(std::move(*entry));
        break;
      }
    }
  }
  return found;
}

}  // namespace engine::english
