// The history pane with 20,000 looked-up words: opening the pane (the words window's first show:
// building it, asking the engine for the list, the rows in day groups and the first paint), a
// change of the language filter and of the search text (reload and paint), and the rings view of
// all the words (opening the pane on the rings; the first paint lays every word box out, later
// paints, as hovering and panning make them, take them from the cache).
//
// The engine is a fake call function that keeps a history of 20,000 words and answers
// "list_history" as the engine does (off the main thread): at most the 5,000 first words of the
// filter (the engine's row limit), the totals of the whole history, as JSON text that the pane
// parses as it would the engine's; the text of each filter is made once, so the figures are the
// front end's own.
// Offscreen platform; figures are medians, printed as "name: value" lines.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/EngineCall.h"
#include "frontend_bench.h"
#include "toolkit/Fonts.h"
#include "toolkit/UserDefaults.h"
#include "words/HistoryPane.h"
#include "words/RingsPane.h"
#include "words/WordsWindow.h"

namespace {

constexpr int kWords = 20000;
constexpr int kRowLimit = 5000;

using frontend_bench::median;
constexpr auto ms = frontend_bench::msSince;

QList<QJsonObject> makeHistory(qint64 now) {
  static const char* japanese[][3] = {
      {"食べる", "たべる", "to eat；to live on (e.g. a salary); to live off; to subsist on"},
      {"勉強", "べんきょう", "study；diligence; working hard; experience; lesson (for the future)"},
      {"図書館", "としょかん", "library"},
      {"美しい", "うつくしい", "beautiful; lovely；good; fine; admirable; praiseworthy"},
      {"走る", "はしる", "to run；to run (of a vehicle); to drive; to travel; to move; to sail"},
      {"有り難う", "ありがとう", "thank you; thanks"},
  };
  static const char* english[][3] = {{"serendipity", "ˏsɛrənˋdɪpɪti", "n. 偶然性"},
                                     {"beautiful", "ˋbjutəfəl", "adj. 漂亮；美；美麗；秀"},
                                     {"run", "rʌn", "v. 跑；跑路；跑步；奔跑；v. 走；v. 駛；n. 跑分"}};
  QList<QJsonObject> words;
  words.reserve(kWords);
  for (int i = 0; i < kWords; ++i) {
    QJsonObject item;
    if (i % 3 == 2) {
      const auto& e = english[i % 3];
      item = {{"lang", "en"}, {"word", QString::fromUtf8(e[0]) + QString::number(i)}, {"reading", e[1]}, {"gloss", e[2]}};
    } else {
      const auto& j = japanese[i % 6];
      item = {{"lang", i % 11 == 0 ? "kanji" : "ja"}, {"word", QString::fromUtf8(j[0]) + QString::number(i)},
              {"reading", j[1]}, {"gloss", j[2]}};
    }
    item["id"] = i + 1;
    item["count"] = 1 + i % 9;
    item["lastAt"] = now - static_cast<qint64>(i) * 900;  // 96 a day: about 200 days
    item["firstAt"] = now - static_cast<qint64>(i) * 900 - 86400;
    item["context"] = "";
    item["examples"] = QJsonArray{QJsonObject{{"text", "例文です"}, {"translation", "an example"}, {"keyword", "例"}}};
    item["level"] = i % 4 == 0 ? QJsonValue("N4") : QJsonValue();
    item["pinned"] = false;
    item["known"] = false;
    item["folders"] = i % 10 == 0 ? QJsonArray{1} : QJsonArray();
    words << item;
  }
  return words;
}

// The fake engine: "list_history" from the history above (each filter's text made once), the
// settings, and an error for anything else.
class FakeEngine {
 public:
  explicit FakeEngine(QList<QJsonObject> words) : words_(std::move(words)) {}

  char* call(std::string_view method, std::string_view json) {
    QByteArray reply;
    if (method == "get_settings") {
      reply = R"({"ok":{"theme":"dark","recordHistory":true}})";
    } else if (method == "list_history") {
      const QByteArray key(json.data(), static_cast<qsizetype>(json.size()));
      auto found = cache_.find(key);
      if (found == cache_.end()) found = cache_.insert(key, listReply(QJsonDocument::fromJson(key).object()));
      reply = *found;
    } else {
      reply = R"({"err":"unknown method"})";
    }
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(reply.size()) + 1));
    std::memcpy(out, reply.constData(), static_cast<size_t>(reply.size()) + 1);
    return out;
  }

 private:
  QByteArray listReply(const QJsonObject& params) const {
    const QString lang = params["lang"].toString();
    const QString query = params["query"].toString().toLower();
    QJsonArray items;
    qint64 lookups = 0;
    for (const QJsonObject& w : words_) {
      lookups += w["count"].toInteger();
      if (!lang.isEmpty() && w["lang"].toString() != lang) continue;
      if (!query.isEmpty() && !w["word"].toString().toLower().contains(query) &&
          !w["gloss"].toString().toLower().contains(query)) {
        continue;
      }
      if (items.size() < kRowLimit) items.append(w);
    }
    const QJsonObject ok{{"items", items},
                         {"folders", QJsonArray{QJsonObject{{"id", 1}, {"name", "生字"}, {"words", kWords / 10}}}},
                         {"words", kWords},
                         {"lookups", lookups}};
    return QJsonDocument(QJsonObject{{"ok", ok}}).toJson(QJsonDocument::Compact);
  }

  QList<QJsonObject> words_;
  QMap<QByteArray, QByteArray> cache_;
};

// Runs the event loop until the pane's list shows its reply (the engine answers off the main thread).
void settle(kivomar::words::HistoryWindowController& pane) {
  while (pane.reloading()) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  QTemporaryDir home;
  kivomar::setUserDefaultsFile(home.filePath("defaults.ini"));

  const qint64 now = QDateTime::currentSecsSinceEpoch();
  FakeEngine engine(makeHistory(now));
  kivomar::setEngineFunctions([&engine](std::string_view m, std::string_view j) { return engine.call(m, j); },
                              [](char* reply) { std::free(reply); });

  using kivomar::words::HistoryWindowController;
  using kivomar::words::WordsWindowController;
  constexpr int runs = 15;
  std::vector<double> listCall, open, reopen, language, search, ringsFirst, ringsAgain, ringsOpen;
  std::printf("words_history_words: %d\n", kWords);
  std::printf("words_history_listed: %d\n", kRowLimit);
  for (int i = 0; i < runs + 1; ++i) {
    QElapsedTimer t;
    t.start();
    (void)kivomar::engineCall("list_history", {{"query", ""}, {"lang", ""}, {"sort", "recent"}});
    const double call = ms(t);

    // Opening: the window and pane are made, the list is asked for, the window is drawn.
    t.restart();
    auto window = std::make_unique<WordsWindowController>();
    HistoryWindowController& pane = window->history();
    pane.show();
    settle(pane);
    (void)window->window()->grab();
    const double opened = ms(t);

    // Opening it again: the window was closed, the pane shows anew.
    window->window()->close();
    t.restart();
    pane.show();
    settle(pane);
    (void)window->window()->grab();
    const double reopened = ms(t);

    // The language filter, as the user picks "日文".
    t.restart();
    pane.langControl()->buttons()[1]->click();
    settle(pane);
    (void)window->window()->grab();
    const double lang = ms(t);

    // The search text after its pause.
    t.restart();
    pane.search()->setText("study");
    pane.search()->report();
    settle(pane);
    (void)window->window()->grab();
    const double query = ms(t);

    // The rings of every word: the first paint lays the boxes out, the next one reuses them.
    pane.search()->setText("");
    pane.search()->report();
    pane.langControl()->buttons()[0]->click();
    settle(pane);
    pane.viewSwitch()->setSelectedSegment(1);
    pane.viewModeChanged();
    t.restart();
    (void)pane.rings()->grab();
    const double first = ms(t);
    (void)pane.rings()->grab();  // the second paint lays the words' lines out for the later ones
    t.restart();
    (void)pane.rings()->grab();
    const double again = ms(t);

    // Opening a window whose pane was left on the rings.
    window.reset();
    kivomar::userDefaults().setValue("kivomar.words.historyView", "rings");
    t.restart();
    auto ringsWindow = std::make_unique<WordsWindowController>();
    ringsWindow->history().show();
    settle(ringsWindow->history());
    (void)ringsWindow->window()->grab();
    const double ringsOpened = ms(t);
    ringsWindow.reset();
    kivomar::userDefaults().remove("kivomar.words.historyView");

    if (i == 0) continue;  // warm-up: fonts and glyph caches
    ringsOpen.push_back(ringsOpened);
    listCall.push_back(call);
    open.push_back(opened);
    reopen.push_back(reopened);
    language.push_back(lang);
    search.push_back(query);
    ringsFirst.push_back(first);
    ringsAgain.push_back(again);
  }
  std::printf("words_history_list_call_ms: %.1f\n", median(listCall));
  std::printf("words_history_open_ms: %.1f\n", median(open));
  std::printf("words_history_reopen_ms: %.1f\n", median(reopen));
  std::printf("words_history_language_filter_ms: %.1f\n", median(language));
  std::printf("words_history_search_filter_ms: %.1f\n", median(search));
  std::printf("words_rings_open_ms: %.1f\n", median(ringsOpen));
  std::printf("words_rings_first_paint_ms: %.1f\n", median(ringsFirst));
  std::printf("words_rings_repaint_ms: %.1f\n", median(ringsAgain));
  kivomar::setEngineFunctions(nullptr, nullptr);
  return 0;
}
