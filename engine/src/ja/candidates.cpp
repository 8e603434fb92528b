#include "engine/ja/candidates.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "engine/ja/furigana.h"
#include "engine/ja/normalize.h"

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
      {{"せる", "させる", "しめる", "す"}, "使役", ""},  // す: the short causative, つながらす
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

// Appends the candidate unless one with the same text, span and rules is already listed; that one
// then takes the better origin of the two. (One text may stand for two verbs of other classes: 来る
// as IPADIC's godan きたる and as the くる a potential or passive belongs to.)
void add(std::vector<Candidate>& list, Candidate candidate) {
  for (Candidate& c : list) {
    if (c.span == candidate.span && c.text == candidate.text && c.rules == candidate.rules) {
      if (origin_rank(candidate.origin) < origin_rank(c.origin)) c.origin = candidate.origin;
      return;
    }
  }
  list.push_back(std::move(candidate));
}

// Appends the candidate unless one with the same text, span and rules is already listed, which
// keeps its own origin.
void add_unless_listed(std::vector<Candidate>& list, Candidate candidate) {
  for (const Candidate& c : list) {
    if (c.span == candidate.span && c.text == candidate.text && c.rules == candidate.rules) return;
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
// The i-row: a godan verb's 連用形 (送り → 送る).
constexpr KanaColumn kIRowColumns[] = {{U'い', "う"}, {U'き', "く"}, {U'ぎ', "ぐ"}, {U'し', "す"}, {U'ち', "つ"},
                                       {U'に', "ぬ"}, {U'び', "ぶ"}, {U'み', "む"}, {U'り', "る"}};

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
// between): 0 when they do not. Only after the stem (conjugation form ガル接続) of an adjective or
// of the auxiliary ない.
size_t appearance_tokens(std::span<const Token> tokens, size_t adjective) {
  const Token& a = tokens[adjective];
  const bool nai = a.pos == "助動詞" && a.conjugation_type == "特殊・ナイ";  // 堪らなさそう
  if ((a.pos != "形容詞" && !nai) || a.conjugation_form != "ガル接続") return 0;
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

// Whether a verb's conjugation form is a stem that never ends a word: the 未然形 of a godan verb or
// of 来る (読ま, こ), the contracted and the passive and negative stems (読ん of 読んない, さ, せ), and
// the stem of the past and the て form (読ん, 行っ). The 未然形 of an ichidan verb or of する has the
// shape of its 連用形, which does end a word.
bool is_bare_stem(const Token& token) {
  if (token.pos != "動詞") return false;
  const std::string_view form = token.conjugation_form;
  if (form == "未然形") return starts_with(token.conjugation_type, "五段") || starts_with(token.conjugation_type, "カ変");
  return form == "未然特殊" || form == "未然レル接続" || form == "未然ヌ接続" || form == "連用タ接続";
}

// A word that starts at a token: the steps of its own conjugation form and of the tokens attached
// to it (with the そう of appearance), and its last token.
struct Word {
  InflectionChain chain;
  size_t last = 0;
  const Token* next = nullptr;  // the first attached token, if any
};

Word word_at(std::span<const Token> tokens, size_t i) {
  Word w;
  w.last = i;
  while (w.last + 1 < tokens.size() && attaches(tokens[w.last], tokens[w.last + 1])) {
    auto steps = attached_steps(tokens[w.last + 1]);
    w.chain.insert(w.chain.end(), steps.begin(), steps.end());
    ++w.last;
  }
  w.next = w.last > i ? &tokens[i + 1] : nullptr;
  if (auto s = conjugation_step(tokens[i].conjugation_form, w.next)) w.chain.insert(w.chain.begin(), std::move(*s));
  // The そう of appearance after the adjective's stem (高そう), which IPADIC tags as a noun suffix.
  if (w.last == i) {
    if (const size_t soo = appearance_tokens(tokens, i)) {
      w.chain.push_back(step("様態", "〜そう"));
      w.last += soo;
    }
  }
  return w;
}

// The rows of the syllabary a kana belongs to, for the endings below.
bool in_row(char32_t c, std::u32string_view row) { return row.find(c) != std::u32string_view::npos; }
constexpr std::u32string_view kIRow = U"いきぎしじちぢにひびぴみりゐ";
constexpr std::u32string_view kERowKana = U"えけげせぜてでねへべぺめれゑ";

// The u-row kana of the godan verb whose a-row kana this is (か → く), if it is one.
std::optional<std::string_view> u_of_a(char32_t c) {
  for (const KanaColumn& k : kARow) {
    if (k.kana == c) return k.u;
  }
  return std::nullopt;
}

// Whether two tokens touch (nothing between them in the text).
bool adjacent(const Token& a, const Token& b) { return a.end == b.start; }

// Readings of a verb or adjective that IPADIC cuts into other words, all starting at the token at
// `k` (which is not itself a verb or adjective read as such). Each is only a search form: it finds
// something only where the dictionary has that word.
void add_missed_words(std::vector<Candidate>& list, std::u32string_view chars, std::span<const Token> tokens,
                      size_t k) {
  const Token& t = tokens[k];
  const Token* after = k + 1 < tokens.size() && adjacent(t, tokens[k + 1]) ? &tokens[k + 1] : nullptr;
  const std::string before = prefix(chars, t.start);
  const std::u32string surface = common::to_u32(t.surface);
  const char32_t last = surface.empty() ? 0 : surface.back();
  const std::string stem =
      common::to_utf8(std::u32string_view(surface).substr(0, surface.empty() ? 0 : surface.size() - 1));
  auto with = [](InflectionStep first, const InflectionChain& rest) {
    InflectionChain chain{std::move(first)};
    chain.insert(chain.end(), rest.begin(), rest.end());
    return chain;
  };

  // A ない or たい that makes one adjective with what comes before it: 仕方なかった, 間違いなければ
  // (a noun IPADIC marks as the stem of a ない adjective), あり得なかった, したければ.
  if (t.pos == "助動詞" && k > 0 && t.start > 0 && t.base &&
      (t.conjugation_type == "特殊・ナイ" || t.conjugation_type == "特殊・タイ")) {
    const Word w = word_at(tokens, k);
    add(list, Candidate{before + *t.base, w.chain, {"adj-i"}, tokens[w.last].end, Origin::Derived});
  }

  // である, which IPADIC reads as the auxiliaries だ and ある: であった.
  if (t.pos == "助動詞" && t.base == "ある" && k > 0 && tokens[k - 1].surface == "で" &&
      adjacent(tokens[k - 1], t)) {
    const Word w = word_at(tokens, k);
    add(list, Candidate{prefix(chars, tokens[k - 1].start) + "である", w.chain, {"v5"}, tokens[w.last].end,
                        Origin::Corrected});
  }

  // The そう of appearance that IPADIC takes into one word with the adjective: かわいそう, 偉そう.
  if (t.pos == "名詞" && surface.size() >= 3 && t.surface.ends_with("そう")) {
    const std::u32string_view adjective = std::u32string_view(surface).substr(0, surface.size() - 2);
    add(list, Candidate{before + common::to_utf8(adjective) + "い", {step("様態", "〜そう")}, {"adj-i"}, t.end,
                        Origin::Derived});
  }

  // A godan verb's potential whose kanji IPADIC reads as a noun, with the classical ける after it:
  // 効ける, 咲ける (効く, 咲く).
  if (t.pos == "助動詞" && t.conjugation_type == "文語・ケリ" && t.surface == "ける" && k > 0 &&
      tokens[k - 1].pos == "名詞" && adjacent(tokens[k - 1], t)) {
    const Word w = word_at(tokens, k);
    const size_t end = tokens[w.last].end;
    add(list, Candidate{before + "ける", w.chain, {"v1"}, end, Origin::Derived});
    add(list, Candidate{before + "く", with(step("可能", "五段動詞の可能形"), w.chain), {"v5"}, end,
                        Origin::Secondary});
  }

  // A ない adjective that is also a godan verb's negative, which IPADIC only reads as the adjective:
  // 済まない, 済まなかった (済む).
  if (t.pos == "形容詞" && t.pos_detail == "自立" && t.base && t.base->ends_with("ない")) {
    const std::u32string base = common::to_u32(*t.base);
    if (base.size() >= 4) {
      if (const auto u = u_of_a(base[base.size() - 3])) {
        const Word w = word_at(tokens, k);
        add(list, Candidate{before + common::to_utf8(std::u32string_view(base).substr(0, base.size() - 3)) +
                                std::string(*u),
                            with(step("否定"), w.chain), {"v5"}, tokens[w.last].end, Origin::Secondary});
      }
    }
  }

  if (after == nullptr) return;

  // A verb stem read as a noun before て, ない, ます or たい: 引付けて, 高めない, 気付けなかった (気付ける,
  // the potential of 気付く), 引延して, それます (逸れる), 引上げたくない.
  if (t.pos == "名詞" && !surface.empty()) {
    const bool te = after->pos == "助詞" && after->surface == "て";
    const bool nai = after->base == "ない" && (after->pos == "形容詞" || after->conjugation_type == "特殊・ナイ");
    const bool masu = after->pos == "助動詞" &&
                      (after->conjugation_type == "特殊・マス" || after->conjugation_type == "特殊・タイ");
    if (te || nai || masu) {
      InflectionChain chain;
      size_t end = after->end;
      if (after->pos == "形容詞") {
        const Word w = word_at(tokens, k + 1);
        chain = with(step("否定"), w.chain);
        end = tokens[w.last].end;
      } else {
        Word w = word_at(tokens, k);
        chain = std::move(w.chain);
        end = tokens[w.last].end;
      }
      if (in_row(last, kIRow) || in_row(last, kERowKana)) {
        const std::string v1 = before + t.surface + "る";
        add(list, Candidate{v1, chain, {"v1"}, end, Origin::Derived});
        if (auto godan = godan_from(v1, "る", kERow)) {
          add(list, Candidate{*godan, with(step("可能", "五段動詞の可能形"), chain), {"v5"}, end, Origin::Secondary});
        }
      }
      if (te && last == U'し') add(list, Candidate{before + stem + "す", chain, {"v5"}, end, Origin::Derived});
    }
  }

  // A godan verb's negative read as a noun, が and ない: 嫁がない.
  if (t.pos == "助詞" && t.surface == "が" && k > 0 && adjacent(tokens[k - 1], t) && after->pos == "形容詞" &&
      after->base == "ない") {
    const Word w = word_at(tokens, k + 1);
    add(list, Candidate{before + "ぐ", with(step("否定"), w.chain), {"v5"}, tokens[w.last].end, Origin::Derived});
  }

  // A て form read as an adverb or a conjunction before いる or ある: 極めている, 次いでいる.
  if ((t.pos == "副詞" || t.pos == "接続詞") && after->pos == "動詞" &&
      (after->base == "いる" || after->base == "ある" || after->base == "おる") && surface.size() >= 2 &&
      (last == U'て' || last == U'で')) {
    InflectionChain chain{step("て形")};
    const Word w = word_at(tokens, k + 1);
    auto steps = attached_steps(*after);
    chain.insert(chain.end(), steps.begin(), steps.end());
    for (size_t m = k + 2; m <= w.last; ++m) {
      auto more = attached_steps(tokens[m]);
      chain.insert(chain.end(), more.begin(), more.end());
    }
    const size_t end = tokens[w.last].end;
    const std::u32string te_stem = surface.substr(0, surface.size() - 1);
    const std::string rest = before + common::to_utf8(std::u32string_view(te_stem).substr(0, te_stem.size() - 1));
    const char32_t s = te_stem.back();
    if (last == U'て' && (in_row(s, kIRow) || in_row(s, kERowKana))) {
      add(list, Candidate{before + common::to_utf8(te_stem) + "る", chain, {"v1"}, end, Origin::Derived});
    }
    // The godan endings each sound change of the て form comes from.
    std::vector<std::string_view> endings;
    if (last == U'て' && s == U'い') endings = {"く"};
    if (last == U'で' && s == U'い') endings = {"ぐ"};
    if (last == U'て' && s == U'し') endings = {"す"};
    if (last == U'て' && s == U'っ') endings = {"う", "つ", "る"};
    if (last == U'で' && s == U'ん') endings = {"ぬ", "ぶ", "む"};
    for (std::string_view e : endings) add(list, Candidate{rest + std::string(e), chain, {"v5"}, end, Origin::Derived});
  }

  // An adjective's plain form before て or た, which only an ichidan verb's stem takes: 強いて, 強いた
  // (強いる).
  if (t.pos == "形容詞" && t.conjugation_form == "基本形" && last == U'い' &&
      ((after->pos == "助詞" && after->surface == "て") || (after->pos == "助動詞" && after->base == "た"))) {
    const Word w = word_at(tokens, k);
    add(list, Candidate{before + t.surface + "る", w.chain, {"v1"}, tokens[w.last].end, Origin::Derived});
  }

  // An adjective's く form read as an adverb before て: すんごくて.
  if (t.pos == "副詞" && last == U'く' && after->pos == "助詞" && after->surface == "て") {
    const Word w = word_at(tokens, k);
    add(list, Candidate{before + stem + "い", w.chain, {"adj-i"}, tokens[w.last].end, Origin::Derived});
  }
}

// Readings of a passive, causative or potential suffix that IPADIC puts after something that is not
// a verb (the verb it belongs to being unknown to it), and of the さ of a short causative-passive
// there: 光れる, 群がれる (potentials of 光る, 群がる), 引上げられる, 研がされる.
void add_suffix_after_non_verb(std::vector<Candidate>& list, std::u32string_view chars, std::span<const Token> tokens,
                               size_t k) {
  const Token& t = tokens[k];
  if (k == 0 || t.pos != "動詞" || !t.base || tokens[k - 1].pos == "動詞" || !adjacent(tokens[k - 1], t)) return;
  const std::u32string stem = common::to_u32(prefix(chars, t.start));
  if (stem.empty()) return;
  const std::string whole = common::to_utf8(stem);
  const std::string godan_stem = common::to_utf8(std::u32string_view(stem).substr(0, stem.size() - 1));
  const std::optional<std::string_view> u = u_of_a(stem.back());
  const std::string_view base = *t.base;
  const Word w = word_at(tokens, k);
  const size_t end = tokens[w.last].end;
  auto with = [&](InflectionChain first) {
    first.insert(first.end(), w.chain.begin(), w.chain.end());
    return first;
  };
  if (t.pos_detail == "接尾") {
    if (base == "られる" || base == "させる") {
      add(list, Candidate{whole + "る", with(attached_steps(t)), {"v1"}, end, Origin::Derived});
    }
    if (base == "れる") {
      add(list, Candidate{whole + "る", with({step("可能", "五段動詞の可能形")}), {"v5"}, end, Origin::Derived});
    }
    if ((base == "れる" || base == "せる") && u) {
      add(list, Candidate{godan_stem + std::string(*u), with(attached_steps(t)), {"v5"}, end, Origin::Derived});
    }
  } else if (t.pos_detail == "自立" && base == "する" && t.conjugation_form == "未然レル接続" && u) {
    add(list, Candidate{godan_stem + std::string(*u), with(attached_steps(t)), {"v5"}, end, Origin::Derived});
  }
}

// 来る as IPADIC misreads it in kana or before させる and られる: こさせる and 来させる as こす and
// 来す + せる, こられる as こる + れる, 来られる as the godan 来る (きたる) + れる. The 来る the token
// stands for ("くる" or "来る"), or none.
std::optional<std::string_view> misread_kuru(const Token& token, const Token* attached) {
  if (attached == nullptr || !token.base) return std::nullopt;
  const std::string_view base = *token.base, next = attached->base ? std::string_view(*attached->base) : "";
  if (next == "せる" && base == "来す" && token.surface == "来さ") return "来る";
  if (next == "せる" && base == "こす" && token.surface == "こさ") return "くる";
  if ((next == "れる" || next == "られる") && base == "こる" && token.surface == "こら") return "くる";
  if (next == "れる" && base == "来る" && token.surface == "来ら") return "来る";
  return std::nullopt;
}

// The potential of 来る without its ら (来れる, 来れない), which IPADIC lists as an ichidan verb of
// its own: the 来る it stands for, or none.
std::optional<std::string_view> kuru_without_ra(const Token& token) {
  if (token.base == "来れる") return "来る";
  if (token.base == "これる") return "くる";
  return std::nullopt;
}

// Readings of a verb's 未然形 that IPADIC gives to another verb or splits: the potential of a godan
// verb in 〜aる or 〜aす, which reads like another verb's passive or causative (止まれる, 乾かせる:
// read after that reading), the potential of a godan verb in す after an ichidan stem, which no
// causative follows (はみ出せる), and a short causative inflected in one of its own forms, which
// IPADIC reads as the verb and する (握らした: 握らす, and 握る made to act) or as the verb and させる
// (握らさせる).
void add_misread_stem(std::vector<Candidate>& list, const std::string& before, std::span<const Token> tokens,
                      size_t i, const Word& word) {
  const Token& token = tokens[i];
  if (!starts_with(token.conjugation_form, "未然") || i + 1 >= tokens.size() || !adjacent(token, tokens[i + 1])) {
    return;
  }
  const Token& next = tokens[i + 1];
  const std::u32string surface = common::to_u32(token.surface);
  if (surface.empty() || next.pos != "動詞" || !next.base) return;
  const bool godan = starts_with(token.conjugation_type, "五段") && u_of_a(surface.back()).has_value();
  const bool ichidan = starts_with(token.conjugation_type, "一段");
  const size_t span = tokens[word.last].end;
  const std::string stem = before + token.surface;
  const std::string_view suffix = *next.base;
  if (next.pos_detail == "接尾" && word.next == &next) {
    // The chain with the steps of the suffix replaced by the potential (a 未然形 has no step of its
    // own).
    const size_t replaced = std::min(attached_steps(next).size(), word.chain.size());
    InflectionChain potential{step("可能", "五段動詞の可能形")};
    potential.insert(potential.end(), word.chain.begin() + static_cast<std::ptrdiff_t>(replaced), word.chain.end());
    if (godan && suffix == "れる") add(list, Candidate{stem + "る", potential, {"v5"}, span, Origin::Secondary});
    if (godan && suffix == "せる") add(list, Candidate{stem + "す", potential, {"v5"}, span, Origin::Secondary});
    if (ichidan && suffix == "せる") add(list, Candidate{stem + "す", potential, {"v5"}, span, Origin::Corrected});
    // させる never follows a godan stem.
    if (godan && suffix == "させる") add(list, Candidate{stem + "す", word.chain, {"v5"}, span, Origin::Corrected});
  }
  if (godan && next.pos_detail == "自立" && suffix == "する" && next.conjugation_form != "未然レル接続") {
    const Word rest = word_at(tokens, i + 1);
    add(list, Candidate{stem + "す", rest.chain, {"v5"}, tokens[rest.last].end, Origin::Corrected});
    // And the godan verb made to act, whose 未然形 alone ends no word (巻かした: 巻く).
    if (token.base) {
      InflectionChain causative{step("使役")};
      causative.insert(causative.end(), rest.chain.begin(), rest.chain.end());
      add(list, Candidate{before + *token.base, std::move(causative), {"v5"}, tokens[rest.last].end, Origin::Corrected});
    }
  }
}

// The kanji of a text that is one kanji followed by `ending` (反し with し: 反), or none.
std::optional<std::string> one_kanji_before(std::string_view text, std::string_view ending) {
  if (!text.ends_with(ending)) return std::nullopt;
  const std::u32string stem = common::to_u32(text.substr(0, text.size() - ending.size()));
  if (stem.size() != 1 || !furigana::is_kanji(stem.front())) return std::nullopt;
  return common::to_utf8(stem);
}

// A verb of one kanji and する (反する, 関する, 達する, the verbs of news style) in a form that
// IPADIC gives to another word: to a godan verb in す, where its forms in し and its passive and
// causative in さ are spelt alike (反して, 関した, 発される: 反す かえす, 関す), to the noun of that
// kanji and する (対しない: 対 and する), or, where the text ends with the stem and し, to a noun spelt
// so (配し, 消し). The する verb is searched for too, as a derived word, so that among words of one
// dictionary it stands before the godan verb unless that one is the more common (消した: 消す, not
// 消する); and where the text is the stem and し alone (反し), the noun spelt so (反し かえし) no
// longer comes first for being the text as written: the nouns and verbs it may be are ranked by how
// common they are, the noun first on a tie, the godan verb last.
void add_one_kanji_suru(std::vector<Candidate>& list, std::u32string_view chars, std::span<const Token> tokens,
                        size_t i) {
  const Token& token = tokens[i];
  const Word word = word_at(tokens, i);
  const size_t span = tokens[word.last].end;
  const bool alone = word.last == i;
  InflectionChain chain = word.chain;
  std::optional<std::string> kanji;
  size_t start = token.start;
  bool bare = false;  // the stem and し, nothing attached
  bool godan_too = false;
  if (token.pos == "名詞") {
    // Only at the end of the text: a noun before a particle (察しがつく) is the noun.
    if (i + 1 == tokens.size() && (kanji = one_kanji_before(token.surface, "し"))) {
      chain = {step("連用形", "ます形の語幹")};
      bare = godan_too = true;
    }
  } else if (token.pos != "動詞" || token.pos_detail != "自立") {
    return;
  } else if (starts_with(token.conjugation_type, "五段・サ行") && token.base && one_kanji_before(*token.base, "す")) {
    const bool stem_si = starts_with(token.conjugation_form, "連用") && one_kanji_before(token.surface, "し");
    const bool passive_or_causative = token.conjugation_form == "未然形" && word.next != nullptr &&
                                      word.next->pos_detail == "接尾" &&
                                      (word.next->base == "れる" || word.next->base == "せる");
    if (stem_si || (passive_or_causative && one_kanji_before(token.surface, "さ"))) {
      kanji = one_kanji_before(*token.base, "す");
      bare = stem_si && alone;
    }
  } else if (token.base == "する" && starts_with(token.conjugation_type, "サ変") && i > 0 &&
             tokens[i - 1].pos == "名詞" && adjacent(tokens[i - 1], token)) {
    kanji = one_kanji_before(tokens[i - 1].surface, "");
    start = tokens[i - 1].start;
  } else if (starts_with(token.conjugation_type, "サ変") && token.base && one_kanji_before(*token.base, "する")) {
    // The analyser's own reading (反し as 反する): only the noun loses its place.
    bare = alone && one_kanji_before(token.surface, "し").has_value();
  }
  if (kanji) {
    const std::string stem = prefix(chars, start) + *kanji;
    // The godan verb as the analyser reads the stem and し elsewhere (配し、: 配す).
    if (godan_too) add(list, Candidate{stem + "す", chain, {"v5"}, span, Origin::Analysed});
    add(list, Candidate{stem + "する", std::move(chain), {"vs"}, span, Origin::Derived});
  }
  if (bare) {
    for (Candidate& c : list) {
      if (c.span == span && c.chain.empty() && c.rules.empty() && c.origin == Origin::Written) c.origin = Origin::Derived;
    }
  }
}

// A short causative (つながらす, 哀れます: the godan verb made to act) in a form IPADIC cuts apart
// wherever its a-row kana falls, when the text does not start with a verb or adjective of its own:
// つ/ながら/し/た, 哀れ/まし/た. Read as the 〜aす verb and as the godan verb with its causative; both
// are only search forms, which find something only where the dictionary has that word.
void add_cut_short_causative(std::vector<Candidate>& list, std::u32string_view chars, size_t n,
                             std::span<const Token> tokens) {
  if (tokens.empty() || tokens.front().pos == "動詞" || tokens.front().pos == "形容詞") return;
  struct Ending {
    std::u32string_view text;
    std::initializer_list<std::pair<std::string_view, std::string_view>> steps;
  };
  static const Ending endings[] = {
      {U"した", {{"過去", "た形"}}},           {U"して", {{"て形", ""}}},
      {U"します", {{"丁寧", ""}}},              {U"しました", {{"丁寧", ""}, {"過去", "た形"}}},
      {U"さない", {{"否定", ""}}},              {U"さなかった", {{"否定", ""}, {"過去", "た形"}}},
  };
  for (size_t p = 2; p < n; ++p) {
    const std::optional<std::string_view> u = u_of_a(chars[p - 1]);
    if (!u) continue;
    for (const Ending& e : endings) {
      if (p + e.text.size() > n || chars.substr(p, e.text.size()) != e.text) continue;
      InflectionChain chain;
      for (const auto& [name, description] : e.steps) {
        chain.push_back(description.empty() ? step(name) : step(name, description));
      }
      InflectionChain causative{step("使役")};
      causative.insert(causative.end(), chain.begin(), chain.end());
      const size_t span = p + e.text.size();
      add(list, Candidate{prefix(chars, p) + "す", std::move(chain), {"v5"}, span, Origin::Secondary});
      add(list, Candidate{prefix(chars, p - 1) + std::string(*u), std::move(causative), {"v5"}, span,
                          Origin::Secondary});
    }
  }
}

// The frame of respect that follows the stem of a verb at `at` (お + stem + frame): its steps and
// where it ends. The request お〜ください (おさがりください, お待ちください), the request not to
// お〜なく (お忘れなく), the honorific お〜になる (おかけになって) and the humble お〜する and
// お〜いたす (おもちします, お送りいたしました); the forms of なる, する and いたす as the analyser reads
// them, with what attaches to them.
std::optional<std::pair<InflectionChain, size_t>> respect_frame(std::u32string_view chars, size_t n,
                                                                std::span<const Token> tokens, size_t at) {
  const std::u32string_view rest = chars.substr(at, n - at);
  for (std::u32string_view request : {std::u32string_view(U"ください"), std::u32string_view(U"下さい")}) {
    if (rest.starts_with(request)) return std::pair{InflectionChain{step("尊敬", "お〜ください")}, at + request.size()};
  }
  if (rest.starts_with(U"なく")) return std::pair{InflectionChain{step("尊敬", "お〜なく")}, at + 2};
  // The verb of the frame: なる after に, する or いたす right after the stem. A stem the analyser
  // reads as a noun before に may be that noun becoming something (おかねになる: お金, not 兼ねる);
  // the lookup tells the two apart by how often readers meet each.
  const bool honorific = rest.starts_with(U"にな");
  const size_t verb_start = honorific ? at + 1 : at;
  bool verb_there = false;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    verb_there = verb_there || t.start == verb_start;
    if (t.start != verb_start || t.pos != "動詞" || !t.base) continue;
    InflectionStep frame;
    if (honorific && *t.base == "なる") {
      frame = step("尊敬", "お〜になる");
    } else if (!honorific && *t.base == "する" && starts_with(t.conjugation_type, "サ変")) {
      frame = step("謙譲", "お〜する");
    } else if (!honorific && (*t.base == "いたす" || *t.base == "致す")) {
      frame = step("謙譲", "お〜いたす");
    } else {
      return std::nullopt;
    }
    const Word w = word_at(tokens, k);
    if (tokens[w.last].end > n) return std::nullopt;
    InflectionChain chain{std::move(frame)};
    chain.insert(chain.end(), w.chain.begin(), w.chain.end());
    return std::pair{std::move(chain), tokens[w.last].end};
  }
  // The humble frame where the analyser puts no word at the stem's end, having read the stem's
  // last kana into another word (おもと + めし + ます for おもとめします): its common forms as written.
  if (honorific || verb_there) return std::nullopt;
  struct Ending {
    std::u32string_view text;
    std::string_view frame;
    std::initializer_list<std::pair<std::string_view, std::string_view>> steps;
  };
  static const Ending kEndings[] = {
      {U"いたしました", "お〜いたす", {{"丁寧", ""}, {"過去", "た形"}}},
      {U"いたします", "お〜いたす", {{"丁寧", ""}}},
      {U"しました", "お〜する", {{"丁寧", ""}, {"過去", "た形"}}},
      {U"します", "お〜する", {{"丁寧", ""}}},
      {U"して", "お〜する", {{"て形", ""}}},
  };
  for (const Ending& e : kEndings) {
    if (!rest.starts_with(e.text)) continue;
    InflectionChain chain{step("謙譲", e.frame)};
    for (const auto& [name, description] : e.steps) {
      chain.push_back(description.empty() ? step(name) : step(name, description));
    }
    return std::pair{std::move(chain), at + e.text.size()};
  }
  return std::nullopt;
}

// The frames of respect built on a verb's 連用形 after お (see `respect_frame`), which IPADIC reads
// in kana as other words (お + さ + がり: 押す's stem and がる; おかけ + に; お + もち + し) and in
// kanji as the prefix お before the verb: the godan and the ichidan verb of that stem, and the noun
// お + stem where the dictionary marks it a word of respect (お越し of おこしください, "please
// come"), which is the frame's own word. All are only search forms, which find something only
// where the dictionary has that word.
void add_respect_frames(std::vector<Candidate>& list, std::u32string_view chars, size_t n,
                        std::span<const Token> tokens) {
  if (n < 3 || chars[0] != U'お') return;
  constexpr size_t kMaxStem = 5;
  const auto stem_letter = [](char32_t c) { return normalize::is_kana(c) || furigana::is_kanji(c); };
  for (size_t at = 2; at <= std::min(n - 1, kMaxStem + 1) && stem_letter(chars[at - 1]); ++at) {
    // A verb's 連用形 ends in the i or e row, or in a kanji whose kana are left out (お話になる):
    // お + ん + せん is no frame (温泉).
    const std::u32string_view stem = chars.substr(1, at - 1);
    if (!in_row(stem.back(), kIRow) && !in_row(stem.back(), kERowKana) && !furigana::is_kanji(stem.back())) continue;
    auto frame = respect_frame(chars, n, tokens, at);
    if (!frame) continue;
    auto& [chain, span] = *frame;
    const std::string verb = common::to_utf8(stem);
    if (in_row(stem.back(), kIRow) || in_row(stem.back(), kERowKana)) {
      add(list, Candidate{verb + "る", chain, {"v1"}, span, Origin::Derived});
    }
    if (auto godan = godan_from(verb + "る", "る", kIRowColumns)) {
      add(list, Candidate{*godan, chain, {"v5"}, span, Origin::Derived});
    }
    Candidate noun{"お" + verb, chain, {}, span, Origin::Written};
    noun.respect_noun = true;
    add(list, std::move(noun));
  }
}

// The columns of the godan verbs: the kana of a verb's 連用形 (i row) and 未然形 (a row) and its
// dictionary form's ending (u row).
struct GodanColumn {
  char32_t i, a;
  std::string_view u;
};
constexpr GodanColumn kGodan[] = {{U'い', U'わ', "う"}, {U'き', U'か', "く"}, {U'ぎ', U'が', "ぐ"},
                                  {U'し', U'さ', "す"}, {U'ち', U'た', "つ"}, {U'に', U'な', "ぬ"},
                                  {U'び', U'ば', "ぶ"}, {U'み', U'ま', "む"}, {U'り', U'ら', "る"}};

// One verb a stem in kana may be: its dictionary form and its rule class (v5, v1, vk, vs: the rule
// classes of the archive format, which do not tell the godan verbs apart by their ending).
struct StemVerb {
  std::string text;
  std::string_view rule;
};

bool is_hiragana(char32_t c) { return c >= U'ぁ' && c <= U'ゖ'; }
bool all_hiragana(std::u32string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_hiragana); }

// The verbs whose form before た or て (voiced: だ or で) a stem in kana is: the sound changes of the
// godan verbs (っ: う, つ, る, and 行く after い or ゆ; ん: ぬ, ぶ, む; い: く, or ぐ before the voiced
// ending; し: す), and the ichidan verb, 来る and する whose 連用形 the stem is (ね: 寝る; き: 着る, 来る).
std::vector<StemVerb> verbs_before_ta(std::u32string_view stem, bool voiced) {
  std::vector<StemVerb> out;
  if (stem.empty()) return out;
  const char32_t last = stem.back();
  const std::string rest = common::to_utf8(stem.substr(0, stem.size() - 1));
  const std::string whole = common::to_utf8(stem);
  if (voiced) {
    if (last == U'ん') {
      for (const char* u : {"ぬ", "ぶ", "む"}) out.push_back({rest + u, "v5"});
    }
    if (last == U'い') out.push_back({rest + "ぐ", "v5"});
    return out;
  }
  if (last == U'っ') {
    for (const char* u : {"う", "つ", "る"}) out.push_back({rest + u, "v5"});
    if (rest.ends_with("い") || rest.ends_with("ゆ")) out.push_back({rest + "く", "v5"});
    return out;
  }
  if (last == U'い') out.push_back({rest + "く", "v5"});
  if (last == U'し') out.push_back({rest + "す", "v5"});
  if (in_row(last, kIRow) || in_row(last, kERowKana)) out.push_back({whole + "る", "v1"});
  if (stem == U"き") out.push_back({"くる", "vk"});
  if (stem == U"し") out.push_back({"する", "vs"});
  return out;
}

// The verbs whose 連用形 (before ます, たい, ながら) or 未然形 (before ない, れる, せる) a stem in kana
// is, of every class that spells the form so: おき is 起きる and 置く's; き is 着る's and 来る's.
std::vector<StemVerb> verbs_of_stem(std::u32string_view stem, bool renyou) {
  std::vector<StemVerb> out;
  if (stem.empty()) return out;
  const char32_t last = stem.back();
  const std::string rest = common::to_utf8(stem.substr(0, stem.size() - 1));
  for (const GodanColumn& g : kGodan) {
    if (last == (renyou ? g.i : g.a)) out.push_back({rest + std::string(g.u), "v5"});
  }
  if (in_row(last, kIRow) || in_row(last, kERowKana)) out.push_back({common::to_utf8(stem) + "る", "v1"});
  if (stem == (renyou ? U"き" : U"こ")) out.push_back({"くる", "vk"});
  if (stem == U"し") out.push_back({"する", "vs"});
  return out;
}

// A verb written in kana can be every verb that spells its form so, whatever the analyser reads the
// kana as (a noun: ねた; an adverb: たった; an adjective and て: ない + て; or one verb of several:
// よんだ as 呼ぶ, not 読む; かった as 刈る, not 買う or 勝つ; きた as 来る, not 着る). At the start of a text
// in hiragana: a stem and た, て, だ or で, with what attaches after it as the analyser reads it
// (ないている: 泣く, て形, 〜ている), is each verb whose form before the ending the stem is; and the
// analyser's verb at the start, in its 連用形 or 未然形, is each verb of that form too (おきます:
// 起きる and 置く). Readings the analyser does not give (secondary), and only search forms, which find
// something only where the dictionary has such a verb of that class; the order of the entries chooses
// among them.
void add_kana_verb_forms(std::vector<Candidate>& list, std::u32string_view chars, size_t n,
                         std::span<const Token> tokens) {
  // A particle the analyser reads at the start before a verb (に + なって) is no stem's first kana:
  // になって is not 担う.
  const size_t particle_end = tokens.size() >= 2 && tokens[0].start == 0 && tokens[0].pos == "助詞" &&
                                      tokens[1].pos == "動詞" && tokens[1].start == tokens[0].end
                                  ? tokens[0].end
                                  : n;
  for (size_t p = 1; p < n && p <= particle_end && is_hiragana(chars[p - 1]); ++p) {
    const char32_t ending = chars[p];
    const bool voiced = ending == U'で' || ending == U'だ';
    const bool te = ending == U'て' || ending == U'で';
    if (!te && ending != U'た' && ending != U'だ') continue;
    // What attaches after the ending, as the analyser reads it (いる of ないている).
    Token after_ending;
    after_ending.surface = common::to_utf8(std::u32string(1, ending));
    if (te) {
      after_ending.pos = "助詞";
      after_ending.pos_detail = "接続助詞";
    } else {
      after_ending.pos = "助動詞";
      after_ending.conjugation_type = "特殊・タ";
      after_ending.conjugation_form = "基本形";
      after_ending.base = "た";
    }
    InflectionChain chain{te ? step("て形") : step("過去", "た形")};
    size_t span = p + 1;
    const Token* previous = &after_ending;
    for (const Token& t : tokens) {
      if (t.start < span) continue;
      if (t.start > span || t.end > n || !attaches(*previous, t)) break;
      auto steps = attached_steps(t);
      chain.insert(chain.end(), steps.begin(), steps.end());
      span = t.end;
      previous = &t;
    }
    for (const StemVerb& v : verbs_before_ta(chars.substr(0, p), voiced)) {
      add_unless_listed(list, Candidate{v.text, chain, {std::string(v.rule)}, span, Origin::Secondary});
    }
  }
  // A stem in kana and the negative ない, which the analyser reads as the adjective ない or as an
  // adjective of its own ending in ない (こ + なくて, あわ + ない, はかなかった as はかない's past):
  // each verb whose 未然形 the stem is, with the negative and the adjective's steps (来る, 会う, 履く).
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.pos != "形容詞" || t.pos_detail != "自立" || !t.base || !t.base->ends_with("ない") || t.end > n) continue;
    // Where the な of ない stands: the adjective's stem is the base without ない.
    const size_t p = t.start + common::char_count(*t.base) - 2;
    if (p < 1 || p >= t.end || chars[p] != U'な' || !all_hiragana(chars.substr(0, p))) continue;
    // A particle before ない is no stem (しか + ない, では + ない).
    if (k > 0 && tokens[k - 1].end == p && (tokens[k - 1].pos == "助詞" || tokens[k - 1].pos == "助動詞")) continue;
    const Word word = word_at(tokens, k);
    if (tokens[word.last].end > n) continue;
    InflectionChain chain{step("否定")};
    chain.insert(chain.end(), word.chain.begin(), word.chain.end());
    for (const StemVerb& v : verbs_of_stem(chars.substr(0, p), false)) {
      add_unless_listed(list, Candidate{v.text, chain, {std::string(v.rule)}, tokens[word.last].end, Origin::Secondary});
    }
  }
  if (tokens.empty() || tokens[0].start != 0 || tokens[0].pos != "動詞" || !tokens[0].base) return;
  const Token& verb = tokens[0];
  const std::u32string surface = common::to_u32(verb.surface);
  const bool renyou = starts_with(verb.conjugation_form, "連用") && verb.conjugation_form != "連用タ接続";
  if (!all_hiragana(surface) || (!renyou && verb.conjugation_form != "未然形")) return;
  const Word word = word_at(tokens, 0);
  const size_t span = tokens[word.last].end;
  if (span > n || is_bare_stem(verb)) return;
  for (const StemVerb& v : verbs_of_stem(surface, renyou)) {
    add_unless_listed(list, Candidate{v.text, word.chain, {std::string(v.rule)}, span, Origin::Secondary});
  }
}

// A noun that takes する, written in kana before an inflected form of する (さんせいします,
// せんたくした, りようしなかった: 賛成, 洗濯, 利用 and する): the analyser reads such kana as other words and the
// する as part of one of them (せい + し as せいす's stem, せん + たくする, みかたし as み + かたす),
// so the noun is the whole kana from the start of the text to where a form of する begins inside a
// verb the analyser reads — する itself, or a verb that conjugates as it does there (a godan verb in
// す in its form in し) — with that verb's steps. Only a search form with the rule class of the
// nouns that take する, which finds something only where the dictionary has such a noun.
void add_kana_suru_nouns(std::vector<Candidate>& list, std::u32string_view chars, size_t n,
                         std::span<const Token> tokens) {
  constexpr size_t kShortestNoun = 2;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.pos != "動詞" || !t.base || t.end > n) continue;
    const size_t length = t.end - t.start;
    const size_t base_length = common::char_count(*t.base);
    size_t at = 0;  // where the form of する begins
    // (Not the volitional しょ + う the analyser reads in the first kana of a word: たかいしょうねん.)
    if (starts_with(t.conjugation_type, "サ変") && t.base->ends_with("する") && base_length >= 2 &&
        base_length - 2 <= length && !t.surface.ends_with("しょ")) {
      at = t.start + (base_length - 2);
    } else if (starts_with(t.conjugation_type, "五段・サ行") && starts_with(t.conjugation_form, "連用") &&
               t.surface.ends_with("し")) {
      at = t.end - 1;
    } else {
      continue;
    }
    if (at < kShortestNoun || !all_hiragana(chars.substr(0, at))) continue;
    const Word word = word_at(tokens, k);
    // A stem of する with nothing after it, or only です, ends no word: ちゅうし + です is 中止, not
    // 注 + する.
    const bool stem = starts_with(t.conjugation_form, "連用") || starts_with(t.conjugation_form, "未然");
    const bool desu = word.next != nullptr && word.next->conjugation_type == "特殊・デス";
    if (tokens[word.last].end > n || (stem && (word.last == k || desu))) continue;
    // The plain form as written (けがする) is left to the words the dictionary spells so: the noun is
    // read out of the forms of する that no headword spells.
    if (word.chain.empty() && t.conjugation_form == "基本形") continue;
    InflectionChain chain{step("する", "サ変動詞")};
    chain.insert(chain.end(), word.chain.begin(), word.chain.end());
    add_unless_listed(list, Candidate{prefix(chars, at), std::move(chain), {"vs"}, tokens[word.last].end, Origin::Secondary});
  }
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

namespace {

// Whether an auxiliary ends every inflection it is part of: the uninflecting ones (IPADIC's
// 不変化型: う, よう, まい, ん, じ, へん), after which no auxiliary,
// verb suffix or particle is part of the word (おかまいなく is no 置く + まい + ない).
bool ends_inflection(const Token& token) { return token.pos == "助動詞" && token.conjugation_type == "不変化型"; }

// Whether an auxiliary belongs to the written classical language and has no label of its own (き,
// けり, つ, り, る, まじ, ごとし, じ): the grammar of the labels has no such step, and IPADIC reads
// them mostly where a word in kana is no verb at all (ゆうき as ゆう + き, いじ as い + じ, しつ as
// し + つ: 勇気, 意地, 室). べし, なり and たり have labels and stay.
bool unlabelled_classical(const Token& token) {
  if (token.pos != "助動詞") return false;
  const std::string_view word = token.base ? std::string_view(*token.base) : std::string_view(token.surface);
  if (is_one_of(word, {"べし", "なり", "たり"})) return false;
  const std::string_view type = token.conjugation_type;
  return starts_with(type, "文語") || starts_with(type, "下二") || (type == "不変化型" && word == "じ");
}

// The voicing of the past and て endings (た, て, たら, たり, ちゃ and だ, で, だら, だり, じゃ): true
// for the voiced ones, nothing for a token that is no such ending.
std::optional<bool> voiced_ending(const Token& token) {
  const bool ending = (token.pos == "助動詞" && token.conjugation_type == "特殊・タ") ||
                      (token.pos == "助詞" && (token.pos_detail == "接続助詞" || token.pos_detail == "並立助詞"));
  if (!ending || token.surface.empty()) return std::nullopt;
  const char32_t first = common::to_u32(token.surface).front();
  if (first == U'た' || first == U'て' || first == U'ち') return false;
  if (first == U'だ' || first == U'で' || first == U'じ') return true;
  return std::nullopt;
}

// Whether a verb's form before the past and て endings takes the voiced ones: the sound changes of
// the godan verbs in ぐ, ぬ, ぶ and む (泳いだ, 死んで, 飛んだ, 読んで). Every other verb and adjective
// takes the unvoiced (書いた, 行って, 話した, 見た, 高かった).
bool takes_voiced_ending(const Token& word) {
  const std::string_view type = word.conjugation_type;
  return word.pos == "動詞" && word.conjugation_form == "連用タ接続" &&
         (type == "五段・ガ行" || type == "五段・ナ行" || type == "五段・バ行" || type == "五段・マ行");
}

}  // namespace

bool attaches(const Token& previous, const Token& token) {
  if (ends_inflection(previous)) return false;
  // A past or て ending voiced otherwise than the form before it takes is no ending of that word:
  // the analyser reads ぬいだ as 抜く's stem and だ, which is 脱ぐ's past (抜く's is ぬいた).
  if (previous.pos == "動詞" || previous.pos == "形容詞") {
    if (const auto voiced = voiced_ending(token); voiced && *voiced != takes_voiced_ending(previous)) return false;
  }
  // A conditional form takes ば alone (書けば; the contracted 書きゃ nothing): しゃ + たく is no word.
  if (starts_with(previous.conjugation_form, "仮定")) return token.pos == "助詞" && token.surface == "ば";
  if (token.pos == "助動詞") {
    if (unlabelled_classical(token)) return false;
    // です follows no verb's stem: after a verb's 連用形 it is the noun of that kana before です
    // (やすみです, はれです: 休み, 晴れ), not the verb made polite. (でしょう after the plain form,
    // ふるでしょう, stays with the verb.)
    if (token.conjugation_type == "特殊・デス" && previous.pos == "動詞" &&
        starts_with(previous.conjugation_form, "連用")) {
      return false;
    }
    // The stem of a past or て form (読ん, 行っ, 高かっ) takes only た and だ among the auxiliaries.
    if (previous.conjugation_form == "連用タ接続") return token.conjugation_type == "特殊・タ";
    return true;
  }
  if (token.pos == "動詞") {
    // がる makes a verb of a feeling from an adjective's stem (寒がる), a noun (嫌がる) or たい
    // (行きたがる), never from a verb: IPADIC reads it so only in kana it misreads (お + さがり as
    // 押す's 未然形 and がる).
    if (token.pos_detail == "接尾" && token.base == "がる" && previous.pos == "動詞") return false;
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
    case Origin::Derived: return 2;
    case Origin::Analysed: return 3;
    case Origin::Secondary: return 4;
  }
  return 4;
}

int origin_class(int rank) { return rank == 3 ? 2 : rank; }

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
    if (token.start >= n) continue;
    // IPADIC reads したら as a conjunction: it is also する with 〜たら.
    if (token.pos == "接続詞" && token.surface == "したら") {
      add(list, Candidate{prefix(chars, token.start) + "する", {step("たら", "条件")}, {"vs"}, token.end});
      continue;
    }
    add_missed_words(list, chars, tokens, i);
    add_suffix_after_non_verb(list, chars, tokens, i);
    add_one_kanji_suru(list, chars, tokens, i);
    if ((token.pos != "動詞" && token.pos != "形容詞") || !token.base) continue;
    const std::string& base = *token.base;

    const Word word = word_at(tokens, i);
    const std::string before = prefix(chars, token.start);
    // A stem that needs something after it and has nothing is no form of the verb: IPADIC reads
    // words in kana so (やま as 止む's 未然形, ふとん as 太る's, こん of こんや as 込む's), and the
    // verb would come before the noun the text is (山, 布団, 今夜). Only the readings of a stem
    // that IPADIC cuts from the verb after it (握ら + した) are looked for.
    if (word.last == i && is_bare_stem(token)) {
      add_misread_stem(list, before, tokens, i, word);
      continue;
    }
    const InflectionChain& chain = word.chain;
    const Token* next = word.next;
    // A word as written needs no dictionary form of its own: the leading pieces cover it.
    const bool as_written = chain.empty() && base == token.surface;
    const size_t span = tokens[word.last].end;
    // A token that is itself part of an earlier word's inflection (the せ of 見させる, the いく of
    // 持っていく) gives a word derived from that one.
    const Origin own = i < inflection_end ? Origin::Derived : Origin::Analysed;
    inflection_end = std::max(inflection_end, word.last + 1);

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
    // The dictionary form, with what precedes the word (気に入った → 気に入る); not an adjective's
    // plain form before a て ending and a verb after it, which is a verb's 連用形 the analyser
    // misreads (ないている: 泣く, not ない, whose て form is なくて). (Before a past or て ending alone
    // it is mostly the adjective and the first kana of the next word: たかい + たてもの.)
    const bool misread_adjective = token.pos == "形容詞" && token.conjugation_form == "基本形" && next != nullptr &&
                                   voiced_ending(*next).has_value() && word.last > i + 1;
    if (!as_written && !misread_adjective) add(list, Candidate{before + base, chain, rules_for_conjugation(token.conjugation_type), span, own});

    // Readings IPADIC does not give, for verbs only.
    if (token.pos != "動詞") continue;
    const bool independent = token.pos_detail == "自立";
    const std::string whole = before + base;
    if (starts_with(token.conjugation_type, "一段") && (independent || token.pos_detail == "非自立")) {
      // A godan verb's potential, which IPADIC lists as an ichidan verb of its own (書ける), also
      // after a て (持っていける).
      if (auto godan = godan_from(whole, "る", kERow)) {
        InflectionChain potential{step("可能", "五段動詞の可能形")};
        potential.insert(potential.end(), chain.begin(), chain.end());
        add(list, Candidate{*godan, std::move(potential), {"v5"}, span,
                            own == Origin::Derived ? Origin::Derived : Origin::Secondary});
      }
    }
    // Not the られる of 食べられる.
    if (!independent) continue;
    if (auto kuru = kuru_without_ra(token)) {
      InflectionChain potential{step("可能", "ら抜き言葉")};
      potential.insert(potential.end(), chain.begin(), chain.end());
      add(list, Candidate{before + std::string(*kuru), std::move(potential), {"vk"}, span, Origin::Corrected});
    } else if (auto kuru = misread_kuru(token, next)) {
      add(list, Candidate{before + std::string(*kuru), chain, {"vk"}, span, Origin::Corrected});
    } else if (starts_with(token.conjugation_type, "一段")) {
      // A godan verb's causative, which IPADIC may take for an ichidan verb of its own (合わせる).
      if (auto godan = godan_from(whole, "せる", kARow)) {
        InflectionChain causative{step("使役")};
        causative.insert(causative.end(), chain.begin(), chain.end());
        add(list, Candidate{*godan, std::move(causative), {"v5"}, span, Origin::Secondary});
      }
    } else if (starts_with(token.conjugation_type, "五段・サ行")) {
      // A godan verb's short causative (買わす): before a passive (買わされる) it is that verb made to
      // act, whatever else 〜aす may mean.
      if (auto godan = godan_from(whole, "す", kARow)) {
        const bool passive = next != nullptr && next->base && (*next->base == "れる" || *next->base == "られる");
        InflectionChain causative{step("使役")};
        causative.insert(causative.end(), chain.begin(), chain.end());
        add(list, Candidate{*godan, std::move(causative), {"v5"}, span,
                            passive ? Origin::Corrected : Origin::Secondary});
      }
    }
    add_misread_stem(list, before, tokens, i, word);
  }
  add_cut_short_causative(list, chars, n, tokens);
  add_respect_frames(list, chars, n, tokens);
  add_kana_verb_forms(list, chars, n, tokens);
  add_kana_suru_nouns(list, chars, n, tokens);

  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.span > b.span; });
  return list;
}

std::vector<Candidate> generate(std::string_view text, std::span<const Token> tokens) {
  return generate(std::u32string_view(common::to_u32(text)), tokens);
}

}  // namespace engine::ja::candidates
