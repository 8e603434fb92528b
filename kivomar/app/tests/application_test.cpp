// The application's launch against a fake engine and a recorded system: which mode the arguments
// choose, the engine's start results, the tray menu's titles from "tray_keys", the hot keys from
// the settings, the wizard or the usage guide, pausing and resuming, the engine's events for the
// tray and the desktop, the frontmost application, and the commands on their keys.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QWidget>
#include <qpa/qplatformwindow.h>

#include "ServiceFakes.h"
#include "bridge/EventDispatcher.h"
#include "app/Application.h"
#include "app/Windows.h"
#include "bridge/EngineCall.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "services/Hotkey.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"
#include "testing/TestSeams.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/Toast.h"

namespace kivomar {
namespace {

using testing::FakeBridge;
using testing::FakeTimers;

TEST(LaunchMode, SnapshotBeforeCallAnywhere) {
  struct Case {
    QStringList args;
    LaunchMode::Kind kind;
    QStringList rest;
  };
  const QList<Case> cases{
      {{"kivomar"}, LaunchMode::Application, {}},
      {{"kivomar", "--call", "app_version"}, LaunchMode::Call, {"app_version"}},
      {{"kivomar", "-x", "--call"}, LaunchMode::Call, {}},
      {{"kivomar", "--call", "x", "--snapshot", "popup", "日", "o.png"}, LaunchMode::Snapshot, {"popup", "日", "o.png"}},
      {{"kivomar", "--snapshot", "kanji", "日", "o.png", "--call"}, LaunchMode::Snapshot, {"kanji", "日", "o.png", "--call"}},
      {{"--call"}, LaunchMode::Call, {}},  // the program path counts
      {{"kivomar", "--CALL"}, LaunchMode::Application, {}},
  };
  for (const Case& c : cases) {
    const LaunchMode mode = launchModeFor(c.args);
    EXPECT_EQ(mode.kind, c.kind) << c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(mode.rest, c.rest) << c.args.join(QLatin1Char(' ')).toStdString();
  }
}

// The window system shows a window's title through Qt's formatting, which appends the application's
// display name when one is set ("Kivomar 設定 — Kivomar"); the application's identity sets none, so
// every title stays as its window gives it.
struct TitleFormat : QPlatformWindow {
  using QPlatformWindow::formatWindowTitle;
};

TEST(Identity, WindowTitlesStayAsTheWindowsGiveThem) {
  const QString name = QGuiApplication::applicationName();
  setApplicationIdentity();
  EXPECT_EQ(QGuiApplication::applicationName(), "kivomar");
  for (const char* title : {"Kivomar 設定", "Kivomar 查詢歷史 · 突發奇想", "打造你的 Kivomar", "Kivomar"}) {
    EXPECT_EQ(TitleFormat::formatWindowTitle(QString::fromUtf8(title), QStringLiteral(" — ")), QString::fromUtf8(title));
  }
  QGuiApplication::setApplicationName(name);
}

TEST(StatusMenu, TitlesFromTrayKeys) {
  struct Case {
    QJsonValue reply;
    StatusMenuTitles want;
  };
  const QString search = QStringLiteral("查詢・查詢歷史・突發奇想");
  const QList<Case> cases{
      {QJsonObject{{"trigger", "Shift"}, {"tap", true}, {"searchHotkey", "Ctrl+Alt+J"}, {"toggleHotkey", "F4"}},
       {"查字：輕按 Shift", search + "\tCtrl+Alt+J", "啟用\tF4"}},
      {QJsonObject{{"trigger", "Shift"}, {"tap", false}, {"searchHotkey", "Win+Shift+K"}, {"toggleHotkey", ""}},
       {"查字：按 Shift", search + "\tSuper+Shift+K", "啟用"}},
      // "tap" missing or not a Boolean reads as a tap.
      {QJsonObject{{"trigger", "Ctrl+Alt"}, {"tap", 0}}, {"查字：輕按 Ctrl + Alt", search, "啟用"}},
      {QJsonObject{{"trigger", "Ctrl+Alt+J"}}, {"查字：輕按 Ctrl+Alt+J", search, "啟用"}},
      // An unreadable trigger, a failed call (null) or another shape: no key, no hints.
      {QJsonObject{{"trigger", QJsonValue()}, {"searchHotkey", 5}}, {"查字", search, "啟用"}},
      {QJsonValue(), {"查字", search, "啟用"}},
      {QJsonArray{1}, {"查字", search, "啟用"}},
  };
  for (const Case& c : cases) {
    const StatusMenuTitles got = statusMenuTitles(c.reply);
    EXPECT_EQ(got.lookup, c.want.lookup);
    EXPECT_EQ(got.search, c.want.search);
    EXPECT_EQ(got.enable, c.want.enable);
  }
  EXPECT_EQ(statusToolTip("1.0.103", true), "Kivomar v1.0.103 — 英文日文即時辭典");
  EXPECT_EQ(statusToolTip("", false), "Kivomar v — 取詞已暫停");
}

// A frontmost watcher moved by hand.
class FakeFrontmost final : public FrontmostWatcher {
 public:
  explicit FakeFrontmost(QString name) : name_(std::move(name)) {}
  QString current() override { return name_; }
  void activate(const QString& name) {
    name_ = name;
    notifyChanged(name);
  }

 private:
  QString name_;
};

class Finder final : public Searchable {
 public:
  void focusSearch() override { ++count; }
  int count = 0;
};

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::installFakeHotkeys();
    testing::answerKeyMethods(bridge);
    bridge.reply("app_version", "1.0.103");
    bridge.reply("get_settings", QJsonObject{{"searchHotkey", "Ctrl+Alt+J"}, {"toggleHotkey", " F4 "}, {"themeChosen", true}});
    bridge.reply("tray_keys", QJsonObject{{"trigger", "Shift"}, {"tap", true}, {"searchHotkey", "Ctrl+Alt+J"}, {"toggleHotkey", "F4"}});
    bridge.reply("set_enabled", QJsonValue());

    appServices() = {};
    appServices().openSearch = [this] { events << "openSearch"; };
    appServices().openSettings = [this] { events << "openSettings"; };
    appServices().openWelcome = [this] { events << "openWelcome"; };
    appServices().openWizard = [this] { events << "openWizard"; };
    eventTargets() = {};
    eventTargets().hidePopup = [this] { events << "hidePopup"; };
  }
  void TearDown() override {
    app.reset();
    setHotkeyActions({});
    Hotkey::setBackend(nullptr);
    appServices() = {};
    eventTargets() = {};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  LaunchEnvironment environment(int32_t result) {
    LaunchEnvironment env;
    env.startEngine = [this, result] {
      events << "start";
      return result;
    };
    env.setFrontmost = [this](const QByteArray& name) { frontmost << QString::fromUtf8(name); };
    env.alert = [this](const QString& message, const QString& informative) { events << "alert " + message + " / " + informative; };
    env.terminate = [this](int status) { events << QStringLiteral("terminate %1").arg(status); };
    env.switchAccessibilityOn = [this] { events << "accessibility"; };
    env.makeFrontmostWatcher = [this] {
      auto watcher = std::make_unique<FakeFrontmost>(QStringLiteral("firefox-esr"));
      watcherHandle = watcher.get();
      return watcher;
    };
    env.notify = [this](const QString& title, const QString& body) { notices << title + " / " + body; };
    env.trayAvailable = [] { return true; };
    env.warmUpPopup = [this] { events << "warmUp"; };
    env.warmUpSpeech = [this] { events << "voices"; };
    env.searchableFor = [this](QWidget* window) -> Searchable* { return window == searchWindow ? &finder : nullptr; };
    return env;
  }

  bool launch(int32_t result = 0) {
    app = std::make_unique<Application>(environment(result));
    return app->launch();
  }

  FakeTimers timers;
  FakeBridge bridge;
  std::shared_ptr<testing::FakeHotkeyBackend::State> state;
  std::unique_ptr<Application> app;
  FakeFrontmost* watcherHandle = nullptr;
  QWidget* searchWindow = nullptr;
  Finder finder;
  QStringList events;
  QStringList frontmost;
  QStringList notices;
};

TEST_F(LaunchTest, StartFailureAlertsAndEnds) {
  EXPECT_FALSE(launch(2));
  EXPECT_EQ(events, (QStringList{"accessibility", "start", "alert Kivomar 無法啟動 / 請查看系統日誌(journalctl)的記錄。",
                                 "terminate 1"}));
  EXPECT_EQ(app->statusItem(), nullptr);
  EXPECT_FALSE(Hotkey::search().registered());
  EXPECT_EQ(bridge.count("get_settings"), 0);
}

TEST_F(LaunchTest, SecondCopyEndsSilently) {
  EXPECT_FALSE(launch(1));
  EXPECT_EQ(events, (QStringList{"accessibility", "start", "terminate 0"}));
  EXPECT_EQ(app->statusItem(), nullptr);
  EXPECT_TRUE(frontmost.isEmpty());
}

TEST_F(LaunchTest, StartedBuildsTheTrayAndRegistersTheKeys) {
  ASSERT_TRUE(launch(0));
  ASSERT_TRUE(app->statusItem());
  EXPECT_EQ(app->statusItem()->toolTip(), "Kivomar v1.0.103 — 英文日文即時辭典");
  EXPECT_FALSE(app->statusItem()->icon().isNull());

  QStringList titles;
  for (QAction* a : app->statusMenu()->actions()) titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(titles, (QStringList{"查字：輕按 Shift", "啟用\tF4", "-", "查詢・查詢歷史・突發奇想\tCtrl+Alt+J", "設定", "快捷鍵說明",
                                 "初始設定引導…", "-", "結束"}));
  EXPECT_FALSE(app->lookupItem()->isEnabled());
  EXPECT_TRUE(app->enableItem()->isChecked());

  EXPECT_EQ(Hotkey::search().keys(), "Ctrl+Alt+J");
  EXPECT_TRUE(Hotkey::search().registered());
  EXPECT_EQ(Hotkey::toggle().keys(), "F4");
  EXPECT_TRUE(Hotkey::toggle().registered());
  EXPECT_EQ(frontmost, QStringList{"firefox-esr"});
  EXPECT_TRUE(notices.isEmpty());

  // The warm-ups wait until launch has returned.
  EXPECT_FALSE(events.contains("warmUp"));
  QCoreApplication::sendPostedEvents(app.get());
  EXPECT_EQ(events.mid(events.indexOf("warmUp")), (QStringList{"warmUp", "voices"}));

  // Every activation is reported.
  watcherHandle->activate(QStringLiteral("org.gnome.nautilus"));
  EXPECT_EQ(frontmost, (QStringList{"firefox-esr", "org.gnome.nautilus"}));
}

TEST_F(LaunchTest, WizardOnFirstRunElseTheGuideAfterADelay) {
  struct Case {
    QJsonValue settings;
    QStringList shown;  // after the queued work and 0.9 s
  };
  const QList<Case> cases{
      {QJsonObject{{"themeChosen", false}, {"showWelcome", false}}, {"openWizard"}},
      {QJsonObject{{"themeChosen", false}}, {"openWizard"}},
      {QJsonObject{{"themeChosen", true}}, {"openWelcome"}},
      {QJsonObject{}, {"openWelcome"}},
      {QJsonObject{{"themeChosen", "false"}, {"showWelcome", 0}}, {"openWelcome"}},
      {QJsonObject{{"showWelcome", false}}, {}},
  };
  for (const Case& c : cases) {
    bridge.reply("get_settings", c.settings);
    events.clear();
    ASSERT_TRUE(launch());
    QCoreApplication::sendPostedEvents(app.get());
    QStringList shown;
    for (const QString& e : events) {
      if (e.startsWith("open")) shown << e;
    }
    if (c.settings.toObject().value("themeChosen") == QJsonValue(false)) {
      EXPECT_EQ(shown, c.shown) << "the wizard is queued at once";
    } else {
      EXPECT_TRUE(shown.isEmpty());
    }
    timers.advance(899);
    EXPECT_EQ(events.filter("open").size(), shown.size()) << "nothing more before 0.9 s";
    timers.advance(1);
    shown.clear();
    for (const QString& e : events) {
      if (e.startsWith("open")) shown << e;
    }
    EXPECT_EQ(shown, c.shown);
    app.reset();
  }
}

TEST(SettingsNotice, TextsForTheEnginesReply) {
  const QString path = QStringLiteral("/home/u/.local/share/app.kivomar.desktop/settings.json");
  EXPECT_FALSE(settingsNoticeText(QJsonValue()));
  EXPECT_FALSE(settingsNoticeText(QJsonObject{{"problem", "permission"}}));  // no path: nothing to tell
  const auto unreadable =
      settingsNoticeText(QJsonObject{{"problem", "permission"}, {"reason", "沒有讀取權限"}, {"path", path}, {"movedTo", QJsonValue()}});
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->title, "Kivomar 無法讀取設定檔");
  EXPECT_EQ(unreadable->body, "設定檔沒有讀取權限：\n" + path +
                                  "\n\n所以這次以預設設定啟動，外觀、按鍵和視窗大小等都暫時回到預設值。為免其中的設定遺失，"
                                  "Kivomar 不會覆寫這個檔案，修正之前也無法儲存設定。請修正這個檔案後重新啟動 Kivomar。");
  EXPECT_EQ(unreadable->paths, QStringList{path});
  const auto damaged = settingsNoticeText(
      QJsonObject{{"problem", "invalid"}, {"reason", "內容損壞，不是有效的設定"}, {"path", path}, {"movedTo", path + ".bad-1700000000"}});
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->title, "Kivomar 的設定已回到預設值");
  EXPECT_EQ(damaged->body, "設定檔內容損壞，不是有效的設定：\n" + path + "\n\n原本的檔案已另存為：\n" + path +
                               ".bad-1700000000\n\n外觀、按鍵和視窗大小等設定都回到了預設值，請到「設定」重新調整；"
                               "需要時可以從另存的檔案找回原本的值。");
  // A damaged file that could not be kept aside stays where it is, untouched, like an unreadable one.
  const auto kept = settingsNoticeText(QJsonObject{{"problem", "invalid"}, {"reason", "內容損壞，不是有效的設定"}, {"path", path}});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->title, "Kivomar 無法讀取設定檔");
}

// Settings that could not be read are the defaults: the launch says so once, with the file's path,
// and shows neither the first run's wizard (the defaults say "themeChosen" false) nor the guide.
TEST_F(LaunchTest, SettingsThatCouldNotBeReadAreToldOnceInsteadOfTheWizard) {
  const QString path = QStringLiteral("/home/someone/.local/share/app.kivomar.desktop/settings.json");
  bridge.reply("get_settings", QJsonObject{{"themeChosen", false}, {"theme", "light"}});
  bridge.reply("settings_problem",
               QJsonObject{{"problem", "permission"}, {"reason", "沒有讀取權限"}, {"path", path}, {"movedTo", QJsonValue()}});
  ASSERT_TRUE(launch());
  EXPECT_EQ(app->settingsNotice(), nullptr);  // shown once launch has returned
  QCoreApplication::sendPostedEvents(app.get());
  SettingsNoticeWindow* notice = app->settingsNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->title(), "Kivomar 無法讀取設定檔");
  EXPECT_TRUE(notice->body().contains("\n" + path + "\n"));
  EXPECT_EQ(notice->palette().color(QPalette::Window), themeNamed("light").bg);
  // The path stands on one line inside the window.
  EXPECT_GE(notice->width(), notice->fontMetrics().horizontalAdvance(path));
  timers.advance(900);
  EXPECT_TRUE(events.filter("open").isEmpty()) << events.join(", ").toStdString();
  EXPECT_EQ(bridge.count("settings_problem"), 1);

  const QString dir = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT", QDir::tempPath());
  QDir().mkpath(dir);
  EXPECT_TRUE(notice->grab().save(QDir(dir).filePath(QStringLiteral("app-settings-notice.png"))));
  const auto damaged = settingsNoticeText(QJsonObject{
      {"problem", "invalid"}, {"reason", "內容損壞，不是有效的設定"}, {"path", path}, {"movedTo", path + ".bad-1700000000"}});
  SettingsNoticeWindow other(*damaged, themeNamed("dark"));
  other.show();
  EXPECT_TRUE(other.grab().save(QDir(dir).filePath(QStringLiteral("app-settings-notice-damaged.png"))));

  // "知道了" closes it.
  notice->closeButton()->fire();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app->settingsNotice(), nullptr);
}

TEST_F(LaunchTest, FailedSettingsAndKeysDoNotStopTheLaunch) {
  // The search key is held by another program; the pause key still works.
  state->taken.insert(testing::FakeHotkeyBackend::key(testing::comboOf("Ctrl+Alt+J")));
  ASSERT_TRUE(launch());
  EXPECT_FALSE(Hotkey::search().registered());
  EXPECT_EQ(Hotkey::search().error(), std::optional<QString>("快捷鍵 Ctrl + Alt + J 已被其他程式使用,請換一組"));
  EXPECT_TRUE(Hotkey::toggle().registered());
  app.reset();
  Hotkey::setBackend(nullptr);
  state = testing::installFakeHotkeys();

  // Without settings, and with a failing "tray_keys" and "app_version": no keys, plain titles, the
  // guide after 0.9 s.
  bridge.fail("get_settings", "Kivomar 尚未啟動");
  bridge.fail("tray_keys", "x");
  bridge.fail("app_version", "x");
  events.clear();
  ASSERT_TRUE(launch());
  EXPECT_EQ(Hotkey::search().keys(), "");
  EXPECT_EQ(Hotkey::toggle().keys(), "");
  EXPECT_TRUE(state->held.empty());
  EXPECT_EQ(app->lookupItem()->text(), "查字");
  EXPECT_EQ(app->searchItem()->text(), "查詢・查詢歷史・突發奇想");
  EXPECT_EQ(app->statusItem()->toolTip(), "Kivomar v — 英文日文即時辭典");
  timers.advance(900);
  EXPECT_EQ(events.filter("open"), QStringList{"openWelcome"});
}

TEST_F(LaunchTest, WithoutATrayItSaysSoOnceAndRuns) {
  auto env = environment(0);
  env.trayAvailable = [] { return false; };
  app = std::make_unique<Application>(std::move(env));
  ASSERT_TRUE(app->launch());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("Kivomar 已在背景執行 / ")) << notices[0].toStdString();
  EXPECT_TRUE(Hotkey::search().registered());
  app->setEnabled(false, false);
  EXPECT_EQ(notices.size(), 1);
}

TEST_F(LaunchTest, PausingFromTheMenuAndFromTheHotKey) {
  ASSERT_TRUE(launch());
  events.clear();
  // The menu item switches without a toast.
  app->enableItem()->trigger();
  EXPECT_FALSE(app->isEnabled());
  EXPECT_FALSE(app->enableItem()->isChecked());
  EXPECT_EQ(app->statusItem()->toolTip(), "Kivomar v1.0.103 — 取詞已暫停");
  ASSERT_EQ(bridge.callsOf("set_enabled").size(), 1);
  EXPECT_EQ(bridge.callsOf("set_enabled")[0].params, (QJsonObject{{"enabled", false}}));
  EXPECT_EQ(events, QStringList{"hidePopup"});
  EXPECT_EQ(currentToast(), nullptr);

  // The pause hot key switches with a toast; resuming does not hide the popup.
  handleHotkeyPress(Hotkey::toggle().id());
  EXPECT_TRUE(app->isEnabled());
  EXPECT_TRUE(app->enableItem()->isChecked());
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->text(), "取詞已恢復");
  EXPECT_EQ(events, QStringList{"hidePopup"});
  handleHotkeyPress(Hotkey::toggle().id());
  EXPECT_EQ(currentToast()->text(), "取詞已暫停");

  // A failing engine changes nothing on screen.
  bridge.fail("set_enabled", "x");
  app->setEnabled(true, false);
  EXPECT_TRUE(app->enableItem()->isChecked());

  // The search hot key opens the search popup.
  handleHotkeyPress(Hotkey::search().id());
  EXPECT_EQ(events.last(), "openSearch");
  timers.advance(2000);
}

TEST_F(LaunchTest, MenuItemsAndTheEnginesEvents) {
  ASSERT_TRUE(launch());
  events.clear();
  // Opening the menu hides the popup; each item opens its window.
  emit app->statusMenu()->aboutToShow();
  const QList<QAction*> items = app->statusMenu()->actions();
  for (int i : {3, 4, 5, 6}) items[i]->trigger();
  EXPECT_EQ(events, (QStringList{"hidePopup", "openSearch", "openSettings", "openWelcome", "openWizard"}));
  items[8]->trigger();
  EXPECT_EQ(events.last(), "terminate 0");

  // "tooltip" sets the tray's tool tip and removes it without a text; "notify" posts a notice
  // ("Kivomar" when the title is missing).
  dispatchEngineEvent("tooltip", {{"text", "Kivomar — 正在匯入字典「JMdict」1/3"}});
  EXPECT_EQ(app->statusItem()->toolTip(), "Kivomar — 正在匯入字典「JMdict」1/3");
  dispatchEngineEvent("tooltip", {{"text", 3}});
  EXPECT_EQ(app->statusItem()->toolTip(), "");
  dispatchEngineEvent("notify", {{"title", "Kivomar 字典已就緒"}, {"body", "已匯入 1 部字典:JMdict"}});
  dispatchEngineEvent("notify", {});
  EXPECT_EQ(notices, (QStringList{"Kivomar 字典已就緒 / 已匯入 1 部字典:JMdict", "Kivomar / "}));

  // Saving settings retitles the menu.
  bridge.reply("tray_keys", QJsonObject{{"trigger", "Ctrl+Alt"}, {"tap", false}, {"searchHotkey", "F6"}});
  bridge.reply("set_settings", QJsonObject{});
  ASSERT_TRUE(saveSettings(QJsonObject{{"searchHotkey", "F6"}, {"toggleHotkey", ""}}));
  EXPECT_EQ(app->lookupItem()->text(), "查字：按 Ctrl + Alt");
  EXPECT_EQ(app->searchItem()->text(), "查詢・查詢歷史・突發奇想\tF6");
  EXPECT_EQ(app->enableItem()->text(), "啟用");
}

// Sends a key press to `target` as the window system would, through the application.
void press(QWidget* target, int key, Qt::KeyboardModifiers mods) {
  QKeyEvent event(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &event);
}

TEST_F(LaunchTest, CommandsOnTheirKeys) {
  ASSERT_TRUE(launch());
  QStringList table;
  for (const MenuCommand& c : app->mainMenu()->commands()) {
    table << c.menu + "|" + c.title + "|" + c.key.toString(QKeySequence::PortableText);
  }
  EXPECT_EQ(table, (QStringList{"|結束 Kivomar|Ctrl+Q", "編輯|還原|Ctrl+Z", "編輯|重做|Ctrl+Shift+Z", "編輯|剪下|Ctrl+X",
                                "編輯|拷貝|Ctrl+C", "編輯|貼上|Ctrl+V", "編輯|全選|Ctrl+A", "編輯|尋找|Ctrl+F",
                                "視窗|關閉|Ctrl+W"}));

  QWidget window;
  auto* field = new QLineEdit(&window);
  field->setText("食べる");
  window.show();
  field->setFocus();
  QApplication::setActiveWindow(&window);

  // Find: the window's controller focuses its search field; a window without one does nothing.
  press(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(finder.count, 0);
  searchWindow = &window;
  press(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(finder.count, 1);

  // Select all reaches the field when the key gets to the window.
  press(&window, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), "食べる");
  // A key the field takes itself never reaches the command (one undo, not two).
  field->setText("a");
  field->insert("b");
  press(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "a");

  // Quit and close.
  events.clear();
  press(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(events, QStringList{"terminate 0"});
  press(&window, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
}

// The command-line modes forward the engine's events as the application does: emitted on an engine
// thread, a "notify" posts the desktop notice in both modes; in the snapshot mode, which joins the
// windows up, a "lookup" shows the popup and a "hide" hides it.
TEST_F(LaunchTest, CommandLineModesForwardTheEnginesEvents) {
  bridge.reply("sidebar_words", QJsonObject{{"items", QJsonArray{}}});
  bridge.reply("get_settings", QJsonObject{{"theme", "dark"}});
  const auto emitEvent = [](const char* name, const char* json) {
    std::thread([=] { engineEventCallback(name, std::strlen(name), json, std::strlen(json)); }).join();
  };
  LaunchEnvironment env = environment(0);
  int hidden = 0;
  env.popupHidden = [&] { ++hidden; };
  for (const bool withWindows : {false, true}) {
    eventTargets() = {};
    installModeEvents(env, withWindows);
    emitEvent("notify", R"({"title": "Kivomar 字典已就緒", "body": "已匯入 1 部字典"})");
    EXPECT_TRUE(FakeBridge::waitUntil([&] { return notices.size() == (withWindows ? 2 : 1); })) << withWindows;
  }
  EXPECT_EQ(notices.last(), "Kivomar 字典已就緒 / 已匯入 1 部字典");

  emitEvent("lookup", R"({"x": 200, "y": 200, "payload": {"kind": "terms", "result": {"entries": []}}})");
  popup::PopupController& popup = popup::PopupController::shared();
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return popup.panel()->isVisible(); }));
  emitEvent("hide", "{}");
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return !popup.panel()->isVisible(); }));
  EXPECT_EQ(hidden, 1);
  setEngineEventHandler(nullptr);
  QThreadPool::globalInstance()->waitForDone();
  popup::popupEngine() = {};
}

}  // namespace
}  // namespace kivomar
