// JSON forms of the study history on the bridge: history items (both directions), side-list words
// and folder summaries, and the trigger-name helper of "parse_trigger".
//
// Writers never fail; readers fail with the JSON reader's messages ("invalid type: …",
// "missing field `…`", "invalid length …"). Pure functions, any thread.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "common/json.h"
#include "engine/history/records.h"
#include "hook/keys.h"

namespace core {

// Items in list order, each with "folders": the ids of the folders holding it (from
// `History::folder_memberships`), [] when none.
common::Json history_items_json(const std::vector<engine::history::HistoryItem>& items,
                                const std::map<int64_t, std::vector<int64_t>>& memberships);
// Side-list words; each gloss is cut to its first sense.
common::Json sidebar_words_json(std::vector<engine::history::SidebarWord> words);
// [{"id","name","words"}] in list order.
common::Json folder_summaries_json(const std::vector<engine::history::FolderSummary>& folders);

// The first sense of a gloss: the text before the first "," ";" "，" or "；", trimmed.
std::string sidebar_gloss(std::string_view gloss);

// A JSON string with the trigger's canonical name, or `fallback` when there is no trigger.
common::Json trigger_name_or(const std::optional<hook::Trigger>& trigger, common::Json fallback);

// Reads one item from an object (13 known keys, others skipped) or an array of exactly 13 values.
common::Result<engine::history::HistoryItem> history_item_from_json(const common::Json& value);
// Reads a list of history ids: an array of at most `most` integers in the signed 64-bit range.
common::Result<std::vector<int64_t>> history_ids_from_json(const common::Json& value, size_t most);
// Reads one example from an object {"text","translation","keyword"} or an array of those three.
common::Result<engine::history::HistoryExample> example_from_json(const common::Json& value);

}  // namespace core
