// Folder names, folder operations and memberships.
#include <map>
#include <vector>

#include "fixture.h"

using namespace history_test;
using engine::history::normalize_folder_name;

TEST(FolderName, Normalisation) {
  struct Case {
    std::string in;
    std::string out;  // empty: an error with `err`
    std::string err;
  };
  const std::string kanji40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "字";
    return s;
  }();
  const Case cases[] = {
      {"  Japanese   words ", "Japanese words", ""},
      {"a\u3000\u00a0b\tc", "a b c", ""},
      {"\u3000\u3000", "", "請輸入資料夾名稱"},
      {"", "", "請輸入資料夾名稱"},
      {kanji40, kanji40, ""},
      {kanji40 + "字", "", "資料夾名稱最多 40 個字"},
      {std::string(41, 'a'), "", "資料夾名稱最多 40 個字"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = normalize_folder_name(c.in);
    if (c.out.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(common::error_text(r.error()), c.err);
    } else {
      ASSERT_TRUE(r) << common::error_text(r.error());
      EXPECT_EQ(*r, c.out);
    }
  }
}

struct Folders : Fixture {};

TEST_F(Folders, CreateRenameDeleteAndDuplicates) {
  auto a = h->create_folder("  My   words ", kT0);
  ASSERT_TRUE(a);
  EXPECT_EQ(text(*h, "SELECT name FROM folders"), "My words");
  EXPECT_EQ(q("SELECT count(*) FROM folders WHERE dirty = 1 AND created_at = updated_at AND length(uid) = 36"), 1);
  auto dup = h->create_folder("My words", kT0);
  ASSERT_FALSE(dup);
  EXPECT_EQ(common::error_text(dup.error()), "已經有名為「My words」的資料夾");
  EXPECT_EQ(common::error_text(h->create_folder(" ", kT0).error()), "請輸入資料夾名稱");

  auto b = *h->create_folder("B", kT0 + 1);
  EXPECT_EQ(common::error_text(h->rename_folder(b, "My  words").error()), "已經有名為「My words」的資料夾");

  // Renaming to the same name changes nothing; a real rename bumps updated_at even with the clock behind.
  sql("UPDATE folders SET dirty = 0");
  ASSERT_TRUE(h->rename_folder(b, "B"));
  EXPECT_EQ(q("SELECT dirty FROM folders WHERE id = " + std::to_string(b)), 0);
  clock->set_wall_ms((kT0 - 1000) * 1000);
  ASSERT_TRUE(h->rename_folder(b, "C"));
  EXPECT_EQ(q("SELECT updated_at FROM folders WHERE id = " + std::to_string(b)), kT0 + 2);
  EXPECT_EQ(q("SELECT dirty FROM folders WHERE id = " + std::to_string(b)), 1);

  // After deleting, the name is free again.
  ASSERT_TRUE(h->delete_folder(*a));
  EXPECT_EQ(q("SELECT updated_at FROM folders WHERE id = " + std::to_string(*a)), kT0 + 1);
  EXPECT_TRUE(h->create_folder("My words", kT0 + 5));
  ASSERT_TRUE(h->rename_folder(*a, "Other"));  // a deleted folder is not renamed
  EXPECT_EQ(text(*h, "SELECT name FROM folders WHERE id = " + std::to_string(*a)), "My words");

  auto list = *h->folders();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "C");
  EXPECT_EQ(list[1].name, "My words");
}

TEST_F(Folders, MembershipsFollowWordsAndTombstones) {
  ASSERT_TRUE(h->record(rec("猫", "ねこ"), kT0));
  ASSERT_TRUE(h->record(rec("犬", "いぬ"), kT0));
  const int64_t cat = id_of("猫"), dog = id_of("犬");
  const int64_t f1 = *h->create_folder("one", kT0), f2 = *h->create_folder("two", kT0);
  ASSERT_TRUE(h->set_folder_word(f2, cat, true, kT0 + 1));
  ASSERT_TRUE(h->set_folder_word(f1, cat, true, kT0 + 1));
  ASSERT_TRUE(h->set_folder_word(f1, dog, true, kT0 + 1));
  ASSERT_TRUE(h->set_folder_word(f1, cat, true, kT0 + 9));  // already a member: untouched
  EXPECT_EQ(q("SELECT added_at FROM folder_words WHERE folder = " + std::to_string(f1) + " AND word = '猫'"), kT0 + 1);

  // A word in two folders counts in each.
  auto counted = *h->folders();
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].count, 2);
  EXPECT_EQ(counted[1].count, 1);

  auto members = *h->folder_memberships({cat, dog});
  EXPECT_EQ(members[cat], (std::vector<int64_t>{f1, f2}));
  EXPECT_EQ(members[dog], (std::vector<int64_t>{f1}));
  // Only the words asked for: the rest of the history is not read.
  members = *h->folder_memberships({dog, 424242});
  EXPECT_EQ(members, (std::map<int64_t, std::vector<int64_t>>{{dog, {f1}}}));

  // Out and back in: the same row revived with a new added_at and a larger updated_at.
  ASSERT_TRUE(h->set_folder_word(f1, cat, false, kT0 + 20));
  ASSERT_TRUE(h->set_folder_word(f1, cat, true, kT0 + 20));
  EXPECT_EQ(q("SELECT count(*) FROM folder_words WHERE folder = " + std::to_string(f1) +
              " AND word = '猫' AND removed_at IS NULL AND added_at = " + std::to_string(kT0 + 20) +
              " AND updated_at = " + std::to_string(kT0 + 21)),
            1);

  // A deleted word keeps its membership but is not counted; a deleted folder adds nothing.
  ASSERT_TRUE(h->delete_word(dog));
  auto list = *h->folders();
  EXPECT_EQ(list[0].count, 1);
  ASSERT_TRUE(h->set_folder_word(f2, 424242, true, kT0));  // no such word
  ASSERT_TRUE(h->delete_folder(f2));
  ASSERT_TRUE(h->set_folder_word(f2, dog, true, kT0));
  EXPECT_EQ(q("SELECT count(*) FROM folder_words WHERE folder = " + std::to_string(f2)), 1);
  members = *h->folder_memberships({cat});
  EXPECT_EQ(members[cat], (std::vector<int64_t>{f1}));

  // list_folder lists live words of live memberships, even of a deleted folder.
  ASSERT_TRUE(h->record(rec("犬", "いぬ"), kT0 + 30));  // revived
  EXPECT_EQ(h->list_folder(f1, "", std::nullopt, false, 10)->size(), 2u);
  EXPECT_EQ(h->list_folder(f2, "", std::nullopt, false, 10)->size(), 1u);
  EXPECT_TRUE(h->list_folder(999, "", std::nullopt, false, 10)->empty());
}
