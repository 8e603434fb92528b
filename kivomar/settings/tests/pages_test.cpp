// The pages of the settings window against a fake engine: what each control sends and what the
// page then shows.
#include <gtest/gtest.h>

#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "SettingsTestKit.h"
#include "testing/LayoutChecks.h"
#include "testing/TestSeams.h"
#include "toolkit/AppServices.h"
#include "bridge/EventDispatcher.h"
#include "settings/CodeBox.h"
#include "settings/LinkButton.h"
#include "services/Hotkey.h"
#include "services/KeyRecorder.h"
#include "toolkit/Contrast.h"
#include "toolkit/ControlRules.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/UserDefaults.h"
#include "toolkit/WindowZoom.h"

namespace kivomar::settings::testing {
namespace {

using LookupPage = SettingsFixture;
using AiPage = SettingsFixture;
using DictionariesPage = SettingsFixture;
using SystemPage = SettingsFixture;
using AboutPage = SettingsFixture;

// A key as the X server reports it: Qt key, X11 keycode, modifiers.
void press(QWidget* w, int key, quint32 keycode, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, mods, keycode, 0, 0);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, mods, keycode, 0, 0);
  QApplication::sendEvent(w, &up);
}

TEST_F(LookupPage, ResetAndClear) {
  SettingsWindowController& c = shown();
  c.trigger->setValue("Ctrl+Alt");
  c.showRecorderError(c.triggerError, QString("「X」不能當查字按鍵"));
  EXPECT_FALSE(c.triggerError->isHidden());
  c.triggerReset->click();
  EXPECT_EQ(c.trigger->value(), "Shift");
  EXPECT_EQ(c.trigger->text(), "Shift");
  EXPECT_TRUE(c.triggerError->isHidden());
  EXPECT_EQ(c.triggerReset->toolTip(), "改回 Shift");

  c.hotkeyClear->click();
  EXPECT_EQ(c.hotkey->text(), "按下組合鍵…");
  c.toggleHotkeyClear->click();
  EXPECT_EQ(c.toggleHotkey->value(), "");
  EXPECT_EQ(c.hotkeyClear->toolTip(), "不使用快捷鍵");
  EXPECT_TRUE(bridge.callsOf("set_settings").isEmpty());  // nothing before the save
  c.save();
  EXPECT_EQ(stored["searchHotkey"], "");
  EXPECT_EQ(stored["toggleHotkey"], "");
}

TEST_F(LookupPage, RecordersReportInTheirRows) {
  SettingsWindowController& c = shown();
  c.selectSettingsPage(1);
  // A letter alone is refused as a hot key: the refusal shows in red, the old key stays.
  c.hotkey->click();
  ASSERT_TRUE(c.hotkey->isRecording());
  press(c.hotkey, Qt::Key_K, 45);
  EXPECT_EQ(c.hotkey->value(), "Ctrl+Alt+J");
  EXPECT_FALSE(c.hotkeyError->isHidden());
  EXPECT_EQ(c.hotkeyError->text(), "「K」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。");
  // The red of errors as it reads in the window's theme, on its pages and its cards.
  const QColor red = c.hotkeyError->palette().color(QPalette::WindowText);
  EXPECT_EQ(red, errorText(c.shownTheme()));
  EXPECT_GE(contrastRatio(red, c.shownTheme().bg), kTextTarget);
  EXPECT_GE(contrastRatio(red, c.shownTheme().bg2), kTextTarget);
  // F6 is accepted and the error goes away.
  c.hotkey->click();
  press(c.hotkey, Qt::Key_F6, 72);
  EXPECT_EQ(c.hotkey->value(), "F6");
  EXPECT_TRUE(c.hotkeyError->isHidden());
  EXPECT_TRUE(c.toggleHotkeyError->isHidden());
  c.save();
  EXPECT_EQ(stored["searchHotkey"], "F6");
  EXPECT_EQ(Hotkey::search().keys(), "F6");
}

TEST_F(AiPage, PermissionSwitches) {
  SettingsWindowController& c = shown();
  c.mcpRead->click();
  EXPECT_TRUE(c.mcpRead->isChecked());
  EXPECT_TRUE(c.mcpWrite->isEnabled());
  EXPECT_FALSE(c.mcpWrite->isChecked());  // enabled, not ticked
  c.mcpWrite->click();
  c.mcpRead->click();
  EXPECT_FALSE(c.mcpWrite->isChecked());
  EXPECT_FALSE(c.mcpWrite->isEnabled());
}

TEST_F(AiPage, SnippetsFollowTheChosenAssistant) {
  SettingsWindowController& c = shown();
  EXPECT_EQ(c.mcpTabs->selectedSegment(), 0);
  EXPECT_EQ(c.mcpCode->code(), "claude mcp add --scope user kivomar -- \"/opt/kivomar/bin/kivomar-mcp\"");
  EXPECT_EQ(c.mcpHow->text(), "在「終端機」貼上這一行並執行,之後開一個新的 Claude Code 對話。");
  c.mcpTabs->buttons()[1]->click();
  EXPECT_EQ(c.mcpTabs->selectedSegment(), 1);
  EXPECT_EQ(c.mcpCode->code(), "[mcp_servers.kivomar]\ncommand = '/opt/kivomar/bin/kivomar-mcp'");
  EXPECT_EQ(c.mcpHow->text(), "把這段貼到「家目錄 › .codex › config.toml」的最後,再重新啟動 Codex。");
  EXPECT_TRUE(c.mcpCopy->isEnabled());

  // In a narrow box (the least window at 200 % on a 1024 × 600 screen) the command wraps between its
  // words: the path stands whole on its own line, and what is copied from the box is the command
  // exactly.
  c.mcpTabs->buttons()[0]->click();
  c.selectSettingsPage(c.pageIndex("AI 連接"));
  c.zoom()->commit(2.0);
  const QSize least = kivomar::testing::netbookSizes(QSize(860, 680), QSize(1520, 460))[0];
  c.window()->setMinimumSize(least);
  c.window()->resize(least);
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  const QStringList lines = c.mcpCode->shownText().split(QChar::LineSeparator);
  // 複製 has gone under the box, which takes the whole row before it wraps: one break.
  EXPECT_GT(c.mcpCopy->y(), c.mcpCode->y());
  EXPECT_EQ(c.mcpCode->width(), c.mcpCode->parentWidget()->width());
  EXPECT_EQ(lines.size(), 2);
  EXPECT_EQ(lines.last(), "\"/opt/kivomar/bin/kivomar-mcp\"");
  c.mcpCode->selectAll();
  c.mcpCode->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), c.mcpCode->code());
  c.zoom()->commit(1.0);
  c.mcpTabs->buttons()[1]->click();

  // The program is missing: the instruction says so, copying is off.
  bridge.reply("mcp_info", QJsonObject{{"changes", 0}, {"installed", false}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  c.refreshMcpChanges();
  EXPECT_EQ(c.mcpHow->text(), "找不到 /opt/kivomar/bin/kivomar-mcp,請重新安裝 Kivomar。");
  EXPECT_EQ(c.mcpCode->code(), "[mcp_servers.kivomar]\ncommand = '/opt/kivomar/bin/kivomar-mcp'");
  EXPECT_FALSE(c.mcpCopy->isEnabled());

  // "mcp_info" fails: no path, nothing to copy, nothing to undo.
  bridge.fail("mcp_info", "查詢歷史無法使用");
  c.refreshMcpChanges();
  EXPECT_EQ(c.mcpHow->text(), "找不到 ,請重新安裝 Kivomar。");
  EXPECT_EQ(c.mcpChanges->text(), "AI 還沒有修改過資料");
  EXPECT_FALSE(c.mcpUndo->isEnabled());
}

TEST_F(AiPage, CopyConfirmsForTwoSeconds) {
  SettingsWindowController& c = shown();
  c.mcpCopy->click();
  EXPECT_EQ(pasteboard.writes, QStringList{"claude mcp add --scope user kivomar -- \"/opt/kivomar/bin/kivomar-mcp\""});
  EXPECT_EQ(c.mcpCopy->title(), "已複製 ✓");
  timers.advance(1500);
  c.mcpCopy->click();
  timers.advance(500);  // two seconds after the first press
  EXPECT_EQ(c.mcpCopy->title(), "複製");
  // A clipboard that refuses the text is not reported as copied.
  timers.advance(5000);
  pasteboard.failing = true;
  c.mcpCopy->click();
  EXPECT_EQ(c.mcpCopy->title(), "複製");
}

TEST_F(AiPage, UndoNeedsASecondPress) {
  bridge.reply("mcp_info", QJsonObject{{"changes", 3}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  SettingsWindowController& c = shown();
  EXPECT_EQ(c.mcpChanges->text(), "AI 修改了 3 筆資料");
  ASSERT_TRUE(c.mcpUndo->isEnabled());
  bridge.reply("mcp_undo", 3);

  // One press arms the button; 5 seconds later it disarms without undoing.
  c.mcpUndo->click();
  EXPECT_EQ(c.mcpUndo->title(), "再按一次確認復原");
  EXPECT_TRUE(c.mcpUndo->armed());
  timers.advance(5000);
  EXPECT_EQ(c.mcpUndo->title(), "復原 AI 的修改");
  EXPECT_EQ(bridge.count("mcp_undo"), 0);

  // Two presses within 5 seconds undo.
  c.mcpUndo->click();
  timers.advance(2000);
  bridge.reply("mcp_info", QJsonObject{{"changes", 0}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  c.mcpUndo->click();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.mcpChanges->text() == "已復原 3 筆"; })) << c.mcpChanges->text().toStdString();
  EXPECT_EQ(bridge.count("mcp_undo"), 1);
  EXPECT_FALSE(c.mcpUndo->isEnabled());
  EXPECT_EQ(c.mcpUndo->title(), "復原 AI 的修改");
}

TEST_F(AiPage, UndoFailureReplacesTheCounter) {
  // The engine's own Chinese message as it is; SQLite's English as a reason the user can act on.
  const std::pair<QString, QString> cases[] = {
      {"查詢歷史無法使用", "查詢歷史無法使用"},
      {"undo: attempt to write a readonly database", "無法寫入查詢歷史（檔案或磁碟是唯讀的）"},
  };
  bridge.reply("mcp_info", QJsonObject{{"changes", 2}, {"installed", true}, {"path", "/x"}});
  SettingsWindowController& c = shown();
  for (const auto& [engineText, shownText] : cases) {
    SCOPED_TRACE(engineText.toStdString());
    bridge.fail("mcp_undo", engineText);
    c.refreshMcpChanges();
    c.mcpUndo->click();
    c.mcpUndo->click();
    ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.mcpChanges->text() == shownText; })) << c.mcpChanges->text().toStdString();
    EXPECT_FALSE(c.mcpUndo->isEnabled());
    // Coming back to the window later asks for the counter again.
    c.refreshMcpChanges();
    EXPECT_EQ(c.mcpChanges->text(), "AI 修改了 2 筆資料");
  }
}

namespace {

// The time an undo of the test's fake engine takes: until the test lets it answer, or 2 seconds
// where it runs on the window's thread (and so holds the window up that long: nothing else could
// let it answer). Shared with the engine call, which may outlive the test's scope.
struct SlowUndo {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  bool answered = false;
  bool onWindowThread = false;

  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  bool hasAnswered() {
    std::lock_guard lock(mutex);
    return answered;
  }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// A long undo runs off the window's thread: the page says that it is working, and the window
// paints and takes clicks meanwhile; the counter does not ask the engine (whose answer would wait
// for the undo) until the undo's own answer comes and shows.
TEST_F(AiPage, UndoLeavesTheWindowAnswering) {
  bridge.reply("mcp_info", QJsonObject{{"changes", 3}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  SettingsWindowController& c = shown();
  c.selectSettingsPage(c.pageIndex("AI 連接"));
  auto undo = std::make_shared<SlowUndo>();
  bridge.handle("mcp_undo", [undo](const QJsonObject&) -> CallResult {
    std::unique_lock lock(undo->mutex);
    undo->onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    const auto wait = undo->onWindowThread ? std::chrono::milliseconds(2000)
                                           : std::chrono::milliseconds(FakeBridge::kPatienceMs);
    undo->changed.wait_for(lock, wait, [&] { return undo->released; });
    undo->answered = true;
    return 3;
  });
  struct Release {
    std::shared_ptr<SlowUndo> undo;
    ~Release() { undo->release(); }
  } releaseAtEnd{undo};

  c.mcpUndo->click();
  c.mcpUndo->click();
  ASSERT_FALSE(undo->hasAnswered()) << "the press waited for the undo";
  EXPECT_EQ(c.mcpChanges->text(), "正在復原 AI 的修改…");
  EXPECT_FALSE(c.mcpUndo->isEnabled());
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return bridge.count("mcp_undo") == 1; }));

  // Meanwhile the event loop paints the page and delivers a click on 複製.
  PaintCounter painted;
  c.mcpChanges->installEventFilter(&painted);
  c.mcpChanges->update();
  const QPointF centre = QRectF(c.mcpCopy->rect()).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(c.mcpCopy, new QMouseEvent(type, centre, c.mcpCopy->mapToGlobal(centre), Qt::LeftButton,
                                                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                           Qt::NoModifier));
  }
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return painted.paints > 0 && c.mcpCopy->title() == "已複製 ✓"; }));
  c.mcpChanges->removeEventFilter(&painted);
  // The window becoming the key window again leaves the counter and the button alone.
  const int infoCalls = bridge.count("mcp_info");
  c.refreshMcpChanges();
  EXPECT_EQ(bridge.count("mcp_info"), infoCalls);
  EXPECT_EQ(c.mcpChanges->text(), "正在復原 AI 的修改…");
  EXPECT_FALSE(c.mcpUndo->isEnabled());
  EXPECT_FALSE(undo->hasAnswered());

  bridge.reply("mcp_info", QJsonObject{{"changes", 0}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  undo->release();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.mcpChanges->text() == "已復原 3 筆"; })) << c.mcpChanges->text().toStdString();
  EXPECT_FALSE(undo->onWindowThread);
  EXPECT_FALSE(c.mcpUndo->isEnabled());
}

TEST_F(DictionariesPage, RowsInLookupOrder) {
  SettingsWindowController& c = shown();
  ASSERT_EQ(c.dictRows.size(), 3);
  EXPECT_EQ(c.dictRows[0].title->text(), "EDICT (Japanese-English)");
  EXPECT_EQ(c.dictRows[0].title->toolTip(), "EDICT, the Japanese-English dictionary file of the EDRDG.");
  EXPECT_EQ(c.dictRows[0].detail->text(), "267,379 詞條\u3000rev edict 2021.02.03-1 (2021-02-03), conversion 2");
  EXPECT_EQ(c.dictRows[2].detail->text(), "0 詞條 / 6,355 漢字\u3000rev kanjidic 2022.08.23, conversion 2");
  EXPECT_TRUE(c.dictRows[0].enable->isChecked());
  EXPECT_FALSE(c.dictRows[2].enable->isChecked());
  EXPECT_EQ(c.dictRows[0].enable->toolTip(), "啟用");
  EXPECT_FALSE(c.dictRows[0].up->isEnabled());
  EXPECT_TRUE(c.dictRows[0].down->isEnabled());
  EXPECT_FALSE(c.dictRows[2].down->isEnabled());
  EXPECT_EQ(c.dictRows[1].up->toolTip(), "提高優先度");
  EXPECT_EQ(c.dictRows[1].down->title(), "\u2193");
  EXPECT_EQ(c.dictRows[1].down->toolTip(), "降低優先度");

  // At 100 %, 140 % and 200 %, in the default window and at its least width: ↑, ↓ and 刪除 stand one
  // under the other on every row, and every detail line has the same width to wrap in.
  c.selectSettingsPage(c.pageIndex("字典"));
  for (const double zoom : {1.0, 1.4, 2.0}) {
    for (const bool least : {false, true}) {
      SCOPED_TRACE(QString("%1 %2").arg(zoom).arg(least ? "least" : "default").toStdString());
      c.zoom()->commit(zoom);
      c.window()->resize(least ? c.window()->minimumSize() : QSize(860, 680));
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
      for (const auto& r : c.dictRows) {
        EXPECT_EQ(r.up->x(), c.dictRows[0].up->x());
        EXPECT_EQ(r.down->x(), c.dictRows[0].down->x());
        EXPECT_EQ(r.remove->x(), c.dictRows[0].remove->x());
        EXPECT_EQ(r.detail->width(), c.dictRows[0].detail->width());
        EXPECT_GE(r.detail->height(), r.detail->heightForWidth(r.detail->width()));
      }
    }
  }
  c.zoom()->commit(1.0);

  // One dictionary: both arrows off. A reply that is not a list of objects: no rows.
  bridge.reply("list_dictionaries", QJsonArray{QJsonObject{{"id", 9}, {"title", "Solo"}}});
  c.reloadDictionaryList();
  ASSERT_EQ(c.dictRows.size(), 1);
  EXPECT_FALSE(c.dictRows[0].up->isEnabled());
  EXPECT_FALSE(c.dictRows[0].down->isEnabled());
  EXPECT_EQ(c.dictRows[0].title->toolTip(), "Solo");
  bridge.reply("list_dictionaries", QJsonArray{QJsonObject{{"id", 9}}, 3});
  c.reloadDictionaryList();
  EXPECT_TRUE(c.dictRows.isEmpty());
  bridge.fail("list_dictionaries", "database is locked");
  c.reloadDictionaryList();
  EXPECT_TRUE(c.dictRows.isEmpty());
}

// Rows made after the window took its zoom (every show and every change of the list makes them
// anew) take the zoom too: ↑, ↓ and 刪除 are as large as 匯入字典…, whichever page is shown while
// they are made, also in a window opened at a stored zoom.
TEST_F(DictionariesPage, RowsFollowTheZoom) {
  auto expectZoomed = [](SettingsWindowController& c, double zoom) {
    c.selectSettingsPage(c.pageIndex("字典"));
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    ASSERT_EQ(c.dictRows.size(), 3);
    for (const auto& r : c.dictRows) {
      for (PillButton* button : {r.up, r.down, r.remove}) {
        EXPECT_DOUBLE_EQ(button->zoom(), zoom) << button->title().toStdString();
        EXPECT_EQ(button->height(), c.importButton->height()) << button->title().toStdString();
        EXPECT_NEAR(button->width(), button->sizeHint().width(), 1) << button->title().toStdString();
      }
    }
  };
  SettingsWindowController& c = shown();
  c.selectSettingsPage(c.pageIndex("字典"));
  c.zoom()->commit(2.0);
  c.show();  // the rows anew, on the page shown
  expectZoomed(c, 2.0);
  const int large = c.importButton->height();
  c.selectSettingsPage(0);
  c.zoom()->commit(1.4);
  c.dictionariesChanged();  // the rows anew, on another page
  expectZoomed(c, 1.4);
  EXPECT_LT(c.importButton->height(), large);

  userDefaults().setValue("zoom:settings", 1.6);
  SettingsWindowController other;
  other.show();
  expectZoomed(other, 1.6);
  other.window()->hide();
}

TEST_F(DictionariesPage, SwitchMoveAndDelete) {
  SettingsWindowController& c = shown();
  bridge.reply("set_dictionary_enabled", QJsonValue());
  bridge.reply("set_dictionary_order", QJsonValue());
  bridge.reply("delete_dictionary", QJsonValue());
  bridge.clearCalls();

  c.dictRows[2].enable->click();
  EXPECT_EQ(bridge.callsOf("set_dictionary_enabled")[0].params, (QJsonObject{{"id", 1}, {"enabled", true}}));
  EXPECT_EQ(bridge.count("list_dictionaries"), 0);  // a switch does not rebuild the list

  c.dictRows[1].up->click();
  EXPECT_EQ(bridge.callsOf("set_dictionary_order")[0].params, (QJsonObject{{"ids", QJsonArray{2, 3, 1}}}));
  EXPECT_EQ(bridge.count("list_dictionaries"), 1);

  // The delete alert names the dictionary; 取消 sends nothing, 刪除 deletes and rebuilds.
  c.dictRows[1].remove->click();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].message, "確定刪除字典「ENAMDICT (Japanese names)」?");
  EXPECT_EQ(dialogs.questions[0].confirmTitle, "刪除");
  EXPECT_EQ(dialogs.questions[0].cancelTitle, "取消");
  EXPECT_TRUE(dialogs.questions[0].destructive);
  EXPECT_TRUE(dialogs.questions[0].informative.isEmpty());
  EXPECT_EQ(bridge.count("delete_dictionary"), 0);
  dialogs.answer = true;
  c.dictRows[1].remove->click();
  EXPECT_EQ(bridge.callsOf("delete_dictionary")[0].params, (QJsonObject{{"id", 2}}));
  EXPECT_EQ(bridge.count("list_dictionaries"), 2);
}

// A move or a delete the engine refuses leaves a warning naming the call and the engine's error;
// the list is rebuilt from the engine, so it shows the order and the dictionaries the engine still
// has, not the change that failed.
TEST_F(DictionariesPage, AFailedMoveOrDeleteIsLoggedAndTheListShowsTheEnginesState) {
  SettingsWindowController& c = shown();
  dialogs.answer = true;
  auto titles = [&c] {
    QStringList out;
    for (const auto& row : c.dictRows) out << row.title->text();
    return out;
  };
  const QStringList before = titles();
  ASSERT_EQ(before.size(), 3);
  struct Case {
    const char* method;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"set_dictionary_order", [&c] { c.dictRows[1].up->click(); }},
      {"delete_dictionary", [&c] { c.dictRows[1].remove->click(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    bridge.fail(k.method, "database is locked");
    bridge.clearCalls();
    kivomar::testing::LoggedWarnings log;
    k.act();
    EXPECT_NE(log.text().find(std::string("engine call ") + k.method + " failed: database is locked"), std::string::npos)
        << log.text();
    EXPECT_EQ(bridge.count("list_dictionaries"), 1);
    EXPECT_EQ(titles(), before);
  }
}

TEST_F(DictionariesPage, AFailedSwitchShowsTheRealStateAndWhy) {
  SettingsWindowController& c = shown();
  bridge.fail("set_dictionary_enabled", "database is locked");
  c.dictRows[0].enable->click();  // off, refused
  EXPECT_TRUE(c.dictRows[0].enable->isChecked());  // the engine still has it on
  EXPECT_EQ(c.importStatus->text(), "切換失敗: 字典資料正被另一個程式使用，請稍後再試");
  timers.advance(4000);
  EXPECT_EQ(c.importStatus->text(), "");
}

TEST_F(DictionariesPage, ImportWithProgress) {
  SettingsWindowController& c = shown();
  // Cancelled: nothing happens.
  c.importButton->click();
  EXPECT_EQ(dialogs.panelTitles, QStringList{"選擇 Yomitan 字典 zip"});
  EXPECT_TRUE(c.importButton->isEnabled());
  EXPECT_EQ(c.importStatus->text(), "");

  // The engine reports progress while it imports, then the summary.
  std::atomic<bool> release = false;
  bridge.handle("import_dictionary", [&](const QJsonObject& p) -> CallResult {
    EXPECT_EQ(p, (QJsonObject{{"path", "/home/mei/Jitendex.zip"}}));
    FakeBridge::emitEvent("import-progress", {{"done", 1}, {"total", 4}});
    while (!release) QThread::msleep(1);
    return QJsonObject{{"dictionaryId", 4}, {"title", "Jitendex"}, {"revision", "2024"}, {"termCount", 12345},
                       {"kanjiCount", 0}, {"tagCount", 50}, {"termMetaCount", 0}};
  });
  EventTargets saved = eventTargets();
  eventTargets().showImportProgress = [&](const QJsonObject& payload) { c.showImportProgress(payload); };
  installEngineEventForwarder();
  dialogs.archive = "/home/mei/Jitendex.zip";
  c.importButton->click();
  EXPECT_FALSE(c.importButton->isEnabled());
  EXPECT_EQ(c.importStatus->text(), "匯入中…");
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.importStatus->text() == "匯入中… 1/4"; }));
  EXPECT_FALSE(c.importButton->isEnabled());
  release = true;
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.importButton->isEnabled(); }));
  EXPECT_EQ(c.importStatus->text(), "已匯入「Jitendex」:12345 詞條");
  EXPECT_EQ(bridge.count("list_dictionaries"), 2);
  eventTargets() = saved;

  // A failure says why in Chinese (an archive the engine could not read, a full disk, a dictionary
  // imported already; the engine's own Chinese message as it is) and leaves the list alone.
  const std::pair<const char*, const char*> failures[] = {
      {"index.json not found; not a Yomitan dictionary", "匯入失敗: 這個檔案無法匯入（不是 Yomitan 字典的 zip，或內容有誤）"},
      {"importing: database or disk is full", "匯入失敗: 無法寫入字典資料（磁碟已滿，請先清出一些空間）"},
      {"/home/mei/Jitendex.zip 是資料夾，不是字典檔", "匯入失敗: /home/mei/Jitendex.zip 是資料夾，不是字典檔"},
      {"dictionary \"詞頻與重音（報紙・維基百科詞頻，NAIST-jdic 重音）\" is already imported",
       "匯入失敗: 字典「詞頻與重音（報紙・維基百科詞頻，NAIST-jdic 重音）」已經匯入過了"},
  };
  for (const auto& [engine, shown] : failures) {
    bridge.fail("import_dictionary", engine);
    c.importButton->click();
    ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.importButton->isEnabled(); }));
    EXPECT_EQ(c.importStatus->text(), QString::fromUtf8(shown));
  }
  EXPECT_EQ(bridge.count("list_dictionaries"), 2);
}

TEST_F(DictionariesPage, ShippedImportAndChangedList) {
  SettingsWindowController& c = make();  // created by the events, never shown
  c.showImportProgress({{"title", "EDICT (Japanese-English)"}, {"done", 3}, {"total", 27}});
  EXPECT_EQ(c.importStatus->text(), "正在匯入內附字典「EDICT (Japanese-English)」… 3/27");
  bridge.clearCalls();
  c.dictionariesChanged();
  EXPECT_EQ(c.importStatus->text(), "");
  EXPECT_EQ(bridge.count("list_dictionaries"), 0);  // rebuilt at the next show
  c.show();
  c.dictionariesChanged();
  EXPECT_EQ(bridge.count("list_dictionaries"), 2);
}

TEST_F(SystemPage, PendingUpdateAtShow) {
  SettingsWindowController& c = shown();
  EXPECT_EQ(c.updateStatus->text(), "");
  EXPECT_TRUE(c.installUpdateButton->isHidden());
  bridge.reply("pending_update", "1.0.104");
  c.show();
  EXPECT_EQ(c.updateStatus->text(), "發現新版 v1.0.104");
  EXPECT_FALSE(c.installUpdateButton->isHidden());
}

TEST_F(SystemPage, CheckTexts) {
  SettingsWindowController& c = shown();
  bridge.reply("check_update_now", QJsonObject{{"available", false}, {"current", "1.0.103"}});
  c.checkUpdateButton->click();
  EXPECT_FALSE(c.checkUpdateButton->isEnabled());
  EXPECT_EQ(c.updateStatus->text(), "檢查中…");
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.checkUpdateButton->isEnabled(); }));
  EXPECT_EQ(c.updateStatus->text(), "已是最新版 (1.0.103)");
  EXPECT_TRUE(c.installUpdateButton->isHidden());

  bridge.reply("check_update_now", QJsonObject{{"available", true}, {"version", "1.0.104"}, {"current", "1.0.103"}});
  c.checkUpdateButton->click();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.checkUpdateButton->isEnabled(); }));
  EXPECT_EQ(c.updateStatus->text(), "發現新版 v1.0.104(目前 1.0.103)");
  EXPECT_FALSE(c.installUpdateButton->isHidden());

  bridge.fail("check_update_now", "連線失敗: Could not resolve host: updates.kivomar.app");
  c.checkUpdateButton->click();
  EXPECT_TRUE(c.installUpdateButton->isHidden());  // hidden while a check runs
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.checkUpdateButton->isEnabled(); }));
  EXPECT_EQ(c.updateStatus->text(), "檢查失敗: 連線失敗: Could not resolve host: updates.kivomar.app");
  timers.advance(4000);
  EXPECT_EQ(c.updateStatus->text(), "");
}

TEST_F(SystemPage, InstallTexts) {
  bridge.reply("pending_update", "1.0.104");
  SettingsWindowController& c = shown();
  // 取消 sends nothing and leaves the button enabled.
  c.installUpdateButton->click();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].message, "下載並安裝更新?");
  EXPECT_EQ(dialogs.questions[0].informative, "驗證通過後會自動重新啟動。");
  EXPECT_EQ(dialogs.questions[0].confirmTitle, "安裝");
  EXPECT_EQ(bridge.count("install_pending_update"), 0);
  EXPECT_TRUE(c.installUpdateButton->isEnabled());

  dialogs.answer = true;
  bridge.fail("install_pending_update", "沒有待安裝的更新");
  c.installUpdateButton->click();
  EXPECT_FALSE(c.installUpdateButton->isEnabled());
  EXPECT_EQ(c.updateStatus->text(), "下載、驗證並安裝…");
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return c.installUpdateButton->isEnabled(); }));
  EXPECT_EQ(c.updateStatus->text(), "更新失敗: 沒有待安裝的更新");
  timers.advance(4000);
  EXPECT_EQ(c.updateStatus->text(), "");
}

TEST_F(SystemPage, WizardAndHistoryButtonsReachTheirWindows) {
  int wizard = 0;
  int history = 0;
  appServices().openWizard = [&] { ++wizard; };
  appServices().openHistory = [&] { ++history; };
  SettingsWindowController& c = shown();
  c.wizardButton->click();
  EXPECT_EQ(c.wizardButton->title(), "打造你的 Kivomar…");
  c.openHistory();
  EXPECT_EQ(wizard, 1);
  EXPECT_EQ(history, 1);
}

TEST_F(AboutPage, NoticesAndLinks) {
  SettingsWindowController& c = shown();
  bridge.reply("notice_path", "/run/user/1000/Kivomar-open-source-licenses.txt");
  c.openSourceButton->click();
  c.openSourceButton->click();  // written and opened again
  EXPECT_EQ(bridge.callsOf("notice_path")[0].params, (QJsonObject{{"name", "opensource"}}));
  EXPECT_EQ(bridge.count("notice_path"), 2);
  ASSERT_EQ(dialogs.opened.size(), 2);
  EXPECT_EQ(dialogs.opened[0], QUrl::fromLocalFile("/run/user/1000/Kivomar-open-source-licenses.txt"));

  bridge.fail("notice_path", "找不到 LICENSE.txt");
  c.licenseButton->click();
  EXPECT_EQ(bridge.callsOf("notice_path")[2].params, (QJsonObject{{"name", "license"}}));
  EXPECT_EQ(c.saveStatus->text(), "找不到 LICENSE.txt");
  EXPECT_EQ(dialogs.opened.size(), 2);
  timers.advance(4000);
  EXPECT_EQ(c.saveStatus->text(), "");

  // Links: the full address as tool tip; only http and https open.
  const QList<LinkButton*> links = c.window()->findChildren<LinkButton*>();
  ASSERT_FALSE(links.isEmpty());
  for (LinkButton* link : links) EXPECT_EQ(link->toolTip(), link->url());
  links[0]->click();
  EXPECT_EQ(dialogs.opened.last(), QUrl(links[0]->url()));
  for (const char* url : {"mailto:jwb@edrdg.org", "file:///etc/passwd", "javascript:alert(1)", "not a url", ""}) {
    std::unique_ptr<LinkButton> odd(LinkButton::make("x", url));
    odd->click();
    EXPECT_EQ(dialogs.opened.size(), 3) << url;
  }
}

TEST_F(AboutPage, CreditsComeFromTheResources) {
  QTemporaryDir resources;
  QDir(resources.path()).mkpath("dictionaries");
  QFile attribution(resources.filePath("dictionaries/ATTRIBUTION.txt"));
  ASSERT_TRUE(attribution.open(QIODevice::WriteOnly));
  attribution.write("\xEF\xBB\xBFSources\n-------\n\nWordNet 3.0\n  Licence: WordNet 3.0 licence (full text below).\n");
  attribution.close();
  setResourcesFolder(resources.path());
  SettingsWindowController& c = make();
  QStringList texts;
  for (QLabel* label : c.creditLabels) texts << label->text();
  EXPECT_EQ(texts.first(),
            "\u2022 WordNet 3.0:普林斯頓大學的英文詞彙資料庫:英文單字的詞義、例句和詞形,以及突發奇想裡英文字的關聯。授權:WordNet 3.0 licence。");
  EXPECT_EQ(texts.last(), "\u2022 找不到元件的授權說明檔 THIRD-PARTY-NOTICES.txt。");
}

}  // namespace
}  // namespace kivomar::settings::testing
