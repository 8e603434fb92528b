// The word-map pane's detail panel: the dictionary entry of the selected word with its relation
// to the centre, recorded in the history once per run, and the links inside the entry.
#include <QJsonArray>
#include <QLabel>

#include "bridge/EngineCall.h"
#include "entry/EntryRenderer.h"
#include "entry/EntryTextView.h"
#include "toolkit/AppServices.h"
#include "toolkit/Pasteboard.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "words/map/IdeaPaneParts.h"
#include "words/map/IdeaWindowController.h"
#include "words/map/MapView.h"

namespace kivomar::words::idea {
namespace {

const QString kNoDefinition = QStringLiteral("字典裡沒有這個字的釋義");

}  // namespace

// Without a word, the panel closes and the selection and the way back are cleared. With one,
// `sel_` must be set before `renderDetail`, which takes its word from there. `keepStack` is true
// for links inside an entry and for the way back; any other opening starts a new chain.
void IdeaWindowController::showDetail(const std::optional<IdeaWord>& word, bool keepStack) {
  if (!word) {
    sel_.reset();
    panelStack_.clear();
    mapView_->selected.reset();
    mapView_->update();
    panel_->hide();
    splitter_->hide();
    panelWidth_ = 0;
    return;
  }
  sel_ = *word;
  if (!keepStack) panelStack_.clear();
  // The same id marks the word on the map and is compared with the trail's end below.
  const QString id = wordText(*word, QStringLiteral("id"));
  mapView_->selected = id;
  mapView_->update();
  panel_->show();
  splitter_->show();
  setPanelWidth(fittedPanelWidth());
  borderView_->setFill(theme_.border);

  // The last id of the trail is the map's centre, so the button for recentring is hidden for that
  // word.
  const bool isCenter = !trail_.isEmpty() && trail_.last() == id;
  recenter_->setVisible(!isCenter);
  panelTitle_->setText(isCenter ? QStringLiteral("中心字") : relationText(*word));

  record(*word);
  renderDetail();
}

// Recording goes by language and text, not by id, so two words with the same text are recorded
// once. In English mode, a word whose "lookup" is "ja" and whose "ja" is 挨拶 still gives the key
// "ja:挨拶".
void IdeaWindowController::record(const IdeaWord& word) {
  const QString id = wordText(word, QStringLiteral("id"));
  // `show` puts the word it opens itself, given or random, into this set, and such a word stays
  // out of the history.
  if (unrecorded_.contains(id)) return;
  const QString lookup = wordTextIf(word, QStringLiteral("lookup")).value_or(lang_);
  const bool english = lookup == QLatin1String("en");
  const QString text = wordText(word, english ? QStringLiteral("en") : QStringLiteral("ja"));
  if (text.isEmpty()) return;
  const QString key = (english ? QStringLiteral("en:") : QStringLiteral("ja:")) + text;
  if (recorded_.contains(key)) return;
  // The key is entered before the call and the reply is dropped, so a failed call is not repeated
  // for this word.
  recorded_.insert(key);
  QJsonObject params{{QStringLiteral("lang"), english ? QStringLiteral("en") : QStringLiteral("ja")},
                     {QStringLiteral("word"), text}};
  const QString reading = wordText(word, QStringLiteral("reading"));
  if (!english && !reading.isEmpty()) params.insert(QStringLiteral("reading"), reading);
  (void)engineCall(QStringLiteral("record_word"), params);
}

// Builds the panel from `sel_` alone: the way back if the stack holds a word, then the entries or
// the message that there are none. The lookups use the engine's quiet calls; the history is
// written by `record`.
void IdeaWindowController::renderDetail() {
  if (!sel_) return;
  const IdeaWord word = *sel_;
  const double z = zoomFactor();
  entry::EntryRenderer renderer(theme_, z, entry::EntryOptions{true, false, false, true});
  if (!panelStack_.isEmpty()) {
    const IdeaWord previous = panelStack_.last();
    const QString label = wordText(previous, lang_ == QLatin1String("ja") ? QStringLiteral("ja") : QStringLiteral("en"));
    // The guarded pointer turns a click on the link into nothing once the controller is gone.
    QPointer<IdeaWindowController> self(this);
    renderer.renderActionLink(QStringLiteral("← 回到 ") + label, [self] {
      if (!self || self->panelStack_.isEmpty()) return;
      // The word leaves the stack before it is shown, so the new panel offers the one before it.
      // After A, B and C the stack is A, B; going back shows B and leaves A.
      const IdeaWord back = self->panelStack_.takeLast();
      self->showDetail(back, true);
    });
  }
  const QString lookup = wordTextIf(word, QStringLiteral("lookup")).value_or(lang_);
  bool rendered = false;
  if (lookup == QLatin1String("ja")) {
    const QString ja = wordText(word, QStringLiteral("ja"));
    const QString reading = wordText(word, QStringLiteral("reading"));
    const QList<QJsonObject> all = entriesOf(engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), ja}}));
    QList<QJsonObject> matching;
    // An entry counts when its expression is the word, or when its reading equals the word's own
    // reading. An empty reading is not compared, or it would match entries that have none.
    for (const QJsonObject& entry : all) {
      if (entry.value(QStringLiteral("expression")).toString() == ja ||
          (!reading.isEmpty() && entry.value(QStringLiteral("reading")).toString() == reading)) {
        matching.push_back(entry);
      }
    }
    // When nothing matches exactly, all that the lookup found is shown rather than nothing.
    const QList<QJsonObject>& entries = matching.isEmpty() ? all : matching;
    if (!entries.isEmpty()) {
      renderer.renderTerms(entries);
      rendered = true;
    }
  } else {
    const QString en = wordText(word, QStringLiteral("en"));
    const QList<QJsonObject> all = engineCallList(QStringLiteral("lookup_english_quiet"), {{QStringLiteral("word"), en}});
    QList<QJsonObject> matching;
    // Case is ignored here, so "Polish" and "polish" both stay; as above, no match means the whole
    // list is shown.
    for (const QJsonObject& entry : all) {
      if (entry.value(QStringLiteral("word")).toString().toLower() == en.toLower()) matching.push_back(entry);
    }
    const QList<QJsonObject>& entries = matching.isEmpty() ? all : matching;
    if (!entries.isEmpty()) {
      renderer.renderEach(entries, &entry::EntryRenderer::renderEnglishEntry);
      rendered = true;
    }
  }
  if (!rendered) renderer.renderMessage(kNoDefinition);
  renderer.finishOutput();
  panelText_->showEntry(renderer.takeDocument(), true);
}

void IdeaWindowController::closePanel() { showDetail(std::nullopt); }

QString IdeaWindowController::relationText(const IdeaWord& word) const { return idea::relationText(word, lang_); }

void IdeaWindowController::handleAction(const Action& action) {
  const AppServices& speech = appServices();
  switch (action.kind()) {
    case Action::Kind::Jp:
    case Action::Kind::Search: {
      const QList<QJsonObject> entries =
          entriesOf(engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), action.text()}}));
      // Returning before the stack is touched leaves the panel as it was when the lookup finds
      // nothing.
      if (entries.isEmpty()) return;
      const QJsonObject& first = entries.first();
      const QString expression = first.value(QStringLiteral("expression")).toString();
      // A text under "idea" is used as the word's id on the map. Without it the id becomes, for
      // example, "lookup:挨拶", and the word cannot be made the centre.
      const QJsonValue idea = first.value(QStringLiteral("idea"));
      const bool onMap = idea.isString();
      // The present word must be pushed before `showDetail` replaces `sel_`.
      if (sel_) panelStack_.push_back(*sel_);
      // "lookup" keeps the entry Japanese in English mode too, and the expression also stands
      // under "en" so that the way back has a label in either language.
      const IdeaWord synthetic{
          {QStringLiteral("id"), onMap ? idea.toString() : QStringLiteral("lookup:") + expression},
          {QStringLiteral("ja"), expression},
          {QStringLiteral("en"), expression},
          {QStringLiteral("reading"), first.value(QStringLiteral("reading")).toString()},
          {QStringLiteral("why"), QStringLiteral("related")},
          {QStringLiteral("lookup"), QStringLiteral("ja")},
      };
      showDetail(synthetic, true);
      // These two lines come after `showDetail`, which sets the same button and title by its own
      // rule.
      recenter_->setVisible(onMap);
      panelTitle_->setText(onMap ? QStringLiteral("釋義裡的字") : QStringLiteral("釋義裡的字（不在關聯圖上）"));
      return;
    }
    case Action::Kind::Idea:
      showWord(action.text());
      return;
    case Action::Kind::SpeakEnglish:
      // The speech services are hooks that may be unset; then the click does nothing.
      if (speech.speakEnglishWord) speech.speakEnglishWord(action.text());
      return;
    case Action::Kind::SpeakJapanese:
      if (speech.speakJapanese) speech.speakJapanese(action.text());
      return;
    case Action::Kind::Say:
      if (speech.speak) speech.speak(action.text());
      return;
    case Action::Kind::Copy:
      copyToPasteboard(action.text());
      return;
    case Action::Kind::Run:
      if (action.callback()) action.callback()();
      return;
    // Links of these kinds have no effect in this panel.
    case Action::Kind::SearchEnglish:
    case Action::Kind::Kanji:
    case Action::Kind::Analyze:
    case Action::Kind::BackTo:
      return;
  }
}

}  // namespace kivomar::words::idea
