// What the settings window's tests share: a fake engine answering like the real one (the reply
// shapes of `kivomar --call` on a fresh data folder), the services' fake hot-key service, fake
// timers, a test clipboard and user defaults, dialogs that answer from a script, and the window's
// controller made on top of all of them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include "ServiceFakes.h"
#include "settings/SettingsSeams.h"
#include "toolkit/AppServices.h"
#include "settings/SettingsWindow.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"
#include "testing/TestSeams.h"

namespace kivomar::settings::testing {

using kivomar::testing::FakeBridge;
using kivomar::testing::FakeHotkeyBackend;
using kivomar::testing::FakeTimers;
using kivomar::testing::TestPasteboard;
using kivomar::testing::TestUserDefaults;

class ScriptedDialogs final : public SettingsDialogs {
 public:
  ScriptedDialogs() { setSettingsDialogs(this); }
  ~ScriptedDialogs() override { setSettingsDialogs(nullptr); }

  std::optional<QString> chooseZipArchive(QWidget*, const QString& title) override {
    panelTitles << title;
    return archive;
  }
  bool confirm(QWidget*, const Confirmation& question) override {
    questions.push_back(question);
    return answer;
  }
  void openUrl(const QUrl& url) override { opened << url; }

  std::optional<QString> archive;  // what the open panel answers (none: cancelled)
  bool answer = false;             // what every confirmation answers
  QStringList panelTitles;
  std::vector<Confirmation> questions;
  QList<QUrl> opened;
};

// The settings object of a fresh data folder, as "get_settings" answers it.
inline QJsonObject defaultSettings() {
  return QJsonObject{
      {"autoUpdateCheck", true}, {"autostart", false}, {"englishLookup", true}, {"excludedApps", QJsonArray()},
      {"holdScan", true}, {"mcpRead", false}, {"mcpWrite", false}, {"popupMaxHeight", 520},
      {"popupSideCollapsed", false}, {"popupSideWidth", 124.0}, {"popupSideZoom", 1.0}, {"popupWidth", 420},
      {"popupWindowRect", QJsonArray{0, 0, 0, 0}}, {"popupWindowed", false}, {"popupZoom", 1.0},
      {"recordHistory", true}, {"searchHotkey", "Ctrl+Alt+J"}, {"showWelcome", true}, {"tapTogglesPopup", true},
      {"theme", "ocean"}, {"themeChosen", false}, {"toggleHotkey", "F4"}, {"triggerKey", "Shift"}, {"updateUrl", ""},
  };
}

inline QJsonArray shippedDictionaries() {
  return QJsonArray{
      QJsonObject{{"id", 3}, {"title", "EDICT (Japanese-English)"}, {"revision", "edict 2021.02.03-1 (2021-02-03), conversion 2"},
                  {"description", "EDICT, the Japanese-English dictionary file of the EDRDG."}, {"enabled", true},
                  {"priority", 3}, {"termCount", 267379}, {"kanjiCount", 0}},
      QJsonObject{{"id", 2}, {"title", "ENAMDICT (Japanese names)"}, {"revision", "enamdict 2021.02.03-1 (2021-02-03), conversion 2"},
                  {"description", "ENAMDICT, the Japanese proper-name dictionary file of the EDRDG."}, {"enabled", true},
                  {"priority", 2}, {"termCount", 741379}, {"kanjiCount", 0}},
      QJsonObject{{"id", 1}, {"title", "KANJIDIC (English)"}, {"revision", "kanjidic 2022.08.23, conversion 2"},
                  {"description", "KANJIDIC, the EDRDG file of the 6,355 kanji of JIS X 0208."}, {"enabled", false},
                  {"priority", 1}, {"termCount", 0}, {"kanjiCount", 6355}},
  };
}

inline QJsonObject signedOutStatus() {
  return QJsonObject{{"devices", QJsonArray()}, {"email", QJsonValue()}, {"lastError", QJsonValue()},
                     {"lastSyncAt", QJsonValue()}, {"pending", false}, {"signedIn", false}, {"syncing", false},
                     {"thisDevice", "d76cadf7"}};
}

inline QJsonObject signedInStatus() {
  return QJsonObject{
      {"devices", QJsonArray{QJsonObject{{"id", "d76cadf7"}, {"name", "書房的電腦"}, {"platform", "linux"}, {"lastSeen", 1765584000}},
                             QJsonObject{{"id", "a1"}, {"name", ""}, {"platform", "ios"}, {"lastSeen", 1765497600}},
                             QJsonObject{{"id", "b2"}, {"name", "iPad"}, {"platform", "ipados"}, {"lastSeen", 0}}}},
      {"email", "mei@example.com"}, {"lastError", QJsonValue()}, {"lastSyncAt", 1765590780}, {"pending", true},
      {"signedIn", true}, {"syncing", false}, {"thisDevice", "d76cadf7"}};
}

class SettingsFixture : public ::testing::Test {
 protected:
  SettingsFixture() {
    kivomar::testing::answerKeyMethods(bridge);
    // "set_settings" stores what it is given, as the engine does when it accepts it, and
    // "get_settings" reads it back.
    bridge.handle("get_settings", [this](const QJsonObject&) -> CallResult { return engineSettings; });
    bridge.handle("set_settings", [this](const QJsonObject& p) -> CallResult {
      stored = p.value("settings").toObject();
      // The engine keeps the popup's size within its limits.
      for (const auto& [key, low] : {std::pair{"popupWidth", 260}, {"popupMaxHeight", 180}}) {
        if (stored.value(key).isDouble()) stored.insert(key, std::clamp(stored.value(key).toInt(), low, 1600));
      }
      engineSettings = stored;
      return stored;
    });
    bridge.reply("app_version", "1.0.103");
    bridge.reply("mcp_info", QJsonObject{{"changes", 0}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
    bridge.reply("list_dictionaries", shippedDictionaries());
    bridge.reply("cloud_status", signedOutStatus());
    bridge.reply("pending_update", QJsonValue());
    appServices() = {};
  }
  ~SettingsFixture() override {
    controller.reset();
    appServices() = {};
    setResourcesFolder(QString());
  }

  SettingsWindowController& make() {
    controller = std::make_unique<SettingsWindowController>();
    return *controller;
  }
  // Made and shown, with the event loop run once.
  SettingsWindowController& shown() {
    make().show();
    QApplication::processEvents();
    return *controller;
  }

  FakeTimers timers;
  TestUserDefaults defaults;
  TestPasteboard pasteboard;
  ScriptedDialogs dialogs;
  FakeBridge bridge;
  std::shared_ptr<FakeHotkeyBackend::State> hotkeys = kivomar::testing::installFakeHotkeys();
  QJsonObject engineSettings = defaultSettings();
  QJsonObject stored;  // the last object "set_settings" stored
  std::unique_ptr<SettingsWindowController> controller;
};

inline QString outputDir() {
  const QByteArray env = qgetenv("KIVOMAR_TEST_OUTPUT");
  const QString dir = env.isEmpty() ? QDir::temp().filePath(QStringLiteral("kivomar-test-output")) : QString::fromLocal8Bit(env);
  QDir().mkpath(dir);
  return dir;
}

}  // namespace kivomar::settings::testing
