// What a term's tag field tells the order of entries: the codes and the shipped archive's Chinese
// names alike, however the field is spaced.
#include "engine/ja/tag_names.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace engine::ja::tags {
namespace {

TagSet set_of(std::initializer_list<Tag> tags) {
  TagSet set;
  for (Tag t : tags) set |= t;
  return set;
}

TEST(TagsOf, ReadsEveryNameOfTheFieldWhateverSpacesSeparateThem) {
  const struct {
    std::string field;
    TagSet expected;
  } cases[] = {
      {"", {}},
      {"名詞 常用", set_of({Tag::Noun, Tag::Common})},
      {"n P", set_of({Tag::Noun, Tag::Common})},
      {"  名詞\t\t常用  ", set_of({Tag::Noun, Tag::Common})},
      {"名詞\u3000常用", set_of({Tag::Noun, Tag::Common})},       // ideographic space
      {"名詞\u00a0常寫假名", set_of({Tag::Noun, Tag::UsuallyKana})},  // no-break space
      {"名詞常用", {}},                                            // one name nobody gives
      {"中文 電腦 サ變名詞", {}},                                  // names the order does not read
      {"aux-v 關西方言", set_of({Tag::Auxiliary, Tag::Dialect})},  // a start, an end
      {"v5r ksb:", set_of({Tag::Dialect})},
      {"謙讓語 hon", set_of({Tag::Humble, Tag::Honorific})},
      {"名詞前綴 已不用", set_of({Tag::Affix, Tag::Archaic})},
  };
  for (const auto& c : cases) EXPECT_EQ(tags_of(c.field), c.expected) << c.field;
}

TEST(TagsOf, UsuallyKanaOnlyOnTheWordsUsualKana) {
  EXPECT_TRUE(tags_of("名詞 常寫假名").usually_kana());
  EXPECT_TRUE(tags_of("uk").usually_kana());
  // An old or irregular kana is not how a word usually written in kana is written (南瓜 read なんか).
  EXPECT_FALSE(tags_of("常寫假名 舊假名").usually_kana());
  EXPECT_FALSE(tags_of("uk ik").usually_kana());
  EXPECT_TRUE(tags_of("hum").respect());
  EXPECT_TRUE(tags_of("尊敬語").respect());
  EXPECT_FALSE(tags_of("常用").respect());
}

}  // namespace
}  // namespace engine::ja::tags
