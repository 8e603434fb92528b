#include "services/KeyRecorder.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QJsonObject>
#include <QKeyEvent>

#include "bridge/EngineCall.h"
#include "services/Hotkey.h"
#include "services/HotkeyText.h"

#include <xcb/xcb.h>

namespace kivomar {
namespace {

// The modifiers a key text can hold: Ctrl, Alt, Shift and Super (Qt's Meta).
constexpr Qt::KeyboardModifiers kRecorded =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isSuperKey(int key) {
  return key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_Hyper_L || key == Qt::Key_Hyper_R;
}

bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         isSuperKey(key);
}

// The recorded modifiers held once a modifier key event has happened. Qt already counts the key's
// own change for Shift, Control, Alt and Meta; the Super keys are counted here.
Qt::KeyboardModifiers modifiersAfter(const QKeyEvent& e) {
  Qt::KeyboardModifiers m = e.modifiers() & kRecorded;
  if (isSuperKey(e.key())) {
    if (e.type() == QEvent::KeyPress) {
      m |= Qt::MetaModifier;
    } else {
      m &= ~Qt::MetaModifier;
    }
  }
  return m;
}

bool isEscape(const QKeyEvent& e) {
  return e.nativeScanCode() == kEscapeKeycode || (e.nativeScanCode() == 0 && e.key() == Qt::Key_Escape);
}

void setTriggerSuspended(bool suspended) {
  (void)engineCall(QStringLiteral("suspend_trigger"), QJsonObject{{QStringLiteral("suspend"), suspended}});
}

// Qt sends its X requests when its event loop next waits: the keyboard a recording gave up goes
// back to the desktop at once, not only then (a loop kept busy would hold it meanwhile).
void sendUngrabNow() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

}  // namespace

KeyRecorder::KeyRecorder(QWidget* parent) : QPushButton(parent) {
  setMinimumWidth(180);
  connect(this, &QPushButton::clicked, this, &KeyRecorder::start);
  refreshTitle();
}

// A recorder that goes away in the middle of a recording still gives the trigger and the hot keys
// back.
KeyRecorder::~KeyRecorder() {
  if (!recording_) return;
  recording_ = false;
  releaseKeyboard();
  sendUngrabNow();
  setTriggerSuspended(false);
  Hotkey::search().resume();
  Hotkey::toggle().resume();
}

void KeyRecorder::setMode(Mode mode) {
  mode_ = mode;
  refreshTitle();
}

void KeyRecorder::setValue(const QString& value) {
  value_ = value;
  refreshTitle();
}

void KeyRecorder::setEmptyTitle(const QString& title) {
  emptyTitle_ = title;
  refreshTitle();
}

void KeyRecorder::refreshTitle() {
  if (recording_) {
    setText(mode_ == Mode::Hotkey ? QStringLiteral("按下組合鍵…(Esc 取消)") : QStringLiteral("按下按鍵…(Esc 取消)"));
  } else {
    setText(value_.isEmpty() ? emptyTitle_ : hotkeyDescription(value_));
  }
}

void KeyRecorder::start() {
  recording_ = true;
  refreshTitle();
  peak_ = {};
  setTriggerSuspended(true);
  Hotkey::search().suspend();
  Hotkey::toggle().suspend();
  setFocus(Qt::OtherFocusReason);
  // The whole keyboard, as the desktops' own shortcut editors take it: a key another program has
  // grabbed for itself (a shortcut of the desktop, say) reaches the recorder too, rather than that
  // program, and registering it afterwards says that it is taken.
  grabKeyboard();
}

void KeyRecorder::endRecording() {
  recording_ = false;
  releaseKeyboard();
  sendUngrabNow();
  refreshTitle();
  setTriggerSuspended(false);
  Hotkey::search().resume();
  Hotkey::toggle().resume();
}

bool KeyRecorder::event(QEvent* e) {
  if (recording_) {
    switch (e->type()) {
      case QEvent::ShortcutOverride:
        // Claimed, so a shortcut of the window (Ctrl+Q, Alt+F4 of a menu) arrives here as a key press
        // instead of running.
        e->accept();
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        // Taken before the button's own handling, which would move the focus on Tab or click on
        // Space.
        auto* key = static_cast<QKeyEvent*>(e);
        if (isModifierKey(key->key())) {
          modifiersChanged(modifiersAfter(*key));
        } else if (e->type() == QEvent::KeyPress) {
          keyDown(*key);
        }
        return true;
      }
      default:
        break;
    }
  }
  return QPushButton::event(e);
}

void KeyRecorder::focusOutEvent(QFocusEvent* e) {
  if (recording_) endRecording();
  QPushButton::focusOutEvent(e);
}

void KeyRecorder::modifiersChanged(Qt::KeyboardModifiers down) {
  if (down) {
    peak_ |= down;
    return;
  }
  // All released: a trigger may be modifiers alone; a hot key needs a key.
  if (peak_ && mode_ == Mode::Trigger) finish(modifierNames(peak_).join(QLatin1Char('+')));
}

void KeyRecorder::keyDown(const QKeyEvent& e) {
  if (isEscape(e)) {
    endRecording();
    return;
  }
  if (e.isAutoRepeat()) return;
  CallResult name = engineCall(QStringLiteral("key_name"),
                               QJsonObject{{QStringLiteral("keycode"), static_cast<qint64>(e.nativeScanCode())}});
  if (!name || !name->isString()) {
    report(mode_ == Mode::Hotkey ? QStringLiteral("這個鍵不能當快捷鍵。") : QStringLiteral("這個鍵不能當查字按鍵。"));
    return;
  }
  QStringList parts = modifierNames(e.modifiers() & kRecorded);
  parts << name->toString();
  finish(parts.join(QLatin1Char('+')));
}

void KeyRecorder::finish(const QString& text) {
  // Checked while the recording still keeps the trigger and the hot keys off their combinations:
  // a key another program holds is then told from one Kivomar itself takes back afterwards.
  const std::expected<QString, QString> accepted = check(text);
  if (recording_) endRecording();
  if (!accepted) {
    report(accepted.error());
    return;
  }
  value_ = *accepted;
  refreshTitle();
  report(std::nullopt);
}

std::expected<QString, QString> KeyRecorder::check(const QString& text) const {
  const QJsonObject keys{{QStringLiteral("keys"), text}};
  const QString shown = hotkeyDescription(text);
  if (mode_ == Mode::Hotkey) {
    // A hot key another program holds is refused when it is registered, at the save.
    if (!engineQuestion(QStringLiteral("hotkey_keys"), keys)) {
      return std::unexpected(QStringLiteral("「") + shown +
                             QStringLiteral("」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。"));
    }
    return text;
  }
  CallResult name = engineQuestion(QStringLiteral("parse_trigger"), keys);
  if (!name || !name->isString()) {
    return std::unexpected(QStringLiteral("「") + shown +
                           QStringLiteral("」不能當查字按鍵:一般打字用的鍵要搭配 Ctrl、Alt 或 Super,Super 也不能單獨使用。"));
  }
  // The input trigger takes a key with modifiers, or a function key, for itself: one another
  // program holds would reach that program as well as start lookups.
  if (const std::optional<QString> taken = triggerKeyTaken(name->toString())) return std::unexpected(*taken);
  return name->toString();
}

void KeyRecorder::report(const std::optional<QString>& refusal) {
  if (onResult_) onResult_(refusal);
}

}  // namespace kivomar
