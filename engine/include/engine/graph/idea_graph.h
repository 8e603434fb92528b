// The word-relation graph: Japanese concepts, English-only words and the typed relations between
// them, from the shipped read-only `idea.db`.
//
// What the graph is made of (nodes, links, indexes, lower-cased search fields) is computed from
// the file's tables and laid out in one block of bytes that the queries read in place. The
// resources build keeps that block in the file (`store_layout`): `IdeaGraph::load` of such a file
// only reads its counts and revision, and the block itself is read when the graph is first asked
// something, so an engine that never uses the graph never pays for it. A file without the block
// (or with one of another version) is built from its tables while it loads, as
// `IdeaGraph::from_connection` always does (the two relation tables then read on two threads of
// their own, each through a connection of its own). A block refused (a header that does not fit,
// a checksum that differs, a reference outside it), at the load or at first use, is never read as
// it is: the graph is built from the same file's tables instead, with a warning.
//
// The graph is immutable: queries (`get`, `find`, `find_english`, `by_english`, `search_in`,
// `search_zh`, `random`) and the relation map (`map_in`) only read it, so any number of threads may
// call them at the same time without a lock (the first of them reads the block; the others wait
// for it). Results are copies (`Concept`, `IdeaNode`, `IdeaMap`) owned by the caller, except the
// ids of `find` and `find_english` and the views of `node`, which live as long as the graph.
//
// Node order: the concepts first, in id order, then the English-only nodes in word order; a node's
// index is its position, and `japanese_count` separates the two kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"

namespace common::sql {
class Database;
}

namespace engine::graph {

using NodeIndex = uint32_t;

// Kind of a relation between two nodes.
enum class Link : uint8_t { synonym = 0, antonym = 1, related = 2 };

// "synonym" and "antonym" (exactly, case-sensitive) name their kinds; every other type text is
// `related`.
Link link_from_type(std::string_view type);

struct LinkEntry {
  NodeIndex target;
  Link kind;
  bool operator==(const LinkEntry&) const = default;
};

// A node as the queries hand it out.
struct Concept {
  std::string id, ja, reading, zh, en, pos;
  std::optional<std::string> jlpt, cefr, category;
  bool operator==(const Concept&) const = default;
};

// Why a node belongs to a relation map.
enum class Why : uint8_t { synonym = 0, antonym = 1, related = 2, hub = 3, kanji = 4, zh = 5 };

// "synonym", "antonym", "related", "hub", "kanji" or "zh".
std::string_view why_name(Why why);

// One node placed in a ring of a relation map: the node's concept fields, the word or character
// through which it was reached (`via`) and the kind of its strongest tie to the centre (`why`).
struct IdeaNode {
  std::string id, ja, reading, zh, en, pos;
  std::optional<std::string> jlpt, cefr, category;
  std::optional<std::string> via;
  Why why = Why::related;

  Concept as_concept() const { return {id, ja, reading, zh, en, pos, jlpt, cefr, category}; }
};

// The relation map around one word: up to three non-empty rings (at most 30 nodes in all) and the
// number of ranked candidates that did not fit.
struct IdeaMap {
  Concept center;
  std::vector<std::vector<IdeaNode>> rings;
  uint64_t more = 0;
  bool english = false;
};

// Difficulty ranks: N5..N1 → 1..5, A1..C2 → 1..5 (C1 and C2 both 5); absent or unknown → 3.
int32_t jlpt_rank(std::optional<std::string_view> jlpt);
int32_t cefr_rank(std::optional<std::string_view> cefr);

// The distinct characters of the text in U+3400..U+9FFF, in order of first appearance.
std::vector<char32_t> ideographs_of(std::string_view text);

// The words of a Chinese line, each once, in order of first appearance: the line cut at its
// separators (；;，,、/／ and line breaks), notes in parentheses left out (熱（天氣） is 熱, 給（我）
// is 給), white space trimmed, and pieces without an ideograph dropped. Two words share a Chinese
// word only when one of these is the same, never through one character of a longer word.
std::vector<std::string> chinese_words_of(std::string_view text);

// Transparent string hashing, so string_view keys find std::string entries without a copy.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

namespace detail {
class Layout;     // the laid-out graph (engine/src/graph/layout.h)
struct NodeRecord;
struct PendingRead;  // the file a graph's block is read from on first use
}  // namespace detail

// Where a laid-out graph is read from: a row of idea.db, or bytes a test holds.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // The size of the block in bytes.
  virtual uint64_t size() const = 0;
  // Fills `into` with the block's bytes from `offset` on (the range lies inside the block).
  virtual common::Result<void> read(std::span<std::byte> into, uint64_t offset) = 0;
};

// One stored node, a view into its graph.
class ConceptRow {
 public:
  std::string_view id() const;
  std::string_view ja() const;
  std::string_view reading() const;
  std::string_view zh() const;
  std::string_view en() const;
  std::string_view pos() const;
  std::optional<std::string_view> jlpt() const;
  std::optional<std::string_view> cefr() const;
  std::optional<std::string_view> category() const;
  // Concepts: en trimmed of white space and lower-cased. English-only nodes: the word as stored.
  std::string_view en_key() const;
  // The ideographs of ja (concepts only).
  std::vector<char32_t> ja_kanji() const;
  // The words of zh, `chinese_words_of` (concepts only).
  std::vector<std::string_view> zh_words() const;

 private:
  friend class IdeaGraph;
  ConceptRow(const detail::Layout& layout, const detail::NodeRecord& record) : layout_(&layout), record_(&record) {}
  const detail::Layout* layout_;
  const detail::NodeRecord* record_;
};

// The graph.
class IdeaGraph {
 public:
  // A graph without nodes.
  IdeaGraph();
  ~IdeaGraph();
  IdeaGraph(IdeaGraph&&) noexcept;
  IdeaGraph& operator=(IdeaGraph&&) noexcept;

  // Opens the file read-only (never creates it). A file that keeps its graph laid out gives a
  // graph that reads that block on first use; any other is built from its tables now. The file
  // is closed before this returns.
  static common::Result<IdeaGraph> load(const std::filesystem::path& path);
  // Builds the graph from the tables of an open connection; only reads.
  static common::Result<IdeaGraph> from_connection(common::sql::Database& db);

  // --- The laid-out form ------------------------------------------------------------------------
  // The graph of the tables of `db`, laid out; the same tables always give the same bytes.
  static common::Result<std::vector<std::byte>> lay_out(common::sql::Database& db);
  // A graph over laid-out bytes, after checking their checksum and that everything in them lies
  // inside them.
  static common::Result<IdeaGraph> from_layout(std::span<const std::byte> bytes);
  // A graph over the block a source holds, checked as `from_layout` does; its header is read and
  // checked first, and nothing more is read (or allocated) unless the header is sound and states
  // the source's size.
  static common::Result<IdeaGraph> read_layout(BlockSource& source);
  // Writes the checksum of laid-out bytes into their header (`lay_out` does), so that a test can
  // give the checks behind the checksum bytes that pass it.
  static void seal_layout(std::span<std::byte> bytes);
  // The block kept in the file, none when it keeps none of this version.
  static common::Result<std::optional<std::vector<std::byte>>> stored_layout(common::sql::Database& db);
  // Builds the graph of the file's tables and keeps it laid out in the file (replacing a block
  // kept before), for `load` to read; gives the size of the block in bytes.
  static common::Result<size_t> store_layout(const std::filesystem::path& path);

  // --- The stored model -------------------------------------------------------------------------
  // The number of nodes, and of concepts among them. (Should neither a block nor the tables of
  // the file be readable on first use, the graph is one without nodes from then on, and a warning
  // says why.)
  size_t size() const;
  size_t japanese_count() const;
  // The number of concepts and the meta revision (empty when missing) as the file states them:
  // known at once, without reading a laid-out block.
  size_t stated_concepts() const { return stated_concepts_; }
  const std::string& revision() const { return revision_; }

  // The node at `index` (below size()).
  ConceptRow node(size_t index) const;
  // Japanese links by ascending target, one per target.
  std::span<const LinkEntry> links(size_t index) const;
  // English links in the order added, one per target.
  std::span<const LinkEntry> en_links(size_t index) const;

  // --- Lookups on the model -----------------------------------------------------------------
  // The index of the node with this id (a repeated id names the later node).
  std::optional<size_t> index_of(std::string_view id) const;
  // Index lists, ascending, empty when the key is not indexed: concepts by each kanji of their ja,
  // by each word of their zh and by their ja text; every node by its non-empty en_key.
  std::span<const NodeIndex> kanji_nodes(char32_t c) const;
  std::span<const NodeIndex> zh_word_nodes(std::string_view word) const;
  std::span<const NodeIndex> ja_nodes(std::string_view ja) const;
  std::span<const NodeIndex> en_nodes(std::string_view key) const;
  // The concepts whose words share a kanji with this concept's word in a related meaning, as the
  // file pairs them (its table kanji_relations, which the resources build writes), ascending;
  // none when the file does not pair any (the map then takes every word that shares a kanji).
  std::optional<std::span<const NodeIndex>> kanji_partners(size_t index) const;
  // A copy of the node's nine concept fields; `index` must be below size().
  Concept concept_at(size_t index) const;

  // --- Queries --------------------------------------------------------------------------------
  std::optional<Concept> get(std::string_view id) const;
  // The id of the node for a Japanese dictionary word: the first node listed under `ja` whose
  // reading equals `reading`, else the first node listed under `ja`.
  std::optional<std::string_view> find(std::string_view ja, std::string_view reading) const;
  // The id of the best-connected node for an English word (trimmed, lower-cased).
  std::optional<std::string_view> find_english(std::string_view word) const;
  // Concepts for an English word, easiest JLPT level first.
  std::vector<Concept> by_english(std::string_view word, size_t limit) const;
  // Text search over ja, reading, zh and en (all nodes in English mode, concepts otherwise).
  std::vector<Concept> search_in(std::string_view query, size_t limit, bool english) const;
  // Chinese text search over the concepts' zh.
  std::vector<Concept> search_zh(std::string_view text, size_t limit) const;
  // A random well-connected concept (more than two Japanese links), or any concept when none is.
  std::optional<Concept> random() const;
  // `random` with the given random number in place of a fresh one.
  std::optional<Concept> random_with(uint64_t r) const;

  // --- Relation map ---------------------------------------------------------------------------
  // The map around the node with this id; none for an unknown id, and in Japanese mode for an
  // English-only node.
  std::optional<IdeaMap> map_in(std::string_view id, bool english) const;

  // The links a map follows from a node: its Japanese links, and in English mode also its English
  // links to targets not already among them.
  std::vector<LinkEntry> node_links(size_t index, bool english) const;

 private:
  static IdeaGraph over(std::unique_ptr<const detail::Layout> layout);
  // The laid-out graph, read from the file first when it is still pending.
  const detail::Layout& layout() const;

  mutable std::unique_ptr<const detail::Layout> layout_;
  std::unique_ptr<detail::PendingRead> pending_;
  size_t stated_concepts_ = 0;
  std::string revision_;
};

}  // namespace engine::graph
