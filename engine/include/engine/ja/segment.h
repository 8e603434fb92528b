// Segmentation: the analyser's tokens of a text as `Token` records with character offsets.
//
// Pure functions over an immutable `Analyzer`; any number of calls may run at the same time.
#pragma once

#include <string_view>
#include <vector>

#include "common/error.h"
#include "engine/ja/analyzer.h"
#include "engine/ja/types.h"

namespace engine::ja {

// The tokens of the whole text, in text order; an empty list when the analyser gives none.
// Errors carry the message "segment" with the cause beneath it: the analyser's own failure, or an
// analyser token whose byte offsets lie outside the text, inside a character, or overlap the
// previous token (such offsets are never used to index the text).
common::Result<std::vector<Token>> segment(const Analyzer& analyzer, std::string_view text);

// The conversion step of `segment`, for tokens that an analyser produced over `text`: offsets
// become character offsets, the surface is copied from the text and the IPADIC features are
// sorted into the fields of `Token`. Errors as for `segment`, without the "segment" context.
common::Result<std::vector<Token>> tokens_from_analyzer(std::string_view text,
                                                        const std::vector<AnalyzerToken>& raw);

// The `Token` fields that come from one IPADIC feature list (surface and offsets left empty).
Token token_from_features(const std::vector<std::string>& features);

}  // namespace engine::ja
