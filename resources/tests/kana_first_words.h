// Whether a word written in kana leads with the word a reader means: every word of the JLPT lists
// N5 to N3 (resources/data/jlpt/vocabulary.tsv) and of the 5,000 most frequent words of the
// newspaper ranking (resources/tests/wordlists/frequent5000.tsv) looked up by its kana, as the
// popup looks up a point of text (core::lookup_scanned_text), once alone (いぬ。) and once in a
// short sentence whose frame suits the word's part of speech (いぬを見ました。, たべることがあります。).
// The entry shown first must be that word, or a word of at least its frequency (かみ: 紙 for 髪, both
// frequent): a kana spelling stands for several words, and only the most frequent can lead.
// The dictionaries are the shipped ones as a first start imports them. The real-data test
// kana_first_test checks the share of the JLPT words and that each of their misses is judged
// (resources/tests/judged/kana_first_misses.tsv); kana_first_sweep prints the shares of both lists
// for the coverage benchmark and lists the misses for judging.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/system.h"
#include "common/text.h"
#include "core/dictionaries_thread.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "engine/ja/normalize.h"

namespace kana_first {

// One word of a list: the list ("JLPT" or "frequent"), its group there (the level, or the band of
// 500 words), its written forms and the kana looked up.
struct Word {
  std::string list;
  std::string group;
  std::vector<std::string> spellings;
  std::string kana;
};

// Splits `text` at each occurrence of `separator`, trimming spaces.
inline std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  while (true) {
    const size_t at = text.find(separator);
    const std::string_view piece = common::trim_whitespace(text.substr(0, at));
    if (!piece.empty()) out.emplace_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + separator.size());
  }
  return out;
}

// An engine on a fresh dictionary database in `folder` with every archive of `resources` imported
// as a first start imports them (names included: their rows join the words' entries).
inline common::Result<std::shared_ptr<engine::Engine>> open_as_shipped(const std::filesystem::path& folder,
                                                                      const std::filesystem::path& resources) {
  auto engine = engine::Engine::open(folder / "kivomar.db", resources / "en-dict.db");
  if (!engine) return std::unexpected(std::move(engine).error());
  const std::vector<std::filesystem::path> archives = core::shipped_archives_in(resources / "dictionaries");
  auto imported = (*engine)->import_bundled_dictionary(archives, {}, core::shipped_import_order(archives));
  if (!imported) return std::unexpected(std::move(imported).error());
  return std::move(*engine);
}

// Runs `sweep` on an engine on the shipped dictionaries for a judging tool named `program`: in
// the folder `kept` when one is given (its database, imported by an earlier run, is opened again),
// else in a fresh temporary folder removed afterwards. The analyser is found through the resources
// folder. A failure to open ends the program.
template <class Sweep>
void with_shipped_engine(const char* program, const std::filesystem::path& resources, const char* kept,
                         Sweep&& sweep) {
  namespace fs = std::filesystem;
  const auto die = [&](const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::exit(1);
  };
  setenv("KIVOMAR_RESOURCES", resources.c_str(), 1);
  fs::path dir;
  if (kept != nullptr) {
    dir = kept;
    std::error_code ec;
    fs::create_directories(dir, ec);
  } else {
    std::string tmpl = (fs::temp_directory_path() / (std::string("kivomar-") + program + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) die("mkdtemp");
    dir = tmpl;
  }
  {
    auto engine = kept != nullptr && fs::exists(dir / "kivomar.db")
                      ? engine::Engine::open(dir / "kivomar.db", resources / "en-dict.db")
                      : open_as_shipped(dir, resources);
    if (!engine) die("opening the engine on the shipped dictionaries: " + common::error_text(engine.error()));
    sweep(**engine);
  }
  if (kept == nullptr) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// Whether a text is hiragana and katakana letters alone (the long vowel mark included).
inline bool kana_only(std::string_view text) {
  if (text.empty()) return false;
  for (char32_t c : common::Chars(text)) {
    if (!((c >= U'ぁ' && c <= U'ゖ') || (c >= U'ァ' && c <= U'ヺ') || c == U'ー')) return false;
  }
  return true;
}

// The lines of a file of sentences, one a line, for a judging tool named `program`; a file that
// cannot be read ends the program.
inline std::vector<std::string> sentences_of(const char* program, const std::filesystem::path& path) {
  auto text = common::read_file(path);
  if (!text) {
    std::fprintf(stderr, "%s: %s\n", program, common::error_text(text.error()).c_str());
    std::exit(1);
  }
  return split(*text, "\n");
}

// The tab-separated rows of a list file, comment lines left out.
inline common::Result<std::vector<std::vector<std::string>>> rows_of(const std::filesystem::path& path) {
  auto text = common::read_file(path);
  if (!text) return std::unexpected(std::move(text).error());
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split(*text, "\n")) {
    if (line.front() == '#') continue;
    rows.push_back(split(line, "\t"));
  }
  return rows;
}

// The words of the JLPT list of the given levels: one per reading of a row (行く: いく and ゆく),
// with the row's written forms (足; 脚; 回る、回す). A reading's notes in brackets go ((する), (かん)),
// and so do affixes (～円, お～), which are no words on their own.
inline common::Result<std::vector<Word>> read_jlpt(const std::filesystem::path& vocabulary,
                                                  const std::vector<std::string>& levels) {
  auto rows = rows_of(vocabulary);
  if (!rows) return std::unexpected(std::move(rows).error());
  std::vector<Word> words;
  for (const auto& row : *rows) {
    if (row.size() < 3 || std::find(levels.begin(), levels.end(), row[0]) == levels.end()) continue;
    if (row[1].find("～") != std::string::npos || row[2].find("～") != std::string::npos) continue;
    std::vector<std::string> spellings;
    for (const std::string& piece : split(row[1], ";")) {
      for (std::string& spelling : split(piece, "、")) spellings.push_back(std::move(spelling));
    }
    std::string readings;
    int depth = 0;
    for (char32_t c : common::Chars(row[2])) {
      if (c == U'(' || c == U'（') ++depth;
      if (depth == 0) readings += common::to_utf8(std::u32string(1, c));
      if ((c == U')' || c == U'）') && depth > 0) --depth;
    }
    for (std::string& piece : split(readings, ";")) {
      for (std::string& kana : split(piece, "、")) {
        if (!kana_only(kana)) continue;
        // A noun the list names with its する (運動 うんどうする, コピーする) is looked up as the
        // noun; a verb of a kanji and する (愛する) stays whole.
        Word w{"JLPT", row[0], spellings, kana};
        auto noun_of = [](std::string_view text) {
          return text.size() > 6 && text.ends_with("する") ? std::optional(text.substr(0, text.size() - 6)) : std::nullopt;
        };
        const bool noun = noun_of(kana) && std::all_of(spellings.begin(), spellings.end(), [&](const std::string& s) {
                            return !noun_of(s) || kana_only(*noun_of(s));
                          });
        if (noun) {
          w.kana = *noun_of(kana);
          for (std::string& s : w.spellings) {
            if (auto n = noun_of(s)) s = *n;
          }
        }
        words.push_back(std::move(w));
      }
    }
  }
  return words;
}

// The words of the frequent list (expression, reading, band), one per row.
inline common::Result<std::vector<Word>> read_frequent(const std::filesystem::path& list) {
  auto rows = rows_of(list);
  if (!rows) return std::unexpected(std::move(rows).error());
  std::vector<Word> words;
  for (const auto& row : *rows) {
    if (row.size() < 3 || !kana_only(row[1])) continue;
    words.push_back(Word{"frequent", row[2], {row[0]}, row[1]});
  }
  return words;
}

// An entry as the check reads it from the popup's payload.
struct Shown {
  std::string expression, reading;
  size_t length = 0;  // of the text it stands for
  std::vector<std::string> spellings;  // the headwords its definitions name (御飯 beside ご飯)
  std::string jlpt;
  std::string part;  // its first part of speech
  int64_t rank = std::numeric_limits<int64_t>::max();  // its best frequency rank

  std::string label() const { return reading.empty() || reading == expression ? expression : expression + "【" + reading + "】"; }
};

// The entries of a lookup payload, in order; none for any other payload.
inline std::vector<Shown> shown_entries(const common::Json& payload) {
  std::vector<Shown> out;
  if (payload.value("kind", "") != "terms") return out;
  for (const common::Json& e : payload["result"]["entries"]) {
    Shown s{e.value("expression", ""), e.value("reading", ""), e.value("sourceLength", size_t{0}), {}, "", "",
            std::numeric_limits<int64_t>::max()};
    if (e["jlpt"].is_string()) s.jlpt = e["jlpt"].get<std::string>();
    for (const common::Json& f : e["frequencies"]) {
      if (f["value"].is_number_integer() && f["value"].get<int64_t>() > 0) s.rank = std::min(s.rank, f["value"].get<int64_t>());
    }
    for (const common::Json& d : e["definitions"]) {
      for (const common::Json& t : d["tags"]) {
        const std::string category = t.value("category", "");
        if (category == "expression") s.spellings.push_back(t.value("name", ""));
        if (category == "partOfSpeech" && s.part.empty()) s.part = t.value("name", "");
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Whether an entry is the word: its reading is the word's kana (katakana and hiragana alike) and
// it is written as the word is, or names one of its spellings, or, for a word of the JLPT lists,
// carries the word's level (a list row that the dictionary spells otherwise: 朝御飯, 朝ご飯).
inline bool is_word(const Shown& e, const Word& w) {
  using engine::ja::normalize::katakana_to_hiragana;
  if (katakana_to_hiragana(e.reading.empty() ? e.expression : e.reading) != katakana_to_hiragana(w.kana)) return false;
  auto listed = [&](const std::string& s) {
    return s == w.kana || std::find(w.spellings.begin(), w.spellings.end(), s) != w.spellings.end();
  };
  if (listed(e.expression) || std::any_of(e.spellings.begin(), e.spellings.end(), listed)) return true;
  // A row the list writes in kana alone stands for the word of that reading the lists name, under
  // whichever headword the dictionary gives it (ちょうだい: 頂戴).
  const bool kana_row = std::all_of(w.spellings.begin(), w.spellings.end(), [](const std::string& s) { return kana_only(s); });
  return w.list == "JLPT" && (e.jlpt == w.group || (kana_row && !e.jlpt.empty()));
}

// The short sentence a word is met in, by its part of speech, with a kanji or a particle after it
// that no word or name of the dictionaries runs on into where it can (a kana text runs on into the
// readings of thousands of names: あき + を, 郁子 いく + こ): a verb before 人がいます, an adjective
// before 本です, an adverb before 分かりました, an interjection before a comma, any other word as an
// object (を見ました).
inline std::string sentence_for(const Word& w, std::string_view part) {
  auto has = [&](std::string_view p) { return part.find(p) != std::string_view::npos; };
  if (has("動詞") && !has("助動詞")) return w.kana + "人がいます。";
  if (has("形容詞")) return w.kana + "本です。";
  if (part == "副詞") return w.kana + "分かりました。";
  if (part == "感嘆詞") return w.kana + "、そうですか。";
  return w.kana + "を見ました。";
}

// Where a word was looked up: alone or in its sentence.
enum class Where { Alone, Sentence };
inline std::string_view where_name(Where where) { return where == Where::Alone ? "alone" : "sentence"; }

// What one lookup of a word showed: the text, the first entry of the word's length, whether a
// longer match led before it (a longer match comes first whatever the words, names included: いく
// + を read as the name 郁緒), and the word's own entry (its place among the entries, or none).
struct Outcome {
  Where where = Where::Alone;
  std::string text;
  std::optional<Shown> first;
  bool longer_first = false;
  std::optional<Shown> word;
  size_t place = 0;  // of `word`, 0 the first

  // The first entry of the word's length is the word, or one of at least its frequency.
  bool leads() const { return first && word && (is_same(*first, *word) || first->rank <= word->rank); }
  static bool is_same(const Shown& a, const Shown& b) {
    return a.expression == b.expression && a.reading == b.reading && a.length == b.length;
  }
};

struct Result {
  Word word;
  Outcome alone, sentence;
};

// Looks every word up, alone and in its sentence; lookups of one text are made once.
inline std::vector<Result> measure(const engine::Engine& engine, const std::vector<Word>& words) {
  std::map<std::string, std::vector<Shown>> looked;
  auto lookup = [&](const std::string& text) -> const std::vector<Shown>& {
    auto [it, inserted] = looked.try_emplace(text);
    if (inserted) it->second = shown_entries(core::lookup_scanned_text(engine, text, 0, "accessibility", false));
    return it->second;
  };
  auto outcome = [&](const Word& w, Where where, const std::string& text) {
    Outcome o{where, text, std::nullopt, false, std::nullopt, 0};
    const std::vector<Shown>& entries = lookup(text);
    const size_t length = common::char_count(w.kana);
    for (const Shown& e : entries) {
      if (e.length == length) {
        o.first = e;
        break;
      }
      o.longer_first = o.longer_first || e.length > length;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (is_word(entries[i], w)) {
        o.word = entries[i];
        o.place = i;
        break;
      }
    }
    return o;
  };
  std::vector<Result> out;
  out.reserve(words.size());
  for (const Word& w : words) {
    Result r{w, outcome(w, Where::Alone, w.kana + "。"), {}};
    r.sentence = outcome(w, Where::Sentence, sentence_for(w, r.alone.word ? r.alone.word->part : ""));
    out.push_back(std::move(r));
  }
  return out;
}

// The share of a list's words (all groups, or the given ones) that lead where they were looked up.
inline double share(const std::vector<Result>& results, std::string_view list, Where where,
                    const std::vector<std::string>& groups = {}) {
  size_t all = 0, leading = 0;
  for (const Result& r : results) {
    if (r.word.list != list || (!groups.empty() && std::find(groups.begin(), groups.end(), r.word.group) == groups.end())) {
      continue;
    }
    ++all;
    leading += (where == Where::Alone ? r.alone : r.sentence).leads();
  }
  return all ? 100.0 * static_cast<double>(leading) / static_cast<double>(all) : 0.0;
}

// How many lookups of a list's words a longer match led.
inline size_t longer_first(const std::vector<Result>& results, std::string_view list, Where where) {
  size_t n = 0;
  for (const Result& r : results) n += r.word.list == list && (where == Where::Alone ? r.alone : r.sentence).longer_first;
  return n;
}

// A rank as the miss rows write it: the number, or "-" for none.
inline std::string rank_text(int64_t rank) {
  return rank == std::numeric_limits<int64_t>::max() ? "-" : std::to_string(rank);
}

// One row of a miss as the judged table keeps it: list, group, spellings, kana, where, text, the
// first entry, its part of speech and its rank, the word's place (from 1, "-" when not shown) and
// rank.
inline std::vector<std::string> miss_row(const Word& w, const Outcome& o) {
  std::string spellings;
  for (const std::string& s : w.spellings) spellings += (spellings.empty() ? "" : "; ") + s;
  return {w.list,
          w.group,
          spellings,
          w.kana,
          std::string(where_name(o.where)),
          o.text,
          o.first ? o.first->label() : "-",
          o.first && !o.first->part.empty() ? o.first->part : "-",
          o.first ? rank_text(o.first->rank) : "-",
          o.word ? std::to_string(o.place + 1) : "-",
          o.word ? rank_text(o.word->rank) : "-"};
}

// The rows of every miss, alone before the sentence.
inline std::vector<std::vector<std::string>> misses(const std::vector<Result>& results) {
  std::vector<std::vector<std::string>> out;
  for (const Result& r : results) {
    for (const Outcome* o : {&r.alone, &r.sentence}) {
      if (!o->leads()) out.push_back(miss_row(r.word, *o));
    }
  }
  return out;
}

}  // namespace kana_first
