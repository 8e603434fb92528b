/*
 * Ties actions to stretches of text in a QTextDocument. A character format carries just an
 * integer, the index of its action in a table that is a child of the document and dies with it.
 * setAction() appends to the table and writes the index; actionAt() finds the fragment at a
 * position, and actionFor() turns its format back into the action.
 */
#include "toolkit/Action.h"

#include <QObject>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <vector>

namespace kivomar {
namespace {

// The actions of one document, indexed by the value of `kvAction`; a child of the document.
class ActionTable : public QObject {
 public:
  explicit ActionTable(QTextDocument* document) : QObject(document) { setObjectName(QStringLiteral("kvActions")); }
  std::vector<Action> actions;
};

// The table is found by its object name, so no other direct child of the document may bear it.
// Lookups pass false for `create` and leave the document unchanged.
ActionTable* tableOf(const QTextDocument* document, bool create) {
  if (!document) return nullptr;
  auto* table = document->findChild<ActionTable*>(QStringLiteral("kvActions"), Qt::FindDirectChildrenOnly);
  if (!table && create) table = new ActionTable(const_cast<QTextDocument*>(document));
  return table;
}

}  // namespace

bool Action::operator==(const Action& other) const {
  // A Run action equals nothing, not even its own copy.
  if (kind_ != other.kind_ || kind_ == Kind::Run) return false;
  return text_ == other.text_ && language_ == other.language_ && index_ == other.index_;
}

QString actionKindName(Action::Kind kind) {
  switch (kind) {
    case Action::Kind::Jp: return QStringLiteral("jp");
    case Action::Kind::Search: return QStringLiteral("search");
    case Action::Kind::SearchEnglish: return QStringLiteral("searchEnglish");
    case Action::Kind::Kanji: return QStringLiteral("kanji");
    case Action::Kind::Idea: return QStringLiteral("idea");
    case Action::Kind::SpeakEnglish: return QStringLiteral("speakEnglish");
    case Action::Kind::SpeakJapanese: return QStringLiteral("speakJapanese");
    case Action::Kind::Analyze: return QStringLiteral("analyze");
    case Action::Kind::Say: return QStringLiteral("say");
    case Action::Kind::Copy: return QStringLiteral("copy");
    case Action::Kind::BackTo: return QStringLiteral("backTo");
    case Action::Kind::Run: return QStringLiteral("run");
  }
  return {};
}

QString describeAction(const Action& action) {
  const QString name = actionKindName(action.kind());
  switch (action.kind()) {
    // Both texts go into one arg() call, so a "%3" inside the action's text is kept as it is and
    // not filled with the language.
    case Action::Kind::Idea: return QStringLiteral("%1(%2, %3)").arg(name, action.text(), action.language());
    case Action::Kind::BackTo: return QStringLiteral("%1(%2)").arg(name).arg(action.index());
    case Action::Kind::Run: return name;
    default: return QStringLiteral("%1(%2)").arg(name, action.text());
  }
}

void setAction(QTextCharFormat& format, QTextDocument* document, Action action) {
  ActionTable* table = tableOf(document, true);
  if (!table) return;
  // Entries are not shared or removed here, so earlier indices stay good and the same action set
  // twice gets two. An index means something only in the document it was made for.
  table->actions.push_back(std::move(action));
  format.setProperty(kvAction, static_cast<int>(table->actions.size() - 1));
}

std::optional<Action> actionFor(const QTextDocument* document, const QTextFormat& format) {
  if (!format.hasProperty(kvAction)) return std::nullopt;
  const ActionTable* table = tableOf(document, false);
  const int index = format.intProperty(kvAction);
  if (!table || index < 0 || static_cast<size_t>(index) >= table->actions.size()) return std::nullopt;
  return table->actions[static_cast<size_t>(index)];
}

std::optional<Action> actionAt(const QTextDocument* document, int position) {
  if (!document || position < 0 || position >= document->characterCount()) return std::nullopt;
  const QTextBlock block = document->findBlock(position);
  if (!block.isValid()) return std::nullopt;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    // The end is exclusive: a fragment at 4 of length 3 holds 4 to 6. A position on a block's
    // closing separator lies in no fragment and gives none.
    if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
      return actionFor(document, fragment.charFormat());
    }
  }
  return std::nullopt;
}

}  // namespace kivomar
