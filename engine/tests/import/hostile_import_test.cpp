// Importing hostile archives: each is imported whole or refused whole with a clear error.
#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/import/archive.h"
#include "engine/import/yomitan.h"
#include "support/hostile_archives.h"
#include "support/store_fixture.h"

namespace {

using kvtest::HostileKind;
using kvtest::query_value;

std::string outcome(const common::Result<engine::import::ImportSummary>& r) {
  return r ? std::string("imported") : common::error_text(r.error());
}

// The dictionaries and term rows a refused import must not have left behind.
void expect_nothing_written(const engine::Engine& engine, const std::string& what) {
  EXPECT_EQ(query_value(engine, "SELECT count(*) FROM dictionaries"), "0") << what;
  EXPECT_EQ(query_value(engine, "SELECT count(*) FROM terms"), "0") << what;
}

TEST(HostileImport, ArchivesWithinTheLimitsAreImportedWhole) {
  kvtest::Store store;
  // Every case at its default size but the many banks and the refused ones below, whose sizes
  // here stay within what an import accepts.
  const struct {
    HostileKind kind;
    std::optional<size_t> size;
    uint64_t terms;
  } cases[] = {
      {HostileKind::DeepContent, std::nullopt, 1},  {HostileKind::WideContent, std::nullopt, 1},
      {HostileKind::LongRuby, std::nullopt, 1},     {HostileKind::LongText, std::nullopt, 1},
      {HostileKind::LongKana, std::nullopt, 1},     {HostileKind::ManyExamples, std::nullopt, 1},
      {HostileKind::ManyRows, std::nullopt, 5'000}, {HostileKind::ManyBanks, 3'000, 0},
      {HostileKind::HugeTitle, engine::import::kMaxTitleChars, 1},
      {HostileKind::ControlCharacters, std::nullopt, 1},     {HostileKind::LongReading, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    const std::string name(kvtest::hostile_case(c.kind).name);
    const auto path = kvtest::write_hostile_archive(c.kind, store.dir() / (name + ".zip"), c.size);
    uint32_t calls = 0, last_total = 0;
    auto r = store.engine().import_dictionary(path, [&](uint32_t, uint32_t total) {
      ++calls;
      last_total = total;
    });
    ASSERT_TRUE(r) << name << ": " << outcome(r);
    EXPECT_EQ(r->term_count, c.terms) << name;
    const uint32_t banks = c.kind == HostileKind::ManyBanks ? 3'000 : 1;
    EXPECT_EQ(calls, banks) << name;
    EXPECT_EQ(last_total, banks) << name;
  }
  // Every glossary came in whole: the longest text is there to its last character.
  EXPECT_EQ(query_value(store.engine(), "SELECT max(length(glossary)) > 1000000 FROM terms"), "1");
  EXPECT_EQ(query_value(store.engine(), "SELECT count(*) FROM dictionaries"), "11");
  // A title is kept as it was written (what it shows is the front end's business).
  EXPECT_EQ(query_value(store.engine(), "SELECT count(*) FROM dictionaries WHERE hex(title) LIKE '%001B5B33316D0D0A%'"), "1");
}

// What index.json says about a dictionary is bounded at import: a 12-million-character revision
// used to make the settings page take most of a minute and hundreds of megabytes. Each text is cut
// with "…" at its limit; the dictionary itself comes in whole.
TEST(HostileImport, TheTextsOfIndexJsonAreBounded) {
  kvtest::Store store;
  const auto path = kvtest::write_hostile_archive(HostileKind::HugeIndexTexts, store.dir() / "texts.zip");
  auto r = store.engine().import_dictionary(path, nullptr);
  ASSERT_TRUE(r) << outcome(r);
  EXPECT_EQ(r->term_count, 1u);
  namespace imp = engine::import;
  for (const auto& [column, limit] : std::vector<std::pair<std::string, size_t>>{
           {"revision", imp::kMaxRevisionChars}, {"author", imp::kMaxIndexLineChars}, {"url", imp::kMaxIndexUrlChars},
           {"description", imp::kMaxIndexTextChars}, {"attribution", imp::kMaxIndexTextChars}}) {
    EXPECT_EQ(query_value(store.engine(), "SELECT length(" + column + ") FROM dictionaries"), std::to_string(limit + 1))
        << column;
    EXPECT_EQ(query_value(store.engine(), "SELECT substr(" + column + ", -1) FROM dictionaries"), "…") << column;
  }
  EXPECT_EQ(r->revision->size(), imp::kMaxRevisionChars + std::string("…").size());
  // The probe of a shipped archive reads the revision as the import stores it, so they compare.
  auto info = imp::dictionary_info(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->revision, *r->revision);
  // A dictionary stored before the bound is listed within it.
  ASSERT_TRUE(kvtest::query(store.engine(), "UPDATE dictionaries SET description = printf('%.*c', 3000000, 'd'), "
                                            "revision = printf('%.*c', 3000000, 'v')").empty());
  auto listed = store.engine().list_dictionaries();
  ASSERT_TRUE(listed);
  EXPECT_EQ(common::char_count(*listed->at(0).description), imp::kMaxIndexTextChars + 1);
  EXPECT_EQ(common::char_count(*listed->at(0).revision), imp::kMaxRevisionChars + 1);
}

TEST(HostileImport, RefusedWholeWithAClearError) {
  const struct {
    HostileKind kind;
    size_t size;
    std::string error;
  } cases[] = {
      {HostileKind::DuplicateMembers, 2, "the archive holds two members named \"term_bank_1.json\""},
      {HostileKind::HugeTitle, engine::import::kMaxTitleChars + 1, "index.json title is longer than 256 characters"},
      // Deeper than the reader's 128 levels of nesting.
      {HostileKind::DeepContent, 200, "parse term_bank_1.json: recursion limit exceeded"},
      // Half a surrogate pair is named as such (it used to read "unexpected end of hex escape").
      {HostileKind::LoneSurrogate, 1,
       "parse term_bank_1.json: lone leading surrogate \\uD83D in hex escape: no trailing surrogate follows it at line 1 column"},
      // One member more than an archive may have: refused before its directory is read.
      {HostileKind::ManyBanks, engine::import::kMaxMembers,
       "read zip archive: archive has 100001 members, more than 100000"},
  };
  for (const auto& c : cases) {
    kvtest::Store store;
    const std::string name(kvtest::hostile_case(c.kind).name);
    const auto path = kvtest::write_hostile_archive(c.kind, store.dir() / (name + ".zip"), c.size);
    auto r = store.engine().import_dictionary(path, nullptr);
    EXPECT_TRUE(outcome(r).starts_with(c.error)) << name << ": " << outcome(r);
    expect_nothing_written(store.engine(), name);
  }
}

// The probe of a shipped archive refuses what the import refuses, so such an archive is skipped
// with a warning rather than imported.
TEST(HostileImport, TheProbeRefusesAnOverlongTitle) {
  kvtest::TempDir dir;
  const auto path = kvtest::write_hostile_archive(HostileKind::HugeTitle, dir.path() / "title.zip", 5'000);
  auto info = engine::import::dictionary_info(path);
  ASSERT_FALSE(info);
  EXPECT_EQ(common::error_text(info.error()), "index.json title is longer than 256 characters");
}

}  // namespace
