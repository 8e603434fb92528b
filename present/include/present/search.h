// The search payload: whatever the user typed into the popup's search box, looked up by the
// scripts it contains.
//
//   {"kind": "search", "query", "source": "search",
//    "analysis"?  a sentence breakdown (Japanese sentence with kana, or an English text of more
//                 than three words without Japanese),
//    "terms"?     kana present: the term lookup result {"entries", "originalTextLength"};
//                 kanji only: {"entries"} holding the entries whose expression is the query,
//    "english"?   ASCII letters, no kana or kanji: English entries of the whole query,
//    "jaWords"?   word-graph nodes (12 for Chinese text, 8 for English),
//    "enWords"?   Chinese text: up to 12 Chinese-to-English matches}
//
// It never fails: a failing lookup leaves its key out (a failing Chinese-to-English search also
// logs a warning, target "present"). No state and no lock of its own; any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/json.h"
#include "engine/engine.h"

namespace present {

// Word-graph nodes and Chinese-to-English matches for Chinese text, and nodes for English.
inline constexpr size_t kChineseWordLimit = 12;
inline constexpr size_t kEnglishWordLimit = 8;

common::Json search_payload(const engine::Engine& engine, std::string_view text);

}  // namespace present
