// English word lookup: direct rows, base words from the forms table, derivational suffixes and
// fragment repair.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "common/sqlite.h"
#include "common/text.h"
#include "engine/english/entry.h"
#include "engine/graph/idea_graph.h"
#include "english/columns.h"
#include "english/words.h"

namespace engine::english {

using common::Result;
using common::sql::Database;

namespace {

const char* const kWordSql = "SELECT kk, ipa, cefr, rank, translation FROM words WHERE word = ?1";
const char* const kSentencesSql =
    "SELECT s.en, s.zh FROM word_sentences w JOIN sentences s ON s.id = w.sentence\n"
    "         WHERE w.word = ?1 ORDER BY w.position";
const char* const kLemmaSql = "SELECT lemma FROM forms WHERE form = ?1";
const char* const kIsWordSql = "SELECT 1 FROM words WHERE word = ?1";
const char* const kIsFormSql = "SELECT 1 FROM forms WHERE form = ?1";
const char* const kIsOtherWordSql = "SELECT 1 FROM known_words WHERE word = ?1";

// Derivational suffixes and the endings that may replace them, examined in this order; an empty
// replacement means the stem alone. Inflections (plural, past, participle) come from `forms`.
struct SuffixRule {
  std::string_view suffix;
  std::initializer_list<std::string_view> replacements;
};
const std::array<SuffixRule, 23> kSuffixRules{{
    {"ically", {"ic", "ical"}},
    {"ally", {"al", ""}},
    {"ily", {"y"}},
    {"fully", {"ful", ""}},
    {"ly", {"", "le"}},
    {"iness", {"y"}},
    {"ness", {""}},
    {"ization", {"ize", "ise"}},
    {"ement", {"e", ""}},
    {"ment", {""}},
    {"ation", {"ate", "e", ""}},
    {"ition", {"ite", "e"}},
    {"tion", {"te", "t", "e"}},
    {"sion", {"se", "d", "t"}},
    {"ity", {"e", ""}},
    {"ful", {""}},
    {"less", {""}},
    {"able", {"", "e"}},
    {"ible", {"", "e"}},
    {"ous", {"", "e", "us"}},
    {"ive", {"e", ""}},
    {"ance", {"", "e"}},
    {"ence", {"", "e"}},
}};

// The candidate base words that the suffix rules give for `w`, in the order they are tried.
std::vector<std::string> suffix_candidates(std::string_view w) {
  std::vector<std::string> out;
  auto offer = [&](std::string c) {
    if (c.size() >= 3 && c != w && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
  };
  for (const SuffixRule& rule : kSuffixRules) {
    if (!w.ends_with(rule.suffix) || w.size() - rule.suffix.size() < 2) continue;
    std::string_view stem = w.substr(0, w.size() - rule.suffix.size());
    for (std::string_view replacement : rule.replacements) {
      std::string c = std::string(stem) + std::string(replacement);
      const size_t n = c.size();
      // A doubled final consonant ("stillness" → "still") is tried undoubled first.
      if (n >= 4 && c[n - 1] == c[n - 2] && detail::is_ascii_letter(static_cast<unsigned char>(c[n - 1])) &&
          std::string_view("aeiou").find(c[n - 1]) == std::string_view::npos) {
        offer(c.substr(0, n - 1));
      }
      offer(std::move(c));
    }
  }
  return out;
}

Result<bool> has_row(Database& db, const char* sql, std::string_view word) {
  auto s = KV_TRY(db.prepare(sql));
  KV_TRYV(s.bind_all(word));
  return s.step();
}

// Whether the word is one the dictionary knows as a word without an entry or a form for it (a name,
// a word WordNet lacks: CMUdict's other words). A database built without that list knows none.
Result<bool> is_other_known_word(Database& db, std::string_view word) {
  auto s = db.prepare(kIsOtherWordSql);
  if (!s) return false;
  KV_TRYV(s->bind_all(word));
  return s->step();
}

}  // namespace

Result<std::optional<std::string>> detail::lemma_of(Database& db, std::string_view form) {
  auto s = KV_TRY(db.prepare(kLemmaSql));
  KV_TRYV(s.bind_all(form));
  if (!KV_TRY(s.step())) return std::nullopt;
  return detail::text(s, 0);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = nl + 1;
  }
  return lines;
}

Result<std::optional<EnglishEntry>> read_english_entry(Database& db, std::string_view word,
                                                       std::optional<std::string_view> base) {
  EnglishEntry e;
  {
    auto s = KV_TRY(db.prepare(kWordSql));
    KV_TRYV(s.bind_all(word));
    if (!KV_TRY(s.step())) return std::nullopt;
    e.kk = KV_TRY(detail::opt_text(s, 0));
    e.ipa = KV_TRY(detail::opt_text(s, 1));
    e.cefr = KV_TRY(detail::opt_text(s, 2));
    e.rank = KV_TRY(s.opt_int64(3));
    e.translation = split_lines(KV_TRY(detail::text(s, 4)));
  }
  {
    auto s = KV_TRY(db.prepare(kSentencesSql));
    KV_TRYV(s.bind_all(word));
    while (KV_TRY(s.step())) {
      EnglishExample x;
      x.en = KV_TRY(detail::text(s, 0));
      x.zh = KV_TRY(detail::text(s, 1));
      e.sentences.push_back(std::move(x));
    }
  }
  e.word = std::string(word);
  if (base) e.base_of = std::string(*base);
  return e;
}

Result<bool> is_known_english_word(Database& db, std::string_view word) {
  if (KV_TRY(has_row(db, kIsWordSql, word))) return true;
  return has_row(db, kIsFormSql, word);
}

Result<std::optional<std::string>> trim_to_known_word(Database& db, std::string_view word) {
  const size_t n = word.size();
  if (n < 5 || !std::all_of(word.begin(), word.end(), [](char c) { return detail::is_ascii_letter(static_cast<unsigned char>(c)); })) return std::nullopt;
  // A whole word is never read as a word cut out of it (their → heir, during → ring): only a
  // fragment, a word the capture clipped, is repaired.
  if (KV_TRY(is_known_english_word(db, word)) || KV_TRY(is_other_known_word(db, word))) return std::nullopt;
  std::vector<std::string_view> candidates{word.substr(0, n - 1)};
  if (n != 5) candidates.push_back(word.substr(0, n - 2));
  candidates.push_back(word.substr(1));
  if (n != 5) candidates.push_back(word.substr(2));
  for (std::string_view c : candidates)
    if (KV_TRY(is_known_english_word(db, c))) return std::string(c);
  return std::nullopt;
}

Result<std::vector<EnglishEntry>> resolve_lemma(Database& db, std::string_view word) {
  std::string_view w = word;
  if (w.size() >= 2 && w.ends_with("'s")) w.remove_suffix(2);

  std::vector<EnglishEntry> list;
  if (auto direct = KV_TRY(read_english_entry(db, w, std::nullopt))) list.push_back(std::move(*direct));

  if (auto lemma = KV_TRY(detail::lemma_of(db, w))) {
    if (auto base = KV_TRY(read_english_entry(db, *lemma, w))) list.push_back(std::move(*base));
  }

  if (list.empty()) {
    for (const std::string& c : suffix_candidates(w)) {
      if (auto base = KV_TRY(read_english_entry(db, c, w))) {
        list.push_back(std::move(*base));
        break;
      }
    }
  }

  if (list.empty()) {
    if (auto known = KV_TRY(trim_to_known_word(db, w))) return resolve_lemma(db, *known);
  }
  // A word written with accents that no headword has (café, naïve) is the word English mostly
  // writes without them.
  if (list.empty()) {
    const std::string folded = common::fold_latin_marks(w);
    if (folded != w) return resolve_lemma(db, folded);
  }
  return list;
}

Result<std::vector<EnglishEntry>> lookup_english_entries(Database& db, std::string_view text) {
  std::vector<EnglishEntry> list = KV_TRY(resolve_lemma(db, text));
  if (!list.empty()) return list;

  // Word by word, for a run of words that is not itself a headword.
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size()) {
      size_t p = pos;
      if (!common::is_white_space(common::decode_utf8(text, p))) break;
      pos = p;
    }
    size_t start = pos;
    while (pos < text.size()) {
      size_t p = pos;
      if (common::is_white_space(common::decode_utf8(text, p))) break;
      pos = p;
    }
    if (pos > start) words.push_back(text.substr(start, pos - start));
  }
  if (words.size() < 2) return list;
  if (words.size() > 8) words.resize(8);
  // The phrases the run holds, also through base forms ("looked up" holds "look up"): the run
  // means them more likely than its words one by one.
  for (std::string_view w : words) {
    const size_t position = common::char_count(text.substr(0, static_cast<size_t>(w.data() - text.data())));
    for (EnglishEntry& e : KV_TRY(find_phrases(db, text, position))) {
      bool seen = std::any_of(list.begin(), list.end(), [&](const EnglishEntry& x) { return x.word == e.word; });
      if (!seen) list.push_back(std::move(e));
    }
  }
  for (std::string_view w : words) {
    std::vector<EnglishEntry> found = KV_TRY(resolve_lemma(db, w));
    for (EnglishEntry& e : found) {
      bool seen = std::any_of(list.begin(), list.end(), [&](const EnglishEntry& x) { return x.word == e.word; });
      if (!seen) list.push_back(std::move(e));
    }
  }
  return list;
}

namespace {

using detail::is_one_of;
using detail::stands_between;

// Words that make the participle or past form after them a verb's: the forms of "have" (its
// contractions as written: I've, hasn't) and the subject pronouns.
bool makes_a_verb_form(std::string_view w) {
  return is_one_of(w, {"have", "has", "had", "having", "'ve", "haven't", "hasn't", "hadn't", "i", "you", "he",
                       "she", "we", "they"}) ||
         w.ends_with("'ve");
}

// Whether a headword's lines give it a verb's sense.
bool has_verb_line(const EnglishEntry& e) {
  return std::any_of(e.translation.begin(), e.translation.end(), [](const std::string& l) { return l.starts_with("v. "); });
}

}  // namespace

void order_by_use(std::string_view text, size_t position, std::vector<EnglishEntry>& entries) {
  if (entries.size() < 2 || entries.front().base_of || has_verb_line(entries.front())) return;
  const std::string& form = entries.front().word;
  auto verb = std::find_if(entries.begin() + 1, entries.end(), [&](const EnglishEntry& e) {
    return e.base_of && *e.base_of == form && !e.translation.empty() && e.translation.front().starts_with("v. ");
  });
  if (verb == entries.end()) return;
  // The words before the pointer's word, nearest first, within its clause.
  const std::u32string chars = common::to_u32(text);
  if (position >= chars.size() || !detail::is_word_char(chars[position])) return;
  size_t at = position;
  while (at > 0 && detail::is_word_char(chars[at - 1])) --at;
  while (at > 0) {
    size_t end = at;
    while (end > 0 && chars[end - 1] == U' ') --end;
    if (end == at || end == 0) return;  // anything but spaces between: another clause or none
    size_t start = end;
    while (start > 0 && detail::is_word_char(chars[start - 1])) --start;
    std::u32string w(chars.substr(start, end - start));
    std::replace(w.begin(), w.end(), U'\u2019', U'\'');
    const std::string before = common::to_lower(common::to_utf8(w));
    if (makes_a_verb_form(before)) {
      std::rotate(entries.begin(), verb, verb + 1);
      return;
    }
    if (!stands_between(before)) return;
    at = start;
  }
}

void attach_graph_ids(std::vector<EnglishEntry>& entries, const graph::IdeaGraph& graph) {
  if (entries.empty()) return;
  for (EnglishEntry& e : entries) {
    auto id = graph.find_english(e.word);
    e.idea = id ? std::optional<std::string>(std::string(*id)) : std::nullopt;
  }
  // An entry without a node of its own shows the node of the base word found for it.
  for (EnglishEntry& e : entries) {
    if (e.idea) continue;
    for (const EnglishEntry& other : entries) {
      if (other.base_of && common::equal_ignoring_ascii_case(*other.base_of, e.word)) {
        e.idea = other.idea;
        break;
      }
    }
  }
}

}  // namespace engine::english
