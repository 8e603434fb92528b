#include "engine/ja/candidates.h"

#include <algorithm>
#include <initializer_list>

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

// Appends the candidate unless one with the same text and span is already listed.
void add(std::vector<Candidate>& list, Candidate candidate) {
  for (const Candidate& c : list) {
    if (c.span == candidate.span && c.text == candidate.text) return;
  }
  list.push_back(std::move(candidate));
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

std::vector<Candidate> generate(std::u32string_view chars, std::span<const Token> tokens) {
  const size_t n = std::min(chars.size(), kMaxLeadingPiece);
  std::vector<Candidate> list;

  // Leading pieces, longest first.
  for (size_t length = n; length >= 1; --length) {
    list.push_back(Candidate{prefix(chars, length), {}, {}, length});
  }

  // Dictionary forms of the verbs and adjectives.
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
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
    if (chain.empty() && base == token.surface) continue;  // the leading pieces cover it
    const size_t span = tokens[j].end;

    if (i > 0) {
      const Token& previous = tokens[i - 1];
      // A noun that takes する: 勉強した is also looked up as 勉強.
      if (base == "する" && starts_with(token.conjugation_type, "サ変") && previous.pos_detail == "サ変接続") {
        InflectionChain with_suru{step("する", "サ変動詞")};
        with_suru.insert(with_suru.end(), chain.begin(), chain.end());
        add(list, Candidate{prefix(chars, previous.start) + previous.surface, std::move(with_suru), {"vs"}, span});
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
                            {"v5"}, span});
      }
    }
    // The dictionary form, with what precedes the word (気に入った → 気に入る).
    add(list, Candidate{prefix(chars, token.start) + base, chain, rules_for_conjugation(token.conjugation_type), span});
  }

  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.span > b.span; });
  return list;
}

std::vector<Candidate> generate(std::string_view text, std::span<const Token> tokens) {
  return generate(std::u32string_view(common::to_u32(text)), tokens);
}

}  // namespace engine::ja::candidates
