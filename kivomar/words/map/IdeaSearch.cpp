// The word-map pane's legend, search field with its results, random word, speech, auto-speak
// switch and the words clicked on the map ("seen").
#include <QKeyEvent>
#include <QLineEdit>

#include "bridge/EngineCall.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/UserDefaults.h"
#include "words/map/IdeaPaneParts.h"
#include "words/map/IdeaWindowController.h"
#include "words/map/LegendBar.h"
#include "words/map/LegendModel.h"
#include "words/map/MapView.h"
#include "words/map/ResultsView.h"

namespace kivomar::words::idea {

void IdeaWindowController::rebuildLegend(const QJsonObject& map) {
  if (dropAbsentChar(mapView_->filter, legendPresence(map, lang_))) mapView_->update();
  legendLeftOut_ = mapView_->layout().leftOut;
  legendBlamesWindow_ = mapView_->windowTooSmall();
  legend_->setContent(legendContent(map, lang_, mapView_->filter, legendLeftOut_, legendBlamesWindow_), theme_);
}

void IdeaWindowController::runSearch() {
  QString text = search_->field()->text();
  qsizetype start = 0;
  qsizetype end = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  text = text.mid(start, end - start);
  if (text.isEmpty()) {
    results_->close();
    return;
  }
  const QList<QJsonObject> found =
      engineCallList(QStringLiteral("idea_search"), {{QStringLiteral("query"), text}, {QStringLiteral("lang"), lang_}});
  results_->list()->setWords(found, lang_);
  results_->fitList();
  if (!results_->isShown()) {
    results_->showUnderAnchor();
    search_->field()->setFocus(Qt::OtherFocusReason);
    search_->field()->setCursorPosition(static_cast<int>(search_->field()->text().size()));
  }
}

bool IdeaWindowController::searchKey(QKeyEvent* event) {
  ResultsView* list = results_->list();
  switch (event->key()) {
    case Qt::Key_Down:
      list->moveActive(+1);
      return true;
    case Qt::Key_Up:
      list->moveActive(-1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (const auto id = list->activeID()) pickResult(*id);
      return true;
    case Qt::Key_Escape:
      results_->close();
      mapView_->setFocus(Qt::OtherFocusReason);
      return true;
    default:
      return false;
  }
}

void IdeaWindowController::pickResult(const QString& id) {
  results_->close();
  search_->setText(QString());
  mapView_->setFocus(Qt::OtherFocusReason);
  showWord(id);
}

void IdeaWindowController::randomWord() {
  const CallResult reply = engineCall(QStringLiteral("idea_random"), QJsonObject());
  if (!reply || !reply->isObject()) return;
  const QJsonValue id = reply->toObject().value(QStringLiteral("id"));
  if (!id.isString()) return;
  unrecorded_.insert(id.toString());
  showWord(id.toString());
}

bool IdeaWindowController::autoSpeak() const { return readAutoSpeak(); }

void IdeaWindowController::toggleAutoSpeak() {
  const bool on = !autoSpeak();
  userDefaults().setValue(QString::fromLatin1(kAutoSpeakKey), on);
  if (!on) stopSpeech();
  updateAutoSpeakButton();
}

void IdeaWindowController::updateAutoSpeakButton() {
  if (autoSpeak()) {
    autoSpeakButton_->setTitle(QStringLiteral("🔊 點字發音"));
    autoSpeakButton_->setToolTip(QStringLiteral("現在：點一個字就念出來。按一下改成靜音，只在按 🔊 時才發音"));
  } else {
    autoSpeakButton_->setTitle(QStringLiteral("🔇 靜音"));
    autoSpeakButton_->setToolTip(QStringLiteral("現在：點字不發音，按 🔊 才念。按一下改回點字就念出來"));
  }
}

void IdeaWindowController::stopSpeech() { runService(appServices().stopSpeech); }

void IdeaWindowController::speakWord(const IdeaWord& word) {
  const AppServices& speech = appServices();
  if (lang_ == QLatin1String("ja")) {
    if (speech.speakJapanese) speech.speakJapanese(wordText(word, QStringLiteral("ja")));
  } else if (speech.speakEnglishWord) {
    speech.speakEnglishWord(wordText(word, QStringLiteral("en")));
  }
}

void IdeaWindowController::markSeen(const QString& id) {
  if (seen_.contains(id)) return;
  seen_.insert(id);
  QStringList stored = readSeen();
  stored.push_back(id);
  if (stored.size() > kSeenLimit) stored.erase(stored.begin(), stored.begin() + (stored.size() - kSeenLimit));
  userDefaults().setValue(QString::fromLatin1(kSeenKey), stored);
  mapView_->seen = seen_;
}

void IdeaWindowController::tapWord(const IdeaWord& word, bool isCenter) {
  if (isCenter) {
    if (autoSpeak()) speakWord(word);
    showDetail(word, false);
    return;
  }
  const QString id = wordText(word, QStringLiteral("id"));
  markSeen(id);
  if (sel_ && wordText(*sel_, QStringLiteral("id")) == id) {
    // A second click on the selected word makes it the centre.
    showWord(id);
    return;
  }
  if (autoSpeak()) speakWord(word);
  showDetail(word, false);
}

void IdeaWindowController::speakCenter() {
  const QJsonObject* map = currentMap();
  if (!map) return;
  const QJsonValue center = map->value(QStringLiteral("center"));
  if (center.isObject()) speakWord(center.toObject());
}

}  // namespace kivomar::words::idea
