// The fixed catalogues of `kivomar-mcp`: the eight tools with their descriptions, argument schemas
// and behaviour hints ("tools/list"), and the four prompts in Traditional Chinese ("prompts/list",
// "prompts/get"). The texts are what the AI and the user read; they are part of the interface.
//
// The catalogue documents the tools for the client; the tools check their own arguments.
// Pure functions; any thread.
#pragma once

#include <string_view>

#include "common/error.h"
#include "common/json.h"

namespace mcp {

// The sentence naming the sources of the meanings, ending the "lookup" and "analyze_sentence"
// descriptions.
extern const std::string_view kDataSourceSentence;

common::Json tool_definition(std::string_view name, std::string_view title, std::string_view description,
                             common::Json properties, std::string_view required, bool read_only, bool destructive);
// {"items": schema of 1 to 100 word items, each with "lang", "word", "reading" and `extra`}.
common::Json word_items_schema(const common::Json& extra, std::string_view description);
// The eight tools, in catalogue order.
common::Json tool_list();

// {"prompts": [...]} in catalogue order.
common::Json prompt_list();
// {"description", "messages": [one user message]} for params {"name", "arguments"}; fails for a
// name that is missing, not a string or no prompt's.
common::Result<common::Json> get_prompt(const common::Json& params);

}  // namespace mcp
