// The settings window against a fake engine: page order and navigation with its memory and the
// colours of its items in every state, the status line, the colours of a theme, loading every control and saving the exact object the
// engine receives, save failures, the theme swatches, and the engine events that reach it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cmath>
#include <memory>
#include <optional>

#include "SettingsTestKit.h"
#include "testing/ColourPairs.h"
#include "testing/LayoutChecks.h"
#include "toolkit/MessageLine.h"
#include "toolkit/AppServices.h"
#include "bridge/EventDispatcher.h"
#include "settings/CloudSection.h"
#include "settings/NavButton.h"
#include "services/Hotkey.h"
#include "services/KeyRecorder.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/UserDefaults.h"
#include "toolkit/WindowZoom.h"

namespace kivomar::settings::testing {
namespace {

// Runs the posted layout requests until the window has settled.
void settle() {
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// The window at `zoom` and at its least size, settled.
void atLeastSize(SettingsWindowController& c, double zoom) {
  c.zoom()->commit(zoom);
  c.window()->resize(c.window()->minimumSize());
  settle();
}

using WindowTest = SettingsFixture;

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST_F(WindowTest, PagesInTheirFixedOrderAndTheFrame) {
  SettingsWindowController& c = make();
  EXPECT_EQ(c.pageTitles(), settingsPageOrder());
  EXPECT_EQ(c.window()->windowTitle(), "Kivomar 設定");
  EXPECT_EQ(c.window()->minimumSize(), QSize(760, 460));
  EXPECT_EQ(c.versionLabel->text(), "v1.0.103");
  EXPECT_EQ(c.saveButton->title(), "儲存設定");
  ASSERT_EQ(c.navButtons().size(), 8);
  EXPECT_EQ(c.navButtons()[5]->label()->text(), "AI 連接");

  // A failing version call leaves "v" alone.
  bridge.fail("app_version", "Kivomar 尚未啟動");
  SettingsWindowController other;
  EXPECT_EQ(other.versionLabel->text(), "v");
}

TEST_F(WindowTest, RemembersThePageAcrossLaunches) {
  userDefaults().setValue("settings.tab", "字典");
  SettingsWindowController& c = make();
  EXPECT_EQ(c.selected(), 4);
  EXPECT_TRUE(c.card(4)->isVisibleTo(c.window()));
  EXPECT_FALSE(c.card(0)->isVisibleTo(c.window()));
  EXPECT_TRUE(c.navButtons()[4]->on());

  c.selectSettingsPage(6);
  EXPECT_EQ(userDefaults().value("settings.tab").toString(), "系統與更新");
  c.selectSettingsPage(-3);
  EXPECT_EQ(c.selected(), 0);
  c.selectSettingsPage(99);
  EXPECT_EQ(c.selected(), 7);
  EXPECT_EQ(userDefaults().value("settings.tab").toString(), "關於與資料來源");
  int shown = 0;
  for (int i = 0; i < 8; ++i) shown += c.card(i)->isVisibleTo(c.window()) ? 1 : 0;
  EXPECT_EQ(shown, 1);
}

TEST_F(WindowTest, AnUnknownRememberedPageShowsTheFirst) {
  userDefaults().setValue("settings.tab", "快捷鍵");  // a page of an older version
  SettingsWindowController& c = make();
  EXPECT_EQ(c.selected(), 0);
  EXPECT_EQ(userDefaults().value("settings.tab").toString(), "帳號與同步");
}

TEST_F(WindowTest, NavigationPicksOnReleaseAndScrollingKeepsTheHighlight) {
  SettingsWindowController& c = shown();
  NavButton* item = c.navButtons()[1];
  sendMouse(item, QEvent::MouseButtonPress, QPoint(10, 10));
  EXPECT_EQ(c.selected(), 0);
  sendMouse(item, QEvent::MouseButtonRelease, QPoint(400, 300));  // the pointer has left the item
  EXPECT_EQ(c.selected(), 1);
  QApplication::processEvents();
  QScrollBar* bar = c.scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);  // the lookup page is longer than the window
  bar->setValue(bar->maximum());
  EXPECT_TRUE(c.navButtons()[1]->on());
  EXPECT_FALSE(c.navButtons()[0]->on());
  EXPECT_EQ(c.navButtons()[1]->label()->palette().color(QPalette::WindowText), navColors(c.shownTheme(), true, false).label);
  // Choosing a page brings the scroll position back to the top.
  c.selectSettingsPage(1);
  EXPECT_EQ(bar->value(), 0);
}

// The item of the page shown, one under the pointer and one at rest, in every theme: the label
// reads 4.5:1 on what is behind it (with the margin) and the accent bar stands 3:1 from the tint;
// the items paint those colours.
TEST_F(WindowTest, NavigationItemsReadInEveryTheme) {
  SettingsWindowController& c = shown();
  settle();
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme t = themeNamed(choice.name);
    c.applyAppearance(t);
    QList<kivomar::testing::ColourPair> pairs;
    for (const auto& [on, hover] : {std::pair{true, false}, std::pair{true, true}, std::pair{false, true}, std::pair{false, false}}) {
      const NavColors look = navColors(t, on, hover);
      const QColor behind = compositeOver(look.fill, t.bg2);
      pairs.push_back({QStringLiteral("label on %1 hover %2").arg(on).arg(hover), look.label, behind, kTextContrast});
      if (on) pairs.push_back({"accent bar", t.accent, behind, kGraphicContrast});
    }
    kivomar::testing::expectPairsRead(pairs, choice.name);

    NavButton* shown = c.navButtons()[c.selected()];
    NavButton* other = c.navButtons()[c.selected() == 0 ? 1 : 0];
    other->setHover(true);
    EXPECT_EQ(shown->label()->palette().color(QPalette::WindowText), navColors(t, true, false).label) << choice.name.toStdString();
    EXPECT_EQ(other->label()->palette().color(QPalette::WindowText), t.fg) << choice.name.toStdString();
    // The fills as drawn, beside the label's right end.
    const QPoint inside(shown->width() - 4, shown->height() / 2);
    EXPECT_EQ(shown->grab().toImage().pixelColor(inside).rgb(), navColors(t, true, false).fill.rgb()) << choice.name.toStdString();
    EXPECT_EQ(other->grab().toImage().pixelColor(inside).rgb(), t.chip.rgb()) << choice.name.toStdString();
    other->setHover(false);
  }
}

TEST_F(WindowTest, StatusTextsClearAfterFourSecondsUnlessReplaced) {
  SettingsWindowController& c = make();
  c.flashStatus(c.saveStatus, "first");
  timers.advance(3000);
  c.flashStatus(c.saveStatus, "second");
  timers.advance(1000);  // the first timer finds another text
  EXPECT_EQ(c.saveStatus->text(), "second");
  timers.advance(3000);
  EXPECT_EQ(c.saveStatus->text(), "");
}

TEST_F(WindowTest, ThemesColourTheWindow) {
  SettingsWindowController& c = make();
  EXPECT_EQ(c.shownTheme(), themeNamed("ocean"));  // the stored theme at creation
  for (const char* name : {"light", "sepia", "sakura", "ocean", "forest", "dark"}) {
    const Theme theme = themeNamed(name);
    c.applyAppearance(theme);
    EXPECT_EQ(c.window()->palette().color(QPalette::Window), theme.bg) << name;
    EXPECT_EQ(c.saveButton->theme(), theme) << name;
    EXPECT_EQ(c.versionLabel->palette().color(QPalette::WindowText), theme.fgDim) << name;
    EXPECT_EQ(c.excluded->palette().color(QPalette::Base), theme.bg) << name;
    EXPECT_EQ(QColor(c.window()->palette().color(QPalette::Window)).lightness() > 128, !theme.dark) << name;
  }
  // A window whose settings cannot be read starts on ocean.
  bridge.fail("get_settings", "Kivomar 尚未啟動");
  SettingsWindowController other;
  EXPECT_EQ(other.shownTheme(), themeNamed("ocean"));
}

TEST_F(WindowTest, ShowFillsEveryControl) {
  QJsonObject s = defaultSettings();
  s["triggerKey"] = "Ctrl+Alt";
  s["searchHotkey"] = "";
  s["excludedApps"] = QJsonArray{"steam", "krita"};
  s["theme"] = "forest";
  s["popupWidth"] = 640;
  s["mcpRead"] = false;
  s["mcpWrite"] = true;
  s["updateUrl"] = "https://example.com/u.json";
  s["themeChosen"] = false;
  bridge.reply("get_settings", s);
  SettingsWindowController& c = shown();
  EXPECT_EQ(c.trigger->text(), "Ctrl + Alt");
  EXPECT_EQ(c.hotkey->text(), "按下組合鍵…");
  EXPECT_EQ(c.toggleHotkey->text(), "F4");
  EXPECT_EQ(c.excluded->toPlainText(), "steam\nkrita");
  EXPECT_EQ(c.theme->indexOfSelectedItem(), 4);
  EXPECT_EQ(c.popupWidth->text(), "640");
  EXPECT_EQ(c.popupHeight->text(), "520");
  EXPECT_FALSE(c.mcpWrite->isChecked());
  EXPECT_FALSE(c.mcpWrite->isEnabled());
  EXPECT_EQ(c.updateURL->text(), "https://example.com/u.json");
  EXPECT_TRUE(c.welcome->isVisible());
  EXPECT_TRUE(c.window()->isVisible());
  EXPECT_EQ(c.settings, s);
}

TEST_F(WindowTest, SaveSendsTheExactObject) {
  SettingsWindowController& c = shown();
  c.excluded->setPlainText("Safari\n\n  Notes\t");
  c.popupWidth->setText("");
  c.popupHeight->setText("100");
  c.mcpRead->setChecked(false);
  c.mcpWrite->setChecked(true);  // never stored without read permission
  c.holdScan->setChecked(false);
  c.updateURL->setText("  https://example.com/m.json\t");
  c.clearHotkey();
  ASSERT_EQ(c.save(), std::nullopt);

  QJsonObject expected = defaultSettings();
  expected["excludedApps"] = QJsonArray{"safari", "notes"};
  expected["popupWidth"] = 420;
  expected["popupMaxHeight"] = 100;  // the engine clamps it
  expected["mcpWrite"] = false;
  expected["holdScan"] = false;
  expected["updateUrl"] = "https://example.com/m.json";
  expected["searchHotkey"] = "";
  expected["themeChosen"] = true;
  ASSERT_EQ(bridge.count("set_settings"), 1);
  EXPECT_EQ(bridge.callsOf("set_settings")[0].params, (QJsonObject{{"settings", expected}}));
  // The fields show what the engine stored: its limits (260 … 1600, 180 … 1600), as the help says.
  EXPECT_EQ(c.popupHeight->text(), "180");
  EXPECT_EQ(c.popupWidth->text(), "420");
  EXPECT_EQ(c.saveStatus->text(), "已儲存 ✓");
  // The hot keys went through the shell: the search key was let go, the pause key registered.
  EXPECT_EQ(Hotkey::search().keys(), "");
  EXPECT_EQ(Hotkey::toggle().keys(), "F4");

  // Read and write permission together are stored.
  c.mcpRead->setChecked(true);
  c.mcpSwitchesChanged();
  c.mcpWrite->setChecked(true);
  c.save();
  EXPECT_EQ(bridge.callsOf("set_settings")[1].params["settings"].toObject()["mcpWrite"], true);
}

TEST_F(WindowTest, SaveWithoutStoredSettingsSendsOnlyTheWindowsKeys) {
  bridge.fail("get_settings", "Kivomar 尚未啟動");
  SettingsWindowController& c = shown();
  c.save();
  const QJsonObject sent = bridge.callsOf("set_settings")[0].params["settings"].toObject();
  EXPECT_EQ(sent.size(), 19);
  EXPECT_FALSE(sent.contains("popupZoom"));
  EXPECT_EQ(sent["theme"], "dark");  // no theme selected: the first item
  EXPECT_EQ(sent["triggerKey"], "Shift");
}

TEST_F(WindowTest, AfterASaveTheOtherWindowsRecolour) {
  QStringList order;
  appServices().applyPopupSettings = [&] { order << "popup"; };
  appServices().applyHistoryTheme = [&] { order << "history"; };
  appServices().applyIdeaTheme = [&] { order << "idea"; };
  SettingsWindowController& c = shown();
  c.theme->setIndexOfSelectedItem(1);
  c.themePreview();
  EXPECT_EQ(c.shownTheme(), themeNamed("light"));
  EXPECT_TRUE(order.isEmpty());  // a preview stores nothing
  c.save();
  EXPECT_EQ(order, (QStringList{"popup", "history", "idea"}));
  EXPECT_EQ(stored["theme"], "light");
  EXPECT_EQ(c.settings, stored);

  // Saving twice within 4 seconds: the first timer clears the text it shares with the second.
  timers.advance(3000);
  c.save();
  timers.advance(1000);
  EXPECT_EQ(c.saveStatus->text(), "");
}

// What the usage guide or the setup wizard stored reaches a settings window already open: its theme
// pop-up and colours and every control the user has not touched; the user's own changes stay.
TEST_F(WindowTest, SettingsStoredElsewhereReachTheOpenWindow) {
  SettingsWindowController& c = shown();
  c.englishLookup->setChecked(false);  // changed by the user, not saved
  engineSettings["theme"] = "sakura";
  engineSettings["searchHotkey"] = "Ctrl+Alt+K";
  engineSettings["englishLookup"] = true;
  engineSettings["themeChosen"] = true;
  c.followStoredSettings();
  EXPECT_EQ(c.theme->indexOfSelectedItem(), settingsThemeIndex("sakura"));
  EXPECT_EQ(c.shownTheme(), themeNamed("sakura"));
  EXPECT_EQ(c.window()->palette().color(QPalette::Window), themeNamed("sakura").bg);
  EXPECT_EQ(c.hotkey->value(), "Ctrl+Alt+K");
  EXPECT_FALSE(c.englishLookup->isChecked());
  EXPECT_FALSE(c.welcome->isVisible());
  EXPECT_EQ(c.settings, engineSettings);
  // A save now keeps both: the stored theme and the user's change.
  ASSERT_EQ(c.save(), std::nullopt);
  EXPECT_EQ(stored["theme"], "sakura");
  EXPECT_EQ(stored["englishLookup"], false);
}

TEST_F(WindowTest, SaveFailures) {
  SettingsWindowController& c = shown();
  const QJsonObject before = c.settings;
  // The engine refuses: nothing changes, the controls keep what the user entered.
  bridge.fail("set_settings", "查字的按鍵和查詢框快捷鍵不能是同一組按鍵。");
  c.excluded->setPlainText("krita");
  EXPECT_EQ(c.save(), "查字的按鍵和查詢框快捷鍵不能是同一組按鍵。");
  EXPECT_EQ(c.saveStatus->text(), "儲存失敗: 查字的按鍵和查詢框快捷鍵不能是同一組按鍵。");
  EXPECT_EQ(c.settings, before);
  EXPECT_EQ(c.excluded->toPlainText(), "krita");
  timers.advance(4000);
  EXPECT_EQ(c.saveStatus->text(), "");

  // Another program holds the new search key: nothing reaches the engine, the old keys stay.
  hotkeys->taken.insert(kivomar::testing::FakeHotkeyBackend::key(kivomar::testing::comboOf("Ctrl+Alt+K")));
  bridge.clearCalls();
  c.hotkey->setValue("Ctrl+Alt+K");
  c.save();
  EXPECT_EQ(c.saveStatus->text(), "儲存失敗: 快捷鍵 Ctrl + Alt + K 已被其他程式使用,請換一組");
  EXPECT_EQ(bridge.count("set_settings"), 0);
  EXPECT_EQ(c.hotkey->value(), "Ctrl+Alt+K");
  // Shown again, the row shows the stored key, which works: the refused attempt was reported in the
  // footer and is no error of that key.
  c.show();
  EXPECT_EQ(c.hotkey->value(), "Ctrl+Alt+J");
  EXPECT_TRUE(c.hotkeyError->isHidden());
  EXPECT_TRUE(c.toggleHotkeyError->isHidden());
}

// The error line of a hot key says why the key the settings hold is not in use: a stored key that
// another program holds shows its error; a refused attempt to change a key (here the setup wizard's
// F4 for the search box, F4 being the pause key) does not show under the key that stayed.
TEST_F(WindowTest, AHotKeysErrorLineIsAboutTheKeyItHolds) {
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
  ASSERT_TRUE(Hotkey::toggle().set("F4"));
  QJsonObject attempt = engineSettings;
  attempt["searchHotkey"] = "F4";
  const auto refused = saveSettings(attempt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(failureText(refused.error()), "快捷鍵 F4 已經是 Kivomar 「暫停／恢復取詞」的快捷鍵,請換一組");
  SettingsWindowController& c = shown();
  EXPECT_EQ(c.hotkey->value(), "Ctrl+Alt+J");
  EXPECT_TRUE(c.hotkeyError->isHidden()) << c.hotkeyError->text().toStdString();
  EXPECT_TRUE(c.toggleHotkeyError->isHidden());

  // The pause key is taken by another program when Kivomar starts: its row says so.
  Hotkey::toggle().set(QString());
  hotkeys->taken.insert(kivomar::testing::FakeHotkeyBackend::key(kivomar::testing::comboOf("F4")));
  EXPECT_FALSE(Hotkey::toggle().set("F4"));
  c.show();
  EXPECT_EQ(c.toggleHotkeyError->text(), "快捷鍵 F4 已被其他程式使用,請換一組");
  EXPECT_FALSE(c.toggleHotkeyError->isHidden());
  EXPECT_TRUE(c.hotkeyError->isHidden());
}

// A theme previewed in the pop-up and not saved colours this window alone: tool tips, menus of no
// window and Qt's dialogs keep the stored theme, and the window shown again is in the stored theme
// its pop-up selects.
TEST_F(WindowTest, AThemePreviewedAndNotSavedIsGoneWhenTheWindowIsShownAgain) {
  engineSettings["theme"] = "forest";
  SettingsWindowController& c = shown();
  const Theme forest = themeNamed("forest");
  ASSERT_EQ(QApplication::palette().color(QPalette::Window), forest.bg);
  c.theme->choose(settingsThemeIndex("light"));
  EXPECT_EQ(c.shownTheme(), themeNamed("light"));
  EXPECT_EQ(c.window()->palette().color(QPalette::Window), themeNamed("light").bg);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), forest.bg) << "a dialog would open in the preview";
  c.window()->close();
  c.show();
  EXPECT_EQ(c.theme->indexOfSelectedItem(), settingsThemeIndex("forest"));
  EXPECT_EQ(c.shownTheme(), forest);
  EXPECT_EQ(c.window()->palette().color(QPalette::Window), forest.bg);
  EXPECT_EQ(bridge.count("set_settings"), 0);
}

// The theme pop-up's menu opens in the colours the window shows: the stored theme, or the one the
// pop-up previews (a menu is a window of its own, which would otherwise take the application's
// colours: light in a window previewing the dark theme).
TEST_F(WindowTest, TheThemeMenuOpensInTheWindowsColours) {
  struct Case {
    const char* stored;
    std::optional<const char*> previewed;
  };
  const Case cases[] = {{"dark", std::nullopt}, {"light", std::nullopt}, {"light", "dark"}, {"dark", "sepia"}, {"sakura", "ocean"}};
  for (const Case& c : cases) {
    engineSettings["theme"] = c.stored;
    SettingsWindowController& w = shown();
    if (c.previewed) w.theme->choose(settingsThemeIndex(*c.previewed));
    const Theme shown = themeNamed(c.previewed.value_or(c.stored));
    ASSERT_EQ(w.shownTheme(), shown);
    std::unique_ptr<QMenu> menu(w.theme->buildMenu());
    menu->ensurePolished();
    menu->adjustSize();
    const QImage picture = menu->grab().toImage();
    // Beside the text of the last item, inside the menu's frame.
    const QRect last = menu->actionGeometry(menu->actions().last());
    const QPoint beside(last.right() - 4, last.center().y());
    SCOPED_TRACE(std::string(c.stored) + (c.previewed ? std::string(" previewing ") + *c.previewed : std::string()));
    EXPECT_EQ(picture.pixelColor(beside * picture.devicePixelRatio()).rgb(), shown.bg.rgb());
    EXPECT_EQ(menu->palette().color(QPalette::Text), shown.fg);
    menu.reset();  // before the pill it belongs to
    controller.reset();
  }
}

// Every status and error line of the window shows its whole text, wrapped inside the window at its
// least size (at zoom 100 % and 200 %): the footer's save status beside 儲存設定, taller while it
// says something and 52 points again when it is cleared 4 seconds later, and the lines of the pages.
TEST_F(WindowTest, ErrorLinesWrapWholeInsideTheWindow) {
  const QString path = "/home/mei/.local/share/app.kivomar.desktop/settings.json";
  const QString reason = "設定檔 " + path + " 沒有讀寫權限,請檢查這個資料夾的權限後再儲存一次";
  SettingsWindowController& c = shown();
  for (const double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    atLeastSize(c, zoom);

    bridge.fail("set_settings", reason);
    c.save();
    settle();
    EXPECT_EQ(c.saveStatus->text(), "儲存失敗: " + reason);
    EXPECT_TRUE(kivomar::testing::wholeInside(c.saveStatus, c.window(), {c.saveButton}));
    EXPECT_GT(static_cast<MessageLine*>(c.saveStatus)->lineCountAt(c.saveStatus->width()), 1);
    timers.advance(4000);
    settle();
    EXPECT_EQ(c.saveStatus->text(), "");
    EXPECT_EQ(c.saveButton->parentWidget()->height(), static_cast<int>(std::lround(52 * zoom)));

    struct Line {
      int page;
      QLabel* label;
      QList<const QWidget*> beside;
    };
    const Line lines[] = {
        {0, c.cloud->loginStatus, {}},
        {1, c.triggerError, {}},
        {4, c.importStatus, {c.importButton}},
        {5, c.mcpChanges, {c.mcpUndo}},
        {6, c.updateStatus, {}},
    };
    for (const Line& l : lines) {
      c.selectSettingsPage(l.page);
      l.label->setText("匯入失敗: " + reason);
      l.label->show();
      settle();
      c.scrollArea()->ensureWidgetVisible(l.label, 0, 0);
      settle();
      EXPECT_TRUE(kivomar::testing::wholeInside(l.label, c.window(), l.beside)) << c.pageTitles()[l.page].toStdString();
      l.label->clear();
    }
  }
}

TEST_F(WindowTest, ThemeSwatches) {
  SettingsWindowController& c = shown();
  ASSERT_TRUE(c.welcome->isVisible());
  c.excluded->setPlainText("steam");  // an edit of another page goes with the click
  c.theme->setIndexOfSelectedItem(0);
  c.swatches[3]->click();
  EXPECT_EQ(c.theme->indexOfSelectedItem(), 3);
  EXPECT_EQ(stored["theme"], "ocean");
  EXPECT_EQ(stored["themeChosen"], true);
  EXPECT_EQ(stored["excludedApps"], QJsonArray{"steam"});
  EXPECT_EQ(c.welcomeStatus->text(), "已套用「深海」。彈出視窗也會用這個配色。");
  EXPECT_EQ(c.shownTheme(), themeNamed("ocean"));
  EXPECT_TRUE(c.welcome->isVisible());  // until the window is shown again
  c.show();
  EXPECT_FALSE(c.welcome->isVisible());
}

TEST_F(WindowTest, AFailedSwatchIsNotReportedAsApplied) {
  SettingsWindowController& c = shown();
  bridge.fail("set_settings", "Permission denied");
  c.swatches[5]->click();
  EXPECT_EQ(c.welcomeStatus->text(), "儲存失敗: Permission denied");
  EXPECT_EQ(c.saveStatus->text(), "儲存失敗: Permission denied");
  EXPECT_EQ(c.theme->indexOfSelectedItem(), 3);  // back on the stored theme (ocean)
  EXPECT_EQ(c.shownTheme(), themeNamed("ocean"));
}

TEST_F(WindowTest, ReturnSavesExceptInAFieldWithItsOwnAction) {
  SettingsWindowController& c = shown();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(c.window(), &press);
  EXPECT_EQ(bridge.count("set_settings"), 1);
  c.selectSettingsPage(0);
  c.cloud->email->setFocus();
  c.window()->activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(c.window()->focusWidget(), c.cloud->email);
  {
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(c.cloud->email, &again);
    EXPECT_EQ(bridge.count("set_settings"), 1);
    EXPECT_EQ(c.cloud->loginStatus->text(), "請輸入 Email");
  }
}

TEST_F(WindowTest, ZoomScalesFontsAndMetrics) {
  SettingsWindowController& c = shown();
  ASSERT_NE(c.zoom(), nullptr);
  EXPECT_EQ(c.zoom()->key(), "zoom:settings");
  EXPECT_EQ(c.saveStatus->font().pixelSize(), 13);
  // A check box's box is as high as its text (never below the usual box).
  const QStyle* style = c.autostart->style();
  EXPECT_GE(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c.autostart), 13);
  c.zoom()->commit(1.5);
  EXPECT_EQ(c.saveStatus->font().pixelSize(), 20);  // 13 × 1.5, rounded
  EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c.autostart), 20);
  EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, c.autostart), 20);
  EXPECT_EQ(c.mcpHow->maximumWidth(), 900);         // wraps at 600 × 1.5
  EXPECT_EQ(c.navButtons()[0]->height(), 45);
  EXPECT_DOUBLE_EQ(c.saveButton->zoom(), 1.5);
  EXPECT_DOUBLE_EQ(userDefaults().value("zoom:settings").toDouble(), 1.5);
  // The zoom's badge stands above the footer, clear of 儲存設定.
  c.window()->resize(860, 680);
  QApplication::processEvents();
  c.zoom()->commit(1.6);
  QLabel* badge = c.zoom()->badge();
  ASSERT_TRUE(badge->isVisible());
  const QRect save(c.saveButton->mapTo(c.window(), QPoint(0, 0)), c.saveButton->size());
  EXPECT_FALSE(badge->geometry().intersects(save));
  EXPECT_LE(badge->geometry().bottom(), c.window()->height() - 52 * 1.6);
}

// The window grows and shrinks with its zoom as far as its 1920 × 1080 screen allows, as the words
// window does: zoomed back it has its size again, and a size the user gave it is kept in points.
TEST_F(WindowTest, TheWindowTakesTheRoomOfItsZoom) {
  SettingsWindowController& c = shown();
  struct Step {
    double zoom;
    std::optional<QSize> userSize;  // the user sizes the window before this zoom
    QSize expected;
  };
  const Step steps[] = {
      {1.0, std::nullopt, {860, 680}},
      {2.0, std::nullopt, {1720, 0}},  // 0: as high as the screen holds, its frame included
      {1.0, std::nullopt, {860, 680}},
      {0.7, std::nullopt, {602, 476}},
      {1.0, std::nullopt, {860, 680}},
      {1.4, QSize(900, 600), {1260, 840}},
      {1.0, std::nullopt, {900, 600}},
      {0.7, std::nullopt, {630, 460}},  // never below the least height
      {1.0, std::nullopt, {900, 600}},
  };
  for (const Step& step : steps) {
    if (step.userSize) {
      c.window()->resize(*step.userSize);
      settle();
    }
    c.zoom()->commit(step.zoom);
    settle();
    if (step.expected.height() == 0) {
      EXPECT_EQ(c.window()->width(), step.expected.width()) << "at " << step.zoom;
      EXPECT_EQ(c.window()->frameGeometry().height(), 1080) << "at " << step.zoom;
    } else {
      EXPECT_EQ(c.window()->size(), step.expected) << "at " << step.zoom;
    }
    EXPECT_EQ(c.window()->minimumWidth(), std::lround(760 * step.zoom)) << "at " << step.zoom;
  }
}

// On a 1024 × 600 screen at 200 %, at the window's least size and at the size it opens with, the
// navigation column scrolls; the item of the page the window opens on (the last) is in sight, and
// stays in sight when the window changes size or zoom.
TEST_F(WindowTest, TheSelectedPageStaysInSightInTheNavigationColumn) {
  userDefaults().setValue("settings.tab", "關於與資料來源");
  userDefaults().setValue("zoom:settings", 2.0);
  SettingsWindowController& c = make();
  const QList<QSize> sizes = kivomar::testing::netbookSizes(QSize(860, 680), QSize(1520, 460));
  c.window()->setMinimumSize(sizes[0]);
  c.window()->resize(sizes[1]);
  c.show();
  settle();
  auto inSight = [&c] {
    const QRect item = kivomar::testing::rectIn(c.navButtons()[c.selected()], c.navScrollArea()->viewport());
    return c.navScrollArea()->viewport()->rect().contains(item);
  };
  ASSERT_EQ(c.pageTitles()[c.selected()], "關於與資料來源");
  ASSERT_GT(c.navScrollArea()->verticalScrollBar()->maximum(), 0) << "the column fits: nothing to test";
  EXPECT_TRUE(inSight()) << "opened";
  c.window()->resize(sizes[0]);
  settle();
  EXPECT_TRUE(inSight()) << "at the least size";
  c.navScrollArea()->verticalScrollBar()->setValue(0);
  c.zoom()->commit(1.9);
  c.window()->resize(sizes[0]);
  settle();
  EXPECT_TRUE(inSight()) << "zoomed";
  // A page chosen from elsewhere (the snapshot mode, the guide's link) is brought into sight too.
  c.navScrollArea()->verticalScrollBar()->setValue(c.navScrollArea()->verticalScrollBar()->maximum());
  c.selectSettingsPage(0);
  settle();
  EXPECT_TRUE(inSight()) << "first page";
}

// At the least height and at zoom 200 % the navigation column scrolls instead of laying its items
// over one another; the cards' corners are round, the page showing outside them.
TEST_F(WindowTest, NavigationItemsNeverOverlapAndCardsHaveRoundCorners) {
  SettingsWindowController& c = shown();
  for (const double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    atLeastSize(c, zoom);
    const QList<NavButton*>& items = c.navButtons();
    for (int i = 1; i < items.size(); ++i) EXPECT_GE(items[i]->y(), items[i - 1]->y() + items[i - 1]->height()) << i;
    EXPECT_EQ(c.navScrollArea()->verticalScrollBar()->maximum() > 0, zoom > 1) << "the column scrolls only when it must";
    // The last item can be scrolled into sight, whole.
    c.navScrollArea()->ensureWidgetVisible(items.last(), 0, 0);
    settle();
    const QRect last = kivomar::testing::rectIn(items.last(), c.navScrollArea()->viewport());
    EXPECT_TRUE(c.navScrollArea()->viewport()->rect().contains(last));
  }
  // The card's top in sight (the welcome section above it may fill the page at this size).
  c.scrollArea()->verticalScrollBar()->setValue(c.card(c.selected())->y());
  settle();
  const QImage picture = c.window()->grab().toImage();
  const QPoint corner = c.card(c.selected())->mapTo(c.window(), QPoint(1, 1)) * picture.devicePixelRatio();
  EXPECT_EQ(picture.pixelColor(corner).rgb(), c.shownTheme().bg.rgb());
}

TEST_F(WindowTest, BecomingTheActiveWindowRecountsTheAiChanges) {
  SettingsWindowController& c = shown();
  c.window()->activateWindow();
  QApplication::processEvents();
  const int before = bridge.count("mcp_info");
  bridge.reply("mcp_info", QJsonObject{{"changes", 4}, {"installed", true}, {"path", "/x"}});
  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  c.window()->activateWindow();
  QApplication::processEvents();
  EXPECT_GT(bridge.count("mcp_info"), before);
  EXPECT_EQ(c.mcpChanges->text(), "AI 修改了 4 筆資料");
}

TEST_F(WindowTest, EngineEventsReachTheSharedWindow) {
  EventTargets saved = eventTargets();
  installSettingsEventTargets();
  SettingsWindowController& c = SettingsWindowController::shared();
  dispatchEngineEvent("import-progress", {{"done", 2}, {"total", 9}});
  EXPECT_EQ(c.importStatus->text(), "匯入中… 2/9");
  dispatchEngineEvent("update-available", {{"version", "1.0.104"}});
  EXPECT_EQ(c.updateStatus->text(), "發現新版 v1.0.104");
  dispatchEngineEvent("cloud-changed", signedInStatus());
  EXPECT_EQ(c.cloud->account->text(), "mei@example.com");
  dispatchEngineEvent("dictionaries-changed", {});
  EXPECT_EQ(c.importStatus->text(), "");
  eventTargets() = saved;
}

}  // namespace
}  // namespace kivomar::settings::testing
