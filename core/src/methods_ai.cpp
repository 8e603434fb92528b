// Bridge methods of the AI connection page: where the MCP server program is, how many history
// changes AI clients have made, and undoing them all.
#include <system_error>

#include "common/text.h"
#include "core/cloud.h"
#include "core/dispatch.h"
#include "engine/history/history.h"

namespace core {
namespace {

Outcome mcp_info(AppState& app, const common::Json&) {
  const std::filesystem::path path = bundled_file("kivomar-mcp");
  std::error_code ec;
  const bool installed = std::filesystem::exists(path, ec);
  return common::Json{{"path", common::sanitize_utf8(path.string())},
                      {"installed", installed},
                      {"changes", mcp_change_count(app.history.get()).value_or(0)}};
}

Outcome mcp_undo(AppState& app, const common::Json&) {
  auto history = history_or_error(app);
  if (!history) return std::unexpected(history.error());
  auto undone = (*history)->agent_undo(now_unix(app));
  if (!undone) return err(undone.error());
  emit_event(app, "history-changed", common::Json::object());
  request_sync(app.cloud, false);
  return common::Json(*undone);
}

}  // namespace

void register_ai_methods(MethodTable& t) {
  t["mcp_info"] = mcp_info;
  t["mcp_undo"] = mcp_undo;
}

}  // namespace core
