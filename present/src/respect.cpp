// The frame of respect お + a verb's stem + です, read from the sentence around it.
#include "respect.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "engine/ja/candidates.h"
#include "engine/ja/furigana.h"
#include "engine/ja/lookup.h"
#include "engine/ja/normalize.h"
#include "engine/ja/order.h"
#include "engine/ja/sentence.h"

namespace present::sentence {

using engine::ja::SentenceWord;
using engine::ja::TermEntry;

namespace {

// The most characters of a verb's stem in the frame (おもうしこみ).
constexpr size_t kMaxStem = 6;

// Whether a word of `words` starts at `at` and is the copula です in one of its forms (です, でし,
// でしょ).
bool copula_at(const std::vector<SentenceWord>& words, size_t at) {
  return std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    return w.start == at && w.pos == "助動詞" && w.base == "です";
  });
}

// Whether the stem can be a verb's 連用形: kana, or kanji before kana, ending in the i or e row
// (もち, 持ち, でかけ), or in a kanji whose kana are left out (お話です).
bool stem_shape(std::u32string_view stem) {
  constexpr std::u32string_view kIRow = U"いきぎしじちぢにひびぴみりゐ";
  constexpr std::u32string_view kERow = U"えけげせぜてでねへべぺめれゑ";
  bool kana_seen = false;
  for (char32_t c : stem) {
    if (engine::ja::furigana::is_kanji(c)) {
      if (kana_seen) return false;
    } else if (c >= U'ぁ' && c <= U'ゖ') {
      kana_seen = true;
    } else {
      return false;
    }
  }
  const char32_t last = stem.back();
  return engine::ja::furigana::is_kanji(last) || kIRow.find(last) != std::u32string_view::npos ||
         kERow.find(last) != std::u32string_view::npos;
}

bool is_verb(const TermEntry& e) {
  return std::any_of(e.definitions.begin(), e.definitions.end(), [](const engine::ja::Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(), [](const engine::ja::TagInfo& t) {
      return t.category == "partOfSpeech" && (t.name.starts_with("v1") || t.name.starts_with("v5") ||
                                              t.name.starts_with("五段動詞") || t.name.starts_with("一段動詞"));
    });
  });
}

// The verbs whose 連用形 `stem` is: those the dictionary reaches from the stem made polite (もちます:
// 持つ), over the whole of it, by that step alone. A verb of humility is no frame's verb (おおりです:
// 降りる, not おる).
std::vector<TermEntry> verbs_of_stem(const engine::Engine& engine, std::u32string_view stem) {
  std::vector<TermEntry> out;
  auto found = engine.lookup_terms(common::to_utf8(stem) + "ます");
  if (!found) return out;
  const std::vector<engine::ja::InflectionStep> polite{engine::ja::step("丁寧")};
  for (TermEntry& e : found->entries) {
    const bool polite_form =
        std::find(e.inflection_chains.begin(), e.inflection_chains.end(), polite) != e.inflection_chains.end();
    if (e.source_length != stem.size() + 2 || engine::ja::lookup::is_name_entry(e) || !is_verb(e) ||
        engine::ja::order::humble_entry(e) || !polite_form) {
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// How often the counts meet the word right after the prefix (お + 持つ of お持ちです; お + 酒 of
// お酒), the word named as they name it: a noun of the prefix without it (お金: 金 かね).
int64_t met_after(const engine::ja::evidence::Counts& usage, std::string_view prefix, const TermEntry& entry) {
  std::string form = entry.expression, reading = engine::ja::normalize::katakana_to_hiragana(entry.reading);
  for (std::string_view p : {std::string_view("お"), std::string_view("ご"), std::string_view("御")}) {
    if (form.starts_with(p) && form.size() > p.size()) form.erase(0, p.size());
  }
  if (reading.starts_with(prefix) && form != entry.expression) reading.erase(0, prefix.size());
  const std::string key = "B:" + std::string(prefix);
  int64_t met = 0;
  for (std::string_view rule_class : {"", "v1", "v5", "vk", "vs"}) {
    met += usage.pair(key, {form, reading, std::string(rule_class)});
  }
  return met;
}

// Whether the sentence names a thing by a demonstrative before the text, as what the rest says
// something of (これは, それが, あれも).
bool demonstrative_before(const std::vector<SentenceWord>& words, size_t at) {
  const auto particle = std::find_if(words.begin(), words.end(), [&](const SentenceWord& w) { return w.end == at; });
  if (particle == words.end() || particle == words.begin() || particle->pos != "助詞" ||
      (particle->surface != "は" && particle->surface != "が" && particle->surface != "も")) {
    return false;
  }
  const SentenceWord& topic = *std::prev(particle);
  return topic.detail == "代名詞" && topic.end == particle->start &&
         (topic.surface == "これ" || topic.surface == "それ" || topic.surface == "あれ" || topic.surface == "どれ");
}

}  // namespace

void put_respect_frame_verb_first(const engine::Engine& engine, std::vector<TermEntry>& entries,
                                  AnalysedSentence& sentence, size_t at) {
  const std::u32string& chars = sentence.chars();
  if (at + 3 > chars.size() || (chars[at] != U'お' && chars[at] != U'ご' && chars[at] != U'御')) return;
  const engine::ja::evidence::Counts* usage = engine.usage ? engine.usage->get() : nullptr;
  const std::vector<SentenceWord>* words = sentence.words();
  if (usage == nullptr || words == nullptr) return;
  // Where the stem ends: at a copula of the analyser's words, or of the view's where the analyser
  // read the kana after the prefix as a word it does not know (しゃちょうがおまちです).
  const size_t last = std::min(chars.size() - 1, at + 1 + kMaxStem);
  const bool unread = std::any_of(words->begin(), words->end(), [&](const SentenceWord& w) {
    return w.kind == "content" && w.reading.empty() && w.start <= last && at < w.end;
  });
  size_t end = 0;
  for (size_t p = at + 2; p <= last && end == 0; ++p) {
    if (stem_shape(std::u32string_view(chars).substr(at + 1, p - at - 1)) &&
        (copula_at(*words, p) || (unread && copula_at(sentence.view_words(), p)))) {
      end = p;
    }
  }
  if (end == 0 || demonstrative_before(*words, at)) return;
  std::vector<TermEntry> verbs = verbs_of_stem(engine, std::u32string_view(chars).substr(at + 1, end - at - 1));
  if (verbs.empty()) return;
  // Real text decides between the frame and a noun of its text: the counts meet the verb after
  // the prefix more often than any noun of that text (お持ち, not お餅; お酒, not お避け).
  const std::string prefix = chars[at] == U'ご' ? "ご" : "お";
  const size_t length = end - at;
  int64_t noun_met = 0;
  for (const TermEntry& e : entries) {
    if (e.source_length == length && !engine::ja::lookup::is_name_entry(e)) {
      noun_met = std::max(noun_met, met_after(*usage, prefix, e));
    }
  }
  std::vector<int64_t> verb_met;
  for (const TermEntry& v : verbs) verb_met.push_back(met_after(*usage, prefix, v));
  if (*std::max_element(verb_met.begin(), verb_met.end()) <= noun_met) return;
  // The verb real text meets in the frame first; the others keep the dictionary's order.
  std::vector<size_t> order(verbs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return verb_met[a] > verb_met[b]; });
  const std::string text(common::substr_chars(sentence.text(), at, length));
  std::vector<TermEntry> framed;
  for (size_t i : order) {
    TermEntry& v = framed.emplace_back(std::move(verbs[i]));
    v.source_text = text;
    v.source_length = length;
    v.inflection_chains = {{engine::ja::step("尊敬", "お〜です")}};
  }
  // Behind a longer match, a phrase of the dictionary that takes in the copula too (お元気ですか).
  const auto place =
      std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) { return e.source_length <= length; });
  entries.insert(place, std::make_move_iterator(framed.begin()), std::make_move_iterator(framed.end()));
}

}  // namespace present::sentence
