/*
 * Checks how errors gather context and print as one line, outermost context first, and how the try
 * macro passes a failure up.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "common/error.h"
#include "common/json.h"

using common::Error;
using common::Result;

namespace {

Result<int> parse_positive(int v) {
  if (v <= 0) return common::fail("not positive");
  return v;
}

Result<int> twice(int v) {
  // On failure the macro returns from twice with the context added, so the doubling below runs
  // only on a positive value.
  int x = KV_TRY_CTX(parse_positive(v), "reading value");
  return x * 2;
}

TEST(ErrorText, Chains) {
  EXPECT_EQ(common::error_text(Error::msg("inner").context("middle").context("outer")), "outer: middle: inner");
  EXPECT_EQ(common::error_text(Error::os(ENOENT)), "No such file or directory (os error 2)");
  EXPECT_EQ(common::error_text(Error::os(ENOENT).context("reading settings.json")),
            "reading settings.json: No such file or directory (os error 2)");
  // The braces take columns 1 and 2 and the space column 3, so the stray x is reported at column
  // 4.
  auto json = common::parse_json_value("{} x");
  ASSERT_FALSE(json);
  EXPECT_EQ(common::error_text(std::move(json).error().context("index.json")),
            "index.json: trailing characters at line 1 column 4");
  Error e = Error::msg("root").context("a").context("b");
  EXPECT_EQ(e.outer_message(), "b");
  // Contexts are listed newest first, and the root message is not among them.
  EXPECT_EQ(e.contexts(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Error::sqlite(5, "database is locked").sqlite_code(), 5);
}

TEST(ErrorText, TryMacros) {
  EXPECT_EQ(*twice(4), 8);
  auto r = twice(-1);
  ASSERT_FALSE(r);
  EXPECT_EQ(common::error_text(r.error()), "reading value: not positive");
}

}  // namespace
