/*
 * Splits a written Japanese expression into segments paired with the parts of its kana reading.
 * The expression is cut into alternating kanji and non-kanji runs; the non-kanji runs anchor the
 * walk through the reading, and what lies between two anchors belongs to the kanji run there. A
 * run of several kanji is then divided kanji by kanji, by a backtracking search over dictionary
 * readings and their sound changes, which a cache fetches through an SQL statement. An empty
 * result means that no alignment was found or none is needed.
 */
#include "engine/ja/furigana.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.h"
#include "engine/ja/normalize.h"

namespace engine::ja::furigana {

namespace {

using normalize::katakana_to_hiragana;

// Unvoiced initials and their voiced and half-voiced counterparts, at the same places.
constexpr std::u32string_view kUnvoiced = U"かきくけこさしすせそたちつてとはひふへほ";
constexpr std::u32string_view kVoiced = U"がぎぐげござじずぜぞだぢづでどばびぶべぼ";
// Covers only the last five places of `kUnvoiced`, 15 to 19, so `options_of` subtracts 15: ひ at 16
// gives ぴ at 1.
constexpr std::u32string_view kHalfVoiced = U"ぱぴぷぺぽ";

struct Run {
  std::u32string text;
  bool kanji;
};

// Neighbouring runs always differ in `kanji`: 取り引き gives 取, り, 引, き. `align_furigana` relies on
// this when it takes the run after a kanji run as its anchor.
std::vector<Run> cut_runs(std::u32string_view expression) {
  std::vector<Run> runs;
  for (char32_t c : expression) {
    const bool k = is_kanji(c);
    if (runs.empty() || runs.back().kanji != k) runs.push_back(Run{{}, k});
    runs.back().text.push_back(c);
  }
  return runs;
}

// Whether `needle` occurs in `haystack` at `pos`.
bool occurs_at(std::u32string_view haystack, std::u32string_view needle, size_t pos) {
  // `pos` is checked first because the subtraction is unsigned and would wrap round past the end.
  return pos <= haystack.size() && haystack.size() - pos >= needle.size() &&
         haystack.substr(pos, needle.size()) == needle;
}

// Keeps the first of equal forms and drops empty ones: `options_of` reads the first character of
// each form, and `split_search` counts on at least one character per kanji.
void add_form(std::vector<std::u32string>& forms, std::u32string form) {
  if (form.empty()) return;
  if (std::find(forms.begin(), forms.end(), form) != forms.end()) return;
  forms.push_back(std::move(form));
}

// The continuative stem ending of a dictionary-form ending (う→い ... る→り), or 0.
char32_t stem_ending(char32_t last) {
  switch (last) {
    case U'う': return U'い';
    case U'く': return U'き';
    case U'ぐ': return U'ぎ';
    case U'す': return U'し';
    case U'つ': return U'ち';
    case U'ぬ': return U'に';
    case U'ぶ': return U'び';
    case U'む': return U'み';
    case U'る': return U'り';
    default: return 0;
  }
}

// The reading options of kanji `i` of a run of `m` kanji: its forms with their sound changes,
// longer first, then by code points, without duplicates.
std::vector<std::u32string> options_of(const std::vector<std::u32string>& forms, size_t i, size_t m) {
  std::vector<std::u32string> options;
  for (const std::u32string& f : forms) {
    std::vector<std::u32string> variants{f};
    // Only a kanji with another after it can end in っ (がく in 学校 becomes がっ). The length check
    // keeps a one-kana reading from turning into a lone っ.
    if (i + 1 < m && f.size() >= 2 && (f.back() == U'き' || f.back() == U'く' || f.back() == U'ち' || f.back() == U'つ')) {
      std::u32string g = f;
      g.back() = U'っ';
      variants.push_back(std::move(g));
    }
    // Voicing applies after the first kanji only, and to the っ variants too. A reading はつ gains ばつ
    // and ぱつ, while かく gains just がく.
    if (i > 0) {
      const size_t plain = variants.size();
      for (size_t v = 0; v < plain; ++v) {
        const std::u32string base = variants[v];  // a copy: variants grows below
        const size_t at = kUnvoiced.find(base.front());
        if (at == std::u32string_view::npos) continue;
        std::u32string voiced = base;
        voiced.front() = kVoiced[at];
        variants.push_back(std::move(voiced));
        if (at >= 15) {
          std::u32string half = base;
          half.front() = kHalfVoiced[at - 15];
          variants.push_back(std::move(half));
        }
      }
    }
    options.insert(options.end(), variants.begin(), variants.end());
  }
  // `split_search` takes the first option that works out, so this order prefers longer readings.
  // It also puts equal options side by side, as `std::unique` needs.
  std::sort(options.begin(), options.end(), [](const std::u32string& a, const std::u32string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
  });
  options.erase(std::unique(options.begin(), options.end()), options.end());
  return options;
}

}  // namespace

// Decides where `cut_runs` cuts. Code points above U+FFFF do not count as kanji, so
// `align_furigana` expects them to reappear in the reading as written.
bool is_kanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005 || c == 0x3006 || c == 0x30F6;
}

// The ids are integers and go into the text itself; the character alone is bound, as ?1. `query`
// reads the two columns by position, so their order matters.
std::string kanji_readings_sql(std::span<const int64_t> dictionary_ids) {
  return fmt::format("SELECT onyomi, kunyomi FROM kanji WHERE dict IN ({}) AND character = ?1",
                     fmt::join(dictionary_ids, ","));
}

common::Result<std::vector<std::string>> KanjiReadingCache::query(char32_t c) {
  if (statement_ == nullptr) return common::fail("no kanji readings statement");
  common::sql::Statement& st = *statement_;
  // SQLite refuses to bind a statement that is still in the middle of a run, so the reset comes
  // before the bind.
  st.reset();
  std::string character;
  common::append_utf8(character, c);
  KV_TRYV(st.bind(1, character));
  std::vector<std::string> out;
  while (KV_TRY(st.step())) {
    auto onyomi = st.opt_text(0);
    auto kunyomi = st.opt_text(1);
    if (!onyomi || !kunyomi) continue;  // a row that cannot be read adds nothing
    for (const auto* column : {&*onyomi, &*kunyomi}) {
      // A NULL column gives no pieces, but the other column of the row still counts.
      if (!*column) continue;
      std::string_view rest = **column;
      // Pieces are separated by runs of Unicode white space.
      while (true) {
        rest = common::trim_start_whitespace(rest);
        if (rest.empty()) break;
        size_t end = 0;
        while (end < rest.size()) {
          // Decoding moves `next`, not `end`, so `end` stays before the white space, however many
          // bytes that character takes.
          size_t next = end;
          if (common::is_white_space(common::decode_utf8(rest, next))) break;
          end = next;
        }
        out.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end);
      }
    }
  }
  st.reset();
  return out;
}

// Keeps the cached readings only for the same version and the same ids in the same order. A
// failure since the last clearing also empties the map, because `readings` stores an empty list
// for a failed character.
void KanjiReadingCache::begin(uint32_t version, std::span<const int64_t> ids) {
  if (version_ == version && !failed_ && std::equal(ids.begin(), ids.end(), ids_.begin(), ids_.end())) return;
  map_.clear();
  failed_ = false;
  version_ = version;
  ids_.assign(ids.begin(), ids.end());
}

std::vector<std::string> KanjiReadingCache::readings(char32_t c) {
  if (auto it = map_.find(c); it != map_.end()) return it->second;
  auto result = query(c);
  std::vector<std::string> list;
  if (result) {
    list = std::move(*result);
  } else {
    failure_ = std::move(result).error();
    failed_ = true;
    if (statement_ != nullptr) statement_->reset();
  }
  // A full map is emptied whole rather than entry by entry, which bounds its size. The list is
  // returned by value, so clearing leaves earlier results intact.
  if (map_.size() >= kMaxCharacters) map_.clear();
  map_.emplace(c, list);
  return list;
}

// Turns stored readings into hiragana forms, without hyphens. A dot parts the stem from its
// ending: か.く gives かき, か and かく, while ガク has no dot and gives がく alone.
std::vector<std::u32string> reading_forms(const std::vector<std::string>& raw) {
  std::vector<std::u32string> forms;
  for (const std::string& text : raw) {
    std::u32string chars;
    for (char32_t c : common::Chars(text)) {
      if (c == U'-' || c == U'\uFF0D') continue;
      chars.push_back(katakana_to_hiragana(c));
    }
    if (chars.empty()) continue;
    const size_t dot = chars.find(U'.');
    if (dot == std::u32string::npos) {
      add_form(forms, chars);
      continue;
    }
    const std::u32string stem = chars.substr(0, dot);
    std::u32string full;
    for (char32_t c : chars) {
      if (c != U'.') full.push_back(c);
    }
    // False when nothing but dots follows the first dot; there is then no ending to inflect.
    if (full.size() > stem.size()) {
      const char32_t last = full.back();
      if (const char32_t mapped = stem_ending(last)) {
        std::u32string head = full.substr(0, full.size() - 1);
        // A final る may drop or become り, and the text does not tell which, so both are added:
        // た.べる gives たべ and たべり, then た and たべる.
        if (last == U'る') add_form(forms, head);
        add_form(forms, head + mapped);
      }
    }
    add_form(forms, stem);
    add_form(forms, full);
  }
  return forms;
}

// Picks one option for each kanji from `index` on so that together they use up the reading
// exactly. On success `lengths` holds one length per kanji; on failure it is as it was on entry.
bool split_search(const std::vector<std::vector<std::u32string>>& options, std::u32string_view reading,
                  size_t index, size_t offset, std::vector<size_t>& lengths,
                  std::unordered_set<SplitState, SplitStateHash>& failed) {
  const size_t m = options.size();
  if (index == m) return offset == reading.size();
  // Each kanji left needs at least one character, so a shorter remainder cannot succeed.
  if (offset > reading.size() || reading.size() - offset < m - index) return false;
  if (failed.contains(SplitState{index, offset})) return false;
  for (const std::u32string& option : options[index]) {
    if (!occurs_at(reading, option, offset)) continue;
    lengths.push_back(option.size());
    if (split_search(options, reading, index + 1, offset + option.size(), lengths, failed)) return true;
    lengths.pop_back();
  }
  // The outcome depends only on index and offset, so a dead end is not searched twice. The set
  // holds for one pair of options and reading, and `split_run` starts a new one each time.
  failed.insert(SplitState{index, offset});
  return false;
}

std::optional<std::vector<size_t>> split_run(std::u32string_view run, std::u32string_view reading,
                                             KanjiReadingCache& cache) {
  const size_t m = run.size();
  std::vector<std::vector<std::u32string>> options;
  options.reserve(m);
  for (size_t i = 0; i < m; ++i) {
    // 々 repeats the kanji before it, so it is read with that kanji's readings.
    const char32_t source = run[i] == U'々' && i > 0 ? run[i - 1] : run[i];
    // With ひと among the readings of 人, 人々 read ひとびと gets ひと at place 0 and the voiced びと at place
    // 1, giving lengths 2 and 2.
    options.push_back(options_of(reading_forms(cache.readings(source)), i, m));
    if (options.back().empty()) return std::nullopt;
  }
  std::vector<size_t> lengths;
  std::unordered_set<SplitState, SplitStateHash> failed;
  if (!split_search(options, reading, 0, 0, lengths, failed)) return std::nullopt;
  return lengths;
}

std::vector<FuriganaSegment> align_furigana(std::string_view expression, std::string_view reading,
                                            KanjiReadingCache& cache) {
  if (reading.empty() || reading == expression) return {};
  const std::vector<Run> runs = cut_runs(common::to_u32(expression));
  if (std::none_of(runs.begin(), runs.end(), [](const Run& r) { return r.kanji; })) return {};

  const std::u32string original = common::to_u32(reading);
  // Matching uses the folded text and the output is cut from the original, so katakana in the
  // reading survives. Offsets serve both, which needs folding to keep one character for one.
  const std::u32string folded = katakana_to_hiragana(std::u32string_view(original));
  const std::u32string_view R = folded;
  const size_t size = R.size();

  std::vector<FuriganaSegment> segments;
  size_t pos = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    if (!run.kanji) {
      // Kana (and other non-kanji) must reappear in the reading exactly here.
      const std::u32string text = katakana_to_hiragana(std::u32string_view(run.text));
      if (!occurs_at(R, text, pos)) return {};
      segments.push_back(FuriganaSegment{common::to_utf8(run.text), std::nullopt});
      pos += text.size();
      continue;
    }
    // The kanji run's reading ends where the following kana first reappear (never empty).
    size_t end = size;
    if (r + 1 < runs.size()) {
      const std::u32string next = katakana_to_hiragana(std::u32string_view(runs[r + 1].text));
      if (next.size() > size) return {};
      std::optional<size_t> found;
      // Starting at `pos + 1` leaves the kanji at least one character: for 聞き read きき the search
      // skips the first き and ends the run at 1.
      for (size_t e = pos + 1; e + next.size() <= size; ++e) {
        if (R.substr(e, next.size()) == next) {
          found = e;
          break;
        }
      }
      if (!found) return {};
      end = *found;
    }
    // Reached when a final kanji run finds the reading already used up.
    if (end <= pos) return {};
    const std::u32string_view part = std::u32string_view(original).substr(pos, end - pos);
    std::optional<std::vector<size_t>> lengths;
    if (run.text.size() >= 2) lengths = split_run(run.text, R.substr(pos, end - pos), cache);
    if (lengths) {
      // The lengths add up to `end - pos`, so `at` finishes at `end`. Without them the whole run
      // keeps its reading as one segment.
      size_t at = pos;
      for (size_t i = 0; i < run.text.size(); ++i) {
        segments.push_back(FuriganaSegment{common::to_utf8(std::u32string_view(run.text).substr(i, 1)),
                                           common::to_utf8(std::u32string_view(original).substr(at, (*lengths)[i]))});
        at += (*lengths)[i];
      }
    } else {
      segments.push_back(FuriganaSegment{common::to_utf8(run.text), common::to_utf8(part)});
    }
    pos = end;
  }
  // Reading left over after a final kana run means no alignment: 食べ against たべる stops at 2 of 3.
  if (pos != size) return {};
  return segments;
}

}  // namespace engine::ja::furigana
