// The page 查字方式: the trigger key, the two global hot keys, tap-to-close, hold-to-scan, English
// lookup, and the applications in which the trigger does nothing.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

#include "settings/SettingsWindow.h"
#include "services/KeyRecorder.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::settings {

// Creates the controls first and the card last, because the rows take the finished widgets and
// error labels as arguments. No stored values are loaded here.
void SettingsWindowController::buildLookupPage() {
  // The recorders' result callbacks hold this guarded pointer, which becomes null when the
  // controller is destroyed, so a late report is dropped instead of reaching a dead object.
  QPointer<SettingsWindowController> self(this);
  // A recorder reports every attempt; its row's error label shows a refusal in red.
  auto recorder = [this, self](KeyRecorder::Mode mode, QLabel** error) {
    auto* r = new KeyRecorder;
    r->setMode(mode);
    // Only the two hot keys get a prompt for the empty state and start out empty; the trigger
    // recorder keeps its own defaults.
    if (mode == KeyRecorder::Mode::Hotkey) {
      r->setEmptyTitle(QStringLiteral("按下組合鍵…"));
      r->setValue(QString());
    }
    metrics_.font(r, 13);
    metrics_.minimumWidth(r, 180);
    *error = makeMessageLine(12, Tone::Error, 560);
    (*error)->hide();
    // The callback copies the label's address itself. Capturing `error` would keep a pointer to
    // the controller's member, which the guard exists to avoid touching after destruction.
    QLabel* label = *error;
    // A result without text means the attempt was accepted, and showRecorderError then hides the
    // label, so an earlier refusal does not stay on screen.
    r->setOnResult([self, label](const std::optional<QString>& refusal) {
      if (self) self->showRecorderError(label, refusal);
    });
    return r;
  };
  // Each call also fills the error label passed by address, so these three lines must run before
  // addCard reads those members.
  trigger = recorder(KeyRecorder::Mode::Trigger, &triggerError);
  hotkey = recorder(KeyRecorder::Mode::Hotkey, &hotkeyError);
  toggleHotkey = recorder(KeyRecorder::Mode::Hotkey, &toggleHotkeyError);
  triggerReset = makeButton(QStringLiteral("預設"), [this] { resetTrigger(); }, QStringLiteral("改回 Shift"));
  hotkeyClear = makeButton(QStringLiteral("清除"), [this] { clearHotkey(); }, QStringLiteral("不使用快捷鍵"));
  toggleHotkeyClear = makeButton(QStringLiteral("清除"), [this] { clearToggleHotkey(); }, QStringLiteral("不使用快捷鍵"));
  tapToggle = makeCheckbox();
  holdScan = makeCheckbox();
  englishLookup = makeCheckbox();

  excluded = new QPlainTextEdit;
  // Without this, Tab would be typed into the list and keyboard users could not leave the field
  // with it.
  excluded->setTabChangesFocus(true);
  excluded->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  excluded->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  excluded->setFrameShape(QFrame::StyledPanel);
  metrics_.font(excluded, 12, QFont::Normal, ZoomMetrics::Family::Monospace);
  // At most 560 wide, narrower in a narrower window.
  metrics_.maximumWidth(excluded, 560);
  metrics_.minimumWidth(excluded, 200);
  // The height is fixed, so a long list scrolls inside the field instead of stretching the card.
  metrics_.fixedHeight(excluded, 64);

  addCard(QStringLiteral("查字方式"), QStringLiteral("怎麼叫出 Kivomar,以及它在什麼時候不要出現。"),
          {
              settingRow(QStringLiteral("查字的按鍵"),
                         QStringLiteral("滑鼠指著文字,輕按一下這個鍵就查字。點右邊的按鈕後按下新的按鍵:可以是 Shift、Ctrl、Alt 或它們的組合,F1 到 F20,或組合鍵(例如 Ctrl+Q)。設成 F 鍵或組合鍵時,這組按鍵由 Kivomar 接手,不會再傳給其他程式。"),
                         hstack({trigger, triggerReset}), {triggerError}),
              settingRow(QStringLiteral("查詢框快捷鍵"),
                         QStringLiteral("打開輸入框,自己打英文、日文或中文來查。點右邊的按鈕後按下新的組合鍵(需含 Ctrl、Alt 或 Super),或單獨一個 F 鍵。"),
                         hstack({hotkey, hotkeyClear}), {hotkeyError}),
              settingRow(QStringLiteral("暫停／恢復取詞"),
                         QStringLiteral("按一下暫停,查字的按鍵就不會有反應;再按一下恢復。和系統匣選單的「啟用」是同一件事。點右邊的按鈕後按下新的組合鍵(需含 Ctrl、Alt 或 Super),或單獨一個 F 鍵。"),
                         hstack({toggleHotkey, toggleHotkeyClear}), {toggleHotkeyError}),
              checkboxRow(tapToggle, QStringLiteral("再按一次就關閉"),
                          QStringLiteral("在同一個位置再按一次查字的按鍵,彈出視窗就收起來。")),
              checkboxRow(holdScan, QStringLiteral("按住掃著查"), QStringLiteral("按住查字的按鍵移動滑鼠,指到哪查到哪。")),
              checkboxRow(englishLookup, QStringLiteral("也查英文單字"),
                          QStringLiteral("顯示中文釋義、KK 音標和例句。關閉後只查日文。")),
              settingRow(QStringLiteral("不要查字的程式"),
                         QStringLiteral("在這些程式裡按查字的按鍵不會有反應,適合常按 Shift 的遊戲。每行一個應用程式的執行檔名,例如 firefox。"),
                         nullptr, {excluded}),
          });
}

// Changes only the control; nothing is saved here. The title is refreshed after the value so that
// the button shows the new key, and the error goes because it belonged to an earlier attempt.
void SettingsWindowController::resetTrigger() {
  trigger->setValue(QStringLiteral("Shift"));
  trigger->refreshTitle();
  triggerError->hide();
}

void SettingsWindowController::clearHotkey() {
  // The empty value stands for no hot key, and the recorder then has its prompt as the title for
  // that state.
  hotkey->setValue(QString());
  hotkey->refreshTitle();
  hotkeyError->hide();
}

void SettingsWindowController::clearToggleHotkey() {
  toggleHotkey->setValue(QString());
  toggleHotkey->refreshTitle();
  toggleHotkeyError->hide();
}

// A present text is shown even if it is empty; an absent one clears the label and hides it.
void SettingsWindowController::showRecorderError(QLabel* label, const std::optional<QString>& text) {
  label->setText(text.value_or(QString()));
  label->setVisible(text.has_value());
}

}  // namespace kivomar::settings
