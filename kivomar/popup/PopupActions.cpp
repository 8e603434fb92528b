// What the popup does with a click in its entry, a row of its side column, its back controls and
// its keys. A lookup that fails or finds nothing changes nothing on screen. Lookups answer at once
// and run on the window's thread; a sentence's breakdown runs off it.
#include <QJsonArray>
#include <QKeyEvent>

#include "bridge/EngineCall.h"
#include "popup/PopupController.h"
#include "popup/PopupGeometry.h"
#include "popup/PopupPanel.h"
#include "toolkit/AppServices.h"
#include "toolkit/Pasteboard.h"

namespace kivomar::popup {
namespace {

// The reply when it is an object whose `key` is a non-empty list.
std::optional<QJsonObject> objectWithList(const CallResult& reply, const char* key) {
  if (!reply || !reply->isObject()) return std::nullopt;
  const QJsonObject object = reply->toObject();
  const QJsonValue list = object.value(QLatin1String(key));
  if (!list.isArray() || list.toArray().isEmpty()) return std::nullopt;
  return object;
}

// The reply when it is a non-empty list of objects.
std::optional<QJsonArray> listOfObjects(const CallResult& reply) {
  if (!reply || !reply->isArray()) return std::nullopt;
  const QJsonArray list = reply->toArray();
  if (list.isEmpty()) return std::nullopt;
  for (const QJsonValue& v : list) {
    if (!v.isObject()) return std::nullopt;
  }
  return list;
}

QJsonObject lookupPayload(const QString& kind, const char* key, const QJsonValue& value, const QString& text,
                          const QString& source) {
  return {{QStringLiteral("kind"), kind},
          {QLatin1String(key), value},
          {QStringLiteral("scannedText"), text},
          {QStringLiteral("source"), source}};
}

void speakWith(const std::function<void(const QString&)>& hook, const QString& text) {
  if (hook) hook(text);
}

}  // namespace

// The stack's last entry, taken off; none when it is empty.
static std::optional<QJsonObject> popLastPayload(QList<QJsonObject>& stack) {
  if (stack.isEmpty()) return std::nullopt;
  return stack.takeLast();
}

void PopupController::showNewPayload(const QJsonObject& payload, bool refit) {
  if (current_) stack_.push_back(*current_);
  render(payload, true);
  if (refit) refitHeight();
}

void PopupController::recordAndShow(const QJsonObject& payload) {
  (void)engineCall(QStringLiteral("record_lookup"), {{QStringLiteral("payload"), payload}});
  reloadSideList(true);
  showNewPayload(payload, true);
}

void PopupController::handleAction(const Action& action) {
  const QString& text = action.text();
  switch (action.kind()) {
    case Action::Kind::Jp:
    case Action::Kind::Search: {
      // "lookup_text" records the lookup itself: recording it again would count it twice.
      const CallResult reply = engineCall(QStringLiteral("lookup_text"), {{QStringLiteral("text"), text}});
      if (const auto result = objectWithList(reply, "entries")) {
        reloadSideList(true);
        showNewPayload(lookupPayload(QStringLiteral("terms"), "result", *result, text, QStringLiteral("search")), true);
      }
      return;
    }
    case Action::Kind::SearchEnglish: {
      const CallResult reply = engineCall(QStringLiteral("lookup_english_quiet"), {{QStringLiteral("word"), text}});
      if (const auto list = listOfObjects(reply)) {
        recordAndShow(lookupPayload(QStringLiteral("english"), "entries", *list, text, QStringLiteral("search")));
      }
      return;
    }
    case Action::Kind::Kanji: {
      const CallResult reply = engineCall(QStringLiteral("lookup_kanji"), {{QStringLiteral("character"), text}});
      if (const auto list = listOfObjects(reply)) {
        showNewPayload(lookupPayload(QStringLiteral("kanji"), "entries", *list, text, QStringLiteral("search")), true);
      }
      return;
    }
    case Action::Kind::Analyze: {
      // A long sentence's breakdown takes the engine a while: it is made on the thread pool, the
      // window answering meanwhile, and shown when it comes, unless the popup has moved on by then
      // (another lookup, a link, going back, hiding) or the user asked for another breakdown.
      const quint64 shown = shownSerial_;
      const quint64 asked = ++analyzeSerial_;
      engineCallAsync(QStringLiteral("analyze_sentence"), {{QStringLiteral("text"), text}}, this,
                      [this, shown, asked](const CallResult& reply) {
                        if (shown != shownSerial_ || asked != analyzeSerial_) return;
                        if (const auto payload = objectWithList(reply, "words")) showNewPayload(*payload, true);
                      });
      return;
    }
    case Action::Kind::Idea:
      hidePopup();
      if (appServices().openWordMap) appServices().openWordMap(text, action.language());
      return;
    case Action::Kind::SpeakEnglish: speakWith(appServices().speakEnglishWord, text); return;
    case Action::Kind::SpeakJapanese: speakWith(appServices().speakJapanese, text); return;
    case Action::Kind::Say: speakWith(appServices().speak, text); return;
    case Action::Kind::Copy: copyToPasteboard(text); return;
    case Action::Kind::BackTo: {
      const qint64 i = action.index();
      if (i < 0 || i >= stack_.size()) return;
      const QJsonObject payload = stack_[i];
      stack_.resize(i);
      render(payload, true);
      refitHeight();
      return;
    }
    case Action::Kind::Run:
      if (action.callback()) action.callback()();
      return;
  }
}

void PopupController::lookupSideItem(const SideItem& item) {
  std::optional<QJsonObject> payload;
  if (item.lang == QLatin1String("en")) {
    const CallResult reply = engineCall(QStringLiteral("lookup_english_quiet"), {{QStringLiteral("word"), item.word}});
    if (const auto list = listOfObjects(reply)) {
      payload = lookupPayload(QStringLiteral("english"), "entries", *list, item.word, QStringLiteral("history"));
    }
  } else if (item.lang == QLatin1String("kanji")) {
    const CallResult reply = engineCall(QStringLiteral("lookup_kanji"), {{QStringLiteral("character"), item.word}});
    if (const auto list = listOfObjects(reply)) {
      payload = lookupPayload(QStringLiteral("kanji"), "entries", *list, item.word, QStringLiteral("history"));
    }
  } else {
    const CallResult reply = engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), item.word}});
    if (const auto result = objectWithList(reply, "entries")) {
      payload = lookupPayload(QStringLiteral("terms"), "result", *result, item.word, QStringLiteral("history"));
    }
  }
  if (!payload) return;
  if (searching_) hideSuggestions();
  showNewPayload(*payload, false);
}

void PopupController::togglePin(const SideItem& item) {
  (void)engineCall(QStringLiteral("set_pinned"), {{QStringLiteral("id"), item.id}, {QStringLiteral("pinned"), !item.pinned}});
  reloadSideList(false);
}

void PopupController::deleteSideItem(const SideItem& item) {
  (void)engineCall(QStringLiteral("delete_history_item"), {{QStringLiteral("id"), item.id}});
  reloadSideList(false);
}

void PopupController::goBack() {
  const auto payload = popLastPayload(stack_);
  if (!payload) return;
  render(*payload, true);
  refitHeight();
}

bool PopupController::handleKey(QKeyEvent* event) {
  if (searching_) {
    const QWidget* focus = panel_->focusWidget();
    if (!focus || focus == field_) return false;
  }
  if (event->key() == Qt::Key_Escape) {
    hidePopup();
    return true;
  }
  if (event->key() == Qt::Key_Backspace && !stack_.isEmpty()) {
    goBack();
    return true;
  }
  // The arrows and page keys scroll the entry, as they scroll a page being read (the read-only text
  // would move a caret nobody sees), by the steps of the search field's keys.
  constexpr Qt::KeyboardModifiers kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (!(event->modifiers() & kHeld)) {
    switch (event->key()) {
      case Qt::Key_Down: scrollEntryBy(kEntryLineStep); return true;
      case Qt::Key_Up: scrollEntryBy(-kEntryLineStep); return true;
      case Qt::Key_PageDown: scrollEntryBy(kEntryPageStep); return true;
      case Qt::Key_PageUp: scrollEntryBy(-kEntryPageStep); return true;
      default: break;
    }
  }
  if (event->modifiers() & Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_Equal:
      case Qt::Key_Plus: zoomBy(0.1); return true;
      case Qt::Key_Minus: zoomBy(-0.1); return true;
      case Qt::Key_0: zoomBy(1 - zoom_); return true;
      default: return false;
    }
  }
  return false;
}

}  // namespace kivomar::popup
