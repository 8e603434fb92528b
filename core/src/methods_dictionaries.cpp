// Bridge methods of the dictionaries page: the installed dictionaries, importing an archive the
// user chose, and deleting, enabling and ordering dictionaries.
#include <fmt/format.h>

#include "core/dispatch.h"
#include "engine/engine.h"
#include "present/json.h"

namespace core {
namespace {

Outcome list_dictionaries(AppState& app, const common::Json&) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  auto list = (*engine)->list_dictionaries();
  if (!list) return err(list.error());
  return present::dictionaries_json(*list);
}

// Runs for as long as the import takes, on the caller's thread; progress goes out as
// "import-progress" events after each bank file.
Outcome import_dictionary(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  const std::string path = string_arg(args, "path");
  auto summary = (*engine)->import_dictionary(
      std::filesystem::path(path), [&app](uint32_t done, uint32_t total) { import_progress(app, done, total); });
  if (!summary) return err(summary.error());
  return present::import_summary_json(*summary);
}

Outcome delete_dictionary(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  if (auto r = (*engine)->delete_dictionary(signed_id_arg(args, "id")); !r) return err(r.error());
  return nullptr;
}

Outcome set_dictionary_enabled(AppState& app, const common::Json& args) {
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  auto r = (*engine)->set_dictionary_enabled(signed_id_arg(args, "id"), bool_arg(args, "enabled", true));
  if (!r) return err(r.error());
  return nullptr;
}

// The "ids" member read strictly: an array whose every element is a signed 64-bit integer; the
// JSON reader's messages otherwise.
std::expected<std::vector<int64_t>, std::string> dictionary_ids(const common::Json& args) {
  auto type_error = [](const common::Json& v, std::string_view expected) {
    return std::unexpected(fmt::format("invalid type: {}, expected {}", common::json_kind(v), expected));
  };
  // Like every structured member, a missing one reads as null.
  const common::Json* given = arg(args, "ids");
  const common::Json value = given ? *given : common::Json(nullptr);
  if (!value.is_array()) return type_error(value, "a sequence");
  std::vector<int64_t> ids;
  ids.reserve(value.size());
  for (const common::Json& e : value) {
    if (e.is_number_unsigned()) {
      const uint64_t u = e.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX))
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected i64", u));
      ids.push_back(static_cast<int64_t>(u));
    } else if (e.is_number_integer()) {
      ids.push_back(e.get<int64_t>());
    } else {
      return type_error(e, "i64");
    }
  }
  return ids;
}

Outcome set_dictionary_order(AppState& app, const common::Json& args) {
  auto ids = dictionary_ids(args);
  if (!ids) return std::unexpected(ids.error());
  auto engine = engine_or_error(app);
  if (!engine) return std::unexpected(engine.error());
  if (auto r = (*engine)->set_dictionary_order(*ids); !r) return err(r.error());
  return nullptr;
}

}  // namespace

void register_dictionary_methods(MethodTable& t) {
  t["list_dictionaries"] = list_dictionaries;
  t["import_dictionary"] = import_dictionary;
  t["delete_dictionary"] = delete_dictionary;
  t["set_dictionary_enabled"] = set_dictionary_enabled;
  t["set_dictionary_order"] = set_dictionary_order;
}

}  // namespace core
