// The history pane on a fake engine: what the filters and folders send, the list's rows, deleting
// and restoring, the two-press clear, the CSV export, the detail panel with its back links, the
// view switch and the keys, and pictures of the pane in a light and a dark theme.
#include "WordsFixture.h"
#include "testing/LayoutChecks.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <condition_variable>

#include <QTextDocument>
#include "entry/EntryTextView.h"
#include "toolkit/Contrast.h"
#include "toolkit/MessageLine.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Theme.h"
#include "toolkit/UserDefaults.h"
#include "words/Folders.h"
#include "words/HistoryExport.h"
#include "words/PageColumn.h"
#include "words/RingsPane.h"

namespace kivomar::words::wordstest {
namespace {

class PaneTest : public WordsTest {
 protected:
  void seed() {
    history.add("ja", "食べる", "たべる", "to eat；to live on (e.g. a salary)", 3, hoursAgo(1), "N5");
    history.add("ja", "猫", "ねこ", "cat (esp. the domestic cat, Felis catus)；shamisen", 1, hoursAgo(2));
    history.add("en", "serendipity", "ˏsɛrənˋdɪpɪti", "n. 偶然性", 1, hoursAgo(5), "C2");
    history.add("ja", "勉強", "べんきょう", "study；diligence; working hard", 2, hoursAgo(20));
    history.add("kanji", "猫", "", "cat", 1, hoursAgo(60));
    history.add("en", "run", "rʌn", "v. 跑；跑路；跑步\nn. 審判", 4, hoursAgo(24 * 400));
  }
  QList<PillButton*> folderPills() const {
    QList<PillButton*> out;
    for (PillButton* b : pane->folderBar()->findChildren<PillButton*>(Qt::FindDirectChildrenOnly)) {
      if (!b->isHidden()) out << b;
    }
    return out;
  }
  QStringList folderTitles() const {
    QStringList out;
    for (PillButton* b : folderPills()) out << b->title();
    return out;
  }
  PillButton* pill(const QString& title) const {
    for (PillButton* b : folderPills()) {
      if (b->title() == title) return b;
    }
    ADD_FAILURE() << "no pill " << title.toStdString();
    return nullptr;
  }
  FolderNameField* nameField() const {
    for (auto* f : pane->folderBar()->findChildren<FolderNameField*>(Qt::FindDirectChildrenOnly)) {
      if (!f->isHidden()) return f;
    }
    return nullptr;
  }
  QJsonObject lastList() const { return bridge.callsOf("list_history").last().params; }
};

TEST_F(PaneTest, ListsDayGroupsAndSendsTheFilters) {
  seed();
  open();
  EXPECT_EQ(rowsText(), "[今天] 食べる 猫 serendipity [昨天] 勉強 [3 月 10 日（一）] 猫 [2024 年 2 月 6 日（二）] run");
  EXPECT_EQ(lastList(), (QJsonObject{{"query", ""}, {"lang", ""}, {"sort", "recent"}}));
  EXPECT_EQ(window->note()->text(), "6 個單字 · 共查詢 12 次");
  EXPECT_EQ(pane->rings()->canvas()->items().size(), 6);

  // The search box reports after its pause; the text goes as typed.
  pane->search()->setText(" 貓 ");
  pane->search()->report();
  settle();
  EXPECT_EQ(lastList()["query"], " 貓 ");
  EXPECT_EQ(rowsText(), "");
  EXPECT_EQ(pane->list()->look().empty.title, "沒有符合的單字");
  EXPECT_EQ(pane->rings()->canvas()->emptyText(), "沒有符合的單字");
  pane->search()->setText("CAT");
  pane->search()->report();
  settle();
  EXPECT_EQ(rowsText(), "[今天] 猫 [3 月 10 日（一）] 猫");

  // Language segments and the sort menu, as the user picks them.
  pane->search()->setText("");
  pane->search()->report();
  settle();
  QTest::mouseClick(pane->langControl()->buttons()[2], Qt::LeftButton);
  settle();
  EXPECT_EQ(lastList()["lang"], "en");
  EXPECT_EQ(rowsText(), "[今天] serendipity [2024 年 2 月 6 日（二）] run");
  QTest::mouseClick(pane->langControl()->buttons()[0], Qt::LeftButton);
  settle();
  pane->sort()->choose(1);
  settle();
  EXPECT_EQ(lastList()["sort"], "count");
  EXPECT_EQ(rowsText(), "run 食べる 勉強 猫 serendipity 猫");  // no day rows; equal counts newest first
  // The rings keep the newest word first whatever the sort.
  EXPECT_EQ(pane->rings()->canvas()->items().first()["word"], "食べる");

  // A failed reload says so and keeps everything else.
  bridge.fail("list_history", "查詢歷史無法使用");
  pane->reload();
  settle();
  EXPECT_EQ(pane->status()->text(), "無法讀取查詢歷史");
  EXPECT_EQ(pane->list()->rows().size(), 6);
  EXPECT_EQ(window->note()->text(), "6 個單字 · 共查詢 12 次");
}

// The list is read off the main thread: while the engine reads, the window goes on (its summary
// says the history is being read once that takes a while); filters changed meanwhile are asked for
// when the reply comes, once, and only the latest state shows.
TEST_F(PaneTest, TheListIsReadOffTheMainThreadAndOnlyTheLatestShows) {
  seed();
  open();
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting = 0;
    void release() {
      std::lock_guard lock(mutex);
      open = true;
      opened.notify_all();
    }
    ~Gate() { release(); }
  } gate;
  std::atomic<bool> offMainThread = true;
  bridge.handle("list_history", [&](const QJsonObject& p) -> CallResult {
    offMainThread = offMainThread && QThread::currentThread() != QCoreApplication::instance()->thread();
    ++gate.waiting;
    std::unique_lock lock(gate.mutex);
    gate.opened.wait(lock, [&] { return gate.open; });
    return history.list(p);
  });
  bridge.clearCalls();
  pane->search()->setText("猫");
  pane->search()->report();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return gate.waiting == 1; }));
  EXPECT_TRUE(pane->reloading());
  pane->search()->setText("cat");
  pane->search()->report();
  QTest::mouseClick(pane->langControl()->buttons()[1], Qt::LeftButton);
  EXPECT_EQ(bridge.count("list_history"), 1);
  EXPECT_EQ(window->note()->text(), "6 個單字 · 共查詢 12 次");
  timers.advance(300);
  EXPECT_EQ(window->note()->text(), "正在讀取查詢歷史…");
  gate.release();
  settle();
  ASSERT_EQ(bridge.count("list_history"), 2);
  EXPECT_EQ(bridge.callsOf("list_history").last().params,
            (QJsonObject{{"query", "cat"}, {"lang", "ja"}, {"sort", "recent"}}));
  EXPECT_EQ(rowsText(), "[今天] 猫");
  EXPECT_EQ(window->note()->text(), "6 個單字 · 共查詢 12 次");
  EXPECT_TRUE(offMainThread);
}

// However many folders there are, the bar keeps to its first lines and the list keeps its rows:
// the folders beyond are listed in a menu at the bar's end; the selected folder always shows.
TEST_F(PaneTest, ManyFoldersKeepTheBarToItsLines) {
  seed();
  open({1024, 600});
  const int listAlone = pane->list()->height();
  const int pillHeight = pill("全部單字")->height();
  for (const int count : {200, 3000}) {
    SCOPED_TRACE(count);
    history.folders.clear();
    for (int i = 0; i < count; ++i) history.addFolder(QStringLiteral("資料夾 %1").arg(i));
    history.putInFolder(history.folders.last()["id"].toInteger(), 1);
    pane->reload();
    settle();
    EXPECT_LE(pane->folderBar()->height(), 2 * pillHeight + 6);
    EXPECT_GE(pane->list()->height(), listAlone - pillHeight - 6) << "a second line of folders at most";
    EXPECT_GE(pane->list()->height(), pane->list()->dayRowHeight() + 3 * pane->list()->itemRowHeight());
    const QStringList titles = folderTitles();
    const qsizetype onBar = titles.size() - 3;  // 全部單字, the menu's pill, ＋ 新資料夾
    ASSERT_GT(onBar, 2);
    const QString more = QStringLiteral("還有 %1 個資料夾  ▾").arg(groupedNumber(count - onBar));
    EXPECT_EQ(titles.mid(titles.size() - 2), (QStringList{more, "＋ 新資料夾"}));

    // The menu lists the rest in their order; choosing the last selects it, on the bar.
    pill(more)->click();
    ASSERT_TRUE(pane->foldedMenu());
    const QList<QAction*> actions = pane->foldedMenu()->actions();
    ASSERT_EQ(actions.size(), count - onBar);
    EXPECT_EQ(actions.first()->text(), QStringLiteral("📁 資料夾 %1  0").arg(onBar));
    EXPECT_EQ(actions.last()->text(), QStringLiteral("📁 資料夾 %1  1").arg(count - 1));
    actions.last()->trigger();
    settle();
    if (pane->foldedMenu()) pane->foldedMenu()->close();
    EXPECT_EQ(pane->folder(), history.folders.last()["id"].toInteger());
    EXPECT_EQ(rowsText(), "[今天] 食べる");
    EXPECT_TRUE(pill(QStringLiteral("📁 資料夾 %1  1").arg(count - 1))->active());
    EXPECT_TRUE(folderTitles().contains("🗑"));
    EXPECT_LE(pane->folderBar()->height(), 2 * pillHeight + 6);

    snap(QStringLiteral("words-history-%1-folders").arg(count));

    // A narrower window folds more, and so does a larger zoom.
    window->window()->resize(760, 600);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_LE(pane->folderBar()->height(), 2 * pillHeight + 6);
    EXPECT_TRUE(pill(QStringLiteral("📁 資料夾 %1  1").arg(count - 1))->active());
    window->window()->resize(1024, 600);
    for (const double zoom : {1.4, 2.0}) {
      window->zoom().commit(zoom);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      const int zoomedPill = pill("全部單字")->height();
      EXPECT_LE(pane->folderBar()->height(), 2 * zoomedPill + std::ceil(6 * zoom)) << zoom;
      EXPECT_TRUE(pill(QStringLiteral("📁 資料夾 %1  1").arg(count - 1))->active()) << zoom;
      snap(QStringLiteral("words-history-%1-folders-zoom%2").arg(count).arg(zoom * 100));
    }
    window->zoom().commit(1);
    pill("全部單字")->click();
    settle();
  }
}

TEST_F(PaneTest, DayTitleStaysPinnedWhileItsWordsScroll) {
  for (int i = 0; i < 30; ++i) history.add("ja", QStringLiteral("今日%1").arg(i), "", "today", 1, hoursAgo(0.1 * i));
  for (int i = 0; i < 30; ++i) history.add("ja", QStringLiteral("昨日%1").arg(i), "", "yesterday", 1, hoursAgo(20 + 0.1 * i));
  open({1100, 720});
  QApplication::processEvents();
  HistoryListView* list = pane->list();
  EXPECT_FALSE(list->pinnedDay().has_value()) << "at the top the title is in its place";
  list->scrollTo(list->listModel()->index(10, 0), QAbstractItemView::PositionAtTop);
  ASSERT_TRUE(list->pinnedDay().has_value());
  EXPECT_EQ(list->rows()[list->pinnedDay()->row].day, "今天");
  EXPECT_EQ(list->pinnedDay()->rect.top(), 0);
  EXPECT_EQ(list->hitAt(QPoint(300, 5)).part, HistoryListView::Part::Day);
  // The next day's title pushes the pinned one up as it arrives.
  const QRect yesterday = list->visualRect(list->listModel()->index(31, 0));
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + yesterday.top() - list->dayRowHeight() / 2);
  ASSERT_TRUE(list->pinnedDay().has_value());
  EXPECT_LT(list->pinnedDay()->rect.top(), 0);
  snap("words-history-pinned-day");
}

TEST_F(PaneTest, EmptyHistoryAndRecordingOff) {
  bridge.reply("get_settings", QJsonObject{{"theme", "dark"}, {"recordHistory", false}});
  open();
  EXPECT_EQ(pane->status()->text(), "目前未記錄查詢歷史，可在設定中開啟。");
  EXPECT_EQ(pane->list()->listModel()->rowCount(), 1);
  EXPECT_EQ(pane->list()->look().empty.title, "還沒有查詢紀錄");
  EXPECT_EQ(window->note()->text(), "");
  EXPECT_EQ(folderTitles(), (QStringList{"全部單字", "＋ 新資料夾"}));
  EXPECT_TRUE(pill("全部單字")->active());
  EXPECT_EQ(pane->theme(), themeNamed("dark"));
}

TEST_F(PaneTest, FoldersFilterCreateRenameAndDelete) {
  seed();
  const qint64 words = history.addFolder("生字");
  history.putInFolder(words, 1);
  history.putInFolder(words, 2);
  open();
  EXPECT_EQ(folderTitles(), (QStringList{"全部單字", "📁 生字  2", "＋ 新資料夾"}));

  // Choosing a folder filters the list and offers rename and delete.
  pill("📁 生字  2")->click();
  settle();
  EXPECT_EQ(lastList()["folder"], words);
  EXPECT_EQ(rowsText(), "[今天] 食べる 猫");
  EXPECT_EQ(folderTitles(), (QStringList{"全部單字", "📁 生字  2", "✎", "🗑", "＋ 新資料夾"}));
  EXPECT_TRUE(pill("📁 生字  2")->active());

  // A new folder is named in place; Return creates it, a taken name shows the engine's message.
  pill("＋ 新資料夾")->click();
  settle();
  ASSERT_TRUE(nameField());
  EXPECT_EQ(nameField()->placeholderText(), "新資料夾的名稱");
  typeText(nameField(), "  生字 ");
  QTest::keyClick(nameField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(bridge.callsOf("create_folder").last().params, (QJsonObject{{"name", "  生字 "}}));
  EXPECT_EQ(pane->report()->text(), "建立資料夾失敗：已經有名為「生字」的資料夾");
  pill("＋ 新資料夾")->click();
  settle();
  typeText(nameField(), "多益   單字");
  QTest::keyClick(nameField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(pane->report()->text(), "");
  EXPECT_EQ(folderTitles(), (QStringList{"全部單字", "📁 生字  2", "✎", "🗑", "📁 多益 單字  0", "＋ 新資料夾"}));

  // Escape gives up an edit without a request; a name is cut at 40 characters.
  pill("＋ 新資料夾")->click();
  settle();
  typeText(nameField(), QString(45, QChar(u'字')));
  EXPECT_EQ(nameField()->text(), QString(40, QChar(u'字')));
  const int creates = bridge.count("create_folder");
  QTest::keyClick(nameField(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(bridge.count("create_folder"), creates);
  EXPECT_EQ(folderTitles().last(), "＋ 新資料夾");

  // Renaming starts from the old name; the same name still reloads. The field takes its own place
  // in the bar: it covers no pill.
  pill("✎")->click();
  settle();
  ASSERT_TRUE(nameField());
  EXPECT_EQ(nameField()->text(), "生字");
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  {
    QList<QRect> placed;
    for (QWidget* child : pane->folderBar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden()) continue;
      for (const QRect& other : placed) EXPECT_FALSE(other.intersects(child->geometry())) << child->metaObject()->className() << " " << child->geometry().x() << "," << child->geometry().y() << " " << child->width() << " vs " << other.x() << "," << other.y() << " " << other.width();
      placed << child->geometry();
    }
    EXPECT_EQ(placed.size(), 4);  // 全部單字, the field, 多益 單字, ＋ 新資料夾
  }
  nameField()->setText("生字本");
  QTest::keyClick(nameField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(bridge.callsOf("rename_folder").last().params, (QJsonObject{{"id", words}, {"name", "生字本"}}));
  EXPECT_TRUE(folderTitles().contains("📁 生字本  2"));

  // Delete takes two presses within 3 seconds; the words stay and the list falls back to all.
  pill("🗑")->click();
  settle();
  EXPECT_EQ(bridge.count("delete_folder"), 0);
  EXPECT_TRUE(pill("再按一次確認刪除")->armed());
  timers.advance(3000);
  EXPECT_TRUE(folderTitles().contains("🗑"));
  pill("🗑")->click();
  settle();
  timers.advance(2000);
  pill("再按一次確認刪除")->click();
  settle();
  EXPECT_EQ(bridge.callsOf("delete_folder").last().params, (QJsonObject{{"id", words}}));
  EXPECT_FALSE(pane->folder().has_value());
  EXPECT_EQ(pane->list()->rows().size(), 10);  // every word again, in its day groups
  EXPECT_TRUE(pill("全部單字")->active());
}

// A folder name holding a direction control (U+202E, which would move the count into the name)
// or a control character shows as the windows show a name on one line, in the bar, its tool tip
// and the word's folder menu; the engine gets the name as it stands.
TEST_F(PaneTest, AFolderNameShowsOnOneLineWithItsCountAfterIt) {
  seed();
  const QString name = QStringLiteral("旅\u202E行\x01用語");
  const qint64 id = history.addFolder(name);
  history.putInFolder(id, 1);
  open();
  EXPECT_EQ(folderTitles(), (QStringList{"全部單字", "📁 旅行\uFFFD用語  1", "＋ 新資料夾"}));
  EXPECT_EQ(pill("📁 旅行\uFFFD用語  1")->toolTip(), "只看「旅行\uFFFD用語」裡的單字");
  clickPart(rowOf("勉強"), HistoryListView::Part::FolderButton);
  FolderMenu* menu = pane->folderPopover();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->checkBoxes().size(), 1);
  EXPECT_EQ(menu->checkBoxes()[0]->text(), "旅行\uFFFD用語");
  menu->close();
  pill("📁 旅行\uFFFD用語  1")->click();
  settle();
  pill("✎")->click();
  settle();
  ASSERT_TRUE(nameField());
  EXPECT_EQ(nameField()->text(), name);
}

TEST_F(PaneTest, VanishedFolderFallsBackToAllWords) {
  seed();
  const qint64 id = history.addFolder("生字");
  open();
  pill("📁 生字  0")->click();
  settle();
  EXPECT_EQ(rowsText(), "");
  EXPECT_EQ(pane->list()->look().empty.title, "這個資料夾還沒有單字");
  history.folders.clear();  // deleted elsewhere
  bridge.clearCalls();
  pane->reload();
  settle();
  ASSERT_EQ(bridge.count("list_history"), 2);
  EXPECT_EQ(bridge.callsOf("list_history")[0].params["folder"], id);
  EXPECT_FALSE(bridge.callsOf("list_history")[1].params.contains("folder"));
  EXPECT_EQ(folderTitles(), (QStringList{"全部單字", "＋ 新資料夾"}));
}

TEST_F(PaneTest, DeleteKeepsADimmedRowThatRestores) {
  seed();
  open();
  const int row = rowOf("猫");
  clickPart(row, HistoryListView::Part::DeleteButton);
  EXPECT_EQ(bridge.callsOf("delete_history_item").last().params, (QJsonObject{{"id", 2}}));
  EXPECT_EQ(rowsText(), "[今天] 食べる ~猫 serendipity [昨天] 勉強 [3 月 10 日（一）] 猫 [2024 年 2 月 6 日（二）] run");
  EXPECT_EQ(window->note()->text(), "5 個單字 · 共查詢 11 次");
  EXPECT_EQ(pane->rings()->canvas()->items().size(), 5);
  // The deleted row has no folder button and does not open its detail.
  EXPECT_TRUE(pane->list()->partRect(rowOf("猫"), HistoryListView::Part::FolderButton).isNull());
  clickPart(rowOf("猫"), HistoryListView::Part::Row);
  EXPECT_FALSE(pane->shown().has_value());

  // Kept only while it matches the search.
  pane->search()->setText("eat");
  pane->search()->report();
  settle();
  EXPECT_EQ(rowsText(), "[今天] 食べる");
  pane->search()->setText("");
  pane->search()->report();
  settle();
  EXPECT_TRUE(rowsText().contains("~猫"));

  // "復原" sends the word back without its mark.
  clickPart(rowOf("猫"), HistoryListView::Part::DeleteButton);
  const QJsonObject restored = bridge.callsOf("restore_history_item").last().params["item"].toObject();
  EXPECT_EQ(restored["word"], "猫");
  EXPECT_FALSE(restored.contains("deleted"));
  EXPECT_TRUE(pane->deleted().isEmpty());
  EXPECT_FALSE(rowsText().contains("~"));

  // A failure is reported and changes nothing.
  bridge.fail("delete_history_item", "database is locked");
  clickPart(rowOf("猫"), HistoryListView::Part::DeleteButton);
  EXPECT_EQ(pane->report()->text(), "刪除失敗：查詢歷史正被另一個程式使用，請稍後再試");
  EXPECT_TRUE(pane->deleted().isEmpty());

  // Closing the window forgets the deleted words.
  bridge.reply("delete_history_item", QJsonValue());
  clickPart(rowOf("食べる"), HistoryListView::Part::DeleteButton);
  EXPECT_EQ(pane->deleted().size(), 1);
  window->window()->close();
  EXPECT_TRUE(pane->deleted().isEmpty());
}

// A word the engine cannot delete (history.db unwritable) says why in words the user can act on,
// beside the row that did not go away (words-delete-failed.png); the engine's own text is in the
// log. A key puts the report away.
TEST_F(PaneTest, AFailedDeleteSaysWhyBesideItsRow) {
  seed();
  history.add("ja", "学校", "がっこう", "school", 1, hoursAgo(3));
  open();
  kivomar::testing::LoggedWarnings log;
  bridge.fail("delete_history_item", "disk I/O error");
  const int row = rowOf("勉強");
  clickPart(row, HistoryListView::Part::DeleteButton);
  const QImage image = snap("words-delete-failed");
  ReportBubble* report = pane->report();
  ASSERT_TRUE(report->isVisible());
  EXPECT_EQ(report->text(), "刪除失敗：無法寫入查詢歷史（磁碟讀寫出錯）");
  EXPECT_NE(log.text().find("engine call delete_history_item failed: disk I/O error"), std::string::npos) << log.text();
  EXPECT_FALSE(rowsText().contains("~勉強"));
  EXPECT_FALSE(pane->status()->isVisible()) << "nothing under the folder bar";
  // Next to the row's delete button, over the list, whole inside the pane.
  const QRect button(pane->list()->viewport()->mapTo(pane->root(), pane->list()->partRect(row, HistoryListView::Part::DeleteButton).topLeft()),
                     pane->list()->partRect(row, HistoryListView::Part::DeleteButton).size());
  const QRect bubble = report->geometry();
  EXPECT_TRUE(pane->root()->rect().contains(bubble));
  EXPECT_LE(std::min(std::abs(bubble.top() - button.bottom()), std::abs(button.top() - bubble.bottom())), 12);
  EXPECT_TRUE(kivomar::testing::rectIn(pane->list(), pane->root()).contains(bubble.center()));
  EXPECT_TRUE(kivomar::testing::wholeInside(report->line(), window->window()));
  EXPECT_EQ(image.pixelColor(bubble.topLeft() + pane->root()->mapTo(window->window(), QPoint(4, bubble.height() / 2))).rgb(),
            pane->theme().bg2.rgb());
  press(Qt::Key_Shift);
  EXPECT_FALSE(report->isVisible());
}

TEST_F(PaneTest, ClearNeedsTwoPressesWithinThreeSeconds) {
  seed();
  const qint64 folder = history.addFolder("生字");
  history.putInFolder(folder, 1);
  open();
  PillButton* clear = pane->clearButton();
  clear->click();
  settle();
  EXPECT_EQ(clear->title(), "再按一次確認清除");
  EXPECT_TRUE(clear->armed());
  EXPECT_EQ(bridge.count("clear_history"), 0);
  timers.advance(3000);
  EXPECT_EQ(clear->title(), "清除全部");
  EXPECT_FALSE(clear->armed());
  EXPECT_EQ(bridge.count("clear_history"), 0);

  // Words deleted earlier lose their "復原" rows with the clear, and the detail of a cleared word
  // closes with it.
  clickPart(rowOf("勉強"), HistoryListView::Part::Row);
  ASSERT_TRUE(pane->shown());
  clickPart(rowOf("猫"), HistoryListView::Part::DeleteButton);
  clear->click();
  settle();
  timers.advance(1000);
  clear->click();
  settle();
  EXPECT_EQ(bridge.count("clear_history"), 1);
  EXPECT_EQ(pane->report()->text(), "已清除查詢歷史；放在資料夾裡的單字保留");
  EXPECT_EQ(rowsText(), "[今天] 食べる");
  EXPECT_TRUE(pane->deleted().isEmpty());
  EXPECT_FALSE(pane->shown());
  EXPECT_FALSE(pane->picked());
  EXPECT_TRUE(pane->panelText()->document()->toPlainText().contains("點左邊的單字"));

  // A new arming lasts its own 3 seconds: the earlier arming's timer does not end it.
  timers.advance(1000);
  clear->click();
  settle();
  timers.advance(1500);  // 3 seconds after the first arming
  EXPECT_TRUE(clear->armed());
  timers.advance(1500);
  EXPECT_FALSE(clear->armed());

  history.folders.clear();
  for (QJsonObject& w : history.words) w["folders"] = QJsonArray();
  pane->reload();
  settle();
  bridge.fail("clear_history", "disk I/O error");
  clear->click();
  settle();
  clear->click();
  settle();
  EXPECT_EQ(pane->report()->text(), "清除失敗：無法寫入查詢歷史（磁碟讀寫出錯）");
  bridge.reply("clear_history", QJsonValue());
  clear->click();
  settle();
  clear->click();
  settle();
  EXPECT_EQ(pane->report()->text(), "已清除全部查詢歷史");
}

// The outcome of an operation made in the pane (a clear, a failed delete) stands until the history
// changes elsewhere (new lookups reach the shown pane as "history-changed") or the window closes:
// by then "已清除全部查詢歷史" no longer describes the list under it. The pane's own reloads (a
// search, a filter) keep it; the notice that recording is off stays, as long as recording is off.
TEST_F(PaneTest, AnOperationsReportGoesWhenTheHistoryChangesElsewhere) {
  seed();
  open();
  PillButton* clear = pane->clearButton();
  struct Case {
    const char* name;
    std::function<void()> act;
    QString report;
    bool byClosing;  // else by a change of the history
  };
  const Case cases[] = {
      {"cleared", [&] { clear->click(); settle(); clear->click(); settle(); }, "已清除全部查詢歷史", false},
      {"clearing failed",
       [&] {
         bridge.fail("clear_history", "disk I/O error");
         clear->click();
         settle();
         clear->click();
         settle();
       },
       "清除失敗：無法寫入查詢歷史（磁碟讀寫出錯）", true},
      {"deleting failed",
       [&] {
         bridge.fail("delete_history_item", "database is locked");
         clickPart(rowOf("食べる"), HistoryListView::Part::DeleteButton);
         settle();
       },
       "刪除失敗：查詢歷史正被另一個程式使用，請稍後再試", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    history.words.clear();
    seed();
    pane->reload();
    settle();
    c.act();
    EXPECT_EQ(pane->report()->text(), c.report);
    pane->reload();  // the pane's own reload
    settle();
    EXPECT_EQ(pane->report()->text(), c.report);
    EXPECT_TRUE(pane->report()->isVisibleTo(pane->root()));
    history.add("en", "apple", "", "蘋果", 1, hoursAgo(0));
    if (c.byClosing) {
      window->window()->close();
      pane->show();
    } else {
      pane->historyChanged();
    }
    settle();
    EXPECT_FALSE(pane->report()->isVisibleTo(pane->root()));
    EXPECT_TRUE(rowsText().contains("apple"));
    bridge.reply("clear_history", QJsonValue());
    bridge.reply("delete_history_item", QJsonValue());
  }

  // The notice stands while recording is off.
  bridge.reply("get_settings", QJsonObject{{"theme", "dark"}, {"recordHistory", false}});
  pane->show();
  settle();
  pane->historyChanged();
  settle();
  EXPECT_EQ(pane->status()->text(), "目前未記錄查詢歷史，可在設定中開啟。");
}

// The word whose detail is open is marked in the list: a tint and a bar of the accent along its
// row's left edge, its texts in colours that read on the tint; the mark follows a click on another
// row and goes with the detail.
TEST_F(PaneTest, TheRowWhoseDetailIsOpenIsMarked) {
  seed();
  open();
  auto marked = [&](const QString& word) {
    const QImage image = pane->list()->viewport()->grab().toImage();
    const QRect row = pane->list()->visualRect(pane->list()->listModel()->index(rowOf(word), 0));
    return image.pixelColor(row.left() + 1, row.center().y()).rgb() == pane->theme().accent.rgb();
  };
  EXPECT_FALSE(marked("勉強"));
  clickPart(rowOf("勉強"), HistoryListView::Part::Row);
  EXPECT_TRUE(marked("勉強"));
  EXPECT_FALSE(marked("食べる"));
  clickPart(rowOf("食べる"), HistoryListView::Part::Row);
  EXPECT_TRUE(marked("食べる"));
  EXPECT_FALSE(marked("勉強"));
  snap("words-history-picked-row");

  // In sakura the accent does not read on the mark's tint: the count of the marked row takes the
  // accent deepened, the other rows keep the theme's.
  bridge.reply("get_settings", QJsonObject{{"theme", "sakura"}, {"recordHistory", true}});
  pane->applyTheme();
  QApplication::processEvents();
  const Theme sakura = themeNamed("sakura");
  const TintColors ink = accentTint(sakura, sakura.bg, kPickedRowTint);
  ASSERT_NE(ink.accent.rgb(), sakura.accent.rgb());
  const QImage image = pane->list()->viewport()->grab().toImage();
  auto inCount = [&](const QString& word, const QColor& colour) {
    HistoryListView* list = pane->list();
    const int row = rowOf(word);
    const QRect rect = list->visualRect(list->listModel()->index(row, 0));
    const QRect count = list->itemGeometry(list->rows()[row].item, rect).count;
    int n = 0;
    for (int y = count.top(); y <= count.bottom(); ++y) {
      for (int x = count.left(); x <= count.right(); ++x) n += image.pixelColor(x, y).rgb() == colour.rgb();
    }
    return n;
  };
  const QRect markedRow = pane->list()->visualRect(pane->list()->listModel()->index(rowOf("食べる"), 0));
  EXPECT_EQ(image.pixelColor(markedRow.right() - 4, markedRow.center().y()).rgb(), ink.fill.rgb());
  EXPECT_GT(inCount("食べる", ink.accent), 0);
  EXPECT_EQ(inCount("食べる", sakura.accent), 0);
  EXPECT_GT(inCount("勉強", sakura.accent), 0);
}

// The confirming press is the one that began while the button read 「再按一次確認…」: a press held
// across the end of the 3 seconds still confirms when it is released (a click acts on release); a
// press that leaves the button before its release does not, and the button disarms.
TEST_F(PaneTest, APressBegunWhileArmedConfirmsWhenReleasedAfterThreeSeconds) {
  seed();
  const qint64 folder = history.addFolder("生字");
  open();
  auto pressAt = [&](PillButton* button, int atMs, int holdMs, bool leave = false) {
    timers.advance(atMs);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    timers.advance(holdMs);
    if (leave) {
      // Dragged off the button: no click.
      QMouseEvent move(QEvent::MouseMove, QPointF(-40, -40), button->mapToGlobal(QPointF(-40, -40)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(button, &move);
    }
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, leave ? QPoint(-40, -40) : button->rect().center());
  };

  PillButton* clear = pane->clearButton();
  clear->click();
  settle();
  pressAt(clear, 2900, 250);  // pressed at 2.9 s, released at 3.15 s
  settle();
  EXPECT_EQ(bridge.count("clear_history"), 1) << "the confirming press was taken for a first one";
  EXPECT_FALSE(clear->armed());

  history.add("ja", "猫", "ねこ", "cat", 1, hoursAgo(1));
  pane->reload();
  settle();
  clear->click();
  settle();
  pressAt(clear, 2900, 250, true);
  settle();
  EXPECT_EQ(bridge.count("clear_history"), 1);
  timers.advance(50);
  EXPECT_FALSE(clear->armed());
  EXPECT_EQ(clear->title(), "清除全部");

  // A folder's delete pill, made anew with the folder bar, keeps the same rule.
  pill("📁 生字  0")->click();
  settle();
  pill("🗑")->click();
  settle();
  pressAt(pill("再按一次確認刪除"), 2950, 300);
  settle();
  EXPECT_EQ(bridge.callsOf("delete_folder").last().params, (QJsonObject{{"id", folder}}));
}

TEST_F(PaneTest, ExportWritesTheWholeHistory) {
  seed();
  QTemporaryDir dir;
  history.limit = 3;  // the pane's list is cut; the export asks for every word
  history.words[0]["gloss"] = "=cmd|' /C calc'!A0";
  open();
  savePath = dir.filePath("out.csv");
  pane->exportButton()->click();
  settle();
  EXPECT_EQ(bridge.callsOf("history_ids").last().params, QJsonObject());
  EXPECT_EQ(savePanelTitles.last(), "匯出查詢歷史");
  EXPECT_EQ(proposedNames.last(), "Kivomar-history.csv");
  EXPECT_EQ(pane->report()->text(), "已匯出 6 個單字到 " + *savePath);
  QFile file(*savePath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\"單字\""));
  EXPECT_EQ(bytes.count("\r\n"), 7);
  EXPECT_TRUE(bytes.contains("\"'=cmd|' /C calc'!A0\""));
  EXPECT_LT(bytes.indexOf("食べる"), bytes.indexOf("勉強")) << "newest first";

  // A folder's export: its name in the file name and the message, only its words.
  const qint64 folder = history.addFolder("多益/TOEIC");
  history.putInFolder(folder, 3);
  pane->reload();
  settle();
  pill("📁 多益/TOEIC  1")->click();
  settle();
  pane->search()->setText("zzz");
  pane->search()->report();
  settle();
  pane->exportButton()->click();
  settle();
  EXPECT_EQ(bridge.callsOf("history_ids").last().params, (QJsonObject{{"folder", folder}}));
  EXPECT_EQ(proposedNames.last(), "Kivomar-多益-TOEIC.csv");
  EXPECT_EQ(pane->report()->text(), "已匯出「多益/TOEIC」的 1 個單字到 " + *savePath);

  // A cancelled panel changes nothing; an unwritable place says why.
  const QString before = pane->report()->text();
  savePath.reset();
  pane->exportButton()->click();
  settle();
  EXPECT_EQ(pane->report()->text(), before);
  savePath = dir.filePath("missing/out.csv");
  pane->exportButton()->click();
  settle();
  EXPECT_EQ(pane->report()->text(), "匯出失敗：無法寫入匯出的檔案（詳細原因記在 Kivomar 的記錄裡）");
  // In the smallest window a report with a long path wraps whole inside the pane.
  open({640, 480});
  savePath = dir.filePath(QString(70, u'長') + ".csv");
  pane->exportButton()->click();
  settle();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(pane->report()->text().endsWith(".csv"));
  EXPECT_TRUE(kivomar::testing::wholeInside(pane->report()->line(), window->window()));
  EXPECT_TRUE(kivomar::testing::wholeInside(pane->report()->line(), pane->root()));

  // An engine that fails part-way leaves an earlier file as it was.
  pill("全部單字")->click();
  settle();
  savePath = dir.filePath("out.csv");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray earlier = file.readAll();
  file.close();
  bridge.fail("history_items", "database is locked");
  pane->exportButton()->click();
  settle();
  EXPECT_EQ(pane->report()->text(), "匯出失敗：查詢歷史正被另一個程式使用，請稍後再試");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), earlier);
  file.close();

  history.words.clear();
  history.install(bridge);
  pane->exportButton()->click();
  settle();
  EXPECT_EQ(pane->report()->text(), "沒有可匯出的紀錄");
  bridge.fail("history_ids", "查詢歷史無法使用");
  pane->exportButton()->click();
  settle();
  EXPECT_EQ(pane->report()->text(), "沒有可匯出的紀錄");
}

// A long history goes to the file a page at a time, the engine reading off the main thread; words
// deleted meanwhile are left out and counted out of the message. One export runs at a time.
TEST_F(PaneTest, ExportWritesALongHistoryInPages) {
  const int words = 2 * kExportPage + 500;
  for (int i = 0; i < words; ++i) history.add("ja", QStringLiteral("語%1").arg(i), "", "word", 1, hoursAgo(0.01 * i));
  QTemporaryDir dir;
  open();
  std::atomic<bool> offMainThread = true;
  bridge.handle("history_items", [&](const QJsonObject& p) -> CallResult {
    offMainThread = offMainThread && QThread::currentThread() != QCoreApplication::instance()->thread();
    return history.items(p);
  });
  bridge.handle("history_ids", [&](const QJsonObject& p) -> CallResult {
    QJsonObject reply = history.ids(p);
    QJsonArray ids = reply["ids"].toArray();
    ids.insert(1, 424242);  // a word deleted since
    reply["ids"] = ids;
    return reply;
  });
  savePath = dir.filePath("long.csv");
  pane->exportButton()->click();
  EXPECT_FALSE(pane->exportButton()->isEnabled());
  pane->exportButton()->click();  // the export under way goes on alone
  settle();
  EXPECT_TRUE(pane->exportButton()->isEnabled());
  EXPECT_EQ(bridge.count("history_ids"), 1);
  const QList<FakeBridge::Call> pages = bridge.callsOf("history_items");
  ASSERT_EQ(pages.size(), 3);
  EXPECT_EQ(pages[0].params["ids"].toArray().size(), kExportPage);
  EXPECT_EQ(pages[2].params["ids"].toArray().size(), 501);
  EXPECT_TRUE(offMainThread);
  EXPECT_EQ(pane->report()->text(), QStringLiteral("已匯出 %1 個單字到 ").arg(words) + *savePath);
  QFile file(*savePath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes.count("\r\n"), words + 1);
  EXPECT_LT(bytes.indexOf("\"語0\""), bytes.indexOf("\"語1\""));
  EXPECT_LT(bytes.indexOf(QStringLiteral("\"語%1\"").arg(words - 2).toUtf8()),
            bytes.indexOf(QStringLiteral("\"語%1\"").arg(words - 1).toUtf8()));
}

TEST_F(PaneTest, FolderMenuPutsTheWordIntoFolders) {
  seed();
  const qint64 folder = history.addFolder("生字");
  open();
  const int row = rowOf("勉強");
  clickPart(row, HistoryListView::Part::FolderButton);
  FolderMenu* menu = pane->folderPopover();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title()->text(), "把「勉強」放進資料夾");
  ASSERT_EQ(menu->checkBoxes().size(), 1);
  EXPECT_EQ(menu->field()->placeholderText(), "新資料夾…");

  menu->checkBoxes()[0]->click();
  EXPECT_EQ(bridge.callsOf("set_folder_word").last().params, (QJsonObject{{"folder", folder}, {"id", 4}, {"member", true}}));
  menu->checkBoxes()[0]->click();
  EXPECT_EQ(bridge.callsOf("set_folder_word").last().params["member"], false);
  bridge.fail("set_folder_word", "database is locked");
  menu->checkBoxes()[0]->click();
  EXPECT_FALSE(menu->checkBoxes()[0]->isChecked());
  EXPECT_EQ(menu->error()->text(), "放進資料夾失敗：查詢歷史正被另一個程式使用，請稍後再試");

  // Creating a folder whose word cannot be put in still lists the folder and reloads on close.
  menu->field()->setText("  新   的 ");
  menu->make();
  ASSERT_EQ(menu->checkBoxes().size(), 2);
  EXPECT_EQ(menu->checkBoxes()[1]->text(), "新 的");
  EXPECT_FALSE(menu->checkBoxes()[1]->isChecked());
  EXPECT_EQ(menu->error()->text(), "放進資料夾失敗：查詢歷史正被另一個程式使用，請稍後再試");
  EXPECT_TRUE(menu->changed());
  history.install(bridge);
  menu->field()->setText("多益");
  menu->make();
  EXPECT_TRUE(menu->checkBoxes()[2]->isChecked());
  EXPECT_EQ(menu->field()->text(), "");
  EXPECT_EQ(menu->error()->text(), "");
  bridge.clearCalls();
  menu->close();
  settle();
  EXPECT_EQ(bridge.count("list_history"), 1);
  EXPECT_FALSE(pane->folderPopover());
  EXPECT_TRUE(folderTitles().contains("📁 多益  1"));

  // Without folders the menu asks for a name; closing without a change does not reload.
  history.folders.clear();
  pane->reload();
  settle();
  clickPart(rowOf("猫"), HistoryListView::Part::FolderButton);
  menu = pane->folderPopover();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->checkBoxes().isEmpty());
  EXPECT_EQ(menu->field()->placeholderText(), "先取個資料夾名稱");
  // Opening another row's menu closes the first.
  clickPart(rowOf("食べる"), HistoryListView::Part::FolderButton);
  EXPECT_NE(pane->folderPopover(), nullptr);
  bridge.clearCalls();
  pane->folderPopover()->close();
  settle();
  EXPECT_EQ(bridge.count("list_history"), 0);
}

// A folder operation the engine cannot do (history.db unwritable) says what failed and why in
// Chinese: in the folder menu under its field, and for a folder named in the bar beside that field.
// The menu, a window of its own, takes the words window's zoom (words-folder-menu-200.png).
TEST_F(PaneTest, FolderFailuresSayWhatFailedAndWhy) {
  seed();
  history.addFolder("生字");
  open();
  kivomar::testing::LoggedWarnings log;
  bridge.fail("create_folder", "disk I/O error");
  pill("＋ 新資料夾")->click();
  settle();
  ASSERT_TRUE(nameField());
  const QRect field = kivomar::testing::rectIn(nameField(), pane->root());
  typeText(nameField(), "多益");
  QTest::keyClick(nameField(), Qt::Key_Return);
  settle();
  EXPECT_EQ(pane->report()->text(), "建立資料夾失敗：無法寫入查詢歷史（磁碟讀寫出錯）");
  const QRect bubble = pane->report()->geometry();
  EXPECT_LE(std::abs(bubble.top() - field.bottom()), 12) << "under the field";
  EXPECT_LT(std::abs(bubble.left() - field.left()), field.width()) << "beside the field";
  EXPECT_NE(log.text().find("engine call create_folder failed: disk I/O error"), std::string::npos);
  press(Qt::Key_Shift);

  window->zoom().commit(2.0);
  settle();
  clickPart(rowOf("勉強"), HistoryListView::Part::FolderButton);
  FolderMenu* menu = pane->folderPopover();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title()->font().pixelSize(), 22);
  EXPECT_EQ(menu->checkBoxes()[0]->font().pixelSize(), 26);
  EXPECT_EQ(menu->field()->font().pixelSize(), 26);
  EXPECT_EQ(menu->createButton()->font().pixelSize(), 26);
  EXPECT_EQ(menu->error()->font().pixelSize(), 24);
  EXPECT_GE(menu->width(), 380);
  EXPECT_GE(menu->checkBoxes()[0]->width(), menu->checkBoxes()[0]->sizeHint().width()) << "its name whole";

  // Shown over a button just above the screen's bottom edge, with no room to spare under it.
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  menu->popUpUnder(QRect(free.left() + 100, free.bottom() - menu->height() - 30, 40, 20));
  bridge.fail("set_folder_word", "disk I/O error");
  menu->checkBoxes()[0]->click();
  EXPECT_FALSE(menu->checkBoxes()[0]->isChecked());
  EXPECT_EQ(menu->error()->text(), "放進資料夾失敗：無法寫入查詢歷史（磁碟讀寫出錯）");
  menu->field()->setText("多益");
  menu->make();
  EXPECT_EQ(menu->error()->text(), "建立資料夾失敗：無法寫入查詢歷史（磁碟讀寫出錯）");
  EXPECT_EQ(menu->field()->text(), "多益");
  QApplication::processEvents();
  EXPECT_GE(menu->error()->y(), menu->field()->mapTo(menu, QPoint(0, menu->field()->height())).y()) << "under the field";
  EXPECT_TRUE(kivomar::testing::wholeInside(menu->error(), menu));
  // Grown by the failure, the menu moves to stay on the screen.
  EXPECT_TRUE(free.contains(menu->geometry()))
      << menu->geometry().y() << " + " << menu->height() << " on a screen " << free.height() << " high";
  // Wrapped between words: never 「磁碟讀 / 寫出錯」.
  const QStringList lines = static_cast<MessageLine*>(menu->error())->linesAt(menu->error()->width());
  EXPECT_GE(lines.size(), 2);
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    for (const QString word : {"建立", "資料", "失敗", "無法", "寫入", "查詢", "歷史", "磁碟", "讀寫", "出錯"}) {
      EXPECT_FALSE(lines[i].endsWith(word.front()) && lines[i + 1].startsWith(word.back())) << lines.join(" / ").toStdString();
    }
  }
  menu->grab().save(QDir(outputDir()).filePath("words-folder-menu-200.png"));
  menu->close();
}

TEST_F(PaneTest, DetailPanelShowsTheEntryWithBackLinks) {
  seed();
  bridge.handle("lookup_quiet", [](const QJsonObject& p) -> CallResult {
    const QString text = p["text"].toString();
    if (text == "食べる") {
      return QJsonObject{{"entries", QJsonArray{termEntry("食べる", "たべる", "to eat", "ja:食べる:たべる"),
                                                termEntry("食べる", "くべる", "to burn")}}};
    }
    if (text == "食") return QJsonObject{{"entries", QJsonArray{termEntry("食", "しょく", "food")}}};
    return QJsonObject{{"entries", QJsonArray()}};
  });
  bridge.reply("lookup_kanji", QJsonArray());
  open();
  EXPECT_EQ(pane->panelTitle()->text(), "");
  EXPECT_TRUE(panelText().contains("點左邊的單字，這裡顯示它的完整釋義。"));
  EXPECT_FALSE(pane->closePanel()->isVisible());

  clickPart(rowOf("食べる"), HistoryListView::Part::Row);
  EXPECT_EQ(bridge.callsOf("lookup_quiet").last().params, (QJsonObject{{"text", "食べる"}}));
  EXPECT_EQ(pane->panelTitle()->text(), "查詢歷史 · 日文");
  EXPECT_TRUE(panelText().contains("to eat"));
  EXPECT_FALSE(panelText().contains("to burn"));  // only the entry with the word's reading
  EXPECT_TRUE(pane->recenter()->isVisible());
  EXPECT_EQ(pane->picked(), rowKey(pane->list()->rows()[rowOf("食べる")].item));
  EXPECT_EQ(pane->rings()->canvas()->selected(), pane->picked());
  // The same row again does not look it up again.
  const int lookups = bridge.count("lookup_quiet");
  clickPart(rowOf("食べる"), HistoryListView::Part::Row);
  EXPECT_EQ(bridge.count("lookup_quiet"), lookups);

  // A link opens the word in the panel with a back link; back returns to the first title.
  pane->detailAction(Action::jp("食"));
  EXPECT_EQ(pane->panelTitle()->text(), "釋義裡的字");
  EXPECT_TRUE(panelText().startsWith("← 回到 食べる\n")) << panelText().toStdString();
  EXPECT_TRUE(panelText().contains("food"));
  EXPECT_FALSE(pane->recenter()->isVisible());
  pane->detailAction(Action::kanji("食"));  // nothing found: nothing happens
  EXPECT_EQ(pane->panelStack().size(), 1);
  pane->popDetail();
  EXPECT_EQ(pane->panelTitle()->text(), "查詢歷史 · 日文");
  EXPECT_TRUE(pane->panelStack().isEmpty());

  // Copy and the word map go where they belong.
  pane->detailAction(Action::copy("食べる"));
  EXPECT_EQ(pasteboard.writes, QStringList{"食べる"});

  // A word the dictionary lacks; a failed lookup is the same.
  clickPart(rowOf("serendipity"), HistoryListView::Part::Row);
  EXPECT_EQ(bridge.callsOf("lookup_english_quiet").last().params, (QJsonObject{{"word", "serendipity"}}));
  EXPECT_TRUE(panelText().contains("字典裡沒有這個字的釋義"));
  EXPECT_EQ(pane->panelTitle()->text(), "查詢歷史 · 英文");
  EXPECT_FALSE(pane->recenter()->isVisible());
}

// With no word chosen the detail panel says what it is for, in the colours of the theme the pane
// shows: at the first opening (the pane was made in the dark theme before it read the settings)
// and after each change of theme, its text reads 4.5:1 on the panel as drawn.
TEST_F(PaneTest, EmptyDetailPanelReadsInEveryTheme) {
  seed();
  open();
  for (const ThemeChoice& choice : themeChoices()) {
    bridge.reply("get_settings", QJsonObject{{"theme", choice.name}, {"recordHistory", true}});
    pane->applyTheme();
    QApplication::processEvents();
    const Theme theme = themeNamed(choice.name);
    const std::string where = choice.name.toStdString();
    ASSERT_TRUE(panelText().contains("點左邊的單字，這裡顯示它的完整釋義。")) << where;
    const QImage image = pane->panelText()->grab().toImage();
    ASSERT_EQ(image.pixelColor(2, 2), theme.bg) << where;
    qreal best = 1;
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const qreal ratio = contrastRatio(image.pixelColor(x, y), theme.bg);
        best = std::max(best, ratio);
        inked += ratio > 1.5;
      }
    }
    EXPECT_GT(inked, 50) << where;  // the message is there
    EXPECT_GE(best, kTextContrast) << where;
    if (choice.name == QLatin1String("sepia")) snap("words-history-empty-detail-sepia");
  }
}

TEST_F(PaneTest, EnglishEntriesMatchIgnoringCaseAndOpenTheMap) {
  history.add("en", "Apple", "ˋæpḷ", "n. 蘋果", 1, hoursAgo(1));
  bridge.reply("lookup_english_quiet",
               QJsonArray{QJsonObject{{"word", "pineapple"}, {"translations", QJsonArray{"鳳梨"}}},
                          QJsonObject{{"word", "apple"}, {"idea", "en:apple"}, {"translations", QJsonArray{"蘋果"}}}});
  open();
  clickPart(rowOf("Apple"), HistoryListView::Part::Row);
  EXPECT_EQ(bridge.callsOf("lookup_english_quiet").last().params, (QJsonObject{{"word", "Apple"}}));
  EXPECT_EQ(pane->shownIdea(), "en:apple");
  EXPECT_FALSE(panelText().contains("pineapple"));
  EXPECT_TRUE(pane->recenter()->isVisible());
}

TEST_F(PaneTest, RingsModeKeysAndTheViewSwitch) {
  seed();
  userDefaults().setValue("kivomar.words.historyView", "Rings");  // only exactly "rings" counts
  window = std::make_unique<WordsWindowController>();
  pane = &window->history();
  pane->clock = [] { return testNow(); };
  open();
  EXPECT_FALSE(pane->ringsMode());
  EXPECT_TRUE(pane->panel()->isVisible());
  EXPECT_TRUE(pane->sort()->isEnabled());

  QTest::mouseClick(pane->viewSwitch()->buttons()[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(userDefaults().value("kivomar.words.historyView").toString(), "rings");
  EXPECT_TRUE(pane->ringsMode());
  EXPECT_FALSE(pane->list()->isVisible());
  EXPECT_TRUE(pane->rings()->isVisible());
  EXPECT_FALSE(pane->sort()->isEnabled());
  EXPECT_FALSE(pane->panel()->isVisible());  // nothing chosen: no panel in rings mode
  EXPECT_EQ(pane->panelWidth(), 0);

  // A pick opens the panel at the stored width; Escape closes it, a second Escape the window.
  userDefaults().setValue("kivomar.words.panelWidth", 350.0);
  pane->ringsPicked(pane->rings()->canvas()->items()[1]);
  EXPECT_TRUE(pane->panel()->isVisible());
  EXPECT_TRUE(pane->closePanel()->isVisible());
  EXPECT_EQ(pane->panelWidth(), 350);
  window->window()->setFocus();
  press(Qt::Key_Escape);
  EXPECT_FALSE(pane->panel()->isVisible());
  EXPECT_TRUE(window->window()->isVisible());
  press(Qt::Key_Escape);
  EXPECT_FALSE(window->window()->isVisible());

  // "/" focuses the search; with Ctrl it is no shortcut. Escape in the field only ends editing.
  open();
  window->window()->setFocus();
  press(Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_FALSE(pane->search()->field()->hasFocus());
  press(Qt::Key_Slash);
  EXPECT_TRUE(pane->search()->field()->hasFocus());
  press(Qt::Key_Escape);
  EXPECT_FALSE(pane->search()->field()->hasFocus());
  EXPECT_TRUE(window->window()->isVisible());

  // The map tab leaves the keys alone.
  window->selectTab(WordsWindowController::Tab::Map);
  EXPECT_FALSE(window->note()->isVisible());
  window->window()->setFocus();
  press(Qt::Key_Escape);
  EXPECT_TRUE(window->window()->isVisible());
  QWidget* mapRoot = window->hosted();
  window->selectTab(WordsWindowController::Tab::Map);
  EXPECT_EQ(window->hosted(), mapRoot);
  window->selectTab(WordsWindowController::Tab::History);
  EXPECT_TRUE(window->note()->isVisible());

  // Splitter: dragging stays between 260 and the window less the reserve; a double click forgets.
  pane->ringsPicked(pane->rings()->canvas()->items()[0]);
  pane->splitterDragged(0);
  EXPECT_EQ(pane->panelWidth(), static_cast<int>(std::lround(std::max(pane->windowWidth() - pane->reservedWidth(), 260.0))));
  pane->splitterDragged(pane->root()->width());
  EXPECT_EQ(pane->panelWidth(), 260);
  pane->saveDetailPanelWidth();
  EXPECT_EQ(userDefaults().value("kivomar.words.panelWidth").toDouble(), 260);
  pane->splitterReset();
  EXPECT_FALSE(userDefaults().contains("kivomar.words.panelWidth"));
  // Back to the width the entry needs, within the default width.
  EXPECT_LE(pane->panelWidth(), static_cast<int>(detailPanelWidth(pane->windowWidth(), pane->reservedWidth(), 0)));
  EXPECT_EQ(pane->panelWidth(), pane->wantedPanelWidth());
  EXPECT_GE(pane->panelWidth(), 260);
}

// The rings keep a readable height beside an open detail panel in the smallest window and at
// double zoom: the bar folds its long captions into its tool tip and, when that is not enough,
// the pane scrolls as a page, its header above rings as tall as the pane.
TEST_F(PaneTest, RingsKeepTheirHeightInSmallWindowsAndAtHighZoom) {
  seed();
  history.add("ja", "学校", "がっこう", "school", 1, hoursAgo(0.5));  // the centre word
  userDefaults().setValue("kivomar.words.historyView", "rings");
  window = std::make_unique<WordsWindowController>();
  pane = &window->history();
  pane->clock = [] { return testNow(); };
  struct Case {
    QSize size;
    double zoom;
    bool openControls;  // the header's folded controls are opened
    bool folded;        // the bar keeps only the legend, the count and the zoom controls
    bool headerScrolls;
  } cases[] = {
      {{1100, 720}, 1.0, false, false, false},
      {{640, 480}, 1.0, false, true, false},
      // At 200 % the window is never narrower than 640 points of the zoom; the header's controls
      // fold behind 更多 ▾, and still the rings' least height (at the zoom) is more than the rest:
      // the header scrolls away above rings as tall as the pane, whose bar has room for its
      // captions; the same with the folded controls opened.
      {{1280, 720}, 2.0, false, false, true},
      {{1280, 720}, 2.0, true, false, true},
  };
  RingsPane* rings = pane->rings();
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1×%2 at %3").arg(c.size.width()).arg(c.size.height()).arg(c.zoom).toStdString());
    window->zoom().commit(c.zoom);
    timers.advance(2000);
    open(c.size);
    EXPECT_EQ(pane->controlsFolded(), c.zoom == 2.0);
    if (c.openControls != pane->foldedControlsOpen()) pane->moreButton()->click();
    pane->ringsPicked(rings->canvas()->items()[0]);
    snap(QStringLiteral("words-history-rings-%1x%2-zoom%3%4")
             .arg(c.size.width())
             .arg(c.size.height())
             .arg(c.zoom * 100)
             .arg(c.openControls ? "-controls" : ""));
    EXPECT_TRUE(pane->panel()->isVisible());
    EXPECT_GE(rings->canvas()->height(), rings->leastCanvas());
    EXPECT_EQ(rings->barFolded(), c.folded);
    // The folded bar's count stands alone; the ordering line is in the bar's tool tip.
    QStringList shown;
    for (auto* label : rings->row()->findChildren<LegendLabel*>(Qt::FindDirectChildrenOnly)) {
      if (!label->isHidden()) shown << label->text();
    }
    EXPECT_EQ(shown.join("").contains("中央是最近查的"), !c.folded) << shown.join("|").toStdString();
    EXPECT_TRUE(shown.join("").contains("共 7 個字")) << shown.join("|").toStdString();
    EXPECT_EQ(rings->bar()->toolTip().contains("中央是最近查的"), c.folded);
    // The header sits above the rings, never over them; where both do not fit, the page scrolls
    // the header away above rings as tall as the page.
    PageColumn* page = pane->page();
    EXPECT_EQ(pane->header()->geometry().bottom() + 1, rings->geometry().top());
    EXPECT_EQ(page->scrolls(), c.headerScrolls);
    EXPECT_EQ(rings->height(), c.headerScrolls ? page->height() : page->height() - pane->header()->height());
    page->scrollBar()->setValue(page->scrollBar()->maximum());
    EXPECT_EQ(rings->geometry().top(), c.headerScrolls ? 0 : pane->header()->height());
    page->scrollToTop();
    EXPECT_EQ(pane->header()->geometry().top(), 0);
    // A centre word of two characters stays at least at the rings' base text size.
    const QList<RingsView::Line> centre = rings->canvas()->centreLines();
    ASSERT_FALSE(centre.isEmpty());
    const QFont& word = centre[0].ruby ? centre[0].ruby->font() : centre[0].font;
    EXPECT_GE(entry::fontSize(word), rings->canvas()->baseText() - 0.01);
  }
  // The list takes the rings' place under the header, which scrolls away above it.
  QTest::mouseClick(pane->viewSwitch()->buttons()[0], Qt::LeftButton);
  settle();
  QApplication::processEvents();
  EXPECT_TRUE(pane->page()->scrolls());
  EXPECT_EQ(pane->list()->height(), pane->page()->height());
  EXPECT_EQ(pane->header()->geometry().bottom() + 1, pane->list()->geometry().top());
}

// Histories of 1, 7, 17, 49 and 600 words in the default and the smallest window, at zoom 100 %
// and 140 %, with the detail panel open: every text the rings draw (words, readings, senses, chips,
// the centre's lines and the note on the words left out) is at least the base text size (11
// points at the zoom), every reading smaller than its word, and the rings reach the top and bottom
// of the view with at least one ring of words; what they leave out, the note says.
TEST_F(PaneTest, RingsTextStaysReadableAtEverySizeAndZoom) {
  static const char* words[][3] = {{"食べる", "たべる", "to eat"},     {"図書館", "としょかん", "library"},
                                   {"勉強", "べんきょう", "study"},    {"美しい", "うつくしい", "beautiful"},
                                   {"高等学校", "こうとうがっこう", "senior high school"},
                                   {"猫", "ねこ", "cat"},              {"ありがとう", "ありがとう", "thank you"}};
  userDefaults().setValue("kivomar.words.historyView", "rings");
  std::printf("history  window  zoom  words drawn  smallest text  ring reach  (rings view)\n");
  for (const int n : {1, 7, 17, 49, 600}) {
    history.words.clear();
    for (int i = 0; i < n; ++i) {
      const auto& w = words[i % 7];
      if (i % 9 == 4) {
        history.add("en", QStringLiteral("serendipity%1").arg(i), "ˏsɛrənˋdɪpɪti", "n. 偶然性", 1 + i % 3, hoursAgo(i), "C1");
      } else {
        history.add("ja", QString::fromUtf8(w[0]) + (i < 7 ? QString() : QString::number(i)), QString::fromUtf8(w[1]),
                    QString::fromUtf8(w[2]), 1 + i % 4, hoursAgo(i), i % 3 == 0 ? "N4" : QString());
      }
    }
    for (const QSize size : {QSize(1100, 720), QSize(640, 480)}) {
      for (const double zoom : {1.0, 1.4}) {
        SCOPED_TRACE(QString("%1 words in %2×%3 at %4").arg(n).arg(size.width()).arg(size.height()).arg(zoom).toStdString());
        window = std::make_unique<WordsWindowController>();
        pane = &window->history();
        pane->clock = [] { return testNow(); };
        window->zoom().commit(zoom);
        timers.advance(2000);
        open(size);
        pane->ringsPicked(pane->rings()->canvas()->items()[0]);
        QApplication::processEvents();
        RingsView* view = pane->rings()->canvas();
        ASSERT_TRUE(pane->panel()->isVisible());
        (void)view->grab();
        const qreal base = std::ceil(11 * zoom - 1e-9);
        EXPECT_EQ(view->baseText(), base);
        qreal smallest = 1e9;
        std::map<int, qreal> wordSizes;
        for (const RingsView::DrawnText& text : view->drawnTexts()) {
          if (text.kind == RingsView::DrawnText::Kind::Word) wordSizes[text.index] = text.size;
        }
        for (const RingsView::DrawnText& text : view->drawnTexts()) {
          smallest = std::min(smallest, text.size);
          EXPECT_GE(text.size, base - 0.01) << text.text.toStdString();
          if (text.kind == RingsView::DrawnText::Kind::Reading) {
            EXPECT_LT(text.size, wordSizes[text.index]) << text.text.toStdString();
          }
        }
        EXPECT_EQ(view->leftOutNote().isEmpty(), view->shownCount() == n);
        qreal reach = 0;
        if (n > 1) {
          // The rings use the view: at least one ring, its words reaching its top and bottom.
          EXPECT_GE(view->shownCount(), std::min(n, 7));
          qreal top = 0, bottom = 0;
          for (int i = 1; i < view->shownCount(); ++i) {
            const RingsView::Node& node = view->ringNode(i);
            top = std::min(top, node.footprint.translated(node.at).top());
            bottom = std::max(bottom, node.footprint.translated(node.at).bottom());
          }
          reach = (bottom - top) / view->stage().size.height();
          EXPECT_GE(reach, 0.85);
        }
        std::printf("%7d  %4d×%d  %3.0f%%  %5d  %12.0f px  %9.0f%%  (%d×%d)\n", n, size.width(), size.height(), zoom * 100,
                    view->shownCount(), smallest, reach * 100, view->width(), view->height());
      }
    }
  }
}

TEST_F(PaneTest, PicturesOfFoldersAndTheEmptyHistory) {
  bridge.reply("get_settings", QJsonObject{{"theme", "sakura"}});
  open({900, 600});
  snap("words-history-empty-list");
  QTest::mouseClick(pane->viewSwitch()->buttons()[1], Qt::LeftButton);
  settle();
  snap("words-history-empty-rings");
  QTest::mouseClick(pane->viewSwitch()->buttons()[0], Qt::LeftButton);
  settle();

  seed();
  history.putInFolder(history.addFolder("生字"), 4);
  pane->reload();
  settle();
  pill("📁 生字  1")->click();
  settle();
  pill("🗑")->click();
  settle();
  pill("＋ 新資料夾")->click();
  settle();
  typeText(nameField(), "多益");
  snap("words-history-folders");
  EXPECT_EQ(folderTitles(), (QStringList{"全部單字", "📁 生字  1", "✎", "再按一次確認刪除"}));
  EXPECT_EQ(nameField()->text(), "多益");
  clickPart(rowOf("勉強"), HistoryListView::Part::FolderButton);
  FolderMenu* menu = pane->folderPopover();
  ASSERT_TRUE(menu);
  bridge.fail("set_folder_word", "資料庫正忙，請稍後再試");
  menu->checkBoxes()[0]->click();
  QApplication::processEvents();
  menu->grab().save(QDir(outputDir()).filePath("words-folder-menu.png"));
  EXPECT_GE(menu->width(), 190);
  EXPECT_LE(menu->width(), 280);
}

TEST_F(PaneTest, Pictures) {
  seed();
  history.words[1]["folders"] = QJsonArray{1};
  history.addFolder("生字");
  history.addFolder("多益");
  bridge.handle("lookup_quiet", [](const QJsonObject&) -> CallResult {
    return QJsonObject{{"entries", QJsonArray{termEntry("食べる", "たべる", "to eat", "ja:食べる:たべる")}}};
  });
  const QList<QJsonObject> seeded = history.words;
  for (const char* theme : {"light", "dark"}) {
    history.words = seeded;
    bridge.reply("get_settings", QJsonObject{{"theme", theme}});
    open();
    pane->deleteOrRestore(pane->list()->rows()[rowOf("serendipity")].item);
    clickPart(rowOf("食べる"), HistoryListView::Part::Row);
    const QImage list = snap(QStringLiteral("words-history-list-%1").arg(theme));
    EXPECT_EQ(list.size(), QSize(1100, 720));
    // The list's background is the theme's.
    EXPECT_EQ(list.pixelColor(300, 700), themeNamed(theme).bg);
    QTest::mouseClick(pane->viewSwitch()->buttons()[1], Qt::LeftButton);
    settle();
    pane->ringsPicked(pane->rings()->canvas()->items()[0]);
    snap(QStringLiteral("words-history-rings-%1").arg(theme));
    QTest::mouseClick(pane->viewSwitch()->buttons()[0], Qt::LeftButton);
    settle();
    pane->windowWillClose();
  }
  // The window's zoom scales the controls and the rows.
  window->zoom().commit(1.4);
  timers.advance(2000);  // the zoom badge goes
  clickPart(rowOf("猫"), HistoryListView::Part::Row);
  snap("words-history-list-zoomed");
  EXPECT_GT(pane->list()->itemRowHeight(), 55);
}

}  // namespace
}  // namespace kivomar::words::wordstest
