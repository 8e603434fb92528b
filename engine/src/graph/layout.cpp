// Laying the word graph out in one block of bytes, and checking such a block before it is read.
#include "graph/layout.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "graph/fold.h"

namespace engine::graph::detail {

// Packs a Model into one contiguous block that can be stored and later used in place, without
// parsing. lay_out gathers texts in a TextPool and number lists in a vector, then a Block writes
// them as sections whose places the header records, and seal puts the checksum in last. The way
// back is Layout::adopt, which compares header and checksum, points spans at the sections and
// tests how they refer to one another, then takes the buffer over. Layout::read fetches such a
// block from a BlockSource and hands it to adopt. Records refer to each other by offset or index,
// so the block may lie at any aligned address.
static_assert(std::endian::native == std::endian::little, "the laid-out graph is little-endian");
// These sizes are part of the stored format: records are copied out as they lie in memory and read
// back by casting, so a changed field changes what a stored block means.
static_assert(sizeof(Text) == 4 && sizeof(NodeRecord) == 60 && sizeof(KeyRecord) == 12 && sizeof(CharRecord) == 12);
// Block::links writes a four-byte target and four bytes for the kind, which must match how adopt
// reads a LinkEntry back.
static_assert(sizeof(LinkEntry) == 8 && offsetof(LinkEntry, kind) == 4);
// The checksum field sits at a multiple of 8, so checksum_of meets it as exactly one whole word
// and can leave it out.
static_assert(sizeof(Header) == 40 + 8 * kSectionCount && offsetof(Header, checksum) == 8);
// No padding: every byte of the header is a field that lay_out sets.
static_assert(std::has_unique_object_representations_v<Header>);

namespace {

constexpr size_t kAlign = 8;

// Appends plain records to the block, each section starting on an 8-byte boundary.
class Block {
 public:
  // Keeps room for the header at the front, so section offsets count from the start of the block;
  // close fills it in.
  Block() { out_.resize(sizeof(Header)); }

  template <class T>
  void section(Section which, std::span<const T> records) {
    // start, append and finish go together in this order, since finish gets the size by
    // subtracting the offset that start noted.
    start(which);
    append(records.data(), records.size_bytes());
    finish(which);
  }
  // Links are written field by field, so the three bytes after the kind are always zero.
  void links(Section which, const std::vector<std::vector<LinkEntry>>& lists) {
    start(which);
    for (const auto& list : lists) {
      for (const LinkEntry& e : list) {
        append(&e.target, sizeof e.target);
        const uint8_t kind[4] = {static_cast<uint8_t>(e.kind), 0, 0, 0};
        append(kind, sizeof kind);
      }
    }
    finish(which);
  }

  // Ends the block and moves the bytes out, so a Block is used once. Only the section places come
  // from header_; the other fields are the caller's. Sealing comes last because the checksum
  // covers the header too, with its size and places.
  std::vector<std::byte> close(Header header) {
    std::copy_n(header_.sections, kSectionCount, header.sections);
    header.size = static_cast<uint32_t>(out_.size());
    std::memcpy(out_.data(), &header, sizeof header);
    seal(out_);
    return std::move(out_);
  }

 private:
  void start(Section which) {
    // Rounds up to the next multiple of 8 before the offset is noted: 13 bytes become (13 + 7) / 8
    // * 8 = 16. The filler is zero, so equal models give equal bytes, and it belongs to no
    // section's size.
    out_.resize((out_.size() + kAlign - 1) / kAlign * kAlign, std::byte{0});
    header_.sections[which].offset = static_cast<uint32_t>(out_.size());
  }
  void finish(Section which) {
    header_.sections[which].size = static_cast<uint32_t>(out_.size() - header_.sections[which].offset);
  }
  void append(const void* data, size_t size) {
    const auto* p = static_cast<const std::byte*>(data);
    out_.insert(out_.end(), p, p + size);
  }

  std::vector<std::byte> out_;
  // Only its sections are used, filled in as each section is written.
  Header header_;
};

// The texts: `append` writes one where the pool ends, `add` each distinct text once.
class TextPool {
 public:
  // Writes the size as LEB128, seven bits a byte with the low ones first, then the bytes
  // themselves. A size of 300 becomes 0xAC 0x02: 300 & 0x7F is 0x2C, marked with 0x80 because 300
  // >> 7 = 2 is still to come. The returned offset is that of the size, not of the first
  // character.
  Text append(std::string_view s) {
    const auto offset = static_cast<uint32_t>(text_.size());
    uint32_t size = static_cast<uint32_t>(s.size());
    // The loop runs at least once, so an empty text still takes one zero byte and has an offset of
    // its own.
    do {
      const auto low = static_cast<uint8_t>(size & 0x7F);
      size >>= 7;
      text_.push_back(static_cast<char>(size ? low | 0x80 : low));
    } while (size);
    text_.append(s);
    return {offset};
  }
  // Finds only texts that came through add. One written by append is not in offsets_, so adding
  // the same string later stores it a second time.
  Text add(std::string_view s) {
    auto it = offsets_.find(s);
    if (it != offsets_.end()) return {it->second};
    const Text t = append(s);
    offsets_.emplace(std::string(s), t.offset);
    return t;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  StringMap<uint32_t> offsets_;
};

// Appends a list to the pool and gives its start.
uint32_t append_list(std::vector<uint32_t>& lists, const std::vector<uint32_t>& list) {
  const auto start = static_cast<uint32_t>(lists.size());
  lists.insert(lists.end(), list.begin(), list.end());
  return start;
}

// Makes one record per key in the map's order, which becomes the order adopt insists on. Each
// record points at its list by start and count, in elements: with five numbers already in the
// pool, a list {2, 7} gets start 5 and count 2.
template <class Key>
std::vector<KeyRecord> key_records(const std::map<Key, std::vector<uint32_t>>& index, TextPool& texts,
                                   std::vector<uint32_t>& lists) {
  std::vector<KeyRecord> out;
  out.reserve(index.size());
  for (const auto& [key, list] : index)
    out.push_back({texts.add(key), append_list(lists, list), static_cast<uint32_t>(list.size())});
  return out;
}

// Running totals with one more entry than there are lists, so list i spans starts[i] to starts[i +
// 1]. Sizes 2, 0, 3 give {0, 2, 2, 5}; no lists at all give {0}.
template <class T>
std::vector<uint32_t> starts_of(const std::vector<std::vector<T>>& lists) {
  std::vector<uint32_t> starts{0};
  for (const auto& list : lists) starts.push_back(starts.back() + static_cast<uint32_t>(list.size()));
  return starts;
}

}  // namespace

// Expects the concepts to be the first japanese_count nodes, and links and en_links to hold one
// list per node, as adopt demands. The steps depend on each other: search texts open the pool, the
// indexes fix the numbers of the Chinese words, and the node records then refer to both.
std::vector<std::byte> lay_out(const Model& m) {
  const size_t n = m.nodes.size();
  TextPool texts;
  Header header;
  header.node_count = static_cast<uint32_t>(n);
  header.japanese_count = static_cast<uint32_t>(m.japanese_count);

  // The search texts first, node by node; a field that lower-casing leaves alone is kept there once.
  struct Searched {
    // An offset of UINT32_MAX means that folding changed the field, so the node needs its original
    // text stored elsewhere.
    Text ja, reading, zh, en;
  };
  std::vector<Searched> searched(n);
  for (size_t i = 0; i < n; ++i) {
    const ModelRow& row = m.nodes[i];
    auto folded = [&](const std::string& field) {
      const std::string f = fold(field);
      // Uses append rather than add, because adopt walks these texts one after another: a repeated
      // text must be written again or the sequence of four a node would break.
      const Text t = texts.append(f);
      return f == field ? t : Text{UINT32_MAX};
    };
    // Braced initialisers are evaluated left to right, so the texts enter the pool as ja, reading,
    // zh, en. Turning this into a function call's arguments would lose that guarantee.
    searched[i] = {folded(row.ja), folded(row.reading), folded(row.zh), folded(row.en)};
  }
  // Taken before the first add, so that it marks the end of the search texts and nothing else
  // falls inside them.
  header.search_size = static_cast<uint32_t>(texts.text().size());
  header.revision = texts.add(m.revision);
  // Reuses the search text when it equals the field, and otherwise stores the original spelling
  // once for all nodes that share it.
  auto text_of = [&](Text searched_text, const std::string& field) {
    return searched_text.offset != UINT32_MAX ? searched_text : texts.add(field);
  };

  // The indexes, in byte order of their keys.
  std::map<std::string_view, std::vector<uint32_t>> ja, en, zh;
  std::map<char32_t, std::vector<uint32_t>> kanji;
  // Visiting nodes by rising index makes every list ascend. adopt wants them strictly ascending,
  // so a node must not name the same kanji or Chinese word twice.
  for (size_t i = 0; i < n; ++i) {
    const ModelRow& node = m.nodes[i];
    const auto index = static_cast<uint32_t>(i);
    // English keys are taken from all nodes that have one, while the other three indexes cover
    // concepts only; adopt applies the same limits.
    if (!node.en_key.empty()) en[node.en_key].push_back(index);
    if (i < m.japanese_count) {
      for (char32_t c : node.ja_kanji) kanji[c].push_back(index);
      for (const std::string& w : node.zh_words) zh[w].push_back(index);
      ja[node.ja].push_back(index);
    }
  }
  // One pool for three kinds of number: node indices for the indexes, and further down the code
  // points and Chinese word numbers of each node.
  std::vector<uint32_t> lists;
  const std::vector<KeyRecord> ja_keys = key_records(ja, texts, lists);
  const std::vector<KeyRecord> en_keys = key_records(en, texts, lists);
  const std::vector<KeyRecord> zh_keys = key_records(zh, texts, lists);
  std::vector<CharRecord> kanji_keys;
  for (const auto& [c, list] : kanji)
    kanji_keys.push_back({static_cast<uint32_t>(c), append_list(lists, list), static_cast<uint32_t>(list.size())});
  std::map<std::string_view, uint32_t> zh_number;
  // The map's size before each insertion serves as the number: 0, 1, 2 and so on. It equals the
  // word's position in zh_keys because both loops walk the same map.
  for (const auto& [word, list] : zh) zh_number.emplace(word, static_cast<uint32_t>(zh_number.size()));

  // The nodes.
  std::vector<NodeRecord> nodes(n);
  for (size_t i = 0; i < n; ++i) {
    const ModelRow& row = m.nodes[i];
    NodeRecord& r = nodes[i];
    r.id = texts.add(row.id);
    r.ja = text_of(searched[i].ja, row.ja);
    r.reading = text_of(searched[i].reading, row.reading);
    r.zh = text_of(searched[i].zh, row.zh);
    r.en = text_of(searched[i].en, row.en);
    r.pos = texts.add(row.pos);
    // The text and its flag are set together, so an empty value can be told from a missing one.
    if (row.jlpt) r.jlpt = texts.add(*row.jlpt), r.flags |= kHasJlpt;
    if (row.cefr) r.cefr = texts.add(*row.cefr), r.flags |= kHasCefr;
    if (row.category) r.category = texts.add(*row.category), r.flags |= kHasCategory;
    r.en_key = texts.add(row.en_key);
    r.kanji_start = static_cast<uint32_t>(lists.size());
    r.kanji_count = static_cast<uint32_t>(row.ja_kanji.size());
    for (char32_t c : row.ja_kanji) lists.push_back(static_cast<uint32_t>(c));
    r.zh_words_start = static_cast<uint32_t>(lists.size());
    r.zh_words_count = static_cast<uint32_t>(row.zh_words.size());
    // Stores the word's position among the Chinese keys instead of its text. at throws if no
    // concept has the word, so a node past the concepts may only use words that some concept also
    // lists.
    for (const std::string& w : row.zh_words) lists.push_back(zh_number.at(w));
  }

  // Ids in byte order; of nodes sharing an id the later one names it.
  std::vector<uint32_t> by_id(n);
  std::iota(by_id.begin(), by_id.end(), 0u);
  // The sort has to be stable: nodes with equal ids stay in index order, which lets the next loop
  // keep the last of each run. Ids b, a, b sort to nodes {1, 0, 2}, and id_order becomes {1, 2}.
  std::stable_sort(by_id.begin(), by_id.end(), [&](uint32_t a, uint32_t b) { return m.nodes[a].id < m.nodes[b].id; });
  std::vector<uint32_t> id_order;
  for (size_t k = 0; k < by_id.size(); ++k)
    if (k + 1 == by_id.size() || m.nodes[by_id[k + 1]].id != m.nodes[by_id[k]].id) id_order.push_back(by_id[k]);

  Block block;
  block.section(kTextSection, std::span<const char>(texts.text()));
  block.section(kNodes, std::span<const NodeRecord>(nodes));
  // The temporary vector lives until the end of the statement, and section has copied its bytes by
  // then.
  block.section(kLinkStarts, std::span<const uint32_t>(starts_of(m.links)));
  block.links(kLinks, m.links);
  block.section(kEnLinkStarts, std::span<const uint32_t>(starts_of(m.en_links)));
  block.links(kEnLinks, m.en_links);
  block.section(kIdOrder, std::span<const uint32_t>(id_order));
  block.section(kJaKeys, std::span<const KeyRecord>(ja_keys));
  block.section(kEnKeys, std::span<const KeyRecord>(en_keys));
  block.section(kZhWordKeys, std::span<const KeyRecord>(zh_keys));
  block.section(kKanjiKeys, std::span<const CharRecord>(kanji_keys));
  {
    // Without partners both sections stay empty, which adopt tells apart from a table whose lists
    // are all empty: that one still has its starts.
    std::vector<uint32_t> starts, partners;
    if (m.kanji_partners) {
      starts = starts_of(*m.kanji_partners);
      for (const auto& list : *m.kanji_partners) partners.insert(partners.end(), list.begin(), list.end());
    }
    block.section(kKanjiPartnerStarts, std::span<const uint32_t>(starts));
    block.section(kKanjiPartners, std::span<const uint32_t>(partners));
  }
  block.section(kLists, std::span<const uint32_t>(lists));
  return block.close(header);
}

// ---- Checking ---------------------------------------------------------------------------------

namespace {

// One step of the checksum: one-to-one in the word for a given sum, and in the sum for a given
// word (a xor, a multiplication by an odd number, a rotation, another such multiplication).
uint64_t mix(uint64_t sum, uint64_t word) {
  // The arithmetic is unsigned and wraps modulo 2^64, which is what makes multiplying by an odd
  // number reversible.
  return std::rotl((sum ^ word) * 0x9E3779B97F4A7C15u, 29) * 0xC2B2AE3D27D4EB4Fu;
}

}  // namespace

// Reads the block as 8-byte words, the last one filled up with zeros, and counts the checksum
// field as 0 so that the result is the same before and after sealing. Since mix is one-to-one both
// ways, a change confined to one other word always changes the sum.
uint64_t checksum_of(std::span<const std::byte> block) {
  constexpr size_t kOwn = offsetof(Header, checksum);
  // Starting from the size keeps blocks apart that differ only in zeros at the end, which the
  // filled-up last word would otherwise hide.
  uint64_t sum = block.size();
  size_t at = 0;
  for (; at + 8 <= block.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, block.data() + at, 8);
    sum = mix(sum, at == kOwn ? 0 : word);
  }
  if (at < block.size()) {
    uint64_t word = 0;
    std::memcpy(&word, block.data() + at, block.size() - at);
    sum = mix(sum, at == kOwn ? 0 : word);
  }
  return sum;
}

// Leaves a block too short for a header untouched and reports nothing.
void seal(std::span<std::byte> block) {
  if (block.size() < sizeof(Header)) return;
  const uint64_t sum = checksum_of(block);
  std::memcpy(block.data() + offsetof(Header, checksum), &sum, sizeof sum);
}

namespace {

std::unexpected<common::Error> bad(std::string_view what) { return common::fail(fmt::format("laid-out word graph: {}", what)); }

// The records of a section, once its place is known to lie inside the block.
template <class T>
common::Result<std::span<const T>> records(std::span<const std::byte> bytes, const Header& h, Section which,
                                           const char* name) {
  const Place p = h.sections[which];
  // The sum is taken in 64 bits: offset 0xFFFFFFF8 and size 16 would wrap to 8 in 32 bits and
  // pass. With the buffer itself aligned, which adopt tests earlier, an aligned offset makes the
  // cast below valid.
  if (uint64_t{p.offset} + p.size > bytes.size() || p.offset % kAlign != 0 || p.size % sizeof(T) != 0)
    return bad(fmt::format("its {} lie outside it", name));
  return std::span<const T>(reinterpret_cast<const T*>(bytes.data() + p.offset), p.size / sizeof(T));
}

// Whether the text's size is a whole LEB128 number inside the texts, and its bytes follow it there.
bool inside(Text t, std::span<const char> texts) {
  size_t at = t.offset;
  uint64_t size = 0;
  for (int shift = 0;; shift += 7) {
    // Five bytes, at shifts 0 to 28, are enough for a 32-bit size; a sixth is refused, so the
    // shift stays well within 64 bits.
    if (at >= texts.size() || shift > 28) return false;
    const auto b = static_cast<uint8_t>(texts[at++]);
    size |= uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
  }
  // Compared with what is left rather than added to the position; at cannot have passed the end
  // here, so the subtraction does not wrap.
  return size <= texts.size() - at;
}

bool list_inside(uint32_t start, uint32_t count, size_t lists) { return uint64_t{start} + count <= lists; }

// What the header alone tells: a block of this format, version and shape, of the size it has.
common::Result<void> check_header(const Header& h, uint64_t size) {
  // The magic comes first, because the other fields mean nothing in a block of another kind.
  if (h.magic != kMagic) return bad("no header");
  if (h.version != kVersion) return bad(fmt::format("version {}, not {}", h.version, kVersion));
  if (h.section_count != kSectionCount) return bad(fmt::format("{} sections, not {}", h.section_count, kSectionCount));
  if (h.size != size) return bad(fmt::format("{} bytes, though its header states {}", size, h.size));
  return {};
}

}  // namespace

Bytes Bytes::copy_of(std::span<const std::byte> bytes) {
  Bytes out(bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.data.get());
  return out;
}

// Takes the buffer by value: on failure it is released with the call and only the error comes
// back. Later checks lean on earlier ones, so their order matters; a text, for instance, has to
// pass inside before l.text may decode it.
common::Result<Layout> Layout::adopt(Bytes block) {
  const std::span<const std::byte> bytes = block.view();
  if (bytes.size() < sizeof(Header)) return bad("shorter than its header");
  // The block comes from operator new, whose storage suits every record here.
  if (reinterpret_cast<uintptr_t>(bytes.data()) % kAlign != 0) return bad("not aligned");
  Layout l;
  const Header h = *reinterpret_cast<const Header*>(bytes.data());
  KV_TRYV(check_header(h, bytes.size()));
  // A match shows only that the bytes are as they were sealed, so the offsets and indices in them
  // are still tested below.
  if (checksum_of(bytes) != h.checksum) return bad("its checksum differs from its bytes");

  auto text = KV_TRY(records<char>(bytes, h, kTextSection, "texts"));
  l.nodes_ = KV_TRY(records<NodeRecord>(bytes, h, kNodes, "nodes"));
  l.link_starts_ = KV_TRY(records<uint32_t>(bytes, h, kLinkStarts, "link starts"));
  l.links_ = KV_TRY(records<LinkEntry>(bytes, h, kLinks, "links"));
  l.en_link_starts_ = KV_TRY(records<uint32_t>(bytes, h, kEnLinkStarts, "English link starts"));
  l.en_links_ = KV_TRY(records<LinkEntry>(bytes, h, kEnLinks, "English links"));
  l.id_order_ = KV_TRY(records<uint32_t>(bytes, h, kIdOrder, "ids"));
  l.ja_keys_ = KV_TRY(records<KeyRecord>(bytes, h, kJaKeys, "Japanese words"));
  l.en_keys_ = KV_TRY(records<KeyRecord>(bytes, h, kEnKeys, "English words"));
  l.zh_word_keys_ = KV_TRY(records<KeyRecord>(bytes, h, kZhWordKeys, "Chinese words"));
  l.kanji_keys_ = KV_TRY(records<CharRecord>(bytes, h, kKanjiKeys, "kanji"));
  l.kanji_partner_starts_ = KV_TRY(records<uint32_t>(bytes, h, kKanjiPartnerStarts, "kanji partner starts"));
  l.kanji_partners_ = KV_TRY(records<uint32_t>(bytes, h, kKanjiPartners, "kanji partners"));
  l.lists_ = KV_TRY(records<uint32_t>(bytes, h, kLists, "lists"));
  // Must be set before the first l.text call, which the walk over the search texts makes.
  l.text_ = text.data();
  const size_t n = l.nodes_.size();
  if (h.node_count != n) return bad("its node count differs from its nodes");
  if (h.japanese_count > n) return bad("more concepts than nodes");
  l.japanese_count_ = h.japanese_count;
  if (!inside(h.revision, text)) return bad("its revision lies outside its texts");
  // The search texts: four a node, one after another, filling their part of the texts exactly.
  {
    if (h.search_size > text.size()) return bad("its search texts lie outside its texts");
    // The walk is held to this part, so the last search text cannot run on into the texts behind
    // it.
    const std::span<const char> searched = text.first(h.search_size);
    Text at{0};
    for (size_t k = 0; k < 4 * n; ++k) {
      if (!inside(at, searched)) return bad("its search texts are broken");
      const std::string_view t = l.text(at);
      // The end of one text is the start of the next. For the bytes 2, 'a', 'b' at offset 0, the
      // view covers offsets 1 and 2, and the next text starts at 3.
      at.offset = static_cast<uint32_t>(t.data() + t.size() - text.data());
    }
    if (at.offset != h.search_size) return bad("its search texts are broken");
  }

  // Links: per node a range of its section, each to another node, of a known kind.
  for (auto [starts, links, name] : {std::tuple{l.link_starts_, l.links_, "links"},
                                     std::tuple{l.en_link_starts_, l.en_links_, "English links"}}) {
    // The count is compared first, so front and back are not called on an empty span.
    if (starts.size() != n + 1 || starts.front() != 0 || starts.back() != links.size())
      return bad(fmt::format("its {} do not match its nodes", name));
    for (size_t i = 0; i < n; ++i) {
      if (starts[i + 1] < starts[i]) return bad(fmt::format("its {} do not match its nodes", name));
      for (uint32_t k = starts[i]; k < starts[i + 1]; ++k) {
        const LinkEntry& e = links[k];
        if (e.target >= n || e.target == i || static_cast<uint8_t>(e.kind) > static_cast<uint8_t>(Link::related))
          return bad(fmt::format("a node's {} are broken", name));
      }
    }
  }

  // Kanji partners: none at all, or per concept a range of ascending other concepts.
  if (!l.kanji_partner_starts_.empty() || !l.kanji_partners_.empty()) {
    const auto& starts = l.kanji_partner_starts_;
    const auto& partners = l.kanji_partners_;
    const size_t concepts = l.japanese_count_;
    if (starts.size() != concepts + 1 || starts.front() != 0 || starts.back() != partners.size())
      return bad("its kanji partners do not match its concepts");
    for (size_t i = 0; i < concepts; ++i) {
      if (starts[i + 1] < starts[i]) return bad("its kanji partners do not match its concepts");
      for (uint32_t k = starts[i]; k < starts[i + 1]; ++k)
        if (partners[k] >= concepts || partners[k] == i || (k > starts[i] && partners[k] <= partners[k - 1]))
          return bad("a concept's kanji partners are broken");
    }
  }

  // Nodes: texts inside the texts, lists inside the lists, Chinese words among the keys.
  for (const NodeRecord& r : l.nodes_) {
    // All ten are tested whatever the flags say, so a field without its flag must still point at a
    // whole text.
    for (Text t : {r.id, r.ja, r.reading, r.zh, r.en, r.pos, r.jlpt, r.cefr, r.category, r.en_key})
      if (!inside(t, text)) return bad("a node's text lies outside its texts");
    if (r.flags & ~uint32_t{kHasJlpt | kHasCefr | kHasCategory}) return bad("a node has unknown flags");
    if (!list_inside(r.kanji_start, r.kanji_count, l.lists_.size()) ||
        !list_inside(r.zh_words_start, r.zh_words_count, l.lists_.size()))
      return bad("a node's lists lie outside its lists");
    // Needs the range test above, since subspan requires its range to lie inside. The kanji list
    // gets no such loop, as it holds code points and not indices.
    for (uint32_t w : l.lists_.subspan(r.zh_words_start, r.zh_words_count))
      if (w >= l.zh_word_keys_.size()) return bad("a node names an unknown Chinese word");
  }

  // Ids: every node index once at most, in strictly ascending order of the ids.
  for (size_t k = 0; k < l.id_order_.size(); ++k) {
    // Comes before the comparison, which uses the entry as an index into nodes_. The list may be
    // shorter than the nodes, because nodes sharing an id have one entry.
    if (l.id_order_[k] >= n) return bad("an id names no node");
    if (k > 0 && !(l.text(l.nodes_[l.id_order_[k - 1]].id) < l.text(l.nodes_[l.id_order_[k]].id)))
      return bad("its ids are out of order");
  }

  // Keys: strictly ascending, each with a non-empty list of ascending node indices below `limit`.
  auto check_list = [&](uint32_t start, uint32_t count, size_t limit) {
    // lay_out makes a key only when a node is filed under it, so an empty list means a broken
    // index.
    if (count == 0 || !list_inside(start, count, l.lists_.size())) return false;
    auto list = l.lists_.subspan(start, count);
    for (size_t k = 0; k < list.size(); ++k)
      if (list[k] >= limit || (k > 0 && list[k] <= list[k - 1])) return false;
    return true;
  };
  for (auto [keys, limit, name] : {std::tuple{l.ja_keys_, l.japanese_count_, "Japanese words"},
                                   std::tuple{l.en_keys_, n, "English words"},
                                   std::tuple{l.zh_word_keys_, l.japanese_count_, "Chinese words"}}) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const KeyRecord& key = keys[k];
      // The key's text is tested before it is compared; the one before it passed the same test a
      // round earlier.
      if (!inside(key.key, text) || !check_list(key.start, key.count, limit) ||
          (k > 0 && !(l.text(keys[k - 1].key) < l.text(key.key))))
        return bad(fmt::format("its index of {} is broken", name));
    }
  }
  for (size_t k = 0; k < l.kanji_keys_.size(); ++k) {
    const CharRecord& key = l.kanji_keys_[k];
    // Kanji are ordered by code point as plain numbers, the order in which lay_out's map yields
    // them.
    if (!check_list(key.start, key.count, l.japanese_count_) || (k > 0 && l.kanji_keys_[k - 1].code >= key.code))
      return bad("its index of kanji is broken");
  }

  l.bytes_ = std::move(block);  // the buffer, and so every view into it, stays where it is
  return l;
}

common::Result<Layout> Layout::read(BlockSource& source) {
  const uint64_t size = source.size();
  if (size < sizeof(Header)) return bad("shorter than its header");
  Header h;
  KV_TRYV(source.read(std::as_writable_bytes(std::span(&h, 1)), 0));
  // Checked before the allocation, so memory is taken only once the header agrees with the size of
  // the source.
  KV_TRYV(check_header(h, size));
  Bytes block(size);
  std::memcpy(block.data.get(), &h, sizeof h);
  // Reads only what follows the header, which is already in place. adopt then checks the whole
  // block, header included.
  KV_TRYV(source.read(std::span(block.data.get() + sizeof h, size - sizeof h), sizeof h));
  return adopt(std::move(block));
}

const Layout& Layout::empty() {
  // Built on the first call and kept until the program ends. The result is dereferenced without a
  // test, so a block made from an empty Model must keep passing adopt; its link starts, for
  // example, are {0}, the n + 1 = 1 entries expected.
  static const Layout layout = std::move(*adopt(Bytes::copy_of(lay_out(Model{}))));
  return layout;
}

}  // namespace engine::graph::detail
