// Read operations of the word graph: by id, by dictionary word, text searches and a random word.
#include <algorithm>
#include <random>

#include "common/text.h"
#include "engine/graph/idea_graph.h"
#include "graph/fold.h"
#include "graph/layout.h"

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

// Characters that Chinese text in Taiwan writes in more than one accepted or common form, each
// mapped to one of them. The graph's Chinese comes through OpenCC's Taiwan tables (臺灣, 裡, 著,
// 腳, 貓), while a reader types 台灣, or 猫 and 脚 as Japanese and mainland text write them; both
// sides are folded before they are compared. Only true variants are here: characters that stand
// for different words in Taiwan (乾/幹, 麵/面, 颱/台) stay apart.
constexpr std::pair<char32_t, char32_t> kZhVariants[] = {
    {U'丢', U'丟'}, {U'内', U'內'}, {U'册', U'冊'}, {U'况', U'況'}, {U'凉', U'涼'}, {U'却', U'卻'},
    {U'台', U'臺'}, {U'吳', U'呉'}, {U'啓', U'啟'}, {U'嘆', U'歎'}, {U'姉', U'姊'}, {U'够', U'夠'},
    {U'峯', U'峰'}, {U'強', U'强'}, {U'恒', U'恆'}, {U'户', U'戶'}, {U'戸', U'戶'}, {U'敎', U'教'},
    {U'汙', U'污'}, {U'汚', U'污'}, {U'温', U'溫'}, {U'牀', U'床'}, {U'爲', U'為'}, {U'猫', U'貓'},
    {U'痴', U'癡'}, {U'眞', U'真'}, {U'着', U'著'}, {U'税', U'稅'}, {U'綉', U'繡'}, {U'綫', U'線'},
    {U'緑', U'綠'}, {U'羣', U'群'}, {U'脚', U'腳'}, {U'脱', U'脫'}, {U'衆', U'眾'}, {U'衞', U'衛'},
    {U'裏', U'裡'}, {U'説', U'說'}, {U'踪', U'蹤'}, {U'郷', U'鄉'}, {U'鋭', U'銳'}, {U'閲', U'閱'},
    {U'鷄', U'雞'}, {U'麪', U'麵'}, {U'麽', U'麼'}, {U'黄', U'黃'}, {U'値', U'值'}, {U'僞', U'偽'},
};

char32_t zh_variant(char32_t c) {
  static const auto table = [] {
    std::vector<std::pair<char32_t, char32_t>> t(std::begin(kZhVariants), std::end(kZhVariants));
    std::sort(t.begin(), t.end());
    return t;
  }();
  auto it = std::lower_bound(table.begin(), table.end(), std::pair{c, char32_t{0}});
  return it != table.end() && it->first == c ? it->second : c;
}

// `text` with its variant characters folded (see kZhVariants): a view of `text` itself when none
// is there, else of `buffer`, which then holds the folded text.
std::string_view fold_zh_variants(std::string_view text, std::string& buffer) {
  bool any = false;
  for (char32_t c : common::Chars(text)) {
    if (zh_variant(c) != c) {
      any = true;
      break;
    }
  }
  if (!any) return text;
  buffer.clear();
  for (char32_t c : common::Chars(text)) common::append_utf8(buffer, zh_variant(c));
  return buffer;
}

}  // namespace

std::optional<Concept> IdeaGraph::get(std::string_view id) const {
  auto index = index_of(id);
  if (!index) return std::nullopt;
  return concept_at(*index);
}

std::optional<std::string_view> IdeaGraph::find(std::string_view ja, std::string_view reading) const {
  const detail::Layout& l = layout();
  auto list = ja_nodes(ja);
  if (list.empty()) return std::nullopt;
  for (NodeIndex i : list)
    if (l.text(l.node(i).reading) == reading) return l.text(l.node(i).id);
  return l.text(l.node(list.front()).id);
}

std::optional<std::string_view> IdeaGraph::find_english(std::string_view word) const {
  const detail::Layout& l = layout();
  auto list = en_nodes(detail::normalise_key(word));
  if (list.empty()) return std::nullopt;
  NodeIndex best = list.front();
  size_t best_degree = l.links(best).size() + l.en_links(best).size();
  for (NodeIndex i : list) {
    size_t degree = l.links(i).size() + l.en_links(i).size();
    if (degree > best_degree || (degree == best_degree && i < best)) best = i, best_degree = degree;
  }
  return l.text(l.node(best).id);
}

std::vector<Concept> IdeaGraph::by_english(std::string_view word, size_t limit) const {
  if (limit == 0) return {};
  const detail::Layout& l = layout();
  std::vector<std::pair<int32_t, NodeIndex>> order;
  for (NodeIndex i : en_nodes(detail::normalise_key(word)))
    if (i < l.japanese_count()) order.emplace_back(jlpt_rank(node(i).jlpt()), i);
  std::sort(order.begin(), order.end());
  std::vector<Concept> out;
  for (size_t k = 0; k < order.size() && out.size() < limit; ++k) out.push_back(concept_at(order[k].second));
  return out;
}

std::vector<Concept> IdeaGraph::search_in(std::string_view query, size_t limit, bool english) const {
  if (limit == 0) return {};
  std::string key = detail::normalise_key(query);
  if (key.empty()) return {};
  const detail::Layout& l = layout();
  const size_t candidates = english ? l.node_count() : l.japanese_count();
  std::vector<Hit> hits;
  auto texts = l.search_texts();
  for (size_t i = 0; i < candidates; ++i) {
    std::optional<uint8_t> best;
    for (std::string_view field : texts.next()) {
      auto cls = match_class(field, key);
      if (cls && (!best || *cls < *best)) best = cls;
      if (best == 0) break;
    }
    if (!best) continue;
    const ConceptRow n = node(i);
    int32_t level = english ? cefr_rank(n.cefr()) : jlpt_rank(n.jlpt());
    hits.push_back({*best, level, static_cast<NodeIndex>(i)});
  }
  std::sort(hits.begin(), hits.end());
  std::vector<Concept> out;
  for (size_t k = 0; k < hits.size() && out.size() < limit; ++k) out.push_back(concept_at(hits[k].index));
  return out;
}

std::vector<Concept> IdeaGraph::search_zh(std::string_view text, size_t limit) const {
  if (limit == 0) return {};
  std::string query_buffer, zh_buffer;
  std::string_view q = fold_zh_variants(common::trim_whitespace(text), query_buffer);
  if (q.empty()) return {};
  const detail::Layout& l = layout();
  std::vector<Hit> hits;
  for (size_t i = 0; i < l.japanese_count(); ++i) {
    std::string_view zh = fold_zh_variants(l.text(l.node(i).zh), zh_buffer);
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
    hits.push_back({cls, jlpt_rank(node(i).jlpt()), static_cast<NodeIndex>(i)});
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
  const detail::Layout& l = layout();
  const size_t count = l.japanese_count();
  if (count == 0) return std::nullopt;
  const size_t start = r % count;
  for (size_t step = 0; step < count; ++step) {
    size_t i = (start + step) % count;
    if (l.links(i).size() > 2) return concept_at(i);
  }
  return concept_at(start);
}

}  // namespace engine::graph
