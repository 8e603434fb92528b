// The order among entries of one length of a text in kana: the evidence weighed, when it may pass
// the dictionary's order and when not, and what the sentence around a text says for a word.
#include "engine/ja/order.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/text.h"

namespace engine::ja::order {
namespace {

Evidence weighed(size_t length, int64_t uses, double sentence) {
  Evidence e;
  e.weighed = true;
  e.length = length;
  e.uses = uses;
  e.verb = true;
  e.sentence = sentence;
  return e;
}

Evidence noun(size_t length, int64_t uses, double sentence) {
  Evidence e = weighed(length, uses, sentence);
  e.verb = false;
  return e;
}

TEST(Ranked, TheSentencePassesTheDictionarysOrderOnlyWhereItSpeaksClearly) {
  Evidence name = weighed(3, 500, 5.0);
  name.weighed = false;
  Evidence phrase = noun(3, 20, 0);
  phrase.headword_in_kana = phrase.spelt_in_kana = phrase.set_phrase = true;
  Evidence adjective = noun(3, 20, 0), adjective2 = noun(3, 20, 3.0);
  adjective.adjective = adjective2.adjective = true;
  Evidence particle = noun(1, 5000, 0);
  particle.headword_in_kana = particle.spelt_in_kana = particle.particle_first_in_sentence = true;
  Evidence written = weighed(3, 20, 0);
  written.as_written = true;
  Evidence before_wo = weighed(3, 20, 3.0);
  before_wo.before_case_particle = true;
  Evidence read_otherwise = weighed(3, 500, 0);
  read_otherwise.form_read_otherwise = true;
  Evidence read_but_spoken_for = weighed(3, 500, 3.0);
  read_but_spoken_for.form_read_otherwise = true;
  // 書く (N5, met 160 times) and 掻く (N3, never met in kanji; its uses in kana given to 書く).
  Evidence learners = weighed(3, 160, 0), unmet = weighed(3, 0, 0), unmet_spoken_for = weighed(3, 0, 1.0);
  learners.level = 1;
  unmet.level = unmet_spoken_for.level = 3;
  Evidence unlisted = learners;
  unlisted.level = 0;
  // 話す reached as its potential over はなせる(ます), weighed as 話せる, which the counts name there.
  Evidence potential = weighed(4, 49, 5.0), spelt = weighed(4, 49, 5.0), other_spelt = weighed(4, 49, 5.0);
  potential.reading = "はなす";
  potential.counted_as_potential = true;
  potential.potential_reading = spelt.reading = "はなせる";
  other_spelt.reading = "はなれる";
  Evidence spelt_less = spelt;
  spelt_less.sentence = 2.0;
  const struct {
    const char* what;
    std::vector<Evidence> entries;
    std::vector<size_t> order;
  } cases[] = {
      {"the sentence speaks for the second, clearly", {weighed(3, 20, 0), weighed(3, 20, 3.0)}, {1, 0}},
      {"met far more often, but the sentence says nothing", {weighed(3, 1, 0), weighed(3, 900, 0)}, {0, 1}},
      {"the sentence speaks for it, but not thrice as likely", {weighed(3, 20, 0), weighed(3, 20, 0.5)}, {0, 1}},
      {"the sentence speaks more for the first", {weighed(3, 20, 2.0), weighed(3, 500, 1.0)}, {0, 1}},
      {"a longer match stays first", {weighed(4, 1, 0), weighed(3, 900, 4.0)}, {0, 1}},
      {"a name is not weighed, nor passed", {name, weighed(3, 1, 0), weighed(3, 900, 4.0)}, {0, 2, 1}},
      {"the likeliest of three", {weighed(3, 5, 0), weighed(3, 5, 1.5), weighed(3, 5, 4.0)}, {2, 1, 0}},
      {"one length keeps its places among the others", {weighed(1, 5, 0), weighed(3, 5, 0), weighed(1, 5, 4.0)}, {2, 1, 0}},
      // A noun or an adjective is not passed for what particles and adverbs around it say (熱い
      // stays before 暑い beside お茶 for all とても says), nor a set phrase spelt as the text
      // (ください), unless the grammar rules that out (はがいたい: 歯, not は).
      {"a noun the sentence speaks for", {noun(3, 20, 0), noun(3, 20, 3.0)}, {0, 1}},
      {"an adjective the sentence speaks for", {adjective, adjective2}, {0, 1}},
      {"a set phrase spelt as the text", {phrase, weighed(3, 20, 3.0)}, {0, 1}},
      {"a particle with nothing before it", {particle, noun(1, 20, 1.0)}, {1, 0}},
      // A verb spelt whole is not passed by another verb's form (つける, not つく made able to);
      // a verb right before を or が passes nothing (わかれを: 別れ); a verb's form the analyser
      // reads as a word that does not inflect follows that word unless the sentence speaks for the
      // verb more (へた本: 下手; コートをきた: 着る, not 北).
      {"a verb spelt whole, and another verb's form", {written, weighed(3, 20, 3.0)}, {0, 1}},
      {"a verb before を", {noun(3, 20, 0), before_wo}, {0, 1}},
      {"a form the analyser reads as a noun", {read_otherwise, noun(3, 20, 0)}, {1, 0}},
      {"a form the analyser reads as a noun, which the sentence speaks for", {read_but_spoken_for, noun(3, 20, 0)}, {0, 1}},
      // Where the sentence says nothing, a learner's verb real text meets passes a verb it never
      // meets (かきます: 書く, not 掻く shown かく); not a verb real text meets, nor where the sentence
      // speaks for the other, nor being on no list.
      {"a learner's verb, and a verb never met", {unmet, learners}, {1, 0}},
      {"a learner's verb, and a verb met", {weighed(3, 5, 0), learners}, {0, 1}},
      {"a learner's verb, and a verb never met the sentence speaks for", {unmet_spoken_for, learners}, {0, 1}},
      {"a verb of no list, and a verb never met", {unmet, unlisted}, {0, 1}},
      // The verb the counts name at the text passes another verb's potential weighed as it
      // (はなせる: 話せる, not 話す made able to); not where the sentence says less for it, nor a
      // verb of another reading.
      {"the counted verb, and a potential weighed as it", {potential, spelt}, {1, 0}},
      {"the counted verb the sentence says less for", {potential, spelt_less}, {0, 1}},
      {"another verb, and a potential", {potential, other_spelt}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ranked({}, c.entries), c.order);
  }
  // A word whose headword is the kana of their reading, met written so, is passed only by a
  // spelling met three times as often (とる before 取る; 書く before かく, 搔く).
  Evidence kana = noun(3, 80, 0), kanji = weighed(3, 90, 3.0);
  kana.headword_in_kana = kana.spelt_in_kana = true;
  kana.reading = kanji.reading = "とる";
  EXPECT_EQ(ranked({}, std::vector<Evidence>{kana, kanji}), (std::vector<size_t>{0, 1}));
  kanji.uses = 300;
  EXPECT_EQ(ranked({}, std::vector<Evidence>{kana, kanji}), (std::vector<size_t>{1, 0}));
  kanji.reading = "とろ";
  kanji.uses = 90;
  EXPECT_EQ(ranked({}, std::vector<Evidence>{kana, kanji}), (std::vector<size_t>{1, 0}));
  // Among verbs, one the sentence's nouns and verbs clearly select passes it (えきにつく: 着く, not 点く
  // shown as つく), which a noun does not (うち stays before 内); an auxiliary in kana with no verb
  // before it is passed by a word clearly likelier (やさいをとって: 取る, not the とる of 〜ている).
  const auto as_kana = [](Evidence e, const char* reading) {
    e.headword_in_kana = e.spelt_in_kana = true;
    e.reading = reading;
    return e;
  };
  const auto selected_by = [](Evidence e, const char* reading, double selected) {
    e.reading = reading;
    e.selected = selected;
    return e;
  };
  Evidence auxiliary = as_kana(weighed(3, 81, 0), "とる");
  auxiliary.auxiliary_without_verb = true;
  const struct {
    const char* what;
    std::vector<Evidence> entries;
    std::vector<size_t> order;
  } kana_words[] = {
      {"a verb the sentence selects", {as_kana(weighed(3, 98, 0), "つく"), selected_by(weighed(3, 125, 3.0), "つく", 3.0)}, {1, 0}},
      {"a verb the sentence selects a little", {as_kana(weighed(3, 98, 0), "つく"), selected_by(weighed(3, 125, 1.0), "つく", 1.0)}, {0, 1}},
      {"a noun the sentence selects", {as_kana(noun(3, 98, 0), "うち"), selected_by(noun(3, 125, 3.0), "うち", 3.0)}, {0, 1}},
      {"an auxiliary with no verb before it", {auxiliary, selected_by(weighed(3, 91, 0), "とる", 0)}, {1, 0}},
      {"an auxiliary after a verb", {as_kana(weighed(3, 81, 0), "とる"), selected_by(weighed(3, 91, 0), "とる", 0)}, {0, 1}},
  };
  for (const auto& c : kana_words) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ranked({}, c.entries), c.order);
  }
  // A noun passes a noun of its reading that the sentence's nouns and verbs select it and not the
  // other (ぼうしをかぶる: 帽子, not 防止), not one they select too, nor a verb or an adjective; a
  // JLPT word passes a word of no list met a tenth as often where the sentence says nothing
  // (なんじ: 何時, not 難事), not a JLPT word (せき: 咳 chosen by のど stays before 席).
  const auto of_reading = [](Evidence e, const char* reading, double selected, int level) {
    e.reading = reading;
    e.selected = selected;
    e.level = level;
    return e;
  };
  const Evidence prevention = of_reading(noun(3, 0, 0), "ぼうし", 0, 4);
  const Evidence hat = of_reading(noun(3, 55, 3.0), "ぼうし", 3.0, 1);
  Evidence hat_adjective = hat;
  hat_adjective.adjective = true;
  Evidence verb_of_it = weighed(3, 0, 0);
  verb_of_it.reading = "ぼうし";
  // A word of another kind over the same text is passed by a noun or an adjective the counts meet
  // more often, which the particles around the text and the sentence speak for more (よるには: 夜,
  // not 因る; こうつうりょうがおおい: 多い, not the call おおい), not by one those particles say no more
  // for (the verb above) or one met less often than the verb.
  const auto spoken_for = [](Evidence e, const char* reading, double framed) {
    e.reading = reading;
    e.framed = framed;
    return e;
  };
  const Evidence night = spoken_for(noun(2, 91, 5.8), "よる", 4.1);
  Evidence call = spoken_for(noun(3, 0, 0), "おおい", 0), many = spoken_for(noun(3, 56, 6.1), "おおい", 4.5);
  call.headword_in_kana = call.spelt_in_kana = true;
  many.adjective = true;
  const struct {
    const char* what;
    std::vector<Evidence> entries;
    std::vector<size_t> order;
  } nouns[] = {
      {"selected by the sentence's nouns and verbs", {prevention, hat}, {1, 0}},
      {"selected, the other too", {of_reading(noun(3, 0, 1.5), "ぼうし", 1.5, 4), hat}, {0, 1}},
      {"selected, but only a little", {prevention, of_reading(noun(3, 55, 1.0), "ぼうし", 1.0, 1)}, {0, 1}},
      {"selected, another reading", {of_reading(noun(3, 0, 0), "ぼうじ", 0, 4), hat}, {0, 1}},
      {"selected, a verb before it", {verb_of_it, hat}, {0, 1}},
      {"selected, an adjective", {prevention, hat_adjective}, {0, 1}},
      {"framed, a verb's form of its sound", {spoken_for(weighed(2, 0, 0), "よる", 0), night}, {1, 0}},
      {"framed, a call of an adjective's sound", {call, many}, {1, 0}},
      {"framed, a verb's form met more often", {spoken_for(weighed(2, 300, 0), "よる", 0), night}, {0, 1}},
      {"a JLPT word met ten times as often", {of_reading(noun(3, 0, 0), "なんじ", 0, 0), of_reading(noun(3, 30, 0), "なんじ", 0, 1)}, {1, 0}},
      {"a JLPT word, the other too", {of_reading(noun(3, 0, 0), "せき", 0, 3), of_reading(noun(3, 54, 0), "せき", 0, 2)}, {0, 1}},
      {"a JLPT word, the sentence says more for the other", {of_reading(noun(3, 0, 0.5), "なんじ", 0, 0), of_reading(noun(3, 30, 0), "なんじ", 0, 1)}, {0, 1}},
  };
  for (const auto& c : nouns) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ranked({}, c.entries), c.order);
  }
  // Where no noun or verb of the sentence selects the other, a noun the counts meet three times as
  // often, which the particles right around the text speak for more, passes it (きんを: 金, met
  // 114 times, not 菌, never met); not one met less than three times as often (日, 火), nor one
  // newspapers rank clearly after the other (紙 after 神 in かみを), nor one the particles say no more
  // for, nor where the sentence's nouns and verbs select the other.
  const auto framed = [](int64_t uses, double sentence, double framed, int64_t rank, double selected = 0) {
    Evidence e = noun(2, uses, sentence);
    e.reading = "きん";
    e.framed = framed;
    e.rank = rank;
    e.selected = selected;
    return e;
  };
  const Evidence germ = framed(0, 0, 0, 3326);
  const struct {
    const char* what;
    std::vector<Evidence> entries;
    std::vector<size_t> order;
  } by_particles[] = {
      {"framed, met three times as often", {germ, framed(114, 2.1, 2.1, 158)}, {1, 0}},
      {"framed, met less than three times as often", {framed(32, 0, 0, 1000), framed(91, 2.1, 2.1, 7)}, {0, 1}},
      {"framed, ranked clearly after the other", {framed(2, 0, 0, 245), framed(13, 1.8, 1.8, 1137)}, {0, 1}},
      {"met three times as often, the particles saying no more", {germ, framed(114, 2.1, 0, 158)}, {0, 1}},
      {"framed, the other selected", {framed(0, 1.0, 0, 3326, 1.0), framed(114, 2.1, 2.1, 158)}, {0, 1}},
      // Where the words around speak for it twenty times more and its particles more, a noun met
      // more often passes whatever newspapers rank first (とけいはしゅうに: 週, not 州, ranked 79); not
      // where an adverb alone speaks for it (このおちゃはとてもあつい: 熱い stays before 暑い).
      {"spoken for twenty times more, ranked clearly after the other", {framed(0, 0, 0, 79), framed(9, 6.1, 3.7, 1611)}, {1, 0}},
      {"spoken for twenty times more, not by its particles", {framed(13, 0.9, 0, 2001), framed(53, 4.8, 0, 1562)}, {0, 1}},
      {"spoken for less than twenty times more", {framed(0, 0, 0, 79), framed(9, 2.9, 2.9, 1611)}, {0, 1}},
  };
  for (const auto& c : by_particles) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ranked({}, c.entries), c.order);
  }
  Evidence later = particle;
  later.particle_first_in_sentence = false;
  EXPECT_LT(likelihood(particle) + 5.0, likelihood(later));
}

std::vector<SentenceWord> words(std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>> list) {
  std::vector<SentenceWord> out;
  size_t at = 0;
  for (const auto& [surface, base_reading, kind, pos] : list) {
    SentenceWord w;
    w.surface = surface;
    w.start = at;
    at += common::char_count(w.surface);
    w.end = at;
    w.base_reading = base_reading;
    w.kind = kind;
    w.pos = pos;
    out.push_back(std::move(w));
  }
  return out;
}

constexpr const char* kCounts =
    "N\t1000\n"
    "w\t読む\tよむ\tv5\t20\n"
    "w\t呼ぶ\tよぶ\tv5\t20\n"
    "c\tB:を:ほん\t10\n"
    "c\tB:を\t100\n"
    "p\tB:を:ほん\t読む\tよむ\tv5\t8\n"
    "p\tB:を\t読む\tよむ\tv5\t9\n"
    "p\tB:を\t呼ぶ\tよぶ\tv5\t9\n";

TermEntry verb(const char* expression, const char* reading) {
  TermEntry e;
  e.expression = expression;
  e.reading = reading;
  e.source_text = "よんだ";
  e.source_length = 3;
  e.definitions.push_back({.tags = {{"五段動詞", "partOfSpeech", ""}}});
  return e;
}

TEST(OrderByEvidence, TheWordsAroundTheTextChooseAmongItsVerbs) {
  auto usage = evidence::Counts::parse(kCounts);
  ASSERT_TRUE(usage) << common::error_text(usage.error());
  // ほん + を + よんだ: the object and its particle before the verb.
  const auto sentence = words({{"ほん", "ほん", "content", "名詞"}, {"を", "", "function", "助詞"},
                               {"よんだ", "よぶ", "content", "動詞"}, {"。", "", "symbol", "符號"}});
  const evidence::Around around = around_text(sentence, 3, 3);
  EXPECT_EQ(evidence::context_keys(around), (std::vector<std::string>{"B:を", "B:を:ほん", "W:ほん"}));
  EXPECT_TRUE(around.ends_sentence);

  std::vector<TermEntry> entries = {verb("呼ぶ", "よぶ"), verb("読む", "よむ")};
  const Evidence read = evidence_of(entries[1], &*usage, &around);
  EXPECT_EQ(read.uses, 20);
  EXPECT_TRUE(read.verb);
  EXPECT_GT(read.sentence, evidence_of(entries[0], &*usage, &around).sentence);
  order_by_evidence(entries, *usage, sentence, 3);
  EXPECT_EQ(entries.front().expression, "読む");

  // A verb's stem alone is no word to weigh (はれ of 晴れる).
  TermEntry stem = verb("読む", "よむ");
  stem.inflection_chains = {{{"連用形", "ます形の語幹"}}};
  EXPECT_FALSE(evidence_of(stem, &*usage, &around).weighed);

  // Without the object (よんだ alone) nothing speaks for either: the dictionary's order stands.
  std::vector<TermEntry> alone = {verb("呼ぶ", "よぶ"), verb("読む", "よむ")};
  order_by_evidence(alone, *usage, words({{"よんだ", "よぶ", "content", "動詞"}}), 0);
  EXPECT_EQ(alone.front().expression, "呼ぶ");
}

TEST(OrderByEvidence, TheSentencesPiecesReadOnceOrderAsThoseReadAtThePoint) {
  auto usage = evidence::Counts::parse(kCounts);
  ASSERT_TRUE(usage) << common::error_text(usage.error());
  // ほん + を + よんだ + 。 + ほん: a word met twice around the text is one key.
  const auto sentence = words({{"ほん", "ほん", "content", "名詞"}, {"を", "", "function", "助詞"},
                               {"よんだ", "よぶ", "content", "動詞"}, {"。", "", "symbol", "符號"},
                               {"ほん", "ほん", "content", "名詞"}});
  EXPECT_EQ(evidence::context_keys(around_text(sentence, 3, 3)),
            (std::vector<std::string>{"B:を", "B:を:ほん", "W:ほん"}));
  std::vector<std::vector<std::string>> pieces;
  for (const SentenceWord& w : sentence) pieces.push_back(evidence::pieces_of(w));
  for (const auto& given : {pieces, std::vector<std::vector<std::string>>{}, std::vector<std::vector<std::string>>(2)}) {
    std::vector<TermEntry> entries = {verb("呼ぶ", "よぶ"), verb("読む", "よむ")};
    order_by_evidence(entries, *usage, sentence, given, 3);
    EXPECT_EQ(entries.front().expression, "読む") << given.size() << " pieces given";
  }
}

}  // namespace
}  // namespace engine::ja::order
