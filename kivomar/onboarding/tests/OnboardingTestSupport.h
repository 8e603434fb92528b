// What the guide's and the wizard's tests share: an engine that keeps a settings object the way
// the real one does ("get_settings", "set_settings", "welcome_info", "close_welcome" and the key
// methods), a hot-key service that can refuse a combination, clicks and keys sent as the window
// system sends them, and the folder the pictures are written to.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMap>
#include <QSet>
#include <QWidget>

#include <memory>

#include "services/Hotkey.h"
#include "services/HotkeyBackend.h"
#include "testing/FakeBridge.h"

namespace kivomar::onboarding::testing {

using kivomar::testing::FakeBridge;

// The engine's default settings, as "get_settings" answers on a fresh start.
inline QJsonObject defaultSettings() {
  return QJsonDocument::fromJson(
             R"({"autoUpdateCheck":true,"autostart":false,"englishLookup":true,"excludedApps":[],"holdScan":true,)"
             R"("mcpRead":false,"mcpWrite":false,"popupMaxHeight":520,"popupSideCollapsed":false,"popupSideWidth":124,)"
             R"("popupSideZoom":1,"popupWidth":420,"popupWindowRect":[0,0,0,0],"popupWindowed":false,"popupZoom":1,)"
             R"("recordHistory":true,"searchHotkey":"Ctrl+Alt+J","showWelcome":true,"tapTogglesPopup":true,)"
             R"("theme":"ocean","themeChosen":false,"toggleHotkey":"F4","triggerKey":"Shift","updateUrl":""})")
      .object();
}

// A hot-key service that holds every combination except those in `taken`, and, as the X11 one,
// never one combination for two hot keys.
class TestHotkeys : public HotkeyBackend {
 public:
  struct State {
    QSet<QPair<uint32_t, uint32_t>> taken;
    int held = 0;
    QMap<Handle, QPair<uint32_t, QPair<uint32_t, uint32_t>>> holding;  // handle -> id, combination
  };
  explicit TestHotkeys(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::expected<Handle, Refusal> registerHotkey(uint32_t id, uint32_t mods, uint32_t keycode) override {
    if (state_->taken.contains({mods, keycode})) return std::unexpected(Refusal{Refusal::Taken, QStringLiteral("taken")});
    for (const auto& [holder, combo] : state_->holding) {
      if (combo == qMakePair(mods, keycode)) return std::unexpected(Refusal{Refusal::HeldByOwn, QStringLiteral("ours"), holder});
    }
    ++state_->held;
    state_->holding.insert(next_, {id, {mods, keycode}});
    return next_++;
  }
  void unregisterHotkey(Handle handle) override {
    --state_->held;
    state_->holding.remove(handle);
  }

 private:
  std::shared_ptr<State> state_;
  Handle next_ = 1;
};

// The modifier bits and a key code of a key text, as "hotkey_keys" answers: Ctrl 1, Alt 2,
// Shift 4, Win 8; the key's code is made up from its name. A text without a key, or a letter
// without Ctrl, Alt or Win, is refused.
inline CallResult hotkeyKeys(const QString& text) {
  uint32_t mods = 0;
  QString key;
  for (const QString& piece : text.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
    if (piece == "Ctrl") mods |= 1;
    else if (piece == "Alt") mods |= 2;
    else if (piece == "Shift") mods |= 4;
    else if (piece == "Win") mods |= 8;
    else key = piece;
  }
  const bool functionKey = key.size() >= 2 && key.startsWith(QLatin1Char('F'));
  if (key.isEmpty() || (!functionKey && !(mods & 11))) {
    return std::unexpected(CallError{QStringLiteral("「") + text + QStringLiteral("」不能當快捷鍵")});
  }
  uint32_t code = 8;
  for (QChar c : key) code += c.unicode();
  return QJsonObject{{"mods", static_cast<qint64>(mods)}, {"keycode", static_cast<qint64>(code)}};
}

// A fake engine holding one settings object.
struct Engine {
  FakeBridge bridge;
  QJsonObject stored = defaultSettings();
  std::shared_ptr<TestHotkeys::State> hotkeys = std::make_shared<TestHotkeys::State>();
  bool settingsUnreadable = false;
  QString setSettingsFailure;  // non-empty: "set_settings" fails with it

  Engine() {
    Hotkey::setBackend(std::make_unique<TestHotkeys>(hotkeys));
    bridge.handle("get_settings", [this](const QJsonObject&) -> CallResult {
      if (settingsUnreadable) return std::unexpected(CallError{QStringLiteral("Kivomar 尚未啟動")});
      return stored;
    });
    bridge.handle("set_settings", [this](const QJsonObject& p) -> CallResult {
      if (!setSettingsFailure.isEmpty()) return std::unexpected(CallError{setSettingsFailure});
      stored = p.value("settings").toObject();
      return stored;
    });
    bridge.handle("welcome_info", [this](const QJsonObject&) -> CallResult {
      return QJsonObject{{"version", "1.0.103"},
                         {"theme", stored.value("theme")},
                         {"trigger", stored.value("triggerKey")},
                         {"holdScan", stored.value("holdScan")},
                         {"hotkey", stored.value("searchHotkey")},
                         {"toggleHotkey", stored.value("toggleHotkey")},
                         {"showWelcome", stored.value("showWelcome")}};
    });
    bridge.handle("close_welcome", [this](const QJsonObject& p) -> CallResult {
      stored.insert("showWelcome", p.value("showAgain").toBool(true));
      return QJsonValue();
    });
    bridge.handle("hotkey_keys", [](const QJsonObject& p) { return hotkeyKeys(p.value("keys").toString()); });
    bridge.handle("parse_trigger", [](const QJsonObject& p) -> CallResult {
      const QString keys = p.value("keys").toString();
      // A modifier set, or a key with Ctrl, Alt or Win, is a trigger.
      if (keys.endsWith("+J") && !keys.contains("Ctrl") && !keys.contains("Alt")) return QJsonValue();
      return keys;
    });
    bridge.handle("key_name", [](const QJsonObject& p) -> CallResult {
      const int code = p.value("keycode").toInt();
      if (code == 44) return QStringLiteral("J");
      if (code == 45) return QStringLiteral("K");
      if (code == 72) return QStringLiteral("F6");
      return QJsonValue();
    });
    bridge.reply("suspend_trigger", QJsonValue());
  }
  ~Engine() { Hotkey::setBackend(std::make_unique<TestHotkeys>(std::make_shared<TestHotkeys::State>())); }

  // Marks a combination as held by another program.
  void take(const QString& keys) {
    const QJsonObject k = hotkeyKeys(keys)->toObject();
    hotkeys->taken.insert({static_cast<uint32_t>(k.value("mods").toInt()), static_cast<uint32_t>(k.value("keycode").toInt())});
  }
  // The settings object of the last "set_settings", or none.
  std::optional<QJsonObject> lastSaved() const {
    const auto calls = bridge.callsOf("set_settings");
    if (calls.isEmpty()) return std::nullopt;
    return calls.last().params.value("settings").toObject();
  }
};

// A press and a release of the left button, each sent to `target` at its point (the release is
// where the pointer is let go; the window system sends both to the widget under the press).
inline void click(QWidget* target, QPoint press, std::optional<QPoint> release = std::nullopt) {
  const QPoint up = release.value_or(press);
  QMouseEvent down(QEvent::MouseButtonPress, press, target->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(target, &down);
  QMouseEvent upEvent(QEvent::MouseButtonRelease, up, target->mapToGlobal(up), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &upEvent);
}
inline void click(QWidget* target) { click(target, target->rect().center()); }

// A key event as the window system sends it: `held` are the modifiers down before it (a modifier
// key's own event reports the change in `QKeyEvent::modifiers`).
inline void key(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers held, quint32 scanCode = 0) {
  QKeyEvent event(type, key, held, scanCode, 0, 0);
  QApplication::sendEvent(target, &event);
}

// Runs what was queued for the main thread (deferred deletes included).
inline void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

inline QString outputDir() {
  const QByteArray env = qgetenv("KIVOMAR_TEST_OUTPUT");
  const QString dir = env.isEmpty() ? QDir::temp().filePath(QStringLiteral("kivomar-test-output")) : QString::fromLocal8Bit(env);
  QDir().mkpath(dir);
  return dir;
}

// Every widget of type T inside `root` that is visible, in creation order.
template <class T>
QList<T*> visibleChildren(QWidget* root) {
  QList<T*> out;
  for (T* w : root->findChildren<T*>()) {
    if (w->isVisibleTo(root)) out.push_back(w);
  }
  return out;
}

}  // namespace kivomar::onboarding::testing
