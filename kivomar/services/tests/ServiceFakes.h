// Fakes of the services for tests (the windows' tests use them too): a hot-key service that records
// what is held and can refuse, and an engine that answers the key methods with the engine's own key
// table.
#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <utility>

#include "hook/keys.h"
#include "services/Hotkey.h"
#include "services/HotkeyBackend.h"
#include "testing/FakeBridge.h"

namespace kivomar::testing {

// Holds combinations like the X11 service: one per combination, refusing what another program
// holds (`taken`) and what this application already holds.
class FakeHotkeyBackend : public HotkeyBackend {
 public:
  using Combo = std::pair<uint32_t, uint32_t>;  // mods, keycode

  struct State {
    std::map<Handle, std::pair<uint32_t, Combo>> held;  // handle -> id, combo
    QSet<QString> taken;                                // "mods:keycode" held by other programs
    bool unavailable = false;
    int registrations = 0;
    Handle next = 1;
  };

  explicit FakeHotkeyBackend(std::shared_ptr<State> state) : s_(std::move(state)) {}

  std::expected<Handle, Refusal> registerHotkey(uint32_t id, uint32_t mods, uint32_t keycode) override {
    ++s_->registrations;
    if (s_->unavailable) return std::unexpected(Refusal{Refusal::Unavailable, QStringLiteral("no display")});
    const Combo combo{mods, keycode};
    if (s_->taken.contains(key(combo))) return std::unexpected(Refusal{Refusal::Taken, QStringLiteral("taken")});
    // As the X11 service: one combination never serves two hot keys.
    for (const auto& [h, held] : s_->held) {
      if (held.second == combo) return std::unexpected(Refusal{Refusal::HeldByOwn, QStringLiteral("ours"), held.first});
    }
    s_->held[s_->next] = {id, combo};
    return s_->next++;
  }
  void unregisterHotkey(Handle handle) override { s_->held.erase(handle); }

  void press(uint32_t id) { notifyPressed(id); }

  static QString key(Combo c) { return QStringLiteral("%1:%2").arg(c.first).arg(c.second); }

 private:
  std::shared_ptr<State> s_;
};

// Installs a fresh fake service for the two hot keys; returns its state.
inline std::shared_ptr<FakeHotkeyBackend::State> installFakeHotkeys(FakeHotkeyBackend** backend = nullptr) {
  auto state = std::make_shared<FakeHotkeyBackend::State>();
  auto fake = std::make_unique<FakeHotkeyBackend>(state);
  if (backend) *backend = fake.get();
  Hotkey::setBackend(std::move(fake));
  return state;
}

// The combination the engine gives a hot-key text.
inline FakeHotkeyBackend::Combo comboOf(const char* text) {
  auto hk = hook::parse_hotkey(text);
  return {hk->mods, hk->keycode};
}

// Answers "hotkey_keys", "key_name" and "parse_trigger" as the engine does, from its key table,
// and accepts "suspend_trigger".
inline void answerKeyMethods(FakeBridge& bridge) {
  bridge.handle("hotkey_keys", [](const QJsonObject& p) -> CallResult {
    auto hk = hook::parse_hotkey(p.value("keys").toString().toStdString());
    if (!hk) return std::unexpected(CallError{QString::fromStdString(hk.error())});
    return QJsonObject{{"mods", static_cast<qint64>(hk->mods)}, {"keycode", static_cast<qint64>(hk->keycode)}};
  });
  bridge.handle("key_name", [](const QJsonObject& p) -> CallResult {
    auto name = hook::x11_key_name(static_cast<uint32_t>(p.value("keycode").toInteger(65535)));
    return name ? QJsonValue(QString::fromStdString(*name)) : QJsonValue();
  });
  bridge.handle("parse_trigger", [](const QJsonObject& p) -> CallResult {
    auto t = hook::Trigger::parse(p.value("keys").toString().toStdString());
    return t ? QJsonValue(QString::fromStdString(t->name())) : QJsonValue();
  });
  bridge.reply("suspend_trigger", QJsonValue());
}

}  // namespace kivomar::testing
