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

// Escape, claimed for the popup, has an id of its own beside the two hot keys.
constexpr uint32_t kEscapeId = 3;

// Lives until the process ends (never destroyed: the grabs go with the process).
std::unique_ptr<HotkeyBackend>& backendSlot() {
  static auto* backend = new std::unique_ptr<HotkeyBackend>();
  return *backend;
}

HotkeyActions& actions() {
  static HotkeyActions a;
  return a;
}

// The claim on Escape while it is held.
std::optional<HotkeyBackend::Handle>& escapeClaim() {
  static std::optional<HotkeyBackend::Handle> claim;
  return claim;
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
  CallResult reply = engineQuestion(QStringLiteral("hotkey_keys"), QJsonObject{{QStringLiteral("keys"), text}});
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

// The probe of a trigger key's combination has an id of its own beside the hot keys and Escape.
constexpr uint32_t kProbeId = 4;

// How a refusal names the key it is about: a hot key, or the lookup key of the input trigger.
struct KeyKind {
  QString noun;   // "快捷鍵"
  QString other;  // "請換一組"
};
const KeyKind kHotkeyKind{QStringLiteral("快捷鍵"), QStringLiteral("請換一組")};
const KeyKind kTriggerKind{QStringLiteral("查字按鍵"), QStringLiteral("請換一個")};

// The one check of a combination: the hot keys' service claims it for `id`. A refusal names the key
// and who holds it: one of Kivomar's own keys, or another program.
std::expected<HotkeyBackend::Handle, HotkeyError> claim(uint32_t id, const QString& text, uint32_t mods, uint32_t keycode,
                                                         const KeyKind& kind, HotkeyBackend::Refusal::Kind* why = nullptr) {
  auto handle = backend().registerHotkey(id, mods, keycode);
  if (handle) return *handle;
  if (why) *why = handle.error().kind;
  common::log::warn(kHotkeyLog, "key {} refused: {}", text.toStdString(), handle.error().detail.toStdString());
  if (handle.error().kind == HotkeyBackend::Refusal::HeldByOwn) {
    return std::unexpected(heldByOwnKey(text, ownKeyName(handle.error().holder)));
  }
  return std::unexpected(HotkeyError{kind.noun + QStringLiteral(" ") + hotkeyDescription(text) +
                                     QStringLiteral(" 已被其他程式使用,") + kind.other});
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
  holdEscape(false);
  for (Hotkey* h : {&search(), &toggle()}) {
    h->release();
    h->keys_.clear();
    h->suspended_ = false;
    h->error_.reset();
    h->errorKeys_.clear();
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
  auto handle = claim(id_, text, uint32Of(mods), uint32Of(keycode), kHotkeyKind);
  if (!handle) return std::unexpected(handle.error());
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
  errorKeys_ = trimmed;
  return done;
}

std::optional<QString> Hotkey::errorFor(const QString& text) const {
  if (!error_ || errorKeys_ != trimSpacesAndTabs(text)) return std::nullopt;
  return error_;
}

std::optional<QString> triggerKeyTaken(const QString& text) {
  const auto combo = comboOf(text);
  if (!combo) return std::nullopt;
  HotkeyBackend::Refusal::Kind why = HotkeyBackend::Refusal::Taken;
  auto probe = claim(kProbeId, text, combo->first, combo->second, kTriggerKind, &why);
  if (probe) {
    backend().unregisterHotkey(*probe);
    return std::nullopt;
  }
  // Without the service (no display) nothing can be told.
  if (why == HotkeyBackend::Refusal::Unavailable) return std::nullopt;
  return probe.error().message;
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
  } else if (id == kEscapeId) {
    if (a.escape) a.escape();
  } else if (a.openSearch) {
    a.openSearch();
  }
}

void holdEscape(bool hold) {
  std::optional<HotkeyBackend::Handle>& claim = escapeClaim();
  if (hold == claim.has_value()) return;
  if (!hold) {
    if (backendSlot()) backendSlot()->unregisterHotkey(*claim);
    claim.reset();
    return;
  }
  auto handle = backend().registerHotkey(kEscapeId, 0, kEscapeKeycode);
  if (!handle) {
    common::log::debug(kHotkeyLog, "Escape not taken for the popup: {}", handle.error().detail.toStdString());
    return;
  }
  claim = *handle;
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
