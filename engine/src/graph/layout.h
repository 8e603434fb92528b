// The laid-out word graph: everything the loader computes from idea.db's tables (nodes, links,
// indexes, the lower-cased search fields) in one flat block of bytes that the queries read in place.
//
// The resources build stores the block in idea.db itself (table `graph_layout`, see
// `store_layout`), so an engine that opens the file reads it as it is, on first use, instead of
// building the graph again; a graph built from the tables (a file without the block, the tests'
// fixtures) is laid out the same way, so every query reads one form.
//
// Format (version kVersion), little-endian, every section aligned to 8 bytes:
//   Header         magic, version, the block's checksum and size, the number of sections, node
//                  and concept counts, the revision, the sections' places
//   text           texts, each its size in bytes (LEB128: seven bits a byte, the lowest first, the
//                  high bit set on every byte but the last), then its bytes; a `Text` is the
//                  offset of its size. First the search texts: for every node in node order its
//                  ja, reading, zh and en lower-cased (`fold`), one after another, so the text
//                  search reads one stream; then every other text once.
//   nodes          one `NodeRecord` per node, in node order
//   link starts    node count + 1 offsets into `links`; node i's links are [start i, start i+1)
//   links          `LinkEntry` (target, kind, three zero bytes), by node, by ascending target
//   en link starts, en links: the same for the English links, in the order they were added
//   id order       the node indices sorted by id (byte order); of nodes sharing an id only the last
//   ja keys, en keys, zh word keys: `KeyRecord` (key, start and count of its list in `lists`),
//                  sorted by key (byte order)
//   kanji keys     `CharRecord` (code point, start and count of its list), sorted by code point
//   kanji partner starts, kanji partners: for every concept, the concepts that share a kanji with
//                  it in a related meaning (the file's table kanji_relations), ascending; both
//                  sections empty when the file has no such table
//   lists          32-bit numbers: the index lists of the keys (ascending node indices), each
//                  node's kanji (code points) and each node's Chinese words (zh word key numbers)
// `Layout::adopt` checks all of it before anything reads it: the header first, then the checksum
// of the whole block (any changed byte refuses it), then every reference lies inside the block,
// every node index is below the node count, lists are not empty and keys are sorted. A block kept
// in a file is read by `read_layout`, which reads and checks the header alone before it reads (or
// allocates) the size the header states.
//
// kVersion names the shape: any change to what `lay_out` writes for the same model (a record, a
// section, the order of texts, the checksum) takes a new version, so that an engine never reads a
// block of another shape as its own. The layout test keeps every version's bytes of a fixed small
// graph and fails when the bytes change under a version that named others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "engine/graph/idea_graph.h"

namespace engine::graph::detail {

inline constexpr uint32_t kMagic = 0x4C47564B;  // "KVGL"
inline constexpr uint32_t kVersion = 3;

struct Text {
  uint32_t offset = 0;
};

// Presence bits of a node's optional texts.
enum NodeFlag : uint32_t { kHasJlpt = 1, kHasCefr = 2, kHasCategory = 4 };

struct NodeRecord {
  Text id, ja, reading, zh, en, pos, jlpt, cefr, category, en_key;
  uint32_t kanji_start = 0, kanji_count = 0;        // code points in `lists`
  uint32_t zh_words_start = 0, zh_words_count = 0;  // zh word key numbers in `lists`
  uint32_t flags = 0;                               // NodeFlag bits
};

struct KeyRecord {
  Text key;
  uint32_t start = 0, count = 0;
};

struct CharRecord {
  uint32_t code = 0, start = 0, count = 0;
};

enum Section : uint32_t {
  kTextSection,
  kNodes,
  kLinkStarts,
  kLinks,
  kEnLinkStarts,
  kEnLinks,
  kIdOrder,
  kJaKeys,
  kEnKeys,
  kZhWordKeys,
  kKanjiKeys,
  kKanjiPartnerStarts,
  kKanjiPartners,
  kLists,
  kSectionCount
};

struct Place {
  uint32_t offset = 0, size = 0;  // in bytes
};

struct Header {
  uint32_t magic = kMagic, version = kVersion;
  uint64_t checksum = 0;  // `checksum_of` the block
  uint32_t size = 0;      // of the whole block, in bytes
  uint32_t section_count = kSectionCount;
  uint32_t node_count = 0, japanese_count = 0;
  Text revision;
  uint32_t search_size = 0;  // the bytes of the search texts at the start of the text section
  Place sections[kSectionCount];
};

// The graph as the loader builds it from the tables, before it is laid out.
struct ModelRow {
  std::string id, ja, reading, zh, en, pos;
  std::optional<std::string> jlpt, cefr, category;
  std::string en_key;               // concepts: en trimmed and lower-cased; English-only: the word
  std::vector<char32_t> ja_kanji;   // ideographs of ja (concepts only)
  std::vector<std::string> zh_words;  // `chinese_words_of` zh (concepts only)
};

struct Model {
  std::vector<ModelRow> nodes;  // concepts by id, then English-only nodes by word
  std::vector<std::vector<LinkEntry>> links, en_links;  // one list per node
  // Per concept, the concepts that share a kanji with it in a related meaning, ascending; none
  // (not even empty lists) when the file does not say.
  std::optional<std::vector<std::vector<NodeIndex>>> kanji_partners;
  std::string revision;
  size_t japanese_count = 0;
};

// A block of bytes in storage of its own, left uninitialised until it is written: the block is
// read from the file straight into it.
struct Bytes {
  std::unique_ptr<std::byte[]> data;
  size_t size = 0;

  explicit Bytes(size_t n = 0) : data(new std::byte[n]), size(n) {}
  static Bytes copy_of(std::span<const std::byte> bytes);
  std::span<const std::byte> view() const { return {data.get(), size}; }
};

// The laid-out bytes of a model. The same model always gives the same bytes.
std::vector<std::byte> lay_out(const Model& model);

// The checksum of a block: its bytes as 64-bit words (the last filled up with zeros), the header's
// checksum taken as zero, each word mixed into the sum by a step that is one-to-one in the word and
// in the sum before it, so two blocks of one size that differ in a single word never sum alike.
uint64_t checksum_of(std::span<const std::byte> block);
// Writes the block's checksum into its header.
void seal(std::span<std::byte> block);

// A checked block of laid-out bytes and typed views into it.
class Layout {
 public:
  // Takes the bytes after checking them; an error names what is wrong.
  static common::Result<Layout> adopt(Bytes bytes);
  // Reads the block a source holds: its header first, checked, then the rest of the size it
  // states (the source's size must be that), then `adopt`.
  static common::Result<Layout> read(BlockSource& source);
  // The layout of a graph without nodes.
  static const Layout& empty();

  Layout(Layout&&) = default;
  Layout& operator=(Layout&&) = default;
  Layout(const Layout&) = delete;  // the views point into the bytes
  Layout& operator=(const Layout&) = delete;

  size_t node_count() const { return nodes_.size(); }
  size_t japanese_count() const { return japanese_count_; }
  std::string_view revision() const { return text(header().revision); }

  std::string_view text(Text t) const {
    const auto* p = reinterpret_cast<const uint8_t*>(text_) + t.offset;
    uint32_t size = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = *p++;
      size |= uint32_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) break;
    }
    return std::string_view(reinterpret_cast<const char*>(p), size);
  }
  std::optional<std::string_view> text_if(const NodeRecord& n, Text t, NodeFlag flag) const {
    if (!(n.flags & flag)) return std::nullopt;
    return text(t);
  }
  const NodeRecord& node(size_t i) const { return nodes_[i]; }
  std::span<const LinkEntry> links(size_t i) const { return links_.subspan(link_starts_[i], link_starts_[i + 1] - link_starts_[i]); }
  std::span<const LinkEntry> en_links(size_t i) const {
    return en_links_.subspan(en_link_starts_[i], en_link_starts_[i + 1] - en_link_starts_[i]);
  }
  std::span<const uint32_t> id_order() const { return id_order_; }
  std::span<const KeyRecord> ja_keys() const { return ja_keys_; }
  std::span<const KeyRecord> en_keys() const { return en_keys_; }
  std::span<const KeyRecord> zh_word_keys() const { return zh_word_keys_; }
  std::span<const CharRecord> kanji_keys() const { return kanji_keys_; }
  // Whether the block says which concepts share a kanji in a related meaning, and those of node i.
  bool has_kanji_partners() const { return !kanji_partner_starts_.empty(); }
  std::span<const uint32_t> kanji_partners(size_t i) const {
    if (!has_kanji_partners() || i >= japanese_count_) return {};
    return kanji_partners_.subspan(kanji_partner_starts_[i], kanji_partner_starts_[i + 1] - kanji_partner_starts_[i]);
  }
  std::span<const uint32_t> list(uint32_t start, uint32_t count) const { return lists_.subspan(start, count); }

  // The search texts of the nodes, read in node order.
  class SearchTexts {
   public:
    // The lower-cased ja, reading, zh and en of the next node.
    std::array<std::string_view, 4> next() {
      std::array<std::string_view, 4> out;
      for (auto& text : out) {
        text = layout_->text(Text{at_});
        at_ = static_cast<uint32_t>(text.data() + text.size() - layout_->text_);
      }
      return out;
    }

   private:
    friend class Layout;
    explicit SearchTexts(const Layout& layout) : layout_(&layout) {}
    const Layout* layout_;
    uint32_t at_ = 0;
  };
  SearchTexts search_texts() const { return SearchTexts(*this); }

  std::span<const std::byte> bytes() const { return bytes_.view(); }

 private:
  Layout() = default;
  const Header& header() const { return *reinterpret_cast<const Header*>(bytes_.data.get()); }

  Bytes bytes_;
  size_t japanese_count_ = 0;
  const char* text_ = nullptr;
  std::span<const NodeRecord> nodes_;
  std::span<const uint32_t> link_starts_, en_link_starts_, id_order_, lists_, kanji_partner_starts_, kanji_partners_;
  std::span<const LinkEntry> links_, en_links_;
  std::span<const KeyRecord> ja_keys_, en_keys_, zh_word_keys_;
  std::span<const CharRecord> kanji_keys_;
};

}  // namespace engine::graph::detail
