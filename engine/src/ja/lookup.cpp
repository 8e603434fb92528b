// The term query: candidates → a search per form and reading → matching, grouping, metadata, order.
#include "engine/ja/lookup.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/db/database.h"
#include "engine/ja/furigana.h"
#include "engine/ja/jlpt.h"
#include "engine/ja/normalize.h"
#include "engine/ja/order.h"
#include "engine/ja/segment.h"
#include "engine/ja/tag_names.h"

namespace engine::ja::lookup {

namespace {

constexpr const char* kLog = "engine::ja::lookup";
using tags::Tag;
using tags::TagSet;
// What the order reads of the rows, the candidates and the entries, and the order itself, come from
// the order's module (engine/ja/order.h).
using order::before_object;
using order::best_rank;
using order::facts_of;
using order::HitFacts;
using order::kana_claims;
using order::kana_fit;
using order::met_more;
using order::priority_key;
using order::shown_in_kana;
using order::spelt_phrase;
using order::Volition;
using order::volition_after;
using order::weak_form;

// What one hit keeps of its matching: the longest span, the distinct chains at that span, how well
// the candidates of that span match it and whether one of them is its headword as written.
struct Match {
  size_t span = 0;
  std::vector<InflectionChain> chains;
  MatchRank rank{true, candidates::origin_rank(candidates::Origin::Secondary), KanaFit::ThroughReading};
  bool by_expression = false;
  // Whether the candidates reach it as written only for being a set phrase spelt as the text (see
  // `kana_fit`), not a common word.
  bool spelt_phrase = false;
};

// Whether two texts are the same; most of the candidates and rows compared differ in length.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a candidate is also searched as a reading as written: kana with katakana in it (its
// hiragana form differs).
bool reading_as_written(std::string_view text, std::string_view hiragana) {
  return text != hiragana && normalize::written_in_kana(text);
}

// Kana letters; the long vowel mark ー, which hiragana words borrow (すごーい), is neither.
bool is_hiragana_letter(char32_t c) { return c >= U'ぁ' && c <= U'ゖ'; }
bool is_katakana_letter(char32_t c) { return c >= U'ァ' && c <= U'ヺ'; }

// Whether a text has both hiragana and katakana letters in it.
bool mixes_hiragana_and_katakana(std::string_view text) {
  bool hiragana = false, katakana = false;
  for (char32_t c : common::Chars(text)) {
    hiragana = hiragana || is_hiragana_letter(c);
    katakana = katakana || is_katakana_letter(c);
  }
  return hiragana && katakana;
}

// A word written with its first kanji and the rest in kana (水とう for 水筒, as notices for children
// and newspapers write a kanji readers may not know): the reading the text spells with one of the
// kanji's readings (すいとう), the kanji a headword must start with and the characters it covers.
struct MixedSpelling {
  std::string reading;
  std::string kanji;
  size_t span = 0;
};

// Whether a headword is the kanji of a mixed spelling followed by kanji alone (水筒 for 水とう).
bool spells_mixed(std::string_view expression, const MixedSpelling& m) {
  if (!expression.starts_with(m.kanji) || expression.size() == m.kanji.size()) return false;
  for (char32_t c : common::Chars(expression.substr(m.kanji.size()))) {
    if (!furigana::is_kanji(c)) return false;
  }
  return true;
}

// The mixed spellings a text may be: only where the analyser reads its first kanji as a noun of
// its own and the kana after it as a word that is no particle, auxiliary or inflection of it (水 +
// とう, an adverb), up to the end of that kana word: one for each reading of the kanji.
std::vector<MixedSpelling> mixed_spellings(common::sql::Database& db, std::span<const DictInfo> enabled,
                                           std::u32string_view chars, std::span<const Token> tokens) {
  std::vector<MixedSpelling> out;
  if (tokens.size() < 2 || chars.size() < 2 || !furigana::is_kanji(chars[0])) return out;
  const Token& kanji = tokens[0];
  const Token& kana = tokens[1];
  if (kanji.start != 0 || kanji.end != 1 || kanji.pos != "名詞" || kana.start != 1 || kana.end - kana.start > 4 ||
      kana.pos == "助詞" || kana.pos == "助動詞" || kana.pos == "動詞" || kana.pos == "記号") {
    return out;
  }
  for (size_t k = kana.start; k < kana.end; ++k) {
    if (chars[k] < U'ぁ' || chars[k] > U'ゖ') return out;
  }
  std::vector<int64_t> ids;
  for (const DictInfo& d : enabled) ids.push_back(d.id);
  auto stmt = db.prepare(furigana::kanji_readings_sql(ids));
  if (!stmt) return out;
  furigana::KanjiReadingCache cache = furigana::kanji_reading_cache(&*stmt);
  const std::string head = common::to_utf8(chars.substr(0, 1));
  const std::string rest = common::to_utf8(chars.substr(kana.start, kana.end - kana.start));
  for (const std::u32string& form : furigana::reading_forms(cache.readings(chars[0]))) {
    out.push_back(MixedSpelling{common::to_utf8(form) + rest, head, kana.end});
  }
  return out;
}

void add_distinct(std::vector<InflectionChain>& chains, const InflectionChain& chain) {
  if (std::find(chains.begin(), chains.end(), chain) == chains.end()) chains.push_back(chain);
}

// Its texts are views into its first hit.
struct Group {
  std::string_view expression;  // as shown
  std::string_view reading;
  size_t span = 0;
  std::vector<Hit*> hits;
  std::vector<InflectionChain> chains;
  MatchRank rank{true, candidates::origin_rank(candidates::Origin::Secondary), KanaFit::ThroughReading};
  bool spelt_phrase = true;  // every hit only a set phrase spelt as the text
  TagSet tags;               // what the tags of its hits tell, together
  bool inflects = false;     // whether one of its hits is a verb or an adjective
};

// The better of two ranks, field by field.
void improve(MatchRank& rank, const MatchRank& other) {
  rank.only_by_empty_rules = rank.only_by_empty_rules && other.only_by_empty_rules;
  rank.origin = std::min(rank.origin, other.origin);
  rank.kana = std::min(rank.kana, other.kana);
}

// What tells groups apart: the headword as shown, the headword as stored, the reading and the
// span. A word shown in kana stays apart from another word of that kana (南瓜 read なんか, in old
// kana, from the particle なんか): the rows of one word written otherwise join afterwards, as one
// word (`same_word`), and no entry holds the lines of two words.
struct GroupKey {
  std::string_view expression, stored, reading;
  size_t span;
  bool operator==(const GroupKey&) const = default;
};
struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    const std::hash<std::string_view> h;
    return ((h(k.expression) * 31 + h(k.stored)) * 31 + h(k.reading)) * 31 + k.span;
  }
};

// Whether definition `a` comes before `b`: higher dictionary priority (not enabled last), then the
// higher score.
bool definition_before(const Definition& a, const Definition& b, std::span<const DictInfo> enabled) {
  const int64_t ka = priority_key(a.dictionary_id, enabled), kb = priority_key(b.dictionary_id, enabled);
  if (ka != kb) return ka < kb;
  return negated(a.score) < negated(b.score);
}

// One definition of an entry being built, with what tells the rows of one word apart: a dictionary
// writes each spelling of a word as a row of its own with the same glossary (EDICT: 分かる, 解る,
// 判る and 分る read わかる), and a text in kana reaches them all. Such rows make one definition;
// `spellings` names the headwords, as the dictionary writes them, whose rows it stands for.
struct Spelled {
  std::string_view glossary;  // the stored glossary text (into the hit)
  std::vector<std::string_view> spellings;
};

void add_spelling(std::vector<std::string_view>& spellings, std::string_view spelling) {
  if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) spellings.push_back(spelling);
}

// The definition of `definitions` from dictionary `dict` with the stored glossary `glossary`, or
// none.
std::optional<size_t> same_definition(std::span<const Definition> definitions, std::span<const Spelled> spelled,
                                      int64_t dict, std::string_view glossary) {
  for (size_t i = 0; i < definitions.size(); ++i) {
    if (definitions[i].dictionary_id == dict && spelled[i].glossary == glossary) return i;
  }
  return std::nullopt;
}

// The markers of one spelling (irregular okurigana, old kanji, ateji …): the category the EDICT
// archive and Yomitan dictionaries give them.
constexpr std::string_view kSpellingCategory = "expression";

// Names the spellings where a definition stands for another headword than the entry's (the kanji of
// a word shown in kana, or several spellings at once): a tag of the spelling category for each,
// after the definition's own tags (one chip each, so that a long list wraps). They are given where
// the spellings change from one definition to the next, so わかる names 分かる, 解る, 判る and 分る
// once, above the meanings they share. A definition of several spellings loses the markers of one
// spelling.
void name_spellings(TermEntry& entry, std::span<const Spelled> spelled) {
  std::vector<std::string_view> previous{entry.expression};
  for (size_t i = 0; i < entry.definitions.size(); ++i) {
    const std::vector<std::string_view>& spellings = spelled[i].spellings;
    std::vector<TagInfo>& tags = entry.definitions[i].tags;
    if (spellings.size() > 1) {
      std::erase_if(tags, [](const TagInfo& t) { return t.category == kSpellingCategory; });
    }
    const bool own = spellings.size() == 1 && spellings.front() == entry.expression;
    if (spellings != previous && !own) {
      std::string notes = spellings.size() > 1 ? "同一個詞的寫法：" : "寫法：";
      for (size_t k = 0; k < spellings.size(); ++k) notes.append(k ? "、" : "").append(spellings[k]);
      for (std::string_view spelling : spellings) {
        tags.push_back(TagInfo{std::string(spelling), std::string(kSpellingCategory), notes});
      }
    }
    previous = spellings;
  }
}

// Whether every definition of `entry` is one of `into`'s (same dictionary, same stored glossary) at
// the same reading and length of text: the rows of one word written otherwise (終わる and 終る, which
// a text in kana reaches as entries of their own). Not asked of names: names of one reading share
// their glossary ("Ko" for 子, 黄, 許 …) without being one name.
bool same_word(const TermEntry& into, std::span<const Spelled> into_spelled, const TermEntry& entry,
               std::span<const Spelled> spelled) {
  if (into.reading != entry.reading || into.source_length != entry.source_length ||
      into.source_text != entry.source_text) {
    return false;
  }
  for (size_t i = 0; i < entry.definitions.size(); ++i) {
    if (!same_definition(into.definitions, into_spelled, entry.definitions[i].dictionary_id, spelled[i].glossary)) {
      return false;
    }
  }
  return true;
}

// `next_term_hit` into a hit the caller holds (whose fields it overwrites), so a lookup fills its
// list in place: true when a row was read into it. A row whose id `pass_over` accepts is passed
// over. With `title`, the rows' dictionary is known and its title is that, not read from the row.
template <class PassOver>
bool read_term_hit(common::sql::Statement& rows, std::optional<common::Error>& failure, PassOver&& pass_over,
                   Hit& hit, const std::string* title = nullptr) {
  auto fail = [&](common::Error e) {
    failure = std::move(e);
    return false;
  };
  while (true) {
    auto stepped = rows.step();
    if (!stepped) return fail(std::move(stepped).error());
    if (!*stepped) return false;
    auto id = rows.int64(0);
    if (!id) return fail(std::move(id).error());
    if (!pass_over(*id)) {
      hit.id = *id;
      break;
    }
  }
  auto dict = rows.int64(1);
  if (!dict) return fail(std::move(dict).error());
  hit.dict = *dict;
  if (title != nullptr) hit.title = *title;
  for (auto [col, field] : {std::pair{2, &hit.title}, std::pair{3, &hit.expression}, std::pair{4, &hit.reading}}) {
    if (col == 2 && title != nullptr) continue;
    auto t = rows.text_view(col);
    if (!t) return fail(std::move(t).error());
    field->assign(*t);
  }
  for (auto [col, field] : {std::pair{5, &hit.def_tags}, std::pair{6, &hit.rules}}) {
    auto t = rows.opt_text_view(col);
    if (!t) return fail(std::move(t).error());
    if (*t) {
      field->assign(**t);
    } else {
      field->clear();
    }
  }
  auto score = rows.int64(7);
  if (!score) return fail(std::move(score).error());
  hit.score = *score;
  hit.glossary = db::decode_glossary(rows, 8, hit.dict);
  return true;
}

}  // namespace

std::optional<Hit> next_term_hit(common::sql::Statement& rows, std::optional<common::Error>& failure,
                                 std::unordered_set<int64_t>* seen) {
  Hit hit;
  auto pass_over = [seen](int64_t id) { return seen != nullptr && !seen->insert(id).second; };
  if (!read_term_hit(rows, failure, pass_over, hit)) return std::nullopt;
  return hit;
}

std::optional<MetaRow> next_meta_row(common::sql::Statement& rows, std::optional<common::Error>& failure) {
  auto stepped = rows.step();
  if (!stepped) {
    failure = std::move(stepped).error();
    return std::nullopt;
  }
  if (!*stepped) return std::nullopt;
  std::string texts[4];
  for (int col = 0; col < 4; ++col) {
    auto t = rows.text(col);
    if (!t) {
      failure = std::move(t).error();
      return std::nullopt;
    }
    texts[col] = std::move(*t);
  }
  auto data = common::parse_json_value(texts[3]);
  return MetaRow{std::move(texts[0]), std::move(texts[1]), std::move(texts[2]),
                 data ? std::move(*data) : common::Json(nullptr)};
}

namespace {

// Orders metadata rows by their headword, and finds a headword's among them.
struct MetaByExpression {
  bool operator()(const MetaRow& a, const MetaRow& b) const { return a.expression < b.expression; }
  bool operator()(const MetaRow& row, std::string_view expression) const { return row.expression < expression; }
  bool operator()(std::string_view expression, const MetaRow& row) const { return expression < row.expression; }
};

}  // namespace

std::string placeholder_list(size_t start, size_t count) {
  std::string out;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) out.push_back(',');
    out.push_back('?');
    out.append(std::to_string(start + i));
  }
  return out;
}

std::string dictionary_id_list(std::span<const DictInfo> enabled) {
  std::string out;
  for (const DictInfo& d : enabled) {
    if (!out.empty()) out.push_back(',');
    out.append(std::to_string(d.id));
  }
  return out;
}

RuleMatch match_rules(std::span<const std::string> candidate_rules, std::string_view term_rules) {
  if (candidate_rules.empty()) return RuleMatch::Yes;
  bool any = false;
  const bool matched = any_white_space_piece(term_rules, [&](std::string_view word) {
    any = true;
    for (const std::string& rule : candidate_rules) {
      if (word.starts_with(rule)) return true;
    }
    return false;
  });
  if (matched) return RuleMatch::Yes;
  return any ? RuleMatch::No : RuleMatch::OnlyByEmptyRules;
}

bool rules_match(std::span<const std::string> candidate_rules, std::string_view term_rules) {
  return match_rules(candidate_rules, term_rules) != RuleMatch::No;
}

void order_definitions(std::vector<Definition>& definitions, std::span<const DictInfo> enabled) {
  if (definitions.size() < 2) return;
  std::stable_sort(definitions.begin(), definitions.end(),
                   [&](const Definition& a, const Definition& b) { return definition_before(a, b, enabled); });
}

bool is_common_tag(std::string_view name) { return tags::tag_of(name).has(Tag::Common); }

bool has_sense_usually_in_kana(const TermEntry& entry) {
  for (const Definition& d : entry.definitions) {
    if (!d.glossary.is_array()) continue;
    for (const common::Json& g : d.glossary) {
      if (!g.is_string()) continue;
      const std::string& text = g.get_ref<const std::string&>();
      const size_t close = text.find(')');
      if (!text.starts_with("(") || close == std::string::npos) continue;
      // The markers are separated by "、" (or by commas where codes are kept).
      std::string_view rest = std::string_view(text).substr(1, close - 1);
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const size_t ideographic = rest.find("、");
        const size_t end = std::min(comma, ideographic);
        const std::string_view marker = common::trim_whitespace(rest.substr(0, end));
        if (tags::tag_of(marker).has(Tag::UsuallyKana)) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + (end == comma ? 1 : std::string_view("、").size()));
      }
    }
  }
  return false;
}

bool is_common_entry(const TermEntry& entry) {
  return std::any_of(entry.definitions.begin(), entry.definitions.end(), [](const Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(), [](const TagInfo& t) { return is_common_tag(t.name); });
  });
}

bool is_name_entry(const TermEntry& entry) {
  if (entry.definitions.empty()) return false;
  return std::all_of(entry.definitions.begin(), entry.definitions.end(), [](const Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(),
                       [](const TagInfo& t) { return t.category == tags::kNameCategory; });
  });
}

common::Result<std::pair<std::vector<TermEntry>, size_t>> lookup_terms(common::sql::Database& db,
                                                                       const Analyzer* analyzer,
                                                                       std::span<const DictInfo> enabled,
                                                                       std::string_view text,
                                                                       LookupCache* cache,
                                                                       const JlptLevels* levels,
                                                                       bool pitches,
                                                                       MetaRowsKept* kept_meta) {
  using Out = std::pair<std::vector<TermEntry>, size_t>;
  const size_t japanese = normalize::japanese_prefix_len(text);
  if (japanese == 0 || enabled.empty()) return Out{};

  // The lead, its NFKC form and the map from normalised lengths back to lengths of the lead.
  const std::string_view lead = common::substr_chars(text, 0, std::min(japanese, kMaxLead));
  const std::string normalised = common::nfkc(lead);
  const std::u32string chars = common::to_u32(normalised);
  const std::vector<size_t> char_map = normalize::nfkc_char_map(lead);

  std::vector<Token> tokens;
  if (analyzer != nullptr) {
    auto segmented = segment(*analyzer, normalised);
    if (segmented) {
      tokens = std::move(*segmented);
    } else {
      common::log::warn(kLog, "tokenize failed: {}", common::error_text(segmented.error()));
    }
  }

  const std::vector<candidates::Candidate> cands = candidates::generate(std::u32string_view(chars), tokens);
  std::vector<std::string> kana;
  kana.reserve(cands.size());
  for (const auto& c : cands) kana.push_back(normalize::katakana_to_hiragana(c.text));
  // Candidates that run from hiragana into a katakana word and stop inside it (the か of
  // かインターネット with イン): such a text reaches a word only as its headword or reading as written,
  // never through its hiragana form (下院 かいん). One that ends where the katakana does may (さッき,
  // a slip for さっき).
  std::vector<bool> mixed;
  mixed.reserve(cands.size());
  for (const auto& c : cands) {
    mixed.push_back(c.span > 0 && c.span < chars.size() && is_katakana_letter(chars[c.span - 1]) &&
                    is_katakana_letter(chars[c.span]) && mixes_hiragana_and_katakana(c.text));
  }

  // How many leading characters of the text are kana: the kana fit counts, and words usually
  // written in kana are shown in kana, only where an entry's part of the text is kana alone. A
  // candidate that runs past them is read for its kana fit no further.
  const size_t kana_lead = static_cast<size_t>(
      std::find_if(chars.begin(), chars.end(), [](char32_t c) { return !normalize::is_kana(c); }) - chars.begin());
  std::vector<bool> weak, object_follows;
  weak.reserve(cands.size());
  object_follows.reserve(cands.size());
  for (const auto& c : cands) {
    const bool kana = c.span <= kana_lead;
    weak.push_back(kana && weak_form(c, normalised, chars, tokens));
    object_follows.push_back(kana && before_object(c.span, tokens));
  }

  // Each form and each reading once, in byte order (the order the terms query searches them in).
  // A candidate in katakana is searched as a reading both folded and as written: EDICT keeps the
  // readings of loanwords in katakana (頁 ページ, ＦＡＸ ファックス), which only the text as written
  // reaches. Hiragana is never turned into katakana, so a text in hiragana does not reach them.
  std::vector<std::string_view> forms, readings;
  std::vector<bool> as_written;
  forms.reserve(cands.size());
  readings.reserve(2 * cands.size());
  as_written.reserve(cands.size());
  for (size_t i = 0; i < cands.size(); ++i) {
    forms.push_back(cands[i].text);
    readings.push_back(kana[i]);
    as_written.push_back(reading_as_written(cands[i].text, kana[i]));
    if (as_written.back()) readings.push_back(cands[i].text);
  }
  const std::vector<MixedSpelling> mixed_spelt = mixed_spellings(db, enabled, chars, tokens);
  for (const MixedSpelling& m : mixed_spelt) readings.push_back(m.reading);
  for (auto* values : {&forms, &readings}) {
    std::sort(values->begin(), values->end());
    values->erase(std::unique(values->begin(), values->end()), values->end());
  }

  const std::string ids = dictionary_id_list(enabled);
  std::vector<Hit> hits;
  hits.reserve(32);  // most texts reach a few dozen rows; growing from one moves every row again
  {
    // The terms whose headword is a form, then those whose reading is a reading: each half searches
    // one of the indexes that lead with the dictionary. A row of the second half whose headword is
    // a form came in the first already and is passed over by its id.
    //
    // Each half runs one equality search per dictionary and value rather than one statement with
    // IN lists: SQLite answers an IN list of several values by building a temporary b-tree of them
    // (a page allocated and cleared, a transaction begun on it) for every run, which cost more than
    // all the searches. The rows come in the order the IN lists gave them: dictionaries by id, then
    // values in byte order (each once), then the index's own order.
    std::vector<int64_t> dict_ids;
    dict_ids.reserve(enabled.size());
    for (const DictInfo& d : enabled) dict_ids.push_back(d.id);
    std::sort(dict_ids.begin(), dict_ids.end());
    dict_ids.erase(std::unique(dict_ids.begin(), dict_ids.end()), dict_ids.end());
    std::optional<common::Error> failure;
    // The rows' dictionary is the one searched: its title is the enabled list's (read from the
    // dictionaries table whenever that changes), not joined again for every search (the title's
    // column stays, empty).
    constexpr const char* kByExpression =
        "SELECT t.id, t.dict, NULL, t.expression, t.reading, t.def_tags, t.rules, t.score, t.glossary\n"
        "         FROM terms t WHERE t.dict = ?1 AND t.expression = ?2";
    constexpr const char* kByReading =
        "SELECT t.id, t.dict, NULL, t.expression, t.reading, t.def_tags, t.rules, t.score, t.glossary\n"
        "         FROM terms t WHERE t.dict = ?1 AND t.reading = ?2";
    // A row comes at most once in each half (its headword and its reading are one value each, and
    // the values of a half are distinct): only the rows of the first half are looked for in the
    // second.
    std::vector<int64_t> first_half;
    for (auto [sql, values] : {std::pair{kByExpression, &forms}, std::pair{kByReading, &readings}}) {
      const bool second_half = values == &readings;
      if (second_half) {
        first_half.reserve(hits.size());
        for (const Hit& hit : hits) first_half.push_back(hit.id);
        std::sort(first_half.begin(), first_half.end());
      }
      auto pass_over = [&](int64_t id) {
        return second_half && std::binary_search(first_half.begin(), first_half.end(), id);
      };
      auto stmt = KV_TRY(db.prepare(sql));
      for (int64_t dict : dict_ids) {
        const std::string& title =
            std::find_if(enabled.begin(), enabled.end(), [&](const DictInfo& d) { return d.id == dict; })->title;
        stmt.rewind();
        KV_TRYV(stmt.bind(1, dict));
        for (std::string_view value : *values) {
          stmt.rewind();
          KV_TRYV(stmt.bind(2, common::sql::BorrowedText{value}));
          while (read_term_hit(stmt, failure, pass_over, hits.emplace_back(), &title)) {
          }
          hits.pop_back();  // the one the rows ran out on
          if (failure) return std::unexpected(std::move(*failure));
        }
      }
    }
  }

  // What the order reads of each hit, read when it is first asked (most rows read match a candidate).
  std::vector<std::optional<HitFacts>> facts(hits.size());
  auto facts_at = [&](size_t h) -> const HitFacts& {
    if (!facts[h]) facts[h] = facts_of(hits[h]);
    return *facts[h];
  };

  // The dictionaries that give their verbs and adjectives a rule class, as far as the rows read
  // show: in them a term without one neither conjugates nor is reached through inflection steps
  // (奥 おく is no form of おかまい), unless it is an auxiliary, which conjugates without a class of
  // its own (ました → ます). A dictionary without rule classes is matched as the rules say.
  std::vector<int64_t> with_rules;
  for (const Hit& hit : hits) {
    if (!common::trim_whitespace(hit.rules).empty() &&
        std::find(with_rules.begin(), with_rules.end(), hit.dict) == with_rules.end()) {
      with_rules.push_back(hit.dict);
    }
  }

  // The words (headword and reading) that a row of some dictionary marks as words of respect: the
  // nouns a frame of respect may be (お越し), whichever of their rows carries the marker.
  std::vector<std::pair<std::string_view, std::string_view>> respect_words;
  if (std::any_of(cands.begin(), cands.end(), [](const candidates::Candidate& c) { return c.respect_noun; })) {
    for (size_t h = 0; h < hits.size(); ++h) {
      if (facts_at(h).tags.respect()) respect_words.emplace_back(hits[h].expression, hits[h].reading);
    }
  }

  // Each hit's longest matching candidate, with the distinct chains of every candidate that
  // matches it over that span. Spans only decrease along the list.
  std::vector<std::optional<Match>> matches(hits.size());
  for (size_t h = 0; h < hits.size(); ++h) {
    const Hit& hit = hits[h];
    std::optional<Match>& m = matches[h];
    for (size_t i = 0; i < cands.size(); ++i) {
      const auto& c = cands[i];
      if (m && c.span < m->span) break;
      const bool katakana = as_written[i];
      const bool as_expression = same_text(c.text, hit.expression);
      if (!as_expression && !same_text(kana[i], hit.reading) && !(katakana && same_text(c.text, hit.reading))) continue;
      if (mixed[i] && !as_expression && !same_text(c.text, hit.reading)) continue;
      if (c.respect_noun && std::find(respect_words.begin(), respect_words.end(),
                                      std::pair<std::string_view, std::string_view>(hit.expression, hit.reading)) ==
                                respect_words.end()) {
        continue;
      }
      const RuleMatch rules = match_rules(c.rules, hit.rules);
      if (rules == RuleMatch::No) continue;
      const HitFacts& fact = facts_at(h);
      if (rules == RuleMatch::OnlyByEmptyRules && !c.chain.empty() && !fact.tags.has(Tag::Auxiliary) &&
          std::find(with_rules.begin(), with_rules.end(), hit.dict) != with_rules.end()) {
        continue;
      }
      if (!m) m = Match{c.span, {}};
      add_distinct(m->chains, c.chain);
      m->by_expression = m->by_expression || as_expression;
      // (Beyond the kana lead every entry fits as written: see the groups below.)
      const KanaFit fit =
          c.span <= kana_lead ? kana_fit(c, hit, fact, rules, katakana, weak[i], object_follows[i]) : KanaFit::Written;
      if (fit < m->rank.kana || (fit == m->rank.kana && !spelt_phrase(c, fact.tags, fit, katakana))) {
        m->spelt_phrase = spelt_phrase(c, fact.tags, fit, katakana);
      }
      improve(m->rank, MatchRank{rules == RuleMatch::OnlyByEmptyRules, candidates::origin_rank(c.origin), fit});
    }
    for (const MixedSpelling& spelt : mixed_spelt) {
      if ((m && spelt.span <= m->span) || hit.reading != spelt.reading || !spells_mixed(hit.expression, spelt)) continue;
      m = Match{spelt.span, {InflectionChain{}}};
      m->rank = MatchRank{false, candidates::origin_rank(candidates::Origin::Written), KanaFit::ThroughReading};
    }
  }

  // Groups by (headword as shown, reading, span), in the order of the hits' rows.
  std::vector<Group> groups;
  std::unordered_map<GroupKey, size_t, GroupKeyHash> group_index;
  group_index.reserve(hits.size());
  for (size_t h = 0; h < hits.size(); ++h) {
    if (!matches[h]) continue;
    Hit& hit = hits[h];
    Match& match = *matches[h];
    const bool kana_text = match.span <= kana_lead;
    if (!kana_text) match.rank.kana = KanaFit::Written;
    const std::string& shown =
        kana_text && !match.by_expression && facts_at(h).tags.usually_kana() ? hit.reading : hit.expression;
    auto [it, inserted] =
        group_index.try_emplace(GroupKey{shown, hit.expression, hit.reading, match.span}, groups.size());
    if (inserted) groups.push_back(Group{shown, hit.reading, match.span, {}, {}});
    Group& g = groups[it->second];
    g.hits.push_back(&hit);
    improve(g.rank, match.rank);
    g.spelt_phrase = g.spelt_phrase && kana_text && match.spelt_phrase;
    g.tags |= facts_at(h).tags;
    g.inflects = g.inflects || facts_at(h).inflects;
    for (const InflectionChain& chain : match.chains) add_distinct(g.chains, chain);
  }
  if (groups.empty()) return Out{};

  // How a text in kana reaches each entry, weighed against the entries of its length (a set phrase
  // that only spells a verb's form, a verb's form beside a verb the text spells as it stands).
  {
    std::vector<order::KanaFitFacts> fits(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      const Group& g = groups[i];
      const bool as_written =
          std::any_of(g.chains.begin(), g.chains.end(), [](const InflectionChain& c) { return c.empty(); });
      const bool form = !g.chains.empty() && !g.chains.front().empty();
      fits[i] = order::KanaFitFacts{g.span, g.rank, g.spelt_phrase, form, as_written, !g.chains.empty()};
    }
    order::settle_kana_fits(fits);
    for (size_t i = 0; i < groups.size(); ++i) groups[i].rank.kana = fits[i].rank.kana;
  }

  // The tag table and whether any metadata exists, as of what the terms query just read.
  LookupCache fresh;
  LookupCache& kept = cache != nullptr ? *cache : fresh;
  KV_TRYV(kept.refresh(db));

  // The headwords whose metadata an entry reads, in the order it prefers them: the headword as
  // shown, then the spellings of its rows. A word shown in kana reads its kana spelling's figures
  // (できる ranks as できる, not as 出来る), and those of its first spelling that has them where its
  // kana spelling has none.
  auto meta_spellings = [](const Group& g) {
    std::vector<std::string_view> spellings{g.expression};
    for (const Hit* hit : g.hits) add_spelling(spellings, hit->expression);
    return spellings;
  };
  std::vector<MetaRow> meta;
  if (kept_meta != nullptr) kept_meta->begin(ids, pitches);
  std::vector<std::string_view> expressions;  // those whose rows are read now
  if (kept.has_term_meta()) {
    std::unordered_set<std::string_view> seen;
    for (const Group& g : groups) {
      for (std::string_view e : meta_spellings(g)) {
        if (seen.insert(e).second && (kept_meta == nullptr || kept_meta->rows(e) == nullptr)) expressions.push_back(e);
      }
    }
  }
  if (!expressions.empty()) {
    const std::string sql = fmt::format(
        "SELECT d.title, m.expression, m.mode, m.data\n"
        "         FROM term_meta m JOIN dictionaries d ON d.id = m.dict\n"
        "         WHERE m.dict IN ({}) AND m.expression IN ({}){}",
        ids, placeholder_list(0, expressions.size()), pitches ? "" : " AND m.mode = 'freq'");
    auto stmt = KV_TRY(db.prepare(sql));
    int index = 0;
    for (std::string_view e : expressions) KV_TRYV(stmt.bind(++index, e));
    std::optional<common::Error> failure;
    while (auto row = next_meta_row(stmt, failure)) meta.push_back(std::move(*row));
    if (failure) return std::unexpected(std::move(*failure));
  }
  // The rows of each headword together, in the order they came, so that an entry reads the rows of
  // its spellings alone rather than all of them for each spelling; where the caller keeps them,
  // each headword's rows go there, whether the rows came now or with an earlier lookup.
  std::stable_sort(meta.begin(), meta.end(), MetaByExpression{});
  if (kept_meta != nullptr) {
    // Each headword read now keeps its run of rows, or none; the runs are taken in their order, as a
    // row moved out has no headword left to search by.
    for (std::string_view e : expressions) kept_meta->keep(e, {});
    for (auto from = meta.begin(); from != meta.end();) {
      const auto to =
          std::find_if(from, meta.end(), [&](const MetaRow& r) { return r.expression != from->expression; });
      const std::string expression = from->expression;
      kept_meta->keep(expression, std::vector<MetaRow>(std::make_move_iterator(from), std::make_move_iterator(to)));
      from = to;
    }
  }
  auto meta_of = [&meta, &kept, kept_meta](std::string_view spelling) {
    if (kept_meta != nullptr && kept.has_term_meta()) {
      const std::vector<MetaRow>* rows = kept_meta->rows(spelling);
      return rows == nullptr ? std::span<const MetaRow>() : std::span<const MetaRow>(*rows);
    }
    const auto [from, to] = std::equal_range(meta.begin(), meta.end(), spelling, MetaByExpression{});
    return std::span<const MetaRow>(from, to);
  };

  std::vector<TermEntry> entries;
  entries.reserve(groups.size());
  std::vector<std::vector<Spelled>> spelled;  // parallel to `entries` and their definitions
  spelled.reserve(groups.size());
  std::vector<MatchRank> ranks;
  ranks.reserve(groups.size());
  size_t longest = 0;
  for (Group& g : groups) {
    TermEntry entry;
    entry.expression = std::string(g.expression);
    entry.reading = std::string(g.reading);
    entry.inflection_chains = std::move(g.chains);
    if (entry.inflection_chains.size() > 1) {
      std::erase_if(entry.inflection_chains, [](const InflectionChain& c) { return c.empty(); });
    }
    // One definition per row, but one for the rows of one word (the same glossary of one
    // dictionary), which keeps the score and tags of its best row.
    std::vector<Definition> definitions;
    std::vector<Spelled> spellings;
    for (Hit* hit : g.hits) {
      if (auto same = same_definition(definitions, spellings, hit->dict, hit->glossary)) {
        add_spelling(spellings[*same].spellings, hit->expression);
        if (hit->score > definitions[*same].score) {
          definitions[*same].score = hit->score;
          definitions[*same].tags = kept.resolved(hit->dict, hit->def_tags);
        }
        continue;
      }
      Definition d;
      d.dictionary = std::move(hit->title);
      d.dictionary_id = hit->dict;
      d.tags = kept.resolved(hit->dict, hit->def_tags);
      // The decoded glossary is valid UTF-8 already (see db::decode_glossary).
      auto glossary = common::parse_json_value(hit->glossary, common::Utf8Text::Valid);
      d.glossary = glossary ? std::move(*glossary) : common::Json(nullptr);
      d.score = hit->score;
      definitions.push_back(std::move(d));
      spellings.push_back(Spelled{hit->glossary, {hit->expression}});
    }
    // Ordered as `order_definitions` orders them, with their spellings.
    std::vector<size_t> order(definitions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return definition_before(definitions[a], definitions[b], enabled);
    });
    std::vector<Spelled> ordered_spellings;
    ordered_spellings.reserve(order.size());
    for (size_t i : order) {
      entry.definitions.push_back(std::move(definitions[i]));
      ordered_spellings.push_back(std::move(spellings[i]));
    }
    entry.source_text = std::string(common::substr_chars(normalised, 0, g.span));
    entry.source_length = normalize::source_length_for(char_map, g.span);
    longest = std::max(longest, g.span);
    entries.push_back(std::move(entry));
    spelled.push_back(std::move(ordered_spellings));
    ranks.push_back(g.rank);
  }

  // A kana spelling shows one word: the first word entry, in the entries' order, that is written
  // so or usually written so (此れ shown これ before the interjection これ; the auxiliary ます before
  // the trout 鱒). A later word usually written in that kana keeps its headword (鱒【ます】, 要る
  // after 居る for いる), so that each reads its own figures, level and node; a later word whose
  // own headword it is leaves the figures of that spelling to the first. Each entry then reads the
  // figures of the first of its spellings that has them.
  // Words of one kana that the text reaches through their readings alone (犬 and 戌 for いぬ, 好き
  // and 鋤 for すき, 蓋 and 二 for ふた) come in the order a reader meets them: one met clearly more
  // often, by the frequency ranks of its spellings, or one of an easier level of the JLPT lists,
  // before the others (`order::ranked`). Verb forms kana reads only
  // through a stem or a literary step (`weak_form`) stay behind the nouns of the text as written,
  // whatever their rank: the origin of the match decides before these.
  // A kana spelling ranks the word that shows in it in the dictionary's own order (これ, the
  // pronoun 此れ, not the interjection これ; ます, the auxiliary, not 鱒 shown ます): the claims below,
  // made once before the ranks order the words and again after.
  std::vector<bool> in_kana(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) in_kana[i] = shown_in_kana(entries[i]);
  const bool any_in_kana = std::find(in_kana.begin(), in_kana.end(), true) != in_kana.end();
  std::vector<order::DictionaryEvidence> met = order::dictionary_evidence(entries, ranks, enabled);
  const std::vector<bool> first_claims =
      any_in_kana ? kana_claims(order::ranked(met, {}), entries, in_kana) : in_kana;
  for (size_t i = 0; i < groups.size(); ++i) {
    met[i].inflects = groups[i].inflects;
    // (The rows of a name of its spelling, which join a word's entry, are neither.)
    met[i].affix = groups[i].tags.has(Tag::Affix) && !groups[i].tags.has(Tag::Noun);
    // (Read only where `order::ranked` asks it: among words kana reaches through their
    // readings.)
    met[i].kana_sense = ranks[i].kana == KanaFit::ThroughReading && has_sense_usually_in_kana(entries[i]);
    if (ranks[i].kana == KanaFit::Written && !met[i].inflects) continue;
    met[i].alone = groups[i].span < chars.size() ? !common::is_alphabetic(chars[groups[i].span]) : japanese <= kMaxLead;
    const Volition volition = volition_after(entries[i].inflection_chains, groups[i].span, tokens);
    const bool object = met[i].inflects && before_object(groups[i].span, tokens);
    met[i].bare_volition = object || (volition != Volition::None && (met[i].alone || volition != Volition::Continued));
    met[i].volition_ruled_out = object || volition == Volition::RuledOut;
    for (std::string_view spelling : meta_spellings(groups[i])) {
      if (spelling == groups[i].expression && in_kana[i] && !first_claims[i]) continue;
      met[i].rank = std::min(met[i].rank, best_rank(collect_meta(spelling, groups[i].reading, meta_of(spelling), enabled).first));
      if (levels == nullptr) continue;
      const std::optional<std::string> listed = levels->listed_level(spelling, groups[i].reading);
      if (const int level = listed ? order::jlpt_level(*listed) : 0; level > 0) {
        met[i].level = std::min<int64_t>(met[i].level, level);
      }
    }
  }
  const std::vector<size_t> order = order::ranked(met, {});
  {
    const std::vector<bool> claims = kana_claims(order, entries, in_kana);
    for (size_t i : order) {
      Group& g = groups[i];
      TermEntry& entry = entries[i];
      std::vector<std::string_view> spellings = meta_spellings(g);
      if (in_kana[i] && !claims[i]) {
        spellings.erase(spellings.begin());
        if (g.hits.front()->expression != g.expression) {
          g.expression = g.hits.front()->expression;
          entry.expression = std::string(g.expression);
        }
      }
      for (std::string_view spelling : spellings) {
        auto [frequencies, pitches] = collect_meta(spelling, entry.reading, meta_of(spelling), enabled);
        if (entry.frequencies.empty()) entry.frequencies = std::move(frequencies);
        if (entry.pitches.empty()) entry.pitches = std::move(pitches);
        if (!entry.frequencies.empty() && !entry.pitches.empty()) break;
      }
    }
  }

  // In the order of `order_entries`, an entry whose definitions are all another's of the same
  // reading and length (終る after 終わる for the text おわる) joins that entry: its spellings are
  // named with the definitions they share, its frequencies replace the entry's where they rank the
  // word higher, and its pitches serve where the entry has none. An entry of names stays apart (see
  // `same_word`).
  std::vector<TermEntry> shown;
  shown.reserve(entries.size());
  std::vector<std::vector<Spelled>> shown_spelled;
  shown_spelled.reserve(entries.size());
  for (size_t i : order) {
    TermEntry& entry = entries[i];
    size_t into = is_name_entry(entry) ? shown.size() : 0;
    while (into < shown.size() && !same_word(shown[into], shown_spelled[into], entry, spelled[i])) ++into;
    if (into == shown.size()) {
      shown.push_back(std::move(entry));
      shown_spelled.push_back(std::move(spelled[i]));
      continue;
    }
    TermEntry& word = shown[into];
    for (size_t d = 0; d < entry.definitions.size(); ++d) {
      const size_t same = *same_definition(word.definitions, shown_spelled[into], entry.definitions[d].dictionary_id,
                                           spelled[i][d].glossary);
      for (std::string_view spelling : spelled[i][d].spellings) add_spelling(shown_spelled[into][same].spellings, spelling);
    }
    for (const InflectionChain& chain : entry.inflection_chains) add_distinct(word.inflection_chains, chain);
    if (word.inflection_chains.size() > 1) {
      std::erase_if(word.inflection_chains, [](const InflectionChain& c) { return c.empty(); });
    }
    // The word ranks as the spelling readers meet most, and shows in it (ご飯 before 御飯 for ごはん:
    // web text counts them as one word, 2,001, the encyclopedia ご飯 15,869, the newspapers 御飯
    // beyond 23,000): the spelling with the better ranks, best first, then the next.
    if (met_more(entry.frequencies, word.frequencies) && word.expression != word.reading) {
      word.expression = entry.expression;
    }
    if (best_rank(entry.frequencies) < best_rank(word.frequencies)) word.frequencies = std::move(entry.frequencies);
    if (word.pitches.empty()) word.pitches = std::move(entry.pitches);
  }
  for (size_t i = 0; i < shown.size(); ++i) name_spellings(shown[i], shown_spelled[i]);
  order::finish_order(shown, tokens);
  return Out{std::move(shown), normalize::source_length_for(char_map, longest)};
}

std::optional<std::pair<std::string, std::string>> next_text_pair_row(common::sql::Statement& rows,
                                                                      std::optional<common::Error>& failure) {
  auto stepped = rows.step();
  if (!stepped) {
    failure = std::move(stepped).error();
    return std::nullopt;
  }
  if (!*stepped) return std::nullopt;
  auto first = rows.text(0);
  if (!first) {
    failure = std::move(first).error();
    return std::nullopt;
  }
  auto second = rows.text(1);
  if (!second) {
    failure = std::move(second).error();
    return std::nullopt;
  }
  return std::pair{std::move(*first), std::move(*second)};
}

}  // namespace engine::ja::lookup
