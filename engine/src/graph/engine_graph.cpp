// The engine's forwards to the word graph: none or an empty list without a graph; no lock, since
// the graph never changes after loading.
#include "engine/engine.h"
#include "engine/graph/idea_graph.h"

namespace engine {

std::optional<graph::Concept> Engine::idea_word(std::string_view id) const {
  if (!idea) return std::nullopt;
  return idea->get(id);
}

std::optional<graph::Concept> Engine::idea_random() const {
  if (!idea) return std::nullopt;
  return idea->random();
}

std::vector<graph::Concept> Engine::idea_search_in(std::string_view query, size_t limit, bool english) const {
  if (!idea) return {};
  return idea->search_in(query, limit, english);
}

std::optional<graph::IdeaMap> Engine::idea_map(std::string_view id, bool english) const {
  if (!idea) return std::nullopt;
  return idea->map_in(id, english);
}

std::vector<graph::Concept> Engine::japanese_for_chinese(std::string_view text, size_t limit) const {
  if (!idea) return {};
  return idea->search_zh(text, limit);
}

std::vector<graph::Concept> Engine::japanese_for_english(std::string_view word, size_t limit) const {
  if (!idea) return {};
  return idea->by_english(word, limit);
}

}  // namespace engine
