// English phrase finding: multi-word headwords around a cursor, within its clause, also through
// the base forms of inflected words ("gave up" finds "give up"); a phrasal verb the list allows to
// stand split by a short noun phrase ("turn it off", "cut the dead stems back"), also one whose
// particle takes an object of its own ("talk the manager into it"); the longest featured phrase
// over a shorter one inside it; a phrasal verb that takes no object none before a noun phrase ("went
// on a picnic" is go); and the line a phrase's object calls for first ("turn down the
// heat" 調低 rather than 拒絕), or the line it means with no object ("it really pays off"), or in
// the passive the line its subject calls for ("the offer was turned down" 拒絕).
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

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
// The featured phrasal verbs that may stand split by their object (and whether the particle then
// takes an object of its own), and the line of a phrase that an object word calls for, the empty
// word standing for no object. Both tables are optional: without them nothing is split or
// reordered.
const char* const kSplitSql = "SELECT object_after FROM kivomar_split_phrases WHERE word = ?1";
const char* const kSenseSql = "SELECT line FROM kivomar_phrase_senses WHERE word = ?1 AND object = ?2";
// The kinds of thing a noun names (a language, a device, a substance, a file), by which a phrase's
// object words may call for a line: its object word is then the kind ("@language"). Optional too.
const char* const kKindsSql = "SELECT kind FROM kivomar_noun_kinds WHERE word = ?1 ORDER BY kind";
// The featured phrases used as verbs only without an object. Optional: without it every phrase may
// take one.
const char* const kObjectlessSql = "SELECT 1 FROM kivomar_objectless_phrases WHERE word = ?1";
const char* const kHeadwordSql = "SELECT 1 FROM words WHERE word = ?1";
const char* const kTranslationSql = "SELECT translation FROM words WHERE word = ?1";

constexpr size_t kWordsAround = 5;  // words kept on each side of the cursor word
constexpr size_t kLongest = 6;      // words in the longest phrase tried
constexpr size_t kShortest = 2;
constexpr size_t kMostBetween = 4;  // words between a split phrasal verb and its particle
constexpr size_t kMostModifiers = 2;  // words before the noun of such an object, past its determiner
constexpr size_t kObjectWords = 3;  // words after a phrase read for its object
constexpr size_t kSetPhraseWords = 4;  // words of a set phrase a particle may open ("out of the blue")
constexpr size_t kDegreeWords = 3;  // words of a measure of degree after a particle ("a little bit")

using detail::is_one_of;

// The particles of phrasal verbs.
bool is_particle(std::string_view w) {
  return is_one_of(w, {"up", "down", "out", "off", "on", "in", "into", "onto", "away", "back", "over", "around",
                       "round", "about", "through", "along", "apart", "aside", "together", "forward", "across",
                       "ahead", "by"});
}

// Words that stand for a whole object between a verb and its particle ("turn it off", "pull
// yourself together").
bool is_object_pronoun(std::string_view w) {
  return is_one_of(w, {"it", "him", "her", "them", "me", "us", "you", "this", "that", "these", "those",
                       "something", "everything", "anything", "someone", "somebody", "everyone", "everybody",
                       "myself", "yourself", "himself", "herself", "itself", "ourselves", "yourselves",
                       "themselves"});
}

// Words of quantity that stand for a whole object by themselves ("throw some in", "lay them all
// out").
bool is_quantity_pronoun(std::string_view w) {
  return is_one_of(w, {"some", "all", "both", "one", "any", "more", "half", "several", "none"});
}

// Words that open a short noun phrase ("pick the kids up", "turn your phone off").
bool is_determiner(std::string_view w) {
  return is_one_of(w, {"the", "a", "an", "my", "your", "his", "her", "its", "our", "their", "this", "that",
                       "these", "those", "some"});
}

// Words that count a noun phrase's thing ("turn down all the lights").
bool is_quantifier(std::string_view w) {
  return is_one_of(w, {"all", "both", "any", "each", "every", "more", "most", "much", "many", "few", "several"});
}

// Words that are never the noun of such an object: particles, prepositions, conjunctions,
// auxiliaries, subject pronouns and the adverbs that stand between words.
bool is_no_noun(std::string_view w) {
  return is_determiner(w) || is_particle(w) ||
         is_one_of(w, {"to", "of", "at", "for", "from", "with", "as", "and", "or", "but", "if", "so", "not",
                       "no", "is", "am", "are", "was", "were", "be", "been", "being", "do", "does", "did", "have",
                       "has", "had", "will", "would", "can", "could", "should", "may", "might", "must", "shall",
                       "i", "he", "she", "we", "they", "it", "there", "then", "than", "very", "too", "just",
                       "also", "again", "now", "all", "where", "when", "what", "who", "which", "how", "why"});
}

// Words that may follow the particle of a split phrasal verb: a preposition, a conjunction or an
// adverb starts something new there, while a determiner or a noun would make the particle a
// preposition of its own ("put the book on the table" is no "put on").
bool may_follow_particle(std::string_view w) {
  return is_one_of(w, {"at", "in", "on", "into", "onto", "for", "to", "with", "from", "by", "after", "before",
                       "until", "till", "when", "while", "and", "but", "or", "so", "because", "if", "as",
                       "again", "now", "then", "here", "there", "today", "tonight", "tomorrow", "yesterday",
                       "soon", "later", "please", "first", "right", "too", "quickly", "immediately",
                       "anymore", "already", "yet", "instead", "once", "properly", "completely", "well",
                       "eventually", "last", "online", "slowly", "carefully", "gently", "gradually",
                       "along", "across", "around", "through", "over", "under", "behind", "beside", "near",
                       "against", "toward", "towards", "past", "above", "below", "between", "without", "within",
                       "about", "inside", "outside", "during", "since"});
}

// Nouns of a time ("every morning", "next week").
bool is_time_noun(std::string_view w) {
  return is_one_of(w, {"morning", "afternoon", "evening", "night", "day", "week", "weekend", "month", "year",
                       "hour", "minute", "moment", "time", "summer", "winter", "spring", "autumn", "monday", "tuesday", "wednesday",
                       "thursday", "friday", "saturday", "sunday"});
}

// The forms of "be" that make a passive of the participle after them.
bool is_form_of_be(std::string_view w) {
  return is_one_of(w, {"be", "been", "being", "is", "am", "are", "was", "were", "isn't", "aren't", "wasn't",
                       "weren't"});
}

// Whether a word after `before` is a noun, not a verb: after an article or a possessive ("put your
// hands out" holds no "hand out"), unless it is a verb's -ing form ("your holding me back"). "her"
// and "that" may stand before a verb too ("made her give up").
bool noun_after(std::string_view before, std::string_view w) {
  return is_one_of(before, {"the", "a", "an", "my", "your", "his", "its", "our", "their"}) && !w.ends_with("ing");
}

// Words that make the noun phrase before them the subject of a clause of its own: in "it turned
// out the light was broken" no light is turned out.
bool opens_predicate(std::string_view w) {
  return is_one_of(w, {"is", "are", "was", "were", "has", "have", "had", "will", "would", "can", "could",
                       "should", "must", "may", "might"});
}

// Whether the headword's first line is a verb's; a failing statement counts as no.
bool first_line_is_verb(Database& db, std::string_view word) {
  auto s = db.prepare(kTranslationSql);
  if (!s || !s->bind_all(word)) return false;
  auto row = s->step();
  if (!row || !*row) return false;
  auto text = s->text(0);
  return text && text->starts_with("v. ");
}

// The window words around the cursor with the forms each may take in a phrase (the plain word
// first), and whether a word may be a noun, read from the dictionary once per word.
class Window {
 public:
  Window(Database& db, std::vector<std::vector<std::string>> forms) : alts(std::move(forms)), db_(db) {
    noun_.resize(alts.size());
    bare_verb_.resize(alts.size());
  }

  size_t size() const { return alts.size(); }
  const std::string& plain(size_t j) const { return alts[j].front(); }

  // Whether word j may be (the end of) a noun phrase: a determiner, a pronoun or a word of quantity, a
  // word the dictionary gives a noun's line under any of its forms, or one it does not know (a
  // name). "late", "perfectly" or "finely" are none.
  bool may_be_noun(size_t j) {
    if (!noun_[j]) noun_[j] = read_may_be_noun(j);
    return *noun_[j];
  }

  // Whether what stands from window word `at` on cannot be the object of a split phrasal verb's
  // particle: the end of the window, a word of may_follow_particle, a measure of degree ("turn
  // the music down a bit", "turn it up a notch", "a little more"), or words that can be no noun
  // (an adverb, an adjective standing alone: "set him up perfectly", "the plane took off late"),
  // each followed by one of these or the end. A measure followed by a noun or "of" is a noun phrase
  // after all: "put the cat in a little box".
  bool nothing_for_particle(size_t at) {
    for (size_t steps = 0; steps <= kDegreeWords; ++steps) {
      if (at >= size() || may_follow_particle(plain(at)) || starts_time(at)) return true;
      if (const std::optional<size_t> next = after_measure(at)) {
        return *next >= size() || plain(*next) == "more" || may_follow_particle(plain(*next));
      }
      if (plain(at).empty() || may_be_noun(at)) return false;
      ++at;
    }
    return false;
  }

  // Whether a time of the clause stands at `at` ("every morning", "each day", "this week"): no
  // object of a phrase ("she makes herself up every morning", "the plane took off this morning").
  bool starts_time(size_t at) const {
    return at + 1 < size() && is_one_of(plain(at), {"every", "each", "this", "next", "last"}) &&
           is_time_noun(plain(at + 1));
  }

  // Whether a time stands at `at`: one of starts_time, or a determiner and at most two modifiers
  // before a noun of a time ("the next day", "the whole night", "that evening").
  bool opens_time(size_t at) const {
    if (starts_time(at)) return true;
    if (at >= size() || !is_determiner(plain(at))) return false;
    for (size_t j = at + 1; j < size() && j <= at + kMostModifiers + 1; ++j) {
      if (std::any_of(alts[j].begin(), alts[j].end(), [](const std::string& w) { return is_time_noun(w); })) return true;
      if (plain(j).empty() || is_no_noun(plain(j))) return false;
    }
    return false;
  }

  // The subject of a passive whose participle is word j, where the window holds it ("the offer was
  // turned down", "her suggestion seems to have been turned down"): the nearest word before the
  // form of "be" before the participle (an adverb between or none: "was not turned down") that is a
  // pronoun or may be a noun, past words that can be no noun and verbs ("seems"). None where the
  // participle follows no form of "be", or is no participle (an -ing or -s form, a word that is no
  // form of another).
  std::optional<size_t> passive_subject(size_t j) {
    const std::string& w = plain(j);
    if (alts[j].size() < 2 || w.ends_with("ing") || w.ends_with('s')) return std::nullopt;
    size_t be = j;
    while (be > 0 && detail::stands_between(plain(be - 1))) --be;
    if (be == 0 || !is_form_of_be(plain(be - 1))) return std::nullopt;
    for (size_t b = be - 1; b > 0; --b) {
      const std::string& before = plain(b - 1);
      if (before.empty()) return std::nullopt;
      if (is_object_pronoun(before) || (!is_no_noun(before) && may_be_noun(b - 1))) return b - 1;
    }
    return std::nullopt;
  }

  // Whether word j is a verb as the dictionary gives it, uninflected: its own headword's first line
  // is a verb's and the forms table makes it no other word's form ("know", "go"; not "school",
  // "saw").
  bool is_bare_verb(size_t j) {
    if (alts[j].size() != 1 || plain(j).empty()) return false;
    if (!bare_verb_[j]) bare_verb_[j] = first_line_is_verb(db_, plain(j));
    return *bare_verb_[j];
  }

  std::vector<std::vector<std::string>> alts;

 private:
  // The word after a measure of degree standing at `at` ("a bit", "a little bit", "a notch").
  std::optional<size_t> after_measure(size_t at) const {
    if (plain(at) != "a" || at + 1 >= size()) return std::nullopt;
    size_t measure = at + 1;
    if (plain(measure) == "little" && measure + 1 < size() && plain(measure + 1) == "bit") ++measure;
    if (!is_one_of(plain(measure), {"bit", "little", "lot", "tad", "notch"})) return std::nullopt;
    return measure + 1;
  }

  bool read_may_be_noun(size_t j) {
    const std::string& w = plain(j);
    if (is_determiner(w) || is_object_pronoun(w) || is_quantity_pronoun(w)) return true;
    bool known = false;
    for (const std::string& form : alts[j]) {
      auto s = db_.prepare(kTranslationSql);
      if (!s || !s->bind_all(form)) return true;
      auto row = s->step();
      if (!row) return true;
      if (!*row) continue;
      known = true;
      auto text = s->text(0);
      if (!text) return true;
      for (const std::string& line : split_lines(*text)) {
        if (line.starts_with("n. ")) return true;
      }
    }
    return !known;
  }

  Database& db_;
  std::vector<std::optional<bool>> noun_, bare_verb_;
};

using detail::is_latin_letter;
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
  while (b < e && !is_latin_letter(span[b])) ++b;
  while (e > b && !is_latin_letter(span[e - 1])) --e;
  std::u32string t(span.substr(b, e - b));
  std::replace(t.begin(), t.end(), U'\u2019', U'\'');
  return common::to_lower(common::to_utf8(t));
}

// Whether a one-column lookup of the phrase list's tables yields a row; a failing statement (no
// such table) counts as no.
bool listed(Database& db, const char* sql, std::string_view phrase) {
  auto s = db.prepare(sql);
  if (!s || !s->bind_all(phrase)) return false;
  auto row = s->step();
  return row && *row;
}

// Whether the list lets the phrasal verb stand split, and whether its particle then takes an object
// of its own ("walk me through the form"); a failing statement (no such table) counts as no.
std::optional<bool> split_phrase(Database& db, std::string_view phrase) {
  auto s = db.prepare(kSplitSql);
  if (!s || !s->bind_all(phrase)) return std::nullopt;
  auto row = s->step();
  if (!row || !*row) return std::nullopt;
  auto object_after = s->int64(0);
  return object_after && *object_after != 0;
}

// The line of the phrase's translation that an object word calls for, if the list names one; a
// failing statement counts as none.
std::optional<size_t> line_for_object(Database& db, std::string_view phrase, std::string_view object) {
  auto s = db.prepare(kSenseSql);
  if (!s || !s->bind_all(phrase, object)) return std::nullopt;
  auto row = s->step();
  if (!row || !*row) return std::nullopt;
  auto line = s->int64(0);
  if (!line || *line < 0) return std::nullopt;
  return static_cast<size_t>(*line);
}

// The forms a window word may take in a phrase: itself, then its base form, or a known word
// inside it and that word's base form; a word with accents also its spelling without them ("café
// au lait" is the headword "cafe au lait").
Result<std::vector<std::string>> alternatives(Database& db, std::string w) {
  std::vector<std::string> alts{w};
  if (w.empty()) return alts;
  if (std::string folded = common::fold_latin_marks(w); folded != w) {
    alts.push_back(std::move(folded));
    return alts;
  }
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

// A phrase found: its entry and the window words it spans, first to last.
struct Found {
  EnglishEntry entry;
  size_t first, last;
  size_t words;  // words of the phrase itself (a split phrase spans more)
};

// Particles that may name a side or a part of a thing after a determiner ("the back panel", "the
// off switch").
bool is_particle_modifier(std::string_view w) {
  return is_one_of(w, {"back", "up", "down", "off", "on", "in", "out"});
}

// Whether the words between a verb and its particle make a short object: a pronoun (also a word of
// quantity, "throw some in", and a pronoun with "all" or "both", "lay them all out"), or a short
// noun phrase of a determiner, at most two modifiers and a noun, the determiner and the modifiers
// optional, "all" or "both" before the determiner ("turn it off", "follow things through", "cut
// the dead stems back", "lay all the pieces out"). After a determiner a modifier may be a particle
// ("put the back panel on"). A pronoun, any other particle, a preposition, a conjunction or a verb
// of being inside it ends it: what stands there is a clause or a preposition's object, not the
// verb's.
bool is_short_object(const std::vector<std::vector<std::string>>& alts, size_t from, size_t to) {
  const std::string& a = alts[from].front();
  if (to - from == 1) return !a.empty() && (is_object_pronoun(a) || is_quantity_pronoun(a) || !is_no_noun(a));
  if (to - from == 2 && is_object_pronoun(a) && is_one_of(alts[from + 1].front(), {"all", "both"})) return true;
  size_t start = from;
  if (is_one_of(a, {"all", "both"}) && to - from >= 3 && is_determiner(alts[from + 1].front())) ++start;
  const bool determined = is_determiner(alts[start].front());
  if (determined) ++start;
  const size_t words = to - start;
  if (words < 1 || words > kMostModifiers + 1) return false;
  for (size_t j = start; j < to; ++j) {
    const std::string& w = alts[j].front();
    const bool part_named = determined && j + 1 < to && is_particle_modifier(w);
    if (w.empty() || (is_no_noun(w) && !part_named) || is_object_pronoun(w)) return false;
  }
  return true;
}

// The kinds of thing the list names that a noun belongs to ("french" is a "@language"); a failing
// statement (no such table) counts as none.
std::vector<std::string> kinds_of(Database& db, std::string_view noun) {
  std::vector<std::string> kinds;
  auto s = db.prepare(kKindsSql);
  if (!s || !s->bind_all(noun)) return kinds;
  while (true) {
    auto row = s->step();
    if (!row || !*row) break;
    auto kind = s->text(0);
    if (kind) kinds.push_back(std::move(*kind));
  }
  return kinds;
}

// The line of the phrase that a window word calls for as its object, through any of its forms:
// the word itself first, then the kind of thing it names ("picked up French": a language, 學會).
std::optional<size_t> line_for_word(Database& db, std::string_view phrase, const std::vector<std::string>& forms) {
  for (const std::string& w : forms) {
    if (w.empty()) continue;
    if (auto line = line_for_object(db, phrase, w)) return line;
  }
  for (const std::string& w : forms) {
    if (w.empty()) continue;
    for (const std::string& kind : kinds_of(db, w)) {
      if (auto line = line_for_object(db, phrase, kind)) return line;
    }
  }
  return std::nullopt;
}

// Whether the plain words from window word `at` on begin a headword of three or four words, or of
// two whose second is a word of content ("on foot", "in time"; not "out of", "over there"); a
// failing statement counts as no. A particle before a determiner opens none: there it reads as the
// preposition of a noun phrase, which the phrasal verb's sense holds ("went down the stairs") or
// takes as its object ("passed on the job to him").
bool opens_set_phrase(Database& db, const std::vector<std::vector<std::string>>& alts, size_t at) {
  std::string text = alts[at].front();
  for (size_t j = at + 1; j < alts.size() && j < at + kSetPhraseWords; ++j) {
    const std::string& w = alts[j].front();
    if (w.empty() || (j == at + 1 && is_determiner(w))) break;
    text += ' ';
    text += w;
    if (j == at + 1 && (is_no_noun(w) || is_one_of(w, {"here", "there"}))) continue;
    if (listed(db, kHeadwordSql, text)) return true;
  }
  return false;
}

}  // namespace

Result<std::vector<EnglishEntry>> find_phrases(Database& db, std::string_view text, size_t position) {
  std::vector<EnglishEntry> result;
  const std::u32string chars = common::to_u32(text);
  if (position >= chars.size() || !is_word_char(chars[position])) return result;

  // Word spans of the cursor's clause: up to the cursor word and five words after it, and one more
  // that no run reaches, telling whether a split phrase's particle ends the clause there, and the
  // few words of a measure of degree that may stand between the particle and that end ("a bit").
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
      if (k && spans.size() > *k + kLongest + kDegreeWords) break;
      continue;
    }
    if (is_break_char(c)) {
      if (k) break;
      spans.clear();
    }
    ++i;
  }
  if (!k) return result;

  const size_t first = *k >= kWordsAround ? *k - kWordsAround : 0;
  const std::vector<Span> window(spans.begin() + static_cast<ptrdiff_t>(first), spans.end());
  const size_t p = *k - first;

  std::vector<std::vector<std::string>> forms;
  forms.reserve(window.size());
  for (const Span& sp : window) {
    std::string w = plain_word(std::u32string_view(chars).substr(sp.start, sp.end - sp.start));
    forms.push_back(KV_TRY(alternatives(db, std::move(w))));
  }
  Window win(db, std::move(forms));
  const std::vector<std::vector<std::string>>& alts = win.alts;

  std::vector<Found> found;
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
      // A verb and a particle after an article or a possessive are a noun and a word after it.
      if (n == kShortest && s > 0 && noun_after(alts[s - 1].front(), alts[s].front()) &&
          is_particle(alts[s + 1].front())) {
        continue;
      }
      // The first headword the run makes; where that is an inflected form that is a headword of
      // its own ("turned on" adj., "looking for"), a featured phrase of its base words that the run
      // also makes ("turn on", "look for") is found beside it.
      bool any = false;
      for (size_t c = 0; c < combinations; ++c) {
        // Mixed radix: the first word's alternatives vary fastest.
        std::string phrase;
        size_t rest = c;
        for (size_t j = s; j < s + n; ++j) {
          if (j > s) phrase += ' ';
          phrase += alts[j][rest % alts[j].size()];
          rest /= alts[j].size();
        }
        if (tried.contains(phrase)) continue;
        // Past the first headword only a featured phrase is looked for; other texts stay untried.
        if (any && !listed(db, kFeaturedSql, phrase)) continue;
        tried.insert(phrase);
        auto entry = KV_TRY(read_english_entry(db, phrase, std::nullopt));
        if (!entry) continue;
        entry->phrase = true;
        entry->featured = any || listed(db, kFeaturedSql, phrase);
        const bool featured = entry->featured;
        found.push_back({std::move(*entry), s, s + n - 1, n});
        if (featured) break;
        any = true;
      }
    }
  }

  // A phrasal verb split by a short object, with the cursor on the verb or on the particle: only
  // phrases the list allows to split, and only where the particle ends the clause or is followed
  // by what cannot be its object ("turn it off", "pick the kids up at six", "turn the music down a
  // bit"), unless the list gives the particle an object of its own ("talked the manager into a
  // refund").
  for (size_t between = 1; between <= kMostBetween; ++between) {
    for (size_t verb : {p, p >= between + 1 ? p - between - 1 : window.size()}) {
      const size_t particle = verb + between + 1;
      if (particle >= window.size()) continue;
      if (alts[verb].front().empty() || !is_short_object(alts, verb + 1, particle)) continue;
      if (verb > 0 && noun_after(alts[verb - 1].front(), alts[verb].front())) continue;
      const std::string& part = alts[particle].front();
      if (part.empty()) continue;
      const bool ends = win.nothing_for_particle(particle + 1);
      for (const std::string& v : alts[verb]) {
        const std::string phrase = v + ' ' + part;
        const bool seen = std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.entry.word == phrase; });
        if (seen) continue;
        const std::optional<bool> object_after = split_phrase(db, phrase);
        if (!object_after || (!ends && !*object_after) || !listed(db, kFeaturedSql, phrase)) continue;
        auto entry = KV_TRY(read_english_entry(db, phrase, std::nullopt));
        if (!entry) continue;
        entry->phrase = true;
        entry->featured = true;
        found.push_back({std::move(*entry), verb, particle, 2});
        break;
      }
    }
  }

  // A particle that opens a set phrase of its own is no particle of the verb before it: "came out of
  // the blue", "went on foot", "came in time", "kept walking up and down" are the plain verb. Such a
  // phrasal verb follows the word. A particle and a preposition ("out of", "up to") open none.
  for (Found& f : found) {
    if (f.words != kShortest || !f.entry.featured || !is_particle(alts[f.last].front())) continue;
    f.entry.featured = !opens_set_phrase(db, alts, f.last);
  }

  // A phrasal verb that takes no object is no phrase before a noun phrase: that makes its particle
  // the noun phrase's preposition ("went on a picnic" is go, not go on 繼續; "stayed on the beach",
  // "lay down your coat"). A time is no such noun phrase ("came back the next day" keeps come back).
  for (Found& f : found) {
    if (f.words != kShortest || f.last != f.first + 1 || !f.entry.featured) continue;
    if (!is_particle(alts[f.last].front()) || !listed(db, kObjectlessSql, f.entry.word)) continue;
    const size_t after = f.last + 1;
    if (after < win.size() && is_determiner(alts[after].front()) && !win.opens_time(after)) f.entry.featured = false;
  }

  // A verb's phrase that ends in "to" before a bare verb is no phrase there: that "to" marks the
  // verb's infinitive ("I got to get out of here", "I've got to go back" hold no "get to" 到達, "came
  // up to see me" no "come up to"). A phrase of an auxiliary ("have to", "used to") takes that verb.
  for (Found& f : found) {
    if (!f.entry.featured || alts[f.last].front() != "to" || f.last + 1 >= win.size()) continue;
    if (f.entry.translation.empty() || !f.entry.translation.front().starts_with("v. ")) continue;
    if (win.is_bare_verb(f.last + 1)) f.entry.featured = false;
  }

  // The longest featured phrase wins over a featured phrase inside it: "get in touch" makes "get
  // in" one of the other phrases.
  for (Found& f : found) {
    if (!f.entry.featured) continue;
    f.entry.featured = !std::any_of(found.begin(), found.end(), [&](const Found& g) {
      return &g != &f && g.entry.featured && g.words > f.words && g.first <= f.first && f.last <= g.last;
    });
  }

  // The line the phrase's object calls for leads: the words between a split phrase's verb and
  // particle, else the noun phrase right after the phrase (its determiners, then its words up to
  // the first that can be no part of it). A pronoun after a phrase is no object of it, since a
  // pronoun object stands between verb and particle ("look him up"): "she looked up and saw him"
  // is no visit, nor "pick up what you need" a lift. A phrase standing together with nothing
  // after it in its clause, or only what cannot be its object, has none: the line it means then
  // leads where the list names one ("it really pays off" 有回報, not 付清). A noun phrase after the
  // phrase that a verb follows is the subject of a clause, not the phrase's object; nor is a time
  // after it where the phrase has a line of its own alone ("took off this morning" 起飛), while a
  // time may call for the line of a phrase that has none ("sat up all night" 熬夜). In the passive
  // the phrase's object stands before it as the subject: "the offer was turned down" 拒絕.
  for (Found& f : found) {
    auto& lines = f.entry.translation;
    if (lines.size() < 2) continue;
    const bool split = f.last - f.first + 1 > f.words;
    const size_t from = split ? f.first + 1 : f.last + 1;
    const size_t to = split ? f.last : std::min(window.size(), f.last + 1 + kObjectWords);
    std::optional<size_t> line;
    if (!split) {
      if (const std::optional<size_t> subject = win.passive_subject(f.first)) {
        line = line_for_word(db, f.entry.word, alts[*subject]);
      }
    }
    const bool passive_line = line.has_value();
    size_t object = from;
    const bool means_alone = !split && line_for_object(db, f.entry.word, "");
    for (size_t j = from; j < to && !line; ++j) {
      object = j;
      const std::string& plain = alts[j].front();
      if (!split && !is_determiner(plain) && is_object_pronoun(plain)) break;
      if (means_alone && win.starts_time(j)) break;
      line = line_for_word(db, f.entry.word, alts[j]);
      if (!split && !line && !is_determiner(plain) && !is_quantifier(plain) && is_no_noun(plain)) break;
    }
    if (line && !split && !passive_line) {
      size_t end = object + 1;
      while (end < window.size() && !alts[end].front().empty() && !is_no_noun(alts[end].front())) ++end;
      if (end < window.size() && opens_predicate(alts[end].front())) line.reset();
    }
    if (!line && !split && win.nothing_for_particle(f.last + 1)) {
      line = line_for_object(db, f.entry.word, "");
    }
    if (line && *line < lines.size()) std::rotate(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(*line),
                                                  lines.begin() + static_cast<ptrdiff_t>(*line) + 1);
  }

  result.reserve(found.size());
  for (Found& f : found) result.push_back(std::move(f.entry));
  return result;
}

}  // namespace engine::english
