// Sentence breakdowns and the gloss routines shared with the search box and the MCP server.
#include "present/sentence.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "counted.h"
#include "engine/english/entry.h"
#include "engine/graph/idea_graph.h"
#include "engine/ja/evidence.h"
#include "engine/ja/furigana.h"
#include "engine/ja/kanji.h"
#include "engine/ja/lookup.h"
#include "engine/ja/meta.h"
#include "engine/ja/normalize.h"
#include "engine/ja/sentence.h"
#include "present/json.h"
#include "present/record.h"
#include "present/text.h"

namespace present::sentence {

using common::Json;
using engine::ja::TermEntry;

namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kSuru = "する";

// One row of the function-word notes: the forms it covers, the detail it needs (empty: any
// detail) and the note. Rows are tried in order, so a row for one detail comes before the row of
// the same form for any other detail.
struct NoteRow {
  std::array<std::string_view, 3> bases;
  std::string_view detail;
  std::string_view note;
};

constexpr NoteRow kNotes[] = {
    {{"が"}, "接続助詞", "連接句子：「但是…」"},
    {{"が"}, "", "標示主語，或喜好、能力的對象"},
    {{"は"}, "", "提示主題：「…呢／至於…」"},
    {{"を"}, "", "標示動作的對象（受詞）"},
    {{"に"}, "", "時間、地點、對象、目的"},
    {{"で"}, "接続助詞", "て形：連接動作、原因"},
    {{"で"}, "", "動作的地點、手段、原因"},
    {{"て"}, "接続助詞", "て形：連接動作、原因"},
    {{"と"}, "格助詞", "「和…」，或引用（〜と言う）"},
    {{"と"}, "", "「和…」；「一…就…」"},
    {{"へ"}, "", "方向：「往…」"},
    {{"から"}, "接続助詞", "原因：「因為…」"},
    {{"から"}, "", "起點：「從…」"},
    {{"まで"}, "", "終點：「到…為止」"},
    {{"より"}, "", "比較：「比…」；起點"},
    {{"の"}, "終助詞", "句末：說明、疑問"},
    {{"の"}, "", "「…的」；把句子名詞化"},
    {{"も"}, "", "「也／都」"},
    {{"や"}, "", "舉例：「…和…等」"},
    {{"か"}, "", "疑問；「或」"},
    {{"ね"}, "", "語氣：徵求同意、感嘆"},
    {{"よ"}, "", "語氣：告知、提醒"},
    {{"な"}, "終助詞", "語氣：禁止，或自言自語的感嘆"},
    {{"ぞ", "ぜ"}, "", "語氣：強調（男性口吻）"},
    {{"わ"}, "", "語氣：輕微強調"},
    {{"ば"}, "", "假設：「如果…就…」"},
    {{"し"}, "接続助詞", "列舉理由：「而且…」"},
    {{"けど", "けれど", "けれども"}, "", "「但是…」"},
    {{"のに"}, "", "「明明…卻…」"},
    {{"ので"}, "", "原因：「因為…」"},
    {{"ながら"}, "", "「一邊…一邊…」"},
    {{"たり", "だり"}, "", "列舉動作：「又…又…」"},
    {{"って"}, "", "（口語）引用、提起話題"},
    {{"ばかり"}, "", "「光是…；剛…」"},
    {{"だけ"}, "", "限定：「只…」"},
    {{"しか"}, "", "「只…」（後接否定）"},
    {{"かも"}, "", "推測：「也許…」（〜かもしれない）"},
    {{"について"}, "", "「關於…」"},
    {{"など"}, "", "「…等等」"},
    {{"でも"}, "", "「即使…；…之類的」"},
    {{"こそ"}, "", "強調：「正是…」"},
    {{"さえ"}, "", "「連…都…」"},
    {{"ほど"}, "", "程度：「…的程度；越…越…」"},
    {{"くらい", "ぐらい"}, "", "大約、程度"},
    {{"だ", "です"}, "", "斷定：「是…」"},
    {{"ます"}, "", "禮貌語"},
    {{"た"}, "", "過去、完成"},
    {{"ない", "ぬ", "ん"}, "", "否定"},
    {{"う", "よう"}, "", "意向：「…吧」"},
    {{"たい"}, "", "願望：「想…」"},
    {{"べし"}, "", "「應該…」"},
    {{"らしい"}, "", "推測：「好像…」"},
    {{"みたい"}, "", "「好像…」"},
    {{"そう"}, "", "樣態「看起來…」或傳聞「聽說…」"},
};

constexpr std::array<std::string_view, 62> kEnglishFunctionWords = {
    "a",    "an",    "the",  "of",    "to",    "in",    "on",   "at",    "by",   "for",   "from",
    "with", "as",    "and",  "or",    "but",   "if",    "so",   "not",   "no",   "is",    "am",
    "are",  "was",   "were", "be",    "been",  "being", "do",   "does",  "did",  "have",  "has",
    "had",  "will",  "would", "can",  "could", "i",     "you",  "he",    "she",  "it",    "we",
    "they", "me",    "him",  "her",   "us",    "them",  "my",   "your",  "his",  "its",   "our",
    "their", "this", "that", "these", "those", "there", "s"};

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Whether a part of a gloss reads as a meaning: no kana and no sentence ending.
bool is_meaning_part(std::string_view part) {
  for (char32_t c : common::Chars(part)) {
    if (c >= 0x3041 && c <= 0x30FF) return false;
  }
  for (std::string_view end : {"!", "?", "。", "！", "？"}) {
    if (part.ends_with(end)) return false;
  }
  return true;
}

// The gloss split at "；" and ";", pieces trimmed, empty pieces dropped.
std::vector<std::string> gloss_parts(std::string_view gloss) {
  std::vector<std::string> parts;
  std::string piece;
  auto flush = [&] {
    std::string_view t = common::trim_whitespace(piece);
    if (!t.empty()) parts.emplace_back(t);
    piece.clear();
  };
  for (char32_t c : common::Chars(gloss)) {
    if (c == U'；' || c == U';') {
      flush();
    } else {
      common::append_utf8(piece, c);
    }
  }
  flush();
  return parts;
}

// Among the entries `usable` accepts, the first meeting the first rule that any of them meets: its
// position.
template <class Usable>
std::optional<size_t> pick_entry(const std::vector<TermEntry>& entries, std::string_view word,
                                 std::string_view reading, Usable&& usable) {
  auto first = [&](auto rule) -> std::optional<size_t> {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (usable(entries[i]) && rule(entries[i])) return i;
    }
    return std::nullopt;
  };
  if (auto i = first([&](const TermEntry& e) {
        return e.expression == word && (reading.empty() || e.reading == reading);
      })) {
    return i;
  }
  if (auto i = first([&](const TermEntry& e) { return e.expression == word || e.reading == word; })) return i;
  return first([&](const TermEntry& e) { return e.source_text == word; });
}

bool any_entry(const TermEntry&) { return true; }

// The entry of the stem of a word in する that has none of its own (勉強する: 勉強).
std::optional<TermEntry> suru_stem_entry(const engine::Engine& engine, std::string_view word) {
  if (word.size() <= kSuru.size() || !word.ends_with(kSuru)) return std::nullopt;
  const std::string_view stem = word.substr(0, word.size() - kSuru.size());
  if (auto found = engine.lookup_terms(stem)) {
    for (TermEntry& e : found->entries) {
      if (e.expression == stem) return std::move(e);
    }
  }
  return std::nullopt;
}

// The parts of speech of particles, interjections and conjunctions, by EDICT's codes and by the
// names the shipped EDICT archive gives them.
constexpr std::string_view kParticleTags[] = {"prt", "助詞"};
constexpr std::string_view kInterjectionTags[] = {"int", "感嘆詞"};
constexpr std::string_view kConjunctionTags[] = {"conj", "接續詞"};

template <size_t N>
bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Whether an entry's part of speech can be that of a sentence word labelled `pos` (名詞, 動詞,
// 感嘆詞 …): an interjection or a conjunction is an entry tagged so; a noun, a verb, an adjective or
// an adverb is not an entry whose every part of speech is a particle's, an interjection's or a
// conjunction's (ほう "oh" for the noun of 大きいほうがいい, もの "because" for the noun of
// 遊んだものだ). An entry without part-of-speech tags fits any word.
bool part_of_speech_fits(const TermEntry& entry, std::string_view pos) {
  if (pos == "填充詞" || pos == "其他") return true;
  bool tagged = false;
  for (const engine::ja::Definition& d : entry.definitions) {
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category != "partOfSpeech") continue;
      tagged = true;
      const bool fits = pos == "感嘆詞"   ? is_one_of(t.name, kInterjectionTags)
                        : pos == "接續詞" ? is_one_of(t.name, kConjunctionTags)
                                          : !is_one_of(t.name, kParticleTags) && !is_one_of(t.name, kInterjectionTags) &&
                                                !is_one_of(t.name, kConjunctionTags);
      if (fits) return true;
    }
  }
  return !tagged;
}

// The markers in brackets before a sense's gloss ("(前綴) this; present": 前綴), which the shipped
// EDICT archive writes for a later sense whose tags differ from the first sense's, in Chinese (or
// codes, comma separated, where another archive keeps them); none for a sense without.
std::vector<std::string_view> sense_markers(std::string_view gloss) {
  std::vector<std::string_view> markers;
  const size_t close = gloss.find(')');
  if (!gloss.starts_with("(") || close == std::string_view::npos) return markers;
  std::string_view rest = gloss.substr(1, close - 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const size_t ideographic = rest.find("、");
    const size_t end = std::min(comma, ideographic);
    markers.push_back(common::trim_whitespace(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + (end == comma ? 1 : std::string_view("、").size()));
  }
  return markers;
}

// A sense's gloss without its markers.
std::string_view without_markers(std::string_view gloss) {
  const size_t close = gloss.find(')');
  if (!gloss.starts_with("(") || close == std::string_view::npos) return gloss;
  return common::trim_whitespace(gloss.substr(close + 1));
}

// Parts of speech by the names the shipped EDICT archive gives EDICT's codes, and by the codes.
constexpr std::string_view kPrefixNames[] = {"前綴", "名詞前綴", "pref", "n-pref"};
constexpr std::string_view kSuffixNames[] = {"後綴", "名詞後綴", "量詞", "suf", "n-suf", "ctr"};
constexpr std::string_view kCounterNames[] = {"量詞", "ctr"};
constexpr std::string_view kNounNames[] = {"名詞", "副詞性名詞", "時間名詞", "代名詞", "名詞後綴", "數詞",
                                           "n", "n-adv", "n-t", "pn", "n-suf", "num"};
// Every other part of speech a sense's markers may name: a sense that names one has that part of
// speech rather than its definition's.
constexpr std::string_view kOtherPartNames[] = {
    "助詞", "感嘆詞", "接續詞", "助動詞", "助動詞類", "補助形容詞", "副詞", "と副詞", "連體詞", "連體修飾", "い形容詞",
    "な形容詞", "の形容詞", "たる形容詞", "詞組", "繫詞", "專有名詞", "未分類", "prt", "int", "conj", "aux-v", "aux",
    "aux-adj", "adv", "adv-to", "adj-pn", "adj-f", "adj-i", "adj-na", "adj-no", "adj-t", "exp", "cop"};

template <size_t N>
bool any_named(std::span<const std::string_view> names, const std::string_view (&set)[N]) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return is_one_of(n, set); });
}

// The word classes whose senses the analyser's part of speech chooses among: a prefix (本 of 本製品:
// "this", not "book"), a noun suffix (〜的), a dependent noun (もん of 負けるもんか). An interjection
// takes its interjection senses (ねえ "hey", not the slang ない "nonexistent"). A counter's senses
// (`counter_senses`) are those of a counter, or of nothing but a suffix (台: "counter for machines",
// not "stand", which EDICT also marks a suffix).
enum class WordClass { Other, Prefix, Suffix, DependentNoun, Interjection, Counter };

WordClass word_class(const engine::ja::SentenceWord& word) {
  if (word.pos == "接頭詞") return WordClass::Prefix;
  if (word.pos == "接尾詞") return WordClass::Suffix;
  if (word.pos == "名詞" && word.detail == "非自立") return WordClass::DependentNoun;
  if (word.pos == "感嘆詞") return WordClass::Interjection;
  return WordClass::Other;
}

bool is_chinese_definition(const engine::ja::Definition& d) {
  return std::any_of(d.tags.begin(), d.tags.end(), [](const engine::ja::TagInfo& t) { return t.name == "中文"; });
}

// Whether a sense (its gloss, in a definition) belongs to a class: by its markers where they name a
// part of speech, else by its definition's parts of speech.
bool sense_fits(const engine::ja::Definition& d, std::string_view gloss, WordClass cls) {
  std::vector<std::string_view> names = sense_markers(gloss);
  const bool own = any_named(names, kPrefixNames) || any_named(names, kSuffixNames) || any_named(names, kNounNames) ||
                   any_named(names, kOtherPartNames);
  if (!own) {
    names.clear();
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category == "partOfSpeech") names.push_back(t.name);
    }
  }
  switch (cls) {
    case WordClass::Prefix: return any_named(names, kPrefixNames);
    case WordClass::Suffix: return any_named(names, kSuffixNames);
    case WordClass::Counter: {
      // A counter's sense, or a sense of nothing but a suffix (日: "day of month", beside "counter
      // for days"); not one of a noun that is a suffix too (台: "stand").
      const auto part = [](std::string_view n) {
        return is_one_of(n, kPrefixNames) || is_one_of(n, kSuffixNames) || is_one_of(n, kNounNames) ||
               is_one_of(n, kOtherPartNames);
      };
      const bool parts = std::any_of(names.begin(), names.end(), part);
      return any_named(names, kCounterNames) ||
             (parts && std::all_of(names.begin(), names.end(),
                                   [&](std::string_view n) { return !part(n) || is_one_of(n, kSuffixNames); }));
    }
    case WordClass::DependentNoun: return any_named(names, kNounNames);
    case WordClass::Interjection: return any_named(names, kInterjectionTags);
    case WordClass::Other: return true;
  }
  return true;
}

// Calls `f` on each sense (definition and gloss) of an entry's definitions other than its Chinese
// line, in order.
template <class F>
void for_each_sense(const TermEntry& entry, F&& f) {
  for (const engine::ja::Definition& d : entry.definitions) {
    if (is_chinese_definition(d) || !d.glossary.is_array()) continue;
    for (const common::Json& g : d.glossary) {
      if (g.is_string()) f(d, std::string_view(g.get_ref<const std::string&>()));
    }
  }
}

bool has_sense_of(const TermEntry& entry, WordClass cls) {
  bool found = false;
  for_each_sense(entry, [&](const engine::ja::Definition& d, std::string_view g) { found = found || sense_fits(d, g, cls); });
  return found;
}

// The entry as the gloss of a word of a class reads it: its senses of the word's class alone,
// without their markers (ご, a prefix: not its "honorific suffix"), after the Chinese line where
// the first sense is of that class, else without it, since it translates the first sense (本's
// "book" for the prefix of 本製品); where the sense a dependent noun takes is one EDICT marks as
// usually written in kana (物 read もん: "thing", and "used to emphasize emotion"), the first meaning
// and those senses, after the Chinese line. An entry without such senses as it is.
TermEntry glossed_as(const TermEntry& entry, WordClass cls, bool kana_senses) {
  if (cls == WordClass::Other) return entry;
  std::optional<bool> first_fits;
  std::vector<std::string> senses;
  for_each_sense(entry, [&](const engine::ja::Definition& d, std::string_view g) {
    const bool fits = sense_fits(d, g, cls);
    if (!first_fits) first_fits = fits;
    const std::vector<std::string_view> markers = sense_markers(g);
    const bool kana = kana_senses && std::any_of(markers.begin(), markers.end(), [](std::string_view m) {
      return m == "常寫假名" || m == "uk";
    });
    if (kana_senses && senses.empty()) {
      // The first meaning of the first sense, then the senses of the grammatical use.
      const std::string_view first = without_markers(g);
      senses.emplace_back(first.substr(0, first.find(';')));
    } else if (kana_senses ? kana : fits) {
      senses.emplace_back(without_markers(g));
    }
  });
  if (senses.empty()) return entry;
  TermEntry out = entry;
  out.definitions.clear();
  // A Chinese line that marks itself a counter's (杯（量詞）；酒杯) translates the counter's sense too.
  const auto counter_line = [&](const engine::ja::Definition& d) {
    return cls == WordClass::Suffix && d.glossary.is_array() && !d.glossary.empty() && d.glossary[0].is_string() &&
           d.glossary[0].get_ref<const std::string&>().find("量詞") != std::string::npos;
  };
  for (const engine::ja::Definition& d : entry.definitions) {
    if (is_chinese_definition(d) && (kana_senses || first_fits.value_or(true) || counter_line(d))) {
      out.definitions.push_back(d);
    }
  }
  engine::ja::Definition senses_only;
  senses_only.glossary = common::Json::array();
  for (std::string& g : senses) senses_only.glossary.push_back(std::move(g));
  out.definitions.push_back(std::move(senses_only));
  return out;
}

bool is_word_joiner(char32_t c) { return c == U'\'' || c == U'’' || c == U'-'; }

std::string chars_text(const std::u32string& chars, size_t from, size_t to) {
  return common::to_utf8(std::u32string_view(chars).substr(from, to - from));
}

// The English entries of a word as the breakdown looks it up; a failure counts as none.
std::vector<engine::english::EnglishEntry> english_entries(const engine::Engine& engine, std::string_view key) {
  auto found = engine.lookup_english(key);
  if (!found) return {};
  return std::move(*found);
}

// The gloss of an English word: its translations without the bracketed grammar lines (all of them
// when every line is bracketed), the first two, each clipped, one per line.
std::string english_word_gloss(const std::vector<std::string>& translation) {
  std::vector<std::string> chosen;
  for (const std::string& t : translation) {
    if (t.empty() || t[0] != '[') chosen.push_back(t);
  }
  if (chosen.empty()) chosen = translation;
  if (chosen.size() > 2) chosen.resize(2);
  for (std::string& t : chosen) t = clip_gloss(t);
  return join(chosen, "\n");
}

}  // namespace

std::string clip_gloss(std::string_view text) { return common::cut_chars(text, kGlossClip); }

bool is_suffix_part(std::string_view name) { return is_one_of(name, kSuffixNames); }

std::optional<engine::ja::Definition> chinese_line(const TermEntry& entry) {
  for (const engine::ja::Definition& d : entry.definitions) {
    if (is_chinese_definition(d)) return d;
  }
  return std::nullopt;
}

TermEntry counter_senses(const TermEntry& entry) {
  TermEntry out = entry;
  out.definitions.clear();
  bool any = false, first = true, first_kept = false;
  for (const engine::ja::Definition& d : entry.definitions) {
    if (is_chinese_definition(d) || !d.glossary.is_array()) {
      out.definitions.push_back(d);
      continue;
    }
    engine::ja::Definition kept = d;
    kept.glossary = common::Json::array();
    for (const common::Json& g : d.glossary) {
      const bool fits = g.is_string() && sense_fits(d, g.get_ref<const std::string&>(), WordClass::Counter);
      if (fits) kept.glossary.push_back(g);
      if (g.is_string() && first) first_kept = fits;
      if (g.is_string()) first = false;
      any = any || fits;
    }
    if (!kept.glossary.empty()) out.definitions.push_back(std::move(kept));
  }
  if (!any) return entry;
  // The Chinese line translates the first sense: it goes with it.
  if (!first_kept) std::erase_if(out.definitions, is_chinese_definition);
  return out;
}

bool is_sentence(const engine::Engine& engine, std::string_view text) {
  if (common::char_count(text) <= 4) return false;
  auto words = engine.analyze_sentence(text);
  if (!words) return false;
  const auto count = std::count_if(words->begin(), words->end(),
                                   [](const engine::ja::SentenceWord& w) { return w.kind != "symbol"; });
  return count > 2;
}

std::optional<TermEntry> entry_for(const engine::Engine& engine, std::string_view word, std::string_view reading) {
  if (auto found = engine.lookup_terms(word); found && !found->entries.empty()) {
    if (auto i = pick_entry(found->entries, word, reading, any_entry)) return std::move(found->entries[*i]);
  }
  return suru_stem_entry(engine, word);
}

// Whether a word is a verb of one kanji and す (反す), whose forms in し and さ a verb of that kanji
// and する shares (反して: 反す かえす, or 反する).
bool is_one_kanji_su_verb(const engine::ja::SentenceWord& word) {
  const std::u32string base = common::to_u32(word.base);
  return word.pos == "動詞" && base.size() == 2 && base[1] == U'す' && engine::ja::furigana::is_kanji(base[0]);
}

namespace {

// A sentence word's entry, and whether its gloss reads, after the first sense, the senses EDICT
// marks as usually written in kana (the grammatical use of a dependent noun, for which a rare
// reading of a word was taken).
struct WordEntry {
  TermEntry entry;
  bool kana_senses = false;
};

}  // namespace

// What the view's reading of a sentence keeps: its words as the view reads them, each with the
// entry of a stretch it read with the dictionary (see `sentence_words`); the popup's matches at
// each point of it, looked up once however many passes and words ask for them; and what weighing
// a word's sense by the others has looked up: each other word as context (its entry, node and
// senses), whether an English word is among the most general, the meanings of a word's kanji. The
// view weighs many words of one sentence against the same others: each is looked up once.
struct AnalysedSentence::Reading {
  using Words = std::vector<std::pair<engine::ja::SentenceWord, std::optional<TermEntry>>>;
  // One other content word of the sentence, as `prefer_sentence_sense` weighs it against the
  // candidates: its spelling and reading, its node in the word graph and the words of its first
  // sense.
  struct ContextWord {
    std::string expression;
    std::string reading;
    std::optional<engine::graph::NodeIndex> node;
    std::vector<std::string> senses;
    bool noun = false;  // as the analyser reads it
  };

  bool read = false;
  // While the view reads the sentence: `view_words` holds its words as read so far, which a rule
  // that the reading asks the popup's order of (at a number) reads in place of the words to come.
  bool reading_now = false;
  Words words;
  std::vector<engine::ja::SentenceWord> view_words;
  std::map<std::string, std::optional<std::vector<TermEntry>>, std::less<>> looked_up;
  std::vector<std::optional<std::optional<ContextWord>>> context;
  std::map<std::string, bool, std::less<>> general;
  std::map<std::string, std::vector<std::string>, std::less<>> kanji_meanings;
  // The metadata rows the lookups read, each headword's once for every point and word of the
  // sentence that reaches it.
  engine::ja::lookup::MetaRowsKept meta;

  // The entries of a lookup of `text`, looked up once however many passes, words and rules ask for
  // them (a word, a context word's dictionary form, the text from a point of the sentence); none
  // where the lookup failed. They carry what decides the words and their order alone (no furigana,
  // pitch accents or word-graph id): the reading shows a word's headword, reading, level and gloss.
  std::vector<TermEntry>* lookup(const engine::Engine& engine, std::string_view text);
  // The popup's matches at character `at` of `text` (the sentence's): the lookup of the text the
  // popup looks up there (`query_at`).
  std::vector<TermEntry>* matches_at(const engine::Engine& engine, const std::u32string& text, size_t at) {
    return lookup(engine, query_in(text, at));
  }
  // The text the popup looks up at character `at` of `text`.
  static std::string query_in(const std::u32string& text, size_t at) {
    const std::u32string_view rest = std::u32string_view(text).substr(std::min(at, text.size()));
    return common::to_utf8(rest.substr(0, std::min(rest.find(U'\n'), kQueryChars)));
  }
  // The content word at `i` as context, or none where the dictionary has no entry for it.
  const std::optional<ContextWord>& context_word(const engine::Engine& engine, size_t i);
  bool general_english_word(const engine::Engine& engine, const std::string& word);
  const std::vector<std::string>& kanji_meaning_words(const engine::Engine& engine, const TermEntry& entry);
};

namespace {

using ReadWords = AnalysedSentence::Reading::Words;
using ContextWord = AnalysedSentence::Reading::ContextWord;

// The popup's first entry at a character of the sentence the view reads, as the popup reads that
// point (`popup_entry_at` of the point's own sentence).
using PopupAt = std::function<std::optional<TermEntry>(size_t)>;

// The sentence's reading by the view, read when first asked (`sentence_words`); `popup_at` reads a
// point as the popup does, by default as a point of this sentence.
AnalysedSentence::Reading& read_view(const engine::Engine& engine, AnalysedSentence& sentence,
                                     const PopupAt& popup_at = nullptr);

// The entry that `prefer_sentence_sense` puts first, with the sentence's words as the view reads
// them: its position, or none where the order stands.
std::optional<size_t> sense_in_context(const engine::Engine& engine, const std::vector<TermEntry>& entries,
                                       AnalysedSentence::Reading& sentence);

// Moves the entry at `i` to the front; the others keep their order.
void put_first(std::vector<TermEntry>& entries, size_t i) {
  std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i),
              entries.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

// Whether a sentence word is a particle of case or the topic (へ, を, の, は), which follows no verb's
// stem, imperative or conditional without ば; と and って, which quote such a form, are not.
bool case_particle(const engine::ja::SentenceWord& w) {
  return w.kind == "function" && w.pos == "助詞" &&
         (w.detail == "格助詞" || w.detail == "係助詞" || w.detail == "連体化") && w.surface != "と" &&
         w.surface != "って";
}

// `entry_for` of a sentence word; `following` is the text from the word to the end of the sentence
// and `context` the words of its sentence as the view reads them (empty and none where they are not
// known).
std::optional<WordEntry> word_entry(const engine::Engine& engine, const engine::ja::SentenceWord& word,
                                    std::string_view following, AnalysedSentence::Reading* context) {
  const std::string_view base = word.base, reading = word.base_reading;
  // Lookups go through the sentence's reading where there is one, which keeps each text's once
  // for every word; without one, through this word's own. The entries are read where they are kept.
  AnalysedSentence::Reading own;
  AnalysedSentence::Reading& lookups = context != nullptr ? *context : own;
  auto look = [&](std::string_view text) -> const std::vector<TermEntry>* { return lookups.lookup(engine, text); };
  // A verb's form in kana that the sentence's other words tell apart from another verb of its
  // reading, as the popup reads it (しゃしんをとって: 撮る beside 写真, not とる "to have (lunch)"):
  // the form looked up as written, whose entries are the verbs in that form.
  if (context != nullptr && word.pos == "動詞" && word.surface != base &&
      engine::ja::normalize::written_in_kana(word.surface)) {
    if (const auto* form = look(word.surface); form && !form->empty()) {
      if (const auto first = sense_in_context(engine, *form, *context)) {
        const TermEntry& chosen = (*form)[*first];
        if (chosen.expression != form->front().expression &&
            chosen.source_length == common::char_count(word.surface)) {
          return WordEntry{chosen};
        }
      }
    }
  }
  // The analyser reads such a form as the verb in す; the lookup of the form as written ranks it
  // against the verb in する by how common each is, as the popup shows them (反して: 反する; 消した:
  // 消す).
  if (is_one_kanji_su_verb(word)) {
    const std::string suru = common::to_utf8(std::u32string_view(common::to_u32(base)).substr(0, 1)) + "する";
    if (const auto* found = look(word.surface); found && !found->empty() && found->front().expression == suru) {
      return WordEntry{found->front()};
    }
  }
  const WordClass cls = word_class(word);
  if (const auto* looked = look(base); looked && !looked->empty()) {
    // The entries as the sentence orders them: copied only where its words move one forward.
    std::vector<TermEntry> reordered;
    const std::vector<TermEntry>* found = looked;
    if (context != nullptr) {
      if (const auto first = sense_in_context(engine, *looked, *context)) {
        reordered = *looked;
        put_first(reordered, *first);
        found = &reordered;
      }
    }
    const std::vector<TermEntry>& entries = *found;
    auto pos_fits = [&](const TermEntry& e) { return part_of_speech_fits(e, word.pos); };
    // A prefix or a suffix is the entry of its spelling that has a sense of that kind (本 of 本製品,
    // a prefix: "this; main").
    if (cls == WordClass::Prefix || cls == WordClass::Suffix) {
      if (auto i = pick_entry(entries, base, reading, [&](const TermEntry& e) { return has_sense_of(e, cls); })) {
        return WordEntry{entries[*i]};
      }
    }
    // A word written in kana says nothing of its spelling in the dictionary: where a common word of
    // its reading fits, a rare one spelt in kana does not come first for its spelling (とき, the
    // train, for the noun of 行くときは; 時 is meant). A word of one kana reaches every one-kanji
    // word of its reading (野 for の), none of which the analyser would have written in kana: the
    // rules alone decide for it.
    const bool kana = engine::ja::normalize::written_in_kana(base);
    const bool one_kana = kana && common::char_count(base) == 1;
    const bool common_homophone = kana && std::any_of(entries.begin(), entries.end(), [&](const TermEntry& e) {
      return (e.expression == base || e.reading == base) && pos_fits(e) && engine::ja::lookup::is_common_entry(e);
    });
    auto fits = [&](const TermEntry& e) {
      return pos_fits(e) && (!common_homophone || engine::ja::lookup::is_common_entry(e));
    };
    if (kana && cls == WordClass::DependentNoun) {
      // A dependent noun in kana (若いうちに, 三人のうち, 知らないふり) is the grammatical use of a
      // word that EDICT writes in kana in those senses only: the entry of the word with such a sense,
      // a common one first, comes before the word spelt in kana, whose senses are another's (うち:
      // 内 "while; among", not 家 "house"; もん of 負けるもんか: 物 read もん "used to emphasize
      // emotion", not 紋 "crest").
      if (!one_kana) {
        for (const bool common : {true, false}) {
          for (size_t k = 0; k < entries.size(); ++k) {
            const TermEntry& e = entries[k];
            if (e.reading == base && e.expression != base && pos_fits(e) &&
                (!common || engine::ja::lookup::is_common_entry(e)) && engine::ja::lookup::has_sense_usually_in_kana(e)) {
              // A rare reading of the word is there for that sense (物 read もん).
              return WordEntry{e, !common};
            }
          }
        }
      }
      // A dependent noun that no entry of its spelling has as a noun (ん, the の of 食べないんですか;
      // EDICT's ん is "yes" and "not") is read with what follows it: the set expression it begins
      // (んです "the reason is that").
      const bool noun = std::any_of(entries.begin(), entries.end(), [&](const TermEntry& e) {
        return (e.expression == base || e.reading == base) && has_sense_of(e, cls);
      });
      if (!noun && !following.empty()) {
        if (const auto* whole = look(following); whole && !whole->empty()) {
          const TermEntry& e = whole->front();
          if (common::char_count(e.source_text) > common::char_count(word.surface) &&
              (e.expression.starts_with(base) || e.reading.starts_with(base))) {
            return WordEntry{e};
          }
        }
      }
    }
    std::optional<size_t> i;
    if (!one_kana) i = pick_entry(entries, base, reading, fits);
    if (!i) i = pick_entry(entries, base, reading, any_entry);
    if (i) return WordEntry{entries[*i]};
    // A form that no entry is spelt as and that the lookup reads whole as another word's (おかけする,
    // the humble form of かける).
    if (entries.front().source_length == common::char_count(base)) return WordEntry{entries.front()};
  }
  if (auto stem = suru_stem_entry(engine, base)) return WordEntry{std::move(*stem)};
  return std::nullopt;
}

// ---- words the dictionary reads where the analyser does not ----

// A stretch of the sentence read as one dictionary word: the popup's first entry at its start.
struct Reread {
  size_t start = 0;
  size_t end = 0;
  TermEntry entry;
};

// The parts of speech of words that are not content words of their own: particles, auxiliaries,
// set phrases, conjunctions, interjections, prefixes, suffixes and counters (by the shipped EDICT
// archive's names and by EDICT's codes).
constexpr std::string_view kNotContentParts[] = {"助詞", "助動詞", "助動詞類", "補助形容詞", "詞組", "接續詞",
                                                 "感嘆詞", "前綴", "名詞前綴", "後綴", "名詞後綴", "量詞",
                                                 "prt", "aux", "aux-v", "aux-adj", "exp", "conj", "int",
                                                 "pref", "n-pref", "suf", "n-suf", "ctr"};

// Whether an entry is a content word of its own (a noun, a verb, an adjective …), not a name.
bool is_content_entry(const TermEntry& entry) {
  if (engine::ja::lookup::is_name_entry(entry)) return false;
  bool tagged = false;
  for (const engine::ja::Definition& d : entry.definitions) {
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category != "partOfSpeech") continue;
      if (is_one_of(t.name, kNotContentParts)) return false;
      tagged = true;
    }
  }
  return tagged;
}

// Whether a part-of-speech tag names a verb: by the shipped EDICT archive's names (五段動詞) or
// EDICT's codes of conjugating verbs (v5k, v1, vk, vs-i); "vs" alone is a noun that takes する.
bool is_verb_tag(std::string_view name) {
  if (name.find("動詞") != std::string_view::npos) return true;
  for (std::string_view code : {"v1", "v2", "v4", "v5", "vk", "vn", "vr", "vz", "vs-"}) {
    if (name.starts_with(code)) return true;
  }
  return false;
}

// The label of the part of speech of a word read from the dictionary alone.
std::string dictionary_pos_label(const TermEntry& entry) {
  for (const engine::ja::Definition& d : entry.definitions) {
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category != "partOfSpeech") continue;
      if (is_verb_tag(t.name)) return "動詞";
      if (t.name == "い形容詞" || t.name == "adj-i") return "い形容詞";
      if (t.name == "な形容詞" || t.name == "adj-na") return "な形容詞";
      if (t.name == "副詞" || t.name == "adv") return "副詞";
    }
  }
  return "名詞";
}

// The part of speech a dictionary tag names (by the shipped EDICT archive's names or EDICT's
// codes), of those the analyser's labels name too; none for any other tag.
std::optional<std::string_view> tag_part_of_speech(std::string_view name) {
  if (is_verb_tag(name)) return "動詞";
  if (name == "い形容詞" || name == "adj-i") return "い形容詞";
  if (name == "な形容詞" || name == "adj-na") return "な形容詞";
  if (name == "副詞" || name == "adv" || name == "と副詞" || name == "adv-to") return "副詞";
  if (is_one_of(name, kNounNames)) return "名詞";
  return std::nullopt;
}

// The part of speech shown for a word the sentence view reads as `entry`. The analyser labels a
// word of kana by whichever word of that kana its dictionary holds (こうえん as the adjectival noun
// 高遠 where the entry is 公園, a noun): a label the entry has none of gives way to the entry's.
// A word with inflection steps keeps the analyser's label, as does one whose entry names no part
// of speech of the label's kind.
std::string shown_part_of_speech(const engine::ja::SentenceWord& w, const TermEntry& entry) {
  constexpr std::string_view kParts[] = {"名詞", "な形容詞", "い形容詞", "副詞"};
  if (!w.inflection.empty() || !is_one_of(w.pos, kParts)) return w.pos;
  bool named = false;
  for (const engine::ja::Definition& d : entry.definitions) {
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category != "partOfSpeech") continue;
      const auto part = tag_part_of_speech(t.name);
      if (part == w.pos) return w.pos;
      named = named || part.has_value();
    }
  }
  return named ? dictionary_pos_label(entry) : w.pos;
}

bool all_kana(std::string_view text) {
  for (char32_t c : common::Chars(text)) {
    if (!engine::ja::normalize::is_kana(c)) return false;
  }
  return !text.empty();
}

bool has_hiragana(std::string_view text) {
  for (char32_t c : common::Chars(text)) {
    if (c >= U'ぁ' && c <= U'ゖ') return true;
  }
  return false;
}

// A word the analyser does not know: hiragana it could read as no word (IPADIC gives such a run
// as one noun without reading or base form: ぐまのくうちゃんがすんでいました).
bool unknown_word(const engine::ja::SentenceWord& w) {
  return w.kind == "content" && w.reading.empty() && w.base == w.surface && has_hiragana(w.surface);
}

// A piece of kana the analyser reads as a word only by cutting another one: a particle or
// auxiliary, an interjection, a prefix, an adverb or filler in kana, or a verb's stem with nothing
// after it (べ and ん of おべんとう, とう of 水とう, イヤ of イヤホン, おさ of おさがりください).
bool weak_piece(const engine::ja::SentenceWord& w) {
  if (!all_kana(w.surface)) return false;
  if (w.kind == "function") return true;
  if (w.pos == "感嘆詞" || w.pos == "接頭詞" || w.pos == "副詞" || w.pos == "填充詞" || w.pos == "其他") return true;
  return w.pos == "動詞" && w.inflection.empty() && w.base != w.surface;
}

// The sentence's words as the analyser reads `text` with each reread stretch written as its
// dictionary word (こぐま as 子熊, after which it reads の, くう, ちゃん, が and すんでいました), in
// positions of `text`; a stretch is one word, whatever the analyser makes of it.
std::vector<engine::ja::SentenceWord> analysed_with(const engine::Engine& engine, const std::u32string& text,
                                                    std::span<const Reread> rereads) {
  // Pieces of the written text: (start in it, length, start in `text`, length there).
  struct Piece {
    size_t at, size, from, length;
  };
  std::vector<Piece> pieces;
  std::u32string written;
  size_t p = 0;
  for (const Reread& r : rereads) {
    pieces.push_back({written.size(), r.start - p, p, r.start - p});
    written.append(text, p, r.start - p);
    // A word shown in its own spelling where it does not inflect; else the text as it is.
    const bool inflected =
        !r.entry.inflection_chains.empty() && !r.entry.inflection_chains.front().empty();
    const std::u32string stand_in =
        inflected ? text.substr(r.start, r.end - r.start) : common::to_u32(r.entry.expression);
    pieces.push_back({written.size(), stand_in.size(), r.start, r.end - r.start});
    written += stand_in;
    p = r.end;
  }
  pieces.push_back({written.size(), text.size() - p, p, text.size() - p});
  written.append(text, p, std::u32string::npos);
  auto found = engine.analyze_sentence(common::to_utf8(written));
  if (!found) return {};
  // Where a position of the written text lies in `text`: the start (or, for an end, the end) of a
  // reread stretch it falls in.
  auto map = [&](size_t at, bool end) -> std::pair<size_t, size_t> {
    for (size_t k = 0; k < pieces.size(); ++k) {
      const Piece& piece = pieces[k];
      // A start at the end of a piece belongs to the next one (an empty first piece included).
      const bool next_starts = at == piece.at + piece.size && !end && (piece.size > 0 || k + 1 < pieces.size());
      if (at < piece.at || at > piece.at + piece.size || next_starts) continue;
      if (k % 2 == 0) return {piece.from + (at - piece.at), k};
      return {end ? piece.from + piece.length : piece.from, k};
    }
    return {text.size(), pieces.size()};
  };
  std::vector<engine::ja::SentenceWord> out;
  size_t next_reread = 0;
  // Which of the analyser's words are numbers (read before they are moved out).
  std::vector<bool> numbers;
  for (const engine::ja::SentenceWord& w : *found) numbers.push_back(w.detail == "数");
  for (engine::ja::SentenceWord& w : *found) {
    const auto [start, first] = map(w.start, false);
    const auto [end, last] = map(w.end, true);
    const bool in_reread = (first % 2 == 1 || last % 2 == 1 || last > first) && first < pieces.size();
    if (!in_reread) {
      w.start = start;
      w.end = end;
      out.push_back(std::move(w));
      continue;
    }
    // The reread stretch, once, in place of the words the analyser made of it.
    const size_t index = (first % 2 == 1 ? first : first + 1) / 2;
    if (index >= rereads.size() || index < next_reread) continue;
    next_reread = index + 1;
    const Reread& r = rereads[index];
    // A noun the analyser joins with the する after it (募集 + しています) is that verb, as the
    // analyser reads a noun and する written in kanji.
    const bool with_suru = first % 2 == 1 && last > first && w.pos == "動詞" && w.base.ends_with(kSuru) &&
                           w.start == pieces[first].at && !r.entry.expression.ends_with(kSuru);
    const size_t word_end = with_suru ? end : r.end;
    engine::ja::SentenceWord word;
    word.surface = common::to_utf8(text.substr(r.start, word_end - r.start));
    word.start = r.start;
    word.end = word_end;
    const std::string stretch = common::to_utf8(text.substr(r.start, r.end - r.start));
    const std::string rest = common::to_utf8(text.substr(r.end, word_end - r.end));
    word.reading = engine::ja::normalize::katakana_to_hiragana(all_kana(stretch) ? stretch : r.entry.reading) +
                   engine::ja::normalize::katakana_to_hiragana(rest);
    // So is a noun the lookup reaches through the する after it (べんきょう + しています read whole).
    const auto& chains = r.entry.inflection_chains;
    const bool reached_with_suru = !chains.empty() && !chains.front().empty() && chains.front().front().name == kSuru;
    const bool verb = with_suru || reached_with_suru;
    word.base = verb ? r.entry.expression + std::string(kSuru) : r.entry.expression;
    word.base_reading = verb ? r.entry.reading + std::string(kSuru) : r.entry.reading;
    word.pos = verb ? "動詞" : dictionary_pos_label(r.entry);
    word.detail = verb ? w.detail : "*";
    // A counter that the analyser reads as the stretch's one word, a suffix after a number, keeps
    // that label (分 of 15ふん, written in as 15分), whatever the entry's parts of speech.
    const bool one_word = first == last && first % 2 == 1 && w.start == pieces[first].at &&
                          w.end == pieces[first].at + pieces[first].size;
    const size_t k = static_cast<size_t>(&w - found->data());
    const bool after_number = k > 0 && numbers[k - 1];
    if (!verb && one_word && after_number && w.pos == "接尾詞") {
      word.pos = w.pos;
      word.detail = w.detail;
    }
    if (with_suru) {
      word.inflection = w.inflection;
    } else if (reached_with_suru) {
      word.inflection.assign(chains.front().begin() + 1, chains.front().end());
    } else if (!chains.empty()) {
      word.inflection = chains.front();
    }
    word.kind = "content";
    out.push_back(std::move(word));
  }
  return out;
}

// Whether a word that starts at word `i` and ends at `end` runs over whole words, all kana after
// the first.
bool over_whole_words(std::span<const engine::ja::SentenceWord> words, size_t i, size_t end) {
  size_t j = i + 1;
  while (j < words.size() && words[j].end < end && all_kana(words[j].surface)) ++j;
  return j < words.size() && words[j].end == end && all_kana(words[j].surface);
}

bool is_small_kana(char32_t c) {
  return c == U'ゃ' || c == U'ゅ' || c == U'ょ' || c == U'ぁ' || c == U'ぃ' || c == U'ぅ' || c == U'ぇ' || c == U'ぉ' ||
         c == U'っ' || c == U'ャ' || c == U'ュ' || c == U'ョ' || c == U'ッ';
}

bool starts_with_small_kana(std::string_view text) {
  return !text.empty() && is_small_kana(*common::Chars(text).begin());
}

// Whether a word that starts at word `i` and ends at `end` is one the analyser cut into pieces of
// kana: it runs over the next pieces of the run and ends with a whole piece that is no particle
// other than ん or one ending a sentence (げんき + ん for げんきん, らい + ねん for らいねん), or with a
// third piece or a later one whatever it is (おと + う + と for おとうと); or inside a piece the
// analyser could not read or read only as a function word (お + から + だに for おからだ), or, for a
// common word of three kana or more, inside any piece after a verb's stem (ぼ + しゅうし for
// ぼしゅう). A word that takes in a case or topic particle after a word the analyser read
// (かいぎ + は, 懐疑派; ほう + が) is no such word, nor one that a particle begins and another ends.
bool over_cut_pieces(std::span<const engine::ja::SentenceWord> words, size_t i, size_t end, const TermEntry& entry) {
  size_t j = i + 1;
  while (j < words.size() && words[j].end < end && words[j].start == words[j - 1].end && all_kana(words[j].surface)) {
    ++j;
  }
  if (j >= words.size() || words[j].start != words[j - 1].end || !all_kana(words[j].surface)) return false;
  const bool from_particle = words[i].kind == "function";
  // No word ends before a small kana (の + し + ゅみ is no のし).
  const std::u32string piece = common::to_u32(words[j].surface);
  const bool before_small = words[j].end == end ? j + 1 < words.size() && starts_with_small_kana(words[j + 1].surface)
                                                : is_small_kana(piece[end - words[j].start]);
  if (before_small) return false;
  if (words[j].end == end) {
    // Any particle ends the word where the analyser cut it into three pieces or more (おと + う + と).
    const bool ends_cut = words[j].detail == "終助詞" || words[j].surface == "ん" || j >= i + 2;
    return words[j].pos != "助詞" || (ends_cut && !from_particle);
  }
  const bool stem = words[i].pos == "動詞" && weak_piece(words[i]);
  const bool common = entry.source_length >= 3 && engine::ja::lookup::is_common_entry(entry);
  // A common noun whose する the analyser took for a verb's ending (よ + やくしました for よやく +
  // しました, れん + しゅうすれば).
  const char32_t after = piece[end - words[j].start];
  const bool suru_after = words[j].pos == "動詞" && dictionary_pos_label(entry) == "名詞" &&
                          (after == U'し' || after == U'す' || after == U'さ' || after == U'せ');
  return unknown_word(words[j]) || words[j].kind == "function" || (common && (stem || suru_after));
}

// Whether a particle or auxiliary in kana is a piece the analyser cut off the word it begins: one
// that ends a sentence standing before more kana (the さ of あかい + さ + いふ), one that follows no
// word (に + もつ at the start of a sentence), an auxiliary after a particle (じ after the の of
// やくそくの + じ + かん), or one before a piece that begins with a small kana (と + し + ょかん).
bool cut_function_piece(std::span<const engine::ja::SentenceWord> words, size_t i) {
  const engine::ja::SentenceWord& w = words[i];
  if (w.kind != "function" || !all_kana(w.surface)) return false;
  if (w.detail == "終助詞") return true;
  // Nothing to follow: the start of the sentence, or after its punctuation (に + ち + ようび).
  const bool first = i == 0 || words[i - 1].kind == "symbol";
  if (first || (w.pos == "助動詞" && words[i - 1].pos == "助詞")) return true;
  for (size_t k = i + 1; k < words.size() && k <= i + 2; ++k) {
    if (starts_with_small_kana(words[k].surface)) return true;
  }
  return false;
}

// The words of a sentence, and the entries of those the dictionary reads: where the analyser
// gives a word it does not know, or cuts a word the dictionary holds whole into pieces (水 + とう
// for 水筒, お + べ + ん + とう for お弁当, イヤ + ホン for イヤホン), the popup's longest match at
// that point is one word, and the analyser reads the rest of the sentence around it. Words the
// analyser reads whole are kept as they are.
// The popup's first match that is a word rather than a name: a name the popup puts first by its
// length (小熊野 read こぐまの, over the particle の) is no word of the sentence.
TermEntry* longest_word(std::vector<TermEntry>& entries) {
  auto word = std::find_if(entries.begin(), entries.end(),
                           [](const TermEntry& e) { return !engine::ja::lookup::is_name_entry(e); });
  return word == entries.end() ? nullptr : &*word;
}

// The popup's first match that is a content word of its own and begins the set phrase `phrase`
// (計画 of 計画を立てる; no お代 for お大事に).
TermEntry* first_content_word(std::vector<TermEntry>& entries, std::string_view phrase) {
  auto word = std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) {
    return is_content_entry(e) && phrase.starts_with(e.expression) && !engine::ja::lookup::is_name_entry(e);
  });
  return word == entries.end() ? nullptr : &*word;
}

ReadWords sentence_words(const engine::Engine& engine, AnalysedSentence& sentence, const PopupAt& popup_at) {
  const std::u32string& text = sentence.chars();
  std::vector<Reread> rereads;
  std::vector<engine::ja::SentenceWord> words;
  if (const auto* found = sentence.words()) words = *found;
  AnalysedSentence::Reading& reading = sentence.reading();
  reading.view_words = words;
  auto matches_at = [&](size_t at) { return reading.matches_at(engine, text, at); };
  // Each pass rereads one stretch; a sentence of 160 characters has no more than a few.
  constexpr size_t kMaxRereads = 8;
  for (size_t pass = 0; pass < kMaxRereads; ++pass) {
    const size_t done = rereads.empty() ? 0 : rereads.back().end;
    std::optional<Reread> found;
    for (size_t i = 0; i < words.size() && !found; ++i) {
      const engine::ja::SentenceWord& w = words[i];
      if (w.start < done) continue;
      // A number is the word the popup reads from its first character where that runs on past the
      // number (五ふん: 五分 ごふん, the counted word, after which まって is 待つ, not 粉末): the popup's
      // first entry there, whatever the analyser makes of the number and what follows it.
      if (is_number(w) && (i == 0 || words[i - 1].end != w.start || !is_number(words[i - 1]))) {
        size_t number_end = w.end;
        for (size_t j = i + 1; j < words.size() && words[j].start == number_end && is_number(words[j]); ++j) {
          number_end = words[j].end;
        }
        std::optional<TermEntry> first = popup_at(w.start);
        if (first && !engine::ja::lookup::is_name_entry(*first) && w.start + first->source_length > number_end) {
          found = Reread{w.start, w.start + first->source_length, std::move(*first)};
          continue;
        }
      }
      // The popup reads no word from digits, but the kana after them from their first (３びき: 匹, the
      // counter; 15ふんまって: 分, after which まって is 待つ): the popup's first entry there is the word.
      if (i > 0 && words[i - 1].end == w.start && is_number(words[i - 1]) && !is_number(w) &&
          !engine::ja::furigana::is_kanji(*common::Chars(words[i - 1].surface).begin()) && all_kana(w.surface)) {
        std::optional<TermEntry> first = popup_at(w.start);
        if (first && !engine::ja::lookup::is_name_entry(*first)) {
          found = Reread{w.start, w.start + first->source_length, std::move(*first)};
          continue;
        }
      }
      const bool unknown = unknown_word(w);
      const bool next_unknown = i + 1 < words.size() && words[i + 1].start == w.end && unknown_word(words[i + 1]) &&
                                all_kana(w.surface);
      // A piece that is no particle or auxiliary, or a word with kanji before one (水 of 水 + とう).
      const bool cut = (weak_piece(w) && w.kind != "function") ||
                       (!all_kana(w.surface) && i + 1 < words.size() && words[i + 1].start == w.end &&
                        weak_piece(words[i + 1]) && words[i + 1].kind != "function");
      // A word of kana alone before more kana: where the popup's word there runs over several of the
      // analyser's pieces, the analyser cut it (みそ + しる for みそしる, だい + すき for だいすき).
      // A determiner before its noun is read as the analyser reads it (この + ほう, not この方).
      const bool spans = ((w.kind == "content" && w.pos != "連體詞") || cut_function_piece(words, i)) &&
                         all_kana(w.surface) && i + 1 < words.size() && words[i + 1].start == w.end &&
                         all_kana(words[i + 1].surface);
      // A verb's stem, imperative or conditional without ば before a particle of case is no verb
      // (うみ + へ read as 産む's stem, まえ + に as 舞え): the word the popup reads over the piece.
      const bool misread_form =
          w.pos == "動詞" && all_kana(w.surface) && w.base != w.surface && i + 1 < words.size() &&
          words[i + 1].start == w.end && case_particle(words[i + 1]) &&
          (w.inflection.empty() || w.inflection.back().name == "仮定" || w.inflection.back().name == "命令");
      // A word in kana that begins with the お or ご of respect and runs on into a particle (おから +
      // だに for お + からだ + に): where the word after the prefix ends inside that particle, it is
      // the word of the text, and the analyser reads the prefix before it.
      if (w.kind == "content" && all_kana(w.surface) && (w.surface.starts_with("お") || w.surface.starts_with("ご")) &&
          w.end - w.start >= 3 && i + 1 < words.size() && words[i + 1].start == w.end &&
          words[i + 1].kind == "function" && all_kana(words[i + 1].surface)) {
        std::vector<TermEntry>* after = matches_at(w.start + 1);
        TermEntry* noun = after ? longest_word(*after) : nullptr;
        if (noun && is_content_entry(*noun) && engine::ja::lookup::is_common_entry(*noun)) {
          const size_t noun_end = w.start + 1 + noun->source_length;
          if (noun_end > w.end && noun_end < words[i + 1].end) {
            found = Reread{w.start + 1, noun_end, *noun};
            continue;
          }
        }
      }
      if (!unknown && !next_unknown && !cut && !spans && !misread_form) continue;
      std::vector<TermEntry>* looked = matches_at(w.start);
      if (!looked) continue;
      // (A word the popup reads on past the particle is the analyser's cut: まい + に + ち, 毎日; a
      // set phrase is not, 車を留める.)
      const TermEntry* longest = longest_word(*looked);
      if (misread_form && (longest == nullptr || !is_content_entry(*longest) ||
                           w.start + longest->source_length <= words[i + 1].end)) {
        auto noun = std::find_if(looked->begin(), looked->end(), [&](const TermEntry& e) {
          return e.source_length == w.end - w.start && !engine::ja::lookup::is_name_entry(e) &&
                 dictionary_pos_label(e) == "名詞";
        });
        if (noun != looked->end() && engine::ja::lookup::is_common_entry(*noun)) {
          found = Reread{w.start, w.end, *noun};
          continue;
        }
      }
      TermEntry* word = longest_word(*looked);
      if (!word) continue;
      // Over pieces of a run, a set phrase the word begins stands for the word (計画を立てる at けい
      // + かく: 計画).
      const bool phrase = spans && !is_content_entry(*word);
      if (phrase) word = first_content_word(*looked, word->expression);
      if (!word) continue;
      TermEntry& entry = *word;
      const size_t end = w.start + entry.source_length;
      if (entry.source_length < 2 || (end <= w.end && !unknown) || !is_content_entry(entry)) continue;
      // Within the unknown word (from its start: ぎゅうにゅう of ぎゅうにゅうがあります); or over whole
      // words, all kana after the first, from a piece cut off another word; or over pieces of a kana
      // run the analyser cut it into.
      const bool within_unknown = (unknown || next_unknown) && end <= (unknown ? w.end : words[i + 1].end);
      const bool accepted = (!phrase && (within_unknown || (cut && over_whole_words(words, i, end)))) ||
                            (spans && over_cut_pieces(words, i, end, entry));
      if (!accepted) continue;
      found = Reread{w.start, end, entry};
    }
    // A word the analyser ran on into the pieces it cut from the next one (とお + べ + ん + とう for
    // と + おべんとう): the popup's match from its last character over two or more kana pieces.
    // Stretches are reread in the order of the text, so one found here before the stretch found
    // above is taken first (a later sentence's stretch would otherwise close this one off).
    std::optional<Reread> ran_on;
    // So is a verb's stem with nothing after it that took in a particle before the next word (の +
    // ぼしゅう read のぼ + しゅう): the popup's match from its last character over the next pieces.
    for (size_t i = 0; i + 1 < words.size() && !ran_on && (!found || words[i].start < found->start); ++i) {
      const engine::ja::SentenceWord& w = words[i];
      if (w.start < done || w.kind != "content" || !all_kana(w.surface) || w.end - w.start < 2 ||
          words[i + 1].start != w.end) {
        continue;
      }
      const engine::ja::SentenceWord& next = words[i + 1];
      const bool before_piece =
          weak_piece(next) && (next.kind != "function" || next.detail == "終助詞" || next.detail == "特殊");
      const bool stem = w.pos == "動詞" && weak_piece(w) && next.kind == "content" && all_kana(next.surface);
      if (!before_piece && !stem) continue;
      const size_t from = w.end - 1;
      std::vector<TermEntry>* looked = matches_at(from);
      if (!looked) continue;
      TermEntry* word = longest_word(*looked);
      if (!word) continue;
      TermEntry& entry = *word;
      const size_t end = from + entry.source_length;
      size_t j = i + 1;
      while (j < words.size() && words[j].end < end && all_kana(words[j].surface)) ++j;
      if (j >= words.size() || words[j].end != end || !all_kana(words[j].surface) || !is_content_entry(entry)) continue;
      // Over two pieces or more after a word; over whole words and no particle at the end after a stem.
      const bool over_pieces = before_piece && j >= i + 2;
      if (!over_pieces && !(stem && words[j].pos != "助詞" && entry.source_length >= 3)) continue;
      ran_on = Reread{from, end, entry};
    }
    if (ran_on) found = std::move(ran_on);
    if (!found) break;
    rereads.push_back(std::move(*found));
    words = analysed_with(engine, text, rereads);
    reading.view_words = words;
  }
  std::vector<std::pair<engine::ja::SentenceWord, std::optional<TermEntry>>> out;
  for (engine::ja::SentenceWord& w : words) {
    auto r = std::find_if(rereads.begin(), rereads.end(),
                          [&](const Reread& x) { return x.start == w.start; });
    out.emplace_back(std::move(w), r == rereads.end() ? std::nullopt : std::optional<TermEntry>(std::move(r->entry)));
  }
  return out;
}

// A word of two kana or more that the analyser reads as a noun, a verb, an adjective or an adverb
// is the word the popup gives at its start in the same sentence, where the popup's first entry
// there is a content word (no name, no set phrase) over exactly the word's text (りょうり: 料理,
// where the analyser reads a form of 料る): the view and the popup read a kana word alike. Where
// the popup reads the point otherwise (a set phrase the word begins, a shorter match), the view's
// own rules read it. A verb's form is the popup's verb too: the popup weighs every verb the kana can
// be against the words around it (かきました: 書く; いってください: 行く).
std::optional<TermEntry> popup_word(const engine::Engine& engine, const engine::ja::SentenceWord& w,
                                    AnalysedSentence& sentence) {
  constexpr std::string_view kParts[] = {"名詞", "動詞", "い形容詞", "な形容詞", "副詞"};
  if (!all_kana(w.surface) || w.end - w.start < 2 || word_class(w) != WordClass::Other ||
      std::find(std::begin(kParts), std::end(kParts), w.pos) == std::end(kParts)) {
    return std::nullopt;
  }
  const size_t length = w.end - w.start;
  std::optional<TermEntry> first = popup_entry_at(engine, sentence, w.start);
  if (!first || first->source_length != length || !is_content_entry(*first)) return std::nullopt;
  return first;
}

}  // namespace

std::optional<TermEntry> entry_for(const engine::Engine& engine, const engine::ja::SentenceWord& word) {
  if (auto found = word_entry(engine, word, {}, nullptr)) return std::move(found->entry);
  return std::nullopt;
}

namespace {

// English words of four letters or more that glosses of every kind of word use (腫れる "to become
// swollen" shares no meaning with なる "to become").
constexpr std::string_view kLightEnglishWords[] = {"become", "come", "make", "have", "being", "with", "from",
                                                  "that", "this", "into", "used", "something", "someone",
                                                  "thing", "other", "very", "also"};

// Adds the lower-case English words of `text` to `out`, each once: words of four letters or more
// ("of", "the" and "(e.g." tell nothing) that are not light words, a plural folded into its
// singular ("pictures" meets "picture"; "glass" stays).
void add_english_words(std::string_view text, std::vector<std::string>& out) {
  std::string word;
  auto flush = [&] {
    if (word.size() > 4 && word.back() == 's' && word[word.size() - 2] != 's') word.pop_back();
    if (word.size() >= 4 && !is_one_of(word, kLightEnglishWords) &&
        std::find(out.begin(), out.end(), word) == out.end()) {
      out.push_back(word);
    }
    word.clear();
  };
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') {
      word.push_back(c);
    } else {
      flush();
    }
  }
  flush();
}

// The English words of an entry's first sense in each definition that is not its Chinese line,
// without the bracketed markers.
std::vector<std::string> sense_words(const TermEntry& entry) {
  std::vector<std::string> out;
  for (const engine::ja::Definition& d : entry.definitions) {
    if (is_chinese_definition(d) || !d.glossary.is_array() || d.glossary.empty() || !d.glossary[0].is_string()) continue;
    add_english_words(without_markers(d.glossary[0].get_ref<const std::string&>()), out);
  }
  return out;
}

// The meanings the kanji dictionary gives the kanji of a word (咳 "cough, clear throat"; 暑
// "sultry, hot, summer heat"), as English words.
std::vector<std::string> kanji_meaning_words(const engine::Engine& engine, const TermEntry& entry) {
  std::vector<std::string> out;
  for (char32_t c : common::Chars(entry.expression)) {
    if (!engine::ja::furigana::is_kanji(c)) continue;
    auto kanji = engine.lookup_kanji(common::to_utf8(std::u32string(1, c)));
    if (!kanji) continue;
    for (const engine::KanjiEntry& k : *kanji) {
      for (const std::string& meaning : k.meanings) add_english_words(meaning, out);
    }
  }
  return out;
}

// Whether an English word is among the 500 words English text uses most ("book", "see", "hot"):
// a sense or a kanji's meaning in such a word is too general to tie it to another word (編
// "compilation; book" is no word of a sentence about a 本, "book; volume").
bool general_english_word(const engine::Engine& engine, std::string_view word) {
  constexpr int64_t kGeneral = 500;
  auto found = engine.lookup_english(word);
  if (!found) return false;
  return std::any_of(found->begin(), found->end(), [&](const engine::english::EnglishEntry& e) {
    return e.word == word && e.rank && *e.rank <= kGeneral;
  });
}

// The common words among the lookup's first entries that the dictionary ranks alike (see
// `prefer_sentence_sense`): their positions, at least two, or none. The first entry is reached by
// kana; the others by the same kana over the same length, or as the same form of a word of the
// same reading (とった: 取る, 撮る and 摂る, each in the past). A rare word among them is passed over
// (隻 between 席 and 咳); the first entry of another length or form ends them.
std::vector<size_t> alike_kana_entries(const std::vector<TermEntry>& entries) {
  if (entries.size() < 2) return {};
  const TermEntry& first = entries.front();
  if (!all_kana(first.source_text)) return {};
  const std::string kana = engine::ja::normalize::katakana_to_hiragana(first.source_text);
  auto uninflected = [](const TermEntry& e) {
    return std::all_of(e.inflection_chains.begin(), e.inflection_chains.end(),
                       [](const engine::ja::InflectionChain& c) { return c.empty(); });
  };
  const bool as_written = uninflected(first);
  constexpr size_t kMaxAlike = 8;
  std::vector<size_t> out;
  for (size_t i = 0; i < entries.size() && i < kMaxAlike; ++i) {
    const TermEntry& e = entries[i];
    const bool same_form = as_written ? e.reading == kana && uninflected(e)
                                      : e.reading == first.reading && e.inflection_chains == first.inflection_chains;
    if (e.source_length != first.source_length || !same_form) break;
    // Kana as written is no word in kanji (ここ, not 個々, whatever the sentence); a form is (とって:
    // とる, 取る usually written in kana, or 撮る).
    const bool alike = (!as_written || (e.expression != e.reading && !all_kana(e.expression))) &&
                       engine::ja::lookup::is_common_entry(e);
    if (alike) {
      out.push_back(i);
    } else if (i == 0) {
      return {};
    }
  }
  if (out.size() < 2) return {};
  return out;
}

}  // namespace

std::vector<TermEntry>* AnalysedSentence::Reading::lookup(const engine::Engine& engine, std::string_view text) {
  auto it = looked_up.find(text);
  if (it == looked_up.end()) {
    std::optional<std::vector<TermEntry>> found;
    if (auto r = engine.lookup_terms(text, engine::Engine::EntryDetail::ForOrder, &meta)) found = std::move(r->entries);
    it = looked_up.emplace(std::string(text), std::move(found)).first;
  }
  return it->second ? &*it->second : nullptr;
}

void AnalysedSentence::share_lookup(size_t cursor, std::string_view query, const std::vector<TermEntry>& entries) {
  if (cursor < start_ || cursor - start_ >= chars_.size() || alike_kana_entries(entries).empty()) return;
  // The same text as the reading's rules look up at that point: the query does not run on past the
  // end of the sentence.
  std::string same = Reading::query_in(chars_, cursor - start_);
  if (same != query) return;
  reading().looked_up.try_emplace(std::move(same), entries);
}

const std::optional<ContextWord>& AnalysedSentence::Reading::context_word(const engine::Engine& engine, size_t i) {
  if (context.size() != words.size()) context.resize(words.size());
  std::optional<std::optional<ContextWord>>& slot = context[i];
  if (slot) return *slot;
  slot.emplace();
  const auto& [w, reread] = words[i];
  std::optional<TermEntry> read = reread;
  if (!read) {
    const std::vector<TermEntry>* found = lookup(engine, w.base);
    if (!found || found->empty()) return *slot;
    read = found->front();
  }
  const TermEntry& e = *read;
  ContextWord& c = slot->emplace();
  c.expression = e.expression;
  c.reading = e.reading;
  if (engine.idea) {
    if (auto id = engine.idea->find(e.expression, e.reading)) {
      if (auto index = engine.idea->index_of(*id)) c.node = static_cast<engine::graph::NodeIndex>(*index);
    }
  }
  c.senses = sense_words(e);
  c.noun = w.pos == "名詞";
  return *slot;
}

bool AnalysedSentence::Reading::general_english_word(const engine::Engine& engine, const std::string& word) {
  auto it = general.find(word);
  if (it == general.end()) it = general.emplace(word, present::sentence::general_english_word(engine, word)).first;
  return it->second;
}

const std::vector<std::string>& AnalysedSentence::Reading::kanji_meaning_words(const engine::Engine& engine,
                                                                               const TermEntry& entry) {
  auto it = kanji_meanings.find(entry.expression);
  if (it == kanji_meanings.end()) {
    it = kanji_meanings.emplace(entry.expression, present::sentence::kanji_meaning_words(engine, entry)).first;
  }
  return it->second;
}

namespace {

AnalysedSentence::Reading& read_view(const engine::Engine& engine, AnalysedSentence& sentence,
                                     const PopupAt& popup_at) {
  AnalysedSentence::Reading& reading = sentence.reading();
  if (!reading.read && !reading.reading_now) {
    reading.reading_now = true;
    reading.words = sentence_words(engine, sentence, popup_at ? popup_at : [&](size_t at) {
      return popup_entry_at(engine, sentence, sentence.start() + at);
    });
    reading.view_words.clear();
    for (const auto& [w, entry] : reading.words) reading.view_words.push_back(w);
    reading.reading_now = false;
    reading.read = true;
  }
  return reading;
}

std::optional<size_t> sense_in_context(const engine::Engine& engine, const std::vector<TermEntry>& entries,
                                       AnalysedSentence::Reading& sentence) {
  const std::vector<size_t> alike = alike_kana_entries(entries);
  if (alike.empty()) return std::nullopt;
  // The other content words of the sentence, as the sentence view reads them (しゃしん whole, 写真,
  // where the analyser cuts it into し + ゃしん…). The pieces the analyser cuts the looked-up kana
  // into are no other words (しょく + たく of しょくたく would pull 嘱託 before 食卓 by たく, ぜん +
  // しゃ 全社 before 前者 by 社).
  // The nodes the word graph links each candidate to, read when first asked; whether any has one.
  std::vector<std::vector<engine::graph::NodeIndex>> links;
  bool linked = false;
  auto read_links = [&] {
    if (!links.empty()) return linked;
    links.resize(alike.size());
    if (!engine.idea) return linked;
    for (size_t a = 0; a < alike.size(); ++a) {
      const TermEntry& e = entries[alike[a]];
      if (auto id = engine.idea->find(e.expression, e.reading)) {
        if (auto index = engine.idea->index_of(*id)) {
          for (const engine::graph::LinkEntry& link : engine.idea->links(*index)) links[a].push_back(link.target);
        }
      }
      linked = linked || !links[a].empty();
    }
    return linked;
  };
  constexpr size_t kMaxContextWords = 8;
  std::vector<const ContextWord*> context;
  const std::string_view looked_up = entries.front().source_text;
  // The words taken so far, and those passed over unread: a word other than a noun speaks for a
  // candidate through the graph's links alone, so where no candidate has any it only takes a place
  // among the first words, and is read only where that place decides whether a later word is taken.
  size_t taken = 0;
  std::vector<size_t> unread;
  auto other_word = [&](size_t k) -> const ContextWord* {
    const std::optional<ContextWord>& c = sentence.context_word(engine, k);
    // The looked-up word itself, read again from the sentence (つとめています: 勤める, whose graph
    // links it to 務める), is no other word.
    if (!c || c->reading == entries.front().reading) return nullptr;
    ++taken;
    return &*c;
  };
  for (size_t k = 0; k < sentence.words.size() && taken < kMaxContextWords; ++k) {
    const engine::ja::SentenceWord& w = sentence.words[k].first;
    if (w.kind != "content" || looked_up.find(w.surface) != std::string_view::npos) continue;
    if (w.pos != "名詞" && !read_links()) {
      unread.push_back(k);
      continue;
    }
    if (taken + unread.size() >= kMaxContextWords) {
      for (size_t u : unread) {
        if (taken < kMaxContextWords) other_word(u);
      }
      unread.clear();
      if (taken >= kMaxContextWords) break;
    }
    if (const ContextWord* c = other_word(k)) context.push_back(c);
  }
  if (context.empty()) return std::nullopt;
  (void)read_links();
  // Each candidate is weighed by the other words it shares a meaning with: a word the word graph
  // links to it (風 and 雨); a noun whose first sense shares a word with its first sense (麺
  // "noodles" and ラーメン "Chinese-style noodles"; 撮る "to take (a photo)" and 写真 "photograph;
  // photo") or names a meaning of its kanji (喉 "throat" for 咳 "cough, clear throat"; 夏 "summer"
  // for 暑 "summer heat"), in a word less general than those English uses most (not 本 "book" for
  // 編 "compilation; book"); or a noun the graph knows a common word of after it (風邪 and 薬:
  // 風邪薬). A verb of the sentence says too little for its senses to choose (見る "to see; to
  // view" is no sentence about 視覚 or 政見). The candidate most words speak for comes first, the
  // earlier on a tie; without any, the dictionary's order stands.
  size_t best = 0, best_count = 0;
  for (size_t a = 0; a < alike.size(); ++a) {
    const size_t i = alike[a];
    const TermEntry& e = entries[i];
    const std::vector<std::string> senses = sense_words(e);
    const std::vector<std::string>& kanji_meanings = sentence.kanji_meaning_words(engine, e);
    // A word of the candidate's spelling and another word's after it, which the candidate tells the
    // kind of (風邪 + 薬, a medicine for colds; not 熱 + 風, a hot wind, for かぜ beside ねつ): the
    // candidate's stem for a verb or an adjective would spell no such word.
    const bool joins = !engine::ja::normalize::written_in_kana(e.expression) && e.inflection_chains.size() <= 1 &&
                       std::all_of(e.inflection_chains.begin(), e.inflection_chains.end(),
                                   [](const engine::ja::InflectionChain& c) { return c.empty(); });
    size_t count = 0;
    for (const ContextWord* c : context) {
      bool shared = c->node && std::find(links[a].begin(), links[a].end(), *c->node) != links[a].end();
      for (const std::string& word : c->noun ? c->senses : std::vector<std::string>{}) {
        shared = shared || ((std::find(senses.begin(), senses.end(), word) != senses.end() ||
                             std::find(kanji_meanings.begin(), kanji_meanings.end(), word) != kanji_meanings.end()) &&
                            !sentence.general_english_word(engine, word));
      }
      if (!shared && c->noun && joins && engine.idea && !c->expression.empty()) {
        shared = !engine.idea->ja_nodes(e.expression + c->expression).empty();
      }
      if (shared) ++count;
    }
    if (count > best_count) {
      best = i;
      best_count = count;
    }
  }
  if (best_count == 0 || best == 0) return std::nullopt;
  return best;
}

}  // namespace

AnalysedSentence::AnalysedSentence(const engine::Engine& engine, std::string text, size_t start)
    : engine_(engine),
      text_(std::move(text)),
      chars_(common::to_u32(text_)),
      start_(start),
      japanese_(japanese_count(text_) > 3) {}

AnalysedSentence AnalysedSentence::around(const engine::Engine& engine, std::string_view text,
                                          std::pair<size_t, size_t> bounds, size_t cursor) {
  const auto [start, end] = bounds;
  if (end - start <= kSentenceReach) {
    return AnalysedSentence(engine, std::string(common::substr_chars(text, start, end - start)), start);
  }
  // Half the reach before the cursor where the sentence has that much, and the rest after it; at
  // the sentence's end, the whole reach before it.
  const size_t wanted = cursor > start + kSentenceReach / 2 ? cursor - kSentenceReach / 2 : start;
  const size_t from = std::min(wanted, end - kSentenceReach);
  return AnalysedSentence(engine, std::string(common::substr_chars(text, from, kSentenceReach)), from);
}

const std::vector<engine::ja::SentenceWord>* AnalysedSentence::words() {
  if (!read_) {
    read_ = true;
    if (auto words = engine_.analyze_sentence(text_)) words_ = std::move(*words);
  }
  return words_ ? &*words_ : nullptr;
}

const std::vector<std::vector<std::string>>& AnalysedSentence::word_pieces() {
  if (!pieces_) {
    pieces_.emplace();
    if (const std::vector<engine::ja::SentenceWord>* read = words()) {
      pieces_->reserve(read->size());
      for (const engine::ja::SentenceWord& w : *read) pieces_->push_back(engine::ja::evidence::pieces_of(w));
    }
  }
  return *pieces_;
}

AnalysedSentence::Reading& AnalysedSentence::reading() {
  if (!reading_) reading_ = std::make_shared<Reading>();
  return *reading_;
}

const std::vector<engine::ja::SentenceWord>& AnalysedSentence::view_words() {
  return read_view(engine_, *this).view_words;
}

std::string query_at(std::string_view text, size_t cursor) {
  std::string query;
  size_t index = 0, taken = 0;
  for (char32_t c : common::Chars(text)) {
    if (index++ < cursor) continue;
    if (c == U'\n' || taken == kQueryChars) break;
    common::append_utf8(query, c);
    ++taken;
  }
  return query;
}

std::optional<TermEntry> popup_entry_at(const engine::Engine& engine, AnalysedSentence& sentence, size_t cursor) {
  if (cursor < sentence.start()) return std::nullopt;
  const size_t at = cursor - sentence.start();
  const std::u32string& text = sentence.chars();
  if (at >= text.size()) return std::nullopt;
  const std::vector<TermEntry>* found = sentence.reading().matches_at(engine, text, at);
  if (found == nullptr || found->empty()) return std::nullopt;
  std::vector<TermEntry> entries = *found;
  order_in_sentence(engine, entries, sentence, cursor, query_at(sentence.text(), at));
  return std::move(entries.front());
}

void prefer_sentence_sense(const engine::Engine& engine, std::vector<TermEntry>& entries, std::string_view sentence) {
  AnalysedSentence analysed(engine, std::string(sentence));
  prefer_sentence_sense(engine, entries, analysed);
}

void prefer_sentence_sense(const engine::Engine& engine, std::vector<TermEntry>& entries, AnalysedSentence& sentence) {
  // The other words as the sentence view reads them (a kana word the analyser cuts, whole), not
  // the analyser's words of the sentence.
  if (alike_kana_entries(entries).empty()) return;
  if (const auto first = sense_in_context(engine, entries, read_view(engine, sentence))) put_first(entries, *first);
}

std::optional<std::string> short_gloss(const TermEntry& entry) {
  const std::string gloss = record::term_details(term_entry_to_value(entry)).gloss;
  const std::string_view trimmed = common::trim_whitespace(gloss);
  if (trimmed.empty()) return std::nullopt;
  const std::vector<std::string> parts = gloss_parts(trimmed);
  std::vector<std::string> chosen;
  for (const std::string& part : parts) {
    if (chosen.size() == 3) break;
    if (is_meaning_part(part)) chosen.push_back(part);
  }
  std::string text;
  if (!chosen.empty()) {
    text = join(chosen, "；");
  } else {
    text = parts.empty() ? std::string(trimmed) : parts.front();
  }
  return clip_gloss(text);
}

std::optional<std::string_view> function_word_note(std::string_view base, std::string_view detail) {
  for (const NoteRow& row : kNotes) {
    const bool base_matches = std::find(row.bases.begin(), row.bases.end(), base) != row.bases.end() && !base.empty();
    if (!base_matches) continue;
    if (row.detail.empty() || row.detail == detail) return row.note;
  }
  return std::nullopt;
}

bool is_english_function_word(std::string_view word) {
  return std::find(kEnglishFunctionWords.begin(), kEnglishFunctionWords.end(), word) != kEnglishFunctionWords.end();
}

std::string japanese_sentence_text(std::string_view text) {
  std::string_view t = common::trim_whitespace(text);
  while (t.starts_with(kEllipsis)) t.remove_prefix(kEllipsis.size());
  while (t.ends_with(kEllipsis)) t.remove_suffix(kEllipsis.size());
  t = common::trim_whitespace(t);
  return std::string(common::substr_chars(t, 0, kJapaneseTextMax));
}

std::string english_sentence_text(std::string_view text) {
  return std::string(common::substr_chars(common::trim_whitespace(text), 0, kEnglishTextMax));
}

Json sentence_payload(const engine::Engine& engine, std::string_view text) {
  if (!has_japanese(text)) return english_sentence_payload(engine, text);
  const std::string analysed = japanese_sentence_text(text);

  Json word_objects = Json::array();
  AnalysedSentence whole(engine, analysed);
  // Each sentence of the text, read once, as the popup reads it at a point of the text: a word's
  // own sentence tells its sense, not the sentences beside it (水筒 in the next one makes no すんで
  // 澄む). A text of one sentence (the usual tap) is read once: its words are their own context.
  const size_t length = whole.chars().size();
  // A text whose first sentence runs to its end is that one sentence at every point.
  const bool one_sentence = record::sentence_bounds(analysed, 0) == std::pair<size_t, size_t>{0, length};
  std::map<size_t, AnalysedSentence> sentences;
  auto sentence_of = [&](size_t at) -> AnalysedSentence& {
    if (one_sentence) return whole;
    const std::pair<size_t, size_t> bounds = record::sentence_bounds(analysed, at);
    if (bounds == std::pair<size_t, size_t>{0, length}) return whole;
    auto it = sentences.find(bounds.first);
    if (it == sentences.end()) {
      it = sentences.emplace(bounds.first, AnalysedSentence::around(engine, analysed, bounds, at)).first;
    }
    return it->second;
  };
  ReadWords words = read_view(engine, whole, [&](size_t at) { return popup_entry_at(engine, sentence_of(at), at); }).words;
  const engine::ja::SentenceWord* previous = nullptr;
  for (auto& [w, reread] : words) {
    Json o = Json::object();
    o["surface"] = w.surface;
    o["start"] = static_cast<uint64_t>(w.start);
    o["end"] = static_cast<uint64_t>(w.end);
    o["reading"] = w.reading;
    o["base"] = w.base;
    o["baseReading"] = w.base_reading;
    o["pos"] = w.pos;
    o["detail"] = w.detail;
    o["inflection"] = inflection_steps_json(w.inflection);
    o["kind"] = w.kind;
    if (w.kind == "function") {
      if (auto note = function_word_note(w.base, w.detail)) o["note"] = std::string(*note);
    } else if (w.kind == "content") {
      AnalysedSentence& sentence = sentence_of(w.start);
      std::optional<WordEntry> found;
      bool read_as_popup_word = false;
      if (auto popup = popup_word(engine, w, sentence)) {
        // A form the analyser read as a verb or an adjective that the popup reads as a word that
        // does not inflect is that word, in its dictionary form and part of speech (りょうり: 料理, a
        // noun, not a form of 料る).
        // And the other way: a word the analyser read as one that does not inflect that the popup
        // reads as a verb's or an adjective's form shows the word it comes from and the steps
        // (おもちですか: 持つ in the frame of respect, not お餅). A noun the popup reaches through the
        // する after it (べんきょう + しています) stays that verb.
        const std::string pos = dictionary_pos_label(*popup);
        const auto inflects = [](std::string_view p) { return p == "動詞" || p == "い形容詞"; };
        const auto& chains = popup->inflection_chains;
        const bool with_suru = !chains.empty() && !chains.front().empty() && chains.front().front().name == kSuru;
        if (inflects(w.pos) != inflects(pos) && !with_suru) {
          o["base"] = popup->expression;
          o["baseReading"] = popup->reading;
          o["pos"] = pos;
          o["detail"] = "*";
          o["inflection"] = inflects(pos) && !popup->inflection_chains.empty()
                                ? inflection_steps_json(popup->inflection_chains.front())
                                : Json::array();
          read_as_popup_word = true;
        }
        found = WordEntry{std::move(*popup)};
      } else if (reread) {
        found = WordEntry{std::move(*reread)};
      } else {
        found = word_entry(engine, w, common::substr_chars(analysed, w.start, kJapaneseTextMax),
                           &read_view(engine, sentence));
      }
      if (found) {
        const TermEntry* e = &found->entry;
        // A verb in する taken for the analyser's verb in す is the word's dictionary form.
        if (is_one_kanji_su_verb(w) && e->expression.ends_with(kSuru)) o["base"] = e->expression;
        // The gloss reads the senses the analyser's part of speech takes.
        // A suffix after a number, its senses as a counted word reads them.
        const bool counter = w.pos == "接尾詞" && previous != nullptr && is_number(*previous);
        if (auto gloss = short_gloss(glossed_as(counter ? counted_senses(*e) : *e, word_class(w), found->kana_senses))) {
          o["gloss"] = std::move(*gloss);
        }
        Json entry = Json::object();
        entry["word"] = e->expression;
        entry["reading"] = e->reading;
        entry["level"] = e->jlpt ? Json(*e->jlpt) : Json(nullptr);
        o["entry"] = std::move(entry);
        if (!read_as_popup_word) o["pos"] = shown_part_of_speech(w, *e);
      }
    }
    word_objects.push_back(std::move(o));
    previous = &w;
  }

  Json payload = Json::object();
  payload["kind"] = "sentence";
  payload["text"] = analysed;
  payload["words"] = std::move(word_objects);
  payload["source"] = "sentence";
  return payload;
}

Json english_sentence_payload(const engine::Engine& engine, std::string_view text) {
  const std::string analysed = english_sentence_text(text);
  const std::u32string c = common::to_u32(analysed);
  const size_t n = c.size();

  Json words = Json::array();
  Json phrases = Json::array();
  std::set<std::string> phrase_words;
  size_t i = 0;
  while (i < n) {
    if (!common::is_latin_letter(c[i])) {
      size_t j = i;
      while (j < n && !common::is_latin_letter(c[j])) ++j;
      Json o = Json::object();
      o["surface"] = chars_text(c, i, j);
      o["kind"] = "symbol";
      words.push_back(std::move(o));
      i = j;
      continue;
    }
    size_t j = i;
    while (j < n) {
      if (common::is_latin_letter(c[j])) {
        ++j;
      } else if (is_word_joiner(c[j]) && common::is_latin_letter(c[j - 1]) && j + 1 < n &&
                 common::is_latin_letter(c[j + 1])) {
        ++j;
      } else {
        break;
      }
    }
    const std::string surface = chars_text(c, i, j);
    Json o = Json::object();
    o["surface"] = surface;
    o["kind"] = "unknown";

    std::u32string key32 = c.substr(i, j - i);
    std::replace(key32.begin(), key32.end(), U'’', U'\'');
    const std::string key = common::to_lower(common::to_utf8(key32));

    auto entries = english_entries(engine, key);
    if (entries.empty()) {
      const std::string_view head = std::string_view(key).substr(0, key.find('\''));
      if (!head.empty() && head.size() < key.size()) entries = english_entries(engine, head);
    }
    if (!entries.empty()) {
      auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.base_of.has_value(); });
      const engine::english::EnglishEntry& e = it != entries.end() ? *it : entries.front();
      o["kind"] = "content";
      o["base"] = e.word;
      o["kk"] = e.kk ? Json(*e.kk) : e.ipa ? Json(*e.ipa) : Json(nullptr);
      o["level"] = e.cefr ? Json(*e.cefr) : Json(nullptr);
      o["plain"] = is_english_function_word(key) || is_english_function_word(e.word);
      if (!e.translation.empty()) o["gloss"] = english_word_gloss(e.translation);
    }
    words.push_back(std::move(o));

    if (auto found = engine.lookup_english_phrases(analysed, i)) {
      for (const engine::english::EnglishEntry& p : *found) {
        if (!p.featured || !phrase_words.insert(p.word).second) continue;
        Json phrase = Json::object();
        phrase["phrase"] = p.word;
        phrase["gloss"] = p.translation.empty() ? std::string() : clip_gloss(p.translation.front());
        phrases.push_back(std::move(phrase));
      }
    }
    i = j;
  }

  Json payload = Json::object();
  payload["kind"] = "sentence";
  payload["lang"] = "en";
  payload["text"] = analysed;
  payload["words"] = std::move(words);
  payload["phrases"] = std::move(phrases);
  payload["source"] = "sentence";
  return payload;
}

}  // namespace present::sentence
