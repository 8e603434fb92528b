// The word-relation graph: Japanese concepts, English-only words and the typed relations between
// them, loaded whole from the shipped read-only `idea.db`.
//
// `IdeaGraph::load` reads every table it needs into memory and closes the file again (the two
// relation tables are read on two threads of its own, each through a connection of its own, while
// the calling thread reads the words); afterwards the graph is immutable. Queries (`get`, `find`,
// `find_english`, `by_english`, `search_in`, `search_zh`, `random`) and the relation map
// (`map_in`) only read it, so any number of threads may call them at the same time without a
// lock. Results are copies (`Concept`, `IdeaNode`, `IdeaMap`) owned by the caller, except the ids
// of `find` and `find_english`, which are views into the graph and live as long as it does.
//
// Node order: the concepts first, in id order, then the English-only nodes in word order; a node's
// index is its position, and `japanese_count` separates the two kinds.
#pragma once

#include <cstdint>
#include <filesystem>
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

// One stored node.
struct ConceptRow {
  std::string id, ja, reading, zh, en, pos;
  std::optional<std::string> jlpt, cefr, category;
  // Concepts: en trimmed of white space and lower-cased. English-only nodes: the word as stored.
  std::string en_key;
  std::vector<char32_t> ja_kanji;  // ideographs of ja (concepts only)
  std::vector<std::string> zh_words;  // the words of zh, `chinese_words_of` (concepts only)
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
int32_t jlpt_rank(const std::optional<std::string>& jlpt);
int32_t cefr_rank(const std::optional<std::string>& cefr);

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

// The graph. Its fields are the stored model, public for reading; nothing changes them after
// `from_connection` has built them (the engine holds the graph as `const`).
class IdeaGraph {
 public:
  // Opens the file read-only (never creates it), builds the graph and closes the file.
  static common::Result<IdeaGraph> load(const std::filesystem::path& path);
  // Builds the graph from an open connection; only reads.
  static common::Result<IdeaGraph> from_connection(common::sql::Database& db);

  // --- The stored model ---------------------------------------------------------------------
  // Concepts in id order, then English-only nodes in word order; a node's index is its position.
  std::vector<ConceptRow> nodes;
  // Every node's id to its index (a repeated id names the later node).
  StringMap<size_t> id_index;
  // Per node: Japanese links by ascending target, one per target.
  std::vector<std::vector<LinkEntry>> links;
  // Per node: English links in the order added, one per target.
  std::vector<std::vector<LinkEntry>> en_links;
  // Concepts only: each kanji of ja / each word of zh / the ja text → concept indices, ascending.
  std::unordered_map<char32_t, std::vector<NodeIndex>> kanji_index;
  StringMap<std::vector<NodeIndex>> zh_word_index;
  StringMap<std::vector<NodeIndex>> ja_index;
  // Every node's non-empty en_key → node indices, ascending.
  StringMap<std::vector<NodeIndex>> en_index;
  // The meta revision, empty when missing.
  std::string revision;
  // Nodes below this index are concepts; the rest are English-only nodes.
  size_t japanese_count = 0;

  // --- Lookups on the model -----------------------------------------------------------------
  // The index of the node with this id.
  std::optional<size_t> index_of(std::string_view id) const;
  // Index lists, empty when the key is not indexed.
  std::span<const NodeIndex> kanji_nodes(char32_t c) const;
  std::span<const NodeIndex> zh_word_nodes(std::string_view word) const;
  std::span<const NodeIndex> ja_nodes(std::string_view ja) const;
  std::span<const NodeIndex> en_nodes(std::string_view key) const;
  // A copy of the node's nine concept fields; `index` must be below nodes.size().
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
  // Builds the graph through `db`; with the path of its `file`, the relation tables are read on
  // threads of their own meanwhile.
  static common::Result<IdeaGraph> build(common::sql::Database& db, const std::filesystem::path* file);

  // Lower-cased ja, reading, zh and en of each node, computed once at load for `search_in`.
  struct Folded {
    std::string ja, reading, zh, en;
  };
  std::vector<Folded> folded_;
};

}  // namespace engine::graph
