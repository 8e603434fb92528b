// The button with which the user sets a key: the lookup trigger (a modifier alone such as Shift, or
// a key with modifiers) or a global hot key (a key with modifiers, or a lone function key).
//
// A click starts a recording: the engine's input trigger and both global hot keys are switched off
// so the keys reach the button, which takes the keyboard focus, grabs the whole keyboard (so that
// a combination another program holds reaches it too) and swallows every key (shortcuts included)
// until the recording ends. In trigger mode, pressing and releasing modifiers alone
// records them all ("Ctrl+Alt"); any other key is named by the engine from its physical key code
// (the X11 keycode, `QKeyEvent::nativeScanCode`) and recorded with the modifiers held. The engine
// checks each recorded text ("parse_trigger" or "hotkey_keys"), and a trigger key that the input
// trigger would take for itself is refused when another program holds it (`triggerKeyTaken`); an
// accepted one becomes `value`.
// Escape, or the focus moving away, ends the recording without a result. The trigger and the hot
// keys are switched back on whenever a recording ends.
//
// After every attempt `onResult` receives none (the text was accepted) or the refusal message; the
// button shows no message itself. It never saves settings: its owner reads `value` and saves
// through `saveSettings`.
//
// Main thread only; every engine call is synchronous.
#pragma once

#include <QPushButton>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace kivomar {

class KeyRecorder : public QPushButton {
  Q_OBJECT

 public:
  enum class Mode { Trigger, Hotkey };
  // Receives none after an accepted text, else the message saying why the key was refused.
  using ResultHandler = std::function<void(const std::optional<QString>& refusal)>;

  explicit KeyRecorder(QWidget* parent = nullptr);
  ~KeyRecorder() override;

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  // The accepted key text; "" for none. Starts as "Shift".
  const QString& value() const { return value_; }
  void setValue(const QString& value);
  // The title while `value` is empty; starts as "不使用".
  const QString& emptyTitle() const { return emptyTitle_; }
  void setEmptyTitle(const QString& title);
  void setOnResult(ResultHandler handler) { onResult_ = std::move(handler); }

  bool isRecording() const { return recording_; }
  // The recording prompt while recording, else the long label of `value` (or `emptyTitle`).
  void refreshTitle();
  // Begins a recording (the button's click).
  void start();

 protected:
  bool event(QEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void endRecording();
  void modifiersChanged(Qt::KeyboardModifiers down);
  void keyDown(const QKeyEvent& e);
  void finish(const QString& text);
  // The text `value` takes for a recorded `text`, or why it is refused.
  std::expected<QString, QString> check(const QString& text) const;
  void report(const std::optional<QString>& refusal);

  Mode mode_ = Mode::Trigger;
  QString value_ = QStringLiteral("Shift");
  QString emptyTitle_ = QStringLiteral("不使用");
  ResultHandler onResult_;
  bool recording_ = false;
  Qt::KeyboardModifiers peak_;  // the modifiers pressed since the recording began
};

}  // namespace kivomar
