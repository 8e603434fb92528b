// A number followed by its counter written in kana, read as the counted word.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "engine/ja/sentence.h"
#include "present/sentence.h"

namespace present::sentence {

// Whether a word of the sentence is a number: in kanji, as the analyser reads it, or in digits (３,
// 15).
bool is_number(const engine::ja::SentenceWord& word);

// How much of a suffix an entry is: 2 when every part of speech it has is a suffix's or a counter's
// (様 さま, 時 じ), 1 when one of them is (末 まつ, a noun too), else 0.
int suffix_degree(const engine::ja::TermEntry& entry);

// Where the text at `at` of the sentence is a number (in kanji, as the analyser reads it) followed
// by kana that spell a counter (十五ふん, 三びき, 二じはん, 二ばんせん), the counted word comes first: the
// dictionary's word of that spelling (二番線), or else the counter's entry spelled and read as the
// number and its counter (十五分【じゅうごふん】, 三匹【さんびき】). Where the cursor is on such kana
// right after the number, in kanji or digits (３びき), the counter's own entry (分【ふん】) comes
// first. A counter is a kanji spelling the dictionary reads as the kana, or as the kana with the
// first sound unvoiced (びき: 匹 ひき; ぷん: 分 ふん), which the analyser reads after that number as a
// counter with that reading, or whole as the counted word (三時); where the kana spell several,
// the sentence's other words choose by the counts of real text (ビールを三ばい: 杯, not 倍). Kana the
// sentence reads as a particle (三と四) are no counter. A word of the dictionary over the number and
// the kana keeps its place where it is itself the number and a counter (二回, 三倍) or the text as
// written (一ぱい); one whose second part counts nothing gives way (二大 "the two great": 二台).
// The entry with its senses of a counter alone (台: "counter for machines, incl. vehicles", not
// "stand"), and its Chinese line only where it translates the first of those, the entry's first
// sense; the entry as it is where it has no such sense (分 ふん, "minute").
engine::ja::TermEntry counter_senses(const engine::ja::TermEntry& entry);

// A counter's entry as a counted word, or the counter after a number, reads it: as it is where its
// first sense is what it counts (年 "year", 階 "storey", 杯 "sake cup", "counter for cupfuls"; 匹),
// else with its senses of a counter alone (台: "counter for machines", without "stand" and the
// Chinese line 臺子；架子 of that sense).
engine::ja::TermEntry counted_senses(const engine::ja::TermEntry& entry);

// The Chinese line of an entry (its definition of the Chinese meaning); none where it has none.
std::optional<engine::ja::Definition> chinese_line(const engine::ja::TermEntry& entry);

void put_counted_word_in_kana_first(const engine::Engine& engine, std::vector<engine::ja::TermEntry>& entries,
                                    AnalysedSentence& sentence, size_t at);

}  // namespace present::sentence
