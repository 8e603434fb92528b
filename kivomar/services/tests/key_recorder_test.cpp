// The key recorder fed with platform key events (X11 keycodes as native scan codes, modifiers as
// X11 reports them: the state before the event) through Qt's window-system interface, so shortcut
// handling and focus run as in the application.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

#include "ServiceFakes.h"
#include "services/KeyRecorder.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"

namespace kivomar {
namespace {

using testing::FakeBridge;
using testing::FakeHotkeyBackend;
using Mode = KeyRecorder::Mode;

// X11 keycodes.
constexpr quint32 kEsc = 9, kQ = 24, kReturn = 36, kControlL = 37, kJ = 44, kK = 45, kShiftL = 50, kAltL = 64,
                  kF4 = 70, kSuperL = 133;

// Short names for the event tables. Super has none, so its rows write Qt::MetaModifier.
constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;

// One platform key event. A modifier is missing from the state of its own press but present in
// that of its release: tapping Shift is a press with kNone followed by a release with kShift.
struct Key {
  bool down;
  int key;
  Qt::KeyboardModifiers held;  // before the event
  quint32 scan;
  // True for the presses that auto-repeat sends while a key stays down.
  bool repeat = false;
};

// The recorder sits in a real, active window beside a second button that can take the focus. Tests
// click the recorder, feed it events with send(), and then compare its value, the results its
// callback delivered, the suspend_trigger calls on the bridge and the combinations held by the
// fake hot-key service.
class KeyRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hotkeys = testing::installFakeHotkeys();
    testing::answerKeyMethods(bridge);
    window = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window.get());
    recorder = new KeyRecorder(window.get());
    other = new QPushButton(QStringLiteral("其他"), window.get());
    layout->addWidget(recorder);
    layout->addWidget(other);
    // An empty optional reports a key that was accepted, and a text reports why one was refused.
    // Cancelling calls nothing.
    recorder->setOnResult([this](const std::optional<QString>& r) { results.push_back(r); });
    window->show();
    window->activateWindow();
    // Activation may arrive only after event processing, and the key events need a focused widget
    // in an active window, so no test may start before this holds.
    ASSERT_TRUE(FakeBridge::waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
  }
  void TearDown() override {
    // The recorder's callback writes to results, which is declared after window and would be
    // destroyed before it. Resetting the window here removes the recorder while results still
    // exists.
    window.reset();
    Hotkey::setBackend(nullptr);
  }

  void send(const Key& k) {
    // The X11 keycode travels as the native scan code, with native virtual key, native modifiers
    // and text left empty. J is therefore recognised by Qt::Key_J or by 44, never by typed text.
    // The time grows with each event so that timestamps stay in order.
    QWindowSystemInterface::handleExtendedKeyEvent(window->windowHandle(), ++time,
                                                   k.down ? QEvent::KeyPress : QEvent::KeyRelease, k.key, k.held,
                                                   k.scan, 0, 0, QString(), k.repeat);
    // The event is only queued until this flush, which delivers it before send() returns, so
    // callers can check the recorder at once.
    QWindowSystemInterface::flushWindowSystemEvents();
  }
  // Both events carry the same modifier state, which is right only for keys that are not
  // modifiers. A modifier's release includes its own flag, so it needs two separate send() calls.
  void press(int key, Qt::KeyboardModifiers held, quint32 scan) {
    send({true, key, held, scan});
    send({false, key, held, scan});
  }
  // The "suspend" arguments in call order: {true} while a recording is still open, {true, false}
  // once it has ended.
  QList<bool> suspendCalls() const {
    QList<bool> out;
    for (const auto& c : bridge.callsOf("suspend_trigger")) out << c.params.value("suspend").toBool();
    return out;
  }

  FakeBridge bridge;
  std::shared_ptr<FakeHotkeyBackend::State> hotkeys;
  // Owns recorder and other as its child widgets; the two pointers below are borrowed.
  std::unique_ptr<QWidget> window;
  KeyRecorder* recorder = nullptr;
  QPushButton* other = nullptr;
  QList<std::optional<QString>> results;
  ulong time = 0;
};

TEST_F(KeyRecorderTest, RecordedSequences) {
  // The tail shared by the refusals of a trigger; each row puts the opening bracket and the key's
  // label in front. The hot-key tail below works the same way.
  const QString triggerRefusal = "」不能當查字按鍵:一般打字用的鍵要搭配 Ctrl、Alt 或 Super,Super 也不能單獨使用。";
  const QString hotkeyRefusal = "」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。";
  struct Case {
    const char* name;
    Mode mode;
    QList<Key> keys;
    QString value;                              // afterwards; starts as "F5"
    QList<std::optional<QString>> results;
    bool recording;                             // afterwards
  } cases[] = {
      {"Shift tapped alone", Mode::Trigger,
       {{true, Qt::Key_Shift, kNone, kShiftL}, {false, Qt::Key_Shift, kShift, kShiftL}},
       "Shift", {std::nullopt}, false},
      {"Ctrl and Alt, Ctrl let go first", Mode::Trigger,
       {{true, Qt::Key_Control, kNone, kControlL}, {true, Qt::Key_Alt, kCtrl, kAltL},
        {false, Qt::Key_Control, kCtrl | kAlt, kControlL}, {false, Qt::Key_Alt, kAlt, kAltL}},
       "Ctrl+Alt", {std::nullopt}, false},
      {"Alt and Ctrl, Alt let go first", Mode::Trigger,
       {{true, Qt::Key_Alt, kNone, kAltL}, {true, Qt::Key_Control, kAlt, kControlL},
        {false, Qt::Key_Alt, kCtrl | kAlt, kAltL}, {false, Qt::Key_Control, kCtrl, kControlL}},
       "Ctrl+Alt", {std::nullopt}, false},
      {"Shift held with J: refused as a trigger", Mode::Trigger,
       {{true, Qt::Key_Shift, kNone, kShiftL}, {true, Qt::Key_J, kShift, kJ}},
       "F5", {"「Shift + J" + triggerRefusal}, false},
      {"Ctrl+Alt+J as a trigger", Mode::Trigger,
       {{true, Qt::Key_Control, kNone, kControlL}, {true, Qt::Key_Alt, kCtrl, kAltL}, {true, Qt::Key_J, kCtrl | kAlt, kJ}},
       "Ctrl+Alt+J", {std::nullopt}, false},
      {"Super tapped alone: refused as a trigger", Mode::Trigger,
       {{true, Qt::Key_Super_L, kNone, kSuperL}, {false, Qt::Key_Super_L, Qt::MetaModifier, kSuperL}},
       "F5", {"「Super" + triggerRefusal}, false},
      {"a key without a name, as a trigger", Mode::Trigger,
       {{true, Qt::Key_Return, kNone, kReturn}}, "F5", {"這個鍵不能當查字按鍵。"}, true},
      {"modifiers alone never make a hot key", Mode::Hotkey,
       {{true, Qt::Key_Control, kNone, kControlL}, {false, Qt::Key_Control, kCtrl, kControlL}},
       "F5", {}, true},
      {"F4 alone", Mode::Hotkey, {{true, Qt::Key_F4, kNone, kF4}}, "F4", {std::nullopt}, false},
      {"Ctrl+Alt+J", Mode::Hotkey,
       {{true, Qt::Key_Control, kNone, kControlL}, {true, Qt::Key_Alt, kCtrl, kAltL}, {true, Qt::Key_J, kCtrl | kAlt, kJ}},
       "Ctrl+Alt+J", {std::nullopt}, false},
      {"Super+K", Mode::Hotkey,
       {{true, Qt::Key_Super_L, kNone, kSuperL}, {true, Qt::Key_K, Qt::MetaModifier, kK}},
       "Win+K", {std::nullopt}, false},
      {"J alone: refused as a hot key", Mode::Hotkey, {{true, Qt::Key_J, kNone, kJ}}, "F5", {"「J" + hotkeyRefusal}, false},
      {"a key without a name, held down", Mode::Hotkey,
       {{true, Qt::Key_Return, kNone, kReturn}, {true, Qt::Key_Return, kNone, kReturn, true},
        {true, Qt::Key_Return, kNone, kReturn, true}},
       "F5", {"這個鍵不能當快捷鍵。"}, true},
  };
  // One recorder serves all the cases, so results, calls, mode and value are set anew each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    bridge.clearCalls();
    recorder->setMode(c.mode);
    recorder->setValue("F5");
    recorder->click();
    ASSERT_TRUE(recorder->isRecording());
    // When Ctrl is let go first, its release carries Ctrl and Alt and the later one only Alt. The
    // value must still be "Ctrl+Alt", in that order whichever modifier went down first, so the
    // recorder cannot go by what is left at the end.
    for (const Key& k : c.keys) send(k);
    EXPECT_EQ(recorder->value(), c.value);
    // The exact list also rules out extra reports: the second release of a modifier pair adds
    // none, and a held Return gives one refusal for its three presses.
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(recorder->isRecording(), c.recording);
    // A combination refused by name ends the recording and switches the trigger on again. A key
    // without a name leaves the recording open for another try, so only the first call has been
    // made.
    EXPECT_EQ(suspendCalls(), c.recording ? QList<bool>{true} : (QList<bool>{true, false}));
    // Ends a recording that is still open, so the next click starts a new one. The results were
    // compared before this.
    if (recorder->isRecording()) press(Qt::Key_Escape, kNone, kEsc);
    ASSERT_FALSE(recorder->isRecording());
  }
}

// A trigger key that the input trigger takes for itself (a key with modifiers, a function key) is
// refused by name when another program holds it, by the hot keys' own check; the check leaves no
// grab behind, sees Kivomar's own hot keys let go while it records, and never asks about
// modifiers alone.
TEST_F(KeyRecorderTest, ATriggerKeyAnotherProgramHoldsIsRefusedByName) {
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
  // Ctrl+Alt+J is left out on purpose: the search hot key holds it, not another program.
  hotkeys->taken = {FakeHotkeyBackend::key(testing::comboOf("F4")), FakeHotkeyBackend::key(testing::comboOf("Ctrl+Q"))};
  struct Case {
    const char* name;
    QList<Key> keys;
    QString value;  // afterwards; starts as "F5"
    std::optional<QString> result;
  } cases[] = {
      {"F4, held by another program", {{true, Qt::Key_F4, kNone, kF4}}, "F5", "查字按鍵 F4 已被其他程式使用,請換一個"},
      {"Ctrl+Q, held by another program",
       {{true, Qt::Key_Control, kNone, kControlL}, {true, Qt::Key_Q, kCtrl, kQ}},
       "F5", "查字按鍵 Ctrl + Q 已被其他程式使用,請換一個"},
      {"Ctrl+Alt+J, the search hot key (let go while recording; the save names it)",
       {{true, Qt::Key_Control, kNone, kControlL}, {true, Qt::Key_Alt, kCtrl, kAltL}, {true, Qt::Key_J, kCtrl | kAlt, kJ}},
       "Ctrl+Alt+J", std::nullopt},
      {"Shift alone: held by no one", {{true, Qt::Key_Shift, kNone, kShiftL}, {false, Qt::Key_Shift, kShift, kShiftL}},
       "Shift", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    recorder->setMode(Mode::Trigger);
    recorder->setValue("F5");
    recorder->click();
    // Read after the click, when the search hot key has already been let go, so the difference
    // covers the check of the recorded key and the return of the hot key.
    const int before = hotkeys->registrations;
    for (const Key& k : c.keys) send(k);
    EXPECT_EQ(recorder->value(), c.value);
    EXPECT_EQ(results, QList<std::optional<QString>>{c.result});
    EXPECT_FALSE(recorder->isRecording());
    // Only the search hot key holds a combination again afterwards.
    ASSERT_EQ(hotkeys->held.size(), 1u);
    // The value behind each handle is an id with its combination, so the inner second is the
    // combination.
    EXPECT_EQ(hotkeys->held.begin()->second.second, testing::comboOf("Ctrl+Alt+J"));
    if (QString(c.name).startsWith("Shift")) {
      // Asking the service whether a combination is free is itself a registration. Shift alone is
      // not asked about, which leaves just the one that brings Ctrl+Alt+J back.
      EXPECT_EQ(hotkeys->registrations, before + 1) << "only the hot key again";
    }
  }
}

TEST_F(KeyRecorderTest, HeldKeyMakesOneAttempt) {
  recorder->setMode(Mode::Hotkey);
  recorder->click();
  send({true, Qt::Key_Control, kNone, kControlL});
  // One real press and three auto-repeats with no release between them. The first ends the
  // recording, and the rest must neither reach the engine nor report again.
  for (bool repeat : {false, true, true, true}) send({true, Qt::Key_J, kCtrl, kJ, repeat});
  EXPECT_EQ(recorder->value(), "Ctrl+J");
  EXPECT_EQ(results.size(), 1);
  EXPECT_EQ(bridge.count("hotkey_keys"), 1);
}

TEST_F(KeyRecorderTest, RecordingSwitchesTriggerAndHotKeysOffAndBackOn) {
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
  ASSERT_TRUE(Hotkey::toggle().set("F5"));
  recorder->setMode(Mode::Hotkey);
  recorder->click();
  // Both combinations must be free during recording; otherwise pressing one would run its action
  // and not be recorded.
  EXPECT_TRUE(hotkeys->held.empty());
  EXPECT_TRUE(Hotkey::search().suspended());
  EXPECT_EQ(suspendCalls(), QList<bool>{true});
  EXPECT_TRUE(recorder->hasFocus());

  press(Qt::Key_F4, kNone, kF4);
  EXPECT_EQ(suspendCalls(), (QList<bool>{true, false}));
  // The hot keys return with their own combinations. Recording F4 changes only the recorder's
  // value, and applying it is left to whoever receives the result.
  EXPECT_EQ(hotkeys->held.size(), 2u);
  EXPECT_FALSE(Hotkey::toggle().suspended());
}

TEST_F(KeyRecorderTest, EscapeAndLosingTheFocusEndWithoutAResult) {
  recorder->setMode(Mode::Trigger);
  recorder->setValue("Ctrl+Alt+J");
  recorder->click();
  EXPECT_EQ(recorder->text(), "按下按鍵…(Esc 取消)");
  send({true, Qt::Key_Control, kNone, kControlL});
  // Escape cancels even with Ctrl held, so Ctrl+Escape is not taken as a combination.
  press(Qt::Key_Escape, kCtrl, kEsc);
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->text(), "Ctrl + Alt + J");
  EXPECT_EQ(suspendCalls(), (QList<bool>{true, false}));

  recorder->setMode(Mode::Hotkey);
  recorder->click();
  EXPECT_EQ(recorder->text(), "按下組合鍵…(Esc 取消)");
  other->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->text(), "Ctrl + Alt + J");
  // The calls were not cleared in between, so the list shows both recordings, each with its own
  // pair.
  EXPECT_EQ(suspendCalls(), (QList<bool>{true, false, true, false}));
  EXPECT_TRUE(results.isEmpty());
  EXPECT_EQ(recorder->value(), "Ctrl+Alt+J");
}

TEST_F(KeyRecorderTest, ShortcutKeysAreRecordedInsteadOfRun) {
  int fired = 0;
  auto* quit = new QAction(window.get());
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  window->addAction(quit);
  QObject::connect(quit, &QAction::triggered, [&] { ++fired; });

  // Not recording: the shortcut runs.
  other->setFocus();
  // Shows that the shortcut works in this window at all; without it, an unchanged count further
  // down would prove nothing.
  press(Qt::Key_Q, kCtrl, kQ);
  ASSERT_EQ(fired, 1);

  recorder->setMode(Mode::Hotkey);
  recorder->click();
  send({true, Qt::Key_Control, kNone, kControlL});
  // Qt offers a key to shortcuts before it delivers it as an ordinary press, so the recorder has
  // to claim Ctrl+Q at that earlier stage. The count must stay at 1 from the first press.
  press(Qt::Key_Q, kCtrl, kQ);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(recorder->value(), "Ctrl+Q");
}

TEST_F(KeyRecorderTest, TitlesAndLook) {
  recorder->setMode(Mode::Hotkey);
  recorder->setValue("");
  EXPECT_EQ(recorder->text(), "不使用");
  recorder->setEmptyTitle("無");
  EXPECT_EQ(recorder->text(), "無");
  recorder->setValue("Win+Shift+K");
  // Only the label says Super; the key text itself uses Win.
  EXPECT_EQ(recorder->text(), "Super + Shift + K");
  EXPECT_GE(recorder->minimumWidth(), 180);

  // Three recorders as a settings row shows them: a hot key, an empty one, and one recording.
  QWidget sheet;
  auto* column = new QVBoxLayout(&sheet);
  auto* trigger = new KeyRecorder(&sheet);
  trigger->setValue("Ctrl+Alt+J");
  auto* none = new KeyRecorder(&sheet);
  none->setValue("");
  auto* recording = new KeyRecorder(&sheet);
  recording->setMode(Mode::Hotkey);
  for (KeyRecorder* r : {trigger, none, recording}) column->addWidget(r);
  sheet.resize(260, 130);
  sheet.show();
  recording->click();
  // Taken while the third recorder is still recording, so the focus may be cleared only after this
  // line.
  const QImage image = sheet.grab().toImage();
  recording->clearFocus();
  EXPECT_GE(trigger->width(), 180);
  // The picture is written only when this variable names a directory, so an ordinary run leaves no
  // files. The directory is created first because saving an image does not create it.
  const QString out = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT");
  if (!out.isEmpty()) {
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + "/key_recorder.png"));
  }
}

}  // namespace
}  // namespace kivomar
