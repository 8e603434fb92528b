// Checks the shipped resources that the build generates from open data: the three Yomitan
// archives (layout of index, banks and rows, rules and tags of sample entries), the English
// database (schema, forms, translations) and the attribution file.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"
#include "common/system.h"

namespace {

namespace fs = std::filesystem;
using common::Json;

fs::path resources() { return common::resources_dir(); }

// A read-only view of one zip archive.
class Archive {
 public:
  // zip_open returns null on failure and nothing is thrown here, so a test has to assert ok()
  // before it calls the other methods.
  explicit Archive(const fs::path& path) {
    int err = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
  }
  // zip_discard closes the archive without writing anything back, which suits a handle that is
  // only read from.
  ~Archive() {
    if (zip_) zip_discard(zip_);
  }
  // The class owns a raw handle, and a copy would discard the same handle a second time.
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool ok() const { return zip_ != nullptr; }

  // Names come in the order of the archive's own index, not sorted; banks() relies on this to
  // check the stored order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    zip_int64_t n = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < n; ++i) out.emplace_back(zip_get_name(zip_, i, 0));
    return out;
  }

  // Gives an empty string when the member is missing, cannot be opened or is read short. An empty
  // member looks the same, so callers cannot tell these cases apart from the result.
  std::string read(const std::string& name) const {
    zip_stat_t st;
    if (zip_stat(zip_, name.c_str(), 0, &st) != 0) return {};
    zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
    if (!f) return {};
    std::string data(st.size, '\0');
    zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // zip_fread returns the number of bytes read, or -1 on error; the signed comparison turns down
    // both a short read and an error.
    if (got != static_cast<zip_int64_t>(st.size)) return {};
    return data;
  }

  // Fatal gtest assertions need a void function, so a parse error is recorded as a non-fatal
  // failure and a null value is returned. Callers therefore check is_array or is_object before
  // they index the result.
  Json json(const std::string& name) const {
    auto v = common::parse_json_value(read(name));
    EXPECT_TRUE(v.has_value()) << name << ": " << (v ? "" : common::error_text(v.error()));
    return v ? *v : Json();
  }

  // The banks of one kind, checked to be numbered 1, 2, ... without gaps, in archive order.
  std::vector<std::string> banks(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& n : names())
      if (n.starts_with(prefix)) out.push_back(n);
    // The position in the list decides the expected number. If an archive stored term_bank_1,
    // term_bank_10, term_bank_2, then out[1] would be term_bank_10.json where term_bank_2.json is
    // expected, so sorting by name fails just as a gap does.
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i], prefix + std::to_string(i + 1) + ".json");
    return out;
  }

 private:
  zip_t* zip_ = nullptr;
};

// The title must match the index exactly, while the source only has to occur somewhere in its
// attribution text.
struct IndexExpectation {
  const char* file;
  const char* title;
  const char* source;  // named in the attribution
};

class ArchiveIndex : public testing::TestWithParam<IndexExpectation> {};

TEST_P(ArchiveIndex, SaysWhatTheDataIs) {
  const auto& p = GetParam();
  Archive a(resources() / "dictionaries" / p.file);
  ASSERT_TRUE(a.ok()) << p.file;
  Json index = a.json("index.json");
  ASSERT_TRUE(index.is_object());
  EXPECT_EQ(index.value("title", ""), p.title);
  // The null default makes a missing format key fail the comparison instead of throwing, and the
  // number must be 3, not the string "3".
  EXPECT_EQ(index.value("format", Json()), Json(3));
  EXPECT_FALSE(index.value("revision", "").empty());
  EXPECT_NE(index.value("attribution", "").find(p.source), std::string::npos);
  EXPECT_NE(index.value("attribution", "").find("Electronic Dictionary Research and Development Group"),
            std::string::npos);
  // Two of the archive files have these words in their file names, but the title inside must not
  // repeat them.
  EXPECT_EQ(index.value("title", "").find("Jitendex"), std::string::npos);
  EXPECT_EQ(index.value("title", "").find("JMnedict"), std::string::npos);
  // Every member is index.json or a numbered bank of a known kind.
  for (const auto& n : a.names()) {
    // Only the prefix is tested here. The numbering is checked wherever banks() is called: below
    // for tag banks, and in the later tests for term and kanji banks.
    bool known = n == "index.json" || n.starts_with("term_bank_") || n.starts_with("kanji_bank_") ||
                 n.starts_with("tag_bank_");
    EXPECT_TRUE(known) << n;
  }
  EXPECT_FALSE(a.banks("tag_bank_").empty());
}

INSTANTIATE_TEST_SUITE_P(Shipped, ArchiveIndex,
                         testing::Values(IndexExpectation{"jitendex-yomitan.zip", "EDICT (Japanese-English)", "EDICT"},
                                         IndexExpectation{"JMnedict.zip", "ENAMDICT (Japanese names)", "ENAMDICT"},
                                         IndexExpectation{"KANJIDIC_english.zip", "KANJIDIC (English)", "KANJIDIC"}));

// Splits on single spaces into a set, so order and repeats are lost. For "vz vs", i=0 and j=2 give
// "vz", then i=3 finds no further space, j becomes 5 and "vs" is added. Where two spaces meet, j
// equals i and nothing is inserted, so an empty column gives an empty set.
std::set<std::string> split_words(const std::string& s) {
  std::set<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.insert(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Tag names defined by an archive's tag banks; each row is [name, category, order, notes, score].
std::set<std::string> tag_names(const Archive& a) {
  std::set<std::string> out;
  for (const auto& bank : a.banks("tag_bank_")) {
    Json rows = a.json(bank);
    EXPECT_TRUE(rows.is_array());
    for (const auto& r : rows) {
      EXPECT_TRUE(r.is_array() && r.size() == 5 && r[0].is_string() && r[1].is_string() &&
                  r[2].is_number_integer() && r[3].is_string() && r[4].is_number_integer())
          << common::write_json(r);
      // The expectation above does not stop the loop, so the shape is tested again before r[0] is
      // read as a string.
      if (r.is_array() && !r.empty() && r[0].is_string()) out.insert(r[0].get<std::string>());
    }
  }
  return out;
}

// The rules are compared with the whole column, so "vz vs" must come in that order, whereas the
// tag only has to be among the row's definition tags.
struct TermExpectation {
  const char* expression;
  const char* reading;
  const char* rules;
  const char* tag;          // one of the definition tags
  bool common;              // carries the tag 常用 (EDICT's P)
  const char* first_gloss;  // the first glossary item starts with this
};

TEST(EdictArchive, RowsCarryRulesTagsAndGlosses) {
  Archive a(resources() / "dictionaries" / "jitendex-yomitan.zip");
  ASSERT_TRUE(a.ok());
  std::set<std::string> tags = tag_names(a);
  ASSERT_TRUE(tags.contains("常用"));

  const std::vector<TermExpectation> table = {
      {"食べる", "たべる", "v1", "一段動詞", true, "to eat"},
      {"行く", "いく", "v5", "五段動詞(行く)", true, "to go"},
      {"読む", "よむ", "v5", "五段動詞(む)", true, "to read"},
      {"来る", "くる", "vk", "カ變動詞", true, "to come"},
      {"勉強", "べんきょう", "vs", "サ變名詞", true, "study"},
      {"高い", "たかい", "adj-i", "い形容詞", true, "high"},
      {"いい", "いい", "adj-i", "い形容詞(いい)", true, "good"},
      {"静か", "しずか", "", "な形容詞", true, "quiet"},
      {"信ずる", "しんずる", "vz vs", "ザ變動詞", true, "to believe"},
      {"呉れる", "くれる", "v1", "一段動詞(くれる)", true, "to give"},
  };
  // Holds the first row kept for each pair of expression and reading. The reading is part of the
  // key because 来る occurs as both くる and きたる.
  std::map<std::pair<std::string, std::string>, Json> found;
  // Unknown tags are gathered in a set and reported once after the loop; an expectation per row
  // could repeat the same failure many thousands of times.
  std::set<std::string> undefined_tags;
  size_t rows_seen = 0;
  for (const auto& bank : a.banks("term_bank_")) {
    Json rows = a.json(bank);
    ASSERT_TRUE(rows.is_array()) << bank;
    for (const auto& r : rows) {
      ++rows_seen;
      // These checks are fatal because the lines below index the columns and convert them to fixed
      // types.
      ASSERT_TRUE(r.is_array() && r.size() == 8) << common::write_json(r);
      ASSERT_TRUE(r[0].is_string() && r[1].is_string() && r[2].is_string() && r[3].is_string() &&
                  r[4].is_number_integer() && r[5].is_array() && r[6].is_number_integer() && r[7].is_string())
          << common::write_json(r);
      ASSERT_FALSE(r[5].empty()) << common::write_json(r);
      for (const auto& t : split_words(r[2].get<std::string>()))
        if (!tags.contains(t)) undefined_tags.insert(t);
      // Every inflection rule must be one of these six names; a row without rules gives an empty
      // set and passes.
      for (const auto& rule : split_words(r[3].get<std::string>()))
        EXPECT_TRUE(std::set<std::string>({"v1", "v5", "vs", "vk", "vz", "adj-i"}).contains(rule)) << rule;
      // The Chinese meaning before an entry's English definition (tagged 中文 first).
      if (const std::string t = r[2].get<std::string>(); t == "中文" || t.starts_with("中文 ")) continue;
      auto key = std::make_pair(r[0].get<std::string>(), r[1].get<std::string>());
      // The first row wins, so the table below is compared with the earliest row in bank order
      // that was not skipped as Chinese.
      if (!found.contains(key)) found[key] = r;
    }
  }
  EXPECT_GT(rows_seen, 150000u);
  // gtest evaluates the streamed message only when the expectation fails, so begin() is not
  // dereferenced on an empty set.
  EXPECT_TRUE(undefined_tags.empty()) << *undefined_tags.begin();

  for (const auto& e : table) {
    SCOPED_TRACE(e.expression);
    auto it = found.find({e.expression, e.reading});
    ASSERT_NE(it, found.end());
    const Json& r = it->second;
    EXPECT_EQ(r[3].get<std::string>(), e.rules);
    auto def_tags = split_words(r[2].get<std::string>());
    EXPECT_TRUE(def_tags.contains(e.tag)) << r[2];
    // Checks both directions: a common word must carry the tag and an uncommon one must not. The
    // next check asks the same of the term tags column, which must consist of exactly this one
    // tag.
    EXPECT_EQ(def_tags.contains("常用"), e.common);
    EXPECT_EQ(r[7].get<std::string>() == "常用", e.common);
    EXPECT_TRUE(r[5][0].get<std::string>().starts_with(e.first_gloss)) << r[5][0];
  }
  // A common word outranks an uncommon one with the same headword (来る: くる before きたる).
  const Json& kuru = found[std::make_pair(std::string("来る"), std::string("くる"))];
  // Indexing the map may insert a new key, but std::map keeps references to its other elements
  // valid, so kuru stays usable.
  const Json& kitaru = found[std::make_pair(std::string("来る"), std::string("きたる"))];
  EXPECT_GT(kuru[4].get<int64_t>(), kitaru[4].get<int64_t>());
  // A later sense whose part of speech differs names it: 来る (きたる) is also a godan verb.
  EXPECT_EQ(kitaru[3], "v5");
  EXPECT_TRUE(kitaru[5][1].get<std::string>().starts_with("(五段動詞(る)、自動詞) to come")) << kitaru[5][1];
}

TEST(EnamdictArchive, NameRowsHaveTypeTags) {
  Archive a(resources() / "dictionaries" / "JMnedict.zip");
  ASSERT_TRUE(a.ok());
  std::set<std::string> tags = tag_names(a);
  auto banks = a.banks("term_bank_");
  // Fatal, because front() below needs a list that is not empty. The numbering of all term banks
  // was already checked inside banks(), but only the rows of the first one are read.
  ASSERT_GT(banks.size(), 50u);
  Json rows = a.json(banks.front());
  ASSERT_TRUE(rows.is_array() && !rows.empty());
  for (const auto& r : rows) {
    ASSERT_TRUE(r.is_array() && r.size() == 8 && r[5].is_array() && !r[5].empty()) << common::write_json(r);
    // Name rows must carry no inflection rules.
    EXPECT_EQ(r[3], "");
    for (const auto& t : split_words(r[2].get<std::string>())) EXPECT_TRUE(tags.contains(t)) << t;
  }
}

TEST(KanjidicArchive, KanjiRowsCarryReadingsMeaningsAndStats) {
  Archive a(resources() / "dictionaries" / "KANJIDIC_english.zip");
  ASSERT_TRUE(a.ok());
  std::set<std::string> tags = tag_names(a);
  // Keyed by character, so a repeated character replaces its earlier row and the size below counts
  // distinct characters.
  std::map<std::string, Json> by_char;
  for (const auto& bank : a.banks("kanji_bank_")) {
    Json rows = a.json(bank);
    ASSERT_TRUE(rows.is_array());
    for (const auto& r : rows) {
      ASSERT_TRUE(r.is_array() && r.size() == 6 && r[0].is_string() && r[1].is_string() && r[2].is_string() &&
                  r[3].is_string() && r[4].is_array() && r[5].is_object())
          << common::write_json(r);
      for (const auto& m : r[4]) EXPECT_TRUE(m.is_string());
      // Each statistic is a string, even a numeric one such as the stroke count "9", and its key
      // must be defined in the tag banks.
      for (const auto& [key, value] : r[5].items()) {
        EXPECT_TRUE(value.is_string()) << key;
        EXPECT_TRUE(tags.contains(key)) << key;  // every statistic is explained by a tag
      }
      for (const auto& t : split_words(r[3].get<std::string>())) EXPECT_TRUE(tags.contains(t)) << t;
      by_char[r[0].get<std::string>()] = r;
    }
  }
  EXPECT_EQ(by_char.size(), 6355u);

  // Indexing by_char inserts a null value for a missing character, so these lookups have to come
  // after the size check or they could change the count.
  const Json& eat = by_char["食"];
  EXPECT_TRUE(split_words(eat[1].get<std::string>()).contains("ショク"));
  // The dot separates the part written with the kanji from the kana ending, and it is kept in the
  // stored reading.
  EXPECT_TRUE(split_words(eat[2].get<std::string>()).contains("た.べる"));
  EXPECT_EQ(eat[3], "常用漢字");
  EXPECT_EQ(eat[4][0], "eat");
  // Statistics under Chinese labels, without the index codes of printed dictionaries.
  EXPECT_EQ(eat[5], Json::parse(R"({"JLPT":"N5","筆畫":"9","部首":"食（184）","年級":"小學 2 年級","舊JLPT":"4 級",)"
                                R"("頻率":"第 328 名","拼音":"shi2, si4","名乘":"ぐい"})"))
      << common::write_json(eat[5]);
  // Name readings (after T1) stay out of the kun readings.
  const Json& right = by_char["右"];
  // The whole column is compared, so one extra reading in it would fail the test.
  EXPECT_EQ(right[2], "みぎ");
  EXPECT_EQ(right[5]["名乘"], "あき、すけ");
  // Kanji made in Japan carry the tag instead of a "(kokuji)" meaning.
  const Json& field = by_char["畑"];
  EXPECT_TRUE(split_words(field[3].get<std::string>()).contains("國字"));
  for (const auto& m : field[4]) EXPECT_NE(m, "(kokuji)");
}

TEST(EnglishDatabase, HasTheLookupSchemaAndWordNetData) {
  // In read-only mode a missing file is an error; SQLite would otherwise be able to create an
  // empty database in the resources folder.
  auto db = common::sql::Database::open((resources() / "en-dict.db").string(),
                                        {.mode = common::sql::OpenMode::ReadOnly});
  ASSERT_TRUE(db.has_value()) << common::error_text(db.error());
  auto& d = **db;

  // Columns are compared in declared order, so an added, renamed or moved column fails. Tables
  // beyond these are not looked at.
  const std::map<std::string, std::vector<std::string>> schema = {
      {"words", {"word", "kk", "ipa", "cefr", "rank", "translation"}},
      {"forms", {"form", "lemma"}},
      {"word_sentences", {"word", "sentence", "position"}},
      {"sentences", {"id", "en", "zh"}},
      {"kivomar_phrases", {"word"}},
      {"known_words", {"word"}},
  };
  for (const auto& [table, columns] : schema) {
    auto st = d.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    ASSERT_TRUE(st.has_value());
    ASSERT_TRUE(st->bind_all(table));
    std::vector<std::string> got;
    while (*st->step()) got.push_back(*st->text(0));
    EXPECT_EQ(got, columns) << table;
  }

  struct Form {
    const char* form;
    const char* lemma;
  };
  // Mixes irregular forms such as went with regular spelling changes: studies turns y into ies,
  // and running and stopped double the consonant.
  for (const Form& f : {Form{"went", "go"}, Form{"studies", "study"}, Form{"better", "good"},
                        Form{"children", "child"}, Form{"running", "run"}, Form{"stopped", "stop"},
                        Form{"happier", "happy"}, Form{"saw", "see"}}) {
    auto st = d.prepare("SELECT lemma FROM forms WHERE form = ?1");
    ASSERT_TRUE(st.has_value());
    ASSERT_TRUE(st->bind_all(f.form));
    // Only the first row returned is compared, so a form with several lemmas has to give the
    // expected one first.
    ASSERT_TRUE(*st->step()) << f.form;
    EXPECT_EQ(*st->text(0), f.lemma) << f.form;
  }

  // Translation lines start with the part of speech, the most used first: Chinese when the build
  // had CC-CEDICT, else WordNet's English definitions. KK and IPA come from CMUdict when the
  // build had it; the CEFR level comes from the vendored lists (go: A1).
  auto st = d.prepare("SELECT translation, kk, ipa, cefr, rank FROM words WHERE word = ?1");
  ASSERT_TRUE(st.has_value());
  ASSERT_TRUE(st->bind_all("go"));
  ASSERT_TRUE(*st->step());
  const std::string go = *st->text(0);
  EXPECT_TRUE(go.starts_with("v. 去") || go.starts_with("v. change location")) << go;
  // The two pronunciations go together: when kk is present both values are checked, and when it is
  // null ipa must be null too.
  if (!st->is_null(1)) {
    EXPECT_EQ(*st->text(1), "go");
    EXPECT_EQ(*st->text(2), "ɡoʊ");
  } else {
    EXPECT_TRUE(st->is_null(2));
  }
  ASSERT_FALSE(st->is_null(3));
  EXPECT_EQ(*st->text(3), "A1");
  // The arrow goes through the read result to the optional inside it, so this checks that rank is
  // not null, whatever its value.
  EXPECT_TRUE(st->opt_int64(4)->has_value());

  // Phrases of several words are stored in words like single words, with the space kept, and this
  // one must be there exactly once.
  auto phrase = d.prepare("SELECT count(*) FROM words WHERE word = 'give up'");
  ASSERT_TRUE(phrase.has_value() && *phrase->step());
  EXPECT_EQ(*phrase->int64(0), 1);

  // Both conditions are needed, because in SQL comparing NULL with '' does not give true and a
  // null translation would go uncounted.
  auto nulls = d.prepare("SELECT count(*) FROM words WHERE translation IS NULL OR translation = ''");
  ASSERT_TRUE(nulls.has_value() && *nulls->step());
  EXPECT_EQ(*nulls->int64(0), 0);
  // Every form leads to a headword.
  auto orphans = d.prepare("SELECT count(*) FROM forms WHERE lemma NOT IN (SELECT word FROM words)");
  // Looking up a form takes two steps, for example went to go and then go in words; a lemma
  // without a row there would end the lookup at the second step.
  ASSERT_TRUE(orphans.has_value() && *orphans->step());
  EXPECT_EQ(*orphans->int64(0), 0);
}

TEST(Attribution, NamesSourcesAndLicences) {
  auto text = common::read_file(resources() / "dictionaries" / "ATTRIBUTION.txt");
  // Fatal, because text is dereferenced in the loop below. The loop itself uses a non-fatal
  // expectation, so one run lists every missing name.
  ASSERT_TRUE(text.has_value());
  for (const char* needle : {"EDICT", "ENAMDICT", "KANJIDIC", "Electronic Dictionary Research and Development Group",
                             "Creative Commons Attribution-ShareAlike", "by-sa/4.0", "WordNet 3.0",
                             "Princeton University", "Nara Institute of Science", "CC-CEDICT", "cc-cedict 1.1.1",
                             "CMUdict", "cmu-pronouncing-dictionary 3.0.0", "Carnegie Mellon University",
                             "rime-essay", "idea.db", "FrequencyWords", "english_function/words.tsv"})
    EXPECT_NE(text->find(needle), std::string::npos) << needle;
}

TEST(Analyser, IpadicFolderIsInPlace) {
  // MeCab needs both files to open a dictionary folder: sys.dic is the compiled dictionary and
  // dicrc its settings. Only their presence is checked; neither is opened.
  EXPECT_TRUE(fs::exists(resources() / "ipadic" / "sys.dic"));
  EXPECT_TRUE(fs::exists(resources() / "ipadic" / "dicrc"));
}

}  // namespace
