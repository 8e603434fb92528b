// The frame of respect お + a verb's stem + です (おもちですか: 持つ), read from the sentence around it.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "present/sentence.h"

namespace present::sentence {

// Where the text at `at` of the sentence is お (or ご, 御), then a verb's 連用形 (in kana or with
// its kanji: もち, 持ち) and then the copula です in any of its forms (おもちですか, おまちです), the
// sentence may speak of someone's doing in the frame of respect. Real text decides: where the
// counts of ordinary sentences meet the verb right after the prefix more often than any noun the
// dictionary has for that text (持つ after お, 餅 not), the verbs whose stem it is come first (behind
// a longer match only), over the prefix and the stem, with the frame as their chain, and the
// entries found keep their order behind them; otherwise the noun stays (お金 over 兼ねる, お酒 over
// 避ける). The frame does not hold where no verb has that stem (おげんきです), nor where the
// sentence names a thing by a demonstrative and says what it is (これはおもちです: 餅).
void put_respect_frame_verb_first(const engine::Engine& engine, std::vector<engine::ja::TermEntry>& entries,
                                  AnalysedSentence& sentence, size_t at);

}  // namespace present::sentence
