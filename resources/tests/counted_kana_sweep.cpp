// Whether a number with its counter written in kana (三びき, 四がつ, 五ねん) leads with the counted
// word, measured on real sentences rather than on examples: in each sentence of a half of the
// corpus (tests/tanaka_ja), each number in kanji numerals that the analyser reads before a counter
// (a 助数詞 with a kanji spelling: 三匹, 二十年, 一週間) has its counter, not its number, written in kana
// with the sound the counted word takes, and the popup's road looks the point of the number up in
// that sentence (core::lookup_scanned_text, the rest of the sentence as written). The first entry is
// right when it is the counted word (三匹) with that sound (its reading ends in the kana written), or a
// word the dictionary spells as the text is written from the number on (一ぱい, 二どと).
//
// The counter's kana are the end of the dictionary's first reading of the counted word that is a sound
// the analyser's number and counter take together (readings_of_count: the counter's own reading,
// voiced or made a p after ん, 三本 さんぼん; 一杯 いっぱい); where the dictionary has no such word, that
// sound where all of them agree on it. A counted word the dictionary reads otherwise (一人 ひとり, 三日
// みっか, 十分 じゅうぶん "enough"), or whose sound cannot be told, is left out and counted apart.
//
//   counted_kana_sweep RESOURCES SENTENCES [--misses] [--all] [--folder FOLDER]
//
// Prints the share right; with --misses the rows of the misses (the sentence with ［ at the point,
// the counted word and its kana, the first three entries), with --all every row marked right or
// wrong. With FOLDER, the dictionary database is kept there and opened again by a later run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "engine/ja/lookup.h"
#include "engine/ja/normalize.h"
#include "engine/ja/segment.h"
#include "kana_first_words.h"
#include "kana_heldout.h"

namespace fs = std::filesystem;

namespace {

bool kanji_numeral(std::string_view text) {
  constexpr std::u32string_view kNumerals = U"〇一二三四五六七八九十百千万";
  const std::u32string chars = common::to_u32(text);
  return !chars.empty() && std::all_of(chars.begin(), chars.end(), [&](char32_t c) {
    return kNumerals.find(c) != std::u32string_view::npos;
  });
}

bool has_kana(std::string_view text) {
  for (char32_t c : common::Chars(text)) {
    if (engine::ja::normalize::is_kana(c)) return true;
  }
  return false;
}

// A reading with its first sound voiced or made a p, where it has one.
std::vector<std::u32string> sounds_of(const std::u32string& reading) {
  constexpr std::u32string_view kPlain = U"かきくけこさしすせそたちつてとはひふへほはひふへほ";
  constexpr std::u32string_view kVoiced = U"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ";
  std::vector<std::u32string> out{reading};
  if (reading.empty()) return out;
  for (size_t i = kPlain.find(reading.front()); i != std::u32string_view::npos; i = kPlain.find(reading.front(), i + 1)) {
    std::u32string r = reading;
    r.front() = kVoiced[i];
    out.push_back(std::move(r));
  }
  return out;
}

// One number and counter of a sentence, with the counter written in kana.
struct Case {
  std::string sentence;  // as written
  std::string kana;      // with the counter in kana
  size_t at = 0;         // the number's first character
  std::string word;      // the counted word, 三匹
  std::string counter_kana;
  std::string entries;   // the first three entries
  bool right = false;
};

struct Counts {
  size_t unspellable = 0;
};

std::string entries_of(const common::Json& payload, size_t shown) {
  std::string out;
  if (payload.value("kind", "") != "terms") return "-";
  const common::Json& entries = payload["result"]["entries"];
  for (size_t i = 0; i < entries.size() && i < shown; ++i) {
    if (i > 0) out += " · ";
    out += entries[i].value("expression", "") + "【" + entries[i].value("reading", "") + "】";
  }
  return out.empty() ? "-" : out;
}

// The kana the counter of `word` is written in: see the top.
std::optional<std::string> counter_kana(const engine::Engine& engine, const std::string& word,
                                        const std::string& counter_reading) {
  const std::vector<std::u32string> sounds =
      sounds_of(common::to_u32(engine::ja::normalize::katakana_to_hiragana(counter_reading)));
  // The sounds the counter takes after the analyser's last number.
  std::vector<std::string> tails;
  auto tokens = engine::ja::segment(*engine.segmenter, word);
  if (tokens && tokens->size() >= 2) {
    std::vector<engine::ja::Token> pair(tokens->end() - 2, tokens->end());
    const size_t shift = pair[0].start;
    for (engine::ja::Token& t : pair) {
      t.start -= shift;
      t.end -= shift;
    }
    for (const std::string& r : engine::ja::lookup::readings_of_count(pair, pair[1].end)) {
      for (const std::u32string& s : sounds) {
        const std::string tail = common::to_utf8(s);
        if (r.size() > tail.size() && r.ends_with(tail) && std::find(tails.begin(), tails.end(), tail) == tails.end()) {
          tails.push_back(tail);
        }
      }
    }
  }
  // The reading of the word: the dictionary's first entry of it (not the popup's for the sentence
  // as written, which may read the count where the word means otherwise: 十分 じゅうぶん, "enough").
  std::optional<std::string> reading;
  if (auto found = engine.lookup_terms(word)) {
    for (const engine::ja::TermEntry& e : found->entries) {
      if (e.expression == word && !engine::ja::lookup::is_name_entry(e) &&
          common::char_count(e.source_text) == common::char_count(word)) {
        reading = e.reading;
        break;
      }
    }
  }
  if (!reading) return tails.size() == 1 ? std::optional(tails.front()) : std::nullopt;
  // Its end in a sound of the counter, one the number and counter take (十分 じゅうぶん, "enough",
  // counts nothing).
  const std::string whole = engine::ja::normalize::katakana_to_hiragana(*reading);
  for (const std::string& tail : tails) {
    if (whole.size() > tail.size() && whole.ends_with(tail)) return tail;
  }
  return std::nullopt;
}

std::vector<Case> cases_of(const engine::Engine& engine, const std::string& sentence, Counts& counts) {
  std::vector<Case> out;
  if (!engine.segmenter) return out;
  auto raw = engine.segmenter->tokenize(sentence);
  auto tokens = engine::ja::segment(*engine.segmenter, sentence);
  if (!raw || !tokens || raw->size() != tokens->size()) return out;
  const auto numeral = [&](size_t k) {
    return k < raw->size() && (*raw)[k].features.size() > 1 && (*raw)[k].features[1] == "数" &&
           kanji_numeral((*raw)[k].surface);
  };
  for (size_t i = 0; i < raw->size();) {
    // A run of numerals, then a counter.
    size_t k = i;
    while (numeral(k)) ++k;
    if (k == i) {
      ++i;
      continue;
    }
    const size_t first = i;
    i = k;
    // A number that goes on from digits (１００万) is written so as a whole.
    if (first > 0 && (*tokens)[first - 1].end == (*tokens)[first].start && (*raw)[first - 1].features.size() > 1 &&
        (*raw)[first - 1].features[1] == "数") {
      continue;
    }
    if (k >= raw->size()) break;
    const engine::ja::AnalyzerToken& counter = (*raw)[k];
    const engine::ja::Token& counter_token = (*tokens)[k];
    if (counter.features.size() < 3 || counter.features[2] != "助数詞" || has_kana(counter.surface) ||
        counter_token.reading.empty() || counter_token.start != (*tokens)[k - 1].end) {
      continue;
    }
    std::string number;
    for (size_t j = first; j < k; ++j) number += (*tokens)[j].surface;
    const std::string word = number + counter_token.surface;
    const size_t at = (*tokens)[first].start;
    const std::optional<std::string> kana = counter_kana(engine, word, counter_token.reading);
    if (!kana) {
      ++counts.unspellable;
      continue;
    }
    Case c;
    c.sentence = sentence;
    c.kana = std::string(common::substr_chars(sentence, 0, counter_token.start)) + *kana +
             std::string(common::substr_chars(sentence, counter_token.end, std::string::npos));
    c.at = at;
    c.word = word;
    c.counter_kana = *kana;
    const common::Json p = core::lookup_scanned_text(engine, c.kana, c.at, "accessibility", false);
    c.entries = entries_of(p, 3);
    // Right: the counted word in that sound, under any spelling the entry names, or a word the
    // dictionary spells as the text is written (一ぱい, 二どと), which covers the count.
    if (const auto first = kana_heldout::first_entry(p)) {
      const std::string written = number + *kana;
      const std::string rest(common::substr_chars(c.kana, c.at, std::string::npos));
      for (const std::string& name : first->names) {
        if ((name == word && first->reading.ends_with(*kana)) || (name.starts_with(written) && rest.starts_with(name))) {
          c.right = true;
        }
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool misses = false, all = false;
  const char* folder = nullptr;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--misses") {
      misses = true;
    } else if (arg == "--all") {
      all = true;
    } else if (arg == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: counted_kana_sweep RESOURCES SENTENCES [--misses] [--all] [--folder FOLDER]\n");
    return 2;
  }
  const fs::path resources(positional[0]);
  const fs::path sentences_path(positional[1]);
  const std::vector<std::string> sentences = kana_first::sentences_of("counted_kana_sweep", sentences_path);
  kana_first::with_shipped_engine("counted_kana_sweep", resources, folder, [&](const engine::Engine& engine) {
    Counts counts;
    std::vector<Case> cases;
    for (const std::string& s : sentences) {
      std::vector<Case> some = cases_of(engine, s, counts);
      cases.insert(cases.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    if (misses || all) {
      for (const Case& c : cases) {
        if (!all && c.right) continue;
        const std::string before(common::substr_chars(c.kana, 0, c.at));
        const std::string rest(common::substr_chars(c.kana, c.at, std::string::npos));
        std::printf("%s%s［%s\t%s\t%s\t%s\n", all ? (c.right ? "right\t" : "wrong\t") : "", before.c_str(),
                    rest.c_str(), c.word.c_str(), c.counter_kana.c_str(), c.entries.c_str());
      }
      return;
    }
    const size_t right = static_cast<size_t>(std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.right; }));
    const std::string half = sentences_path.stem().string();
    std::printf("counted words of the %s half with the counter in kana: %zu (left out, read otherwise or of an "
                "untold sound: %zu)\n",
                half.c_str(), cases.size(), counts.unspellable);
    std::printf("counted words of the %s half leading with the counted word (%%): %.1f (%zu)\n", half.c_str(),
                cases.empty() ? 0.0 : 100.0 * static_cast<double>(right) / static_cast<double>(cases.size()), right);
  });
  return 0;
}
