// The engine's English operations: each takes its connection's lock alone for the whole database
// work and gives empty results when the database is not open.
#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/graph/idea_graph.h"
#include "common/text.h"

namespace engine {

using common::Result;

Result<std::vector<english::EnglishEntry>> Engine::lookup_english(std::string_view text) const {
  if (!en_dict) return std::vector<english::EnglishEntry>{};
  std::vector<english::EnglishEntry> entries;
  {
    auto conn = en_dict->lock();
    entries = KV_TRY(english::lookup_english_entries(*conn, text));
  }
  // The graph is immutable and read without the English lock.
  if (idea) english::attach_graph_ids(entries, *idea);
  return entries;
}

Result<std::vector<english::EnglishEntry>> Engine::lookup_english_word(std::string_view word) const {
  auto entries = KV_TRY(lookup_english(word));
  if (!entries.empty()) return entries;
  const std::string lower = common::to_lower(word);
  if (lower == word) return entries;
  return lookup_english(lower);
}

Result<std::vector<english::EnglishEntry>> Engine::lookup_english_phrases(std::string_view text, size_t index) const {
  if (!en_dict) return std::vector<english::EnglishEntry>{};
  auto conn = en_dict->lock();
  return english::find_phrases(*conn, text, index);
}

Result<std::vector<english::EnglishGloss>> Engine::english_for_chinese(std::string_view text, size_t limit) const {
  if (!en_dict) return std::vector<english::EnglishGloss>{};
  auto conn = en_dict->lock();
  return english::search_translation(*conn, text, limit);
}

Result<std::optional<std::vector<uint8_t>>> Engine::english_recording(std::string_view word) const {
  if (!en_audio) return std::optional<std::vector<uint8_t>>{};
  auto conn = en_audio->lock();
  return english::read_recording(*conn, word);
}

}  // namespace engine
