// The detail panel of the history pane: the chosen word's full entry, looked up again by its
// language and drawn by the entry renderer; links open further words in the panel with a back
// link, speak, copy or open the word map. The splitter sets the panel's width, remembered as
// "kivomar.words.panelWidth" and shared with the word map's panel.
#include <QScrollBar>

#include <cmath>

#include "bridge/EngineCall.h"
#include "entry/EntryRenderer.h"
#include "entry/EntryTextView.h"
#include "toolkit/FlowRow.h"
#include "toolkit/Pasteboard.h"
#include "toolkit/UserDefaults.h"
#include "words/HistoryPane.h"
#include "words/RingsPane.h"
#include "words/WordsPalette.h"
#include "toolkit/AppServices.h"
#include "words/WordsWindow.h"

namespace kivomar::words {

namespace {

const QString kPanelWidthKey = QStringLiteral("kivomar.words.panelWidth");

// The first entry's text "idea" (its word-map id), or none.
std::optional<QString> firstIdea(const QList<QJsonObject>& entries) {
  for (const QJsonObject& entry : entries) {
    const QJsonValue idea = entry.value(QLatin1String("idea"));
    if (idea.isString()) return idea.toString();
  }
  return std::nullopt;
}

// The term entries of a "lookup_quiet" reply (none on an error).
QList<QJsonObject> termEntries(const CallResult& reply) {
  if (!reply || !reply->isObject()) return {};
  return objectsOf(reply->toObject().value(QLatin1String("entries")));
}

// Here the reply itself is the list, with no "entries" around it. An error gives an empty list, so
// callers treat it like a word without entries.
QList<QJsonObject> listEntries(const CallResult& reply) { return reply ? objectsOf(*reply) : QList<QJsonObject>(); }

}  // namespace

// The width is kept without the zoom, so one value serves windows at different zooms. With nothing
// stored, the conversion gives 0.
qreal storedDetailPanelWidth() { return userDefaults().value(kPanelWidthKey).toDouble(); }

void saveDetailPanelWidth(qreal width) { userDefaults().setValue(kPanelWidthKey, static_cast<double>(width)); }

void forgetDetailPanelWidth() { userDefaults().remove(kPanelWidthKey); }

// Widths passed to the layout rules are unzoomed, so the measured control is divided by the zoom
// before its 32 is added: 480 pixels at zoom 1.5 give 320 + 32 = 352, which then competes with 320
// and the list's line.
qreal HistoryWindowController::reservedWidth() const {
  // The list keeps room for the header's widest control and for rows on one line.
  const qreal line = listLineWidth();
  if (!headerControls_) return std::max(line, 320.0);
  return std::max({headerControls_->widestItem() / zoom_ + 32, 320.0, line});
}

qreal HistoryWindowController::listLineWidth() const { return list_->oneLineWidth() / zoom_; }

qreal HistoryWindowController::windowWidth() const {
  QWidget* window = window_.window();
  // 1100 stands in for the width while there is no window to measure.
  return window ? window->width() / zoom_ : 1100;
}

// The panel's width with 0 for the entry's need, so it does not depend on what is shown. The sum
// is done unzoomed and only the result is scaled and rounded to whole pixels.
int HistoryWindowController::fittedPanelWidth() const {
  const qreal least = leastPanelWidth(windowWidth(), listLineWidth());
  return static_cast<int>(
      std::lround(detailPanelWidth(windowWidth(), reservedWidth(), storedDetailPanelWidth(), 0, least) * zoom_));
}

// The same sum with the need that fitPanelToEntry last measured in entryPoints_.
int HistoryWindowController::wantedPanelWidth() const {
  const qreal least = leastPanelWidth(windowWidth(), listLineWidth());
  return static_cast<int>(std::lround(
      detailPanelWidth(windowWidth(), reservedWidth(), storedDetailPanelWidth(), entryPoints_, least) * zoom_));
}

void HistoryWindowController::fitPanelToEntry() {
  // What the panel holds beside the entry's text: its edge, the text view's frame and the room of a
  // scroll bar (a long entry gets one; a short one keeps the same width).
  const int chrome = panelEdge_->width() + 2 * panelText_->frameWidth() + panelText_->verticalScrollBar()->sizeHint().width();
  // Laid out in the room the panel may take, the entry's widest line (the insets included).
  const qreal needed = panelText_->neededWidth(std::max(fittedPanelWidth() - chrome, 1));
  // Must be set before wantedPanelWidth reads it. A need of 400.2 pixels with 20 of chrome at zoom
  // 1.5 is stored as (401 + 20) / 1.5, about 280.7.
  entryPoints_ = (std::ceil(needed) + chrome) / zoom_;
  setPanelWidth(wantedPanelWidth());
}

// Every change of the panel's word comes through here: a pick in the list or rings starts a new
// trail, while pushDetail and popDetail pass keepStack because they have already arranged the
// stack. The lookups are engine calls made in place, so the entry is drawn by the time this
// returns.
void HistoryWindowController::showDetail(const std::optional<QJsonObject>& item, bool keepStack) {
  if (!keepStack) panelStack_.clear();
  shown_ = item;
  // Cleared before the lookup, so a word without an idea cannot leave openIdea pointing at the
  // previous one.
  shownIdea_.reset();
  recenter_->hide();
  splitter_->show();
  panel_->show();
  setPanelWidth(fittedPanelWidth());

  // The order matters: the text view must hold the new document before fitPanelToEntry can measure
  // it, and the head is fitted once the panel has its width.
  auto display = [this](entry::EntryRenderer& renderer, bool scrollToTop) {
    renderer.finishOutput();
    panelText_->showEntry(renderer.takeDocument(), scrollToTop);
    fitPanelToEntry();
    fitPanelHead();
  };

  if (!item) {
    setPicked(std::nullopt);
    // A panel that cannot be closed stays and shows a hint; otherwise it goes, together with its
    // splitter.
    if (!panelClosable()) {
      panelTitle_->setText(QString());
      entry::EntryRenderer renderer(theme_, zoom_, {true, true, true, true});
      renderer.renderMessage(QStringLiteral("點左邊的單字，這裡顯示它的完整釋義。"));
      display(renderer, false);
    } else {
      panel_->hide();
      splitter_->hide();
      setPanelWidth(0);
    }
    return;
  }

  const QString lang = textOf(item->value(QLatin1String("lang")));
  const QString word = textOf(item->value(QLatin1String("word")));
  panelTitle_->setText(panelStack_.isEmpty() ? QStringLiteral("查詢歷史 · ") + languageLabel(lang)
                                             : QStringLiteral("釋義裡的字"));
  // Scale 1 at the window's own size; the window's zoom enlarges the entry with everything else.
  entry::EntryRenderer renderer(theme_, zoom_, {true, lang != QLatin1String("en"), true, true});
  // The last item on the stack is the word the link returns to; it is only read here, and
  // popDetail removes it.
  if (!panelStack_.isEmpty()) {
    renderer.renderActionLink(QStringLiteral("← 回到 ") + textOf(panelStack_.last().value(QLatin1String("word"))),
                              [this] { popDetail(); });
  }

  bool found = false;
  if (lang == QLatin1String("en")) {
    const QList<QJsonObject> all = listEntries(engineCall(QStringLiteral("lookup_english_quiet"), {{"word", word}}));
    QList<QJsonObject> matching;
    for (const QJsonObject& entry : all) {
      // Case is ignored, so "polish" keeps both "Polish" and "polish" when the reply has them.
      if (textOf(entry.value(QLatin1String("word"))).toLower() == word.toLower()) matching << entry;
    }
    // When no headword equals the word, the whole reply is shown: if "ran" brings only "run", that
    // entry appears instead of the message that nothing was found.
    if (matching.isEmpty()) matching = all;
    if (!matching.isEmpty()) {
      renderer.renderEach(matching, &entry::EntryRenderer::renderEnglishEntry);
      shownIdea_ = firstIdea(matching);
      found = true;
    }
  } else if (lang == QLatin1String("kanji")) {
    // Kanji entries are neither filtered nor searched for an idea, so the map button stays hidden
    // for them.
    const QList<QJsonObject> all = listEntries(engineCall(QStringLiteral("lookup_kanji"), {{"character", word}}));
    if (!all.isEmpty()) {
      renderer.renderEach(all, &entry::EntryRenderer::renderKanjiEntry);
      found = true;
    }
  } else {
    // Any language other than "en" and "kanji" is looked up as a term, an item without a language
    // included.
    const QList<QJsonObject> all = termEntries(engineCall(QStringLiteral("lookup_quiet"), {{"text", word}}));
    const QString reading = textOf(item->value(QLatin1String("reading")));
    QList<QJsonObject> matching;
    for (const QJsonObject& entry : all) {
      const QJsonValue expression = entry.value(QLatin1String("expression"));
      const QJsonValue entryReading = entry.value(QLatin1String("reading"));
      if (!expression.isString() || expression.toString() != word) continue;
      // A known reading separates words written alike: 辛い with つらい leaves out the entry read からい.
      // An item without a reading keeps them all.
      if (!reading.isEmpty() && !(entryReading.isString() && entryReading.toString() == reading)) continue;
      matching << entry;
    }
    if (matching.isEmpty()) matching = all;
    if (!matching.isEmpty()) {
      renderer.renderTerms(matching);
      shownIdea_ = firstIdea(matching);
      found = true;
    }
  }
  // A failed call and an empty reply both end here, since the helpers turn an error into an empty
  // list.
  if (!found) renderer.renderMessage(QStringLiteral("字典裡沒有這個字的釋義"));
  display(renderer, true);
  recenter_->setVisible(shownIdea_.has_value());
  // Fitted a second time because the map button's visibility, just settled, changes what the head
  // has to hold.
  fitPanelHead();
}

// The current word is saved before showDetail overwrites shown_. From A, opening B and then C
// leaves the stack at A, B; going back takes B off and shows it with A still behind it.
void HistoryWindowController::pushDetail(const QJsonObject& item) {
  if (shown_) panelStack_.append(*shown_);
  showDetail(item, true);
}

void HistoryWindowController::popDetail() {
  if (panelStack_.isEmpty()) return;
  // Taken off before showDetail, whose title and back link depend on what remains. The word being
  // left is not kept, so there is no way forward again.
  const QJsonObject previous = panelStack_.takeLast();
  showDetail(previous, true);
}

void HistoryWindowController::detailAction(const Action& clicked) {
  // The action may live in the document that the panel is about to replace: keep a copy.
  const Action action = clicked;
  const QString text = action.text();
  switch (action.kind()) {
    case Action::Kind::Jp:
    case Action::Kind::Search: {
      const QList<QJsonObject> entries = termEntries(engineCall(QStringLiteral("lookup_quiet"), {{"text", text}}));
      // Looked up before anything is pushed, so a link to a word without entries leaves the panel
      // and its stack as they are.
      if (entries.isEmpty()) return;
      const QJsonValue expression = entries.first().value(QLatin1String("expression"));
      const QJsonValue reading = entries.first().value(QLatin1String("reading"));
      // The first entry's own spelling and reading are pushed, not the clicked text: if 食べた brings
      // 食べる first, the panel opens 食べる, and showDetail filters by that reading.
      pushDetail({{"lang", "ja"},
                  {"word", expression.isString() ? expression.toString() : text},
                  {"reading", reading.isString() ? reading.toString() : QString()}});
      return;
    }
    case Action::Kind::SearchEnglish:
      if (listEntries(engineCall(QStringLiteral("lookup_english_quiet"), {{"word", text}})).isEmpty()) return;
      pushDetail({{"lang", "en"}, {"word", text}, {"reading", ""}});
      return;
    case Action::Kind::Kanji:
      if (listEntries(engineCall(QStringLiteral("lookup_kanji"), {{"character", text}})).isEmpty()) return;
      pushDetail({{"lang", "kanji"}, {"word", text}, {"reading", ""}});
      return;
    case Action::Kind::Idea:
      window_.map().show(text, action.language());
      return;
    case Action::Kind::SpeakEnglish:
      // A service that is not set makes the click do nothing.
      if (appServices().speakEnglishWord) appServices().speakEnglishWord(text);
      return;
    case Action::Kind::SpeakJapanese:
      if (appServices().speakJapanese) appServices().speakJapanese(text);
      return;
    case Action::Kind::Say:
      if (appServices().speak) appServices().speak(text);
      return;
    case Action::Kind::Copy:
      copyToPasteboard(text);
      return;
    case Action::Kind::Run:
      // The local copy keeps the callback alive while it runs, even when it replaces the document
      // it came from, as the back link does.
      if (const std::function<void()> run = action.callback()) run();
      return;
    case Action::Kind::Analyze:
    case Action::Kind::BackTo:
      return;
  }
}

// A word picked in the rings was not reached through an entry, so the trail of back links is
// dropped.
void HistoryWindowController::ringsPicked(const QJsonObject& item) {
  setPicked(rowKey(item));
  showDetail(item, false);
}

void HistoryWindowController::closePanelTapped() { showDetail(std::nullopt, false); }

void HistoryWindowController::openIdea() {
  if (!shownIdea_) return;
  // Only "en" opens the English map; an idea from any other language's entry goes to the Japanese
  // one.
  const bool english = shown_ && shown_->value(QLatin1String("lang")) == QJsonValue(QStringLiteral("en"));
  window_.map().show(*shownIdea_, english ? QStringLiteral("en") : QStringLiteral("ja"));
}

// Pixels are brought to unzoomed units for the rules and back for the panel. Dragging only moves
// the panel; storing the width is left to saveDetailPanelWidth.
void HistoryWindowController::splitterDragged(qreal x) {
  const qreal width = draggedPanelWidth(x / zoom_, root_->width() / zoom_, windowWidth(), reservedWidth(),
                                        leastPanelWidth(windowWidth(), listLineWidth()));
  setPanelWidth(static_cast<int>(std::lround(width * zoom_)));
}

// The qualifier is needed: inside the class the bare name finds this method, which takes no
// argument. A panel of 540 pixels at zoom 1.5 is stored as 360.
void HistoryWindowController::saveDetailPanelWidth() { words::saveDetailPanelWidth(panelWidth_ / zoom_); }

void HistoryWindowController::splitterReset() {
  // Forgotten first, because the fitting below reads the stored width. A closed panel has width 0
  // and is left closed.
  forgetDetailPanelWidth();
  if (panelWidth_ > 0) fitPanelToEntry();
}

}  // namespace kivomar::words
