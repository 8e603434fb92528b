// Bank files read row by row: the rows and the errors must be those of reading the whole text at
// once, wherever the pieces of the stream are cut, and a row is the most that is ever held.
#include "engine/import/bank_rows.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/json.h"
#include "support/store_fixture.h"

namespace {

using common::Json;

// The rows (as compact JSON) or the error text of splitting `text`, fed in pieces of `piece` bytes.
std::string split(std::string_view text, size_t piece) {
  std::string out;
  engine::import::RowHandler on_row = [&](const Json& row) -> common::Result<void> {
    out += common::write_json(row) + "\n";
    return {};
  };
  engine::import::BankRowSplitter splitter("term_bank_1.json", on_row);
  for (size_t at = 0; at < text.size();) {
    // Pieces end on character boundaries, as the archive hands them over.
    size_t end = std::min(text.size(), at + piece);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    if (auto r = splitter.feed(text.substr(at, end - at)); !r) return common::error_text(r.error());
    at = end;
  }
  if (auto r = splitter.finish(); !r) return common::error_text(r.error());
  return out;
}

// The same from the whole text, the way a bank was read before it was streamed.
std::string whole(std::string_view text) {
  auto value = common::parse_json_value(text);
  if (!value) return "parse term_bank_1.json: " + common::error_text(value.error());
  if (!value->is_array()) return "term_bank_1.json: expected array";
  std::string out;
  for (const Json& row : *value) out += common::write_json(row) + "\n";
  return out;
}

TEST(BankRows, SameRowsAndErrorsAsTheWholeText) {
  const std::string texts[] = {
      R"([])",
      " \n[ ]\n ",
      R"([["a","b","",""   ,0,["x"]],["c","d","","v5",1,[{"t":"]}[{"}]]])",
      "[\n  [\"食べる\", \"たべる\", \"v1\", \"v1\", 5, [\"to eat\"], 1, \"P\"],\n  [\"\\\"]\\\\\", \"\", \"\", \"\", 0]\n]",
      R"([1, -2.5e3, "s", true, null, {"k":[1,2]}, []])",
      R"(["\u00e9\ud83d\ude00"])",
      R"([["a",)",
      R"([["a"],)",
      R"([["a"],])",
      R"([["a"] ["b"]])",
      R"([["a"]] x)",
      R"([["a"]]])",
      R"([["a" "b"]])",
      "[\n[\"a\",\n  tru]]",
      R"([[1}])",
      R"([1, tru])",
      R"([1, nul ])",
      R"({"rows":[]})",
      R"("text")",
      R"(x)",
      "",
      "   ",
      "[",
      R"([["a\x"]])",
      "[[\"a\tb\"]]",
  };
  for (const std::string& text : texts) {
    const std::string expected = whole(text);
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, text.size() + 1}) {
      EXPECT_EQ(split(text, piece), expected) << text << " in pieces of " << piece;
    }
  }
}

TEST(BankRows, ARowLargerThanTheLimitIsRefused) {
  std::string big = "[[\"" + std::string(engine::import::kMaxBankRowBytes, 'x') + "\"]]";
  EXPECT_EQ(split(big, 65536), fmt::format("term_bank_1.json: a row is larger than {} bytes",
                                           engine::import::kMaxBankRowBytes));
  // Many rows each below the limit are fine, however large the bank.
  std::string many = "[";
  for (int i = 0; i < 3000; ++i) many += fmt::format("{}[\"{}\"]", i ? "," : "", std::string(1000, 'y'));
  many += "]";
  const std::string rows = split(many, 65536);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3000);
}

// A row handler's error ends the read at that row.
TEST(BankRows, HandlerErrorStopsTheRead) {
  int rows = 0;
  engine::import::RowHandler on_row = [&](const Json&) -> common::Result<void> {
    if (++rows == 2) return common::fail("term bank row is not an array");
    return {};
  };
  engine::import::BankRowSplitter splitter("term_bank_1.json", on_row);
  auto r = splitter.feed(R"([[1],[2],[3]])");
  ASSERT_FALSE(r);
  EXPECT_EQ(common::error_text(r.error()), "term bank row is not an array");
  EXPECT_EQ(rows, 2);
}

}  // namespace
