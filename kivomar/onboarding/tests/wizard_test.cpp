// The setup wizard against a fake engine: what each choice stores, moving between steps, what
// closing does, failed saves, unreadable settings, the key recorders, and the preview following the
// choices.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <string>

#include "OnboardingTestSupport.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/PopupPreview.h"
#include "onboarding/RichLabel.h"
#include "onboarding/WizardControls.h"
#include "onboarding/WizardWindow.h"
#include "services/KeyRecorder.h"
#include "testing/LayoutChecks.h"
#include "testing/TestSeams.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/UserDefaults.h"

namespace kivomar::onboarding {
namespace {

using testing::click;
using testing::Engine;
using testing::settle;

class WizardTest : public ::testing::Test {
 protected:
  WizardTest() {
    appServices().applyPopupSettings = [this] { ++popupApplied; };
    appServices().applyHistoryTheme = [this] { ++historyThemed; };
    appServices().applyIdeaTheme = [this] { ++ideaThemed; };
    wizard.showGuide = [this] { ++guideShown; };
  }
  ~WizardTest() override {
    appServices() = AppServices{};
    wizard.window()->hide();
  }

  QList<ChoiceTile*> tiles() { return wizard.cardViews()[wizard.step()]->body()->findChildren<ChoiceTile*>(); }
  ChoiceTile* tile(const QString& title) {
    for (ChoiceTile* t : tiles()) {
      if (t->title() == title) return t;
    }
    return nullptr;
  }
  QStringList chosen() {
    QStringList out;
    for (ChoiceTile* t : tiles()) {
      if (t->on()) out << t->title();
    }
    return out;
  }
  QList<Toggle*> toggles() { return wizard.cardViews()[wizard.step()]->body()->findChildren<Toggle*>(); }
  QString header(int step) {
    const auto labels = wizard.cardViews()[step]->headView()->findChildren<ElidedLabel*>();
    return labels.isEmpty() ? QString() : labels.first()->text();
  }
  // The changes of the last save against the settings before it.
  QJsonObject savedChanges(const QJsonObject& before) {
    QJsonObject changes;
    const QJsonObject saved = engine.lastSaved().value_or(QJsonObject());
    for (auto it = saved.begin(); it != saved.end(); ++it) {
      if (before.value(it.key()) != it.value()) changes.insert(it.key(), it.value());
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
      if (!saved.contains(it.key())) changes.insert(it.key(), "<dropped>");
    }
    return changes;
  }

  kivomar::testing::TestUserDefaults defaults;
  Engine engine;
  WizardWindowController wizard;
  int popupApplied = 0, historyThemed = 0, ideaThemed = 0, guideShown = 0;
};

TEST_F(WizardTest, EveryTileStoresExactlyItsChoice) {
  struct Case {
    int step;
    const char* tile;
    const char* changes;  // besides "themeChosen": true
  };
  const Case cases[] = {
      {0, "森林", R"({"theme":"forest"})"},
      {0, "深色", R"({"theme":"dark"})"},
      {1, "Ctrl", R"({"triggerKey":"Ctrl"})"},
      {1, "F8", R"({"triggerKey":"F8"})"},
      {2, "Alt+Q", R"({"searchHotkey":"Alt+Q"})"},
      {2, "不使用", R"({"searchHotkey":""})"},
      {2, "Ctrl+Shift+K", R"({"searchHotkey":"Ctrl+Shift+K"})"},
      {3, "只查日文", R"({"englishLookup":false})"},
      {4, "寬大", R"({"popupWidth":540,"popupMaxHeight":680})"},
      {4, "精簡", R"({"popupWidth":360,"popupMaxHeight":420})"},
  };
  for (const Case& c : cases) {
    engine.stored = testing::defaultSettings();
    engine.bridge.clearCalls();
    wizard.show();
    wizard.openStep(c.step);
    ChoiceTile* t = tile(QString::fromUtf8(c.tile));
    ASSERT_NE(t, nullptr) << c.tile;
    click(t);
    QJsonObject expected = QJsonDocument::fromJson(c.changes).object();
    expected.insert("themeChosen", true);
    EXPECT_EQ(savedChanges(testing::defaultSettings()), expected) << c.tile;
    EXPECT_EQ(engine.bridge.count("set_settings"), 1) << c.tile;
    // Redrawn from the stored settings: the tile is the choice, the header says it.
    EXPECT_EQ(chosen(), QStringList({QString::fromUtf8(c.tile)})) << c.tile;
    EXPECT_EQ(wizard.status()->text(), "已套用 ✓");
    settle();
  }
  EXPECT_EQ(popupApplied, 10);
  EXPECT_EQ(historyThemed, 10);
  EXPECT_EQ(ideaThemed, 10);
}

TEST_F(WizardTest, TogglesStoreTheirKeys) {
  struct Case {
    int step;
    int toggle;
    const char* key;
    bool stored;  // the value before the click
  };
  const Case cases[] = {
      {1, 0, "holdScan", true},
      {5, 0, "autostart", false},
      {5, 1, "recordHistory", true},
      {5, 3, "autoUpdateCheck", true},
  };
  for (const Case& c : cases) {
    engine.stored = testing::defaultSettings();
    wizard.show();
    wizard.openStep(c.step);
    ASSERT_GT(toggles().size(), c.toggle);
    EXPECT_EQ(toggles()[c.toggle]->box()->isChecked(), c.stored) << c.key;
    click(toggles()[c.toggle]->titleLabel());
    EXPECT_EQ(savedChanges(testing::defaultSettings()),
              QJsonObject({{QString::fromLatin1(c.key), !c.stored}, {"themeChosen", true}}))
        << c.key;
    EXPECT_EQ(toggles()[c.toggle]->box()->isChecked(), !c.stored) << c.key;
    settle();
  }
}

TEST_F(WizardTest, AutoSpeakIsAUserDefaultOnly) {
  wizard.show();
  wizard.openStep(5);
  ASSERT_EQ(toggles().size(), 4);
  Toggle* speak = toggles()[2];
  EXPECT_TRUE(speak->box()->isChecked());  // no default stored yet
  click(speak->titleLabel());
  EXPECT_EQ(userDefaults().value(kAutoSpeakDefault).toString(), "false");
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  EXPECT_FALSE(speak->box()->isChecked());  // no redraw: the same toggle shows its state
  EXPECT_EQ(toggles()[2], speak);
  EXPECT_EQ(wizard.status()->text(), "已套用 ✓");

  wizard.openStep(4);
  wizard.openStep(5);
  EXPECT_FALSE(toggles()[2]->box()->isChecked());
}

TEST_F(WizardTest, DefaultsOfAnEmptySettingsObject) {
  engine.stored = QJsonObject{};
  wizard.show();
  const QStringList expected[] = {{"深海"}, {"Shift"}, {"不使用"}, {"日文＋英文"}, {"標準"}};
  for (int step = 0; step < 5; ++step) {
    wizard.openStep(step);
    EXPECT_EQ(chosen(), expected[step]) << step;
  }
  wizard.openStep(5);
  QList<bool> states;
  for (Toggle* t : toggles()) states << t->box()->isChecked();
  EXPECT_EQ(states, QList<bool>({false, true, true, true}));
  EXPECT_EQ(header(0), "深海");
  EXPECT_EQ(header(2), "不使用");
  EXPECT_EQ(header(4), "標準");
  EXPECT_EQ(header(5), "");
}

TEST_F(WizardTest, ChoicesOutsideTheTiles) {
  engine.stored.insert("theme", "neon");
  engine.stored.insert("popupWidth", 400);
  engine.stored.insert("popupMaxHeight", 500);
  wizard.show();
  EXPECT_TRUE(chosen().isEmpty());
  EXPECT_EQ(header(0), "");
  EXPECT_EQ(header(4), "自訂");
  wizard.openStep(4);
  EXPECT_TRUE(chosen().isEmpty());
}

TEST_F(WizardTest, BackNextAndTheLastStep) {
  wizard.show();
  EXPECT_EQ(wizard.step(), 0);
  EXPECT_FALSE(wizard.backButton()->isEnabled());
  wizard.back();
  EXPECT_EQ(wizard.step(), 0);
  for (int i = 1; i < 6; ++i) {
    wizard.nextButton()->fire();
    EXPECT_EQ(wizard.step(), i);
    EXPECT_TRUE(wizard.backButton()->isEnabled());
    EXPECT_TRUE(wizard.cardViews()[i]->body()->isVisibleTo(wizard.cardViews()[i]));
    EXPECT_FALSE(wizard.cardViews()[i - 1]->body()->isVisibleTo(wizard.cardViews()[i - 1]));
  }
  EXPECT_EQ(wizard.nextButton()->title(), "完成");
  wizard.backButton()->fire();
  EXPECT_EQ(wizard.step(), 4);
  EXPECT_EQ(wizard.nextButton()->title(), "下一步");

  // A click on a closed card's header opens it and empties the status; a click in the open body
  // changes nothing.
  click(tile("寬大"));
  EXPECT_EQ(wizard.status()->text(), "已套用 ✓");
  click(wizard.cardViews()[4], wizard.cardViews()[4]->body()->geometry().center());
  EXPECT_EQ(wizard.step(), 4);
  click(wizard.cardViews()[1]->headView());
  EXPECT_EQ(wizard.step(), 1);
  EXPECT_EQ(wizard.status()->text(), "");
  EXPECT_EQ(wizard.cardViews().size(), 6);

  // Return is the next button's key.
  testing::key(wizard.root(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(wizard.step(), 2);
}

TEST_F(WizardTest, ClosingStoresThemeChosenAndShowsTheGuide) {
  wizard.show();
  wizard.window()->close();  // at step 0, nothing chosen
  EXPECT_EQ(engine.stored.value("themeChosen"), QJsonValue(true));
  EXPECT_EQ(savedChanges(testing::defaultSettings()), QJsonObject({{"themeChosen", true}}));
  EXPECT_EQ(guideShown, 0);  // after the close has finished
  settle();
  EXPECT_EQ(guideShown, 1);

  // Opened again: step 0, nothing more to store; the guide turned off is not shown.
  engine.bridge.clearCalls();
  engine.stored.insert("showWelcome", false);
  wizard.show();
  for (int i = 0; i < 5; ++i) wizard.next();
  wizard.next();  // "完成"
  EXPECT_FALSE(wizard.window()->isVisible());
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  settle();
  EXPECT_EQ(guideShown, 1);
}

// The last save at closing is not the user's choice and nothing shows its failure, but the failure
// is logged with the engine's message; the guide still follows.
TEST_F(WizardTest, AFailedSaveAtClosingIsLogged) {
  wizard.show();
  engine.setSettingsFailure = "Read-only file system";
  kivomar::testing::LoggedWarnings log;
  wizard.window()->close();
  EXPECT_NE(log.text().find("engine call set_settings failed: Read-only file system"), std::string::npos) << log.text();
  settle();
  EXPECT_EQ(guideShown, 1);
}

TEST_F(WizardTest, AFailedSaveKeepsThePreviousChoice) {
  wizard.show();
  wizard.openStep(1);
  engine.setSettingsFailure = "No space left on device";
  click(tile("Alt"));
  EXPECT_EQ(engine.stored.value("triggerKey"), "Shift");
  EXPECT_EQ(wizard.settings().value("triggerKey"), "Shift");
  EXPECT_EQ(chosen(), QStringList({"Shift"}));
  ASSERT_NE(wizard.errorLabel(), nullptr);
  // The engine's failure in words the user can act on (its own text goes to the log).
  EXPECT_EQ(wizard.errorLabel()->text(), "無法寫入設定檔（磁碟已滿，請先清出一些空間）");
  EXPECT_TRUE(wizard.errorLabel()->isVisibleTo(wizard.cardViews()[1]));
  EXPECT_EQ(wizard.status()->text(), "");
  EXPECT_EQ(popupApplied, 0);

  // A hot key another program holds: the hot keys' own message, nothing reaches the engine.
  engine.setSettingsFailure.clear();
  engine.take("Alt+Q");
  engine.bridge.clearCalls();
  wizard.openStep(2);
  click(tile("Alt+Q"));
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  EXPECT_EQ(wizard.errorLabel()->text(), "快捷鍵 Alt + Q 已被其他程式使用,請換一組");
  EXPECT_EQ(chosen(), QStringList({"Ctrl+Alt+J"}));

  // A lookup key another program holds, chosen from its tile: refused by name as well.
  engine.take("F8");
  engine.bridge.clearCalls();
  wizard.openStep(1);
  click(tile("F8"));
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  EXPECT_EQ(wizard.errorLabel()->text(), "查字按鍵 F8 已被其他程式使用,請換一個");
  EXPECT_EQ(chosen(), QStringList({"Shift"}));

  // Steps without an error line (1, 4 and 5) say it in the footer's status, in the error colour.
  engine.setSettingsFailure = "No space left on device";
  for (const auto& [step, title] : {std::pair{0, QString("森林")}, {3, QString("只查日文")}, {4, QString("寬大")}}) {
    wizard.openStep(step);
    click(tile(title));
    EXPECT_EQ(wizard.errorLabel(), nullptr);
    EXPECT_EQ(wizard.status()->text(), "無法寫入設定檔（磁碟已滿，請先清出一些空間）") << step;
    EXPECT_EQ(wizard.status()->palette().color(QPalette::WindowText), errorText(wizard.theme()));
  }
  wizard.openStep(0);
  EXPECT_EQ(chosen(), QStringList({"深海"}));
  EXPECT_EQ(wizard.status()->text(), "");
}

// A failed save's message shows whole in the smallest window (760 × 520): in the footer beside
// 上一步 and 下一步 on the steps without an error line (配色, 查哪些語言, 彈出視窗大小), wrapped over
// more lines and the footer taller; in the step's error line on the others. It stays until the
// step changes.
TEST_F(WizardTest, ErrorLinesWrapWholeInsideTheWindow) {
  const QString reason = "設定檔 /home/mei/.local/share/app.kivomar.desktop/settings.json 沒有讀寫權限,請檢查這個資料夾的權限";
  wizard.window()->resize(760, 520);
  wizard.show();
  engine.setSettingsFailure = reason;
  const struct {
    int step;
    QString tile;
  } choices[] = {{0, "森林"}, {3, "只查日文"}, {4, "寬大"}, {1, "Alt"}, {2, "Alt+Q"}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.step);
    wizard.openStep(c.step);
    click(tile(c.tile));
    settle();
    QLabel* line = wizard.errorLabel() ? wizard.errorLabel() : wizard.status();
    EXPECT_EQ(line->text(), reason);
    if (wizard.errorLabel()) wizard.cardScroll()->ensureWidgetVisible(line, 0, 0);
    settle();
    EXPECT_TRUE(kivomar::testing::wholeInside(line, wizard.window(), {wizard.backButton(), wizard.nextButton()}));
    if (line == wizard.status()) EXPECT_GT(wizard.footer()->height(), wizard.nextButton()->height() + 24);
  }
  wizard.openStep(0);
  settle();
  EXPECT_EQ(wizard.status()->text(), "");
}

TEST_F(WizardTest, UnreadableSettingsAreNeverOverwritten) {
  engine.settingsUnreadable = true;
  wizard.show();
  EXPECT_EQ(wizard.status()->text(), QString::fromUtf16(kSettingsUnreadable));
  EXPECT_EQ(chosen(), QStringList({"深海"}));  // the defaults are shown

  click(tile("森林"));
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  EXPECT_EQ(wizard.status()->text(), QString::fromUtf16(kSettingsUnreadable));
  EXPECT_EQ(chosen(), QStringList({"深海"}));

  wizard.window()->close();
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  settle();
  EXPECT_EQ(guideShown, 1);

  // Once the settings can be read again, a choice is stored over them.
  wizard.show();
  engine.settingsUnreadable = false;
  click(tile("森林"));
  EXPECT_EQ(savedChanges(testing::defaultSettings()), QJsonObject({{"theme", "forest"}, {"themeChosen", true}}));
}

TEST_F(WizardTest, RecordedKeys) {
  wizard.show();
  wizard.openStep(1);
  KeyRecorder* trigger = wizard.triggerRecorder();
  EXPECT_EQ(trigger->value(), "");
  EXPECT_EQ(trigger->text(), "點這裡,再按下想用的按鍵");

  // Holding Ctrl, adding Alt and letting both go records "Ctrl+Alt".
  trigger->start();
  testing::key(trigger, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  testing::key(trigger, QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
  testing::key(trigger, QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
  testing::key(trigger, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(savedChanges(testing::defaultSettings()), QJsonObject({{"triggerKey", "Ctrl+Alt"}, {"themeChosen", true}}));
  settle();
  EXPECT_TRUE(chosen().isEmpty());
  EXPECT_EQ(trigger->value(), "Ctrl+Alt");
  EXPECT_EQ(trigger->text(), "Ctrl + Alt");
  EXPECT_EQ(header(1), "Ctrl + Alt");

  // A key the engine refuses as a trigger: the refusal in the error line, nothing stored.
  engine.bridge.clearCalls();
  trigger->start();
  testing::key(trigger, QEvent::KeyPress, Qt::Key_J, Qt::ShiftModifier, 44);
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  ASSERT_NE(wizard.errorLabel(), nullptr);
  EXPECT_TRUE(wizard.errorLabel()->text().startsWith("「Shift + J」不能當查字按鍵")) << wizard.errorLabel()->text().toStdString();
  EXPECT_EQ(trigger->value(), "Ctrl+Alt");

  // A key another program holds, refused by name as the next step refuses a taken hot key:
  // nothing stored, the previous key kept.
  engine.take("F6");
  trigger->start();
  testing::key(trigger, QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier, 72);
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  ASSERT_NE(wizard.errorLabel(), nullptr);
  EXPECT_EQ(wizard.errorLabel()->text(), "查字按鍵 F6 已被其他程式使用,請換一個");
  EXPECT_TRUE(wizard.errorLabel()->isVisibleTo(wizard.cardViews()[1]));
  EXPECT_EQ(trigger->value(), "Ctrl+Alt");
  EXPECT_EQ(header(1), "Ctrl + Alt");

  // The Shift tile empties the recorder again.
  click(tile("Shift"));
  settle();
  EXPECT_EQ(trigger->value(), "");

  // A search hot key recorded in step 3.
  wizard.openStep(2);
  KeyRecorder* hotkey = wizard.hotkeyRecorder();
  hotkey->start();
  testing::key(hotkey, QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier, 44);
  EXPECT_EQ(engine.lastSaved()->value("searchHotkey"), "Ctrl+Shift+J");
  settle();
  EXPECT_EQ(hotkey->value(), "Ctrl+Shift+J");
  EXPECT_TRUE(chosen().isEmpty());
  EXPECT_EQ(wizard.triggerRecorder()->value(), "");
}

TEST_F(WizardTest, ThePreviewFollowsTheChoices) {
  wizard.show();
  PreviewView* preview = wizard.preview();
  wizard.window()->resize(900, 640);
  settle();
  for (const char* name : {"light", "ocean", "forest", "dark", "sepia", "sakura"}) {
    wizard.openStep(0);
    for (ChoiceTile* t : tiles()) {
      if (t->swatch() && *t->swatch() == themeNamed(name)) click(t);
    }
    settle();
    const Theme theme = themeNamed(name);
    EXPECT_EQ(preview->theme, theme) << name;
    EXPECT_EQ(preview->mock()->theme, theme) << name;
    // The sample popup is drawn anew: its body in the theme's background, its toolbar in bg2.
    const QImage mock = preview->mock()->grab().toImage();
    EXPECT_EQ(mock.pixelColor(mock.width() - 12, mock.height() - 6).rgb(), theme.bg.rgb()) << name;
    EXPECT_EQ(mock.pixelColor(mock.width() / 2, 12).rgb(), theme.bg2.rgb()) << name;
  }

  // The key hints: the trigger with hold-scan, the search box, the zoom.
  auto hints = [&] {
    QStringList out;
    for (RichLabel* row : preview->keys()->findChildren<RichLabel*>()) {
      if (row->isVisibleTo(preview)) out << row->plainText();
    }
    return out;
  };
  const QString cap = QString(QChar(0xFFFC));
  EXPECT_EQ(hints(), QStringList({"輕按 " + cap + " 查字,按住連續查", "按 " + cap + "+" + cap + "+" + cap + " 開查詢框",
                                  "字太小或太大?在視窗裡按住 " + cap + " 滾動滑鼠滾輪"}));
  wizard.openStep(2);
  click(tile("不使用"));
  settle();
  EXPECT_EQ(hints().size(), 2);

  // The sample's size follows the popup size; its width never exceeds the pane less 36.
  wizard.openStep(4);
  click(tile("寬大"));
  settle();
  EXPECT_EQ(preview->mockSize(), QSize(335, 286));
  EXPECT_EQ(preview->mock()->size(), QSize(335, 286));
  wizard.window()->resize(760, 520);
  settle();
  EXPECT_EQ(preview->width(), 760 - 430);
  EXPECT_EQ(preview->mock()->width(), 760 - 430 - 36);
  EXPECT_EQ(wizard.cardScroll()->width(), 430);
  // In the smallest window the whole column stays in the pane, the last key hint (its Ctrl
  // keycap) above the footer: the sample is shorter instead.
  EXPECT_LT(preview->mock()->height(), 286);
  for (QWidget* part : {static_cast<QWidget*>(preview->caption()), static_cast<QWidget*>(preview->keys())}) {
    EXPECT_TRUE(preview->rect().contains(kivomar::testing::rectIn(part, preview)));
  }
  wizard.window()->resize(900, 640);
  settle();
  EXPECT_EQ(preview->mock()->size(), QSize(335, 286));

  // English lookup off: the sample ends after the example sentence.
  wizard.openStep(3);
  click(tile("只查日文"));
  EXPECT_FALSE(preview->mock()->english);
}

// At the default size the step just opened is in view whole, its last toggle included, and the
// header starts right under the title bar.
TEST_F(WizardTest, TheOpenStepComesIntoView) {
  wizard.show();
  wizard.window()->resize(900, 640);
  settle();
  EXPECT_LE(wizard.cardViews()[0]->mapTo(wizard.window(), QPoint(0, 0)).y(), 110);
  for (int step = 0; step < 6; ++step) {
    wizard.openStep(step);
    settle();
    QWidget* viewport = wizard.cardScroll()->viewport();
    QWidget* card = wizard.cardViews()[step];
    const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << step << " " << shown.y() << "+" << shown.height();
  }
  const QList<Toggle*> habits = toggles();
  ASSERT_EQ(habits.size(), 4);
  QWidget* viewport = wizard.cardScroll()->viewport();
  EXPECT_TRUE(viewport->rect().contains(QRect(habits[3]->mapTo(viewport, QPoint(0, 0)), habits[3]->size())));
  // Made smaller with a step open, the window scrolls that step back into view.
  for (const int step : {4, 5}) {
    wizard.window()->resize(900, 640);
    wizard.openStep(step);
    settle();
    wizard.window()->resize(wizard.window()->minimumSize());
    settle();
    QWidget* card = wizard.cardViews()[step];
    const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << step << " " << shown.y() << "+" << shown.height();
  }
}

TEST_F(WizardTest, TheCardColumnKeepsItsScrollPosition) {
  wizard.show();
  wizard.window()->resize(900, 520);
  wizard.openStep(5);
  settle();
  QScrollBar* bar = wizard.cardScroll()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  click(toggles()[0]->titleLabel());
  EXPECT_EQ(bar->value(), scrolled);
}

}  // namespace
}  // namespace kivomar::onboarding
