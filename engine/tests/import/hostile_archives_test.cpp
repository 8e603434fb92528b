// The hostile archive generator writes archives a zip reader opens, with the members and rows each
// case promises.
#include <gtest/gtest.h>

#include "common/json.h"
#include "engine/import/archive.h"
#include "support/hostile_archives.h"
#include "support/yomitan_fixture.h"

namespace {

using engine::import::Archive;
using kvtest::HostileKind;

// Writes hostile archives into a temporary directory, opens them again with Archive and compares
// members, title and rows with what the case promises. The first test runs the cases at size 3,
// the second holds six kinds at their default size against the row limit, and the third counts
// members on both sides of the plain ZIP directory's range. member_names keeps directory order and
// puts "(unopenable)" for an entry without an openable name, so one list comparison shows a wrong
// order, a surplus member or an unopenable one.
std::vector<std::string> member_names(const Archive& archive) {
  std::vector<std::string> names;
  for (uint64_t i = 0; i < archive.size(); ++i) names.push_back(archive.openable_name(i).value_or("(unopenable)"));
  return names;
}

TEST(HostileArchives, EveryCaseIsAReadableArchiveOfItsHeadword) {
  kvtest::TempDir dir;
  for (const kvtest::HostileCase& c : kvtest::hostile_cases()) {
    if (c.kind == HostileKind::ManyBanks) continue;  // below, at its own sizes
    // Small sizes keep the test quick; the shape does not depend on them.
    const auto path = kvtest::write_hostile_archive(c.kind, dir.path() / (std::string(c.name) + ".zip"), 3);
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << c.name;
    auto index = common::parse_json_value(archive->read_member("index.json", 1 << 20).value());
    ASSERT_TRUE(index) << c.name;
    const std::string title = (*index)["title"];
    if (c.kind == HostileKind::HugeTitle) {
      EXPECT_EQ(title, "xxx");
    } else {
      EXPECT_TRUE(title.starts_with("Hostile " + std::string(c.name))) << c.name;
    }
    // Checked in both directions: the escape character must survive into the parsed title of
    // ControlCharacters, and no other case may carry it.
    EXPECT_EQ(title.find('\x1b') != std::string::npos, c.kind == HostileKind::ControlCharacters) << c.name;
    if (c.kind == HostileKind::HugeIndexTexts) EXPECT_EQ((*index)["description"], "rrr");

    const auto names = member_names(*archive);
    const std::vector<std::string> expected =
        c.kind == HostileKind::DuplicateMembers
            ? std::vector<std::string>{"index.json", "term_bank_1.json", "term_bank_1.json"}
            : std::vector<std::string>{"index.json", "term_bank_1.json"};
    EXPECT_EQ(names, expected) << c.name;
    auto bank = common::parse_json_value(archive->read_member("term_bank_1.json", 16 << 20).value());
    // The member's bytes read without trouble, and it is the JSON parse that must fail. There is
    // then no value to index, so the row checks below are skipped.
    if (c.kind == HostileKind::LoneSurrogate) {
      ASSERT_FALSE(bank);
      continue;
    }
    ASSERT_TRUE(bank && bank->is_array() && !bank->empty()) << c.name;
    EXPECT_EQ((*bank)[0][0], std::string(kvtest::kHostileHeadword)) << c.name;
    EXPECT_EQ((*bank)[0][1], std::string(kvtest::kHostileReading)) << c.name;
    // Size 3 means three rows for ManyRows and DuplicateMembers. LongReading has its plain row
    // plus one whose reading is three kana long, and elsewhere the size does not add rows.
    const size_t rows = c.kind == HostileKind::ManyRows || c.kind == HostileKind::DuplicateMembers ? 3u
                        : c.kind == HostileKind::LongReading                                      ? 2u
                                                                                                   : 1u;
    EXPECT_EQ(bank->size(), rows) << c.name;
    if (c.kind == HostileKind::LongReading) EXPECT_EQ((*bank)[1][1], "あああ");
  }
}

TEST(HostileArchives, DefaultSizesStayWithinTheRowLimit) {
  kvtest::TempDir dir;
  for (HostileKind kind : {HostileKind::DeepContent, HostileKind::WideContent, HostileKind::LongRuby,
                           HostileKind::LongText, HostileKind::LongKana, HostileKind::ManyExamples}) {
    const auto path = kvtest::write_hostile_archive(kind, dir.path() / "case.zip");
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive);
    const std::string bank = archive->read_member("term_bank_1.json", 16 << 20).value();
    // The whole bank is measured, which bounds any row inside it from above. The lower bound shows
    // that the case's default size really reached the file, since no size is passed here.
    EXPECT_LT(bank.size(), engine::import::kMaxBankRowBytes) << kvtest::hostile_case(kind).name;
    EXPECT_GT(bank.size(), kvtest::hostile_case(kind).size) << kvtest::hostile_case(kind).name;
  }
}

TEST(HostileArchives, ManyBanksBeyondThePlainDirectoryCount) {
  kvtest::TempDir dir;
  // 70,000 members need the ZIP64 end records, which the plain end record cannot count.
  for (size_t banks : {size_t{2}, size_t{70'000}}) {
    const auto path = kvtest::write_hostile_archive(HostileKind::ManyBanks, dir.path() / "banks.zip", banks);
    auto archive = Archive::open(path);
    ASSERT_TRUE(archive) << banks;
    // The extra member is index.json at position 0, so bank n sits at position n and the last one
    // at index `banks`. The plain end record counts in 16 bits, up to 65,535, which 70,001 members
    // exceed.
    ASSERT_EQ(archive->size(), banks + 1);
    EXPECT_EQ(archive->openable_name(banks).value_or(""), "term_bank_" + std::to_string(banks) + ".json");
    EXPECT_EQ(archive->read_member("term_bank_1.json", 16).value(), "[]");
  }
}

}  // namespace
