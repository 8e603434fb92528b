#include "services/Hotkey.h"

#include <QJsonValue>

#include <algorithm>
#include <optional>
#include <utility>

#include "common/log.h"
#include "services/HotkeyText.h"

namespace kivomar {
namespace {

constexpr std::string_view kHotkeyLog = "kivomar::hotkeys";

// Lives until the process ends (never destroyed: the grabs go with the process).
std::unique_ptr<HotkeyBackend>& backendSlot() {
  static auto* backend = new std::unique_ptr<HotkeyBackend>();
  return *backend;
}

HotkeyActions& actions() {
  static HotkeyActions a;
  return a;
}

HotkeyBackend& backend() {
  auto& slot = backendSlot();
  if (!slot) {
    slot = makeX11HotkeyBackend();
    slot->setPressHandler(handleHotkeyPress);
  }
  return *slot;
}

QString trimSpacesAndTabs(const QString& text) {
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  qsizetype begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// A JSON number read as an unsigned 32-bit value (wrapping, as a C conversion of the integer does).
uint32_t uint32Of(const QJsonValue& v) {
  const double d = std::clamp(v.toDouble(), -9.0e18, 9.0e18);
  return static_cast<uint32_t>(static_cast<int64_t>(d));
}

QString textMember(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

// The modifier set and key code the engine reads in a key text; none when it is no hot key (an
// empty text, a modifier alone, an unknown key).
std::optional<std::pair<uint32_t, uint32_t>> comboOf(const QString& text) {
  if (trimSpacesAndTabs(text).isEmpty()) return std::nullopt;
  CallResult reply = engineCall(QStringLiteral("hotkey_keys"), QJsonObject{{QStringLiteral("keys"), text}});
  if (!reply || !reply->isObject()) return std::nullopt;
  const QJsonObject o = reply->toObject();
  const QJsonValue mods = o.value(QLatin1String("mods")), keycode = o.value(QLatin1String("keycode"));
  if (!mods.isDouble() || !keycode.isDouble()) return std::nullopt;
  return std::pair{uint32Of(mods), uint32Of(keycode)};
}

// The refusal of a combination that one of Kivomar's own keys holds, naming that key.
HotkeyError heldByOwnKey(const QString& text, const QString& holder) {
  return HotkeyError{QStringLiteral("快捷鍵 ") + hotkeyDescription(text) + QStringLiteral(" 已經是 Kivomar ") + holder +
                     QStringLiteral(",請換一組")};
}

// What the search key (id 1) and the pause key (id 2) are called where a refusal names them.
QString ownKeyName(uint32_t id) {
  return id == 2 ? QStringLiteral("「暫停／恢復取詞」的快捷鍵") : QStringLiteral("「查詢框」的快捷鍵");
}

}  // namespace

QString failureText(const HotkeyFailure& failure) {
  return std::visit([](const auto& f) { return f.message; }, failure);
}

Hotkey& Hotkey::search() {
  static Hotkey h(1);
  return h;
}

Hotkey& Hotkey::toggle() {
  static Hotkey h(2);
  return h;
}

void Hotkey::setBackend(std::unique_ptr<HotkeyBackend> next) {
  for (Hotkey* h : {&search(), &toggle()}) {
    h->release();
    h->keys_.clear();
    h->suspended_ = false;
    h->error_.reset();
  }
  backendSlot() = std::move(next);
  if (backendSlot()) backendSlot()->setPressHandler(handleHotkeyPress);
}

void Hotkey::release() {
  if (handle_ && backendSlot()) backendSlot()->unregisterHotkey(*handle_);
  handle_.reset();
}

std::expected<void, HotkeyFailure> Hotkey::registerKeys(const QString& text) {
  if (text.isEmpty() || suspended_) return {};
  CallResult reply = engineCall(QStringLiteral("hotkey_keys"), QJsonObject{{QStringLiteral("keys"), text}});
  if (!reply) return std::unexpected(reply.error());
  const QJsonObject o = reply->toObject();
  const QJsonValue mods = o.value(QLatin1String("mods")), keycode = o.value(QLatin1String("keycode"));
  if (!reply->isObject() || !mods.isDouble() || !keycode.isDouble()) {
    return std::unexpected(HotkeyError{QStringLiteral("無法辨識的快捷鍵:") + hotkeyDescription(text)});
  }
  auto handle = backend().registerHotkey(id_, uint32Of(mods), uint32Of(keycode));
  if (!handle) {
    common::log::warn(kHotkeyLog, "hot key {} refused: {}", text.toStdString(), handle.error().detail.toStdString());
    if (handle.error().kind == HotkeyBackend::Refusal::HeldByOwn) {
      return std::unexpected(heldByOwnKey(text, ownKeyName(handle.error().holder)));
    }
    return std::unexpected(
        HotkeyError{QStringLiteral("快捷鍵 ") + hotkeyDescription(text) + QStringLiteral(" 已被其他程式使用,請換一組")});
  }
  handle_ = *handle;
  return {};
}

std::expected<void, HotkeyFailure> Hotkey::set(const QString& text) {
  const QString trimmed = trimSpacesAndTabs(text);
  if (trimmed == keys_ && (handle_ || trimmed.isEmpty())) return {};
  if (trimmed != keys_) release();
  auto done = registerKeys(trimmed);
  if (done) {
    keys_ = trimmed;
    error_.reset();
    return {};
  }
  (void)registerKeys(keys_);
  error_ = failureText(done.error());
  return done;
}

void Hotkey::suspend() {
  if (suspended_) return;
  suspended_ = true;
  release();
}

void Hotkey::resume() {
  if (!suspended_) return;
  suspended_ = false;
  (void)registerKeys(keys_);
}

void setHotkeyActions(HotkeyActions a) { actions() = std::move(a); }

void handleHotkeyPress(uint32_t id) {
  const auto& a = actions();
  if (id == Hotkey::toggle().id()) {
    if (a.toggleEnabled) a.toggleEnabled();
  } else if (a.openSearch) {
    a.openSearch();
  }
}

std::expected<QJsonObject, HotkeyFailure> saveSettings(const QJsonObject& settings) {
  Hotkey& search = Hotkey::search();
  Hotkey& toggle = Hotkey::toggle();
  const QString newSearch = textMember(settings, "searchHotkey");
  const QString newToggle = textMember(settings, "toggleHotkey");
  const QString oldSearch = search.keys();
  const QString oldToggle = toggle.keys();

  // A hot key on the lookup key's own combination (a key with modifiers, or a function key, that the
  // input trigger holds) is refused naming it, before anything changes.
  if (const auto trigger = comboOf(textMember(settings, "triggerKey"))) {
    for (const QString& keys : {newSearch, newToggle}) {
      if (comboOf(keys) == trigger) return std::unexpected(heldByOwnKey(keys, QStringLiteral("查字的按鍵")));
    }
  }

  auto rollBack = [&](HotkeyFailure failure) -> std::expected<QJsonObject, HotkeyFailure> {
    (void)toggle.set(QString());
    (void)search.set(oldSearch);
    (void)toggle.set(oldToggle);
    return std::unexpected(std::move(failure));
  };

  // Two keys that trade places: the pause key lets go of its combination before the search key
  // takes it.
  if (newSearch != oldSearch && newToggle != oldToggle) (void)toggle.set(QString());
  if (auto done = search.set(newSearch); !done) return rollBack(done.error());
  if (auto done = toggle.set(newToggle); !done) return rollBack(done.error());

  CallResult stored = engineCall(QStringLiteral("set_settings"), QJsonObject{{QStringLiteral("settings"), settings}});
  if (!stored) return rollBack(stored.error());
  if (actions().refreshStatusMenu) actions().refreshStatusMenu();
  return stored->isObject() ? stored->toObject() : settings;
}

}  // namespace kivomar
