// Strict column reads for the English databases: text must be valid UTF-8 as well as text.
#pragma once

#include <fmt/format.h>

#include "common/sqlite.h"
#include "common/text.h"

namespace engine::english::detail {

inline common::Result<void> check_utf8(const common::sql::Statement& s, int col, std::string_view text) {
  if (common::is_valid_utf8(text)) return {};
  return common::fail(fmt::format("column {} (`{}`): text is not valid UTF-8", col, s.column_name(col)));
}

inline common::Result<std::string> text(const common::sql::Statement& s, int col) {
  std::string t = KV_TRY(s.text(col));
  KV_TRYV(check_utf8(s, col, t));
  return t;
}

inline common::Result<std::optional<std::string>> opt_text(const common::sql::Statement& s, int col) {
  std::optional<std::string> t = KV_TRY(s.opt_text(col));
  if (t) KV_TRYV(check_utf8(s, col, *t));
  return t;
}

}  // namespace engine::english::detail
