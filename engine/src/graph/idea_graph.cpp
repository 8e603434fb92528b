// Loading the word graph from idea.db: nodes, links and the lookup indexes.
#include "engine/graph/idea_graph.h"

#include <algorithm>
#include <unordered_set>

#include "common/sqlite.h"
#include "common/text.h"
#include "graph/fold.h"

namespace engine::graph {

using common::Result;
using common::sql::Database;
using common::sql::Statement;

Link link_from_type(std::string_view type) {
  if (type == "synonym") return Link::synonym;
  if (type == "antonym") return Link::antonym;
  return Link::related;
}

std::string_view why_name(Why why) {
  switch (why) {
    case Why::synonym: return "synonym";
    case Why::antonym: return "antonym";
    case Why::related: return "related";
    case Why::hub: return "hub";
    case Why::kanji: return "kanji";
    case Why::zh: return "zh";
  }
  return "related";
}

int32_t jlpt_rank(const std::optional<std::string>& jlpt) {
  if (!jlpt) return 3;
  if (*jlpt == "N5") return 1;
  if (*jlpt == "N4") return 2;
  if (*jlpt == "N3") return 3;
  if (*jlpt == "N2") return 4;
  if (*jlpt == "N1") return 5;
  return 3;
}

int32_t cefr_rank(const std::optional<std::string>& cefr) {
  if (!cefr) return 3;
  if (*cefr == "A1") return 1;
  if (*cefr == "A2") return 2;
  if (*cefr == "B1") return 3;
  if (*cefr == "B2") return 4;
  if (*cefr == "C1" || *cefr == "C2") return 5;
  return 3;
}

std::vector<char32_t> ideographs_of(std::string_view text) {
  std::vector<char32_t> out;
  for (char32_t c : common::Chars(text)) {
    if (c >= 0x3400 && c <= 0x9FFF && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

namespace {

const char* const kConceptsSql =
    "SELECT id, ja, reading, zh, en, pos, jlpt, cefr, category FROM concepts ORDER BY id";
const char* const kHasEnWordsSql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'en_words'";
const char* const kEnWordsSql = "SELECT word, zh, pos, cefr FROM en_words ORDER BY word";
const char* const kRelationsSql = "SELECT a, type, b FROM relations ORDER BY type, a, b";
const char* const kRevisionSql = "SELECT value FROM meta WHERE key = 'revision'";
const char* const kEnRelationsSql = "SELECT a, type, b, apos, bpos FROM en_relations ORDER BY a, type, b";

Result<ConceptRow> concept_row(const Statement& s) {
  ConceptRow row;
  row.id = KV_TRY(s.text(0));
  row.ja = KV_TRY(s.text(1));
  row.reading = KV_TRY(s.text(2));
  row.zh = KV_TRY(s.text(3));
  row.en = KV_TRY(s.text(4));
  row.pos = KV_TRY(s.text(5));
  row.jlpt = KV_TRY(s.opt_text(6));
  row.cefr = KV_TRY(s.opt_text(7));
  row.category = KV_TRY(s.opt_text(8));
  row.en_key = detail::normalise_key(row.en);
  row.ja_kanji = ideographs_of(row.ja);
  row.zh_chars = ideographs_of(row.zh);
  return row;
}

Result<ConceptRow> english_row(const Statement& s) {
  ConceptRow row;
  std::string word = KV_TRY(s.text(0));
  row.zh = KV_TRY(s.text(1));
  row.pos = KV_TRY(s.text(2));
  row.cefr = KV_TRY(s.opt_text(3));
  row.id = "en:" + word;
  row.en_key = word;
  row.en = std::move(word);
  row.zh_chars = ideographs_of(row.zh);
  return row;
}

// The meta revision; any failure (no table, no row, not text) gives the empty text.
std::string read_revision(Database& db) {
  auto s = db.prepare_uncached(kRevisionSql);
  if (!s) return {};
  auto has = s->step();
  if (!has || !*has) return {};
  auto value = s->text(0);
  return value ? *value : std::string();
}

// Records a link, keeping one entry per target: a `related` link never replaces an existing one,
// a synonym or antonym link always does.
void add_link(std::vector<std::unordered_map<NodeIndex, Link>>& maps, size_t from, size_t to, Link kind) {
  if (from == to) return;
  auto& m = maps[from];
  auto to_index = static_cast<NodeIndex>(to);
  if (kind == Link::related && m.contains(to_index)) return;
  m[to_index] = kind;
}

}  // namespace

Result<IdeaGraph> IdeaGraph::load(const std::filesystem::path& path) {
  common::sql::OpenOptions options;
  options.mode = common::sql::OpenMode::ReadOnly;
  options.statement_cache = 8;
  auto db = KV_TRY(Database::open(path.string(), options));
  return from_connection(*db);
}

Result<IdeaGraph> IdeaGraph::from_connection(Database& db) {
  IdeaGraph g;

  // 1. Concepts.
  {
    auto s = KV_TRY_CTX(db.prepare_uncached(kConceptsSql), "reading concepts");
    while (KV_TRY_CTX(s.step(), "reading concepts"))
      g.nodes.push_back(KV_TRY_CTX(concept_row(s), "reading concepts"));
  }
  g.japanese_count = g.nodes.size();

  // 2, 3. English-only words, when the file has them.
  bool english = false;
  {
    auto s = KV_TRY(db.prepare_uncached(kHasEnWordsSql));
    english = KV_TRY(s.step());
  }
  if (english) {
    std::unordered_set<std::string> concept_keys;
    for (const auto& n : g.nodes) concept_keys.insert(n.en_key);
    auto s = KV_TRY_CTX(db.prepare_uncached(kEnWordsSql), "reading en_words");
    while (KV_TRY_CTX(s.step(), "reading en_words")) {
      ConceptRow row = KV_TRY_CTX(english_row(s), "reading en_words");
      if (!concept_keys.contains(row.en)) g.nodes.push_back(std::move(row));
    }
  }
  const size_t n = g.nodes.size();

  // 4. Ids; a repeated id names the later node.
  g.id_index.reserve(n);
  for (size_t i = 0; i < n; ++i) g.id_index.insert_or_assign(g.nodes[i].id, i);

  // 5, 6. Japanese links, symmetric, frozen into lists sorted by target.
  {
    std::vector<std::unordered_map<NodeIndex, Link>> maps(n);
    auto s = KV_TRY_CTX(db.prepare_uncached(kRelationsSql), "reading relations");
    while (KV_TRY_CTX(s.step(), "reading relations")) {
      std::string a = KV_TRY_CTX(s.text(0), "reading relations");
      std::string type = KV_TRY_CTX(s.text(1), "reading relations");
      std::string b = KV_TRY_CTX(s.text(2), "reading relations");
      if (g.id_index.empty()) continue;
      auto ia = g.id_index.find(a);
      auto ib = g.id_index.find(b);
      if (ia == g.id_index.end() || ib == g.id_index.end()) continue;
      Link kind = link_from_type(type);
      add_link(maps, ia->second, ib->second, kind);
      add_link(maps, ib->second, ia->second, kind);
    }
    g.links.resize(n);
    for (size_t i = 0; i < n; ++i) {
      auto& list = g.links[i];
      list.reserve(maps[i].size());
      for (auto [target, kind] : maps[i]) list.push_back({target, kind});
      std::sort(list.begin(), list.end(), [](const LinkEntry& x, const LinkEntry& y) { return x.target < y.target; });
    }
  }

  // 7. Indexes.
  for (size_t i = 0; i < n; ++i) {
    const auto& node = g.nodes[i];
    auto index = static_cast<NodeIndex>(i);
    if (!node.en_key.empty()) g.en_index[node.en_key].push_back(index);
    if (i < g.japanese_count) {
      for (char32_t c : node.ja_kanji) g.kanji_index[c].push_back(index);
      for (char32_t c : node.zh_chars) g.zh_char_index[c].push_back(index);
      g.ja_index[node.ja].push_back(index);
    }
  }

  // 8. Revision.
  g.revision = read_revision(db);

  // 9. English links: directed, from every node under a to every node under b whose part of
  // speech fits (concepts only are checked against it).
  g.en_links.resize(n);
  if (english) {
    std::vector<std::unordered_set<NodeIndex>> seen(n);
    auto s = KV_TRY_CTX(db.prepare_uncached(kEnRelationsSql), "reading en_relations");
    while (KV_TRY_CTX(s.step(), "reading en_relations")) {
      std::string a = KV_TRY_CTX(s.text(0), "reading en_relations");
      std::string type = KV_TRY_CTX(s.text(1), "reading en_relations");
      std::string b = KV_TRY_CTX(s.text(2), "reading en_relations");
      std::string apos = KV_TRY_CTX(s.text(3), "reading en_relations");
      std::string bpos = KV_TRY_CTX(s.text(4), "reading en_relations");
      Link kind = link_from_type(type);
      auto la = g.en_index.find(a);
      auto lb = g.en_index.find(b);
      if (la == g.en_index.end() || lb == g.en_index.end()) continue;
      for (NodeIndex i : la->second) {
        if (i < g.japanese_count && g.nodes[i].pos != apos) continue;
        for (NodeIndex j : lb->second) {
          if (j < g.japanese_count && g.nodes[j].pos != bpos) continue;
          if (i == j) continue;
          if (seen[i].insert(j).second) g.en_links[i].push_back({j, kind});
        }
      }
    }
  }

  // Lower-cased search fields, so that searches do not fold every node on every call.
  g.folded_.reserve(n);
  for (const auto& node : g.nodes)
    g.folded_.push_back({detail::fold(node.ja), detail::fold(node.reading), detail::fold(node.zh), detail::fold(node.en)});

  return g;
}

std::optional<size_t> IdeaGraph::index_of(std::string_view id) const {
  auto it = id_index.find(id);
  if (it == id_index.end()) return std::nullopt;
  return it->second;
}

namespace {
template <class Map, class Key>
std::span<const NodeIndex> list_of(const Map& map, const Key& key) {
  auto it = map.find(key);
  if (it == map.end()) return {};
  return it->second;
}
}  // namespace

std::span<const NodeIndex> IdeaGraph::kanji_nodes(char32_t c) const { return list_of(kanji_index, c); }
std::span<const NodeIndex> IdeaGraph::zh_char_nodes(char32_t c) const { return list_of(zh_char_index, c); }
std::span<const NodeIndex> IdeaGraph::ja_nodes(std::string_view ja) const { return list_of(ja_index, ja); }
std::span<const NodeIndex> IdeaGraph::en_nodes(std::string_view key) const { return list_of(en_index, key); }

Concept IdeaGraph::concept_at(size_t index) const {
  const ConceptRow& r = nodes[index];
  return {r.id, r.ja, r.reading, r.zh, r.en, r.pos, r.jlpt, r.cefr, r.category};
}

}  // namespace engine::graph
