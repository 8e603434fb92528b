#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

using common::Json;
using common::parse_json_value;

namespace {

std::string parse_error(std::string_view text) {
  auto r = parse_json_value(text);
  if (r) return "ok";
  return common::error_text(r.error());
}

TEST(JsonReader, ErrorTextsAndPositions) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n\t ", "EOF while parsing a value at line 2 column 2"},
      {"{} a", "trailing characters at line 1 column 4"},
      {"{\"a\":1}\n  ", "ok"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 1"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      // Half a surrogate pair is named, at its escape.
      {"\"\\ud800\"", "lone leading surrogate \\uD800 in hex escape: no trailing surrogate follows it at line 1 column 2"},
      {"[\"ab\\uD83Dx\"]", "lone leading surrogate \\uD83D in hex escape: no trailing surrogate follows it at line 1 column 5"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate \\uD800 in hex escape: no trailing surrogate follows it at line 1 column 2"},
      {"\"\\udc00\"", "lone trailing surrogate \\uDC00 in hex escape: no leading surrogate comes before it at line 1 column 2"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonReader, RecursionBudget) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(parse_json_value(nested(127)));
  EXPECT_EQ(parse_error(nested(128)), "recursion limit exceeded at line 1 column 128");
  // Deep input far past the budget fails cleanly instead of exhausting the stack.
  EXPECT_NE(parse_error(std::string(1'000'000, '[')), "ok");
  EXPECT_NE(parse_error(std::string(500'000, '{')), "ok");
}

// A document from outside is bounded in its values as it is read: every array, object, string,
// number and literal counts one, keys do not, and the reading stops at the first value past the bound
// (a line of 5.6 million `{}` took 30 s and 1 GB to build and throw away).
TEST(JsonReader, ValueBound) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"[1,2,3]", "ok"},
      {"{\"a\":1,\"b\":\"x\"}", "ok"},
      {"[[],{},null]", "ok"},
      {"[1,2,3,4]", "document holds more than 4 values at line 1 column 8"},
      {"{\"a\":{\"b\":{\"c\":{\"d\":1}}}}", "document holds more than 4 values at line 1 column 21"},
      {"[{},{},{},{},{},{},{},{}]", "document holds more than 4 values at line 1 column 11"},
  };
  const common::ReadOptions bounded{.max_values = 4};
  for (const auto& c : cases) {
    auto r = common::parse_json(c.text, bounded);
    EXPECT_EQ(r ? "ok" : common::error_text(r.error()), c.error) << c.text;
    if (!r) {
      EXPECT_TRUE(common::exceeds_value_bound(r.error())) << c.text;
    }
  }
  EXPECT_FALSE(common::exceeds_value_bound(common::parse_json("[1,", bounded).error()));
  // Unbounded by default; the recursion budget still holds under a value bound.
  std::string many = "[0";
  for (int i = 1; i < 200'000; ++i) many += ",0";
  EXPECT_EQ(parse_json_value(many + "]")->size(), 200'000u);
  EXPECT_EQ(common::error_text(common::parse_json(std::string(200, '['), common::ReadOptions{.max_values = 1000}).error()),
            "recursion limit exceeded at line 1 column 128");
}

// A tree is taken apart without the vector nlohmann's destructor gathers children on, which under
// memory pressure failed inside a destructor and ended the process.
TEST(JsonTree, ReleasedChildrenFirst) {
  auto nested = [](int n) { return std::string(n, '[') + "{\"k\":[1,\"two\",{}]}" + std::string(n, ']'); };
  for (const std::string& text : {nested(0), nested(120), std::string("{\"a\":[[],[[]]],\"b\":{\"c\":null}}")}) {
    Json value = *parse_json_value(text);
    common::release_json(value);
    EXPECT_TRUE(value.is_null()) << text.substr(0, 40);
  }
  {
    common::JsonTree tree;
    tree.value = *parse_json_value(nested(100));
  }
  // A repeated key's earlier value is released when the later one takes its place.
  EXPECT_EQ(*parse_json_value(R"({"a":[1,[2]],"a":{"b":3}})"), Json::parse(R"({"a":{"b":3}})"));
}

TEST(JsonReader, NumberKinds) {
  auto v = *parse_json_value("[0, 18446744073709551615, -1, -9223372036854775808, 1.5, 18446744073709551616, 1e-400, -0]");
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_EQ(v[1].get<uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(v[2].is_number_integer() && !v[2].is_number_unsigned());
  EXPECT_EQ(v[3].get<int64_t>(), INT64_MIN);
  EXPECT_TRUE(v[4].is_number_float());
  EXPECT_TRUE(v[5].is_number_float());  // past u64: kept as a double
  EXPECT_EQ(v[6].get<double>(), 0.0);
  EXPECT_TRUE(v[7].is_number_integer());
}

// Options: integers past 64 bits kept digit for digit (the AI server echoes such ids), numbers past
// a double's range saturated (settings.json clamps them like any other).
TEST(JsonReader, BigIntegersAndSaturatedNumbers) {
  const common::ReadOptions keep{.keep_big_integers = true};
  auto v = *common::parse_json(R"({"id":123456789012345678901234567890,"n":-99999999999999999999,"f":1e30,"u":18446744073709551615})", keep);
  EXPECT_TRUE(common::is_big_integer(v["id"]));
  EXPECT_EQ(common::big_integer_text(v["id"]), "123456789012345678901234567890");
  EXPECT_EQ(common::big_integer_text(v["n"]), "-99999999999999999999");
  EXPECT_TRUE(v["f"].is_number_float());
  EXPECT_TRUE(v["u"].is_number_unsigned());
  EXPECT_EQ(common::write_json_exact(v),
            R"({"f":1e+30,"id":123456789012345678901234567890,"n":-99999999999999999999,"u":18446744073709551615})");
  EXPECT_EQ(common::write_json_exact(Json::array({Json::object(), "é", 1.0})), R"([{},"é",1.0])");
  EXPECT_EQ(common::json_kind(v["id"]), "integer `123456789012345678901234567890`");
  // Without the option they stay doubles.
  EXPECT_TRUE(parse_json_value("123456789012345678901234567890")->is_number_float());

  const common::ReadOptions saturate{.saturate = true};
  auto big = *common::parse_json("[1e400, -1e400, 1e-400]", saturate);
  EXPECT_EQ(big[0].get<double>(), std::numeric_limits<double>::max());
  EXPECT_EQ(big[1].get<double>(), -std::numeric_limits<double>::max());
  EXPECT_EQ(big[2].get<double>(), 0.0);
  EXPECT_EQ(parse_error("1e400"), "number out of range at line 1 column 1");
}

TEST(JsonReader, StringsAndDuplicates) {
  auto v = *parse_json_value(R"({"s":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00日本","name":1,"name":2})");
  EXPECT_EQ(v["s"].get<std::string>(), "a\"\\/\b\f\n\r\té\xF0\x9F\x98\x80日本");
  EXPECT_EQ(v["name"], 2);  // the last value of a repeated key wins
  auto strict = common::parse_json_strict(R"({"a":1,"a":2})");
  ASSERT_FALSE(strict);
  EXPECT_EQ(common::error_text(strict.error()), "duplicate field `a` at line 1 column 8");
  EXPECT_TRUE(common::parse_json_strict(R"([{"a":1},{"a":2}])"));
}

// Plain bytes are copied a word at a time: a quote, an escape, a control character or (unless the
// text is known to be valid UTF-8) a non-ASCII byte is met wherever it falls in a string.
TEST(JsonReader, StringsWithSpecialBytesAtEveryPlace) {
  const struct {
    std::string inside;  // as written between the quotes
    std::string value;   // as read
  } specials[] = {{"\\\"", "\""}, {"\\\\", "\\"}, {"\\n", "\n"}, {"\\u00e9", "é"}, {"é", "é"}, {"日本", "日本"}};
  for (size_t before = 0; before <= 17; ++before) {
    for (size_t after : {size_t{0}, size_t{3}, size_t{12}}) {
      const std::string head(before, 'a'), tail(after, 'z');
      for (const auto& c : specials) {
        const std::string text = "[\"" + head + c.inside + tail + "\"]";
        for (auto utf8 : {common::Utf8Text::Unchecked, common::Utf8Text::Valid}) {
          auto v = parse_json_value(text, utf8);
          ASSERT_TRUE(v) << text;
          EXPECT_EQ((*v)[0].get<std::string>(), head + c.value + tail) << text;
        }
      }
      EXPECT_EQ(parse_error("\"" + head + "\x01" + tail + "\""),
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                    std::to_string(before + 2));
      EXPECT_EQ(parse_error("\"" + head + "\xe6\x97" + tail + "\""),
                "invalid unicode code point at line 1 column " + std::to_string(before + 2));
      EXPECT_EQ(parse_error("\"" + head + tail), "EOF while parsing a string at line 1 column " +
                                                     std::to_string(before + after + 1));
    }
  }
}

TEST(JsonWriter, CompactSortedShortest) {
  Json obj;
  obj["name"] = "x";
  obj["id"] = 3;
  obj["b"] = Json::array({1.0, 0.5, 0.1, -2.25, 1e-7, true, nullptr});
  EXPECT_EQ(common::write_json(obj), R"({"b":[1.0,0.5,0.1,-2.25,1e-07,true,null],"id":3,"name":"x"})");

  common::OrderedJson ordered;
  ordered["name"] = "x";
  ordered["id"] = 3;
  EXPECT_EQ(common::write_json(ordered), R"({"name":"x","id":3})");

  // Invalid UTF-8 is replaced, never thrown; control characters are escaped.
  EXPECT_EQ(common::write_json(Json(std::string("a\xff" "b\x01"))), "\"a\xEF\xBF\xBD" "b\\u0001\"");
  // Keys are ordered by bytes, so upper case sorts before lower case and ASCII before kana.
  EXPECT_EQ(common::write_json(Json{{"b", 1}, {"B", 2}, {"あ", 3}, {"a", 4}}), R"({"B":2,"a":4,"b":1,"あ":3})");
}

TEST(JsonRecordReader, StrictFields) {
  auto v = *parse_json_value(R"({"s":"x","n":-5,"u":7,"f":1.5,"b":true,"z":null,"arr":[1]})");
  auto r = *common::RecordReader::open(v);
  EXPECT_EQ(*r.req_string("s"), "x");
  EXPECT_EQ(*r.req_i64("n"), -5);
  EXPECT_EQ(*r.req_i64("u"), 7);
  EXPECT_EQ(*r.req_u64("u"), 7u);
  EXPECT_EQ(*r.req_f64("u"), 7.0);
  EXPECT_EQ(*r.req_bool("b"), true);
  EXPECT_FALSE(r.opt_string("z")->has_value());
  EXPECT_FALSE(r.opt_string("absent")->has_value());
  EXPECT_EQ(common::error_text(r.req_string("z").error()), "missing field `z`");
  EXPECT_EQ(common::error_text(r.req_bool("s").error()), "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(common::error_text(r.opt_u64("n").error()), "invalid type: integer `-5`, expected u64");
  EXPECT_TRUE(r.opt_array("arr")->has_value());
  EXPECT_EQ(common::error_text(common::RecordReader::open(Json::array()).error()),
            "invalid type: sequence, expected a map");
}

// One record read field by field: kinds are strict, unknown members skipped, and a member of the
// wrong kind is named before a missing one.
TEST(JsonRecordFields, StrictFields) {
  struct Record {
    std::string s;
    int64_t n = 0;
    std::optional<int64_t> z = 9;
    std::optional<std::string> o;
    bool b = false;
    std::vector<int64_t> list;
  };
  auto read = [](std::string_view text) -> common::Result<Record> {
    auto v = *parse_json_value(text);
    auto f = KV_TRY(common::RecordFields::open(v, "Record"));
    Record r;
    f.string("s", r.s, true);
    f.i64("n", r.n, true);
    f.opt_i64("z", r.z);
    f.opt_string("o", r.o);
    f.boolean("b", r.b);
    f.list("list", r.list, [](const Json& e) -> common::Result<int64_t> {
      if (!e.is_number_integer()) return common::json_type_error(e, "i64");
      return e.get<int64_t>();
    });
    KV_TRYV(f.finish());
    return r;
  };
  auto r = read(R"({"s":"x","n":-5,"z":null,"o":"y","b":true,"list":[1,2],"other":{"a":[null]}})");
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ(r->s, "x");
  EXPECT_EQ(r->n, -5);
  EXPECT_EQ(r->z, std::nullopt);
  EXPECT_EQ(r->o, "y");
  EXPECT_TRUE(r->b);
  EXPECT_EQ(r->list, (std::vector<int64_t>{1, 2}));
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"n":1})", "missing field `s`"},
      {R"({})", "missing field `s`"},
      {R"({"s":null,"n":1})", "invalid type: null, expected a string"},
      {R"({"n":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"s":"x","n":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"s":"x","n":1,"b":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"s":"x","n":1,"list":{}})", "invalid type: map, expected a sequence"},
      {R"({"s":"x","n":1,"list":[1,"2"]})", "invalid type: string \"2\", expected i64"},
      {R"([])", "invalid type: sequence, expected struct Record"},
  };
  for (const Case& c : cases) {
    auto failed = read(c.text);
    ASSERT_FALSE(failed) << c.text;
    EXPECT_EQ(common::error_text(failed.error()), c.error) << c.text;
  }
}

}  // namespace
