// Bridge methods of the word-relation map: a word's map, one node, search and a random word. The
// engine answers with nothing when the word-graph database idea.db is absent or cannot be read.
#include <filesystem>
#include <string>
#include <system_error>

#include "core/dispatch.h"
#include "engine/engine.h"
#include "engine/graph/idea_graph.h"
#include "present/json.h"

namespace core {
namespace {

// The most nodes a word-graph search returns.
constexpr size_t kIdeaSearchLimit = 30;

Outcome idea_map(AppState& app, const common::Json& args) {
  std::optional<engine::graph::IdeaMap> map;
  if (app.engine) map = app.engine->idea_map(string_arg(args, "id"), english_side_arg(args, "lang"));
  if (!map) return err("這個字還沒有關聯圖");
  return present::idea_map_json(*map);
}

Outcome idea_word(AppState& app, const common::Json& args) {
  if (!app.engine) return nullptr;
  auto node = app.engine->idea_word(string_arg(args, "id"));
  return node ? present::concept_json(*node) : common::Json(nullptr);
}

Outcome idea_search(AppState& app, const common::Json& args) {
  if (!app.engine) return common::Json::array();
  return present::concepts_json(
      app.engine->idea_search_in(string_arg(args, "query"), kIdeaSearchLimit, english_side_arg(args, "lang")));
}

// Why the engine has no word to give: its word-graph file is missing, or it is there and could not
// be read (a damaged file is not a missing one).
std::string no_graph_message(const AppState& app) {
  std::error_code ec;
  if (app.engine && std::filesystem::exists(app.engine->idea_path, ec)) return "突發奇想的資料檔 idea.db 已損壞";
  return "突發奇想的資料檔 idea.db 不在";
}

Outcome idea_random(AppState& app, const common::Json&) {
  std::optional<engine::graph::Concept> node;
  if (app.engine) node = app.engine->idea_random();
  if (!node) return err(no_graph_message(app));
  return present::concept_json(*node);
}

}  // namespace

void register_graph_methods(MethodTable& t) {
  t["idea_map"] = idea_map;
  t["idea_word"] = idea_word;
  t["idea_search"] = idea_search;
  t["idea_random"] = idea_random;
}

}  // namespace core
