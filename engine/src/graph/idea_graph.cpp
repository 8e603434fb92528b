// Loading the word graph from idea.db: built from its tables (nodes, links, then laid out with the
// lookup indexes), or read as the block the file keeps laid out, on first use.
#include "engine/graph/idea_graph.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "common/log.h"
#include "common/sqlite.h"
#include "common/text.h"
#include "graph/fold.h"
#include "graph/layout.h"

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

int32_t jlpt_rank(std::optional<std::string_view> jlpt) {
  if (!jlpt) return 3;
  if (*jlpt == "N5") return 1;
  if (*jlpt == "N4") return 2;
  if (*jlpt == "N3") return 3;
  if (*jlpt == "N2") return 4;
  if (*jlpt == "N1") return 5;
  return 3;
}

int32_t cefr_rank(std::optional<std::string_view> cefr) {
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

std::vector<std::string> chinese_words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  bool ideograph = false;
  int depth = 0;  // inside a note in parentheses
  auto close_word = [&] {
    std::string_view kept = common::trim_whitespace(word);
    if (ideograph && std::find(out.begin(), out.end(), kept) == out.end()) out.emplace_back(kept);
    word.clear();
    ideograph = false;
  };
  for (char32_t c : common::Chars(text)) {
    if (c == U'（' || c == U'(') {
      ++depth;
    } else if (c == U'）' || c == U')') {
      if (depth > 0) --depth;
    } else if (depth > 0) {
      continue;
    } else if (c == U'；' || c == U';' || c == U'，' || c == U',' || c == U'、' || c == U'/' || c == U'／' ||
               c == U'\n' || c == U'\r') {
      close_word();
    } else {
      common::append_utf8(word, c);
      ideograph = ideograph || (c >= 0x3400 && c <= 0x9FFF);
    }
  }
  close_word();
  return out;
}

namespace {

const char* const kConceptsSql =
    "SELECT id, ja, reading, zh, en, pos, jlpt, cefr, category FROM concepts ORDER BY id";
const char* const kHasEnWordsSql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'en_words'";
const char* const kEnWordsSql = "SELECT word, zh, pos, cefr FROM en_words ORDER BY word";
// The relation tables are read in storage order: the loader puts the rows in the order it needs
// itself, far faster than having SQLite sort some 175,000 rows of text (which spills its sorter
// to temporary files) every time the graph is built.
const char* const kRelationsSql = "SELECT a, type, b FROM relations";
const char* const kRevisionSql = "SELECT value FROM meta WHERE key = 'revision'";
const char* const kEnRelationsSql = "SELECT a, type, b, apos, bpos FROM en_relations";
// The pairs of concepts whose words share a kanji in a related meaning, which the resources build
// writes beside the tables the graph is made of.
const char* const kKanjiRelationsSql = "SELECT a, b FROM kanji_relations";

Result<detail::ModelRow> concept_row(const Statement& s) {
  detail::ModelRow row;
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
  row.zh_words = chinese_words_of(row.zh);
  return row;
}

Result<detail::ModelRow> english_row(const Statement& s) {
  detail::ModelRow row;
  std::string word = KV_TRY(s.text(0));
  row.zh = KV_TRY(s.text(1));
  row.pos = KV_TRY(s.text(2));
  row.cefr = KV_TRY(s.opt_text(3));
  row.id = "en:" + word;
  row.en_key = word;
  row.en = std::move(word);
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

Result<bool> has_english(Database& db) {
  auto s = KV_TRY(db.prepare_uncached(kHasEnWordsSql));
  return s.step();
}

// Opens idea.db for reading. Mapped into memory, its pages (the tables while a graph is built from
// them, or the laid-out block) are read where they lie instead of being copied into SQLite's page
// cache one system call at a time (a failure of the mapping only leaves the reads).
Result<std::unique_ptr<Database>> open_file(const std::filesystem::path& path) {
  common::sql::OpenOptions options;
  options.mode = common::sql::OpenMode::ReadOnly;
  options.statement_cache = 8;
  auto db = KV_TRY(Database::open(path.string(), options));
  (void)db->exec("PRAGMA mmap_size = 268435456");
  return db;
}

// Numbers for the few distinct texts of a column (relation types, parts of speech), found by a
// linear search: the tables hold a handful of them, and the previous text is tried first.
class Interned {
 public:
  uint32_t id(std::string_view text) {
    if (last_ < texts.size() && texts[last_] == text) return last_;
    for (last_ = 0; last_ < texts.size(); ++last_)
      if (texts[last_] == text) return last_;
    texts.emplace_back(text);
    return last_;
  }
  // The number each text would have if the texts were numbered in byte order.
  std::vector<uint32_t> byte_order_ranks() const {
    std::vector<uint32_t> order(texts.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return texts[x] < texts[y]; });
    std::vector<uint32_t> rank(order.size());
    for (uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
    return rank;
  }
  // The kind each text names.
  std::vector<Link> kinds() const {
    std::vector<Link> out;
    for (const std::string& t : texts) out.push_back(link_from_type(t));
    return out;
  }

  std::vector<std::string> texts;

 private:
  uint32_t last_ = 0;
};

// The rows of a relation table as read, in storage order, before their words are looked up: the
// words of every row one after another in one buffer, the type and parts of speech as numbers.
struct RelationRows {
  struct Row {
    size_t a;                     // offset of a in `words`, b follows it
    uint32_t a_size, b_size;
    uint32_t type, apos, bpos;    // in `types` and `pos`; the parts of speech of en_relations only
  };
  std::string words;
  std::vector<Row> rows;
  Interned types, pos;

  std::string_view a(const Row& r) const { return std::string_view(words).substr(r.a, r.a_size); }
  std::string_view b(const Row& r) const { return std::string_view(words).substr(r.a + r.a_size, r.b_size); }

  // Reads `relations` (a, type, b) or, for `english`, `en_relations` (a, type, b, apos, bpos).
  // Every column must be text; any other value or a missing table fails the read.
  static Result<RelationRows> read(Database& db, bool english) {
    const char* what = english ? "reading en_relations" : "reading relations";
    RelationRows out;
    auto s = KV_TRY_CTX(db.prepare_uncached(english ? kEnRelationsSql : kRelationsSql), what);
    while (KV_TRY_CTX(s.step(), what)) {
      std::string_view a = KV_TRY_CTX(s.text_view(0), what);
      std::string_view type = KV_TRY_CTX(s.text_view(1), what);
      std::string_view b = KV_TRY_CTX(s.text_view(2), what);
      Row row{out.words.size(), static_cast<uint32_t>(a.size()), static_cast<uint32_t>(b.size()),
              out.types.id(type), 0, 0};
      if (english) {
        row.apos = out.pos.id(KV_TRY_CTX(s.text_view(3), what));
        row.bpos = out.pos.id(KV_TRY_CTX(s.text_view(4), what));
      }
      out.words.append(a).append(b);
      out.rows.push_back(row);
    }
    return out;
  }
};

// The rows of a relation table (`en_relations` for `english`), read meanwhile: with the path of
// the file, on a thread of its own through a connection of its own (on the calling thread when no
// thread can be started); otherwise through `db` on the calling thread when first asked for.
std::future<Result<RelationRows>> relation_rows(Database& db, const std::filesystem::path* file, bool english) {
  if (!file) return std::async(std::launch::deferred, [&db, english] { return RelationRows::read(db, english); });
  return std::async(std::launch::async | std::launch::deferred, [path = *file, english]() -> Result<RelationRows> {
    auto own = KV_TRY(open_file(path));
    return RelationRows::read(*own, english);
  });
}

// How strongly a kind holds a pair of nodes. Relation rows were once applied in the order of their
// type text, each synonym or antonym row replacing the pair's kind and a related row never
// replacing one: "synonym" sorts after "antonym", so a pair ends as synonym when any of its rows
// says so, else as antonym when any says that, else related, whatever order the rows come in.
int strength(Link kind) {
  switch (kind) {
    case Link::synonym: return 2;
    case Link::antonym: return 1;
    case Link::related: return 0;
  }
  return 0;
}

// One direction of a Japanese relation row.
struct Edge {
  NodeIndex from, to;
  Link kind;
};

// Freezes the edges into per-node lists sorted by target, one entry per target with the strongest
// kind among its edges. A counting sort by source node, then a sort of each node's short list.
std::vector<std::vector<LinkEntry>> freeze_links(const std::vector<Edge>& edges, size_t n) {
  std::vector<uint32_t> start(n + 1, 0);
  for (const Edge& e : edges) ++start[e.from + 1];
  for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<LinkEntry> flat(edges.size());
  {
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const Edge& e : edges) flat[next[e.from]++] = {e.to, e.kind};
  }
  std::vector<std::vector<LinkEntry>> links(n);
  for (size_t i = 0; i < n; ++i) {
    auto first = flat.begin() + start[i], last = flat.begin() + start[i + 1];
    if (first == last) continue;
    std::sort(first, last, [](const LinkEntry& x, const LinkEntry& y) { return x.target < y.target; });
    auto& list = links[i];
    for (auto it = first; it != last; ++it) {
      if (!list.empty() && list.back().target == it->target) {
        if (strength(it->kind) > strength(list.back().kind)) list.back().kind = it->kind;
      } else {
        list.push_back(*it);
      }
    }
  }
  return links;
}

// Finds keys in an index, remembering the last key asked for: relation rows are mostly stored
// grouped by their first word, so that lookup mostly repeats the one before.
template <class Map>
class RepeatFinder {
 public:
  explicit RepeatFinder(const Map& map) : map_(map), found_(map.end()) {}
  typename Map::const_iterator find(std::string_view key) {
    if (!asked_ || key != key_) {
      key_.assign(key);
      found_ = map_.find(key);
      asked_ = true;
    }
    return found_;
  }

 private:
  const Map& map_;
  std::string key_;
  typename Map::const_iterator found_;
  bool asked_ = false;
};

// Japanese links: symmetric, frozen into lists sorted by target.
std::vector<std::vector<LinkEntry>> japanese_links(const StringMap<size_t>& id_index, size_t n,
                                                   const RelationRows& relations) {
  const std::vector<Link> kinds = relations.types.kinds();
  std::vector<Edge> edges;
  if (!id_index.empty()) {
    edges.reserve(2 * relations.rows.size());
    RepeatFinder first_ids(id_index);
    for (const auto& row : relations.rows) {
      auto ia = first_ids.find(relations.a(row));
      if (ia == id_index.end()) continue;
      auto ib = id_index.find(relations.b(row));
      if (ib == id_index.end() || ia->second == ib->second) continue;
      const auto from = static_cast<NodeIndex>(ia->second), to = static_cast<NodeIndex>(ib->second);
      edges.push_back({from, to, kinds[row.type]});
      edges.push_back({to, from, kinds[row.type]});
    }
  }
  return freeze_links(edges, n);
}

// One English relation row whose two words are both nodes' keys.
struct EnRelation {
  const std::string* a;                // the key of `from` in en_index
  const std::vector<NodeIndex>* from;  // the nodes under a
  uint32_t type;                       // the row's type (RelationRows::types)
  const std::string* b;                // the key of `to` in en_index
  const std::vector<NodeIndex>* to;    // the nodes under b
  uint32_t apos, bpos;                 // the rows' parts of speech (RelationRows::pos)
};

// English links: directed, from every node under a to every node under b whose part of speech
// fits (concepts only are checked against it), each node's list in the order of the rows by
// (a, type, b), the first row naming a target giving its kind.
std::vector<std::vector<LinkEntry>> english_links(const detail::Model& g, const StringMap<std::vector<NodeIndex>>& en_index,
                                                  RelationRows& relations) {
  const size_t n = g.nodes.size();
  std::vector<std::vector<LinkEntry>> links(n);
  std::vector<uint32_t> node_pos(g.japanese_count);
  for (size_t i = 0; i < g.japanese_count; ++i) node_pos[i] = relations.pos.id(g.nodes[i].pos);
  std::vector<EnRelation> rows;
  rows.reserve(relations.rows.size());
  RepeatFinder first_words(en_index);
  for (const auto& row : relations.rows) {
    auto la = first_words.find(relations.a(row));
    if (la == en_index.end()) continue;
    auto lb = en_index.find(relations.b(row));
    if (lb == en_index.end()) continue;
    rows.push_back({&la->first, &la->second, row.type, &lb->first, &lb->second, row.apos, row.bpos});
  }
  // By (a, type, b) in byte order, ties in storage order; the shipped file is stored in that
  // order already. (Rows of one a point at the same key.)
  const std::vector<uint32_t> type_rank = relations.types.byte_order_ranks();
  const std::vector<Link> kinds = relations.types.kinds();
  auto before = [&](const EnRelation& x, const EnRelation& y) {
    if (x.a != y.a) return *x.a < *y.a;
    if (x.type != y.type) return type_rank[x.type] < type_rank[y.type];
    return *x.b < *y.b;
  };
  if (!std::is_sorted(rows.begin(), rows.end(), before)) std::stable_sort(rows.begin(), rows.end(), before);
  // Each node takes the rows of its key in that order; `seen_by[j]` is the last node that
  // linked to j, so a target is added once per node.
  std::vector<NodeIndex> seen_by(n, static_cast<NodeIndex>(-1));
  for (size_t first = 0; first < rows.size();) {
    size_t last = first;
    while (last < rows.size() && rows[last].a == rows[first].a) ++last;
    for (NodeIndex i : *rows[first].from) {
      for (size_t r = first; r < last; ++r) {
        const EnRelation& row = rows[r];
        if (i < g.japanese_count && node_pos[i] != row.apos) continue;
        for (NodeIndex j : *row.to) {
          if (j < g.japanese_count && node_pos[j] != row.bpos) continue;
          if (i == j || seen_by[j] == i) continue;
          seen_by[j] = i;
          links[i].push_back({j, kinds[row.type]});
        }
      }
    }
    first = last;
  }
  return links;
}

// Per concept, the concepts a row of kanji_relations pairs it with, ascending, each once (both
// ways); rows naming an unknown id or one that is no concept are skipped, and so are rows that do
// not hold two texts (a NULL, a number or a blob: one damaged row of a table that only adds to the
// map never takes the whole graph away), counted in one line of the log.
Result<std::vector<std::vector<NodeIndex>>> kanji_partners(Database& db, const StringMap<size_t>& id_index,
                                                           size_t concepts) {
  std::vector<std::vector<NodeIndex>> out(concepts);
  auto s = KV_TRY_CTX(db.prepare_uncached(kKanjiRelationsSql), "reading kanji_relations");
  size_t damaged = 0;
  while (KV_TRY_CTX(s.step(), "reading kanji_relations")) {
    auto a = s.text_view(0);
    auto b = s.text_view(1);
    if (!a || !b) {
      ++damaged;
      continue;
    }
    auto ia = id_index.find(*a);
    auto ib = id_index.find(*b);
    if (ia == id_index.end() || ib == id_index.end() || ia->second == ib->second || ia->second >= concepts ||
        ib->second >= concepts)
      continue;
    out[ia->second].push_back(static_cast<NodeIndex>(ib->second));
    out[ib->second].push_back(static_cast<NodeIndex>(ia->second));
  }
  if (damaged > 0)
    common::log::warn("engine", "idea.db: {} rows of kanji_relations left out (each should hold two ids as text)",
                      damaged);
  for (auto& list : out) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return out;
}

}  // namespace

namespace detail {

// The row of `graph_layout` without its block.
struct StoredHeader {
  int64_t rowid = 0;
  size_t nodes = 0, concepts = 0;
  std::string revision;
};

}  // namespace detail

namespace {

// The graph of the tables of `db`; with the path of its `file`, the relation tables are read on
// threads of their own meanwhile.
Result<detail::Model> build(Database& db, const std::filesystem::path* file) {
  const bool english = KV_TRY(has_english(db));
  // Both relation tables are read meanwhile.
  auto relations = relation_rows(db, file, false);
  std::future<Result<RelationRows>> en_relations;
  if (english) en_relations = relation_rows(db, file, true);

  detail::Model g;
  // Concepts.
  {
    auto s = KV_TRY_CTX(db.prepare_uncached(kConceptsSql), "reading concepts");
    while (KV_TRY_CTX(s.step(), "reading concepts"))
      g.nodes.push_back(KV_TRY_CTX(concept_row(s), "reading concepts"));
  }
  g.japanese_count = g.nodes.size();

  // English-only words, when the file has them: those whose word is no concept's key.
  if (english) {
    std::vector<detail::ModelRow> words;
    {
      std::unordered_set<std::string_view> concept_keys;
      for (const auto& node : g.nodes) concept_keys.insert(node.en_key);
      auto s = KV_TRY_CTX(db.prepare_uncached(kEnWordsSql), "reading en_words");
      while (KV_TRY_CTX(s.step(), "reading en_words")) {
        detail::ModelRow row = KV_TRY_CTX(english_row(s), "reading en_words");
        if (!concept_keys.contains(row.en)) words.push_back(std::move(row));
      }
    }
    g.nodes.reserve(g.nodes.size() + words.size());
    std::move(words.begin(), words.end(), std::back_inserter(g.nodes));
  }
  const size_t n = g.nodes.size();

  // Ids (a repeated id names the later node) and English keys, for the links.
  StringMap<size_t> id_index;
  id_index.reserve(n);
  for (size_t i = 0; i < n; ++i) id_index.insert_or_assign(g.nodes[i].id, i);
  StringMap<std::vector<NodeIndex>> en_index;
  for (size_t i = 0; i < n; ++i)
    if (!g.nodes[i].en_key.empty()) en_index[g.nodes[i].en_key].push_back(static_cast<NodeIndex>(i));

  // Revision.
  g.revision = read_revision(db);

  // Japanese links.
  g.links = japanese_links(id_index, n, KV_TRY(relations.get()));

  // English links, when the file has English words.
  if (english) {
    RelationRows rows = KV_TRY(en_relations.get());
    g.en_links = english_links(g, en_index, rows);
  } else {
    g.en_links.resize(n);
  }

  // The concepts that share a kanji in a related meaning, when the file says.
  if (KV_TRY(db.has_table("kanji_relations"))) g.kanji_partners = KV_TRY(kanji_partners(db, id_index, g.japanese_count));
  return g;
}

// The one row of `graph_layout`, where the resources build keeps the laid-out graph: its version,
// its counts and revision (so an engine that opens the file knows them before it reads the
// block), and the block.
const char* const kLayoutSchema =
    "CREATE TABLE graph_layout(version INTEGER NOT NULL, nodes INTEGER NOT NULL, concepts INTEGER NOT NULL,"
    " revision TEXT NOT NULL, data BLOB NOT NULL)";
const char* const kLayoutHeaderSql = "SELECT rowid, nodes, concepts, revision FROM graph_layout WHERE version = ?1";

// The header of the block the file keeps, none without a block of this version.
Result<std::optional<detail::StoredHeader>> stored_header(Database& db) {
  if (!KV_TRY(db.has_table("graph_layout"))) return std::nullopt;
  auto s = KV_TRY_CTX(db.prepare_uncached(kLayoutHeaderSql), "reading graph_layout");
  KV_TRYV(s.bind(1, int64_t{detail::kVersion}));
  if (!KV_TRY_CTX(s.step(), "reading graph_layout")) return std::nullopt;
  detail::StoredHeader h;
  h.rowid = KV_TRY_CTX(s.int64(0), "reading graph_layout");
  const int64_t nodes = KV_TRY_CTX(s.int64(1), "reading graph_layout");
  const int64_t concepts = KV_TRY_CTX(s.int64(2), "reading graph_layout");
  if (nodes < 0 || concepts < 0 || concepts > nodes || nodes > int64_t{UINT32_MAX})
    return common::fail("graph_layout: impossible counts");
  h.nodes = static_cast<size_t>(nodes);
  h.concepts = static_cast<size_t>(concepts);
  h.revision = KV_TRY_CTX(s.text(3), "reading graph_layout");
  return h;
}

// The block of a row of `graph_layout`, read through SQLite's incremental blob reads, so that no
// more of it is read than is asked for.
class RowBlock final : public BlockSource {
 public:
  static Result<std::unique_ptr<RowBlock>> open(Database& db, int64_t rowid) {
    auto block = std::unique_ptr<RowBlock>(new RowBlock(db));
    if (sqlite3_blob_open(db.handle(), "main", "graph_layout", "data", rowid, 0, &block->blob_) != SQLITE_OK)
      return std::unexpected(db.last_error().context("reading graph_layout"));
    return block;
  }
  ~RowBlock() override { sqlite3_blob_close(blob_); }

  uint64_t size() const override { return static_cast<uint64_t>(sqlite3_blob_bytes(blob_)); }
  Result<void> read(std::span<std::byte> into, uint64_t offset) override {
    if (offset > size() || into.size() > size() - offset) return common::fail("graph_layout: read outside the block");
    if (sqlite3_blob_read(blob_, into.data(), static_cast<int>(into.size()), static_cast<int>(offset)) != SQLITE_OK)
      return std::unexpected(db_.last_error().context("reading graph_layout"));
    return {};
  }

 private:
  explicit RowBlock(Database& db) : db_(db) {}
  Database& db_;
  sqlite3_blob* blob_ = nullptr;
};

// A block held in memory.
class HeldBlock final : public BlockSource {
 public:
  explicit HeldBlock(std::span<const std::byte> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  Result<void> read(std::span<std::byte> into, uint64_t offset) override {
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) return common::fail("read outside the block");
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), into.size(), into.begin());
    return {};
  }

 private:
  std::span<const std::byte> bytes_;
};

// The graph of the tables of `db`, the file at `path`, laid out and checked.
Result<detail::Layout> layout_of_tables(Database& db, const std::filesystem::path& path) {
  return detail::Layout::adopt(detail::Bytes::copy_of(detail::lay_out(KV_TRY(build(db, &path)))));
}

}  // namespace

namespace detail {

// The file whose block a graph reads when first asked something.
struct PendingRead {
  std::filesystem::path path;
  StoredHeader header;
  std::once_flag once;

  // The checked block; when the file no longer gives the block it stated when it was opened, or
  // the block is refused, the graph of the file's tables (with a warning); null (with a warning)
  // when neither can be read.
  std::unique_ptr<const Layout> read() const {
    auto layout = [&]() -> Result<Layout> {
      auto db = KV_TRY(open_file(path));
      auto now = KV_TRY(stored_header(*db));
      if (!now || now->rowid != header.rowid) return common::fail("its laid-out graph is gone");
      auto block = KV_TRY(RowBlock::open(*db, header.rowid));
      Layout l = KV_TRY(Layout::read(*block));
      if (l.node_count() != header.nodes || l.japanese_count() != header.concepts || l.revision() != header.revision)
        return common::fail("its laid-out graph differs from its header");
      return l;
    }();
    if (!layout) {
      common::log::warn("engine", "{}: {}; the word graph is built from its tables", path.string(),
                        common::error_text(layout.error()));
      layout = [&]() -> Result<Layout> {
        auto db = KV_TRY(open_file(path));
        return layout_of_tables(*db, path);
      }();
    }
    if (!layout) {
      common::log::warn("engine", "{} unavailable: {}", path.string(), common::error_text(layout.error()));
      return nullptr;
    }
    return std::make_unique<const Layout>(std::move(*layout));
  }
};

}  // namespace detail

IdeaGraph::IdeaGraph() = default;
IdeaGraph::~IdeaGraph() = default;
IdeaGraph::IdeaGraph(IdeaGraph&&) noexcept = default;
IdeaGraph& IdeaGraph::operator=(IdeaGraph&&) noexcept = default;

IdeaGraph IdeaGraph::over(std::unique_ptr<const detail::Layout> layout) {
  IdeaGraph g;
  g.stated_concepts_ = layout->japanese_count();
  g.revision_ = std::string(layout->revision());
  g.layout_ = std::move(layout);
  return g;
}

const detail::Layout& IdeaGraph::layout() const {
  if (pending_) std::call_once(pending_->once, [this] { layout_ = pending_->read(); });
  return layout_ ? *layout_ : detail::Layout::empty();
}

Result<IdeaGraph> IdeaGraph::load(const std::filesystem::path& path) {
  auto db = KV_TRY(open_file(path));
  auto header = stored_header(*db);
  if (header && *header) {
    IdeaGraph g;
    g.stated_concepts_ = (*header)->concepts;
    g.revision_ = (*header)->revision;
    g.pending_ = std::make_unique<detail::PendingRead>();
    g.pending_->path = path;
    g.pending_->header = std::move(**header);
    return g;
  }
  if (!header) {
    common::log::warn("engine", "{}: {}; the word graph is built from its tables", path.string(),
                      common::error_text(header.error()));
  }
  return over(std::make_unique<const detail::Layout>(KV_TRY(layout_of_tables(*db, path))));
}

Result<IdeaGraph> IdeaGraph::from_connection(Database& db) { return from_layout(KV_TRY(lay_out(db))); }

Result<std::vector<std::byte>> IdeaGraph::lay_out(Database& db) { return detail::lay_out(KV_TRY(build(db, nullptr))); }

Result<IdeaGraph> IdeaGraph::from_layout(std::span<const std::byte> bytes) {
  HeldBlock block(bytes);
  return read_layout(block);
}

Result<IdeaGraph> IdeaGraph::read_layout(BlockSource& source) {
  return over(std::make_unique<const detail::Layout>(KV_TRY(detail::Layout::read(source))));
}

void IdeaGraph::seal_layout(std::span<std::byte> bytes) { detail::seal(bytes); }

Result<std::optional<std::vector<std::byte>>> IdeaGraph::stored_layout(Database& db) {
  auto header = KV_TRY(stored_header(db));
  if (!header) return std::nullopt;
  auto block = KV_TRY(RowBlock::open(db, header->rowid));
  std::vector<std::byte> bytes(block->size());
  KV_TRYV(block->read(bytes, 0));
  return bytes;
}

Result<size_t> IdeaGraph::store_layout(const std::filesystem::path& path) {
  common::sql::OpenOptions options;
  options.mode = common::sql::OpenMode::ReadWrite;
  auto db = KV_TRY(Database::open(path.string(), options));
  const detail::Model model = KV_TRY(build(*db, nullptr));
  const std::vector<std::byte> bytes = detail::lay_out(model);
  {
    auto tx = KV_TRY(db->begin(common::sql::Begin::Immediate));
    KV_TRYV(db->exec("DROP TABLE IF EXISTS graph_layout"));
    KV_TRYV(db->exec(kLayoutSchema));
    auto s = KV_TRY(db->prepare_uncached("INSERT INTO graph_layout VALUES (?1, ?2, ?3, ?4, ?5)"));
    KV_TRYV(s.bind_all(int64_t{detail::kVersion}, static_cast<int64_t>(model.nodes.size()),
                       static_cast<int64_t>(model.japanese_count), model.revision,
                       common::sql::Blob{std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())}));
    KV_TRYV(s.run());
    KV_TRYV(tx.commit());
  }
  // The file rewritten whole, without the pages the block replaced: the same tables give the
  // same file.
  KV_TRYV(db->exec("VACUUM"));
  return bytes.size();
}

// ---- The model as the queries see it ------------------------------------------------------------

std::string_view ConceptRow::id() const { return layout_->text(record_->id); }
std::string_view ConceptRow::ja() const { return layout_->text(record_->ja); }
std::string_view ConceptRow::reading() const { return layout_->text(record_->reading); }
std::string_view ConceptRow::zh() const { return layout_->text(record_->zh); }
std::string_view ConceptRow::en() const { return layout_->text(record_->en); }
std::string_view ConceptRow::pos() const { return layout_->text(record_->pos); }
std::optional<std::string_view> ConceptRow::jlpt() const { return layout_->text_if(*record_, record_->jlpt, detail::kHasJlpt); }
std::optional<std::string_view> ConceptRow::cefr() const { return layout_->text_if(*record_, record_->cefr, detail::kHasCefr); }
std::optional<std::string_view> ConceptRow::category() const {
  return layout_->text_if(*record_, record_->category, detail::kHasCategory);
}
std::string_view ConceptRow::en_key() const { return layout_->text(record_->en_key); }

std::vector<char32_t> ConceptRow::ja_kanji() const {
  std::vector<char32_t> out;
  for (uint32_t c : layout_->list(record_->kanji_start, record_->kanji_count)) out.push_back(static_cast<char32_t>(c));
  return out;
}

std::vector<std::string_view> ConceptRow::zh_words() const {
  std::vector<std::string_view> out;
  for (uint32_t w : layout_->list(record_->zh_words_start, record_->zh_words_count))
    out.push_back(layout_->text(layout_->zh_word_keys()[w].key));
  return out;
}

size_t IdeaGraph::size() const { return layout().node_count(); }
size_t IdeaGraph::japanese_count() const { return layout().japanese_count(); }

ConceptRow IdeaGraph::node(size_t index) const {
  const detail::Layout& l = layout();
  return ConceptRow(l, l.node(index));
}

std::span<const LinkEntry> IdeaGraph::links(size_t index) const { return layout().links(index); }
std::span<const LinkEntry> IdeaGraph::en_links(size_t index) const { return layout().en_links(index); }

std::optional<size_t> IdeaGraph::index_of(std::string_view id) const {
  const detail::Layout& l = layout();
  auto order = l.id_order();
  auto it = std::lower_bound(order.begin(), order.end(), id,
                             [&](uint32_t node, std::string_view key) { return l.text(l.node(node).id) < key; });
  if (it == order.end() || l.text(l.node(*it).id) != id) return std::nullopt;
  return *it;
}

namespace {

std::span<const NodeIndex> list_under(const detail::Layout& l, std::span<const detail::KeyRecord> keys,
                                      std::string_view key) {
  auto it = std::lower_bound(keys.begin(), keys.end(), key,
                             [&](const detail::KeyRecord& r, std::string_view k) { return l.text(r.key) < k; });
  if (it == keys.end() || l.text(it->key) != key) return {};
  return l.list(it->start, it->count);
}

}  // namespace

std::span<const NodeIndex> IdeaGraph::kanji_nodes(char32_t c) const {
  const detail::Layout& l = layout();
  auto keys = l.kanji_keys();
  auto it = std::lower_bound(keys.begin(), keys.end(), static_cast<uint32_t>(c),
                             [](const detail::CharRecord& r, uint32_t code) { return r.code < code; });
  if (it == keys.end() || it->code != static_cast<uint32_t>(c)) return {};
  return l.list(it->start, it->count);
}

std::span<const NodeIndex> IdeaGraph::zh_word_nodes(std::string_view word) const {
  const detail::Layout& l = layout();
  return list_under(l, l.zh_word_keys(), word);
}
std::span<const NodeIndex> IdeaGraph::ja_nodes(std::string_view ja) const {
  const detail::Layout& l = layout();
  return list_under(l, l.ja_keys(), ja);
}
std::span<const NodeIndex> IdeaGraph::en_nodes(std::string_view key) const {
  const detail::Layout& l = layout();
  return list_under(l, l.en_keys(), key);
}

std::optional<std::span<const NodeIndex>> IdeaGraph::kanji_partners(size_t index) const {
  const detail::Layout& l = layout();
  if (!l.has_kanji_partners()) return std::nullopt;
  return l.kanji_partners(index);
}

Concept IdeaGraph::concept_at(size_t index) const {
  const ConceptRow r = node(index);
  auto copy = [](std::optional<std::string_view> v) { return v ? std::optional<std::string>(*v) : std::nullopt; };
  return {std::string(r.id()), std::string(r.ja()),  std::string(r.reading()), std::string(r.zh()), std::string(r.en()),
          std::string(r.pos()), copy(r.jlpt()),       copy(r.cefr()),           copy(r.category())};
}

}  // namespace engine::graph
