// The AI connection page's set-up texts, pasted as they are, start the real MCP server: the
// program is reached through a path full of characters that plain quotes do not protect (spaces,
// quotes, a dollar sign, backquotes, Japanese), the command each text gives is run the way its
// assistant runs it (the shell for the command lines, the "command" value of the JSON and TOML
// texts), and the server answers an MCP "initialize" request.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>

#include "SettingsTestKit.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::settings::testing {
namespace {

class McpSnippetRun : public SettingsFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // The program, reached through a hostile folder name.
    const QString folder = home.filePath(QStringLiteral("it's \"my\" $HOME `apps` & 辞書"));
    ASSERT_TRUE(QDir().mkpath(folder));
    program = folder + QStringLiteral("/kivomar-mcp");
    ASSERT_TRUE(QFile::link(QStringLiteral(KIVOMAR_MCP_BIN), program));
    bridge.reply("mcp_info", QJsonObject{{"changes", 0}, {"installed", true}, {"path", program}});
  }

  // The code of segment `segment` as the copy button copies it.
  QString copied(int segment) {
    SettingsWindowController& c = controller ? *controller : shown();
    c.mcpTabs->buttons()[segment]->click();
    c.mcpCopy->click();
    return pasteboard.writes.last();
  }

  // Starts `command` (through the shell when `shell`), sends "initialize", returns the reply.
  QJsonObject initialize(const QString& command, bool shell) {
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    server.setProcessEnvironment(env);
    if (shell) {
      server.start("/bin/sh", {"-c", "exec " + command});
    } else {
      server.start(command, {});
    }
    if (!server.waitForStarted(FakeBridge::kPatienceMs)) return {};
    server.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"settings-test","version":"1"}}})"
                 "\n");
    QByteArray line;
    while (!line.contains('\n') && server.waitForReadyRead(FakeBridge::kPatienceMs)) line += server.readAllStandardOutput();
    server.closeWriteChannel();
    server.waitForFinished(FakeBridge::kPatienceMs);
    return QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
  }

  static bool answered(const QJsonObject& reply) {
    return reply.value("id") == 1 && reply.value("result").toObject().contains("serverInfo");
  }

  QTemporaryDir home;
  QString program;
};

TEST_F(McpSnippetRun, CommandLinesStartTheServer) {
  const QString claude = copied(0);
  const QString prefix = "claude mcp add --scope user kivomar -- ";
  ASSERT_TRUE(claude.startsWith(prefix)) << claude.toStdString();
  EXPECT_TRUE(answered(initialize(claude.mid(prefix.size()), true))) << claude.toStdString();

  const QString gemini = copied(2);
  const QString geminiPrefix = "gemini mcp add --scope user kivomar ";
  ASSERT_TRUE(gemini.startsWith(geminiPrefix));
  EXPECT_TRUE(answered(initialize(gemini.mid(geminiPrefix.size()), true))) << gemini.toStdString();
}

TEST_F(McpSnippetRun, ConfigurationFilesStartTheServer) {
  const QJsonObject cursor = QJsonDocument::fromJson(copied(3).toUtf8()).object();
  const QString command = cursor["mcpServers"].toObject()["kivomar"].toObject()["command"].toString();
  EXPECT_EQ(command, program);
  EXPECT_TRUE(answered(initialize(command, false)));

  // Codex: the TOML value; a basic string with these escapes reads like a JSON string.
  const QString codex = copied(1);
  const QString value = codex.section("command = ", 1);
  ASSERT_TRUE(value.startsWith('"')) << codex.toStdString();  // the path holds a single quote
  const QString fromToml = QJsonDocument::fromJson(("[" + value + "]").toUtf8()).array().at(0).toString();
  EXPECT_EQ(fromToml, program);

  EXPECT_EQ(copied(4), program);
  EXPECT_TRUE(answered(initialize(copied(4), false)));
}

}  // namespace
}  // namespace kivomar::settings::testing
