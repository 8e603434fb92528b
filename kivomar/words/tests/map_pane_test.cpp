// The word-map pane against a fake engine on the offscreen platform: opening, asynchronous loading
// and stale replies, the cache and the trail, the language switch, the random word, the search with
// its results and keys, the detail panel and what it records, definition links, seen words,
// auto-speak, keys, the legend and pictures of the whole pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QtTest/QTest>

#include <memory>
#include <utility>

#include "entry/EntryTextView.h"
#include "WordsFixture.h"
#include "map_fixture.h"
#include "toolkit/Toast.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"
#include "testing/TestSeams.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/UserDefaults.h"
#include "toolkit/Zoomable.h"
#include "words/map/IdeaHooks.h"
#include "words/map/IdeaSnapshot.h"
#include "words/map/IdeaWindowController.h"
#include "words/map/LegendBar.h"
#include "words/map/MapView.h"
#include "words/map/ResultsView.h"
#include "words/map/TrailButton.h"

namespace kivomar::words::idea {
namespace {

using namespace maptest;
using kivomar::testing::FakeBridge;
using kivomar::testing::FakeTimers;
using kivomar::testing::TestPasteboard;
using kivomar::testing::TestUserDefaults;

const QString kCat = "ja:猫:ねこ";
// How long a test waits for an asynchronous reply: generous, for a loaded machine; a wait ends as
// soon as the reply is there.
constexpr int kWaitMs = 30000;
const QString kDog = "ja:犬:いぬ";

using wordstest::outputDir;

QJsonObject termEntry(const QString& expression, const QString& reading, const QJsonValue& idea = QJsonValue()) {
  QJsonObject entry{{"expression", expression},
                    {"reading", reading},
                    {"definitions", QJsonArray{QJsonObject{{"dictionary", "EDICT"},
                                                           {"tags", QJsonArray()},
                                                           {"glossary", QJsonArray{"meaning of " + expression}}}}}};
  if (idea.isString()) entry.insert("idea", idea);
  return entry;
}

// The pane on a fake engine that knows 猫 and 犬; every other word has no map.
struct Pane {
  TestUserDefaults defaults;
  FakeTimers timers;
  TestPasteboard pasteboard;
  FakeBridge bridge;
  QStringList spoken;  // "stop", "ja:…", "en:…", "say:…"
  QStringList history;
  std::unique_ptr<IdeaWindowController> pane;

  Pane(const QString& theme = "dark") {
    bridge.reply("get_settings", QJsonObject{{"theme", theme}});
    bridge.handle("idea_map", [](const QJsonObject& p) -> CallResult {
      const QString lang = p.value("lang").toString();
      if (p.value("id") == kCat) return QJsonValue(catMap(lang));
      if (p.value("id") == kDog) return QJsonValue(dogMap(lang));
      return std::unexpected(CallError{"這個字還沒有關聯圖"});
    });
    bridge.reply("idea_random", cat());
    bridge.reply("record_word", QJsonValue());
    bridge.handle("lookup_quiet", [](const QJsonObject& p) -> CallResult {
      const QString text = p.value("text").toString();
      if (text == "子犬") return QJsonValue(QJsonObject{{"entries", QJsonArray{termEntry("子犬", "こいぬ", "ja:子犬:こいぬ")}}});
      if (text == "仔犬") return QJsonValue(QJsonObject{{"entries", QJsonArray{termEntry("仔犬", "こいぬ")}}});
      if (text == "なし") return QJsonValue(QJsonObject{{"entries", QJsonArray()}});
      return QJsonValue(QJsonObject{{"entries", QJsonArray{termEntry(text, "", QJsonValue())}}});
    });
    bridge.reply("lookup_english_quiet", QJsonArray{QJsonObject{{"word", "Dog"}, {"translation", QJsonArray{"狗"}}}});
    AppServices& services = appServices();
    services.stopSpeech = [this] { spoken << "stop"; };
    services.speakEnglishWord = [this](const QString& w) { spoken << "en:" + w; };
    services.speakJapanese = [this](const QString& t) { spoken << "ja:" + t; };
    services.speak = [this](const QString& t) { spoken << "say:" + t; };
    services.openHistory = [this] { history << "history"; };
    ideaHost() = IdeaHost{};
    pane = std::make_unique<IdeaWindowController>();
    pane->mapView()->clock = [this] { return timers.now() / 1000.0; };
  }
  ~Pane() {
    // Calls still in flight are answered by this bridge before it goes.
    QThreadPool::globalInstance()->waitForDone();
    pane.reset();
    appServices() = AppServices{};
    ideaHost() = IdeaHost{};
  }

  // Waits until the map shows the centre `id` (and its reply was handled).
  bool waitForCenter(const QString& id) {
    return FakeBridge::waitUntil(
        [&] {
          const auto c = pane->mapView()->center();
          return pane->mapView()->map() && c && wordText(*c, "id") == id;
        },
        kWaitMs);
  }
  void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  QString panelText() const { return pane->panelText()->document()->toPlainText(); }
  const IdeaWord& nodeWord(const QString& id) const {
    for (const MapNode& n : pane->mapView()->nodes()) {
      if (wordText(n.word, "id") == id) return n.word;
    }
    static const IdeaWord none;
    return none;
  }
  void type(const QString& text) {
    QLineEdit* field = pane->search()->field();
    for (const QChar c : text) {
      QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &event);
    }
  }
  bool key(QWidget* target, int code, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, code, mods, text);
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  }
};

TEST(IdeaPane, OpensOnARandomWordAndLoadsAsynchronously) {
  Pane p;
  p.pane->show();
  EXPECT_EQ(p.bridge.count("idea_random"), 1);
  // The map is on its way: the message shows until the reply comes.
  EXPECT_EQ(p.pane->mapView()->message(), "展開中…");
  ASSERT_TRUE(p.waitForCenter(kCat));
  EXPECT_EQ(p.bridge.callsOf("idea_map")[0].params, (QJsonObject{{"id", kCat}, {"lang", "ja"}}));
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat}));
  // The centre's detail opens, but a random word is never recorded.
  ASSERT_TRUE(p.pane->selection());
  EXPECT_EQ(p.pane->panelTitle()->text(), "中心字");
  EXPECT_TRUE(p.pane->recenterButton()->isHidden());
  EXPECT_TRUE(p.pane->unrecorded().contains(kCat));
  EXPECT_EQ(p.bridge.count("record_word"), 0);
  EXPECT_TRUE(p.panelText().contains("meaning of 猫"));
  EXPECT_FALSE(p.pane->trailBar()->isVisibleTo(p.pane->root()));
  EXPECT_EQ(p.pane->backButton()->title(), "← 查詢歷史");
  EXPECT_EQ(p.pane->backButton()->toolTip(), "回到查過的單字 (Backspace)");

  // Opening again without a word shows the last centre from the cache.
  p.pane->show();
  EXPECT_EQ(p.bridge.count("idea_map"), 1);
  EXPECT_EQ(p.bridge.count("idea_random"), 1);
  EXPECT_TRUE(p.pane->mapView()->map());
}

TEST(IdeaPane, WithoutAWordGraphShowsTheMessage) {
  {
    Pane p;
    p.bridge.fail("idea_random", "突發奇想的資料檔 idea.db 不在");
    p.pane->show();
    EXPECT_EQ(p.pane->mapView()->message(), "突發奇想的資料檔 idea.db 不在");
    EXPECT_TRUE(p.pane->trail().isEmpty());
    // The random button does nothing on a failure.
    p.pane->randomWord();
    EXPECT_TRUE(p.pane->trail().isEmpty());
    EXPECT_EQ(p.pane->mapView()->message(), "突發奇想的資料檔 idea.db 不在");
  }
  // The engine's reason is shown as it gives it: a file that is there but cannot be read is
  // damaged, not missing; a failure without a reason of the engine's says the file is missing.
  for (const auto& [engineText, shown] : {std::pair{"突發奇想的資料檔 idea.db 已損壞", "突發奇想的資料檔 idea.db 已損壞"},
                                          std::pair{"no result", "突發奇想的資料檔 idea.db 不在"}}) {
    Pane p;
    p.bridge.fail("idea_random", engineText);
    p.pane->show();
    EXPECT_EQ(p.pane->mapView()->message(), shown) << engineText;
  }
  // A reply without a string id counts as no graph as well.
  Pane q;
  q.bridge.reply("idea_random", QJsonObject{{"id", 5}});
  q.pane->show();
  EXPECT_EQ(q.pane->mapView()->message(), "突發奇想的資料檔 idea.db 不在");
}

TEST(IdeaPane, AStaleReplyIsDropped) {
  for (const bool staleFails : {false, true}) {
    Pane p;
    QSemaphore release;
    p.bridge.handle("idea_map", [&](const QJsonObject& params) -> CallResult {
      if (params.value("id") == "ja:slow") {
        release.acquire();
        if (staleFails) return std::unexpected(CallError{"這個字還沒有關聯圖"});
        return QJsonValue(catMap());
      }
      return QJsonValue(dogMap());
    });
    p.pane->show("ja", "ja:slow");
    p.pane->showWord(kDog);
    ASSERT_TRUE(p.waitForCenter(kDog));
    release.release();
    p.settle();
    // The slow reply came after the user moved on: the map, the cache and the message stay.
    EXPECT_EQ(wordText(*p.pane->mapView()->center(), "id"), kDog) << staleFails;
    EXPECT_FALSE(p.pane->mapView()->message());
    EXPECT_FALSE(p.pane->cache().contains("ja:ja:slow"));
    EXPECT_EQ(p.pane->trail().ids(), QStringList({"ja:slow", kDog}));
    // Its trail button shows "…", and the back button names the history though it goes back to it.
    const QList<TrailButton*> buttons = p.pane->trailButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "…");
    EXPECT_EQ(p.pane->backButton()->title(), "← 查詢歷史");
    EXPECT_EQ(p.pane->backButton()->toolTip(), "回到上一個中心字 (Backspace)");
  }
}

TEST(IdeaPane, ErrorsShowInTheMapAndTheNextLoadClearsThem) {
  Pane p;
  p.pane->show("ja", "ja:none");
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return p.pane->mapView()->message() == "這個字還沒有關聯圖"; }, kWaitMs));
  EXPECT_EQ(p.pane->trail().ids(), QStringList({"ja:none"}));
  p.pane->showWord(kDog);
  ASSERT_TRUE(p.waitForCenter(kDog));
  EXPECT_FALSE(p.pane->mapView()->message());
}

TEST(IdeaPane, TrailBackAndCache) {
  Pane p;
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  p.pane->showWord(kDog);
  ASSERT_TRUE(p.waitForCenter(kDog));
  // Showing the last centre again adds nothing.
  p.pane->showWord(kDog);
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat, kDog}));
  EXPECT_EQ(p.bridge.count("idea_map"), 2);

  EXPECT_TRUE(p.pane->trailBar()->isVisibleTo(p.pane->root()));
  QList<TrailButton*> buttons = p.pane->trailButtons();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), "猫");
  EXPECT_TRUE(buttons[0]->isEnabled());
  EXPECT_EQ(buttons[0]->color(), p.pane->theme().accent);
  EXPECT_FALSE(buttons[0]->current());
  EXPECT_EQ(buttons[1]->text(), "犬");
  EXPECT_FALSE(buttons[1]->isEnabled());
  EXPECT_TRUE(buttons[1]->current());
  EXPECT_EQ(buttons[1]->color(), p.pane->theme().fg);
  EXPECT_EQ(p.pane->backButton()->title(), "← 猫");

  // A trail button cuts the trail back and shows the cached map: no engine call.
  buttons[0]->click();
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat}));
  EXPECT_EQ(wordText(*p.pane->mapView()->center(), "id"), kCat);
  EXPECT_EQ(p.bridge.count("idea_map"), 2);
  EXPECT_FALSE(p.pane->trailBar()->isVisibleTo(p.pane->root()));

  // Back with one centre opens the history instead.
  p.pane->back();
  EXPECT_EQ(p.history, QStringList({"history"}));
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat}));

  p.pane->showWord(kDog);
  EXPECT_EQ(wordText(*p.pane->mapView()->center(), "id"), kDog);  // cached: at once
  EXPECT_TRUE(p.key(p.pane->mapView(), Qt::Key_Backspace));
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat}));
  EXPECT_EQ(p.bridge.count("idea_map"), 2);
  p.pane->showWord(kDog);
  EXPECT_TRUE(p.key(p.pane->mapView(), Qt::Key_Left, {}, Qt::AltModifier));
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat}));
  // Every load stops speech.
  EXPECT_TRUE(p.spoken.contains("stop"));
}

TEST(IdeaPane, LanguageSwitch) {
  Pane p;
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  p.pane->mapView()->filter.level = {"N4"};
  p.pane->mapView()->filter.why = {"related"};
  EXPECT_EQ(p.pane->modeButton()->title(), "EN");
  EXPECT_EQ(p.pane->modeButton()->toolTip(), "改看英文字的關聯圖（CEFR 級別）");
  p.pane->modeButton()->click();
  EXPECT_EQ(p.pane->lang(), "en");
  EXPECT_EQ(p.pane->modeButton()->title(), "日");
  EXPECT_TRUE(p.pane->modeButton()->primary());
  EXPECT_TRUE(p.pane->mapView()->filter.level.isEmpty());
  EXPECT_EQ(p.pane->mapView()->filter.why, QSet<QString>({"related"}));
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return p.bridge.count("idea_map") == 2 && p.pane->mapView()->map(); }, kWaitMs));
  EXPECT_EQ(p.bridge.callsOf("idea_map")[1].params, (QJsonObject{{"id", kCat}, {"lang", "en"}}));
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat}));
  EXPECT_EQ(p.pane->mapView()->lang, "en");
  // The centre's detail was open: it stays open, now looked up in English.
  EXPECT_EQ(p.bridge.callsOf("lookup_english_quiet").last().params, (QJsonObject{{"word", "cat"}}));

  // Back to Japanese: cached.
  p.pane->toggleMode();
  EXPECT_EQ(p.bridge.count("idea_map"), 2);
  EXPECT_EQ(p.pane->lang(), "ja");

  // An English-side centre has no Japanese map: the switch is disabled in English mode.
  p.bridge.handle("idea_map", [](const QJsonObject& params) -> CallResult {
    return QJsonValue(QJsonObject{{"center", node(params.value("id").toString(), "", "", "purr", "", "verb")},
                                  {"rings", QJsonArray()}});
  });
  p.pane->toggleMode();
  p.pane->showWord("en:purr");
  ASSERT_TRUE(p.waitForCenter("en:purr"));
  EXPECT_FALSE(p.pane->modeButton()->isEnabled());
  EXPECT_EQ(p.pane->modeButton()->toolTip(), "這個英文字沒有對應的日文關聯圖");
}

TEST(IdeaPane, OpeningInAnotherLanguage) {
  Pane p;
  p.pane->show("en", kDog);
  EXPECT_EQ(p.pane->lang(), "en");
  ASSERT_TRUE(p.waitForCenter(kDog));
  EXPECT_EQ(p.bridge.callsOf("idea_map")[0].params, (QJsonObject{{"id", kDog}, {"lang", "en"}}));
  EXPECT_EQ(p.pane->modeButton()->title(), "日");
}

TEST(IdeaPane, RandomWordSearchAndResults) {
  Pane p;
  p.pane->show();
  ASSERT_TRUE(p.waitForCenter(kCat));
  p.pane->randomButton()->click();
  EXPECT_EQ(p.bridge.count("idea_random"), 2);
  EXPECT_EQ(p.bridge.callsOf("idea_random").last().params, QJsonObject());
  EXPECT_TRUE(p.pane->unrecorded().contains(kCat));
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat}));

  QJsonArray found;
  for (int i = 0; i < 45; ++i) found.push_back(node(QString("ja:w%1").arg(i), QString("語%1").arg(i), "ご", "word", "詞", "noun"));
  found[0] = dog();
  p.bridge.reply("idea_search", found);
  ResultsPopover* results = p.pane->results();

  // Only spaces: no search, no popover.
  p.type("  ");
  EXPECT_EQ(p.bridge.count("idea_search"), 0);
  EXPECT_FALSE(results->isShown());

  p.type("犬");
  ASSERT_EQ(p.bridge.count("idea_search"), 1);
  EXPECT_EQ(p.bridge.callsOf("idea_search")[0].params, (QJsonObject{{"query", "犬"}, {"lang", "ja"}}));
  EXPECT_TRUE(results->isShown());
  EXPECT_EQ(results->list()->words().size(), 30);
  EXPECT_EQ(results->list()->size(), QSize(380, 908));  // every row, scrolled in the popover
  EXPECT_EQ(results->scrollArea()->viewport()->height(), 480);
  results->scrollArea()->verticalScrollBar()->setValue(results->scrollArea()->verticalScrollBar()->maximum());
  results->grab().save(outputDir() + "/map_results_30_scrolled.png");
  results->scrollArea()->verticalScrollBar()->setValue(0);

  // Keys: Down from no highlight takes the first row, Up wraps; Return picks.
  QLineEdit* field = p.pane->search()->field();
  EXPECT_TRUE(p.key(field, Qt::Key_Up));
  EXPECT_EQ(results->list()->active(), 28);
  EXPECT_TRUE(p.key(field, Qt::Key_Down));
  EXPECT_TRUE(p.key(field, Qt::Key_Down));
  EXPECT_EQ(results->list()->active(), 0);
  EXPECT_TRUE(p.key(field, Qt::Key_Return));
  EXPECT_FALSE(results->isShown());
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(p.pane->trail().ids(), QStringList({kCat, kDog}));
  // A picked result is recorded when its detail shows (unlike a random word).
  ASSERT_TRUE(p.waitForCenter(kDog));
  EXPECT_FALSE(p.pane->unrecorded().contains(kDog));
  EXPECT_EQ(p.bridge.callsOf("record_word").last().params, (QJsonObject{{"lang", "ja"}, {"word", "犬"}, {"reading", "いぬ"}}));

  // No result: the popover still opens, 34 high, with its text.
  p.bridge.reply("idea_search", QJsonArray());
  p.type("x");
  EXPECT_TRUE(results->isShown());
  EXPECT_EQ(results->size().height(), 34 + 2);
  EXPECT_FALSE(results->list()->activeID());
  EXPECT_TRUE(p.key(field, Qt::Key_Return));  // nothing to pick
  EXPECT_TRUE(results->isShown());
  EXPECT_TRUE(p.key(field, Qt::Key_Escape));
  EXPECT_FALSE(results->isShown());
  // A search failure is an empty list.
  p.bridge.fail("idea_search", "boom");
  p.type("y");
  EXPECT_TRUE(results->list()->words().isEmpty());
  EXPECT_TRUE(results->isShown());
  // Emptying the field closes it; Backspace is the field's own key.
  field->selectAll();
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  EXPECT_FALSE(p.pane->searchKey(&backspace));
  QApplication::sendEvent(field, &backspace);
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(results->isShown());

  // A click on a row picks it.
  p.bridge.reply("idea_search", QJsonArray{cat(), dog()});
  p.type("猫");
  results->list()->clickAt(4 + 30 + 5);
  EXPECT_EQ(p.pane->trail().last(), kDog);
  EXPECT_FALSE(results->isShown());
}

TEST(IdeaPane, DetailPanelRecordsEachWordOnce) {
  Pane p;
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  // From another window: the centre is not recorded.
  EXPECT_EQ(p.bridge.count("record_word"), 0);

  const IdeaWord kitten = p.nodeWord("ja:子猫:こねこ");
  ASSERT_FALSE(kitten.isEmpty());
  p.pane->tapWord(kitten, false);
  ASSERT_EQ(p.bridge.count("record_word"), 1);
  EXPECT_EQ(p.bridge.callsOf("record_word")[0].params,
            (QJsonObject{{"lang", "ja"}, {"word", "子猫"}, {"reading", "こねこ"}}));
  EXPECT_EQ(p.pane->panelTitle()->text(), "共用漢字「猫」");
  EXPECT_FALSE(p.pane->recenterButton()->isHidden());
  EXPECT_EQ(p.pane->mapView()->selected, "ja:子猫:こねこ");
  EXPECT_TRUE(p.spoken.contains("ja:子猫"));  // auto-speak is on by default
  EXPECT_EQ(p.pane->recorded(), QSet<QString>({"ja:子猫"}));

  // Another word, then the first again: recorded once.
  p.pane->tapWord(p.nodeWord(kDog), false);
  p.pane->tapWord(kitten, false);
  EXPECT_EQ(p.bridge.count("record_word"), 2);
  // A second click on the selected word makes it the centre, without speaking.
  const int spokenBefore = p.spoken.count("ja:子猫");
  p.pane->tapWord(kitten, false);
  EXPECT_EQ(p.pane->trail().last(), "ja:子猫:こねこ");
  EXPECT_EQ(p.spoken.count("ja:子猫"), spokenBefore);

  // The panel's width follows the rule: 440 in a window 1100 wide.
  EXPECT_EQ(p.pane->panel()->width(), 440);
  // Closing: Escape closes the panel first, the window on the second press.
  QWidget* window = p.pane->window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(p.key(p.pane->mapView(), Qt::Key_Escape));
  EXPECT_FALSE(p.pane->selection());
  EXPECT_TRUE(p.pane->panel()->isHidden());
  EXPECT_TRUE(p.pane->splitter()->isHidden());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(p.key(p.pane->mapView(), Qt::Key_Escape));
  EXPECT_FALSE(window->isVisible());
}

// The map's splitter is the history pane's: a click stores nothing, a drag stores the width, a
// double click forgets it; a narrower window fits the open panel anew.
TEST(IdeaPane, SplitterAndThePanelFitTheWindow) {
  Pane p;
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  p.pane->tapWord(p.nodeWord(kDog), false);
  QWidget* window = p.pane->window();
  ASSERT_TRUE(window);
  window->resize(1100, 668);
  QCoreApplication::processEvents();
  QWidget* splitter = p.pane->splitter();
  ASSERT_FALSE(splitter->isHidden());
  EXPECT_EQ(p.pane->panel()->width(), 440);

  const QPoint middle(splitter->width() / 2, splitter->height() / 2);
  QTest::mouseClick(splitter, Qt::LeftButton, Qt::NoModifier, middle);
  EXPECT_FALSE(userDefaults().contains("kivomar.words.panelWidth"));

  QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseMove(splitter, middle - QPoint(100, 0));
  QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, middle - QPoint(100, 0));
  EXPECT_EQ(p.pane->panel()->width(), 540);
  EXPECT_DOUBLE_EQ(userDefaults().value("kivomar.words.panelWidth").toDouble(), 540);

  // A double click: press, release, double click, release.
  QTest::mouseDClick(splitter, Qt::LeftButton, Qt::NoModifier, middle);
  EXPECT_FALSE(userDefaults().contains("kivomar.words.panelWidth"));
  EXPECT_EQ(p.pane->panel()->width(), 440);

  // Narrowing the window: 40 % of 700 within 300 … 440, leaving the map its 320.
  window->resize(700, 668);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.pane->panel()->width(), 300);
  window->resize(1100, 668);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.pane->panel()->width(), 440);
}

TEST(IdeaPane, EnglishDetail) {
  Pane e;
  e.pane->show("en", kCat);
  ASSERT_TRUE(e.waitForCenter(kCat));
  // English mode records the English word; lookups match the word whatever its case.
  e.pane->tapWord(e.nodeWord(kDog), false);
  EXPECT_EQ(e.bridge.callsOf("record_word").last().params, (QJsonObject{{"lang", "en"}, {"word", "dog"}}));
  EXPECT_EQ(e.bridge.callsOf("lookup_english_quiet").last().params, (QJsonObject{{"word", "dog"}}));
  EXPECT_EQ(e.spoken.last(), "en:dog");
  EXPECT_EQ(e.pane->panelTitle()->text(), "關聯");
  EXPECT_TRUE(e.panelText().contains("狗"));

  // A word without a detail: the message.
  e.bridge.reply("lookup_english_quiet", QJsonArray());
  e.pane->tapWord(e.nodeWord("ja:鼠:ねずみ"), false);
  EXPECT_TRUE(e.panelText().contains("字典裡沒有這個字的釋義"));
}

TEST(IdeaPane, JapaneseLookupKeepsMatchingEntries) {
  Pane p;
  // Entries of other words only: all of them show; a different expression with the same reading
  // passes the filter.
  p.bridge.handle("lookup_quiet", [](const QJsonObject& params) -> CallResult {
    if (params.value("text") == "犬") {
      return QJsonValue(QJsonObject{{"entries", QJsonArray{termEntry("狗", "く"), termEntry("戌", "いぬ"), termEntry("犬", "けん")}}});
    }
    return QJsonValue(QJsonObject{{"entries", QJsonArray{termEntry("別", "べつ"), termEntry("他", "ほか")}}});
  });
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  EXPECT_TRUE(p.panelText().contains("meaning of 別"));
  EXPECT_TRUE(p.panelText().contains("meaning of 他"));
  p.pane->tapWord(p.nodeWord(kDog), false);
  EXPECT_FALSE(p.panelText().contains("meaning of 狗"));
  EXPECT_TRUE(p.panelText().contains("meaning of 戌"));
  EXPECT_TRUE(p.panelText().contains("meaning of 犬"));
}

std::optional<Action> actionInPanel(const QTextDocument* document, const QString& text) {
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const qsizetype at = block.text().indexOf(text);
    if (at >= 0) return actionAt(document, block.position() + static_cast<int>(at));
  }
  return std::nullopt;
}

TEST(IdeaPane, DefinitionWordsAndTheBackLink) {
  Pane p;
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  p.pane->tapWord(p.nodeWord(kDog), false);
  p.bridge.clearCalls();

  // A word of the map graph: its own entry, a back link, the recentre button.
  p.pane->handleAction(Action::jp("子犬"));
  EXPECT_EQ(p.bridge.callsOf("lookup_quiet")[0].params, (QJsonObject{{"text", "子犬"}}));
  ASSERT_TRUE(p.pane->selection());
  EXPECT_EQ(*p.pane->selection(), (QJsonObject{{"id", "ja:子犬:こいぬ"}, {"ja", "子犬"}, {"en", "子犬"}, {"reading", "こいぬ"},
                                               {"why", "related"}, {"lookup", "ja"}}));
  EXPECT_EQ(p.pane->panelTitle()->text(), "釋義裡的字");
  EXPECT_FALSE(p.pane->recenterButton()->isHidden());
  EXPECT_EQ(p.pane->panelStack().size(), 1);
  EXPECT_TRUE(p.panelText().contains("← 回到 犬"));
  EXPECT_EQ(p.bridge.callsOf("record_word").last().params,
            (QJsonObject{{"lang", "ja"}, {"word", "子犬"}, {"reading", "こいぬ"}}));

  // A word off the graph.
  p.pane->handleAction(Action::search("仔犬"));
  EXPECT_EQ(wordText(*p.pane->selection(), "id"), "lookup:仔犬");
  EXPECT_EQ(p.pane->panelTitle()->text(), "釋義裡的字（不在關聯圖上）");
  EXPECT_TRUE(p.pane->recenterButton()->isHidden());
  EXPECT_EQ(p.pane->panelStack().size(), 2);
  EXPECT_TRUE(p.panelText().contains("← 回到 子犬"));

  // Nothing found: the panel keeps what it showed.
  p.pane->handleAction(Action::jp("なし"));
  EXPECT_EQ(wordText(*p.pane->selection(), "id"), "lookup:仔犬");

  // The back link twice returns to the first word.
  auto link = actionInPanel(p.pane->panelText()->document(), "← 回到");
  ASSERT_TRUE(link);
  ASSERT_EQ(link->kind(), Action::Kind::Run);
  p.pane->handleAction(*link);
  EXPECT_EQ(wordText(*p.pane->selection(), "id"), "ja:子犬:こいぬ");
  link = actionInPanel(p.pane->panelText()->document(), "← 回到");
  ASSERT_TRUE(link);
  p.pane->handleAction(*link);
  EXPECT_EQ(wordText(*p.pane->selection(), "id"), kDog);
  EXPECT_TRUE(p.pane->panelStack().isEmpty());
  EXPECT_FALSE(actionInPanel(p.pane->panelText()->document(), "← 回到"));

  // A map click after following links empties the stack.
  p.pane->handleAction(Action::jp("子犬"));
  p.pane->tapWord(p.nodeWord("ja:子猫:こねこ"), false);
  EXPECT_TRUE(p.pane->panelStack().isEmpty());

  // The other link kinds.
  p.pane->handleAction(Action::say("猫がいる"));
  p.pane->handleAction(Action::speakEnglish("cat"));
  p.pane->handleAction(Action::speakJapanese("ねこ"));
  EXPECT_EQ(p.spoken.mid(p.spoken.size() - 3), QStringList({"say:猫がいる", "en:cat", "ja:ねこ"}));
  p.pane->handleAction(Action::copy("猫"));
  EXPECT_EQ(p.pasteboard.writes, QStringList({"猫"}));
  delete currentToast();  // its timer runs on this test's timers: it goes before them
  p.pane->handleAction(Action::idea(kDog, "ja"));
  EXPECT_EQ(p.pane->trail().last(), kDog);
  const int calls = p.bridge.calls().size();
  p.pane->handleAction(Action::kanji("猫"));
  p.pane->handleAction(Action::analyze("猫がいる"));
  EXPECT_EQ(p.bridge.calls().size(), calls);
}

TEST(IdeaPane, SeenWordsAndAutoSpeak) {
  Pane p;
  QStringList stored;
  for (int i = 0; i < 5000; ++i) stored << QString("old%1").arg(i);
  userDefaults().setValue(kSeenKey, stored);
  p.pane = std::make_unique<IdeaWindowController>();  // a new pane reads the stored ids
  EXPECT_TRUE(p.pane->seen().contains("old0"));
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));

  // The centre is never marked seen.
  p.pane->tapWord(*p.pane->mapView()->center(), true);
  EXPECT_FALSE(p.pane->seen().contains(kCat));
  // The 5001st id pushes the oldest out of the stored list; the set keeps it for this run.
  p.pane->tapWord(p.nodeWord(kDog), false);
  const QStringList now = userDefaults().value(kSeenKey).toStringList();
  EXPECT_EQ(now.size(), 5000);
  EXPECT_EQ(now.first(), "old1");
  EXPECT_EQ(now.last(), kDog);
  EXPECT_TRUE(p.pane->seen().contains("old0"));
  EXPECT_TRUE(p.pane->mapView()->seen.contains(kDog));

  // Auto-speak: on by default; off stops speech and silences clicks; the speaker always speaks.
  EXPECT_TRUE(p.pane->autoSpeak());
  EXPECT_EQ(p.pane->autoSpeakButton()->title(), "🔊 點字發音");
  EXPECT_EQ(p.pane->autoSpeakButton()->toolTip(), "現在：點一個字就念出來。按一下改成靜音，只在按 🔊 時才發音");
  p.spoken.clear();
  p.pane->autoSpeakButton()->click();
  EXPECT_FALSE(p.pane->autoSpeak());
  EXPECT_EQ(userDefaults().value(kAutoSpeakKey).toBool(), false);
  EXPECT_EQ(p.spoken, QStringList({"stop"}));
  EXPECT_EQ(p.pane->autoSpeakButton()->title(), "🔇 靜音");
  EXPECT_EQ(p.pane->autoSpeakButton()->toolTip(), "現在：點字不發音，按 🔊 才念。按一下改回點字就念出來");
  p.spoken.clear();
  p.pane->tapWord(p.nodeWord("ja:子猫:こねこ"), false);
  EXPECT_TRUE(p.spoken.isEmpty());
  p.pane->speakCenter();
  EXPECT_EQ(p.spoken, QStringList({"ja:猫"}));
  // A stored value that is no Boolean counts as on.
  userDefaults().setValue(kAutoSpeakKey, "maybe");
  EXPECT_TRUE(p.pane->autoSpeak());
}

TEST(IdeaPane, LegendFiltersTheMap) {
  Pane p;
  p.bridge.handle("idea_map", [](const QJsonObject& params) -> CallResult {
    if (params.value("id") == kCat) return QJsonValue(catMap());
    if (params.value("id") == kDog) return QJsonValue(dogMap());
    if (params.value("id") == "ja:plain") {
      return QJsonValue(QJsonObject{{"center", node("ja:plain", "平", "たいら", "flat", "平", "adj")},
                                    {"rings", QJsonArray{QJsonArray{related(dog(), "related")}}}});
    }
    return std::unexpected(CallError{"這個字還沒有關聯圖"});
  });
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  LegendBar* legend = p.pane->legend();
  ASSERT_EQ(legend->content().relations.size(), 5);  // the cat map has kanji and Chinese relations
  EXPECT_EQ(legend->content().hint, "越靠近中心關係越近 · 同類的字排在一起 · 另有 7 個較遠的字");
  LegendChipButton* synonym = legend->chips()[0];
  synonym->click();
  EXPECT_EQ(p.pane->mapView()->filter.why, QSet<QString>({"synonym"}));
  EXPECT_TRUE(legend->content().relations[0].on);
  ASSERT_TRUE(legend->resetButton());
  // The char filter survives only while the map has such words.
  for (LegendChipButton* chip : legend->chips()) {
    if (chip->chip().value == "char") {
      chip->click();
      break;
    }
  }
  EXPECT_TRUE(p.pane->mapView()->filter.why.contains("char"));
  p.pane->showWord("ja:none");  // no map: the filter stays
  p.pane->showWord(kDog);       // the dog map has a kanji relation too
  ASSERT_TRUE(p.waitForCenter(kDog));
  EXPECT_TRUE(p.pane->mapView()->filter.why.contains("char"));
  // A map without kanji or Chinese relations drops it, and has no 同字 chip.
  p.pane->showWord("ja:plain");
  ASSERT_TRUE(p.waitForCenter("ja:plain"));
  EXPECT_EQ(p.pane->mapView()->filter.why, QSet<QString>({"synonym"}));
  EXPECT_EQ(legend->content().relations.size(), 4);
  ASSERT_TRUE(legend->resetButton());
  legend->resetButton()->click();
  EXPECT_FALSE(p.pane->mapView()->filter.active());
  EXPECT_FALSE(legend->resetButton());
}

TEST(IdeaPane, ThemeAndZoom) {
  Pane p("light");
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  EXPECT_EQ(p.pane->theme(), themeNamed("light"));
  EXPECT_EQ(p.pane->mapView()->theme(), themeNamed("light"));
  EXPECT_EQ(p.pane->trailBar()->fill(), themeNamed("light").bg2);
  // A failed settings call is the dark theme; the map is set again in the new colours, from the cache.
  p.bridge.fail("get_settings", "boom");
  p.pane->applyTheme();
  EXPECT_EQ(p.pane->mapView()->theme(), themeNamed("dark"));
  EXPECT_EQ(p.bridge.count("idea_map"), 1);

  // The words window's zoom reaches the pane through its root.
  QWidget* window = p.pane->window();
  applyZoomToTree(window, 1.5);
  QApplication::processEvents();
  EXPECT_EQ(p.pane->mapView()->zoom(), 1.5);
  EXPECT_EQ(p.pane->search()->width(), 390);
  // The panel keeps its rule in the window's points: 1100 / 1.5 wide, so 300 points, 450 pixels.
  EXPECT_EQ(p.pane->panel()->width(), 450);
  EXPECT_EQ(p.pane->results()->list()->zoom(), 1.5);

  // At double zoom in the default window the search box narrows; nothing in the top bar overlaps.
  window->resize(1100, 668);
  applyZoomToTree(window, 2.0);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QList<QWidget*> top{p.pane->backButton(), p.pane->search(), p.pane->modeButton(), p.pane->randomButton(),
                            p.pane->autoSpeakButton()};
  for (qsizetype i = 1; i < top.size(); ++i) {
    EXPECT_LT(top[i - 1]->geometry().right(), top[i]->geometry().left()) << i;
  }
  EXPECT_GE(p.pane->search()->width(), 280);
  EXPECT_LE(p.pane->search()->width(), 520);
}

// In the default and the smallest window and on a 1024 × 600 screen (the words window's tab bar
// taken off), at zoom 100, 140 and 200 %, with the detail panel open: the legend keeps all its lines, the map keeps its least
// height (at most the column's), and where both do not fit the column scrolls down to the legend's
// last line; the map's area in its own points is what the layout tests lay maps out in.
TEST(IdeaPane, TheColumnScrollsWhereTheMapAndTheLegendDoNotFit) {
  Pane p("dark");
  p.pane->show("ja", kCat);
  ASSERT_TRUE(p.waitForCenter(kCat));
  QWidget* window = p.pane->window();
  window->show();
  for (const QSize size : {QSize(1100, 720), QSize(640, 480), QSize(1016, 564)}) {
    for (const double zoom : {1.0, 1.4, 2.0}) {
      // The window is never narrower than 640 points, or than a 1024-wide screen allows.
      if (size.width() < std::min(640 * zoom, 1016.0)) continue;
      window->resize(size.width(), size.height() - qRound(52 * zoom));
      applyZoomToTree(window, zoom);
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
      const MapView* map = p.pane->mapView();
      const LegendBar* legend = p.pane->legend();
      QScrollArea* column = p.pane->columnScroll();
      const int room = column->viewport()->height();
      const QSizeF area = map->logicalSize();
      const bool scrolls = column->verticalScrollBar()->maximum() > 0;
      std::printf("%d×%d at %.0f%%: map %.0f × %.0f points, legend %d px, column %s\n", size.width(), size.height(),
                  zoom * 100, area.width(), area.height(), legend->height(), scrolls ? "scrolls" : "whole");
      SCOPED_TRACE(QString("%1 at %2").arg(size.width()).arg(zoom).toStdString());
      EXPECT_TRUE(p.pane->panel()->isVisible());
      EXPECT_EQ(legend->height(), legend->sizeHint().height());
      EXPECT_GE(map->height(), std::min(qRound(LegendBar::kLeastMap * zoom), room));
      EXPECT_EQ(scrolls, map->height() + legend->height() > room);
      // Scrolled to its end, the column shows the legend's last line.
      column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
      EXPECT_EQ(legend->mapTo(column->viewport(), QPoint(0, legend->height())).y(), room);
      column->verticalScrollBar()->setValue(0);
    }
  }
}

TEST(IdeaPane, PicturesOfThePane) {
  for (const char* theme : {"dark", "light"}) {
    Pane p(theme);
    p.pane->show("ja", kCat);
    ASSERT_TRUE(p.waitForCenter(kCat));
    p.pane->showWord(kDog);
    ASSERT_TRUE(p.waitForCenter(kDog));
    p.pane->showWord(kCat);
    p.pane->tapWord(p.nodeWord("ja:子猫:こねこ"), false);
    p.pane->legend()->chips()[3]->click();  // only 同類
    p.timers.advance(1500);
    QWidget* window = p.pane->window();
    window->resize(1100, 668);
    QCoreApplication::processEvents();
    window->grab().save(outputDir() + QString("/map_pane_%1.png").arg(theme));

    p.bridge.reply("idea_search", QJsonArray{cat(), kitten(), node("ja:猫背:ねこぜ", "猫背", "ねこぜ", "hunchback", "羅鍋", "adj")});
    p.type("猫");
    QCoreApplication::processEvents();
    p.pane->results()->grab().save(outputDir() + QString("/map_results_%1.png").arg(theme));
    p.pane->results()->close();
  }
}

TEST(IdeaPane, SnapshotOpensTheFirstWordFound) {
  Pane p;
  IdeaWindowController& shared = IdeaWindowController::shared();
  shared.mapView()->clock = [&p] { return p.timers.now() / 1000.0; };
  // Without a word graph the search finds nothing: the map says so instead of staying empty.
  p.bridge.reply("idea_search", QJsonArray());
  QWidget* window = showIdeaSnapshot("猫");
  ASSERT_TRUE(window);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return shared.mapView()->message() == "這個字還沒有關聯圖"; }, kWaitMs));
  EXPECT_EQ(p.bridge.callsOf("idea_map").last().params, (QJsonObject{{"id", ""}, {"lang", "ja"}}));

  p.bridge.reply("idea_search", QJsonArray{cat(), dog()});
  EXPECT_EQ(showIdeaSnapshot("猫"), window);
  EXPECT_EQ(p.bridge.callsOf("idea_search").last().params, (QJsonObject{{"query", "猫"}}));
  ASSERT_TRUE(FakeBridge::waitUntil(
      [&] {
        const auto c = shared.mapView()->center();
        return c && wordText(*c, "id") == kCat;
      },
      kWaitMs));
  EXPECT_EQ(shared.lang(), "ja");
  p.timers.advance(1600);
  window->resize(1100, 668);
  QCoreApplication::processEvents();
  const QImage image = window->grab().toImage();
  image.save(outputDir() + "/map_snapshot.png");
  EXPECT_EQ(image.size(), QSize(1100, 668));
  // The centre disc stands in the middle of the map, left of the open detail panel.
  const QPoint centre = shared.mapView()->mapTo(window, shared.mapView()->layout().stage.center().toPoint());
  EXPECT_EQ(image.pixelColor(centre + QPoint(-qRound(shared.mapView()->layout().stage.unit * 12), 0)),
            shared.theme().bg2);
  EXPECT_TRUE(shared.panel()->isVisible());
  QThreadPool::globalInstance()->waitForDone();
  // The shared pane outlives this test: it must not read this test's clock when it paints later.
  shared.mapView()->clock = mediaClock;
  window->hide();
}

}  // namespace
}  // namespace kivomar::words::idea
