// The usage guide against a fake engine: the user's keys on the cards, changing a key in place,
// the box that turns the guide off, the keys that close it, and unreadable settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include "OnboardingTestSupport.h"
#include "testing/LayoutChecks.h"
#include "onboarding/RichLabel.h"
#include "onboarding/WelcomeWindow.h"
#include "services/KeyRecorder.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::onboarding {
namespace {

using testing::Engine;
using testing::settle;

class GuideTest : public ::testing::Test {
 protected:
  GuideTest() {
    appServices().applyPopupSettings = [this] { ++popupApplied; };
    appServices().openSettings = [this] { ++settingsShown; };
    guide.screenHeight = [] { return 2000; };
  }
  ~GuideTest() override {
    appServices() = AppServices{};
    guide.window()->hide();
  }

  // The texts of the cards, inline chips as U+FFFC.
  QStringList texts() {
    QStringList out;
    for (RichLabel* label : guide.page()->findChildren<RichLabel*>()) out << label->plainText();
    return out;
  }
  bool mentions(const QString& text) {
    for (const QString& t : texts()) {
      if (t.contains(text)) return true;
    }
    return false;
  }
  // Records a search-box hot key with Ctrl and Shift and the key of `scanCode` in `recorder`.
  void record(KeyRecorder* recorder, quint32 scanCode) {
    recorder->start();
    testing::key(recorder, QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, scanCode);
  }

  Engine engine;
  WelcomeWindowController guide;
  int popupApplied = 0, settingsShown = 0;
};

TEST_F(GuideTest, ShowsTheUsersKeys) {
  engine.stored.insert("triggerKey", "Ctrl+Alt");
  engine.stored.insert("searchHotkey", "Ctrl+Shift+K");
  engine.stored.insert("toggleHotkey", "");
  guide.show();
  EXPECT_EQ(guide.cardCount(), 6);
  EXPECT_EQ(guide.triggerRecorder()->text(), "Ctrl + Alt");
  EXPECT_EQ(guide.searchRecorder()->text(), "Ctrl + Shift + K");
  EXPECT_EQ(guide.pauseRecorder()->text(), "點這裡設定");  // a cleared hot key
  EXPECT_EQ(guide.pauseRecorder()->toolTip(), "點一下,再按下新的按鍵(Esc 取消)");
  EXPECT_TRUE(mentions("滑鼠移到日文或英文上,輕按一下 Ctrl + Alt,釋義就出現在字旁邊。"));
  EXPECT_TRUE(mentions("釋義裡的字旁邊有 " + QString(QChar(0xFFFC)) + " 時,點它就展開"));

  // The hold-scan card shows the trigger's keycaps.
  QStringList labels;
  for (QLabel* label : guide.page()->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("按住"));
  EXPECT_TRUE(labels.contains("Ctrl"));
  EXPECT_TRUE(labels.contains("Alt"));
  EXPECT_TRUE(labels.contains("●  執行中 · v1.0.103"));
}

TEST_F(GuideTest, WithoutHoldScanFiveCardsAndAShorterWindow) {
  guide.show();
  const int tall = guide.window()->height();
  EXPECT_FALSE(guide.footer()->topBorder().has_value()) << "a page that does not scroll has no line over the footer";
  const int top = guide.window()->y();
  EXPECT_EQ(guide.window()->width(), 560);
  engine.stored.insert("holdScan", false);
  guide.reload(std::nullopt);
  EXPECT_EQ(guide.cardCount(), 5);
  EXPECT_LT(guide.window()->height(), tall);
  EXPECT_EQ(guide.window()->y(), top);
  EXPECT_GE(guide.window()->height(), guide.page()->sizeHint().height() + guide.footer()->sizeHint().height() - 1);

  // On a short screen (a 1366 × 768 desktop, or shorter) the guide keeps clear of the screen's edge:
  // the page scrolls, the footer's buttons stay in view.
  for (const int screen : {740, 600}) {
    guide.screenHeight = [screen] { return screen; };
    engine.stored.insert("holdScan", true);
    guide.reload(std::nullopt);
    guide.window()->show();
    settle();
    EXPECT_EQ(guide.window()->height(), screen);
    EXPECT_GT(guide.page()->height(), guide.window()->height() - guide.footer()->height());
    // The cards scroll under a line along the footer's top.
    EXPECT_EQ(guide.footer()->topBorder(), themeNamed("ocean").border);
    for (PillButton* button : guide.footer()->findChildren<PillButton*>()) {
      const QRect inWindow(button->mapTo(guide.window(), QPoint(0, 0)), button->size());
      EXPECT_TRUE(guide.window()->rect().contains(inWindow)) << button->title().toStdString();
    }
  }
}

TEST_F(GuideTest, DefaultsWhenTheInfoCannotBeRead) {
  engine.bridge.fail("welcome_info", "Kivomar 尚未啟動");
  guide.show();
  EXPECT_EQ(guide.info().theme, "ocean");
  EXPECT_EQ(guide.cardCount(), 6);
  EXPECT_EQ(guide.triggerRecorder()->value(), "Shift");
  EXPECT_EQ(guide.searchRecorder()->text(), "點這裡設定");
  EXPECT_FALSE(guide.again()->isChecked());
}

TEST_F(GuideTest, TheBoxIsStoredWhenTheGuideCloses) {
  guide.show();
  EXPECT_FALSE(guide.again()->isChecked());
  guide.again()->setChecked(true);
  testing::key(guide.content(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(guide.window()->isVisible());
  ASSERT_EQ(engine.bridge.count("close_welcome"), 1);
  EXPECT_EQ(engine.bridge.callsOf("close_welcome").last().params, QJsonObject({{"showAgain", false}}));

  // Shown again from the menu: the box is ticked; unticked and closed with Return, the guide
  // comes back at the next launch.
  guide.show();
  EXPECT_TRUE(guide.again()->isChecked());
  guide.again()->setChecked(false);
  testing::key(guide.content(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(engine.bridge.callsOf("close_welcome").last().params, QJsonObject({{"showAgain", true}}));

  // Keypad Enter closes too; other keys do not.
  guide.show();
  testing::key(guide.content(), QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(guide.window()->isVisible());
  testing::key(guide.content(), QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(guide.window()->isVisible());
  EXPECT_EQ(engine.bridge.count("close_welcome"), 3);
}

TEST_F(GuideTest, TheButtons) {
  guide.show();
  auto buttons = guide.footer()->findChildren<PillButton*>();
  ASSERT_EQ(buttons.size(), 2);
  buttons[0]->fire();  // 設定
  EXPECT_FALSE(guide.window()->isVisible());
  EXPECT_EQ(settingsShown, 1);
  EXPECT_EQ(engine.bridge.count("close_welcome"), 1);
  guide.show();
  guide.footer()->findChildren<PillButton*>()[1]->fire();  // 開始使用
  EXPECT_FALSE(guide.window()->isVisible());
  EXPECT_EQ(settingsShown, 1);
  EXPECT_EQ(engine.bridge.count("close_welcome"), 2);
}

TEST_F(GuideTest, ANewKeyIsStoredAndShown) {
  guide.show();
  record(guide.searchRecorder(), 45);  // Ctrl+Shift+K
  ASSERT_TRUE(engine.lastSaved());
  QJsonObject expected = testing::defaultSettings();
  expected.insert("searchHotkey", "Ctrl+Shift+K");
  EXPECT_EQ(*engine.lastSaved(), expected);  // the whole record, one key changed
  EXPECT_EQ(popupApplied, 1);
  settle();  // the guide is built again on a later turn
  EXPECT_EQ(guide.searchRecorder()->text(), "Ctrl + Shift + K");
  EXPECT_EQ(guide.messageLabel()->text(), "");

  // The stored key again: nothing stored, nothing rebuilt.
  engine.bridge.clearCalls();
  record(guide.searchRecorder(), 45);
  settle();
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  EXPECT_EQ(engine.bridge.count("welcome_info"), 0);
}

TEST_F(GuideTest, RefusedAndFailedKeysShowInTheFooter) {
  guide.show();
  // A key without a name.
  guide.pauseRecorder()->start();
  testing::key(guide.pauseRecorder(), QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 200);
  EXPECT_EQ(guide.messageLabel()->text(), "這個鍵不能當快捷鍵。");

  // A combination another program holds.
  engine.take("Ctrl+Shift+K");
  record(guide.searchRecorder(), 45);
  settle();
  EXPECT_EQ(guide.messageLabel()->text(), "快捷鍵 Ctrl + Shift + K 已被其他程式使用,請換一組");
  EXPECT_EQ(engine.stored.value("searchHotkey"), "Ctrl+Alt+J");
  EXPECT_EQ(guide.searchRecorder()->text(), "Ctrl + Alt + J");

  // A later good key clears the message.
  record(guide.pauseRecorder(), 44);  // Ctrl+Shift+J
  settle();
  EXPECT_EQ(engine.stored.value("toggleHotkey"), "Ctrl+Shift+J");
  EXPECT_EQ(guide.messageLabel()->text(), "");

  // The pause key's combination as the search key: refused naming the pause key, and the message
  // shows in the footer, wrapped within it.
  record(guide.searchRecorder(), 44);  // Ctrl+Shift+J
  settle();
  EXPECT_EQ(guide.messageLabel()->text(), "快捷鍵 Ctrl + Shift + J 已經是 Kivomar 「暫停／恢復取詞」的快捷鍵,請換一組");
  EXPECT_EQ(engine.stored.value("searchHotkey"), "Ctrl+Alt+J");
  guide.window()->show();
  settle();
  // Beside the box and the buttons of the footer (made anew by every rebuild).
  auto beside = [&] {
    QList<const QWidget*> out{guide.again()};
    for (const PillButton* button : guide.footer()->findChildren<PillButton*>()) out << button;
    return out;
  };
  EXPECT_GE(guide.messageLabel()->width(), 120);
  EXPECT_TRUE(kivomar::testing::wholeInside(guide.messageLabel(), guide.window(), beside()));
  // A store that fails on the settings file: the path wraps inside the footer too.
  guide.reload(QStringLiteral("設定檔 /home/mei/.local/share/app.kivomar.desktop/settings.json 沒有讀寫權限"));
  settle();
  EXPECT_TRUE(kivomar::testing::wholeInside(guide.messageLabel(), guide.window(), beside()));
}

TEST_F(GuideTest, UnreadableSettingsAreNotReplacedByOneKey) {
  guide.show();
  engine.settingsUnreadable = true;
  record(guide.searchRecorder(), 45);
  settle();
  EXPECT_EQ(engine.bridge.count("set_settings"), 0);
  EXPECT_EQ(guide.messageLabel()->text(), QString::fromUtf16(kGuideSettingsUnreadable));
  EXPECT_EQ(guide.searchRecorder()->text(), "Ctrl + Alt + J");
}

}  // namespace
}  // namespace kivomar::onboarding
