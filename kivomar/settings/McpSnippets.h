// The one-time set-up texts of the AI connection page: for each AI assistant the text to paste
// (a shell command, a TOML table, a JSON file or the bare path) and how to use it, with the path
// of the `kivomar-mcp` program filled in.
//
// The path is quoted the way each format needs, so that any path pastes correctly: an ordinary
// path stands between plain double quotes (single quotes in TOML) as the assistants' own guides
// show it; a path with characters those quotes do not protect is written in the format's safe
// form instead (single-quoted shell words, a TOML basic string, JSON escapes). Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace kivomar::settings {

// The assistants of the chooser, in order: Claude Code, Codex, Gemini CLI, Cursor, 其他.
const QStringList& mcpAssistants();

struct McpSnippet {
  QString code;  // what the copy button copies
  QString how;   // the instruction above it
};

// The texts for assistant `segment` (any other index: 其他) and the program at `path`; when the
// program is not installed the instruction says where it is missing.
McpSnippet mcpSnippet(int segment, const QString& path, bool installed);

// One shell word that the POSIX shell reads back as `text`.
QString shellQuoted(const QString& text);
// A TOML string value that reads back as `text`.
QString tomlQuoted(const QString& text);
// A JSON string value that reads back as `text`.
QString jsonQuoted(const QString& text);

}  // namespace kivomar::settings
