// The shipped dictionaries thread ("kivomar-dicts"): one pass per start that brings the dictionary
// database in line with the Yomitan archives shipped in the resources folder "dictionaries".
//
// It deletes the dictionary that earlier versions shipped and this one no longer does, then hands
// the shipped archives that exist to `Engine::import_bundled_dictionary`, which imports the new
// ones and new revisions (and skips current ones), word dictionaries first, with
// `shipped_import_progress` as progress; `AppState::importing_shipped` is set meanwhile. The user
// hears of it through "dictionaries-changed", "notify" and "tooltip" events. The engine
// serialises database access itself, so this runs beside the events thread and the bridge.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/app.h"

namespace core {

// The title of the dictionary earlier versions shipped, compared byte for byte.
inline constexpr std::string_view kRetiredDictionaryTitle = "zh-ja-dict 日中";

// The shipped archives, in the order of their priority, lowest first (a new one goes above those
// before it).
inline constexpr std::array<std::string_view, 6> kShippedArchives = {
    "Jiten_Frequency.zip", "KANJIDIC_english.zip", "JMnedict.zip",
    "jitendex-yomitan.zip", "jitendex-zh.zip",      "kivomar-zh.zip",
};

// The order they are imported in: the word dictionaries first, as lookups go on during a first
// start and should find words rather than the kanji of a word; then the names, the frequencies and
// last the kanji.
inline constexpr std::array<std::string_view, 6> kShippedImportOrder = {
    "jitendex-yomitan.zip", "jitendex-zh.zip",     "kivomar-zh.zip",
    "JMnedict.zip",         "Jiten_Frequency.zip", "KANJIDIC_english.zip",
};

// The shipped archives found as files in `folder`, in table order.
std::vector<std::filesystem::path> shipped_archives_in(const std::filesystem::path& folder);
// The places in `archives` (as `shipped_archives_in` gives them) in the import order.
std::vector<size_t> shipped_import_order(const std::vector<std::filesystem::path>& archives);

// The thread's body, with the resources folder's "dictionaries".
void import_bundled_dictionaries(AppState& app);
// The same with the archives' folder given.
void import_bundled_dictionaries_from(AppState& app, const std::filesystem::path& folder);

}  // namespace core
