// The relation map: scores, reasons, exclusions, ordering and ring placement.
#include <fmt/format.h>

#include <set>

#include "idea_fixture.h"
#include "synthetic_graph.h"

namespace graph_test {
namespace {

using engine::graph::IdeaMap;
using engine::graph::IdeaNode;
using engine::graph::Why;

// The ids of every ring, one list per ring.
std::vector<std::vector<std::string>> ring_ids(const IdeaMap& m) {
  std::vector<std::vector<std::string>> out;
  for (const auto& ring : m.rings) {
    out.emplace_back();
    for (const auto& n : ring) out.back().push_back(n.id);
  }
  return out;
}

const IdeaNode* node(const IdeaMap& m, const std::string& id) {
  for (const auto& ring : m.rings)
    for (const auto& n : ring)
      if (n.id == id) return &n;
  return nullptr;
}

size_t placed(const IdeaMap& m) {
  size_t n = 0;
  for (const auto& ring : m.rings) n += ring.size();
  return n;
}

TEST(IdeaMap, DirectLinksAndHubsAddUp) {
  IdeaDb d;
  d.add({.id = "c", .ja = "中心", .zh = "中", .en = "centre"});
  d.add({.id = "s", .ja = "同じ", .zh = "同", .en = "same"});
  d.add({.id = "r", .ja = "関係", .zh = "關", .en = "relation"});
  d.relation("c", "synonym", "s");
  d.relation("c", "related", "r");
  d.relation("r", "related", "s");
  IdeaGraph g = d.graph();
  auto m = g.map_in("c", false);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->center.id, "c");
  EXPECT_FALSE(m->english);
  // s: synonym 10 + hub through r 3 = 13; r: related 6 + hub through s 3 = 9.
  EXPECT_EQ(ring_ids(*m), (std::vector<std::vector<std::string>>{{"s", "r"}}));
  EXPECT_EQ(node(*m, "s")->why, Why::synonym);
  EXPECT_FALSE(node(*m, "s")->via);
  EXPECT_EQ(node(*m, "r")->why, Why::related);
  EXPECT_EQ(node(*m, "s")->as_concept(), *g.get("s"));
  EXPECT_EQ(m->more, 0u);
}

TEST(IdeaMap, TheStrongestFirstContributionNamesTheVia) {
  IdeaDb d;
  d.add({.id = "c", .ja = "犬", .en = "dog", .category = "animal"});
  d.add({.id = "r1", .ja = "友", .en = "friend", .category = "people"});
  d.add({.id = "r2", .ja = "飼う", .en = "keep", .category = "life"});
  d.add({.id = "r3", .ja = "散歩", .en = "walk", .category = "life"});
  d.add({.id = "u", .ja = "猫", .en = "cat", .category = "animal"});
  d.relation("c", "synonym", "r1");  // through r1: 3.0 (no bonus after a synonym step)
  d.relation("c", "related", "r2");  // through r2: 3.0 + 3.0 (related twice, same pos and category)
  d.relation("c", "related", "r3");  // through r3: 6.0 again, which does not replace r2
  for (const char* r : {"r1", "r2", "r3"}) d.relation(r, "related", "u");
  IdeaGraph g = d.graph();
  auto m = g.map_in("c", false);
  ASSERT_TRUE(m);
  const IdeaNode* u = node(*m, "u");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->why, Why::hub);
  EXPECT_EQ(u->via, "飼う");
  // u (15 + 0.5 + 0.3) outranks the direct synonym r1 (10 + hubs 3 + 3 + 0.3).
  EXPECT_EQ(m->rings[0].front().id, "u");

  auto en = g.map_in("c", true);
  ASSERT_TRUE(en);
  EXPECT_TRUE(en->english);
  EXPECT_EQ(node(*en, "u")->via, "keep");  // English mode names the hub by its English word
}

TEST(IdeaMap, OtherSensesOfTheCentreWordAreLeftOut) {
  IdeaDb d;
  d.add({.id = "c1", .ja = "上手", .en = "skilful"});
  d.add({.id = "c2", .ja = "上手", .en = "upstream"});
  d.add({.id = "c3", .ja = "器用", .en = "Skilful "});
  d.add({.id = "c4", .ja = "達者", .en = "adept"});
  d.add({.id = "c5", .ja = "巧み", .en = "adept"});
  for (const char* x : {"c2", "c3", "c4", "c5"}) d.relation("c1", "related", x);
  IdeaGraph g = d.graph();
  auto ja = g.map_in("c1", false);
  // Japanese mode: same ja excluded.
  EXPECT_EQ(ring_ids(*ja), (std::vector<std::vector<std::string>>{{"c3", "c4", "c5"}}));
  // English mode: same English key excluded instead, and one node per English word.
  auto en = g.map_in("c1", true);
  EXPECT_EQ(ring_ids(*en), (std::vector<std::vector<std::string>>{{"c2", "c4"}}));
  EXPECT_EQ(en->more, 0u);
}

TEST(IdeaMap, RingsHonourCapacityAndPerClassLimits) {
  IdeaDb d;
  d.add({.id = "c", .ja = "山川", .en = "centre"});
  d.add({.id = "k", .ja = "山田", .en = "yamada"});
  for (int i = 1; i <= 8; ++i) {
    d.add({.id = fmt::format("d{}", i), .ja = fmt::format("d{}", i), .en = fmt::format("d{}", i)});
    d.relation("c", "synonym", fmt::format("d{}", i));
  }
  IdeaGraph g = d.graph();
  auto m = g.map_in("c", false);
  ASSERT_TRUE(m);
  // Five direct neighbours fill the first ring's class limit; the kanji neighbour takes its sixth
  // place; the other three direct neighbours go to the second ring.
  EXPECT_EQ(ring_ids(*m), (std::vector<std::vector<std::string>>{{"d1", "d2", "d3", "d4", "d5", "k"}, {"d6", "d7", "d8"}}));
  EXPECT_EQ(node(*m, "k")->why, Why::kanji);
  EXPECT_EQ(node(*m, "k")->via, "山");
}

TEST(IdeaMap, ThirtyPlacedAndTheRestCounted) {
  IdeaDb d;
  d.add({.id = "c", .ja = "山", .en = "centre"});
  for (int i = 1; i <= 20; ++i) d.add({.id = fmt::format("d{:02}", i), .ja = fmt::format("d{:02}", i), .en = fmt::format("d{:02}", i)});
  for (int i = 1; i <= 15; ++i) d.add({.id = fmt::format("h{:02}", i), .ja = fmt::format("h{:02}", i), .en = fmt::format("h{:02}", i)});
  for (int i = 1; i <= 15; ++i) d.add({.id = fmt::format("k{:02}", i), .ja = fmt::format("山{:02}", i), .en = fmt::format("k{:02}", i)});
  for (int i = 1; i <= 20; ++i) d.relation("c", "related", fmt::format("d{:02}", i));
  for (int i = 1; i <= 15; ++i) d.relation("d01", "related", fmt::format("h{:02}", i));
  IdeaGraph g = d.graph();
  auto m = g.map_in("c", false);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->rings.size(), 3u);
  EXPECT_EQ(m->rings[0].size(), 6u);
  EXPECT_EQ(m->rings[1].size(), 10u);
  EXPECT_EQ(m->rings[2].size(), 14u);
  EXPECT_EQ(placed(*m), 30u);
  EXPECT_EQ(m->more, 20u);
  EXPECT_EQ(m->rings[0].back().id, "h01");  // the best hub takes the first ring's sixth place
  EXPECT_EQ(node(*m, "h01")->via, "d01");
  EXPECT_FALSE(node(*m, "k01"));  // no room left for kanji neighbours
}

TEST(IdeaMap, CrowdedKanjiAreSkipped) {
  for (int others : {199, 200}) {
    IdeaDb d(false);
    d.add({.id = "c", .ja = "海", .en = "sea"});
    for (int i = 0; i < others; ++i) d.add({.id = fmt::format("k{:03}", i), .ja = fmt::format("海{}", i), .en = fmt::format("k{}", i)});
    IdeaGraph g = d.graph();
    auto m = g.map_in("c", false);
    ASSERT_TRUE(m);
    if (others == 199) {  // 200 concepts hold the kanji: 5 + 7 + 14 placed
      EXPECT_EQ(placed(*m), 26u);
      EXPECT_EQ(m->more, 199u - 26u);
    } else {  // 201: none
      EXPECT_TRUE(m->rings.empty());
      EXPECT_EQ(m->more, 0u);
    }
  }
}

// Where the file pairs the words that share a kanji in a related meaning (kanji_relations), the
// kanji ring holds those words only, from either side; a file without the table keeps every word
// that shares a kanji. (One NULL in the table made the whole graph unavailable.)
TEST(IdeaMap, SharedKanjiJoinOnlyWordsTheFilePairs) {
  const struct {
    const char* pairs;  // rows of kanji_relations, or null: no such table
    std::vector<std::string> cooking, chef;
  } cases[] = {
      {nullptr, {"chef", "geography", "repair"}, {"cooking", "geography", "repair"}},
      {"('cooking', 'chef')", {"chef"}, {"cooking"}},
      {"('chef', 'cooking'), ('cooking', 'chef'), ('cooking', 'nobody'), ('cooking', 'en:cook')", {"chef"}, {"cooking"}},
      // A damaged row (a NULL, a blob) is left out as a row naming nobody is: the rest still counts.
      {"('cooking', NULL), (NULL, 'repair'), (X'00', 'geography'), ('cooking', 'chef')", {"chef"}, {"cooking"}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pairs ? c.pairs : "no table");
    IdeaDb d;
    d.add({.id = "cooking", .ja = "料理", .en = "cooking"});
    d.add({.id = "chef", .ja = "料理人", .en = "chef"});
    d.add({.id = "repair", .ja = "修理", .en = "repair"});
    d.add({.id = "geography", .ja = "地理", .en = "geography"});
    d.en_word("cook", "廚師", "noun");
    if (c.pairs) {
      d.exec("CREATE TABLE kanji_relations(a TEXT, b TEXT)");
      if (*c.pairs) d.exec(std::string("INSERT INTO kanji_relations VALUES ") + c.pairs);
    }
    IdeaGraph g = d.graph();
    EXPECT_EQ(g.kanji_partners(0).has_value(), c.pairs != nullptr);
    for (const auto& [centre, expected] : {std::pair{"cooking", c.cooking}, std::pair{"chef", c.chef}}) {
      auto m = g.map_in(centre, false);
      ASSERT_TRUE(m);
      std::vector<std::string> got;
      for (const auto& ring : m->rings)
        for (const auto& n : ring) {
          EXPECT_EQ(n.why, Why::kanji);
          got.push_back(n.id);
        }
      EXPECT_EQ(got, expected) << centre;
    }
  }
}

TEST(IdeaMap, TheChineseRingSharesWholeWords) {
  IdeaDb d(false);
  d.add({.id = "c", .ja = "暑い", .zh = "熱（天氣）", .en = "hot"});
  d.add({.id = "hot", .ja = "熱い", .zh = "燙；熱", .en = "hot to the touch"});
  d.add({.id = "fever", .ja = "熱", .zh = "發燒；熱（度）", .en = "fever"});
  d.add({.id = "weather", .ja = "天気", .zh = "天氣", .en = "weather"});  // only the centre's note
  d.add({.id = "angel", .ja = "天使", .zh = "天使", .en = "angel"});      // one character of it
  d.add({.id = "popular", .ja = "人気", .zh = "人氣", .en = "popularity"});
  d.add({.id = "keen", .ja = "熱心", .zh = "熱心", .en = "keen"});        // a longer word
  IdeaGraph g = d.graph();
  auto m = g.map_in("c", false);
  ASSERT_TRUE(m);
  EXPECT_EQ(ring_ids(*m), (std::vector<std::vector<std::string>>{{"fever", "hot"}}));
  EXPECT_EQ(node(*m, "hot")->why, Why::zh);
  EXPECT_EQ(node(*m, "hot")->via, "熱");
  // From the other side the centre is found through 熱 too; 天氣 of its note reaches nobody.
  auto back = g.map_in("hot", false);
  ASSERT_TRUE(back);
  ASSERT_TRUE(node(*back, "c"));
  EXPECT_EQ(node(*back, "c")->via, "熱");
  EXPECT_FALSE(node(*back, "weather"));
}

TEST(IdeaMap, CrowdedHubsPassLessWeight) {
  // r links the centre and `hubs` other words; a kanji neighbour (2.0 + 0.3) sits between a hub
  // passed at 3.0 (3.3) and one passed at 1.5 (1.8).
  for (int hubs : {39, 40}) {
    IdeaDb d(false);
    d.add({.id = "c", .ja = "山", .en = "c"});
    d.add({.id = "k", .ja = "山上", .en = "k"});
    d.add({.id = "r", .ja = "r", .en = "r"});
    d.relation("c", "related", "r");
    for (int i = 0; i < hubs; ++i) {
      d.add({.id = fmt::format("h{:02}", i), .ja = fmt::format("h{:02}", i), .en = fmt::format("h{:02}", i)});
      d.relation("r", "related", fmt::format("h{:02}", i));
    }
    IdeaGraph g = d.graph();
    auto m = g.map_in("c", false);
    ASSERT_TRUE(m);
    if (hubs == 39) {  // 40 links: the first ring is r and five hubs; k goes to the second ring
      EXPECT_EQ(m->rings[0].size(), 6u);
      EXPECT_FALSE(std::any_of(m->rings[0].begin(), m->rings[0].end(), [](auto& n) { return n.id == "k"; }));
      EXPECT_EQ(m->rings[1].front().id, "h05");
    } else {  // 41 links: k comes right after r
      EXPECT_EQ(m->rings[0][1].id, "k");
    }
  }
}

TEST(IdeaMap, EqualTotalsOrderByLevelDistanceThenId) {
  IdeaDb d;
  d.add({.id = "c", .ja = "中", .en = "c", .jlpt = "N3"});
  const std::pair<const char*, std::optional<std::string>> levels[] = {
      {"a", "N1"}, {"b", "N5"}, {"e", "N2"}, {"f", "N4"}, {"g", std::nullopt}, {"h", "N3"}};
  for (const auto& [id, level] : levels) {
    d.add({.id = id, .ja = id, .en = id, .jlpt = level});
    d.relation("c", "related", id);
  }
  IdeaGraph g = d.graph();
  auto m = g.map_in("c", false);
  ASSERT_TRUE(m);
  EXPECT_EQ(ring_ids(*m), (std::vector<std::vector<std::string>>{{"g", "h", "e", "f", "a"}, {"b"}}));
}

TEST(IdeaMap, ModesUnknownIdsAndLonelyWords) {
  IdeaDb d;
  d.add({.id = "f", .ja = "速い", .en = "fast", .pos = "adj"});
  d.add({.id = "lone", .ja = "孤独", .zh = "孤", .en = "lonely"});
  d.en_word("swift", "迅速", "adj");
  d.en_relation("swift", "synonym", "fast", "adj", "adj");
  IdeaGraph g = d.graph();

  EXPECT_FALSE(g.map_in("nothing", false));
  EXPECT_FALSE(g.map_in("en:swift", false));  // English-only centre: English mode only
  auto m = g.map_in("en:swift", true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->center.id, "en:swift");
  EXPECT_EQ(ring_ids(*m), (std::vector<std::vector<std::string>>{{"f"}}));
  EXPECT_EQ(node(*m, "f")->why, Why::synonym);

  auto lone = g.map_in("lone", false);
  ASSERT_TRUE(lone);
  EXPECT_TRUE(lone->rings.empty());
  EXPECT_EQ(lone->more, 0u);
}

TEST(IdeaMap, InvariantsOnAGeneratedGraph) {
  auto db = synthetic_idea_db({.concepts = 3000, .english = 6000});
  auto g = IdeaGraph::from_connection(*db);
  ASSERT_TRUE(g) << common::error_text(g.error());
  const size_t capacities[] = {6, 10, 14};
  size_t full = 0;
  for (size_t i = 0; i < g->size(); i += 37) {
    for (bool english : {false, true}) {
      auto m = g->map_in(g->node(i).id(), english);
      if (!english && i >= g->japanese_count()) {
        EXPECT_FALSE(m);
        continue;
      }
      ASSERT_TRUE(m);
      const auto centre = g->node(i);
      auto word = [&](const IdeaNode& n) { return std::string(english ? g->node(*g->index_of(n.id)).en_key() : n.ja); };
      std::set<std::string> words;
      size_t total = 0;
      ASSERT_LE(m->rings.size(), 3u);
      for (size_t r = 0; r < m->rings.size(); ++r) {
        EXPECT_FALSE(m->rings[r].empty());
        total += m->rings[r].size();
        for (const auto& n : m->rings[r]) {
          EXPECT_NE(n.id, centre.id());
          EXPECT_NE(word(n), english ? centre.en_key() : centre.ja());
          EXPECT_TRUE(words.insert(word(n)).second) << "repeated word " << word(n);
          EXPECT_EQ(n.via.has_value(), n.why == Why::hub || n.why == Why::kanji || n.why == Why::zh);
        }
      }
      // Rings fill in order, so no ring is skipped and none holds more than its capacity.
      for (size_t r = 0; r < m->rings.size(); ++r) EXPECT_LE(m->rings[r].size(), capacities[r]);
      EXPECT_LE(total, 30u);
      if (total == 30) ++full;
      if (m->more > 0) {
        EXPECT_GT(total, 0u);
      }
    }
  }
  EXPECT_GT(full, 0u);  // the generated graph is dense enough to fill some maps
}

}  // namespace
}  // namespace graph_test
