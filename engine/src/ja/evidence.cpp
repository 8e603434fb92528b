// The counts of real text: the keys of a word and of what stands around it, and the table of counts.
#include "engine/ja/evidence.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/log.h"
#include "common/system.h"
#include "common/text.h"
#include "engine/ja/candidates.h"
#include "engine/ja/meta.h"
#include "engine/ja/normalize.h"

namespace engine::ja::evidence {

namespace {

// Turns the words of an analysed sentence into text keys and looks up how often those keys were
// counted. word_of builds the key of a word, while around_word gathers what stands near it and
// context_keys spells that out as strings. Counts::parse and the lookups both go through
// Counts::hash, so a row is found only when its fields are spelled exactly as the key's are.
// association then weighs a pair's count against what chance would give, and ShippedCounts loads
// the table on first use.
bool kana_only(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return normalize::is_kana(c) || c == U'ー'; });
}

bool is_particle(const SentenceWord& w) { return w.kind == "function" && w.pos == "助詞"; }

}  // namespace

// Swaps the ending of the form for that of the dictionary word. For 食べた, 食べる and タベタ the shared
// part is 食べ, the endings are た and る, and たべた becomes たべる. The result is empty when the reading
// does not end as the written form does, or when the dictionary ending holds anything but kana,
// since its reading is then unknown.
std::string base_reading(std::string_view surface, std::string_view base, std::string_view reading) {
  const std::u32string read = normalize::katakana_to_hiragana(common::to_u32(reading));
  if (read.empty()) return "";
  const std::u32string written = common::to_u32(surface), dictionary = common::to_u32(base);
  size_t shared = 0;
  while (shared < written.size() && shared < dictionary.size() && written[shared] == dictionary[shared]) ++shared;
  const std::u32string written_end = normalize::katakana_to_hiragana(std::u32string_view(written).substr(shared));
  const std::u32string dictionary_end = normalize::katakana_to_hiragana(std::u32string_view(dictionary).substr(shared));
  if (!read.ends_with(written_end) || !kana_only(dictionary_end)) return "";
  std::u32string out = read.substr(0, read.size() - written_end.size()) + dictionary_end;
  // 来 is read き or こ in its forms and く in its dictionary form.
  if (base.ends_with("来る") && (out.ends_with(U"きる") || out.ends_with(U"こる"))) out.replace(out.size() - 2, 1, U"く");
  return common::to_utf8(out);
}

// A function word stands for itself as written; a content word is reduced to its dictionary
// reading, so its different forms share one piece. Empty means that no piece could be made, and
// callers must skip it.
std::string piece_of(const SentenceWord& word) {
  if (word.kind == "symbol") return "";
  if (word.kind == "function") return word.surface;
  if (!word.base_reading.empty()) return word.base_reading;
  return base_reading(word.surface, word.base, word.reading);
}

std::vector<std::string> pieces_of(const SentenceWord& word) {
  std::vector<std::string> out;
  std::string piece = piece_of(word);
  if (!piece.empty()) out.push_back(std::move(piece));
  // A content word written in kana also offers its own spelling: たべた with the base reading たべる
  // gives both. The search avoids listing the same piece twice when the word already stands in its
  // dictionary form.
  if (word.kind == "content" && normalize::written_in_kana(word.surface)) {
    std::string own = normalize::katakana_to_hiragana(word.surface);
    if (std::find(out.begin(), out.end(), own) == out.end()) out.push_back(std::move(own));
  }
  return out;
}

// Reduces a detailed rule to its class, so v5k becomes v5. A vs rule counts only for an expression
// that itself ends in する; a bare noun such as 勉強 keeps an empty class.
std::string rule_class(std::string_view rules, std::string_view expression) {
  std::string out;
  lookup::any_white_space_piece(rules, [&](std::string_view w) {
    for (std::string_view c : {"v1", "v5", "vk", "adj-i"}) {
      if (w.starts_with(c)) out = c;
    }
    if (w.starts_with("vs") && expression.ends_with("する")) out = "vs";
    return !out.empty();
  });
  return out;
}

WordKey word_of(const SentenceWord& word, const Token& first) {
  if (word.kind == "symbol") return {};
  // A noun that takes する is counted as the noun (勉強 of 勉強した).
  if (first.pos == "名詞" && word.pos == "動詞") {
    return {first.surface, normalize::katakana_to_hiragana(first.reading), ""};
  }
  std::string cls;
  // The class follows the first token's part of speech, not the whole word's, so auxiliaries
  // attached behind it have no say.
  if (first.pos == "動詞") {
    const std::vector<std::string> rules = candidates::rules_for_conjugation(first.conjugation_type);
    if (!rules.empty()) cls = rules.front();
  } else if (first.pos == "形容詞") {
    cls = "adj-i";
  }
  // (The sentence analysis gives a word that is no verb or adjective the reading of what is
  // written: た for an auxiliary written だ, ある for one written あっ.)
  const bool own = !word.base_reading.empty() && (word.kind == "content" || word.surface == word.base);
  return {word.base, own ? word.base_reading : base_reading(word.surface, word.base, word.reading), cls};
}

// For a word after 本を, the keys are B:を and the narrower B:を:ほん, which adds the word the particle
// belongs to. A: does the same for what follows, and W: marks content words anywhere in the
// sentence.
std::vector<std::string> context_keys(const Around& around) {
  std::vector<std::string> keys;
  auto add = [&](std::string key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  };
  for (const std::string& b : around.before) {
    add("B:" + b);
    for (const std::string& w : around.before_particle_word) add("B:" + b + ":" + w);
  }
  for (const std::string& a : around.after) {
    add("A:" + a);
    for (const std::string& w : around.after_particle_word) add("A:" + a + ":" + w);
  }
  // The words around are each listed once, and no key of theirs meets one of those above: they
  // are not looked for among the keys so far (a sentence has many).
  keys.reserve(keys.size() + around.neighbours.size());
  for (const std::string& n : around.neighbours) keys.push_back("W:" + n);
  return keys;
}

// index must lie within words. A symbol counts as a sentence edge here, so nothing is taken from
// beyond it as before or after.
Around around_word(std::span<const SentenceWord> words, size_t index) {
  Around out;
  out.starts_sentence = index == 0 || words[index - 1].kind == "symbol";
  out.ends_sentence = index + 1 == words.size() || words[index + 1].kind == "symbol";
  auto one = [](const SentenceWord& w) {
    std::string piece = piece_of(w);
    return piece.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::move(piece)};
  };
  if (!out.starts_sentence) {
    const SentenceWord& before = words[index - 1];
    out.before = one(before);
    if (is_particle(before) && index >= 2 && words[index - 2].kind == "content") {
      out.before_particle_word = one(words[index - 2]);
    }
  }
  if (!out.ends_sentence) {
    const SentenceWord& after = words[index + 1];
    out.after = one(after);
    if (is_particle(after) && index + 2 < words.size() && words[index + 2].kind == "content") {
      out.after_particle_word = one(words[index + 2]);
    }
  }
  // Unlike before and after, this pass does not stop at symbols and takes in the adjacent content
  // words too. Each piece is kept once, which context_keys relies on.
  for (size_t j = 0; j < words.size(); ++j) {
    if (j == index || words[j].kind != "content") continue;
    std::string piece = piece_of(words[j]);
    if (!piece.empty() && std::find(out.neighbours.begin(), out.neighbours.end(), piece) == out.neighbours.end()) {
      out.neighbours.push_back(std::move(piece));
    }
  }
  return out;
}

uint64_t Counts::hash(char kind, std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  // FNV-1a over the kind and the fields, each field closed by a unit separator.
  uint64_t h = 14695981039346656037ull;
  auto mix = [&](std::string_view s) {
    for (char ch : s) {
      h ^= static_cast<unsigned char>(ch);
      h *= 1099511628211ull;
    }
    // Without the separator, the fields ab, c and a, bc would give the same hash.
    h ^= 0x1f;
    h *= 1099511628211ull;
  };
  mix(std::string_view(&kind, 1));
  mix(a);
  mix(b);
  mix(c);
  mix(d);
  return h;
}

common::Result<Counts> Counts::parse(std::string_view text) {
  Counts out;
  size_t line_number = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> fields;
    for (std::string_view f = line;;) {
      const size_t tab = f.find('\t');
      fields.push_back(f.substr(0, tab));
      if (tab == std::string_view::npos) break;
      f.remove_prefix(tab + 1);
    }
    int64_t count = 0;
    const std::string_view number = fields.back();
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), count);
    // The whole last field must be a number: 12x fails because ptr stops before the end, and
    // negative counts are refused.
    const bool counted = ec == std::errc() && ptr == number.data() + number.size() && count >= 0;
    const std::string_view kind = fields.front();
    if (counted && kind == "N" && fields.size() == 2) {
      out.total_ = count;
    } else if (counted && kind == "w" && fields.size() == 5) {
      out.rows_.emplace_back(hash('w', fields[1], fields[2], fields[3]), count);
    } else if (counted && kind == "c" && fields.size() == 3) {
      out.rows_.emplace_back(hash('c', fields[1]), count);
    } else if (counted && kind == "p" && fields.size() == 6) {
      out.rows_.emplace_back(hash('p', fields[1], fields[2], fields[3], fields[4]), count);
      // Hashed with the kind w and without the context key, so paired can ask whether a word
      // occurs in some pair row without knowing which.
      out.paired_.push_back(hash('w', fields[2], fields[3], fields[4]));
    } else {
      return common::fail(fmt::format("line {}: not a row of word counts", line_number));
    }
  }
  // find and paired search by bisection and need this order; unique also removes only neighbouring
  // duplicates.
  std::sort(out.rows_.begin(), out.rows_.end());
  std::sort(out.paired_.begin(), out.paired_.end());
  out.paired_.erase(std::unique(out.paired_.begin(), out.paired_.end()), out.paired_.end());
  return out;
}

common::Result<Counts> Counts::read(const std::filesystem::path& file) {
  auto text = common::read_file(file);
  if (!text) return std::unexpected(std::move(text).error());
  return common::with_context(parse(*text), fmt::format("reading {}", file.string()));
}

// INT64_MIN sorts before any count, so the search lands on the first row with this key. A missing
// key gives 0, the same as a row counted zero times.
int64_t Counts::find(uint64_t key) const {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), std::pair<uint64_t, int64_t>{key, INT64_MIN});
  return it != rows_.end() && it->first == key ? it->second : 0;
}

int64_t Counts::word(const WordKey& w) const { return find(hash('w', w.form, w.reading, w.rule_class)); }

int64_t Counts::context(std::string_view key) const { return find(hash('c', key)); }

int64_t Counts::pair(std::string_view key, const WordKey& w) const {
  return find(hash('p', key, w.form, w.reading, w.rule_class));
}

bool Counts::paired(const WordKey& w) const {
  return std::binary_search(paired_.begin(), paired_.end(), hash('w', w.form, w.reading, w.rule_class));
}

// The logarithm of the observed over the expected count. With 100 uses, a context counted 200
// times and a total of 10000, 2 are expected; 7 together give log(7.5 / 2.5), about 1.1. Values
// below zero mean rarer than chance. The added half keeps the logarithm finite when together is 0,
// and a table without a total gives a neutral 0.
double Counts::association(std::string_view key, int64_t uses, int64_t together) const {
  constexpr double kHalf = 0.5;
  if (total_ <= 0) return 0.0;
  const double expected = static_cast<double>(uses) * static_cast<double>(context(key)) / static_cast<double>(total_);
  return std::log((static_cast<double>(together) + kHalf) / (expected + kHalf));
}

const Counts* ShippedCounts::get() const {
  // A failed read is not tried again: the warning appears once and later calls return null. The
  // pointer handed out refers to counts_ inside this object, so it must not outlive it.
  std::call_once(once_, [this] {
    auto read = Counts::read(file_);
    if (read) {
      counts_ = std::move(*read);
    } else {
      common::log::warn("evidence", "word counts unavailable: {}", common::error_text(read.error()));
    }
  });
  return counts_ ? &*counts_ : nullptr;
}

}  // namespace engine::ja::evidence
