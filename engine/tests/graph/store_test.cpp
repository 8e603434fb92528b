// Loading the word graph: nodes, indexes, links, optional tables and broken files.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "idea_fixture.h"
#include "synthetic_graph.h"

namespace graph_test {
namespace {

using engine::graph::cefr_rank;
using engine::graph::ideographs_of;
using engine::graph::jlpt_rank;
using engine::graph::Link;
using engine::graph::LinkEntry;

std::vector<LinkEntry> links_of(const IdeaGraph& g, size_t i) { return {g.links(i).begin(), g.links(i).end()}; }
std::vector<LinkEntry> en_links_of(const IdeaGraph& g, size_t i) { return {g.en_links(i).begin(), g.en_links(i).end()}; }
std::vector<std::vector<LinkEntry>> all_links(const IdeaGraph& g) {
  std::vector<std::vector<LinkEntry>> out;
  for (size_t i = 0; i < g.size(); ++i) out.push_back(links_of(g, i));
  return out;
}
std::vector<std::vector<LinkEntry>> all_en_links(const IdeaGraph& g) {
  std::vector<std::vector<LinkEntry>> out;
  for (size_t i = 0; i < g.size(); ++i) out.push_back(en_links_of(g, i));
  return out;
}

TEST(IdeaStore, NodesKeysAndIndexes) {
  IdeaDb d;
  d.add({.id = "j2", .ja = "東京タワー", .reading = "とうきょうたわー", .zh = "東京鐵塔東", .en = " Apple ", .jlpt = "N3"});
  d.add({.id = "j1", .ja = "", .reading = "", .zh = "", .en = "İSTANBUL"});
  d.en_word("apple", "蘋果", "noun");  // same key as concept j2: not a node of its own
  d.en_word("Apple", "蘋果公司", "noun", "B1");
  d.en_word("zebra", "斑馬", "noun");
  d.exec("INSERT INTO meta VALUES ('revision', '2024-05')");
  IdeaGraph g = d.graph();

  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g.japanese_count(), 2u);
  EXPECT_EQ(g.revision(), "2024-05");
  // Concepts by id, then English-only nodes by word (byte order: "Apple" before "zebra").
  EXPECT_EQ(g.node(0).id(), "j1");
  EXPECT_EQ(g.node(1).id(), "j2");
  EXPECT_EQ(g.node(2).id(), "en:Apple");
  EXPECT_EQ(g.node(3).id(), "en:zebra");

  EXPECT_EQ(g.node(1).en_key(), "apple");
  EXPECT_EQ(g.node(0).en_key(), "i\u0307stanbul");  // full lower-casing: İ becomes i and a dot above
  EXPECT_EQ(g.node(2).en_key(), "Apple");     // English-only keys are kept as stored
  EXPECT_EQ(g.node(2).en(), "Apple");
  EXPECT_EQ(g.node(2).ja(), "");
  EXPECT_EQ(g.node(2).cefr(), "B1");
  EXPECT_FALSE(g.node(2).jlpt());
  EXPECT_EQ(g.node(1).ja_kanji(), (std::vector<char32_t>{U'東', U'京'}));
  EXPECT_EQ(g.node(1).zh_words(), (std::vector<std::string_view>{"東京鐵塔東"}));

  EXPECT_EQ(*g.index_of("en:zebra"), 3u);
  EXPECT_FALSE(g.index_of("zebra"));
  EXPECT_EQ(std::vector<uint32_t>(g.kanji_nodes(U'京').begin(), g.kanji_nodes(U'京').end()), std::vector<uint32_t>{1});
  EXPECT_EQ(g.zh_word_nodes("東京鐵塔東").size(), 1u);
  EXPECT_TRUE(g.zh_word_nodes("東").empty());    // whole words only
  EXPECT_TRUE(g.zh_word_nodes("斑馬").empty());  // English-only nodes are not in the word indexes
  EXPECT_EQ(g.ja_nodes("").size(), 1u);          // an empty ja is indexed too
  EXPECT_EQ(g.en_nodes("apple").size(), 1u);
  EXPECT_EQ(g.en_nodes("Apple").size(), 1u);
  EXPECT_TRUE(g.en_nodes("").empty());
}

TEST(IdeaStore, OptionalTablesMayBeMissing) {
  IdeaDb d(/*english=*/false, /*meta=*/false);
  d.add({.id = "a", .ja = "猫", .en = "cat"});
  d.add({.id = "b", .ja = "犬", .en = "dog"});
  d.relation("a", "related", "b");
  IdeaGraph g = d.graph();
  EXPECT_EQ(g.size(), 2u);
  EXPECT_EQ(g.revision(), "");
  EXPECT_EQ(links_of(g, 0), (std::vector<LinkEntry>{{1, Link::related}}));
  EXPECT_TRUE(en_links_of(g, 0).empty());

  // A non-text revision also leaves it empty.
  IdeaDb m(false, true);
  m.exec("INSERT INTO meta VALUES ('revision', x'37')");
  EXPECT_EQ(m.graph().revision(), "");
}

TEST(IdeaStore, EmptyConceptsSkipAllRelations) {
  IdeaDb d(false);
  d.relation("a", "synonym", "b");
  IdeaGraph g = d.graph();
  EXPECT_EQ(g.size(), 0u);
  EXPECT_EQ(g.japanese_count(), 0u);
  EXPECT_FALSE(g.get("a"));
  EXPECT_FALSE(g.random());
  EXPECT_TRUE(g.search_in("a", 10, true).empty());
}

TEST(IdeaStore, JapaneseLinksAreSymmetricWithOneKindPerPair) {
  IdeaDb d(false);
  for (const char* id : {"a", "b", "c", "d", "e"}) d.add({.id = id, .ja = id, .en = id});
  d.relation("a", "related", "b");
  d.relation("a", "synonym", "b");   // synonym wins over related, whatever the order
  d.relation("c", "antonym", "a");
  d.relation("a", "synonym", "c");   // antonym then synonym (type order): synonym
  d.relation("d", "related", "d");   // self: nothing
  d.relation("d", "Synonym", "e");   // case differs: related
  d.relation("d", "related", "zz");  // unknown id: skipped
  IdeaGraph g = d.graph();
  EXPECT_EQ(links_of(g, 0), (std::vector<LinkEntry>{{1, Link::synonym}, {2, Link::synonym}}));
  EXPECT_EQ(links_of(g, 1), (std::vector<LinkEntry>{{0, Link::synonym}}));
  EXPECT_EQ(links_of(g, 2), (std::vector<LinkEntry>{{0, Link::synonym}}));
  EXPECT_EQ(links_of(g, 3), (std::vector<LinkEntry>{{4, Link::related}}));
  EXPECT_EQ(links_of(g, 4), (std::vector<LinkEntry>{{3, Link::related}}));
}

TEST(IdeaStore, EnglishLinksAreDirectedAndCheckPartOfSpeech) {
  IdeaDb d;
  d.add({.id = "n", .ja = "走り", .en = "run", .pos = "noun"});
  d.add({.id = "v", .ja = "走る", .en = "run", .pos = "verb"});
  d.add({.id = "s", .ja = "速い", .en = "sprint", .pos = "noun"});
  d.add({.id = "t", .ja = "駆ける", .en = "sprint", .pos = "verb"});
  d.en_word("dash", "衝", "adj");
  // Rows come ordered by (a, type, b): "related" before "synonym".
  d.en_relation("run", "synonym", "sprint", "noun", "verb");  // n → t exists already: keeps related
  d.en_relation("run", "synonym", "dash", "noun", "verb");    // English-only target: pos not checked
  d.en_relation("run", "related", "sprint", "noun", "verb");  // n (noun) → t (verb) only
  d.en_relation("run", "related", "nothing", "noun", "verb");
  IdeaGraph g = d.graph();
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g.node(4).id(), "en:dash");
  // Nodes by id: n 0, s 1, t 2, v 3, en:dash 4.
  EXPECT_EQ(en_links_of(g, 0), (std::vector<LinkEntry>{{2, Link::related}, {4, Link::synonym}}));
  for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(en_links_of(g, i).empty()) << i;
}

// Stores the rows of `table` again in the given order.
void restore(Database& db, const std::string& table, const std::string& order) {
  auto r = db.exec(fmt::format("CREATE TABLE copy AS SELECT * FROM {0}; DELETE FROM {0};"
                               "INSERT INTO {0} SELECT * FROM copy ORDER BY {1}; DROP TABLE copy",
                               table, order));
  ASSERT_TRUE(r) << common::error_text(r.error());
}

TEST(IdeaStore, LinksDoNotDependOnHowTheRowsAreStoredOrRead) {
  auto db = synthetic_idea_db({.concepts = 2000, .english = 3000, .links_per_concept = 8, .en_links_per_word = 4});
  // Rows alike in (a, type, b) come in storage order, which the file does not fix: one of each.
  ASSERT_TRUE(db->exec("DELETE FROM en_relations WHERE rowid NOT IN "
                       "(SELECT min(rowid) FROM en_relations GROUP BY a, type, b)"));
  auto generated = IdeaGraph::from_connection(*db);
  ASSERT_TRUE(generated) << common::error_text(generated.error());
  for (const char* order : {"a, type, b", "b DESC, type DESC, a DESC", "rowid DESC"}) {
    restore(*db, "relations", order);
    restore(*db, "en_relations", order);
    auto g = IdeaGraph::from_connection(*db);
    ASSERT_TRUE(g) << common::error_text(g.error());
    EXPECT_EQ(all_links(*g), all_links(*generated)) << order;
    EXPECT_EQ(all_en_links(*g), all_en_links(*generated)) << order;
  }

  // From a file the relation tables are read on threads of their own: the same graph.
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("kv-idea-threads-" + std::to_string(::getpid()) + ".db");
  ASSERT_TRUE(db->exec(fmt::format("VACUUM INTO '{}'", file.string())));
  auto loaded = IdeaGraph::load(file);
  fs::remove(file);
  ASSERT_TRUE(loaded) << common::error_text(loaded.error());
  ASSERT_EQ(loaded->size(), generated->size());
  for (size_t i = 0; i < loaded->size(); ++i) ASSERT_EQ(loaded->concept_at(i), generated->concept_at(i)) << i;
  EXPECT_EQ(loaded->japanese_count(), generated->japanese_count());
  EXPECT_EQ(loaded->revision(), "synthetic");
  EXPECT_EQ(all_links(*loaded), all_links(*generated));
  const auto en_links = all_en_links(*loaded);
  EXPECT_EQ(en_links, all_en_links(*generated));
  EXPECT_GT(std::count_if(en_links.begin(), en_links.end(), [](const auto& l) { return l.size() > 1; }), 100);
}

TEST(IdeaStore, BrokenFilesFailTheLoad) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kv-idea-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  EXPECT_FALSE(IdeaGraph::load(dir / "missing.db"));
  EXPECT_FALSE(fs::exists(dir / "missing.db"));  // never created

  {
    std::ofstream(dir / "junk.db") << "this is not a database, only some text that is long enough";
  }
  EXPECT_FALSE(IdeaGraph::load(dir / "junk.db"));

  {
    auto db = *Database::open((dir / "good.db").string());
    ASSERT_TRUE(db->exec(kConceptsSchema));
    ASSERT_TRUE(db->exec("INSERT INTO concepts VALUES ('a','猫','ねこ','貓','cat','noun','N5',NULL,NULL)"));
  }
  auto good = IdeaGraph::load(dir / "good.db");
  ASSERT_TRUE(good) << common::error_text(good.error());
  EXPECT_EQ(good->japanese_count(), 1u);

  // A relation table is read on a thread of its own; its failure still fails the load.
  for (const char* broken : {"INSERT INTO relations VALUES ('a', NULL, 'a')", "DROP TABLE relations",
                             "CREATE TABLE en_words(word TEXT, zh TEXT, pos TEXT, cefr TEXT)"}) {
    fs::copy_file(dir / "good.db", dir / "broken.db", fs::copy_options::overwrite_existing);
    {
      auto db = *Database::open((dir / "broken.db").string());
      ASSERT_TRUE(db->exec(broken));
    }
    auto loaded = IdeaGraph::load(dir / "broken.db");
    EXPECT_FALSE(loaded) << broken;
  }
  fs::remove_all(dir);

  IdeaDb null_text(false);
  null_text.exec("INSERT INTO concepts VALUES ('a', NULL, 'x', 'x', 'x', 'noun', NULL, NULL, NULL)");
  EXPECT_FALSE(null_text.load());

  IdeaDb no_relations(false);
  no_relations.exec("DROP TABLE relations");
  EXPECT_FALSE(no_relations.load());

  IdeaDb no_en_relations(true);
  no_en_relations.exec("DROP TABLE en_relations");
  EXPECT_FALSE(no_en_relations.load());
}

TEST(IdeaStore, LevelRanksAndIdeographs) {
  struct Case {
    std::optional<std::string> level;
    int jlpt, cefr;
  };
  const Case cases[] = {{"N5", 1, 3}, {"N4", 2, 3}, {"N3", 3, 3}, {"N2", 4, 3}, {"N1", 5, 3}, {"A1", 3, 1},
                        {"A2", 3, 2}, {"B1", 3, 3}, {"B2", 3, 4}, {"C1", 3, 5}, {"C2", 3, 5}, {"n5", 3, 3},
                        {std::nullopt, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(jlpt_rank(c.level), c.jlpt) << c.level.value_or("none");
    EXPECT_EQ(cefr_rank(c.level), c.cefr) << c.level.value_or("none");
  }
  EXPECT_EQ(ideographs_of("漢字漢"), (std::vector<char32_t>{U'漢', U'字'}));
  EXPECT_EQ(ideographs_of("かな㐀鿿\U00020000"), (std::vector<char32_t>{U'\u3400', U'\u9FFF'}));
}

TEST(IdeaStore, ChineseWordsOfALine) {
  using V = std::vector<std::string>;
  const std::pair<const char*, V> cases[] = {
      {"熱（天氣）", V{"熱"}},                             // a note is no word
      {"給（我）（尊敬語）", V{"給"}},                     // notes inside a word
      {"（時間）經過；過去", V{"經過", "過去"}},           // a note in front
      {"貓，貓咪；貓、 貓咪 / 小貓／野貓;家貓,虎", V{"貓", "貓咪", "小貓", "野貓", "家貓", "虎"}},
      {"做（說明(補充)）；用", V{"做", "用"}},             // nested notes
      {"名次；第…名", V{"名次", "第…名"}},                 // a pattern stays one word
      {"ＡＢ；；（注）；…", V{}},                          // nothing with an ideograph
      {"一點也（不", V{"一點也"}},                         // an unclosed note runs to the end
      {"", V{}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(engine::graph::chinese_words_of(line), words) << line;
}

}  // namespace
}  // namespace graph_test
