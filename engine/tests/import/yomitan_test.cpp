// Reading Yomitan archives: index.json, the member rules, every bank kind and their row layouts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "common/system.h"
#include "engine/import/yomitan.h"
#include "support/store_fixture.h"

namespace {

using common::Json;
using kvtest::Compression;
using kvtest::query;
using kvtest::query_value;
using kvtest::YomitanArchive;
using Rows = std::vector<std::vector<std::string>>;

// Builds small Yomitan archives with the YomitanArchive builder, imports them into a temporary
// store and compares the stored rows, counts or error text with what is expected. Tables are read
// back through SQL, so the checks cover what was stored as well as the returned summary. The error
// tests also run dictionary_info on the same path and require the same message as the import. err
// turns a success into "(ok)", so an import that should have failed shows up as a plain text
// mismatch instead of asking a good result for its error.
std::string err(const common::Result<engine::import::ImportSummary>& r) {
  return r ? std::string("(ok)") : common::error_text(r.error());
}

// A format counts when it is written as an integer: the string "3" and the floats 3.0 and 1e0 fall
// back to 3, which 1e0 proves, as it would otherwise give 1. The version key is consulted when
// format is absent; a format of null still blocks it, so version 1 is ignored there and 3 is
// stored. Integers outside 1 to 3 are refused with the number in the message.
TEST(YomitanIndex, ArchiveFormatRules) {
  struct Case {
    const char* index;
    const char* expected;  // the stored format, or the error text
  } cases[] = {
      {R"({"title":"t"})", "3"},
      {R"({"title":"t","format":1})", "1"},
      {R"({"title":"t","format":2})", "2"},
      {R"({"title":"t","format":"3"})", "3"},
      {R"({"title":"t","format":3.0})", "3"},
      {R"({"title":"t","format":1e0})", "3"},
      {R"({"title":"t","format":3,"version":1})", "3"},
      {R"({"title":"t","version":1})", "1"},
      {R"({"title":"t","format":null,"version":1})", "3"},
      {R"({"title":"t","format":0})", "unsupported dictionary format 0"},
      {R"({"title":"t","format":4})", "unsupported dictionary format 4"},
      {R"({"title":"t","format":-1})", "unsupported dictionary format -1"},
  };
  for (const auto& c : cases) {
    // Every case has the title "t", and a second import of a title is refused, so each needs its
    // own store. It also lets the query below read the format without a WHERE clause.
    kvtest::Store store;
    auto r = store.import(YomitanArchive::raw_index(c.index));
    std::string got = r ? query_value(store.engine(), "SELECT format FROM dictionaries") : err(r);
    EXPECT_EQ(got, c.expected) << c.index;
  }
}

TEST(YomitanIndex, TitleAndMetadata) {
  kvtest::Store store;
  // An empty title is a title.
  auto r = store.import(YomitanArchive::raw_index(R"({"title":""})"));
  ASSERT_TRUE(r) << err(r);
  // Optional texts that index.json leaves out are stored as NULL, not as empty strings, while a
  // missing sequenced becomes 0. The empty title next to them stays an empty string.
  EXPECT_EQ(query(store.engine(), "SELECT title, revision, sequenced, author, url, description, attribution, styles "
                                  "FROM dictionaries"),
            (Rows{{"", "NULL", "0", "NULL", "NULL", "NULL", "NULL", "NULL"}}));

  auto full = YomitanArchive("Full", "2024.01", 3)
                  .index("sequenced", true)
                  .index("author", "A")
                  .index("url", "https://example.org")
                  .index("description", "D")
                  .index("attribution", "CC")
                  .index("extra", Json::object())
                  .member("styles.css", ".gloss { color: red }");
  r = store.import(full, "full.zip");
  ASSERT_TRUE(r) << err(r);
  EXPECT_EQ(r->revision, "2024.01");
  // The store still holds the dictionary with the empty title, hence the WHERE clause. The unknown
  // key "extra" does no harm, styles come from the styles.css member, a new dictionary starts
  // enabled, and both counts are 0 because the archive has no banks.
  EXPECT_EQ(query(store.engine(), "SELECT title, revision, sequenced, author, url, description, attribution, styles, "
                                  "enabled, term_count, kanji_count FROM dictionaries WHERE title = 'Full'"),
            (Rows{{"Full", "2024.01", "1", "A", "https://example.org", "D", "CC", ".gloss { color: red }", "1", "0",
                   "0"}}));

  // Three ways to have no usable title: a value that is not a string, a root that is not an
  // object, and no such key. They share one message.
  for (const char* bad : {R"({"title":5})", R"(["title"])", R"({"name":"x"})"}) {
    kvtest::Store s;
    EXPECT_EQ(err(s.import(YomitanArchive::raw_index(bad))), "index.json missing title") << bad;
  }
}

TEST(YomitanIndex, ProbeReadsTitleAndRevisionOnly) {
  kvtest::TempDir dir;
  // The bank's content is no array of rows, so an import would refuse this archive. That the probe
  // succeeds shows it does not look at the banks.
  auto with = YomitanArchive("Probe", "r9").bank("term_bank_1.json", "not even parsed").write(dir.path() / "a.zip");
  auto info = engine::import::dictionary_info(with);
  ASSERT_TRUE(info) << common::error_text(info.error());
  EXPECT_EQ(info->title, "Probe");
  EXPECT_EQ(info->revision, "r9");
  // The probe does not judge the format; a missing revision reads as empty.
  auto without = YomitanArchive::raw_index(R"({"title":"P2","format":9,"revision":4})").write(dir.path() / "b.zip");
  info = engine::import::dictionary_info(without);
  ASSERT_TRUE(info);
  // The revision in this archive is the number 4. A value that is not a string is treated like a
  // missing one, so the probe gives an empty text and not "4".
  EXPECT_EQ(info->revision, "");
}

TEST(YomitanArchiveErrors, ClearMessagesAndNothingWritten) {
  kvtest::TempDir dir;
  auto not_zip = dir.path() / "not.zip";
  ASSERT_TRUE(common::write_file_atomic(not_zip, "this is not a zip archive at all"));
  auto missing = dir.path() / "missing.zip";
  auto no_index = YomitanArchive::without_index().bank("term_bank_1.json", Json::array()).write(dir.path() / "n.zip");
  // This index.json is in the archive but packed with a method the reader cannot open. It must
  // count as absent, giving the same message as the archive that has none.
  auto locked_index = YomitanArchive::without_index()
                          .member("index.json", R"({"title":"x"})", Compression::Unsupported)
                          .write(dir.path() / "l.zip");
  auto bad_index = YomitanArchive::raw_index(R"({"title": )").write(dir.path() / "b.zip");
  // The byte 0xff cannot occur in UTF-8. The expected message speaks of the encoding and not of a
  // parse position, so it differs from that of the broken JSON above.
  auto bad_utf8 = YomitanArchive::raw_index("{\"title\":\"\xff\"}").write(dir.path() / "u.zip");

  struct Case {
    std::filesystem::path path;
    std::string prefix;
  } cases[] = {
      {missing, "open " + missing.string() + ": No such file or directory"},
      {not_zip, "read zip archive: "},
      {no_index, "index.json not found; not a Yomitan dictionary: "},
      {locked_index, "index.json not found; not a Yomitan dictionary: "},
      {bad_index, "parse index.json: EOF while parsing a value at line 1 column"},
      {bad_utf8, "index.json: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    kvtest::Store store;
    auto r = store.engine().import_dictionary(c.path, nullptr);
    ASSERT_FALSE(r) << c.path;
    // Prefixes are compared because the rest of a message can vary, such as the archive's path or
    // the exact column. The comparison with the probe further down is on the full text.
    EXPECT_TRUE(err(r).starts_with(c.prefix)) << err(r);
    auto info = engine::import::dictionary_info(c.path);
    ASSERT_FALSE(info);
    EXPECT_EQ(common::error_text(info.error()), err(r));
    EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM dictionaries"), "0");
  }
}

// What the user may pick that is no archive at all is refused at once, before it is read: a named
// pipe that nobody writes held the import for ever (the test process's time limit guards that
// case), and a device or a folder is no archive.
TEST(YomitanArchiveErrors, OddFilesAreRefusedAtOnce) {
  kvtest::TempDir dir;
  const auto pipe = dir.path() / "pipe.zip";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto folder = dir.path() / "folder.zip";
  std::filesystem::create_directory(folder);
  const auto empty = dir.path() / "empty.zip";
  ASSERT_TRUE(common::write_file_atomic(empty, ""));
  const auto zero_link = dir.path() / "zero.zip";
  // The link itself is an ordinary directory entry, so the check has to follow it to the device.
  // The expected message still names the link, the path the user picked.
  std::filesystem::create_symlink("/dev/zero", zero_link);
  // The messages tell the kinds apart: named pipe, folder, device, empty file and system file. A
  // file under /proc usually reports a size of 0 although it has content, yet it must be called a
  // system file and not an empty one.
  struct Case {
    std::filesystem::path path;
    std::string error;
  } cases[] = {
      {pipe, pipe.string() + " 是具名管道，不是字典檔"},
      {folder, folder.string() + " 是資料夾，不是字典檔"},
      {"/dev/zero", "/dev/zero 是裝置，不是字典檔"},
      {zero_link, zero_link.string() + " 是裝置，不是字典檔"},
      {empty, empty.string() + " 是空的檔案，不是字典檔"},
      {"/proc/self/environ", "/proc/self/environ 是系統的檔案，不是字典檔"},
  };
  for (const auto& c : cases) {
    kvtest::Store store;
    auto r = store.engine().import_dictionary(c.path, nullptr);
    EXPECT_EQ(err(r), c.error);
    auto info = engine::import::dictionary_info(c.path);
    ASSERT_FALSE(info) << c.path;
    EXPECT_EQ(common::error_text(info.error()), c.error);
    EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM dictionaries"), "0");
  }
  // Nobody holds the pipe open for reading: a writer that does not wait finds no reader.
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  // Opening a pipe for writing with O_NONBLOCK fails with ENXIO when no process has it open for
  // reading. Had the import or the probe left a descriptor on the pipe, this open would succeed
  // and return a number of 0 or more.
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(errno, ENXIO);
}

// A row that is not an array fails the whole import, whichever kind of bank holds it. The
// notes.json case shows that a JSON member with no bank prefix must be an array too. In the last
// case the text breaks off after its six characters, hence column 6.
TEST(YomitanBanks, RowErrorsPerKindFailTheImport) {
  struct Case {
    const char* bank;
    const char* rows;
    const char* error;
  } cases[] = {
      {"term_bank_1.json", R"([["a","a","","",0,[]],"x"])", "term bank row is not an array"},
      {"term_meta_bank_1.json", R"([5])", "meta bank row is not an array"},
      {"kanji_meta_bank_1.json", R"([{}])", "meta bank row is not an array"},
      {"tag_bank_1.json", R"([null])", "tag bank row is not an array"},
      {"kanji_bank_1.json", R"([true])", "kanji bank row is not an array"},
      {"term_bank_1.json", R"({"rows":[]})", "term_bank_1.json: expected array"},
      {"notes.json", R"({"not":"array"})", "notes.json: expected array"},
      {"term_bank_1.json", R"([["a",)", "parse term_bank_1.json: EOF while parsing a value at line 1 column 6"},
  };
  for (const auto& c : cases) {
    kvtest::Store store;
    // The rows go in through member as raw text, since the last case is not valid JSON and could
    // not be built as a Json value.
    auto r = store.import(YomitanArchive("T").member(c.bank, c.rows));
    EXPECT_EQ(err(r), c.error) << c.bank << " " << c.rows;
    // The first case has a good row ahead of the bad one. A count of 0 shows that neither this row
    // nor the dictionary entry outlives the failure.
    EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM terms"), "0");
    EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM dictionaries"), "0");
  }
}

// Columns are expression, reading, definition tags, rules, score, glossary, sequence and term
// tags. An empty or non-string reading takes the expression. Scores that are not 64-bit integers
// become 0: 1.5, 1e2, "3", and 9223372036854775808, which is one past the largest. A missing or
// float sequence becomes -1, while -5 is kept. A missing glossary is stored as [], and the numeric
// term tag 7 as an empty text.
TEST(YomitanBanks, Format3TermRows) {
  kvtest::Store store;
  Json rows = Json::parse(R"([
    ["読む", "", "v", "v5", 10, ["to read"], 1234, "P"],
    ["見る", "みる", "", "v1", 1.5, [{"type":"structured-content","content":"to see"}]],
    ["来る", "くる", "", "", 1e2, "plain string glossary", 2.0, 7],
    ["居る", 5, "", "", "3"],
    ["short", "x", "", ""],
    ["大", "おお", "", "", 9223372036854775808, [], -5, ""]
  ])");
  auto r = store.import(YomitanArchive("T").bank("term_bank_1.json", rows));
  ASSERT_TRUE(r) << err(r);
  // Six rows go in and five are counted: "short" has four columns, one less than the minimum, and
  // is dropped without failing the import.
  EXPECT_EQ(r->term_count, 5u);
  EXPECT_EQ(query(store.engine(), "SELECT expression, reading, def_tags, rules, score, glossary, sequence, term_tags "
                                  "FROM terms ORDER BY id"),
            (Rows{
                {"読む", "読む", "v", "v5", "10", R"(["to read"])", "1234", "P"},
                {"見る", "みる", "", "v1", "0", R"([{"content":"to see","type":"structured-content"}])", "-1", ""},
                {"来る", "くる", "", "", "0", R"("plain string glossary")", "-1", ""},
                {"居る", "居る", "", "", "0", "[]", "-1", ""},
                {"大", "おお", "", "", "0", "[]", "-5", ""},
            }));
  EXPECT_EQ(query_value(store.engine(), "SELECT term_count FROM dictionaries"), "5");
}

// In formats 1 and 2 the glossary is not one column: everything after the score is a meaning, so
// "g1" and "g2" are gathered into one array, and a row that ends at the score gets []. Kanji rows
// do the same after their fourth column. These layouts have no sequence, term tags or stats, so
// the defaults -1, empty text and {} are stored.
TEST(YomitanBanks, LegacyTermAndKanjiRows) {
  for (int format : {1, 2}) {
    kvtest::Store store;
    auto r = store.import(YomitanArchive("Old", std::nullopt, format)
                              .bank("term_bank_1.json", Json::parse(R"([["a","b","t","r",5,"g1","g2"],["c","d","","",1]])"))
                              .bank("kanji_bank_1.json", Json::parse(R"([["字","ジ","あざ","common","m1","m2"]])")));
    ASSERT_TRUE(r) << err(r);
    EXPECT_EQ(query(store.engine(), "SELECT expression, reading, glossary, sequence, term_tags FROM terms ORDER BY id"),
              (Rows{{"a", "b", R"(["g1","g2"])", "-1", ""}, {"c", "d", "[]", "-1", ""}}));
    EXPECT_EQ(query(store.engine(), "SELECT character, onyomi, kunyomi, tags, meanings, stats FROM kanji"),
              (Rows{{"字", "ジ", "あざ", "common", R"(["m1","m2"])", "{}"}}));
    EXPECT_EQ(r->kanji_count, 1u);
  }
}

TEST(YomitanBanks, KanjiMetaTagAndTagMetaRows) {
  kvtest::Store store;
  // Default format here, so the second kanji row has its meanings as an array in column five and
  // its stats as an object in column six; the first row stops after four columns and is still
  // accepted. Rows that are too short are dropped: the meta row with two columns and the tag row
  // with four.
  auto archive =
      YomitanArchive("K")
          .index("tagMeta", Json::parse(R"({"v5":{"category":"pos","order":2,"notes":"godan","score":1},
                                            "P":{"category":"popular","order":1.5},
                                            "odd":"not an object"})"))
          .bank("kanji_bank_1.json", Json::parse(R"([["日","ニチ","ひ","jouyou"],
                                                       ["月","ゲツ","つき","", ["moon"], {"strokes":"4","grade":"1"}]])"))
          // Spaces and key order as an archive may have them: stored compact with sorted keys.
          .member("term_meta_bank_1.json", R"([["読む", "freq", {"value": 5, "displayValue": "5㋕"}],
                                               ["読む", "pitch", {"reading": "よむ", "pitches": [{"position": 1}]}],
                                               ["x", "freq"]])")
          .bank("kanji_meta_bank_1.json", Json::parse(R"([["日","freq",12]])"))
          .bank("tag_bank_1.json", Json::parse(R"([["n","partOfSpeech",-3,"noun",0],["short","x",1,""]])"));
  auto r = store.import(archive);
  ASSERT_TRUE(r) << err(r);
  EXPECT_EQ(r->tag_count, 4u);  // three from tagMeta, one from the tag bank
  EXPECT_EQ(r->term_meta_count, 2u);
  EXPECT_EQ(r->kanji_count, 2u);
  EXPECT_EQ(query(store.engine(), "SELECT character, onyomi, kunyomi, tags, meanings, stats FROM kanji"),
            (Rows{{"日", "ニチ", "ひ", "jouyou", "[]", "{}"},
                  {"月", "ゲツ", "つき", "", R"(["moon"])", R"({"grade":"1","strokes":"4"})"}}));
  EXPECT_EQ(query(store.engine(), "SELECT expression, mode, data FROM term_meta ORDER BY id"),
            (Rows{{"読む", "freq", R"({"displayValue":"5㋕","value":5})"},
                  {"読む", "pitch", R"({"pitches":[{"position":1}],"reading":"よむ"})"}}));
  EXPECT_EQ(query(store.engine(), "SELECT character, mode, data FROM kanji_meta"), (Rows{{"日", "freq", "12"}}));
  // Insertion order shows the tagMeta entries first, sorted by name with the capital P ahead, then
  // the tag bank. "odd" keeps its name although its value is no object, with the other columns at
  // their defaults. An order of 1.5 is not an integer and becomes 0.
  EXPECT_EQ(query(store.engine(), "SELECT name, category, sort_order, notes, score FROM tags ORDER BY rowid"),
            (Rows{{"P", "popular", "0", "", "0"},
                  {"odd", "", "0", "", "0"},
                  {"v5", "pos", "2", "godan", "1"},
                  {"n", "partOfSpeech", "-3", "noun", "0"}}));
}

TEST(YomitanMembers, WhichMembersAreBankFiles) {
  // The match on the ending is exact and case-sensitive, so x.JSON is out while the bare .json is
  // in. Of the index names, just the root's "index.json" is excluded; "sub/index.json" and
  // "Index.json" count as banks. The order of the input is kept.
  EXPECT_EQ(engine::import::bank_file_names({"index.json", "term_bank_1.json", ".json", "a.json", "readme.txt",
                                             "sub/index.json", "Index.json", "styles.css", "x.JSON"}),
            (std::vector<std::string>{"term_bank_1.json", ".json", "a.json", "sub/index.json", "Index.json"}));

  kvtest::Store store;
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  auto path = store.write(YomitanArchive("M")
                              .bank("term_bank_1.json", Json::parse(R"([["a","a","","",0,[]]])"))
                              .member("readme.txt", "never opened, never parsed")
                              .bank("notes.json", Json::array({1, 2}))
                              .bank("sub/term_bank_9.json", Json::parse(R"([["z","z","","",0,[]]])"))
                              .bank("term_bank_2.json", Json::parse(R"([["b","b","","",0,[]]])"), Compression::Unsupported)
                              .bank("term_bank_3.json", Json::parse(R"([["c","c","","",0,[]]])"), Compression::Store));
  auto r = store.engine().import_dictionary(path, [&](uint32_t d, uint32_t t) { calls.emplace_back(d, t); });
  ASSERT_TRUE(r) << err(r);
  // The unreadable member is left out without a message; the folder member matches no prefix.
  EXPECT_EQ(query(store.engine(), "SELECT expression FROM terms ORDER BY id"), (Rows{{"a"}, {"c"}}));
  // Five JSON members besides the index were written, but the total is 4: the one with unsupported
  // compression is not counted. notes.json and the folder member do count, although they add no
  // terms, so progress still runs up to its total.
  EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST(YomitanMembers, OnlyIndexMeansNoBankFilesAndNoProgress) {
  kvtest::Store store;
  int calls = 0;
  auto r = store.engine().import_dictionary(store.write(YomitanArchive("Empty")), [&](uint32_t, uint32_t) { ++calls; });
  ASSERT_TRUE(r) << err(r);
  // With no bank files the callback is not called at all, not even with a total of 0. A caller
  // cannot rely on it to learn that the import has finished.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(r->term_count + r->kanji_count + r->tag_count + r->term_meta_count, 0u);
}

TEST(YomitanMembers, ReadsAreBounded) {
  kvtest::TempDir dir;
  std::string big(1 << 20, ' ');  // compresses to a few kilobytes
  auto path = YomitanArchive("B").member("term_bank_1.json", "[" + big + "]").write(dir.path() / "b.zip");
  auto archive = engine::import::Archive::open(path);
  ASSERT_TRUE(archive);
  // The limit applies to the unpacked size, here 1,048,578 bytes. A check on the packed size could
  // let this member through, as a megabyte of spaces shrinks to very little.
  auto small = archive->read_member("term_bank_1.json", 4096);
  ASSERT_FALSE(small);
  // The flag separates a member that was opened and then failed, as here, from one that could not
  // be opened.
  EXPECT_TRUE(small.error().opened);
  EXPECT_EQ(common::error_text(small.error().error), "term_bank_1.json: member is larger than 4096 bytes");
  auto whole = archive->read_member("term_bank_1.json", engine::import::kMaxBankBytes);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), big.size() + 2);
}

TEST(YomitanImport, SameTitleTwiceIsRefusedAndWritesNothing) {
  kvtest::Store store;
  auto archive = YomitanArchive("Twice").bank("term_bank_1.json", Json::parse(R"([["a","a","","",0,[]]])"));
  ASSERT_TRUE(store.import(archive));
  // The second copy has another file name, so it is the title in index.json that makes it a
  // duplicate. The one term and one dictionary counted below are those of the first import, left
  // as they were.
  auto again = store.import(archive, "again.zip");
  EXPECT_EQ(err(again), "dictionary \"Twice\" is already imported");
  EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM terms"), "1");
  EXPECT_EQ(query_value(store.engine(), "SELECT COUNT(*) FROM dictionaries"), "1");
}

}  // namespace
