// What the popup's tests share: a fixture with a fake engine, hand-run timers, a test clipboard,
// recorders for the engine's direct functions and the application's services, a 1440 × 900
// screen, and payload builders.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRectF>
#include <QStringList>
#include <QThreadPool>
#include <QCoreApplication>

#include <memory>

#include "entry/EntryDocument.h"
#include "entry/EntryTextView.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"
#include "testing/TestSeams.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedView.h"

namespace kivomar::popup::testsupport {

inline QJsonObject termEntry(const QString& word, const QString& reading, const QString& gloss) {
  return {{"expression", word},
          {"reading", reading},
          {"definitions", QJsonArray{QJsonObject{{"dictionary", "EDICT"}, {"glossary", QJsonArray{gloss}}}}}};
}

// A lookup result ({"entries": [...]}) of one word.
// A lookup result ({"entries": [...]}) of one word, glossed "gloss of " and the word.
inline QJsonObject lookupResult(const QString& word, const QString& reading = {}) {
  return {{"entries", QJsonArray{termEntry(word, reading, QStringLiteral("gloss of ") + word)}}};
}

inline QJsonObject termsPayload(const QString& word, const QString& reading = {}) {
  return {{"kind", "terms"}, {"result", lookupResult(word, reading)}, {"scannedText", word}};
}

// The settings the engine answers unless a test changes them.
inline QJsonObject defaultSettings() {
  return {{"theme", "dark"},          {"popupZoom", 1},          {"popupWidth", 420},
          {"popupMaxHeight", 520},    {"popupSideZoom", 1},      {"popupSideWidth", 124},
          {"popupSideCollapsed", false}, {"popupWindowed", false}, {"popupWindowRect", QJsonArray{0, 0, 0, 0}},
          {"recordHistory", true}};
}

inline QJsonObject sideWords(int count, int total = -1) {
  QJsonArray items;
  for (int i = 0; i < count; ++i) {
    items.push_back(QJsonObject{{"id", i + 1}, {"pinned", i == 0}, {"lang", i % 2 ? "en" : "ja"},
                                {"word", QStringLiteral("語%1").arg(i)}, {"reading", "ご"}, {"gloss", "word"}});
  }
  QJsonObject reply{{"items", items}};
  if (total >= 0) reply.insert("total", total);
  return reply;
}

inline QString outputPath(const QString& name) {
  const QString dir = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT", QDir::tempPath());
  QDir().mkpath(dir);
  return dir + u'/' + name;
}

// The primary screen of the tests.
inline const ScreenArea kScreen{{0, 0, 1440, 900}, {0, 0, 1440, 900}};

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge.reply("get_settings", defaultSettings());
    bridge.reply("app_version", "1.0.103");
    bridge.reply("sidebar_words", sideWords(3));
    bridge.reply("set_searching", QJsonValue());
    bridge.reply("search", QJsonObject{{"kind", "search"}, {"query", ""}, {"source", "search"}});
    popupEngine() = {[this] { ++hidden; }, [this](double x, double y, double w, double h) { frames << QRectF(x, y, w, h); }};
    popupScreens() = {[] { return ScreenLayout{{kScreen}, 0}; }, [this] { return pointer; }};
    AppServices& s = appServices();
    s.stopSpeech = [this] { services << "stop"; };
    s.speak = [this](const QString& t) { services << "speak " + t; };
    s.speakEnglishWord = [this](const QString& t) { services << "speakEnglish " + t; };
    s.speakJapanese = [this](const QString& t) { services << "speakJapanese " + t; };
    s.openSettings = [this] { services << "settings"; };
    s.openHistory = [this] { services << "history"; };
    s.openWordMap = [this](const QString& id, const QString& lang) { services << "wordMap " + id + " " + lang; };
  }
  void TearDown() override {
    settle();
    popup.reset();
    popupEngine() = {};
    resetPopupScreens();
    appServices() = {};
  }

  // Makes the popup under test (after the test has scripted the engine).
  PopupController& make() {
    popup = std::make_unique<PopupController>();
    return *popup;
  }

  // Lets the engine calls made off the main thread finish and their answers arrive.
  static void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
  // Shows a lookup and waits for its side list.
  void showAndSettle(const QJsonObject& event) {
    popup->showLookup(event);
    settle();
  }

  QString shownText() const { return entry::entryText(popup->text()->document()); }
  // A lookup event at (x, y) over a line 20 high around it.
  QJsonObject lookupEvent(const QJsonObject& payload, double x = 100, double y = 200) const {
    return {{"payload", payload}, {"x", x}, {"y", y}, {"lineRect", QJsonArray{x - 10, y - 10, 300, 20}}};
  }
  // Whether the entry shows the word's gloss.
  bool shows(const QString& word) const { return shownText().contains(QStringLiteral("gloss of ") + word); }

  testing::FakeTimers timers;
  testing::FakeBridge bridge;
  testing::TestPasteboard pasteboard;
  QList<QRectF> frames;
  int hidden = 0;
  QStringList services;
  QPointF pointer{700, 400};
  std::unique_ptr<PopupController> popup;
};

}  // namespace kivomar::popup::testsupport
