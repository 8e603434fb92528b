// What a click on rendered dictionary text does. The entry renderer and its cells mark text with an
// `Action`; the entry text view resolves a click to the action under it and hands it to the handler
// its owner installed (the popup and the words windows each have their own).
//
// In a QTextDocument an action is stored as the character-format property `kvAction`: an index into
// the document's action table (`ActionTable`, a child object of the document, so it lives and dies
// with it). Use `setAction` to attach one to a format and `actionAt` / `actionFor` to read it back.
// Actions are immutable values; everything here runs on the main thread.
#pragma once

#include <QString>
#include <QTextFormat>

#include <functional>
#include <optional>

class QTextCharFormat;
class QTextDocument;

namespace kivomar {

// The character-format property that holds an action's index in the document's action table.
inline constexpr int kvAction = QTextFormat::UserProperty + 0x4B56;

class Action {
 public:
  // The kinds in their declaration order, with their payloads.
  enum class Kind {
    Jp,             // text: look the Japanese text up
    Search,         // text: look the text up (search link)
    SearchEnglish,  // word: look the English word up
    Kanji,          // character: show the kanji entry of one character
    Idea,           // word-graph id and language ("ja" or "en"): open the word map at that word
    SpeakEnglish,   // word: speak the English word
    SpeakJapanese,  // text: speak with the Japanese voice
    Analyze,        // sentence: show the sentence analysis
    Say,            // text: speak, the voice chosen by the text's language
    Copy,           // text: copy to the clipboard
    BackTo,         // index: go back to that entry of the back stack
    Run,            // callback: run it
  };

  static Action jp(QString text) { return Action(Kind::Jp, std::move(text)); }
  static Action search(QString text) { return Action(Kind::Search, std::move(text)); }
  static Action searchEnglish(QString word) { return Action(Kind::SearchEnglish, std::move(word)); }
  static Action kanji(QString character) { return Action(Kind::Kanji, std::move(character)); }
  static Action idea(QString id, QString language) {
    Action a(Kind::Idea, std::move(id));
    a.language_ = std::move(language);
    return a;
  }
  static Action speakEnglish(QString word) { return Action(Kind::SpeakEnglish, std::move(word)); }
  static Action speakJapanese(QString text) { return Action(Kind::SpeakJapanese, std::move(text)); }
  static Action analyze(QString sentence) { return Action(Kind::Analyze, std::move(sentence)); }
  static Action say(QString text) { return Action(Kind::Say, std::move(text)); }
  static Action copy(QString text) { return Action(Kind::Copy, std::move(text)); }
  static Action backTo(qint64 index) {
    Action a(Kind::BackTo, {});
    a.index_ = index;
    return a;
  }
  static Action run(std::function<void()> callback) {
    Action a(Kind::Run, {});
    a.callback_ = std::move(callback);
    return a;
  }

  Kind kind() const { return kind_; }
  // The text payload: the text, word, character or sentence; the word-graph id for `Idea`.
  const QString& text() const { return text_; }
  // The language of an `Idea` action.
  const QString& language() const { return language_; }
  // The back-stack index of a `BackTo` action.
  qint64 index() const { return index_; }
  // The callback of a `Run` action.
  const std::function<void()>& callback() const { return callback_; }

  // Same kind and payload. Two `Run` actions are never equal: callbacks cannot be compared.
  bool operator==(const Action& other) const;

 private:
  Action(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  QString text_;
  QString language_;
  qint64 index_ = 0;
  std::function<void()> callback_;
};

// The name of a kind as the code spells it ("jp", "searchEnglish", "backTo" …), for tests and logs.
QString actionKindName(Action::Kind kind);
// "jp(食べる)", "idea(123, ja)", "backTo(2)", "run": a readable form for tests and logs.
QString describeAction(const Action& action);

// Adds `action` to the document's action table and stores its index in `format` under `kvAction`.
void setAction(QTextCharFormat& format, QTextDocument* document, Action action);
// The action of a format of `document`, if it carries one.
std::optional<Action> actionFor(const QTextDocument* document, const QTextFormat& format);
// The action of the character at `position` of `document` (the character after the position, as
// a click on it sees it), if it carries one.
std::optional<Action> actionAt(const QTextDocument* document, int position);

}  // namespace kivomar
