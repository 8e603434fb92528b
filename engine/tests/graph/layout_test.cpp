// The laid-out word graph: kept in the file, read on first use, answering as the tables do, and
// refused whole when its bytes are broken.
#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "idea_fixture.h"
#include "support/yomitan_fixture.h"
#include "synthetic_graph.h"

namespace graph_test {
namespace {

namespace fs = std::filesystem;
using engine::graph::IdeaMap;
using engine::graph::LinkEntry;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of the database in `file`.
void save(Database& db, const fs::path& file) {
  auto r = db.exec(fmt::format("VACUUM INTO '{}'", file.string()));
  ASSERT_TRUE(r) << common::error_text(r.error());
}

void change(const fs::path& file, const std::string& sql) {
  auto db = Database::open(file.string());
  ASSERT_TRUE(db);
  auto r = (*db)->exec(sql);
  ASSERT_TRUE(r) << common::error_text(r.error()) << "\n" << sql;
}

template <class T>
std::vector<T> list(std::span<const T> s) {
  return {s.begin(), s.end()};
}

// A map as one line: its centre, each ring's nodes with why and via, and `more`.
std::string describe(const std::optional<IdeaMap>& map) {
  if (!map) return "none";
  std::string out = map->center.id;
  for (const auto& ring : map->rings) {
    out += " |";
    for (const auto& n : ring)
      out += fmt::format(" {}:{}:{}", n.id, engine::graph::why_name(n.why), n.via.value_or("-"));
  }
  return out + fmt::format(" +{}", map->more);
}

// Everything two graphs hold and answer, compared: every node with its keys, links and index
// entries, and the queries around every `step`-th node.
void expect_same(const IdeaGraph& a, const IdeaGraph& b, size_t step) {
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.japanese_count(), b.japanese_count());
  EXPECT_EQ(a.revision(), b.revision());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    const auto x = a.node(i), y = b.node(i);
    ASSERT_EQ(a.concept_at(i), b.concept_at(i));
    EXPECT_EQ(x.en_key(), y.en_key());
    EXPECT_EQ(x.ja_kanji(), y.ja_kanji());
    EXPECT_EQ(x.zh_words(), y.zh_words());
    EXPECT_EQ(list(a.links(i)), list(b.links(i)));
    EXPECT_EQ(list(a.en_links(i)), list(b.en_links(i)));
    EXPECT_EQ(a.index_of(x.id()), b.index_of(x.id()));
    EXPECT_EQ(list(a.ja_nodes(x.ja())), list(b.ja_nodes(x.ja())));
    EXPECT_EQ(list(a.en_nodes(x.en_key())), list(b.en_nodes(x.en_key())));
    for (char32_t k : x.ja_kanji()) EXPECT_EQ(list(a.kanji_nodes(k)), list(b.kanji_nodes(k)));
    for (std::string_view w : x.zh_words()) EXPECT_EQ(list(a.zh_word_nodes(w)), list(b.zh_word_nodes(w)));
    ASSERT_EQ(a.kanji_partners(i).has_value(), b.kanji_partners(i).has_value());
    if (a.kanji_partners(i)) EXPECT_EQ(list(*a.kanji_partners(i)), list(*b.kanji_partners(i)));
    if (i % step != 0) continue;
    const std::string id(x.id()), ja(x.ja()), en(x.en()), zh(x.zh());
    for (bool english : {false, true}) {
      EXPECT_EQ(describe(a.map_in(id, english)), describe(b.map_in(id, english)));
      EXPECT_EQ(ids(a.search_in(ja.substr(0, 3), 20, english)), ids(b.search_in(ja.substr(0, 3), 20, english)));
      EXPECT_EQ(ids(a.search_in(en, 20, english)), ids(b.search_in(en, 20, english)));
    }
    EXPECT_EQ(a.find(ja, x.reading()), b.find(ja, y.reading()));
    EXPECT_EQ(a.find_english(en), b.find_english(en));
    EXPECT_EQ(ids(a.by_english(en, 8)), ids(b.by_english(en, 8)));
    EXPECT_EQ(ids(a.search_zh(zh.substr(0, 3), 12)), ids(b.search_zh(zh.substr(0, 3), 12)));
    EXPECT_EQ(a.random_with(i * 7919), b.random_with(i * 7919));
  }
}

TEST(IdeaLayout, AFileKeepsItsGraphLaidOutAndAnswersAsItsTables) {
  auto db = synthetic_idea_db({.concepts = 800, .english = 1200, .links_per_concept = 8, .en_links_per_word = 4});
  auto tables = IdeaGraph::from_connection(*db);
  ASSERT_TRUE(tables) << common::error_text(tables.error());
  kvtest::TempDir dir;
  const fs::path file = dir.path() / "idea.db";
  save(*db, file);

  auto size = IdeaGraph::store_layout(file);
  ASSERT_TRUE(size) << common::error_text(size.error());
  // The file keeps the bytes its tables give, and laying it out again gives the same file.
  {
    auto f = Database::open(file.string(), {.mode = common::sql::OpenMode::ReadOnly});
    ASSERT_TRUE(f);
    auto kept = IdeaGraph::stored_layout(**f);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ((*kept)->size(), *size);
    EXPECT_TRUE(**kept == *IdeaGraph::lay_out(*db));
  }
  // Another copy of the same tables gives the same file: the resources build is reproducible.
  const fs::path copy = dir.path() / "copy.db";
  save(*db, copy);
  ASSERT_TRUE(IdeaGraph::store_layout(copy));
  EXPECT_TRUE(file_bytes(copy) == file_bytes(file));
  // Laying a file out again replaces its block with the same one.
  ASSERT_TRUE(IdeaGraph::store_layout(file));
  {
    auto f = Database::open(file.string(), {.mode = common::sql::OpenMode::ReadOnly});
    ASSERT_TRUE(f);
    auto kept = IdeaGraph::stored_layout(**f);
    ASSERT_TRUE(kept && *kept);
    EXPECT_TRUE(**kept == *IdeaGraph::lay_out(*db));
    auto rows = (*f)->prepare("SELECT count(*) FROM graph_layout");
    ASSERT_TRUE(rows);
    auto has = rows->step();
    ASSERT_TRUE(has && *has);
    EXPECT_EQ(*rows->int64(0), 1);
  }

  // Without its tables the file answers all the same: only the block is read.
  change(file, "DROP TABLE concepts; DROP TABLE relations; DROP TABLE en_words; DROP TABLE en_relations;"
               "DROP TABLE meta; VACUUM");
  auto loaded = IdeaGraph::load(file);
  ASSERT_TRUE(loaded) << common::error_text(loaded.error());
  expect_same(*loaded, *tables, 29);
}

// Two concepts of one word, an English-only node, kanji, Chinese words, a category, links of both
// kinds and two words paired by a shared kanji: every section of a block holds something.
IdeaDb small_graph() {
  IdeaDb d;
  d.add({.id = "a", .ja = "上手", .reading = "じょうず", .zh = "擅長；高明（技術）", .en = "Skilful", .jlpt = "N4",
         .category = "skill"});
  d.add({.id = "b", .ja = "上手", .reading = "うわて", .zh = "高明", .en = "superior", .cefr = "B2"});
  d.add({.id = "c", .ja = "下手", .reading = "へた", .zh = "笨拙", .en = "clumsy", .category = "skill"});
  d.en_word("adept", "內行", "adj", "C1");
  d.relation("a", "antonym", "c");
  d.relation("a", "synonym", "b");
  d.en_relation("skilful", "synonym", "adept", "noun", "adj");
  d.exec("INSERT INTO meta VALUES ('revision', 'small')");
  d.exec("CREATE TABLE kanji_relations(a TEXT, b TEXT); INSERT INTO kanji_relations VALUES ('a', 'c')");
  return d;
}

TEST(IdeaLayout, TheBlockIsReadOnFirstUseOnceForAllThreads) {
  IdeaDb d = small_graph();
  kvtest::TempDir dir;
  const fs::path file = dir.path() / "idea.db";
  save(d.db(), file);
  ASSERT_TRUE(IdeaGraph::store_layout(file));
  const IdeaGraph tables = d.graph();

  auto g = IdeaGraph::load(file);
  ASSERT_TRUE(g) << common::error_text(g.error());
  // Known from the file's header before anything is read.
  EXPECT_EQ(g->stated_concepts(), 3u);
  EXPECT_EQ(g->revision(), "small");

  std::array<std::string, 8> maps;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < maps.size(); ++t)
    threads.emplace_back([&, t] { maps[t] = describe(g->map_in(t % 2 ? "a" : "c", t % 4 >= 2)); });
  for (auto& t : threads) t.join();
  for (size_t t = 0; t < maps.size(); ++t) EXPECT_EQ(maps[t], describe(tables.map_in(t % 2 ? "a" : "c", t % 4 >= 2))) << t;
  expect_same(*g, tables, 1);
}

// The block kept in the file replaced by other bytes.
void set_block(const fs::path& file, std::span<const std::byte> bytes) {
  auto db = Database::open(file.string());
  ASSERT_TRUE(db);
  auto s = (*db)->prepare("UPDATE graph_layout SET data = ?1");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->bind_all(common::sql::Blob{std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())}));
  ASSERT_TRUE(s->run());
}

std::vector<std::byte> kept_block(const fs::path& file) {
  auto db = Database::open(file.string(), {.mode = common::sql::OpenMode::ReadOnly});
  EXPECT_TRUE(db);
  if (!db) return {};
  auto kept = IdeaGraph::stored_layout(**db);
  EXPECT_TRUE(kept && *kept);
  return kept && *kept ? **kept : std::vector<std::byte>{};
}

// A block damaged or lost after the open is refused at first use, with a warning, and the graph is
// built from the same file's tables: the map, the search and random words answer as the tables do.
// Only a file that gives neither leaves a graph without nodes.
TEST(IdeaLayout, ABlockRefusedAtFirstUseIsBuiltFromTheTables) {
  enum Damage { kZeros, kCut, kFlippedText, kFlippedLast, kLonger, kDropped, kTablesToo, kRemoved };
  const struct {
    Damage damage;
    const char* why;  // in the warning
  } cases[] = {
      {kZeros, "laid-out word graph: no header"},
      {kCut, "laid-out word graph: "},
      {kFlippedText, "laid-out word graph: its checksum differs from its bytes"},
      {kFlippedLast, "laid-out word graph: its checksum differs from its bytes"},
      {kLonger, "laid-out word graph: "},
      {kDropped, "its laid-out graph is gone"},
      {kTablesToo, "no such table: concepts"},
      {kRemoved, "unable to open"},
  };
  for (const auto& [damage, why] : cases) {
    SCOPED_TRACE(damage);
    IdeaDb d = small_graph();
    const IdeaGraph tables = d.graph();
    kvtest::TempDir dir;
    const fs::path file = dir.path() / "idea.db";
    save(d.db(), file);
    ASSERT_TRUE(IdeaGraph::store_layout(file));
    auto g = IdeaGraph::load(file);
    ASSERT_TRUE(g) << common::error_text(g.error());

    std::vector<std::byte> block = kept_block(file);
    ASSERT_GT(block.size(), 400u);
    auto flip = [&](std::string_view inside) {
      // The first byte of the block's text "上手" (a Japanese word), or of the last link's target.
      auto at = inside.empty() ? block.size() - 1 : std::string_view(reinterpret_cast<const char*>(block.data()), block.size()).find(inside);
      ASSERT_NE(at, std::string_view::npos);
      block[at] ^= std::byte{0x01};
      set_block(file, block);
    };
    switch (damage) {
      case kZeros: change(file, "UPDATE graph_layout SET data = zeroblob(length(data))"); break;
      case kCut: change(file, "UPDATE graph_layout SET data = substr(data, 1, 100)"); break;
      case kFlippedText: flip("上手"); break;
      case kFlippedLast: flip(""); break;
      case kLonger: change(file, "UPDATE graph_layout SET data = data || zeroblob(8)"); break;
      case kDropped: change(file, "DROP TABLE graph_layout"); break;
      case kTablesToo: change(file, "UPDATE graph_layout SET data = zeroblob(length(data)); DROP TABLE concepts"); break;
      case kRemoved: fs::remove(file); break;
    }

    testing::internal::CaptureStderr();
    (void)g->size();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(file.string()), std::string::npos) << log;
    EXPECT_NE(log.find(why), std::string::npos) << log;

    testing::internal::CaptureStderr();
    if (damage == kTablesToo || damage == kRemoved) {
      EXPECT_NE(log.find(file.string() + " unavailable: "), std::string::npos) << log;
      EXPECT_FALSE(g->get("a"));
      EXPECT_FALSE(g->index_of("a"));
      EXPECT_FALSE(g->find("上手", "じょうず"));
      EXPECT_FALSE(g->find_english("skilful"));
      EXPECT_FALSE(g->map_in("a", true));
      EXPECT_FALSE(g->random());
      EXPECT_TRUE(g->search_in("上", 10, false).empty());
      EXPECT_TRUE(g->search_zh("高明", 10).empty());
      EXPECT_TRUE(g->kanji_nodes(U'上').empty());
      EXPECT_EQ(g->size(), 0u);
      EXPECT_EQ(g->japanese_count(), 0u);
    } else {
      EXPECT_NE(log.find("the word graph is built from its tables"), std::string::npos) << log;
      EXPECT_EQ(log.find("unavailable"), std::string::npos) << log;
      ASSERT_TRUE(g->map_in("a", false));
      expect_same(*g, tables, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the warning comes once
    EXPECT_EQ(g->stated_concepts(), 3u);
  }
}

TEST(IdeaLayout, ABlockOfAnotherVersionOrABrokenRowIsBuiltFromTheTables) {
  IdeaDb d = small_graph();
  const IdeaGraph tables = d.graph();
  kvtest::TempDir dir;
  const fs::path file = dir.path() / "idea.db";
  save(d.db(), file);
  ASSERT_TRUE(IdeaGraph::store_layout(file));

  change(file, "UPDATE graph_layout SET version = version + 1");
  auto other = IdeaGraph::load(file);
  ASSERT_TRUE(other) << common::error_text(other.error());
  expect_same(*other, tables, 1);
  int64_t version = 0;
  {
    auto f = Database::open(file.string());
    ASSERT_TRUE(f);
    auto kept = IdeaGraph::stored_layout(**f);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(*kept);
    auto s = (*f)->prepare("SELECT version - 1 FROM graph_layout");
    ASSERT_TRUE(s && *s->step());
    version = *s->int64(0);
  }

  for (const char* broken : {"UPDATE graph_layout SET version = {}, nodes = -1",
                             "UPDATE graph_layout SET version = {}, nodes = 2, concepts = 3",
                             "UPDATE graph_layout SET version = {}, nodes = 4, revision = x'72'"}) {
    const std::string sql = fmt::format(fmt::runtime(broken), version);
    SCOPED_TRACE(sql);
    change(file, sql);
    testing::internal::CaptureStderr();
    auto g = IdeaGraph::load(file);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(g) << common::error_text(g.error());
    EXPECT_NE(log.find("graph_layout"), std::string::npos) << log;
    EXPECT_NE(log.find("the word graph is built from its tables"), std::string::npos) << log;
    expect_same(*g, tables, 1);
  }
}

// A block source over bytes that counts what is read of it.
class CountingSource final : public engine::graph::BlockSource {
 public:
  explicit CountingSource(std::vector<std::byte> bytes, uint64_t size = 0)
      : bytes_(std::move(bytes)), size_(size ? size : bytes_.size()) {}
  uint64_t size() const override { return size_; }
  common::Result<void> read(std::span<std::byte> into, uint64_t offset) override {
    EXPECT_LE(offset + into.size(), size_);
    read_ += into.size();
    // Past the bytes held, the block reads as zeros.
    for (size_t k = 0; k < into.size(); ++k) into[k] = offset + k < bytes_.size() ? bytes_[offset + k] : std::byte{0};
    return {};
  }
  uint64_t bytes_read() const { return read_; }

 private:
  std::vector<std::byte> bytes_;
  uint64_t size_;
  uint64_t read_ = 0;
};

// The header is read and checked before anything else: a block of 64 MB of zeros, or one longer
// or shorter than its header states, costs the header's bytes; a sound block is read once.
TEST(IdeaLayout, TheHeaderIsReadFirstAndBoundsTheRead) {
  IdeaDb d = small_graph();
  auto bytes = IdeaGraph::lay_out(d.db());
  ASSERT_TRUE(bytes) << common::error_text(bytes.error());
  constexpr uint64_t kHeaderAtMost = 512;
  const struct {
    const char* name;
    std::vector<std::byte> bytes;
    uint64_t size;
    const char* error;  // empty: read whole
  } cases[] = {
      {"zeros", {}, 64u << 20, "laid-out word graph: no header"},
      {"longer", *bytes, 64u << 20, "laid-out word graph: 67108864 bytes, though its header states"},
      {"shorter", *bytes, bytes->size() - 8, "though its header states"},
      {"short of a header", *bytes, 12, "laid-out word graph: shorter than its header"},
      {"sound", *bytes, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingSource source(c.bytes, c.size);
    auto g = IdeaGraph::read_layout(source);
    if (!*c.error) {
      ASSERT_TRUE(g) << common::error_text(g.error());
      EXPECT_EQ(source.bytes_read(), bytes->size());
      EXPECT_EQ(ids(g->search_in("上手", 5, false)), (std::vector<std::string>{"a", "b"}));
      continue;
    }
    ASSERT_FALSE(g);
    EXPECT_NE(common::error_text(g.error()).find(c.error), std::string::npos) << common::error_text(g.error());
    EXPECT_LE(source.bytes_read(), kHeaderAtMost);
  }
}

// Every query over every node of a graph, so a reference that leads outside the block is caught
// (by the address sanitizer when it is not refused first).
void ask_everything(const IdeaGraph& g) {
  for (size_t i = 0; i < g.size(); ++i) {
    const auto n = g.node(i);
    const std::string id(n.id()), ja(n.ja()), en(n.en()), zh(n.zh());
    (void)g.concept_at(i);
    (void)n.en_key();
    (void)n.jlpt(), (void)n.cefr(), (void)n.category();
    (void)list(g.links(i)), (void)list(g.en_links(i));
    (void)g.index_of(id);
    for (char32_t k : n.ja_kanji()) (void)g.kanji_nodes(k);
    for (std::string_view w : n.zh_words()) (void)g.zh_word_nodes(w);
    (void)g.map_in(id, false), (void)g.map_in(id, true);
    (void)g.find(ja, n.reading()), (void)g.find_english(en), (void)g.by_english(en, 5);
    (void)g.search_in(ja, 5, true), (void)g.search_in(en, 5, false), (void)g.search_zh(zh, 5);
    (void)g.random_with(i);
  }
}

// Any changed byte refuses the block: its checksum differs. Behind the checksum, broken bytes whose
// checksum was made right again are refused by the checks of every reference, or stay inside the
// block (the address sanitizer would catch a read outside it).
TEST(IdeaLayout, BrokenBytesAreRefusedOrStayInsideTheBlock) {
  IdeaDb d = small_graph();
  auto bytes = IdeaGraph::lay_out(d.db());
  ASSERT_TRUE(bytes) << common::error_text(bytes.error());
  ASSERT_TRUE(IdeaGraph::from_layout(*bytes));

  size_t refused = 0, resealed_refused = 0, tried = 0;
  for (size_t at = 0; at < bytes->size(); ++at) {
    for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      if (std::to_integer<uint8_t>((*bytes)[at]) == value) continue;
      std::vector<std::byte> broken = *bytes;
      broken[at] = std::byte{value};
      ++tried;
      auto g = IdeaGraph::from_layout(broken);
      EXPECT_FALSE(g) << "byte " << at << " set to " << int{value};
      if (!g) ++refused;
      IdeaGraph::seal_layout(broken);
      auto resealed = IdeaGraph::from_layout(broken);
      if (!resealed) {
        ++resealed_refused;
        continue;
      }
      ask_everything(*resealed);
    }
  }
  EXPECT_EQ(refused, tried);
  EXPECT_GT(resealed_refused, tried / 10);
  for (size_t size = 0; size < bytes->size(); ++size)
    EXPECT_FALSE(IdeaGraph::from_layout(std::span(*bytes).first(size))) << size;
  auto empty = IdeaGraph::from_layout({});
  ASSERT_FALSE(empty);
  EXPECT_EQ(common::error_text(empty.error()), "laid-out word graph: shorter than its header");
}

// 64-bit FNV-1a of bytes: a digest of a block's shape, computed apart from the block's own checksum.
uint64_t digest(std::span<const std::byte> bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (std::byte b : bytes) h = (h ^ std::to_integer<uint8_t>(b)) * 0x100000001b3u;
  return h;
}

// The version a block is stored under names its shape. Every version keeps here the bytes it gives
// the small graph (their size and digest): laying the graph out otherwise under a version that has
// its row fails, so a change of the shape takes a new version (layout.h) and a row of its own, and
// an engine never takes a block of another shape for its own.
TEST(IdeaLayout, EachVersionKeepsItsShape) {
  const std::map<int64_t, std::string> shapes = {
      {2, "996 bytes, digest 2caac73904f62a9e"},
      {3, "1036 bytes, digest 9df1d30926061366"},
  };
  IdeaDb d = small_graph();
  kvtest::TempDir dir;
  const fs::path file = dir.path() / "idea.db";
  save(d.db(), file);
  ASSERT_TRUE(IdeaGraph::store_layout(file));
  int64_t version = 0;
  {
    auto db = Database::open(file.string(), {.mode = common::sql::OpenMode::ReadOnly});
    ASSERT_TRUE(db);
    auto s = (*db)->prepare("SELECT version FROM graph_layout");
    ASSERT_TRUE(s && *s->step());
    version = *s->int64(0);
  }
  const std::vector<std::byte> block = kept_block(file);
  const std::string shape = fmt::format("{} bytes, digest {:016x}", block.size(), digest(block));
  auto row = shapes.find(version);
  ASSERT_NE(row, shapes.end()) << "version " << version << " has no row; its shape: " << shape;
  EXPECT_EQ(row->second, shape) << "the laid-out bytes changed under version " << version
                                << ": give the new shape a new version and a row of its own";
}

}  // namespace
}  // namespace graph_test
