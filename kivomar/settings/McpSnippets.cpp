#include "settings/McpSnippets.h"

namespace kivomar::settings {
namespace {

bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

}  // namespace

const QStringList& mcpAssistants() {
  static const QStringList names{QStringLiteral("Claude Code"), QStringLiteral("Codex"), QStringLiteral("Gemini CLI"),
                                 QStringLiteral("Cursor"), QStringLiteral("其他")};
  return names;
}

QString shellQuoted(const QString& text) {
  // Inside double quotes the shell still expands $, ` and \ (and ! in an interactive bash); a
  // path without them, and without a double quote or a control character, keeps the familiar form.
  bool plain = true;
  for (QChar c : text) {
    if (c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('\\') || c == QLatin1Char('"') ||
        c == QLatin1Char('!') || isControl(c)) {
      plain = false;
      break;
    }
  }
  if (plain) return QLatin1Char('"') + text + QLatin1Char('"');
  // Single quotes protect everything but a single quote, which closes, escapes and reopens.
  QString out = QStringLiteral("'");
  for (QChar c : text) {
    if (c == QLatin1Char('\'')) {
      out += QStringLiteral("'\\''");
    } else {
      out += c;
    }
  }
  return out + QLatin1Char('\'');
}

// A double-quoted string with the escapes JSON and TOML basic strings share; TOML also needs DEL
// escaped.
static QString basicQuoted(const QString& text, bool escapeDelete) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    switch (c.unicode()) {
      case '"': out += QStringLiteral("\\\""); break;
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\b': out += QStringLiteral("\\b"); break;
      case '\f': out += QStringLiteral("\\f"); break;
      default:
        if (c.unicode() < 0x20 || (escapeDelete && c.unicode() == 0x7F)) {
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
          out += c;
        }
    }
  }
  return out + QLatin1Char('"');
}

QString tomlQuoted(const QString& text) {
  // A literal string takes everything but a single quote and control characters (tab excepted).
  for (QChar c : text) {
    if (c == QLatin1Char('\'') || (isControl(c) && c != QLatin1Char('\t'))) return basicQuoted(text, true);
  }
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString jsonQuoted(const QString& text) { return basicQuoted(text, false); }

McpSnippet mcpSnippet(int segment, const QString& path, bool installed) {
  McpSnippet s;
  switch (segment) {
    case 0:
      s.code = QStringLiteral("claude mcp add --scope user kivomar -- ") + shellQuoted(path);
      s.how = QStringLiteral("在「終端機」貼上這一行並執行,之後開一個新的 Claude Code 對話。");
      break;
    case 1:
      s.code = QStringLiteral("[mcp_servers.kivomar]\ncommand = ") + tomlQuoted(path);
      s.how = QStringLiteral("把這段貼到「家目錄 › .codex › config.toml」的最後,再重新啟動 Codex。");
      break;
    case 2:
      s.code = QStringLiteral("gemini mcp add --scope user kivomar ") + shellQuoted(path);
      s.how = QStringLiteral("在「終端機」貼上這一行並執行,再重新啟動 Gemini CLI。");
      break;
    case 3:
      s.code = QStringList{
          QStringLiteral("{"),
          QStringLiteral("  \"mcpServers\": {"),
          QStringLiteral("    \"kivomar\": {"),
          QStringLiteral("      \"command\": ") + jsonQuoted(path),
          QStringLiteral("    }"),
          QStringLiteral("  }"),
          QStringLiteral("}"),
      }.join(QLatin1Char('\n'));
      s.how = QStringLiteral("把這段存成「家目錄 › .cursor › mcp.json」,再重新啟動 Cursor。檔案已經存在時,只把 kivomar 那一段加進 mcpServers。");
      break;
    default:
      s.code = path;
      s.how = QStringLiteral("其他支援 MCP 的 AI 助手:在它的 MCP 設定裡新增一個本機(stdio)伺服器,執行檔填這個路徑。");
      break;
  }
  if (!installed) s.how = QStringLiteral("找不到 ") + path + QStringLiteral(",請重新安裝 Kivomar。");
  return s;
}

}  // namespace kivomar::settings
