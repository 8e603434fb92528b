/*
 * Routes a named call from the front end to its handler and gives handlers common ways to read
 * JSON arguments. The dispatcher looks the name up in one table, runs the handler and, for most
 * cloud calls that succeed, also sends the account state. The readers all go through arg and never
 * fail: a missing, null or wrongly typed value becomes a fallback or none. Two further helpers
 * turn an absent history or engine into an error text.
 */
#include "core/dispatch.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "core/cloud.h"

namespace core {
namespace {

// Built on the first call; the language makes that initialisation happen once even when threads
// race, and later calls only read the table.
const MethodTable& table() {
  static const MethodTable methods = [] {
    MethodTable t;
    register_settings_methods(t);
    register_popup_methods(t);
    register_lookup_methods(t);
    register_history_methods(t);
    register_dictionary_methods(t);
    register_graph_methods(t);
    register_cloud_methods(t);
    register_ai_methods(t);
    register_update_methods(t);
    return t;
  }();
  return methods;
}

// Cloud methods are recognised first; each success but "cloud_status" is followed by the account
// state sent to the front end.
bool is_cloud_method(std::string_view m) {
  static constexpr std::string_view names[] = {"cloud_status",        "cloud_refresh",      "cloud_sign_out",
                                               "cloud_sync_now",      "cloud_email_start",  "cloud_email_verify",
                                               "cloud_remove_device", "cloud_delete_account"};
  for (auto n : names)
    if (n == m) return true;
  return false;
}

}  // namespace

Outcome dispatch_method(AppState& app, std::string_view method, const common::Json& args) {
  auto it = table().find(std::string(method));
  if (it == table().end()) return err(fmt::format("unknown method {}", method));
  Outcome out = it->second(app, args);
  if (out && is_cloud_method(method) && method != "cloud_status") emit_cloud_changed(app);
  return out;
}

// A null value counts as missing. The pointer refers into args, so it is valid only while args
// lives unchanged.
const common::Json* arg(const common::Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

// An empty result can mean missing, of another type, or really empty; callers cannot tell these
// apart.
std::string string_arg(const common::Json& args, std::string_view key) {
  const auto* v = arg(args, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Negative values pass through. Zero stands for missing, not an integer, or too large:
// 9223372036854775808, one above the signed maximum, gives 0 instead of wrapping to a negative id.
int64_t signed_id_arg(const common::Json& args, std::string_view key) {
  const auto* v = arg(args, key);
  if (!v) return 0;
  // Tested first because is_number_integer is also true for unsigned values, which would then skip
  // the range check.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    return u <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(u) : 0;
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return 0;
}

// A non-negative integer of any JSON integer form (the reader stores non-negative integers as
// unsigned, values built in code may hold them as signed), else none.
static std::optional<uint64_t> non_negative_integer(const common::Json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer()) {
    const int64_t i = v->get<int64_t>();
    if (i >= 0) return static_cast<uint64_t>(i);
  }
  return std::nullopt;
}

// Both -1 and 2.5 give the fallback, as does a missing key.
uint64_t unsigned_arg(const common::Json& args, std::string_view key, uint64_t fallback) {
  return non_negative_integer(arg(args, key)).value_or(fallback);
}

uint32_t keycode_arg(const common::Json& args, std::string_view key) {
  auto n = non_negative_integer(arg(args, key));
  // Keeps the low 16 bits, so 65541 becomes 5. Without a usable number the result is 65535, which
  // a real argument of 65535 gives too.
  return n ? static_cast<uint32_t>(*n & 0xFFFF) : 65535;
}

std::optional<uint32_t> size_arg(const common::Json& args, std::string_view key) {
  auto n = non_negative_integer(arg(args, key));
  // Clamped rather than cut: 5000000000 becomes 4294967295, where a plain cast would give
  // 705032704.
  if (n) return static_cast<uint32_t>(std::min<uint64_t>(*n, UINT32_MAX));
  return std::nullopt;
}

std::optional<double> number_arg(const common::Json& args, std::string_view key) {
  const auto* v = arg(args, key);
  if (v && v->is_number()) return v->get<double>();
  return std::nullopt;
}

// No conversion is made: 1 or the text "true" gives none.
std::optional<bool> opt_bool_arg(const common::Json& args, std::string_view key) {
  const auto* v = arg(args, key);
  if (v && v->is_boolean()) return v->get<bool>();
  return std::nullopt;
}

bool bool_arg(const common::Json& args, std::string_view key, bool fallback) {
  return opt_bool_arg(args, key).value_or(fallback);
}

bool english_side_arg(const common::Json& args, std::string_view key) { return string_arg(args, key) == "en"; }

// The pointer is borrowed; the application state keeps ownership.
std::expected<engine::history::History*, std::string> history_or_error(AppState& app) {
  if (!app.history) return std::unexpected(std::string("查詢歷史無法使用"));
  return app.history.get();
}

std::expected<const engine::Engine*, std::string> engine_or_error(const AppState& app) {
  if (!app.engine) return std::unexpected(std::string("字典資料庫無法使用"));
  return app.engine.get();
}

}  // namespace core
