// Reading the service's answers and writing the records that go out.
#include <gtest/gtest.h>

#include "common/json.h"
#include "sync/records.h"

namespace cloudsync {
namespace {

// Checks both directions of the sync format without a network or a database. On the reading side,
// literal JSON goes through a parsing helper into a reader, and the tests compare the resulting
// struct, or the exact error text, with what is expected. On the writing side, filled structs
// become JSON text that is compared character by character, so key order and the choice between
// null and a left-out key are part of the contract. The last test joins the two by reading a
// written session back. The tests share no state and can run in any order.
common::Json parse(std::string_view text) {
  auto v = common::parse_json_value(text);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in void
  // functions. The test goes on with a default Json, and the failure shows the text that did not
  // parse.
  EXPECT_TRUE(v) << text;
  return v ? *v : common::Json();
}

// A template because the readers return results of different types. An accepted text gives "(no
// error)" instead of touching the error of a success, so a case that should have failed shows up
// as a plain text mismatch.
template <class F>
std::string error_of(F read, std::string_view text) {
  auto r = read(parse(text));
  if (r) return "(no error)";
  return common::error_text(r.error());
}

// The cursor is given with two of its four positions: items 5 and reviews 7 are taken as sent,
// while the missing folders and folderWords read as 0.
TEST(SyncAnswerReading, CursorOnlyAnswerHasEmptyListsAndNoMore) {
  auto a = read_sync_answer(parse(R"({"cursor":{"items":5,"reviews":7}})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->cursor, (Cursor{5, 7, 0, 0}));
  EXPECT_EQ(a->changes, SyncBatch{});
  EXPECT_FALSE(a->more);
}

// Unknown keys are planted in the cursor, in an item, in an example and at the top level; the
// answer must still read, so a service that adds fields does not break installations.
TEST(SyncAnswerReading, FullAnswer) {
  auto a = read_sync_answer(parse(R"({
    "cursor":{"items":1,"reviews":2,"folders":3,"folderWords":4,"extra":[1]},
    "items":[{"lang":"ja","word":"猫","reading":"ねこ","level":null,"count":null,"deletedAt":null,
              "examples":[{"text":"t","translation":"tr","keyword":"k","x":{}}],
              "firstAt":1,"lastAt":-5,"pinnedAt":9,"seq":12,"extra":{"a":1}}],
    "reviews":[{"id":"r1","lang":"ja","word":"猫","reading":"ねこ","rating":3,"source":"review","reviewedAt":100}],
    "folders":[{"id":"f1","name":"N","createdAt":7,"deletedAt":8,"updatedAt":9,"seq":1}],
    "folderWords":[{"folder":"f1","lang":"ja","word":"猫","reading":"ねこ","addedAt":5,"removedAt":null}],
    "more":true,"unknown":null})"));
  ASSERT_TRUE(a) << common::error_text(a.error());
  EXPECT_EQ(a->cursor, (Cursor{1, 2, 3, 4}));
  ASSERT_EQ(a->changes.items.size(), 1u);
  const SyncItem& i = a->changes.items[0];
  EXPECT_EQ(i.word, "猫");
  // The item carries no gloss or context, and a missing text reads as empty. An explicit null is a
  // different matter: for gloss it is an error, as the error cases show.
  EXPECT_EQ(i.gloss, "");
  EXPECT_EQ(i.context, "");
  EXPECT_EQ(i.level, std::nullopt);
  EXPECT_EQ(i.count, std::nullopt);
  EXPECT_EQ(i.deleted_at, std::nullopt);
  EXPECT_EQ(i.pinned_at, 9);
  EXPECT_EQ(i.last_at, -5);
  // updatedAt is absent from the item and reads as 0, whereas a missing firstAt is refused.
  EXPECT_EQ(i.updated_at, 0);
  EXPECT_EQ(i.seq, 12);
  EXPECT_EQ(i.examples, (std::vector<HistoryExample>{{"t", "tr", "k"}}));
  ASSERT_EQ(a->changes.reviews.size(), 1u);
  EXPECT_EQ(a->changes.reviews[0].elapsed_ms, 0);
  EXPECT_EQ(a->changes.reviews[0].device, "");
  EXPECT_EQ(a->changes.folders[0], (SyncFolder{"f1", "N", 7, 8, 9, 1}));
  // The trailing values are added 5, removed none (sent as null), updated 0 and seq none (both
  // left out of the text).
  EXPECT_EQ(a->changes.folder_words[0], (SyncFolderWord{"f1", "ja", "猫", "ねこ", 5, std::nullopt, 0, std::nullopt}));
  EXPECT_TRUE(a->more);
}

// The texts are compared whole, so rewording a reader's message breaks this test. The numeric
// cases sit on the edges of i64: 9223372036854775808 is 2^63, one too many for i64 but still an
// integer, hence "invalid value"; 18446744073709551616 is 2^64, too big even for an unsigned
// 64-bit integer, so it is reported as a floating point number of the wrong type.
TEST(SyncAnswerReading, ErrorTexts) {
  // The inside of an item without its braces, so that a case can append one more field. It has no
  // lastAt, yet the case that appends a null gloss expects the gloss error: a wrong type is
  // reported ahead of a missing field.
  const std::string item = R"("lang":"ja","word":"w","reading":"r","firstAt":1)";
  struct Case {
    std::string text, error;
  } cases[] = {
      {R"({"items":[],"more":false})", "missing field `cursor`"},
      {R"({"cursor":{"items":1}})", "missing field `reviews`"},
      {R"({"cursor":{"items":0,"reviews":0},"items":null})", "invalid type: null, expected a sequence"},
      {R"({"cursor":{"items":0,"reviews":0},"more":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"cursor":{"items":0,"reviews":0},"more":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"cursor":[1,2]})", "invalid type: sequence, expected struct Cursor"},
      {R"([])", "invalid type: sequence, expected struct SyncAnswer"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{)" + item + R"(,"gloss":null}]})",
       "invalid type: null, expected a string"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{"lang":"ja","word":"w","reading":"r","lastAt":1}]})",
       "missing field `firstAt`"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{"word":"w","reading":"r"}]})", "missing field `lang`"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{)" + item + R"(,"lastAt":1.0}]})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{)" + item + R"(,"lastAt":1e9}]})",
       "invalid type: floating point `1000000000.0`, expected i64"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{)" + item + R"(,"lastAt":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{)" + item + R"(,"lastAt":18446744073709551616}]})",
       "invalid type: floating point `1.8446744073709552e+19`, expected i64"},
      {R"({"cursor":{"items":0,"reviews":0},"items":["x\"y"]})",
       R"(invalid type: string "x\"y", expected struct SyncItem)"},
      {R"({"cursor":{"items":0,"reviews":0},"items":[{)" + item + R"(,"examples":[{"text":"a","translation":"b"}]}]})",
       "missing field `keyword`"},
      {R"({"cursor":{"items":0,"reviews":0},"reviews":[{"id":"1","lang":"ja","word":"w","reading":"r","rating":1,"reviewedAt":1}]})",
       "missing field `source`"},
      {R"({"cursor":{"items":0,"reviews":0},"folders":[{"id":"f","name":"n","createdAt":true}]})",
       "invalid type: boolean `true`, expected i64"},
      {R"({"cursor":{"items":0,"reviews":0},"folderWords":[{"folder":"f","lang":"ja","word":"w","reading":"r"}]})",
       "missing field `addedAt`"},
      {R"({"cursor":{"items":0,"reviews":0},"folderWords":{}})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read_sync_answer, c.text), c.error) << c.text;
}

TEST(SessionReading, RequiredKeysDefaultsAndErrors) {
  auto s = read_session(parse(R"({"accessToken":"a","refreshToken":"r","expiresIn":30,
                                 "user":{"id":"u","email":"e@x"},"expiresAt":99,"other":1})"));
  ASSERT_TRUE(s);
  // createdAt is missing from the user and reads as 0; the unknown key "other" is ignored.
  EXPECT_EQ(*s, (Session{"a", "r", 30, User{"u", "e@x", 0}, 99}));
  auto no_at = read_session(parse(R"({"accessToken":"a","refreshToken":"r","expiresIn":30,"user":{"id":"u","email":"e"}})"));
  ASSERT_TRUE(no_at);
  EXPECT_EQ(no_at->expiresAt, 0);

  // expiresIn is required, unlike expiresAt, which falls back to 0 just above.
  EXPECT_EQ(error_of(read_session, R"({"accessToken":"a","refreshToken":"r","user":{"id":"u","email":"e"}})"),
            "missing field `expiresIn`");
  // A field missing from the nested user is named alone, without the path to it.
  EXPECT_EQ(error_of(read_session, R"({"accessToken":"a","refreshToken":"r","expiresIn":1,"user":{"id":"u"}})"),
            "missing field `email`");
  EXPECT_EQ(error_of(read_session, R"({"accessToken":"a","refreshToken":"r","expiresIn":1,"user":"u"})"),
            R"(invalid type: string "u", expected struct User)");
  EXPECT_EQ(error_of(read_session, "null"), "invalid type: null, expected struct Session");
}

TEST(MeReading, DevicesDefaultAndErrors) {
  auto me = read_me(parse(R"({"user":{"id":"u","email":"e","createdAt":5},"devices":[{"id":"d1"},
                              {"id":"d2","name":"Box","platform":"linux","lastSeen":77}]})"));
  ASSERT_TRUE(me);
  EXPECT_EQ(me->user, (User{"u", "e", 5}));
  // A device needs no more than its id: d1 gets empty texts and a lastSeen of 0.
  EXPECT_EQ(me->devices, (std::vector<DeviceInfo>{{"d1", "", "", 0}, {"d2", "Box", "linux", 77}}));
  auto bare = read_me(parse(R"({"user":{"id":"u","email":"e"}})"));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->devices.empty());
  EXPECT_EQ(error_of(read_me, R"({"devices":[]})"), "missing field `user`");
  EXPECT_EQ(error_of(read_me, R"({"user":{"id":"u","email":"e"},"devices":[{"name":"x"}]})"), "missing field `id`");
  EXPECT_EQ(error_of(read_me, R"({"user":{"id":"u","email":"e"},"devices":[5]})"),
            "invalid type: integer `5`, expected struct DeviceInfo");
}

// Keys come out in alphabetical order, not in the order of the struct. Unset level, pinnedAt and
// deletedAt are written as null, while unset count and seq are left out altogether.
TEST(WireWriting, GoldenRecords) {
  SyncItem item{.lang = "ja", .word = "猫", .reading = "ねこ", .gloss = "cat", .context = "a \"cat\"",
                .level = std::nullopt, .examples = {{"t", "tr", "k"}}, .count_delta = 3, .count = std::nullopt,
                .first_at = 10, .last_at = 20, .pinned_at = std::nullopt, .known_at = 15, .deleted_at = std::nullopt,
                .updated_at = 21, .seq = std::nullopt};
  EXPECT_EQ(common::write_json(item_json(item)),
            R"({"context":"a \"cat\"","countDelta":3,"deletedAt":null,"examples":[{"keyword":"k","text":"t",)"
            R"("translation":"tr"}],"firstAt":10,"gloss":"cat","knownAt":15,"lang":"ja","lastAt":20,"level":null,)"
            R"("pinnedAt":null,"reading":"ねこ","updatedAt":21,"word":"猫"})");
  // The opposite choice of optional fields: the delta is now unset and must vanish from the text,
  // while count, seq and level must appear.
  item.count_delta.reset();
  item.count = 7;
  item.seq = 4;
  item.level = "N5";
  auto text = common::write_json(item_json(item));
  // The comma belongs to the searched text, so that 7 has to be the whole number; 70 would not
  // match.
  EXPECT_NE(text.find(R"("count":7,)"), std::string::npos);
  EXPECT_NE(text.find(R"("seq":4,)"), std::string::npos);
  EXPECT_NE(text.find(R"("level":"N5")"), std::string::npos);
  EXPECT_EQ(text.find("countDelta"), std::string::npos);

  EXPECT_EQ(common::write_json(review_json({"id1", "ja", "w", "r", 1, "lookup", 100, 0, "dev"})),
            R"({"device":"dev","elapsedMs":0,"id":"id1","lang":"ja","rating":1,"reading":"r","reviewedAt":100,)"
            R"("source":"lookup","word":"w"})");
  // The two unset fields differ: deletedAt is written as null, seq is left out.
  EXPECT_EQ(common::write_json(folder_json({"u1", "N", 1, std::nullopt, 2, std::nullopt})),
            R"({"createdAt":1,"deletedAt":null,"id":"u1","name":"N","updatedAt":2})");
  EXPECT_EQ(common::write_json(folder_word_json({"u1", "ja", "w", "r", 5, 6, 7, std::nullopt})),
            R"({"addedAt":5,"folder":"u1","lang":"ja","reading":"r","removedAt":6,"updatedAt":7,"word":"w"})");
  // The struct's order is items, reviews, folders, folderWords, so -9 lands in folderWords, which
  // alphabetical order puts first. Negative positions are written unchanged.
  EXPECT_EQ(common::write_json(cursor_json({12, 0, 5, -9})),
            R"({"folderWords":-9,"folders":5,"items":12,"reviews":0})");
}

// Unlike the records above, the session text keeps the order of the struct, with accessToken first
// and expiresAt last, so it cannot be produced by a writer that sorts its keys.
TEST(WireWriting, SessionFileTextKeepsFieldOrderAndReadsBack) {
  // The quote inside the token tests escaping in both directions, and the negative times must
  // survive with their sign.
  Session s{"acc\"ess", "ref", 3600, User{"u1", "a@b.c", -3}, -12};
  const std::string text = session_file_text(s);
  EXPECT_EQ(text, R"({"accessToken":"acc\"ess","refreshToken":"ref","expiresIn":3600,)"
                  R"("user":{"id":"u1","email":"a@b.c","createdAt":-3},"expiresAt":-12})");
  auto back = read_session(parse(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

}  // namespace
}  // namespace cloudsync
