// Bridge methods of the history pane, the popup's side list and the folders. Every one needs the
// study history; a change that succeeds asks the cloud thread for a debounced sync.
#include <utility>
#include <vector>

#include "core/cloud.h"
#include "core/dispatch.h"
#include "core/history_json.h"
#include "core/recording.h"
#include "engine/history/history.h"

namespace core {
namespace {

// The most rows a history list returns.
constexpr int64_t kHistoryRowLimit = 5000;

using engine::history::History;

// The outcome of a history change: null on success (after the sync request), else its error.
Outcome synced(AppState& app, const common::Result<void>& r) {
  if (!r) return err(r.error());
  request_sync(app.cloud, false);
  return nullptr;
}

// The folder of "list_history": an integer in the signed 64-bit range, else none (the whole
// history). Unlike the signed-id rule, a wrong value means "no folder", not folder 0.
std::optional<int64_t> folder_filter(const common::Json& args) {
  const common::Json* v = arg(args, "folder");
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return std::nullopt;
}

std::vector<int64_t> ids_of(const std::vector<engine::history::HistoryItem>& items) {
  std::vector<int64_t> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

Outcome list_history(AppState& app, const common::Json& args) {
  flush_pending_record(app);
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  History& h = **history;

  const bool by_count = string_arg(args, "sort") == "count";
  const std::string lang = string_arg(args, "lang");
  const std::optional<std::string> lang_filter = lang.empty() ? std::nullopt : std::optional(lang);
  const std::optional<int64_t> folder = folder_filter(args);
  const std::string query = string_arg(args, "query");

  auto page = h.page(folder, query, lang_filter, by_count, kHistoryRowLimit);
  if (!page) return err(page.error());
  return common::Json{{"items", history_items_json(page->items, page->memberships)},
                      {"words", page->totals.words},
                      {"lookups", page->totals.lookups},
                      {"folders", folder_summaries_json(page->folders)}};
}

// A history longer than a list holds is read in pages: first the ids of all its words (or of a
// folder's), in the order of "list_history", then the words of a page of those ids at a time. So
// the CSV export writes a history of any length without one reply holding it all, and words looked
// up again meanwhile keep their places.
Outcome history_ids(AppState& app, const common::Json& args) {
  flush_pending_record(app);
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  auto ids = (*history)->list_ids(folder_filter(args));
  if (!ids) return err(ids.error());
  return common::Json{{"ids", std::move(*ids)}};
}

Outcome history_items(AppState& app, const common::Json& args) {
  const common::Json* given = arg(args, "ids");
  auto ids = history_ids_from_json(given ? *given : common::Json(nullptr), kHistoryRowLimit);
  if (!ids) return err(ids.error());
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  History& h = **history;
  auto items = h.items(*ids);
  if (!items) return err(items.error());
  auto memberships = h.folder_memberships(ids_of(*items));
  if (!memberships) return err(memberships.error());
  return common::Json{{"items", history_items_json(*items, *memberships)}};
}

Outcome sidebar_words(AppState& app, const common::Json&) {
  flush_pending_record(app);
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  History& h = **history;
  auto words = h.sidebar_words(kHistoryRowLimit);
  if (!words) return err(words.error());
  auto total = h.live_words();
  common::Json out = common::Json::object();
  out["items"] = sidebar_words_json(std::move(*words));
  out["total"] = total ? *total : 0;
  return out;
}

Outcome set_pinned(AppState& app, const common::Json& args) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  auto r = (*history)->set_pinned(signed_id_arg(args, "id"), bool_arg(args, "pinned", false), now_unix(app));
  if (!r) return err(r.error());
  emit_event(app, "history-changed", common::Json::object());
  request_sync(app.cloud, false);
  return nullptr;
}

Outcome delete_history_item(AppState& app, const common::Json& args) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  return synced(app, (*history)->delete_word(signed_id_arg(args, "id")));
}

Outcome restore_history_item(AppState& app, const common::Json& args) {
  // The item is read before the guard: a malformed item is reported even without a history.
  const common::Json* given = arg(args, "item");
  auto item = history_item_from_json(given ? *given : common::Json(nullptr));
  if (!item) return err(item.error());
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  auto id = (*history)->restore(*item);
  if (!id) return err(id.error());
  request_sync(app.cloud, false);
  return common::Json(*id);
}

Outcome clear_history(AppState& app, const common::Json&) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  return synced(app, (*history)->clear());
}

Outcome create_folder(AppState& app, const common::Json& args) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  auto id = (*history)->create_folder(string_arg(args, "name"), now_unix(app));
  if (!id) return err(id.error());
  request_sync(app.cloud, false);
  return common::Json(*id);
}

Outcome rename_folder(AppState& app, const common::Json& args) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  return synced(app, (*history)->rename_folder(signed_id_arg(args, "id"), string_arg(args, "name")));
}

Outcome delete_folder(AppState& app, const common::Json& args) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  return synced(app, (*history)->delete_folder(signed_id_arg(args, "id")));
}

Outcome set_folder_word(AppState& app, const common::Json& args) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  return synced(app, (*history)->set_folder_word(signed_id_arg(args, "folder"), signed_id_arg(args, "id"),
                                                  bool_arg(args, "member", false), now_unix(app)));
}

}  // namespace

void register_history_methods(MethodTable& t) {
  t["list_history"] = list_history;
  t["history_ids"] = history_ids;
  t["history_items"] = history_items;
  t["sidebar_words"] = sidebar_words;
  t["set_pinned"] = set_pinned;
  t["delete_history_item"] = delete_history_item;
  t["restore_history_item"] = restore_history_item;
  t["clear_history"] = clear_history;
  t["create_folder"] = create_folder;
  t["rename_folder"] = rename_folder;
  t["delete_folder"] = delete_folder;
  t["set_folder_word"] = set_folder_word;
}

}  // namespace core
