// The popup controller against a fake engine on the offscreen platform: showing a lookup event,
// hiding, the settings, the back stack and the actions, the side list, the pinned window, the zoom
// and the side column's width and collapse.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "PopupTestSupport.h"
#include "bridge/EventDispatcher.h"
#include "popup/GlyphButton.h"
#include "popup/PopupViews.h"
#include "popup/SideColumn.h"
#include "testing/TestSeams.h"
#include "toolkit/ThemedView.h"

namespace kivomar::popup {
namespace {

using testsupport::PopupTest;
using testsupport::lookupResult;
using testsupport::termsPayload;
using testing::FakeBridge;

QJsonObject withTiming(QJsonObject payload) {
  payload.insert("timing", QJsonObject{{"captureMs", 12}, {"lookupMs", 3}, {"prefetched", true}, {"source", "accessibility"}});
  return payload;
}

bool key(PopupController& popup, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, k, m);
  return popup.handleKey(&event);
}

TEST_F(PopupTest, LookupEventShowsTheEntryBesideTheLine) {
  make();
  installPopupHooks([this]() -> PopupController& { return *popup; });
  installEngineEventForwarder();
  FakeBridge::emitEvent("lookup", lookupEvent(withTiming(termsPayload("食べる", "たべる"))));
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return popup->panel()->isVisible() && !popup->side()->items.isEmpty(); }));

  EXPECT_EQ(popup->panel()->geometry(), QRect(112, 216, 420, 520));
  ASSERT_FALSE(frames.isEmpty());
  EXPECT_EQ(frames.last(), QRectF(112, 216, 420, 520));
  EXPECT_TRUE(shows("食べる")) << shownText().toStdString();
  EXPECT_EQ(popup->current()->value("scannedText").toString(), "食べる");
  EXPECT_TRUE(popup->stack().isEmpty());
  // The side list came with it, scrolled to its top, beside the entry.
  EXPECT_EQ(popup->side()->items.size(), 3);
  EXPECT_EQ(popup->side()->currentWord, "食べる");
  EXPECT_EQ(popup->sideWidth(), 124);
  EXPECT_TRUE(popup->side()->isVisible());
  EXPECT_EQ(popup->text()->geometry(), QRect(124, 30, 420 - 124, 520 - 30));
  // The timing tool tip one turn later.
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return !popup->brand()->toolTip().isEmpty(); }));
  EXPECT_TRUE(popup->brand()->toolTip().startsWith("取詞 12 ms（按住時已預取） · 查詢 3 ms · 畫面 "));
  EXPECT_TRUE(popup->brand()->toolTip().endsWith(" ms · 來源 accessibility"));
  EXPECT_EQ(popup->brand()->text(), "Kivomar v1.0.103");

  // A payload without timing takes the tool tip away; an event without a payload does nothing.
  popup->showLookup(lookupEvent(termsPayload("猫"), 1300, 600));
  EXPECT_TRUE(popup->brand()->toolTip().isEmpty());
  EXPECT_EQ(popup->panel()->geometry(), QRect(1020, 64, 420, 520));  // right edge, flipped above
  popup->showLookup({{"x", 5}, {"y", 5}, {"payload", "not an object"}});
  EXPECT_EQ(popup->panel()->geometry(), QRect(1020, 64, 420, 520));

  // "history-changed" reloads the side list while the popup is shown, not once it is hidden.
  settle();
  bridge.clearCalls();
  dispatchEngineEvent("history-changed", {});
  settle();
  EXPECT_EQ(bridge.count("sidebar_words"), 1);
  dispatchEngineEvent("hide", {});
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_EQ(hidden, 1);
  dispatchEngineEvent("history-changed", {});
  settle();
  EXPECT_EQ(bridge.count("sidebar_words"), 1);

  // The application's services reach the popup too: the search hot key and a settings change.
  const int reads = bridge.count("get_settings");
  appServices().applyPopupSettings();
  EXPECT_EQ(bridge.count("get_settings"), reads + 1);
  appServices().openSearch();
  EXPECT_TRUE(popup->searching());
  EXPECT_TRUE(popup->panel()->isVisible());
  eventTargets() = {};
}

TEST_F(PopupTest, HidingStopsSpeechLeavesSearchAndTellsTheEngineOnce) {
  make();
  popup->showLookup(lookupEvent(termsPayload("食べる")));
  popup->enterSearchMode();
  services.clear();
  popup->hidePopup();
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_FALSE(popup->searching());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(services, QStringList{"stop"});
  EXPECT_EQ(bridge.callsOf("set_searching").last().params, (QJsonObject{{"on", false}}));
  popup->hidePopup();
  popup->closePanel();
  EXPECT_EQ(hidden, 1);
  // `current` stays after hiding.
  EXPECT_TRUE(popup->current().has_value());
}

// A line in the middle of the screen: neither side holds the whole popup, so it comes up shorter
// under the line, and navigating in it (which restores the placement height) keeps it so; moved
// away by the user, it gets its whole height back.
TEST_F(PopupTest, ShortenedToKeepTheLineInSightItStaysSo) {
  QJsonObject s = testsupport::defaultSettings();
  s.insert("popupSideCollapsed", true);
  bridge.reply("get_settings", s);
  bridge.reply("lookup_kanji", QJsonArray{QJsonObject{{"character", "日"}, {"meanings", QJsonArray{"day"}}}});
  make();
  showAndSettle(lookupEvent(termsPayload("食べる"), 100, 400));
  EXPECT_EQ(popup->panel()->geometry(), QRect(112, 416, 420, 484));
  EXPECT_EQ(frames.last(), QRectF(112, 416, 420, 484));
  popup->handleAction(Action::kanji("日"));
  EXPECT_EQ(popup->panel()->geometry(), QRect(112, 416, 420, 484));
  popup->goBack();
  EXPECT_EQ(popup->panel()->geometry(), QRect(112, 416, 420, 484));

  popup->panel()->move(300, 100);
  popup->handleAction(Action::kanji("日"));
  EXPECT_EQ(popup->panel()->geometry(), QRect(300, 100, 420, 520));
}

TEST_F(PopupTest, SettingsAreAppliedWithDefaultsAndLimits) {
  QJsonObject s = testsupport::defaultSettings();
  s.remove("popupZoom");
  s.insert("popupSideCollapsed", true);
  s.insert("theme", "light");
  s.insert("popupWidth", 500);
  bridge.reply("get_settings", s);
  make();
  EXPECT_EQ(popup->zoom(), 1.0);
  EXPECT_EQ(popup->width(), 500);
  EXPECT_EQ(popup->theme(), themeNamed("light"));
  EXPECT_EQ(popup->sideButton()->text(), "☰");
  EXPECT_EQ(popup->sideButton()->toolTip(), "顯示查過的字");
  EXPECT_EQ(popup->sideWidth(), 0);
  EXPECT_EQ(popup->text()->tipTheme, themeNamed("light"));
  EXPECT_EQ(popup->root()->fill(), themeNamed("light").bg);

  s.insert("popupZoom", 5);
  s.insert("popupSideZoom", 0.1);
  bridge.reply("get_settings", s);
  popup->applyPopupSettings();
  EXPECT_EQ(popup->zoom(), 2.0);
  EXPECT_EQ(popup->side()->zoom, 0.7);
  s.insert("popupZoom", 0.1);
  bridge.reply("get_settings", s);
  popup->applyPopupSettings();
  EXPECT_EQ(popup->zoom(), 0.7);

  // Sizes out of bounds (a hand-edited file) are brought into the settings' limits, and the
  // screen bounds the placed popup.
  s.insert("popupWidth", 0);
  s.insert("popupMaxHeight", 30000);
  bridge.reply("get_settings", s);
  popup->applyPopupSettings();
  EXPECT_EQ(popup->width(), 260);
  EXPECT_EQ(popup->maxHeight(), 1600);
  popup->showLookup(lookupEvent(termsPayload("食べる")));
  EXPECT_EQ(popup->panel()->geometry(), QRect(112, 216, 260, 684));
  popup->closePanel();
  s.insert("popupWidth", 4294967295.0);
  s.insert("popupMaxHeight", -5);
  bridge.reply("get_settings", s);
  popup->applyPopupSettings();
  EXPECT_EQ(popup->width(), 1600);
  EXPECT_EQ(popup->maxHeight(), 180);

  // A failing call changes nothing.
  bridge.fail("get_settings", "broken");
  popup->applyPopupSettings();
  EXPECT_EQ(popup->zoom(), 0.7);
  EXPECT_EQ(popup->width(), 1600);
  EXPECT_EQ(popup->theme(), themeNamed("light"));

  // A settings change re-renders what a visible popup shows.
  bridge.reply("get_settings", testsupport::defaultSettings());
  popup->showLookup(lookupEvent(termsPayload("食べる")));
  popup->applyPopupSettings();
  EXPECT_EQ(popup->theme(), themeNamed("dark"));
  EXPECT_EQ(popup->zoom(), 1.0);
  EXPECT_TRUE(shows("食べる"));
}

TEST_F(PopupTest, LinksPushTheBackStackAndTheBackControlsPopIt) {
  bridge.reply("lookup_text", lookupResult("食"));
  bridge.reply("lookup_kanji", QJsonArray{QJsonObject{{"character", "日"}, {"meanings", QJsonArray{"day"}}}});
  bridge.reply("record_lookup", QJsonValue());
  make();
  showAndSettle(lookupEvent(termsPayload("食べる")));
  bridge.clearCalls();

  popup->handleAction(Action::jp("食"));
  ASSERT_EQ(popup->stack().size(), 1);
  EXPECT_EQ(popup->current()->value("kind").toString(), "terms");
  EXPECT_EQ(popup->current()->value("source").toString(), "search");
  EXPECT_EQ(popup->current()->value("scannedText").toString(), "食");
  // "lookup_text" records the lookup itself; the popup does not record it a second time.
  EXPECT_EQ(bridge.count("record_lookup"), 0);
  settle();
  EXPECT_EQ(bridge.count("sidebar_words"), 1);

  popup->handleAction(Action::kanji("日"));
  ASSERT_EQ(popup->stack().size(), 2);
  EXPECT_EQ(popup->current()->value("kind").toString(), "kanji");
  // The trail names the earlier payloads, oldest first, then the one shown.
  EXPECT_TRUE(shownText().startsWith("← 食べる › 食 › 日")) << shownText().toStdString();
  settle();
  EXPECT_EQ(bridge.count("sidebar_words"), 1);  // kanji: not recorded, no reload

  // A lookup that finds nothing changes nothing.
  bridge.reply("lookup_kanji", QJsonArray{});
  popup->handleAction(Action::kanji("x"));
  bridge.fail("lookup_text", "broken");
  popup->handleAction(Action::search("x"));
  EXPECT_EQ(popup->stack().size(), 2);
  EXPECT_EQ(popup->current()->value("kind").toString(), "kanji");

  // Backspace goes back one step; the mouse's back button too.
  EXPECT_TRUE(key(*popup, Qt::Key_Backspace));
  EXPECT_EQ(popup->stack().size(), 1);
  EXPECT_EQ(popup->current()->value("scannedText").toString(), "食");
  popup->panel()->onBackButton();
  EXPECT_TRUE(popup->stack().isEmpty());
  EXPECT_EQ(popup->current()->value("scannedText").toString(), "食べる");
  EXPECT_FALSE(key(*popup, Qt::Key_Backspace));  // empty stack: not handled
  popup->goBack();
  EXPECT_EQ(popup->current()->value("scannedText").toString(), "食べる");
}

TEST_F(PopupTest, BackToAndTheOtherActions) {
  bridge.reply("lookup_text", lookupResult("A"));
  bridge.reply("lookup_english_quiet", QJsonArray{QJsonObject{{"word", "cat"}}});
  bridge.reply("analyze_sentence", QJsonObject{{"kind", "sentence"}, {"text", "猫だ"}, {"words", QJsonArray{QJsonObject{{"surface", "猫"}}}}});
  bridge.reply("record_lookup", QJsonValue());
  make();
  popup->render(termsPayload("起点"), false);
  popup->handleAction(Action::jp("A"));
  popup->handleAction(Action::searchEnglish("cat"));
  // An English lookup is recorded with its payload.
  ASSERT_EQ(bridge.count("record_lookup"), 1);
  EXPECT_EQ(bridge.callsOf("record_lookup")[0].params,
            (QJsonObject{{"payload", QJsonObject{{"kind", "english"}, {"entries", QJsonArray{QJsonObject{{"word", "cat"}}}},
                                                  {"scannedText", "cat"}, {"source", "search"}}}}));
  popup->handleAction(Action::analyze("猫だ"));
  settle();  // the breakdown comes from the thread pool
  EXPECT_EQ(popup->current()->value("kind").toString(), "sentence");
  ASSERT_EQ(popup->stack().size(), 3);

  popup->handleAction(Action::backTo(5));  // outside: nothing
  EXPECT_EQ(popup->stack().size(), 3);
  popup->handleAction(Action::backTo(0));  // the oldest, and an empty stack
  EXPECT_TRUE(popup->stack().isEmpty());
  EXPECT_EQ(popup->current()->value("scannedText").toString(), "起点");

  services.clear();
  popup->handleAction(Action::say("猫だ"));
  popup->handleAction(Action::speakEnglish("cat"));
  popup->handleAction(Action::speakJapanese("ねこ"));
  popup->handleAction(Action::copy("猫"));
  bool ran = false;
  popup->handleAction(Action::run([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(pasteboard.writes, QStringList{"猫"});
  popup->showLookup(lookupEvent(termsPayload("猫")));
  services.clear();
  popup->handleAction(Action::idea("ja:猫:ねこ", "ja"));
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_EQ(services, (QStringList{"stop", "wordMap ja:猫:ねこ ja"}));
}

// A sentence's breakdown is made off the window's thread (the engine takes seconds over a long one):
// the popup answers its keys and its event loop turns while the engine works, the breakdown shows
// when it comes, and one that comes after the popup moved on (a newer lookup, hiding) or after
// another breakdown was asked for is dropped. A zoom meanwhile is no moving on.
TEST_F(PopupTest, TheSentenceViewIsMadeOffTheWindowsThread) {
  // The engine's breakdowns wait until the test lets each one go (a breakdown asked on the
  // window's thread would wait for a test that cannot go on: it gives up after the patience).
  std::mutex mutex;
  std::condition_variable changed;
  int asked = 0, released = 0;
  bridge.handle("analyze_sentence", [&](const QJsonObject& params) -> CallResult {
    std::unique_lock lock(mutex);
    const int mine = ++asked;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::milliseconds(FakeBridge::kPatienceMs), [&] { return released >= mine; });
    return QJsonObject{{"kind", "sentence"}, {"text", params["text"]}, {"words", QJsonArray{QJsonObject{{"surface", "猫"}}}}};
  });
  auto waitAsked = [&](int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(FakeBridge::kPatienceMs), [&] { return asked >= n; });
  };
  auto release = [&](int n) {
    std::lock_guard lock(mutex);
    released = n;
    changed.notify_all();
  };
  struct ReleaseAll {
    std::function<void()> f;
    ~ReleaseAll() { f(); }
  } releaseAll{[&] { release(1000); }};  // never leaves the pool waiting, whatever fails
  make();
  auto kind = [&] { return popup->current()->value("kind").toString(); };

  popup->showLookup(lookupEvent(termsPayload("猫")));
  popup->handleAction(Action::analyze("猫が好きです。"));
  ASSERT_TRUE(waitAsked(1));
  // The engine is busy with it: the window answers.
  EXPECT_TRUE(key(*popup, Qt::Key_Equal, Qt::ControlModifier));
  EXPECT_DOUBLE_EQ(popup->zoom(), 1.1);
  bool turned = false;
  QTimer::singleShot(0, popup.get(), [&] { turned = true; });
  EXPECT_TRUE(FakeBridge::waitUntil([&] { return turned; }));
  EXPECT_EQ(kind(), "terms");
  release(1);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return kind() == "sentence"; }));
  EXPECT_EQ(popup->current()->value("text").toString(), "猫が好きです。");
  EXPECT_EQ(popup->stack().size(), 1);

  // A newer lookup while the engine works: the late breakdown does not replace it.
  popup->showLookup(lookupEvent(termsPayload("犬")));
  popup->handleAction(Action::analyze("犬が好きです。"));
  ASSERT_TRUE(waitAsked(2));
  popup->showLookup(lookupEvent(termsPayload("鳥")));
  release(2);
  settle();
  EXPECT_EQ(popup->current()->value("scannedText").toString(), "鳥");
  EXPECT_TRUE(popup->stack().isEmpty());

  // Hidden meanwhile, or asked again: only the last breakdown asked for, of the display it was
  // asked from, is shown.
  popup->handleAction(Action::analyze("鳥が好きです。"));
  ASSERT_TRUE(waitAsked(3));
  popup->hidePopup();
  release(3);
  settle();
  EXPECT_EQ(kind(), "terms");
  popup->showLookup(lookupEvent(termsPayload("魚")));
  popup->handleAction(Action::analyze("一つ目"));
  popup->handleAction(Action::analyze("二つ目"));
  ASSERT_TRUE(waitAsked(4));
  release(5);
  settle();
  EXPECT_EQ(popup->current()->value("text").toString(), "二つ目");
  EXPECT_EQ(popup->stack().size(), 1);
}

TEST_F(PopupTest, KeysOfThePanel) {
  make();
  popup->showLookup(lookupEvent(termsPayload("食べる")));
  EXPECT_TRUE(key(*popup, Qt::Key_Equal, Qt::ControlModifier));
  EXPECT_TRUE(key(*popup, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(key(*popup, Qt::Key_Plus, Qt::ControlModifier));
  EXPECT_DOUBLE_EQ(popup->zoom(), 1.3);
  EXPECT_TRUE(key(*popup, Qt::Key_0, Qt::ControlModifier));
  EXPECT_EQ(popup->zoom(), 1.0);
  EXPECT_TRUE(key(*popup, Qt::Key_Minus, Qt::ControlModifier));
  EXPECT_DOUBLE_EQ(popup->zoom(), 0.9);
  EXPECT_FALSE(key(*popup, Qt::Key_K, Qt::ControlModifier));
  EXPECT_FALSE(key(*popup, Qt::Key_A));
  EXPECT_TRUE(key(*popup, Qt::Key_Escape));
  EXPECT_FALSE(popup->panel()->isVisible());

  // While searching with the caret in the field, the field has the keys.
  popup->openSearchMode();
  EXPECT_FALSE(key(*popup, Qt::Key_Escape));
  EXPECT_TRUE(popup->panel()->isVisible());
}

TEST_F(PopupTest, ZoomStepsAndItsDebouncedSave) {
  make();
  popup->render(termsPayload("食べる"), false);
  for (int i = 0; i < 4; ++i) popup->zoomBy(0.1);
  EXPECT_EQ(popup->zoom(), 1.4);  // tenths, no drift
  timers.advance(299);
  EXPECT_EQ(bridge.count("set_popup_zoom"), 0);
  timers.advance(1);
  ASSERT_EQ(bridge.count("set_popup_zoom"), 1);  // one save for the series, with the last value
  EXPECT_EQ(bridge.callsOf("set_popup_zoom")[0].params, (QJsonObject{{"zoom", 1.4}}));

  for (int i = 0; i < 10; ++i) popup->zoomBy(0.1);
  timers.advance(300);
  bridge.clearCalls();
  popup->zoomBy(0.1);  // at 2.0: nothing changes, nothing is saved
  timers.advance(300);
  EXPECT_EQ(popup->zoom(), 2.0);
  EXPECT_EQ(bridge.count("set_popup_zoom"), 0);
  for (int i = 0; i < 20; ++i) popup->zoomBy(-0.1);
  EXPECT_EQ(popup->zoom(), 0.7);
  // The entry is drawn at the new zoom at once, keeping the back stack.
  EXPECT_TRUE(shows("食べる"));

  // Ctrl-wheel over the entry zooms the entry; a plain wheel scrolls it.
  QWidget* viewport = popup->text()->viewport();
  const auto wheel = [&](Qt::KeyboardModifiers m) {
    QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(popup->zoom(), 0.8);
  wheel(Qt::NoModifier);
  EXPECT_DOUBLE_EQ(popup->zoom(), 0.8);
  // Ctrl-wheel over the side column zooms the column.
  popup->side()->onZoom(0.1);
  EXPECT_DOUBLE_EQ(popup->side()->zoom, 1.1);
}

// A pin or a delete the engine refuses leaves a warning naming the call and the engine's error, and
// the side list is read again, so it shows the engine's state (the word still unpinned, still
// there) rather than the change that failed.
TEST_F(PopupTest, FailedSideListChangesAreLoggedAndTheListShowsTheEnginesState) {
  make();
  showAndSettle(lookupEvent(termsPayload("食べる")));
  const QList<SideItem> items = popup->side()->items;
  ASSERT_EQ(items.size(), 3);
  struct Case {
    const char* method;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"set_pinned", [&] { popup->togglePin(items[1]); }},
      {"delete_history_item", [&] { popup->deleteSideItem(items[2]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    bridge.fail(c.method, "database is locked");
    const int reads = bridge.count("sidebar_words");
    testing::LoggedWarnings log;
    c.act();
    settle();
    EXPECT_NE(log.text().find(std::string("engine call ") + c.method + " failed: database is locked"), std::string::npos)
        << log.text();
    EXPECT_GT(bridge.count("sidebar_words"), reads);
    EXPECT_EQ(popup->side()->items.size(), 3);
    EXPECT_FALSE(popup->side()->items[1].pinned);
  }
}

TEST_F(PopupTest, SideListRowsPinAndDelete) {
  bridge.reply("lookup_quiet", lookupResult("語0"));
  bridge.reply("lookup_english_quiet", QJsonArray{QJsonObject{{"word", "語1"}}});
  bridge.reply("lookup_kanji", QJsonArray{});
  bridge.reply("set_pinned", QJsonValue());
  bridge.fail("delete_history_item", "broken");
  make();
  showAndSettle(lookupEvent(termsPayload("食べる")));
  const QList<SideItem> items = popup->side()->items;
  ASSERT_EQ(items.size(), 3);

  popup->lookupSideItem(items[0]);  // Japanese: quiet lookup, from the history
  EXPECT_EQ(bridge.callsOf("lookup_quiet").last().params, (QJsonObject{{"text", "語0"}}));
  EXPECT_EQ(popup->current()->value("source").toString(), "history");
  EXPECT_EQ(popup->stack().size(), 1);
  popup->lookupSideItem(items[1]);  // English
  EXPECT_EQ(popup->current()->value("kind").toString(), "english");
  EXPECT_EQ(popup->stack().size(), 2);
  SideItem kanji = items[2];
  kanji.lang = "kanji";
  popup->lookupSideItem(kanji);  // nothing found: nothing changes
  EXPECT_EQ(popup->stack().size(), 2);
  EXPECT_EQ(bridge.count("record_lookup"), 0);

  bridge.clearCalls();
  popup->togglePin(items[0]);  // pinned: unpin
  popup->togglePin(items[1]);
  EXPECT_EQ(bridge.callsOf("set_pinned")[0].params, (QJsonObject{{"id", 1}, {"pinned", false}}));
  EXPECT_EQ(bridge.callsOf("set_pinned")[1].params, (QJsonObject{{"id", 2}, {"pinned", true}}));
  popup->deleteSideItem(items[2]);  // reloaded although the call failed
  EXPECT_EQ(bridge.callsOf("delete_history_item")[0].params, (QJsonObject{{"id", 3}}));
  settle();
  EXPECT_EQ(bridge.count("sidebar_words"), 3);

  // A reload keeps the scroll position; a failing one empties the list, total from the items.
  popup->side()->resize(130, 60);
  popup->side()->scroll = 40;
  popup->reloadSideList(false);
  settle();
  EXPECT_EQ(popup->side()->scroll, 40);
  popup->reloadSideList(true);
  EXPECT_EQ(popup->side()->scroll, 0);
  settle();
  bridge.fail("sidebar_words", "broken");
  popup->reloadSideList(false);
  settle();
  EXPECT_TRUE(popup->side()->items.isEmpty());
  EXPECT_EQ(popup->side()->total, 0);
}

// The side list of a long history takes the engine a while to make, so no reload waits for it on
// the main thread: the search box opens, and a pin, a deletion, a recorded search or a lookup shows,
// while the list is still being made; it fills the column when it comes. An answer that arrives
// after a newer reload's is dropped.
TEST_F(PopupTest, SideListIsReadOffTheMainThread) {
  bridge.reply("set_pinned", QJsonValue());
  bridge.reply("delete_history_item", QJsonValue());
  bridge.reply("record_search", QJsonValue());
  bridge.reply("set_popup_side", QJsonValue());
  QThread* main = QThread::currentThread();
  std::atomic<int> onMain = 0;
  std::atomic<int> made = 0;
  std::atomic<bool> hold = true;
  // The first list of each round is held until the test lets it go, answering 7 words; any later
  // one answers at once with 5.
  bridge.handle("sidebar_words", [&, main](const QJsonObject&) -> CallResult {
    if (QThread::currentThread() == main) {
      ++onMain;
      return testsupport::sideWords(2);
    }
    if (made++ == 0) {
      QElapsedTimer waited;
      waited.start();
      while (hold && waited.elapsed() < FakeBridge::kPatienceMs) QThread::msleep(1);
      return testsupport::sideWords(7);
    }
    return testsupport::sideWords(5);
  });
  make();
  installPopupHooks([this]() -> PopupController& { return *popup; });
  // Opening the search box: the box is up while its list is still being made.
  popup->openSearchMode();
  EXPECT_TRUE(popup->panel()->isVisible());
  ASSERT_EQ(onMain.load(), 0);
  EXPECT_TRUE(popup->side()->items.isEmpty());
  hold = false;
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return popup->side()->items.size() == 7; }));

  // Each way of reloading, with the list held each time.
  QList<SideItem> shown;
  const std::pair<const char*, std::function<void()>> reloads[] = {
      {"pin", [&] { popup->togglePin(shown[1]); }},
      {"delete", [&] { popup->deleteSideItem(shown[1]); }},
      {"recorded search", [&] { popup->runSearch(true); }},
      {"side column shown again", [&] { popup->toggleSide(); popup->toggleSide(); }},
      {"history changed", [&] { dispatchEngineEvent("history-changed", {}); }},
      {"lookup", [&] { popup->showLookup(lookupEvent(termsPayload("猫"))); }},
  };
  for (const auto& [what, reload] : reloads) {
    SCOPED_TRACE(what);
    settle();
    shown = popup->side()->items;
    popup->side()->items.clear();
    made = 0;
    hold = true;
    reload();
    EXPECT_TRUE(popup->side()->items.isEmpty());
    hold = false;
    ASSERT_TRUE(FakeBridge::waitUntil([&] { return !popup->side()->items.isEmpty(); }));
  }

  // The first reload's answer comes after the second's: the second's stays.
  settle();
  made = 0;
  hold = true;
  popup->reloadSideList(false);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return made.load() == 1; }));
  popup->reloadSideList(false);
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return popup->side()->items.size() == 5; }));
  hold = false;
  settle();
  EXPECT_EQ(popup->side()->items.size(), 5);
  EXPECT_EQ(onMain.load(), 0);
}

TEST_F(PopupTest, SideColumnCollapseWidthAndZoom) {
  bridge.reply("set_popup_side", QJsonValue());
  make();
  showAndSettle(lookupEvent(termsPayload("食べる")));
  EXPECT_EQ(popup->sideWidth(), 124);

  popup->toggleSide();
  EXPECT_EQ(bridge.callsOf("set_popup_side").last().params, (QJsonObject{{"collapsed", true}}));
  EXPECT_EQ(popup->sideWidth(), 0);
  EXPECT_FALSE(popup->side()->isVisible());
  EXPECT_EQ(popup->sideButton()->text(), "☰");
  EXPECT_EQ(popup->panel()->height(), 520);  // refitted to the placement height
  settle();
  const int reloads = bridge.count("sidebar_words");
  popup->toggleSide();
  settle();
  EXPECT_EQ(bridge.count("sidebar_words"), reloads + 1);
  EXPECT_EQ(popup->sideButton()->text(), "◧");
  EXPECT_EQ(popup->sideButton()->toolTip(), "收起查過的字");

  popup->resizeSide(50, false);  // at least 90
  EXPECT_EQ(popup->side()->baseWidth, 90);
  EXPECT_EQ(popup->sideWidth(), 90);
  popup->resizeSide(300, true);  // at most what leaves 200 points: 220
  EXPECT_EQ(popup->side()->baseWidth, 220);
  EXPECT_EQ(bridge.callsOf("set_popup_side").last().params, (QJsonObject{{"width", 220}}));

  popup->zoomSide(0.1);
  EXPECT_DOUBLE_EQ(popup->side()->zoom, 1.1);
  EXPECT_EQ(popup->sideWidth(), 220);  // round(242) capped at 220
  EXPECT_EQ(bridge.callsOf("set_popup_side").last().params, (QJsonObject{{"zoom", 1.1}}));
  for (int i = 0; i < 20; ++i) popup->zoomSide(0.1);
  EXPECT_EQ(popup->side()->zoom, 2.0);
  EXPECT_EQ(popup->sideWidth(), 220);
  popup->panel()->resize(379, 520);  // 179 left beside the entry < 2 × 90
  EXPECT_EQ(popup->sideWidth(), 0);
  EXPECT_FALSE(popup->side()->isVisible());
}

TEST_F(PopupTest, GripEndSavesTheSizeOrTheWindowFrame) {
  bridge.reply("save_popup_size", QJsonValue());
  bridge.reply("save_popup_window_rect", QJsonValue());
  bridge.reply("set_popup_windowed", QJsonValue());
  make();
  popup->showLookup(lookupEvent(termsPayload("食べる")));
  popup->panel()->setGeometry(112, 216, 300, 400);
  frames.clear();
  popup->gripEnded();
  EXPECT_EQ(popup->width(), 300);
  EXPECT_EQ(popup->maxHeight(), 400);
  EXPECT_EQ(bridge.callsOf("save_popup_size")[0].params, (QJsonObject{{"width", 300}, {"height", 400}}));
  ASSERT_FALSE(frames.isEmpty());
  EXPECT_EQ(frames.last(), QRectF(112, 216, 300, 400));
  // The next lookup uses the new size.
  popup->showLookup(lookupEvent(termsPayload("猫")));
  EXPECT_EQ(popup->panel()->size(), QSize(300, 400));

  popup->windowTapped();
  timers.advance(400);
  bridge.clearCalls();
  popup->gripEnded();
  EXPECT_EQ(bridge.count("save_popup_size"), 0);
  timers.advance(400);
  EXPECT_EQ(bridge.count("save_popup_window_rect"), 1);
}

TEST_F(PopupTest, PinnedWindowModeKeepsItsFrame) {
  bridge.reply("set_popup_windowed", QJsonValue());
  bridge.reply("save_popup_window_rect", QJsonValue());
  QJsonObject s = testsupport::defaultSettings();
  s.insert("popupWindowRect", QJsonArray{5000, 5000, 400, 300});  // on a screen that is gone
  bridge.reply("get_settings", s);
  make();
  popup->showLookup(lookupEvent(termsPayload("食べる")));
  popup->windowTapped();
  EXPECT_TRUE(popup->windowed());
  EXPECT_EQ(bridge.callsOf("set_popup_windowed")[0].params, (QJsonObject{{"on", true}}));
  EXPECT_EQ(popup->windowButton()->text(), "彈出");
  EXPECT_EQ(popup->windowButton()->toolTip(), "改回彈出視窗：跟著游標出現，點別處就收起");
  // The place it had stands (the saved one lies on no screen): the whole window takes it, the
  // window system's frame included (the X11 test shows openbox's title bar inside it).
  EXPECT_EQ(popup->panel()->frameGeometry(), QRect(112, 216, 420, 520));
  EXPECT_TRUE(popup->panel()->isVisible());
  EXPECT_TRUE(popup->panel()->isWindowedStyle());

  // Moves are saved 0.4 seconds after the last one, bottom-left origin.
  timers.advance(400);
  popup->panel()->move(200, 100);
  popup->panel()->move(210, 100);
  timers.advance(399);
  const int before = bridge.count("save_popup_window_rect");
  timers.advance(1);
  ASSERT_EQ(bridge.count("save_popup_window_rect"), before + 1);
  const QRect frame = popup->panel()->geometry();  // the content, inside the window manager's frame
  EXPECT_EQ(bridge.callsOf("save_popup_window_rect").last().params,
            (QJsonObject{{"rect", QJsonArray{frame.x(), 900 - frame.y() - frame.height(), frame.width(), frame.height()}}}));

  // A lookup replaces the content where the window stands; "hide" and Escape leave it open.
  popup->showLookup(lookupEvent(termsPayload("猫"), 900, 800));
  EXPECT_EQ(popup->panel()->geometry(), frame);
  EXPECT_TRUE(shows("猫"));
  popup->openSearchMode();
  popup->hidePopup();
  EXPECT_FALSE(popup->searching());
  EXPECT_TRUE(popup->panel()->isVisible());
  EXPECT_TRUE(key(*popup, Qt::Key_Escape));
  EXPECT_TRUE(popup->panel()->isVisible());
  EXPECT_EQ(hidden, 0);
  // Its close button still hides it.
  popup->closeTapped();
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_EQ(hidden, 1);

  // Switched off, the popup stays where it is: the floating panel takes the whole window's place.
  popup->showLookup(lookupEvent(termsPayload("猫")));
  const QRect whole = popup->panel()->frameGeometry();
  popup->windowTapped();
  EXPECT_FALSE(popup->windowed());
  EXPECT_FALSE(popup->panel()->isWindowedStyle());
  EXPECT_EQ(popup->panel()->geometry(), whole);
  EXPECT_EQ(popup->windowButton()->text(), "固定");
}

TEST_F(PopupTest, PinnedWindowRestoredAtStartStaysHidden) {
  bridge.reply("save_popup_window_rect", QJsonValue());
  QJsonObject s = testsupport::defaultSettings();
  s.insert("popupWindowed", true);
  s.insert("popupWindowRect", QJsonArray{100, 180, 400, 300});
  bridge.reply("get_settings", s);
  make();
  EXPECT_TRUE(popup->windowed());
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_EQ(popup->panel()->geometry(), QRect(100, 420, 400, 300));
  EXPECT_EQ(bridge.count("set_popup_windowed"), 0);  // read, not written back
  timers.advance(400);
  EXPECT_EQ(bridge.callsOf("save_popup_window_rect").last().params, (QJsonObject{{"rect", QJsonArray{100, 180, 400, 300}}}));

  // A saved frame far larger than the screen (a hand-edited file) is fitted to the screen.
  s.insert("popupWindowRect", QJsonArray{0, 0, 30000, 30000});
  bridge.reply("get_settings", s);
  popup.reset();
  make();
  EXPECT_EQ(popup->panel()->geometry(), QRect(0, 0, 1440, 900));

  // Without a saved frame it is centred on the screen under the pointer at width × height.
  s.insert("popupWindowRect", QJsonArray{0, 0, 0, 0});
  bridge.reply("get_settings", s);
  popup.reset();
  make();
  EXPECT_EQ(popup->panel()->geometry(), QRect(510, 190, 420, 520));
}

TEST_F(PopupTest, WarmUpLeavesNothingShown) {
  bridge.reply("lookup_quiet", lookupResult("日本語"));
  bridge.reply("lookup_english_quiet", QJsonArray{QJsonObject{{"word", "warm"}}});
  make();
  popup->warmUp();
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_FALSE(popup->current().has_value());
  EXPECT_EQ(bridge.callsOf("lookup_quiet")[0].params, (QJsonObject{{"text", "日本語"}}));
  EXPECT_EQ(bridge.callsOf("lookup_english_quiet")[0].params, (QJsonObject{{"word", "warm"}}));
  EXPECT_TRUE(popup->side()->items.isEmpty());
  EXPECT_EQ(hidden, 0);
  // Failing lookups only make the sample empty.
  bridge.fail("lookup_quiet", "not started");
  popup->warmUp();
  EXPECT_FALSE(popup->current().has_value());
}

}  // namespace
}  // namespace kivomar::popup
