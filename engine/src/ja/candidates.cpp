#include "engine/ja/candidates.h"

#include <algorithm>
#include <initializer_list>
#include <span>

#include "common/text.h"

namespace engine::ja {

InflectionStep step(std::string_view name) { return InflectionStep{std::string(name), std::nullopt}; }

InflectionStep step(std::string_view name, std::string_view description) {
  return InflectionStep{std::string(name), std::string(description)};
}

std::vector<InflectionStep> one_step(std::string_view name) { return {step(name)}; }

std::vector<InflectionStep> one_step(std::string_view name, std::string_view description) {
  return {step(name, description)};
}

}  // namespace engine::ja

namespace engine::ja::candidates {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A label row: the words it applies to and the step it gives (description empty = none).
struct Label {
  std::initializer_list<std::string_view> words;
  std::string_view name;
  std::string_view description;
};

std::optional<InflectionStep> find_label(std::string_view word, std::initializer_list<Label> table) {
  for (const Label& row : table) {
    if (is_one_of(word, row.words)) {
      return row.description.empty() ? step(row.name) : step(row.name, row.description);
    }
  }
  return std::nullopt;
}

// Subsidiary verbs and verb suffixes (する is decided separately: it depends on the detail).
std::vector<InflectionStep> verb_steps(const Token& token, std::string_view word) {
  if (word == "する") {
    return token.pos_detail == "自立" ? one_step("使役", "〜される の さ") : one_step("する");
  }
  static const std::initializer_list<Label> table = {
      {{"れる", "られる"}, "受身・可能", "一段動詞の受身と可能は同形"},
      {{"せる", "させる", "しめる"}, "使役", ""},
      {{"いる", "おる", "てる", "でる"}, "進行・状態", "〜ている"},
      {{"ある"}, "状態", "〜てある"},
      {{"おく", "とく", "どく"}, "準備", "〜ておく"},
      {{"しまう", "ちゃう", "ちまう", "じまう", "じゃう"}, "完了", "〜てしまう"},
      {{"みる"}, "試行", "〜てみる"},
      {{"くる", "来る", "いく", "ゆく", "行く"}, "方向", "〜てくる／〜ていく"},
      {{"もらう", "くれる", "あげる", "やる", "いただく", "くださる", "さしあげる"},
       "授受",
       "〜てもらう／〜てくれる／〜てあげる"},
      {{"もらえる", "いただける"}, "授受・可能", "〜てもらえる"},
      {{"える", "うる", "得る"}, "可能", "〜得る"},
      {{"いける"}, "義務", "〜なければいけない"},
      {{"続ける"}, "継続", "〜続ける"},
      {{"始める", "だす", "出す"}, "開始", "〜始める／〜出す"},
      {{"すぎる", "過ぎる"}, "過度", "〜すぎる"},
      {{"やがる"}, "軽蔑", "〜やがる"},
  };
  if (auto s = find_label(word, table)) return {std::move(*s)};
  return one_step(word);
}

std::vector<InflectionStep> auxiliary_steps(const Token& token, std::string_view word) {
  if (is_one_of(word, {"た", "だ"})) {
    return starts_with(token.conjugation_form, "仮定") ? one_step("たら", "条件") : one_step("過去", "た形");
  }
  if (is_one_of(word, {"ぬ", "ん", "ず", "ない"})) {
    if (starts_with(token.conjugation_form, "仮定縮約")) return {step("否定"), step("仮定")};
    return one_step("否定");
  }
  static const std::initializer_list<Label> table = {
      {{"う", "よう"}, "意向", "〜う／〜よう"},
      {{"ます", "です"}, "丁寧", ""},
      {{"たい", "たがる"}, "願望", "〜たい"},
      {{"まい"}, "否定推量", "〜まい"},
      {{"べし"}, "当然", "〜べき"},
      {{"らしい"}, "推量", "〜らしい"},
      {{"なり", "たり"}, "断定", ""},
      {{"やがる"}, "軽蔑", "〜やがる"},
  };
  if (auto s = find_label(word, table)) return {std::move(*s)};
  return one_step(word);
}

std::vector<InflectionStep> adjective_steps(std::string_view word) {
  static const std::initializer_list<Label> table = {
      {{"ない"}, "否定", ""},
      {{"やすい"}, "容易", "〜やすい"},
      {{"にくい", "づらい", "がたい"}, "困難", "〜にくい"},
      {{"ほしい"}, "願望", "〜てほしい"},
  };
  if (auto s = find_label(word, table)) return {std::move(*s)};
  return one_step(word);
}

std::vector<InflectionStep> particle_steps(std::string_view surface) {
  static const std::initializer_list<Label> table = {
      {{"て", "で"}, "て形", ""},
      {{"ば"}, "仮定", "〜ば"},
      {{"つつ", "ながら"}, "並行", "〜ながら"},
      {{"たり", "だり"}, "列挙", "〜たり"},
      {{"ちゃ", "じゃ"}, "ては", "〜ては（縮約）"},
  };
  if (auto s = find_label(surface, table)) return {std::move(*s)};
  return one_step(surface);
}

// The first `count` characters of `chars` as UTF-8 (clamped to the text).
std::string prefix(std::u32string_view chars, size_t count) {
  return common::to_utf8(chars.substr(0, std::min(count, chars.size())));
}

// Appends the candidate unless one with the same text and span is already listed; that one then
// takes the better origin of the two.
void add(std::vector<Candidate>& list, Candidate candidate) {
  for (Candidate& c : list) {
    if (c.span == candidate.span && c.text == candidate.text) {
      if (origin_rank(candidate.origin) < origin_rank(c.origin)) c.origin = candidate.origin;
      return;
    }
  }
  list.push_back(std::move(candidate));
}

// A kana of one row of the syllabary and the kana of the u-row in the same column (godan endings).
struct KanaColumn {
  char32_t kana;
  std::string_view u;
};
// The e-row: an ichidan verb ending in one of these + る may be the potential of a godan verb
// (書ける → 書く). で, ぜ and the like end no godan verb's potential.
constexpr KanaColumn kERow[] = {{U'え', "う"}, {U'け', "く"}, {U'げ', "ぐ"}, {U'せ', "す"}, {U'て', "つ"},
                                {U'ね', "ぬ"}, {U'べ', "ぶ"}, {U'め', "む"}, {U'れ', "る"}};
// The a-row: a godan サ行 verb ending in one of these + す may be the short causative of a godan verb
// (買わす → 買う).
constexpr KanaColumn kARow[] = {{U'わ', "う"}, {U'か', "く"}, {U'が', "ぐ"}, {U'さ', "す"}, {U'た', "つ"},
                                {U'な', "ぬ"}, {U'ば', "ぶ"}, {U'ま', "む"}, {U'ら', "る"}};

// The godan verb whose derived form `base` is: `base` ends in one of `row`'s kana followed by
// `ending`, with at least one character before that kana. The result replaces the kana and the
// ending by the u-row kana.
std::optional<std::string> godan_from(std::string_view base, std::string_view ending, std::span<const KanaColumn> row) {
  if (!base.ends_with(ending)) return std::nullopt;
  const std::u32string stem = common::to_u32(base.substr(0, base.size() - ending.size()));
  if (stem.size() < 2) return std::nullopt;
  for (const KanaColumn& k : row) {
    if (stem.back() == k.kana) return common::to_utf8(std::u32string_view(stem).substr(0, stem.size() - 1)) + std::string(k.u);
  }
  return std::nullopt;
}

// How many tokens after `adjective` make the そう of appearance (高そう; よさそう, なさそう with the さ
// between): 0 when they do not. Only after an adjective stem (conjugation form ガル接続).
size_t appearance_tokens(std::span<const Token> tokens, size_t adjective) {
  const Token& a = tokens[adjective];
  if (a.pos != "形容詞" || a.conjugation_form != "ガル接続") return 0;
  auto soo = [&](size_t k) {
    return k < tokens.size() && tokens[k].surface == "そう" && tokens[k].pos == "名詞" &&
           tokens[k].start == tokens[k - 1].end;
  };
  if (soo(adjective + 1)) return 1;
  if (adjective + 1 < tokens.size() && tokens[adjective + 1].surface == "さ" && tokens[adjective + 1].pos == "名詞" &&
      tokens[adjective + 1].start == a.end && soo(adjective + 2)) {
    return 2;
  }
  return 0;
}

// 来る as IPADIC misreads it in kana or before させる: こさせる and 来させる as こす and 来す + せる,
// こられる as こる + れる. The 来る the token stands for ("くる" or "来る"), or none.
std::optional<std::string_view> misread_kuru(const Token& token, const Token* attached) {
  if (attached == nullptr || !token.base) return std::nullopt;
  const std::string_view base = *token.base, next = attached->base ? std::string_view(*attached->base) : "";
  if (next == "せる" && base == "来す" && token.surface == "来さ") return "来る";
  if (next == "せる" && base == "こす" && token.surface == "こさ") return "くる";
  if ((next == "れる" || next == "られる") && base == "こる" && token.surface == "こら") return "くる";
  return std::nullopt;
}

}  // namespace

std::vector<std::string> rules_for_conjugation(std::string_view conjugation_type) {
  if (starts_with(conjugation_type, "一段")) return {"v1"};
  if (starts_with(conjugation_type, "五段")) return {"v5"};
  if (starts_with(conjugation_type, "サ変")) return {"vs"};
  if (starts_with(conjugation_type, "カ変")) return {"vk"};
  if (starts_with(conjugation_type, "形容詞")) return {"adj-i"};
  return {};
}

std::optional<InflectionStep> conjugation_step(std::string_view conjugation_form, const Token* next) {
  if (starts_with(conjugation_form, "命令")) return step("命令");
  if (starts_with(conjugation_form, "仮定")) {
    if (next != nullptr && next->surface == "ば") return std::nullopt;
    return step("仮定");
  }
  if (starts_with(conjugation_form, "連用")) {
    if (next == nullptr) return step("連用形", "ます形の語幹");
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<InflectionStep> attached_steps(const Token& token) {
  if (token.pos == "助詞") return particle_steps(token.surface);
  const std::string_view word = token.base ? std::string_view(*token.base) : std::string_view(token.surface);
  if (token.pos == "動詞") return verb_steps(token, word);
  if (token.pos == "助動詞") return auxiliary_steps(token, word);
  if (token.pos == "形容詞") return adjective_steps(word);
  return {};
}

bool attaches(const Token& previous, const Token& token) {
  if (token.pos == "助動詞") return true;
  if (token.pos == "動詞") {
    if (token.pos_detail == "接尾" || token.pos_detail == "非自立") return true;
    // The さ of 〜される after a verb stem, as in 読まされる.
    return token.pos_detail == "自立" && token.base == "する" && token.conjugation_form == "未然レル接続" &&
           previous.pos == "動詞" && starts_with(previous.conjugation_form, "未然");
  }
  if (token.pos == "形容詞") return token.pos_detail == "非自立";
  if (token.pos == "助詞") {
    if (token.pos_detail == "接続助詞") {
      return is_one_of(token.surface, {"て", "で", "ば", "つつ", "ちゃ", "じゃ", "たり", "だり", "ながら"});
    }
    if (token.pos_detail == "並立助詞") return is_one_of(token.surface, {"たり", "だり"});
  }
  return false;
}

int origin_rank(Origin origin) {
  switch (origin) {
    case Origin::Written: return 0;
    case Origin::Corrected: return 1;
    case Origin::Analysed: return 2;
    case Origin::Secondary: return 3;
  }
  return 3;
}

std::vector<Candidate> generate(std::u32string_view chars, std::span<const Token> tokens) {
  const size_t n = std::min(chars.size(), kMaxLeadingPiece);
  std::vector<Candidate> list;

  // Leading pieces, longest first.
  for (size_t length = n; length >= 1; --length) {
    list.push_back(Candidate{prefix(chars, length), {}, {}, length, Origin::Written});
  }

  // Dictionary forms of the verbs and adjectives. `inflection_end` is one past the last token that
  // belongs to the inflection of a word seen so far.
  size_t inflection_end = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    // IPADIC reads したら as a conjunction: it is also する with 〜たら.
    if (token.start < n && token.pos == "接続詞" && token.surface == "したら") {
      add(list, Candidate{prefix(chars, token.start) + "する", {step("たら", "条件")}, {"vs"}, token.end});
      continue;
    }
    if (token.start >= n || (token.pos != "動詞" && token.pos != "形容詞") || !token.base) continue;
    const std::string& base = *token.base;

    InflectionChain chain;
    size_t j = i;
    while (j + 1 < tokens.size() && attaches(tokens[j], tokens[j + 1])) {
      auto steps = attached_steps(tokens[j + 1]);
      chain.insert(chain.end(), steps.begin(), steps.end());
      ++j;
    }
    const Token* next = j > i ? &tokens[i + 1] : nullptr;
    if (auto s = conjugation_step(token.conjugation_form, next)) chain.insert(chain.begin(), std::move(*s));
    // The そう of appearance after the adjective's stem (高そう), which IPADIC tags as a noun suffix.
    if (j == i) {
      if (const size_t soo = appearance_tokens(tokens, i)) {
        chain.push_back(step("様態", "〜そう"));
        j += soo;
      }
    }
    // A word as written needs no dictionary form of its own: the leading pieces cover it.
    const bool as_written = chain.empty() && base == token.surface;
    const size_t span = tokens[j].end;
    // A token that is itself part of an earlier word's inflection (the せ of 見させる) is read as a
    // word of its own only after that word.
    const Origin own = i < inflection_end ? Origin::Secondary : Origin::Analysed;
    inflection_end = std::max(inflection_end, j + 1);
    const std::string before = prefix(chars, token.start);

    if (i > 0 && !as_written) {
      const Token& previous = tokens[i - 1];
      // A noun that takes する: 勉強した is also looked up as 勉強.
      if (base == "する" && starts_with(token.conjugation_type, "サ変") && previous.pos_detail == "サ変接続") {
        InflectionChain with_suru{step("する", "サ変動詞")};
        with_suru.insert(with_suru.end(), chain.begin(), chain.end());
        add(list, Candidate{prefix(chars, previous.start) + previous.surface, std::move(with_suru), {"vs"}, span, own});
      }
      // A word the analyser does not know, cut into a noun and a one-character five-step ending
      // (ググ + っ + た), is looked up as a る verb (ググる).
      if (starts_with(token.conjugation_type, "五段") && common::char_count(token.surface) == 1 &&
          previous.pos == "名詞" && !previous.base && previous.end == token.start) {
        InflectionChain without_stem;
        for (const InflectionStep& s : chain) {
          if (s.name != "連用形") without_stem.push_back(s);
        }
        add(list, Candidate{prefix(chars, previous.start) + previous.surface + "る", std::move(without_stem),
                            {"v5"}, span, own});
      }
    }
    // The dictionary form, with what precedes the word (気に入った → 気に入る).
    if (!as_written) add(list, Candidate{before + base, chain, rules_for_conjugation(token.conjugation_type), span, own});

    // Readings IPADIC does not give, for independent verbs only (not the られる of 食べられる).
    if (token.pos != "動詞" || token.pos_detail != "自立") continue;
    if (auto kuru = misread_kuru(token, next)) {
      add(list, Candidate{before + std::string(*kuru), chain, {"vk"}, span, Origin::Corrected});
    } else if (starts_with(token.conjugation_type, "一段")) {
      // A godan verb's potential, which IPADIC lists as an ichidan verb of its own (書ける).
      if (auto godan = godan_from(base, "る", kERow)) {
        InflectionChain potential{step("可能", "五段動詞の可能形")};
        potential.insert(potential.end(), chain.begin(), chain.end());
        add(list, Candidate{before + *godan, std::move(potential), {"v5"}, span, Origin::Secondary});
      }
    } else if (starts_with(token.conjugation_type, "五段・サ行")) {
      // A godan verb's short causative (買わす): before a passive (買わされる) it is that verb made to
      // act, whatever else 〜aす may mean.
      if (auto godan = godan_from(base, "す", kARow)) {
        const bool passive = next != nullptr && next->base && (*next->base == "れる" || *next->base == "られる");
        InflectionChain causative{step("使役")};
        causative.insert(causative.end(), chain.begin(), chain.end());
        add(list, Candidate{before + *godan, std::move(causative), {"v5"}, span,
                            passive ? Origin::Corrected : Origin::Secondary});
      }
    }
  }

  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.span > b.span; });
  return list;
}

std::vector<Candidate> generate(std::string_view text, std::span<const Token> tokens) {
  return generate(std::u32string_view(common::to_u32(text)), tokens);
}

}  // namespace engine::ja::candidates
