// The bridge's method dispatcher and the argument rules every method shares.
//
// `dispatch_method` finds a method by its exact name and runs it on the caller's thread. Handlers
// read their parameters with the readers below, which never fail on a wrong type (they fall back
// to the method's default); only structured parameters fail, with the JSON reader's message. An
// outcome is a JSON value ("ok") or one line of text ("err").
//
// Methods register themselves by family (settings, lookup, history, …) in `method_table`.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.h"
#include "common/json.h"
#include "core/app.h"

namespace core {

using Outcome = std::expected<common::Json, std::string>;
using Handler = std::function<Outcome(AppState& app, const common::Json& args)>;
using MethodTable = std::unordered_map<std::string, Handler>;

Outcome dispatch_method(AppState& app, std::string_view method, const common::Json& args);

// The error outcome of a failed operation: its whole chain on one line.
inline std::unexpected<std::string> err(const common::Error& e) { return std::unexpected(common::error_text(e)); }
inline std::unexpected<std::string> err(std::string text) { return std::unexpected(std::move(text)); }

// The member, or nullptr when args is not an object or the member is missing or null.
const common::Json* arg(const common::Json& args, std::string_view key);
// A JSON string's text, else "".
std::string string_arg(const common::Json& args, std::string_view key);
// An integer in the signed 64-bit range, else 0.
int64_t signed_id_arg(const common::Json& args, std::string_view key);
// A non-negative integer (full unsigned 64-bit range), else the default.
uint64_t unsigned_arg(const common::Json& args, std::string_view key, uint64_t fallback);
// The low 16 bits of a non-negative integer, else 65535.
uint32_t keycode_arg(const common::Json& args, std::string_view key);
// A non-negative integer, a larger one than 32 bits hold as the largest they do; else none. (Its
// low 32 bits would make 2^32 + 100 a size of 100.)
std::optional<uint32_t> size_arg(const common::Json& args, std::string_view key);
// Any number as a double, else none.
std::optional<double> number_arg(const common::Json& args, std::string_view key);
bool bool_arg(const common::Json& args, std::string_view key, bool fallback);
std::optional<bool> opt_bool_arg(const common::Json& args, std::string_view key);
// The word-graph side: true for the string "en", false (Japanese) for anything else.
bool english_side_arg(const common::Json& args, std::string_view key);

// The history, or the error text "查詢歷史無法使用" when it failed to open at start.
std::expected<engine::history::History*, std::string> history_or_error(AppState& app);

// The engine. Every started state holds one (start-up fails without it); a state built without
// one answers "字典資料庫無法使用" instead of ever dereferencing it.
std::expected<const engine::Engine*, std::string> engine_or_error(const AppState& app);

// Method families, each adding its handlers to the table.
void register_settings_methods(MethodTable& table);
void register_popup_methods(MethodTable& table);
void register_lookup_methods(MethodTable& table);
void register_history_methods(MethodTable& table);
void register_dictionary_methods(MethodTable& table);
void register_graph_methods(MethodTable& table);
void register_cloud_methods(MethodTable& table);
void register_ai_methods(MethodTable& table);
void register_update_methods(MethodTable& table);

}  // namespace core
