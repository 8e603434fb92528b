// Read operations of the word graph: by id, by dictionary word, text searches and a random word.
#include <algorithm>
#include <random>

#include "common/text.h"
#include "engine/graph/idea_graph.h"
#include "graph/fold.h"

namespace engine::graph {

namespace {

// A search hit; hits sort by class, then level rank, then node index.
struct Hit {
  uint8_t cls;
  int32_t level;
  NodeIndex index;
  auto operator<=>(const Hit&) const = default;
};

// 0 equal, 1 prefix, 2 contained, none otherwise.
std::optional<uint8_t> match_class(std::string_view field, std::string_view key) {
  if (field == key) return 0;
  if (field.starts_with(key)) return 1;
  if (field.find(key) != std::string_view::npos) return 2;
  return std::nullopt;
}

// Separators between the senses of a Chinese gloss.
bool is_zh_separator(char32_t c) {
  return c == U',' || c == U'/' || c == U';' || c == U'\uFF0C' || c == U'\uFF0F' || c == U'\uFF1B' || c == U'\u3001';
}

// Whether one of the separator-delimited pieces of `zh`, trimmed, equals `text`.
bool has_piece(std::string_view zh, std::string_view text) {
  size_t start = 0;
  for (auto it = common::Chars(zh).begin(), end = common::Chars(zh).end(); it != end; ++it) {
    if (!is_zh_separator(*it)) continue;
    if (common::trim_whitespace(zh.substr(start, it.offset() - start)) == text) return true;
    start = it.offset();
    start += common::utf8_sequence_length(zh.substr(start));
  }
  return common::trim_whitespace(zh.substr(start)) == text;
}

}  // namespace

std::optional<Concept> IdeaGraph::get(std::string_view id) const {
  auto index = index_of(id);
  if (!index) return std::nullopt;
  return concept_at(*index);
}

std::optional<std::string_view> IdeaGraph::find(std::string_view ja, std::string_view reading) const {
  auto list = ja_nodes(ja);
  if (list.empty()) return std::nullopt;
  for (NodeIndex i : list)
    if (nodes[i].reading == reading) return std::string_view(nodes[i].id);
  return std::string_view(nodes[list.front()].id);
}

std::optional<std::string_view> IdeaGraph::find_english(std::string_view word) const {
  auto list = en_nodes(detail::normalise_key(word));
  if (list.empty()) return std::nullopt;
  NodeIndex best = list.front();
  size_t best_degree = links[best].size() + en_links[best].size();
  for (NodeIndex i : list) {
    size_t degree = links[i].size() + en_links[i].size();
    if (degree > best_degree || (degree == best_degree && i < best)) best = i, best_degree = degree;
  }
  return std::string_view(nodes[best].id);
}

std::vector<Concept> IdeaGraph::by_english(std::string_view word, size_t limit) const {
  if (limit == 0) return {};
  std::vector<std::pair<int32_t, NodeIndex>> order;
  for (NodeIndex i : en_nodes(detail::normalise_key(word)))
    if (i < japanese_count) order.emplace_back(jlpt_rank(nodes[i].jlpt), i);
  std::sort(order.begin(), order.end());
  std::vector<Concept> out;
  for (size_t k = 0; k < order.size() && out.size() < limit; ++k) out.push_back(concept_at(order[k].second));
  return out;
}

std::vector<Concept> IdeaGraph::search_in(std::string_view query, size_t limit, bool english) const {
  if (limit == 0) return {};
  std::string key = detail::normalise_key(query);
  if (key.empty()) return {};
  const size_t candidates = english ? nodes.size() : japanese_count;
  std::vector<Hit> hits;
  for (size_t i = 0; i < candidates; ++i) {
    const Folded& f = folded_[i];
    std::optional<uint8_t> best;
    for (const std::string* field : {&f.ja, &f.reading, &f.zh, &f.en}) {
      auto cls = match_class(*field, key);
      if (cls && (!best || *cls < *best)) best = cls;
      if (best == 0) break;
    }
    if (!best) continue;
    int32_t level = english ? cefr_rank(nodes[i].cefr) : jlpt_rank(nodes[i].jlpt);
    hits.push_back({*best, level, static_cast<NodeIndex>(i)});
  }
  std::sort(hits.begin(), hits.end());
  std::vector<Concept> out;
  for (size_t k = 0; k < hits.size() && out.size() < limit; ++k) out.push_back(concept_at(hits[k].index));
  return out;
}

std::vector<Concept> IdeaGraph::search_zh(std::string_view text, size_t limit) const {
  if (limit == 0) return {};
  std::string_view q = common::trim_whitespace(text);
  if (q.empty()) return {};
  std::vector<Hit> hits;
  for (size_t i = 0; i < japanese_count; ++i) {
    std::string_view zh = nodes[i].zh;
    uint8_t cls;
    if (zh == q)
      cls = 0;
    else if (has_piece(zh, q))
      cls = 1;
    else if (zh.starts_with(q))
      cls = 2;
    else if (zh.find(q) != std::string_view::npos)
      cls = 3;
    else
      continue;
    hits.push_back({cls, jlpt_rank(nodes[i].jlpt), static_cast<NodeIndex>(i)});
  }
  std::sort(hits.begin(), hits.end());
  std::vector<Concept> out;
  for (size_t k = 0; k < hits.size() && out.size() < limit; ++k) out.push_back(concept_at(hits[k].index));
  return out;
}

std::optional<Concept> IdeaGraph::random() const {
  thread_local std::mt19937_64 source{[] {
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device();
  }()};
  return random_with(source());
}

std::optional<Concept> IdeaGraph::random_with(uint64_t r) const {
  if (japanese_count == 0) return std::nullopt;
  const size_t start = r % japanese_count;
  for (size_t step = 0; step < japanese_count; ++step) {
    size_t i = (start + step) % japanese_count;
    if (links[i].size() > 2) return concept_at(i);
  }
  return concept_at(start);
}

}  // namespace engine::graph
