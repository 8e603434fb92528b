// Tool dispatch: the name, the user's permission switches, the shared argument checks.
#include <array>
#include <exception>
#include <string>

#include "common/settings.h"
#include "common/text.h"
#include "mcp/tools.h"

namespace mcp {

using common::Json;
using common::Result;

namespace {

// Turns a tool name and its JSON arguments into a call of the operation behind it. `call_tool`
// finds the name in `kTools`, has `check_permissions` read the settings, and only then lets
// `run_tool` act. Read tools check their own arguments, while write tools share the check of
// "items" and go on to `run_write` under their name.
enum class Tool { Query, Lookup, Analyze, Related, AddWord, SetKnown, SetPinned, DeleteWord };

// `write` decides only which permission is needed; `run_tool` chooses the path by `tool`. A new
// tool must be right in both.
struct ToolName {
  std::string_view name;
  Tool tool;
  bool write;
};

constexpr std::array<ToolName, 8> kTools = {{
    {"query", Tool::Query, false},
    {"lookup", Tool::Lookup, false},
    {"analyze_sentence", Tool::Analyze, false},
    {"related_words", Tool::Related, false},
    {"add_word", Tool::AddWord, true},
    {"set_known", Tool::SetKnown, true},
    {"set_pinned", Tool::SetPinned, true},
    {"delete_word", Tool::DeleteWord, true},
}};

}  // namespace

std::string trimmed(std::string_view text) { return std::string(common::trim_whitespace(text)); }

std::string quoted(std::string_view text) { return common::write_json(Json(std::string(text))); }

Result<std::string> tool_lang(const Json& value) {
  // Null, as well as a number, means "ja"; a string such as "fr" is an error.
  if (!value.is_string()) return std::string("ja");
  const auto& lang = value.get_ref<const std::string&>();
  if (lang != "ja" && lang != "en") return common::fail("`lang` must be \"ja\" or \"en\", not " + mcp::quoted(lang));
  return lang;
}

Result<void> check_permissions(const std::filesystem::path& config_dir, bool write) {
  // The application's own reader: the switches count only as the application shows them to the
  // user, so a file it would not use (missing, unreadable, damaged) grants nothing.
  const common::Settings settings = common::read_settings_or_defaults(config_dir);
  // Checked first, so a write with both switches off is answered with the read refusal.
  if (!settings.mcpRead) return common::fail(std::string(kReadRefusal));
  if (write && !settings.mcpWrite) return common::fail(std::string(kWriteRefusal));
  return {};
}

namespace {

Result<Json> run_tool(ServerState& state, const ToolName& found, const Json& arguments) {
  switch (found.tool) {
    case Tool::Query: return run_query(state, arguments);
    case Tool::Lookup: return lookup_words(state, arguments);
    case Tool::Analyze: return analyze_text(state, arguments);
    case Tool::Related: return find_related_words(state, arguments);
    // The write tools leave the switch here, and so would a new read tool without its own case.
    default: break;
  }
  const Json* items = nullptr;
  if (arguments.is_object()) {
    auto it = arguments.find("items");
    if (it != arguments.end() && it->is_array()) items = &*it;
  }
  if (!items) return common::fail("`items` is required");
  if (items->empty() || items->size() > 100) return common::fail("`items` takes 1 to 100 words");
  return run_write(state, found.name, *items);
}

}  // namespace

Result<Json> call_tool(ServerState& state, std::string_view name, const Json& arguments) {
  const ToolName* found = nullptr;
  for (const ToolName& t : kTools) {
    if (t.name == name) found = &t;
  }
  if (!found) return common::fail("unknown tool: " + std::string(name));
  // Runs on every call, so a changed switch counts from the next call on.
  KV_TRYV(check_permissions(state.config_dir, found->write));
  // A fault inside a library must cost one tool call, never the server.
  try {
    return run_tool(state, *found, arguments);
  } catch (const std::exception& e) {
    // The message goes back as an ordinary tool error.
    return common::fail(std::string("internal error: ") + e.what());
  }
}

}  // namespace mcp
