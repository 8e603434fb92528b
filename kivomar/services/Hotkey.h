// The two global hot keys: one opens the popup as a search box, the other pauses and resumes
// lookups. They work in every application.
//
// Each `Hotkey` holds the key text it applies ("Ctrl+Alt+J"; "" for none). `set` asks the engine to
// turn the text into a modifier set and a key ("hotkey_keys"), then claims the combination from the
// system through the `HotkeyBackend`; a failure puts the previous key back and is kept in `error`.
// A key recorder `suspend`s both while it records and `resume`s them afterwards. `saveSettings`
// brings both keys in line with a settings object and stores it in the engine, rolling the keys
// back when anything fails.
//
// Presses go to the `HotkeyActions` the application installs at launch: the pause key switches
// lookups with a toast, the search key opens (or closes) the search popup.
//
// Main thread only.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "bridge/EngineCall.h"
#include "services/HotkeyBackend.h"

namespace kivomar {

// A hot key that cannot be used: the engine's answer could not be read, or the system refused the
// combination. Its description is its message.
struct HotkeyError {
  QString message;
  bool operator==(const HotkeyError&) const = default;
};

// The failure of a hot-key change or of `saveSettings`: the hot keys' own error or the engine's.
using HotkeyFailure = std::variant<HotkeyError, CallError>;
// The message of either kind, as the windows show it.
QString failureText(const HotkeyFailure& failure);

class Hotkey {
 public:
  static Hotkey& search();  // id 1
  static Hotkey& toggle();  // id 2

  uint32_t id() const { return id_; }
  // The key text applied; "" for none.
  const QString& keys() const { return keys_; }
  // Whether the system holds the combination for this hot key now.
  bool registered() const { return handle_.has_value(); }
  bool suspended() const { return suspended_; }
  // The message of the last failed `set`; none after a success.
  const std::optional<QString>& error() const { return error_; }
  // The same, only when it is about `text` (trimmed): the error line of a hot key shows why the
  // key it holds is not registered, not a refused attempt to change it (the refusal was reported
  // where the attempt was made).
  std::optional<QString> errorFor(const QString& text) const;

  // Applies a key text (trimmed of spaces and tabs); "" releases the key. Setting the applied text
  // again only registers it when it is not registered. While suspended the text is taken without
  // registering anything. On failure the previous key is registered again and `keys` stays.
  std::expected<void, HotkeyFailure> set(const QString& text);
  // Releases the combination and keeps the text; `resume` registers it again (a failure is ignored).
  void suspend();
  void resume();

  // The system service; by default the X11 one, made on first use. Installing one starts both hot
  // keys afresh (no text, not registered, not suspended, no error): for tests, and for an
  // application that starts its hot keys on another display.
  static void setBackend(std::unique_ptr<HotkeyBackend> backend);

 private:
  explicit Hotkey(uint32_t id) : id_(id) {}
  std::expected<void, HotkeyFailure> registerKeys(const QString& text);
  void release();

  uint32_t id_;
  QString keys_;
  std::optional<HotkeyBackend::Handle> handle_;
  bool suspended_ = false;
  std::optional<QString> error_;
  QString errorKeys_;  // the text `error_` is about
};

// What the application does for the hot keys and after a settings save; installed at launch.
// Missing actions do nothing.
struct HotkeyActions {
  std::function<void()> toggleEnabled;      // pause or resume lookups, with a toast
  std::function<void()> openSearch;         // open (or close) the search popup
  std::function<void()> refreshStatusMenu;  // retitle the status menu after a save
  std::function<void()> escape;             // Escape while it is held (`holdEscape`): hide the popup
};
void setHotkeyActions(HotkeyActions actions);

// A press of the hot key with `id`: the pause key's id toggles lookups, Escape's (3) runs `escape`;
// any other opens the search.
void handleHotkeyPress(uint32_t id);

// Whether another program holds the combination of the lookup key `text` (a key with modifiers or a
// lone function key, which the input trigger takes for itself; modifiers alone are held by no one):
// the refusal naming it, from the hot keys' own check, as
//   "查字按鍵 " + the key + " 已被其他程式使用,請換一個"
// (or naming the Kivomar key that holds it); none when the combination is free, is no combination,
// or the service is not there. Asked while Kivomar's own keys have let go of their combinations
// (during a key recording), so that only other programs' hold counts.
std::optional<QString> triggerKeyTaken(const QString& text);

// Takes Escape (without modifiers) from every program while `hold` is true, on the hot keys'
// service, and lets it go when false: the popup holds it while it shows without the keyboard. When
// another program holds Escape the claim fails, which is only logged: Escape then works in the
// popup alone.
void holdEscape(bool hold);

// Applies "searchHotkey" and "toggleHotkey" of `settings` (each "" when missing or not text) to the
// hot keys and stores the settings with "set_settings". A hot key that is one of Kivomar's own keys
// already (the other hot key, or the lookup key of "triggerKey") is refused naming that key. When both keys change, the pause key is
// released first so that the two can swap. Returns the settings the engine stored (the given object
// when the reply is not an object) after refreshing the status menu. On any failure both hot keys
// are back on their previous texts and the failure is returned; when a key failed, nothing reached
// the engine.
std::expected<QJsonObject, HotkeyFailure> saveSettings(const QJsonObject& settings);

}  // namespace kivomar
