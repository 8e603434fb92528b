// The relation map around one word: candidates scored through direct links, hub words two links
// away, shared kanji and shared words of the Chinese line, then ranked and laid out in three rings.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "common/text.h"
#include "engine/graph/idea_graph.h"
#include "graph/layout.h"

namespace engine::graph {

namespace {

// Weights of a contribution.
constexpr double kDirectRelated = 6.0;
constexpr double kDirectStrong = 10.0;  // synonym or antonym
constexpr double kHubBase = 3.0;
constexpr double kHubBaseCrowded = 1.5;  // through a neighbour with more than kHubCrowd links
constexpr size_t kHubCrowd = 40;
constexpr double kHubBonus = 3.0;
constexpr double kKanjiJapanese = 2.0;
constexpr double kKanjiEnglish = 0.4;
constexpr size_t kKanjiMaxNodes = 200;
constexpr double kZh = 1.5;
constexpr size_t kZhMaxNodes = 150;
constexpr double kSameCategory = 0.5;
constexpr double kSamePos = 0.3;

struct Ring {
  size_t capacity;
  size_t per_class;
};
constexpr Ring kRings[] = {{6, 5}, {10, 7}, {14, 14}};
constexpr size_t kMaxPlaced = 30;

struct Score {
  std::optional<std::string> via;
  double total = 0;
  double best = 0;
  Why why = Why::related;
};

int why_class(Why why) {
  switch (why) {
    case Why::synonym:
    case Why::antonym:
    case Why::related: return 0;
    case Why::hub: return 1;
    case Why::kanji:
    case Why::zh: return 2;
  }
  return 0;
}

std::string one_char(char32_t c) {
  std::string s;
  common::append_utf8(s, c);
  return s;
}

bool same_category(const ConceptRow& a, const ConceptRow& b) {
  const auto x = a.category(), y = b.category();
  return x && y && *x == *y;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

std::vector<LinkEntry> IdeaGraph::node_links(size_t index, bool english) const {
  const detail::Layout& l = layout();
  const auto own_links = l.links(index), english_links = l.en_links(index);
  std::vector<LinkEntry> out(own_links.begin(), own_links.end());
  if (english && !english_links.empty()) {
    const size_t own = out.size();
    for (const LinkEntry& e : english_links) {
      bool present = std::any_of(out.begin(), out.begin() + static_cast<ptrdiff_t>(own),
                                 [&](const LinkEntry& x) { return x.target == e.target; });
      if (!present) out.push_back(e);
    }
  }
  return out;
}

std::optional<IdeaMap> IdeaGraph::map_in(std::string_view id, bool english) const {
  const detail::Layout& l = layout();
  auto found = index_of(id);
  if (!found) return std::nullopt;
  const size_t c = *found;
  if (!english && c >= l.japanese_count()) return std::nullopt;
  const ConceptRow centre = node(c);

  auto word_of = [&](const ConceptRow& n) { return english ? n.en_key() : n.ja(); };
  auto level_of = [&](const ConceptRow& n) { return english ? cefr_rank(n.cefr()) : jlpt_rank(n.jlpt()); };

  std::unordered_map<NodeIndex, Score> scores;
  auto add_candidate = [&](NodeIndex u, Why why, const std::optional<std::string>& via, double weight) {
    if (u == c || word_of(node(u)) == word_of(centre)) return;
    auto [it, fresh] = scores.try_emplace(u);
    Score& s = it->second;
    if (fresh) s.why = why, s.via = via;
    s.total += weight;
    if (weight > s.best) {
      s.best = weight;
      s.why = why;
      s.via = via;
    }
  };

  const std::vector<LinkEntry> direct = node_links(c, english);
  const std::optional<std::string> none;

  // Direct links.
  for (const LinkEntry& e : direct)
    add_candidate(e.target, static_cast<Why>(e.kind), none, e.kind == Link::related ? kDirectRelated : kDirectStrong);

  // Hubs: the neighbours of each direct neighbour.
  for (const LinkEntry& r : direct) {
    const std::vector<LinkEntry> second = node_links(r.target, english);
    const double base = second.size() <= kHubCrowd ? kHubBase : kHubBaseCrowded;
    const ConceptRow hub = node(r.target);
    const std::optional<std::string> via = std::string(english ? hub.en() : hub.ja());
    for (const LinkEntry& e : second) {
      const ConceptRow u = node(e.target);
      bool bonus = r.kind == Link::related && e.kind == Link::related && u.pos() == centre.pos() && same_category(u, centre);
      add_candidate(e.target, Why::hub, via, base + (bonus ? kHubBonus : 0.0));
    }
  }

  // Shared kanji of the centre's Japanese word: where the file pairs the words that share a kanji
  // in a related meaning, those words only (料理 meets 料理人, not 修理 or 地理 through 理).
  if (!l.kanji_keys().empty()) {
    const std::optional<std::span<const NodeIndex>> partners = kanji_partners(c);
    for (char32_t k : centre.ja_kanji()) {
      auto list = kanji_nodes(k);
      if (list.empty() || list.size() > kKanjiMaxNodes) continue;
      const std::optional<std::string> via = one_char(k);
      for (NodeIndex u : list) {
        if (partners && !std::binary_search(partners->begin(), partners->end(), u)) continue;
        add_candidate(u, Why::kanji, via, english ? kKanjiEnglish : kKanjiJapanese);
      }
    }
  }

  // Shared words of the centre's Chinese line: whole words, so 暑い "熱（天氣）" meets the words
  // meaning 熱, not 天使 or 人氣 through a character of its note.
  if (c < l.japanese_count() && !l.zh_word_keys().empty()) {
    for (std::string_view z : centre.zh_words()) {
      auto list = zh_word_nodes(z);
      if (list.empty() || list.size() > kZhMaxNodes) continue;
      const std::optional<std::string> via = std::string(z);
      for (NodeIndex u : list) add_candidate(u, Why::zh, via, kZh);
    }
  }

  // Adjustments for the same category and the same part of speech.
  struct Ranked {
    NodeIndex index;
    double total;
    int distance;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(scores.size());
  const int centre_level = level_of(centre);
  for (auto& [u, s] : scores) {
    const ConceptRow n = node(u);
    if (same_category(n, centre)) s.total += kSameCategory;
    if (n.pos() == centre.pos()) s.total += kSamePos;
    ranked.push_back({u, s.total, std::abs(level_of(n) - centre_level)});
  }
  std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    if (a.total != b.total) return a.total > b.total;
    if (a.distance != b.distance) return a.distance < b.distance;
    return node(a.index).id() < node(b.index).id();
  });

  // One candidate per word, the best-ranked.
  std::vector<NodeIndex> kept;
  {
    std::unordered_map<std::string_view, bool> words;
    for (const Ranked& r : ranked)
      if (words.try_emplace(word_of(node(r.index)), true).second) kept.push_back(r.index);
  }

  // Placement into the rings.
  IdeaMap map;
  map.center = concept_at(c);
  map.english = english;
  std::vector<std::vector<IdeaNode>> rings(std::size(kRings));
  size_t per_class[std::size(kRings)][3] = {};
  size_t placed = 0;
  for (NodeIndex u : kept) {
    if (placed >= kMaxPlaced) break;
    const Score& s = scores.at(u);
    const int cls = why_class(s.why);
    for (size_t r = 0; r < std::size(kRings); ++r) {
      if (rings[r].size() >= kRings[r].capacity || per_class[r][cls] >= kRings[r].per_class) continue;
      ++per_class[r][cls];
      const ConceptRow n = node(u);
      rings[r].push_back({std::string(n.id()), std::string(n.ja()), std::string(n.reading()), std::string(n.zh()),
                          std::string(n.en()), std::string(n.pos()), owned(n.jlpt()), owned(n.cefr()),
                          owned(n.category()), s.via, s.why});
      ++placed;
      break;
    }
  }
  for (auto& ring : rings)
    if (!ring.empty()) map.rings.push_back(std::move(ring));
  map.more = kept.size() - placed;
  return map;
}

}  // namespace engine::graph
