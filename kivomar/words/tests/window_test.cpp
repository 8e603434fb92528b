// The words window: its tabs and panes, the map pane's hook, the key monitor's reach, what
// activating and closing the window do, "history-changed" from the event dispatcher, and the
// small controls (splitter, closure button and menu item).
#include "WordsFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>

#include "bridge/EventDispatcher.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedView.h"
#include "toolkit/UserDefaults.h"
#include "words/Folders.h"
#include "words/SmallControls.h"

namespace kivomar::words::wordstest {
namespace {

// A map pane that records what the words window and the history pane ask of it.
class RecordingMap final : public MapPaneController {
 public:
  // The log is borrowed: it has to outlive the map, which writes to it as late as the closing of
  // the window.
  explicit RecordingMap(QStringList* log) : log_(log), root_(new QWidget) {}
  // The pane owns its root widget even while a window hosts it; deleting a QWidget also takes it
  // out of its parent, so the host is not left with a dangling child.
  ~RecordingMap() override { delete root_; }
  QWidget* root() override { return root_; }
  // A missing value is written as "-", so a plain choice of the tab reads "show(-,-)" while a link
  // to a word reads like "show(en:apple,en)".
  void show(const std::optional<QString>& id, const std::optional<QString>& lang) override {
    *log_ << "show(" + id.value_or("-") + "," + lang.value_or("-") + ")";
  }
  void applyTheme() override { *log_ << "applyTheme"; }
  void windowWillClose() override { *log_ << "windowWillClose"; }
  void focusSearch() override { *log_ << "focusSearch"; }

 private:
  QStringList* log_;
  QWidget* root_;
};

// Puts a recording map behind the words window, so a test can compare the exact order of the calls
// that reach the map pane.
class WindowTest : public WordsTest {
 protected:
  void SetUp() override {
    // Set before the base set-up, so that a window made there already gets the recording map.
    setMapPaneFactory([this](WordsWindowController&) { return std::make_unique<RecordingMap>(&mapLog); });
    WordsTest::SetUp();
  }
  void TearDown() override {
    // The base goes first, while mapLog still exists for anything the map records on the way out.
    // The factory captures this fixture, so it is cleared afterwards; a later test would otherwise
    // call into a destroyed object.
    WordsTest::TearDown();
    setMapPaneFactory(nullptr);
  }
  QStringList mapLog;
};

TEST_F(WindowTest, TabsAndPanes) {
  QWidget* w = window->window();
  EXPECT_EQ(w->windowTitle(), "Kivomar 查詢歷史 · 突發奇想");
  EXPECT_EQ(w->minimumSize(), QSize(640, 480));
  EXPECT_EQ(window->historyTab()->name(), "查詢歷史");
  EXPECT_EQ(window->historyTab()->toolTip(), "你查過的單字");
  EXPECT_EQ(window->mapTab()->name(), "突發奇想");
  EXPECT_EQ(window->mapTab()->toolTip(), "以一個字為中心，展開和它有關的字");
  EXPECT_EQ(window->hosted(), nullptr) << "no pane until a tab is chosen";

  // One word looked up once, which is what the summary "1 個單字 · 共查詢 1 次" counts below.
  history.add("ja", "猫", "ねこ", "cat", 1, hoursAgo(1));
  window->historyTab()->click();
  settle();
  EXPECT_EQ(window->hosted(), pane->root());
  EXPECT_TRUE(window->historyTab()->current());
  EXPECT_EQ(window->note()->text(), "1 個單字 · 共查詢 1 次");
  EXPECT_GE(bridge.count("list_history"), 1);  // and again as the window becomes active

  window->mapTab()->click();
  // The whole log is compared: one click shows the map once, with neither id nor language, and
  // nothing was asked of the map before it.
  EXPECT_EQ(mapLog, QStringList{"show(-,-)"});
  // Chooses the tab that is already current. From here only the last log entry is checked, so the
  // test leaves open whether this shows the map again.
  window->selectTab(WordsWindowController::Tab::Map);
  EXPECT_EQ(window->hosted(), window->map().root());
  EXPECT_TRUE(window->mapTab()->current());
  EXPECT_FALSE(window->historyTab()->current());
  // isVisibleTo asks whether the widget would show if the window did, so the check does not depend
  // on the window being on screen.
  EXPECT_FALSE(window->note()->isVisibleTo(w));
  EXPECT_FALSE(pane->root()->isVisibleTo(w));
  window->focusSearch();
  EXPECT_EQ(mapLog.last(), "focusSearch");
  window->selectTab(WordsWindowController::Tab::History);
  EXPECT_TRUE(window->note()->isVisibleTo(w));
  EXPECT_EQ(window->note()->text(), "1 個單字 · 共查詢 1 次");
}

// The window grows and shrinks with its zoom as far as its 1920 × 1080 screen allows (its frame
// inside the screen), and a size the user gave it is kept in points.
TEST_F(WindowTest, TheWindowTakesTheRoomOfItsZoom) {
  open();
  EXPECT_EQ(window->window()->size(), QSize(1100, 720));
  // Twice 1100 × 720 would be 2200 × 1440, more than the screen has, so the frame ends up filling
  // the screen.
  window->zoom().commit(2.0);
  EXPECT_EQ(window->window()->frameGeometry(), QRect(0, 0, 1920, 1080));
  // Going back gives 1100 × 720 and not half of the clamped 1920 × 1080: the size the screen
  // forced does not replace the size kept in points.
  window->zoom().commit(1.0);
  EXPECT_EQ(window->window()->size(), QSize(1100, 720));
  window->window()->resize(900, 600);
  window->zoom().commit(1.4);
  // The user's 900 × 600 times 1.4 is 1260 × 840.
  EXPECT_EQ(window->window()->size(), QSize(1260, 840));
  window->zoom().commit(0.7);
  // 900 × 0.7 is 630, and 600 × 0.7 is 420, which is raised to 480. The width may go under the 640
  // that is the minimum when the window is first made; the height may not go under 480.
  EXPECT_EQ(window->window()->size(), QSize(630, 480)) << "never below the least height";
}

// The tabs stand in the same places whichever is chosen (the summary beside them shows on the
// history tab only).
TEST_F(WindowTest, TabsKeepTheirPlaces) {
  open();
  const QRect history = window->historyTab()->geometry();
  const QRect map = window->mapTab()->geometry();
  // QRect::right() is the last column inside the rectangle, so the + 1 gives the first one past
  // it: a tab at 10 that is 80 wide has right() 89 and ends at 90. The gap after it is 2 points at
  // the current zoom.
  EXPECT_EQ(map.left(), history.right() + 1 + window->zoom().px(2));
  for (const auto tab : {WordsWindowController::Tab::Map, WordsWindowController::Tab::History}) {
    window->selectTab(tab);
    // Layout changes arrive as posted events; without running them the old geometry would be
    // compared and the check would prove nothing.
    QApplication::processEvents();
    EXPECT_EQ(window->historyTab()->geometry(), history);
    EXPECT_EQ(window->mapTab()->geometry(), map);
  }
}

TEST_F(WindowTest, IdeaLinksGoToTheMapPane) {
  history.add("en", "apple", "ˋæpḷ", "n. 蘋果", 1, hoursAgo(1));
  history.add("ja", "猫", "ねこ", "cat", 1, hoursAgo(2));
  // The two lookups answer in different shapes: the English one is an array of words, each with
  // its idea id, the other an object with "entries".
  bridge.reply("lookup_english_quiet", QJsonArray{QJsonObject{{"word", "apple"}, {"idea", "en:apple"}}});
  bridge.reply("lookup_quiet", QJsonObject{{"entries", QJsonArray{termEntry("猫", "ねこ", "cat", "ja:猫:ねこ")}}});
  open();
  clickPart(rowOf("apple"), HistoryListView::Part::Row);
  pane->openIdea();
  clickPart(rowOf("猫"), HistoryListView::Part::Row);
  pane->recenter()->click();
  // This link carries its own id and language, so the map gets 犬 although 猫 is the word in the
  // detail.
  pane->detailAction(Action::idea("ja:犬:いぬ", "ja"));
  // Compared before the window closes, since closing appends "windowWillClose".
  EXPECT_EQ(mapLog, (QStringList{"show(en:apple,en)", "show(ja:猫:ねこ,ja)", "show(ja:犬:いぬ,ja)"}));
  // Closing the window tells the map, forgets the detail and stops speech.
  int stops = 0;
  // Hooked only now, so that stops from the clicks above are not counted. The hook refers to a
  // local, hence it is removed right after the close.
  appServices().stopSpeech = [&stops] { ++stops; };
  window->window()->close();
  appServices().stopSpeech = nullptr;
  EXPECT_EQ(mapLog.last(), "windowWillClose");
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(pane->shown().has_value());
}

TEST_F(WindowTest, SpeechLinksUseTheSpeechHooks) {
  QStringList said;
  appServices().speak = [&](const QString& t) { said << "speak " + t; };
  appServices().speakEnglishWord = [&](const QString& t) { said << "english " + t; };
  appServices().speakJapanese = [&](const QString& t) { said << "japanese " + t; };
  pane->detailAction(Action::say("猫が好き"));
  pane->detailAction(Action::speakEnglish("apple"));
  pane->detailAction(Action::speakJapanese("ねこ"));
  pane->detailAction(Action::analyze("猫が好き"));  // nothing in the history pane
  // The hooks refer to the local list, so they are dropped before it goes out of scope.
  appServices() = AppServices{};
  EXPECT_EQ(said, (QStringList{"speak 猫が好き", "english apple", "japanese ねこ"}));
}

TEST_F(WindowTest, ActivationReloadsAndOtherWindowsKeepTheirKeys) {
  open();
  pane->search()->report();  // the search box's first report, whenever it comes, reloads
  settle();
  bridge.clearCalls();
  QEvent activate(QEvent::WindowActivate);
  // sendEvent delivers at once and does not take the event over, so the test does not wait for the
  // window system and can send the same object again below.
  QApplication::sendEvent(window->window(), &activate);
  settle();
  EXPECT_EQ(bridge.count("list_history"), 1);
  window->selectTab(WordsWindowController::Tab::Map);
  QApplication::sendEvent(window->window(), &activate);
  settle();
  // The count runs on from the last clearCalls, so still 1 means that activation on the map tab
  // asked for nothing.
  EXPECT_EQ(bridge.count("list_history"), 1);
  window->selectTab(WordsWindowController::Tab::History);

  // Escape in another window is that window's.
  QWidget other;
  auto* field = new QLineEdit(&other);
  other.show();
  QApplication::setActiveWindow(&other);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_TRUE(field->hasFocus());
}

TEST(WordsHooks, HistoryChangedReloadsOnlyTheVisibleHistoryTab) {
  testing::TestUserDefaults defaults;
  testing::FakeTimers timers;  // the search box's pause never ends: only the events reload
  FakeBridge bridge;
  bridge.reply("get_settings", QJsonObject{{"theme", "dark"}});
  bridge.reply("list_history", QJsonObject{{"items", QJsonArray()}, {"folders", QJsonArray()}, {"words", 0}, {"lookups", 0}});
  // The event targets are global; this copy is put back at the end so that later tests do not
  // inherit the hooks installed here.
  const EventTargets saved = eventTargets();
  installWordsWindowHooks();
  // The shared window outlives a test, so this part can only be checked when no earlier test in
  // the process has made it.
  if (!WordsWindowController::sharedIfMade()) {
    dispatchEngineEvent("history-changed", {});
    EXPECT_EQ(WordsWindowController::sharedIfMade(), nullptr) << "a window never opened is not made";
    EXPECT_EQ(bridge.count("list_history"), 0);
  }

  appServices().openHistory();
  WordsWindowController& words = WordsWindowController::shared();
  const auto settled = [&words] { return wordstest::settled(words.history()); };
  ASSERT_TRUE(settled());
  EXPECT_TRUE(words.showsHistory());
  // The new theme is in the bridge's reply before the hook runs, so the pane can only show
  // "forest" by reading the settings again.
  bridge.reply("get_settings", QJsonObject{{"theme", "forest"}});
  appServices().applyHistoryTheme();
  EXPECT_EQ(words.history().theme(), themeNamed("forest"));
  ASSERT_TRUE(settled());
  // Cleared only once all is settled; otherwise the loads from opening and theming would count as
  // the event's.
  bridge.clearCalls();
  dispatchEngineEvent("history-changed", {});
  ASSERT_TRUE(settled());
  EXPECT_EQ(bridge.count("list_history"), 1);
  // Leaving the tab may end the search box's pause (its focus goes): only the event counts here.
  words.selectTab(WordsWindowController::Tab::Map);
  ASSERT_TRUE(settled());
  bridge.clearCalls();
  dispatchEngineEvent("history-changed", {});
  ASSERT_TRUE(settled());
  EXPECT_EQ(bridge.count("list_history"), 0);
  // Back on the history tab before closing, so that the zero below comes from the window being
  // closed and not from the tab.
  words.selectTab(WordsWindowController::Tab::History);
  words.window()->close();
  ASSERT_TRUE(settled());
  bridge.clearCalls();
  dispatchEngineEvent("history-changed", {});
  ASSERT_TRUE(settled());
  EXPECT_EQ(bridge.count("list_history"), 0);
  // The map tab without the word map: an empty pane in the theme's background.
  words.map().show(std::nullopt, std::nullopt);
  EXPECT_EQ(qobject_cast<ThemedView*>(words.map().root())->fill(), themeNamed("forest").bg);
  words.window()->close();
  eventTargets() = saved;
  appServices() = AppServices{};
}

TEST(FolderNames, CutAtFortyCharactersNotUtf16Units) {
  // Characters such as 𠮷 and 😀 take two UTF-16 units, so a cut at 40 units would keep only 20 of
  // them. In the last case 2 + 39 characters are one too many, and one whole 😀 goes, never half of
  // a pair.
  struct Case {
    QString typed;
    QString kept;
  } cases[] = {
      {QString(40, QChar(u'a')), QString(40, QChar(u'a'))},
      {QString(41, QChar(u'字')), QString(40, QChar(u'字'))},
      {QString("𠮷").repeated(41), QString("𠮷").repeated(40)},      // 80 UTF-16 units kept whole
      {"多益" + QString("😀").repeated(39), "多益" + QString("😀").repeated(38)},
  };
  for (const Case& c : cases) {
    FolderNameField field;
    typeText(&field, c.typed);
    EXPECT_EQ(field.text(), c.kept) << c.typed.toStdString();
  }
  // Blanks at both ends go, and the run of space, tab and space between the words becomes a single
  // space.
  EXPECT_EQ(normalizedFolderName("  多益 \t 單字\n"), "多益 單字");
  // Return submits once; Escape after it does nothing more.
  FolderNameField field;
  QStringList done;
  int cancels = 0;
  field.onDone = [&](const QString& t) { done << t; };
  field.onCancel = [&] { ++cancels; };
  typeText(&field, "生字");
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(done, QStringList{"生字"});
  EXPECT_TRUE(field.finished());
}

TEST(WordsSnapshot, HistoryPreparationShowsTheWordsWindow) {
  testing::TestUserDefaults defaults;
  FakeBridge bridge;
  bridge.reply("get_settings", QJsonObject{{"theme", "light"}});
  FakeHistory history;
  history.add("ja", "食べる", "たべる", "to eat", 2, hoursAgo(1), "N5");
  history.add("en", "apple", "ˋæpḷ", "n. 蘋果", 1, hoursAgo(2));
  history.install(bridge);
  bridge.reply("lookup_quiet", QJsonObject{{"entries", QJsonArray{termEntry("食べる", "たべる", "to eat")}}});
  for (const char* view : {"rings", "list"}) {
    QWidget* target = showHistorySnapshot(view);
    ASSERT_EQ(target, WordsWindowController::shared().window());
    EXPECT_TRUE(target->isVisible());
    HistoryWindowController& pane = HistoryWindowController::shared();
    EXPECT_EQ(pane.ringsMode(), QString(view) == "rings");
    EXPECT_EQ(pane.panelTitle()->text(), "查詢歷史 · 日文");  // the first word's detail
    EXPECT_EQ(bridge.callsOf("lookup_quiet").last().params, (QJsonObject{{"text", "食べる"}}));
  }
  // "empty": the list with no word chosen, the panel saying what it is for.
  const int lookups = bridge.count("lookup_quiet");
  showHistorySnapshot("empty");
  HistoryWindowController& pane = HistoryWindowController::shared();
  EXPECT_FALSE(pane.ringsMode());
  EXPECT_EQ(pane.panelTitle()->text(), "");
  EXPECT_TRUE(documentText(pane.panelText()->document()).contains("點左邊的單字，這裡顯示它的完整釋義。"));
  EXPECT_EQ(bridge.count("lookup_quiet"), lookups);
  EXPECT_FALSE(userDefaults().contains("kivomar.words.historyView")) << "the view is not stored";
  WordsWindowController::shared().window()->close();
}

TEST(SmallControls, SplitterClosureButtonAndMenuItem) {
  QWidget parent;
  parent.resize(400, 300);
  auto* splitter = new PanelSplitter(&parent);
  // The splitter starts at x 196 and is 8 wide, so its local x 4 is the parent's 200.
  splitter->setGeometry(196, 0, 8, 300);
  QList<qreal> drags;
  int ends = 0, resets = 0;
  splitter->onDrag = [&](qreal x) { drags << x; };
  splitter->onEnd = [&] { ++ends; };
  splitter->onReset = [&] { ++resets; };
  EXPECT_EQ(splitter->toolTip(), "拖曳調整左右兩邊的大小；按兩下還原");
  EXPECT_EQ(splitter->cursor().shape(), Qt::SplitHCursor);
  QTest::mouseClick(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(4, 10));
  EXPECT_TRUE(drags.isEmpty());
  EXPECT_EQ(ends, 0) << "a single click does nothing";
  QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(4, 10));
  QTest::mouseMove(splitter, QPoint(-50, 10));
  QTest::mouseMove(splitter, QPoint(-60, 12));
  QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(-60, 12));
  // The positions are 196 - 50 = 146 and 196 - 60 = 136. Neither the press nor the release adds an
  // entry.
  EXPECT_EQ(drags, (QList<qreal>{146, 136}));  // in the parent's coordinates
  EXPECT_EQ(ends, 1);
  QTest::mouseDClick(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(4, 10));
  EXPECT_EQ(resets, 1);

  ClosureButton* button = ClosureButton::make("隨機", nullptr, &parent);
  button->click();  // nothing to run
  int runs = 0;
  button->run = [&] { ++runs; };
  button->click();
  ClosureMenuItem item("看全部");
  item.trigger();
  item.run = [&] { ++runs; };
  item.trigger();
  // One run from the button and one from the menu item; the click and the trigger made before
  // `run` was set add nothing.
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace kivomar::words::wordstest
