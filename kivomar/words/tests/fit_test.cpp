// The words window on a 1024 × 600 screen, at its least size and at the size it opens with, at
// zoom 100, 140 and 200 %: the history pane's header (list or rings switch, search, language
// segments, sort, export, clear, folders) and the map's legend (relation kinds, parts of speech,
// levels, hint) stand whole in sight; the list or the map under them may be shorter.
#include "WordsFixture.h"

#include <QActionGroup>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTextLayout>
#include <QTextBlock>

#include "map_fixture.h"
#include "testing/LayoutChecks.h"
#include "toolkit/FlowRow.h"
#include "toolkit/WindowZoom.h"
#include "words/MapPane.h"
#include "words/PageColumn.h"
#include "words/map/IdeaHooks.h"
#include "words/map/IdeaWindowController.h"
#include "words/map/LegendBar.h"
#include "words/map/MapView.h"

namespace kivomar::words::wordstest {
namespace {

// The word map in the words window's map tab, on this test's engine.
class TestMap final : public MapPaneController {
 public:
  QWidget* root() override { return idea.root(); }
  void show(const std::optional<QString>& id, const std::optional<QString>& lang) override { idea.show(lang, id); }
  void applyTheme() override { idea.applyTheme(); }
  void focusSearch() override {}
  void windowWillClose() override {}
  QWidget* barField() override { return idea.search(); }
  idea::IdeaWindowController idea;
};

class FitTest : public WordsTest {
 protected:
  void SetUp() override {
    setMapPaneFactory([this](WordsWindowController&) {
      auto pane = std::make_unique<TestMap>();
      map = pane.get();
      return pane;
    });
    idea::ideaHost() = idea::IdeaHost{};
    WordsTest::SetUp();
    idea::ideaHost().selectMapTab = [this] { window->selectTab(WordsWindowController::Tab::Map); };
    idea::ideaHost().window = [this] { return window->window(); };
    bridge.handle("idea_map", [](const QJsonObject&) -> CallResult { return QJsonValue(idea::maptest::catMap()); });
    bridge.reply("idea_random", idea::maptest::cat());
    bridge.reply("record_word", QJsonValue());
    for (int i = 0; i < 12; ++i) history.add("ja", QString("単語%1").arg(i), "たんご", "word", 1, hoursAgo(i), "N3");
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    WordsTest::TearDown();
    setMapPaneFactory(nullptr);
    idea::ideaHost() = idea::IdeaHost{};
  }

  // Each size the window takes on the screen at `zoom`, the window laid out at it.
  void forEachNetbookSize(double zoom, const std::function<void()>& check) {
    window->zoom().commit(zoom);
    const QList<QSize> sizes = kivomar::testing::netbookSizes(QSize(1100, 720), QSize(qRound(640 * zoom), 480));
    window->window()->setMinimumSize(sizes[0]);  // what that screen allows (this test's may be larger)
    for (const QSize size : sizes) {
      window->window()->resize(size);
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
      SCOPED_TRACE(QString("%1×%2 at %3").arg(size.width()).arg(size.height()).arg(zoom).toStdString());
      ASSERT_EQ(window->window()->size(), size);
      check();
    }
  }

  // The window at 200 % on a 1024 × 600 screen, at the size it opens with there.
  void atDoubleZoomOnANetbook() {
    window->zoom().commit(2.0);
    const QList<QSize> sizes = kivomar::testing::netbookSizes(QSize(1100, 720), QSize(1280, 480));
    window->window()->setMinimumSize(sizes[0]);
    window->window()->resize(sizes[1]);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    ASSERT_EQ(window->window()->size(), QSize(1016, 564));
  }

  // The words of the list whose rows stand whole in sight in the window.
  int wholeRowsInSight() const {
    HistoryListView* list = pane->list();
    const QRect inSight = kivomar::testing::rectIn(list->viewport(), window->window()).intersected(window->window()->rect());
    int whole = 0;
    for (int row = 0; row < list->listModel()->rowCount(); ++row) {
      const QRect at(list->viewport()->mapTo(window->window(), list->visualRect(list->listModel()->index(row)).topLeft()),
                     list->visualRect(list->listModel()->index(row)).size());
      if (inSight.contains(at) && !list->rows()[row].isDay()) ++whole;
    }
    return whole;
  }

  TestMap* map = nullptr;
};

// Whether every shown child of `container` lies whole inside `area` or, with `orBeyond`, wholly
// outside it (scrolled out of sight), and which does not.
::testing::AssertionResult childrenWholeIn(const QWidget* container, const QWidget* area, bool orBeyond = false) {
  const QRect visible = area->rect();
  for (const QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisibleTo(container) || child->width() == 0) continue;
    const QRect at = kivomar::testing::rectIn(child, area);
    if (!visible.contains(at) && !(orBeyond && !visible.intersects(at))) {
      return ::testing::AssertionFailure() << child->metaObject()->className() << " at (" << at.x() << "," << at.y()
                                           << " " << at.width() << "×" << at.height() << ") cut by " << visible.width()
                                           << "×" << visible.height();
    }
  }
  return ::testing::AssertionSuccess();
}

// The header's controls are whole in sight at the size the window opens with at 100 %; where the
// pane is too short for the whole header over the list, the pane scrolls as one page: no control is
// cut by its edges, each can be scrolled into sight, and scrolled down, the list has the whole
// pane under the window's tabs.
TEST_F(FitTest, HistoryHeaderStandsWhole) {
  open();
  for (const double zoom : {1.0, 1.4, 2.0}) {
    forEachNetbookSize(zoom, [&] {
      PageColumn* page = pane->page();
      page->scrollToTop();
      if (zoom == 1 && window->window()->height() > 500) {
        EXPECT_FALSE(page->scrolls());
        // The search box shows its whole placeholder (it was 「搜尋單字、…」).
        EXPECT_GE(pane->search()->width(), pane->search()->placeholderWidth());
      }
      EXPECT_TRUE(childrenWholeIn(pane->headerControls(), page, page->scrolls()));
      EXPECT_TRUE(childrenWholeIn(pane->folderBar(), page, page->scrolls()));
      // The language segments in sight, or folded with the others behind 更多 ▾.
      EXPECT_TRUE(pane->controlsFolded() || page->rect().contains(kivomar::testing::rectIn(pane->langControl(), page)));
      for (QWidget* control : pane->headerControls()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) +
                                  pane->folderBar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isVisibleTo(page) || control->width() == 0) continue;
        page->showInHead(control);
        EXPECT_TRUE(page->rect().contains(kivomar::testing::rectIn(control, page))) << control->metaObject()->className();
      }
      if (page->scrolls()) {
        page->scrollBar()->setValue(page->scrollBar()->maximum());
        EXPECT_EQ(kivomar::testing::rectIn(pane->list(), page), QRect(0, 0, page->width() - page->scrollBar()->width(), page->height()));
      } else {
        EXPECT_GE(pane->list()->height(), pane->list()->dayRowHeight() + 3 * pane->list()->itemRowHeight());
      }
      page->scrollToTop();
    });
  }
}

// The header's buttons and the folder pills stand in the same places in the list (its placeholder
// or a word beside it) and in the rings (a word beside them, or the panel closed): a click meant
// for ＋ 新資料夾 after switching views never arms 清除全部. At the sizes the window takes on a
// 1024 × 600 and a 1366 × 768 screen, at 100, 140 and 200 %.
TEST_F(FitTest, HeaderButtonsStayInPlaceAcrossViews) {
  history.addFolder("生字");
  history.addFolder("多益");
  open();
  auto places = [&] {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    QStringList out;
    for (FlowRow* row : {pane->headerControls(), pane->folderBar()}) {
      for (const QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(row) || w->width() == 0) continue;
        const QRect at = kivomar::testing::rectIn(w, pane->header());
        out << QString("%1 %2,%3 %4×%5").arg(w->metaObject()->className()).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
      }
    }
    return out;
  };
  auto view = [&](int index) {
    QTest::mouseClick(pane->viewSwitch()->buttons()[index], Qt::LeftButton);
    settle();
  };
  for (const QSize screen : {QSize(1024, 600), QSize(1366, 768)}) {
    for (const double zoom : {1.0, 1.4, 2.0}) {
      window->zoom().commit(zoom);
      const QSize size = QSize(1100, 720).boundedTo(screen - QSize(8, 36));
      window->window()->setMinimumSize(QSize(1, 1));
      window->window()->resize(size);
      SCOPED_TRACE(QString("%1×%2 at %3").arg(size.width()).arg(size.height()).arg(zoom).toStdString());
      view(0);
      const QStringList listNone = places();
      clickPart(rowOf("単語3"), HistoryListView::Part::Row);
      const QStringList listWord = places();
      // At 100 % the search box shows its whole placeholder (it was 「搜尋單字、讀音…」 on 1366 × 768).
      if (zoom == 1.0) {
        EXPECT_GE(pane->search()->width(), pane->search()->placeholderWidth());
      }
      view(1);
      pane->ringsPicked(history.words[0]);
      EXPECT_EQ(places(), listWord) << "the rings with a word";
      pane->closePanelTapped();
      EXPECT_FALSE(pane->panel()->isVisible());
      EXPECT_EQ(places(), listNone) << "the rings without a word";
      view(0);
      EXPECT_EQ(places(), listNone) << "back in the list";
      // Where the window holds the panel beside the list, nothing moves at all.
      const bool beside = !pane->closePanel()->isVisibleTo(pane->closePanel()->parentWidget());
      if (beside) {
        EXPECT_EQ(listNone, listWord) << "a word beside the list";
      }
      if (screen.width() > 1100 && zoom == 1.0) {
        EXPECT_TRUE(beside) << "nothing tested";
      }
    }
  }
}

// On a 1024 × 600 screen the detail panel is as wide as its entry needs: a three-line entry leaves
// the rest of the window to the list (its text still in one line each), a long one takes the
// default 0.4 of the window; a width the user dragged holds for every entry. Whatever the panel's
// width, the header's buttons stay where they are.
TEST_F(FitTest, TheDetailPanelFitsItsEntry) {
  bridge.handle("lookup_quiet", [](const QJsonObject& p) -> CallResult {
    const QString word = p.value("text").toString();
    const QString gloss = word == "単語1" ? QString("to walk about; to stroll; to take a leisurely walk through the streets of an old town "
                                                    "while talking about everything and nothing")
                                          : QString("word");
    return QJsonObject{{"entries", QJsonArray{termEntry(word, "たんご", gloss)}}};
  });
  open(QSize(1016, 564));
  settle();
  const int fitted = pane->fittedPanelWidth();
  ASSERT_EQ(fitted, 406);
  const QRect search = kivomar::testing::rectIn(pane->search(), pane->header());
  clickPart(rowOf("単語2"), HistoryListView::Part::Row);
  const int shortWidth = pane->panelWidth();
  EXPECT_GE(shortWidth, 260);
  EXPECT_LT(shortWidth, fitted - 60) << "a three-line entry";
  for (QTextBlock b = pane->panelText()->document()->begin(); b.isValid(); b = b.next()) {
    if (b.layout()) {
      EXPECT_LE(b.layout()->lineCount(), 1) << b.text().toStdString();
    }
  }
  EXPECT_EQ(kivomar::testing::rectIn(pane->search(), pane->header()), search);
  clickPart(rowOf("単語1"), HistoryListView::Part::Row);
  EXPECT_EQ(pane->panelWidth(), fitted) << "a long entry";
  EXPECT_EQ(kivomar::testing::rectIn(pane->search(), pane->header()), search);
  // A width the user chose holds for short entries too.
  pane->splitterDragged(pane->root()->width() - 380);
  pane->saveDetailPanelWidth();
  clickPart(rowOf("単語2"), HistoryListView::Part::Row);
  EXPECT_EQ(pane->panelWidth(), 380);
  pane->splitterReset();
  EXPECT_EQ(pane->panelWidth(), shortWidth);
}

// At 200 % on a 1024 × 600 screen the list has the window's whole width while no word is chosen
// (the detail panel's placeholder would leave it too narrow for rows of one line) and, under the
// header with its controls folded, shows at least three words without a scroll; a chosen word's
// entry opens beside it and its "×" or Escape gives the list its width back.
TEST_F(FitTest, ListShowsThreeWordsAtDoubleZoomOnANetbook) {
  open();
  atDoubleZoomOnANetbook();
  EXPECT_FALSE(pane->panel()->isVisible());
  PageColumn* page = pane->page();
  EXPECT_EQ(page->width(), window->window()->width());
  EXPECT_TRUE(pane->controlsFolded());
  EXPECT_FALSE(page->scrolls());
  HistoryListView* list = pane->list();
  int whole = 0;
  for (int row = 0; row < list->listModel()->rowCount(); ++row) {
    const QRect at = list->visualRect(list->listModel()->index(row));
    if (list->viewport()->rect().contains(at) && !list->rows()[row].isDay()) ++whole;
  }
  EXPECT_GE(whole, 3) << list->viewport()->height() << " high, rows of " << list->itemRowHeight();
  std::printf("the list at 200 %% on 1024 × 600: %d rows whole in %d × %d\n", whole, list->viewport()->width(), list->viewport()->height());

  clickPart(rowOf("単語3"), HistoryListView::Part::Row);
  EXPECT_TRUE(pane->panel()->isVisible());
  EXPECT_TRUE(pane->closePanel()->isVisible());
  EXPECT_LT(page->width(), window->window()->width());
  pane->closePanel()->click();
  QApplication::processEvents();  // the layout follows at the next turn of the event loop
  EXPECT_FALSE(pane->panel()->isVisible());
  EXPECT_EQ(page->width(), window->window()->width());
  clickPart(rowOf("単語4"), HistoryListView::Part::Row);
  window->window()->setFocus();  // out of the search field, whose Escape only ends the editing
  press(Qt::Key_Escape);
  EXPECT_FALSE(pane->panel()->isVisible());
  EXPECT_TRUE(window->window()->isVisible());
}

// The words first at 200 % on a 1024 × 600 screen. With a word open, the header's controls fold
// behind 更多 ▾ and the detail panel narrows, so that at least three words of the list stand whole
// in sight beside it, each on one line, under the panel's whole title; opened, the folded controls
// are all in reach. The report of an export stands beside the control that started it, whole in
// sight. (words-netbook-200-word.png, words-netbook-200-export.png)
TEST_F(FitTest, WordsFirstAtDoubleZoomOnANetbook) {
  bridge.handle("lookup_quiet", [](const QJsonObject& p) -> CallResult {
    const QString word = p.value("text").toString();
    return QJsonObject{{"entries", QJsonArray{termEntry(word, "たんご", "word; a unit of language", "ja:" + word)}}};
  });
  open();
  // The tabs' notes show in a window of the usual height; a short one leaves them out.
  EXPECT_TRUE(window->historyTab()->noteShown());
  EXPECT_EQ(window->top()->height(), 52);
  atDoubleZoomOnANetbook();
  EXPECT_FALSE(window->historyTab()->noteShown());
  EXPECT_FALSE(window->mapTab()->noteShown());
  EXPECT_EQ(window->top()->height(), window->zoom().px(36));
  clickPart(rowOf("単語0"), HistoryListView::Part::Row);
  const QImage word = snap("words-netbook-200-word");
  ASSERT_TRUE(pane->panel()->isVisible());
  EXPECT_TRUE(pane->controlsFolded());
  EXPECT_FALSE(pane->page()->scrolls());

  HistoryListView* list = pane->list();
  const QRect inSight = kivomar::testing::rectIn(list->viewport(), window->window()).intersected(window->window()->rect());
  const int whole = wholeRowsInSight();
  EXPECT_GE(whole, 3) << inSight.height() << " high in sight, rows of " << list->itemRowHeight();
  EXPECT_FALSE(list->twoLineRows(list->viewport()->width()));
  std::printf("a word open at 200 %% on 1024 × 600: %d words whole in %d × %d, the panel %d wide\n", whole,
              inSight.width(), inSight.height(), pane->panel()->width());
  // The panel's title whole, its buttons under it, every one inside the panel.
  EXPECT_EQ(pane->panelTitle()->text(), "查詢歷史 · 日文");
  EXPECT_GE(pane->panelTitle()->width(), pane->panelTitle()->sizeHint().width());
  for (const QWidget* w : {static_cast<const QWidget*>(pane->panelTitle()), static_cast<const QWidget*>(pane->recenter()),
                           static_cast<const QWidget*>(pane->closePanel())}) {
    EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    EXPECT_TRUE(pane->panel()->rect().contains(kivomar::testing::rectIn(w, pane->panel()))) << w->metaObject()->className();
  }
  // In the picture: the list's rows in the theme's background left of the panel, the panel's head
  // in bg2 right of it.
  const Theme theme = themeNamed("light");
  const QPoint headAt = pane->panelTitle()->mapTo(window->window(), QPoint(-4, 2));
  EXPECT_EQ(word.pixelColor(headAt * word.devicePixelRatio()).rgb(), theme.bg2.rgb());

  // Every folded control is a click away.
  pane->moreButton()->click();
  QApplication::processEvents();
  for (QWidget* control : {static_cast<QWidget*>(pane->viewSwitch()), static_cast<QWidget*>(pane->langControl()),
                           static_cast<QWidget*>(pane->sort()), static_cast<QWidget*>(pane->exportButton()),
                           static_cast<QWidget*>(pane->clearButton())}) {
    pane->page()->showInHead(control);
    EXPECT_TRUE(control->isVisible()) << control->metaObject()->className();
    EXPECT_TRUE(pane->page()->rect().contains(kivomar::testing::rectIn(control, pane->page()))) << control->metaObject()->className();
  }

  // An export: its report beside 匯出 CSV, whole inside the window.
  QTemporaryDir dir;
  savePath = dir.filePath("Kivomar-history.csv");
  pane->page()->showInHead(pane->exportButton());
  pane->exportButton()->click();
  settle();
  const QImage exported = snap("words-netbook-200-export");
  ReportBubble* report = pane->report();
  ASSERT_TRUE(report->isVisible());
  EXPECT_EQ(report->text(), "已匯出 12 個單字到 " + *savePath);
  const QRect bubble = kivomar::testing::rectIn(report, window->window());
  const QRect button = kivomar::testing::rectIn(pane->exportButton(), window->window());
  EXPECT_TRUE(window->window()->rect().contains(bubble)) << bubble.y() << "+" << bubble.height();
  EXPECT_TRUE(kivomar::testing::wholeInside(report->line(), window->window()));
  EXPECT_LE(std::min(std::abs(bubble.top() - button.bottom()), std::abs(button.top() - bubble.bottom())),
            window->zoom().px(12))
      << "beside the button";
  EXPECT_EQ(exported.pixelColor((bubble.topLeft() + QPoint(4, bubble.height() / 2)) * exported.devicePixelRatio()).rgb(),
            theme.bg2.rgb());
  // Pressing anything else puts it away.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_FALSE(report->isVisible());
}

// With folders, at 200 % on a 1024 × 600 screen, three words stand whole beside an open word
// whatever the number of folders and whether one is chosen: the folder bar keeps to one line, the
// choice (全部單字 or the folder, with ✎ and 🗑) and 「資料夾 ▾」, whose menu lists 全部單字, every
// folder (the chosen one ticked) and ＋ 新資料夾. (words-netbook-200-folders.png,
// words-netbook-200-folder-chosen.png)
TEST_F(FitTest, FoldersLeaveThreeRowsAtDoubleZoomOnANetbook) {
  bridge.handle("lookup_quiet", [](const QJsonObject& p) -> CallResult {
    const QString word = p.value("text").toString();
    return QJsonObject{{"entries", QJsonArray{termEntry(word, "たんご", "word; a unit of language", "ja:" + word)}}};
  });
  for (const char* name : {"旅行用語", "N4動詞", "考試"}) history.addFolder(QString::fromUtf8(name));
  history.putInFolder(2, history.words[1]["id"].toInteger());
  open();
  atDoubleZoomOnANetbook();
  clickPart(rowOf("単語0"), HistoryListView::Part::Row);
  ASSERT_TRUE(pane->panel()->isVisible());
  auto barPills = [&] {
    QStringList titles;
    for (PillButton* b : pane->folderBar()->findChildren<PillButton*>(Qt::FindDirectChildrenOnly)) {
      if (!b->isHidden()) titles << b->title();
    }
    return titles;
  };
  auto choose = [&]() -> PillButton* {
    for (PillButton* b : pane->folderBar()->findChildren<PillButton*>(Qt::FindDirectChildrenOnly)) {
      if (!b->isHidden() && b->title() == "資料夾  ▾") return b;
    }
    return nullptr;
  };
  const int pillHeight = choose() ? choose()->height() : 0;
  for (const int folders : {3, 12}) {
    while (history.folders.size() < folders) history.addFolder(QStringLiteral("資料夾 %1").arg(history.folders.size()));
    pane->reload();
    settle();
    for (const bool chosen : {false, true}) {
      SCOPED_TRACE(QString("%1 folders, %2").arg(folders).arg(chosen ? "N4動詞 chosen" : "every word").toStdString());
      if (chosen) {
        ASSERT_TRUE(choose());
        choose()->click();
        ASSERT_TRUE(pane->foldedMenu());
        QStringList items;
        QAction* n4 = nullptr;
        for (QAction* action : pane->foldedMenu()->actions()) {
          if (action->isSeparator()) continue;
          items << action->text();
          if (action->text() == "📁 N4動詞  1") n4 = action;
          // One folder shows at a time: a one-of choice, drawn with one-of marks, the whole
          // history's marked.
          if (action->text() == "＋ 新資料夾") continue;
          EXPECT_TRUE(action->actionGroup() && action->actionGroup()->isExclusive()) << action->text().toStdString();
          EXPECT_EQ(action->isChecked(), action->text() == "全部單字") << action->text().toStdString();
        }
        EXPECT_EQ(items.size(), folders + 2) << items.join(' ').toStdString();
        EXPECT_EQ(items.first(), "全部單字");
        EXPECT_EQ(items.last(), "＋ 新資料夾");
        ASSERT_TRUE(n4);
        n4->trigger();
        settle();
        pane->foldedMenu()->close();
        EXPECT_EQ(pane->folder(), 2);
      }
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      EXPECT_TRUE(pane->foldersFolded());
      EXPECT_EQ(barPills(), chosen ? QStringList({"📁 N4動詞  1", "✎", "🗑", "資料夾  ▾"}) : QStringList({"全部單字", "資料夾  ▾"}));
      EXPECT_LE(pane->folderBar()->height(), pillHeight + 2) << "one line";
      EXPECT_FALSE(pane->page()->scrolls());
      // With one folder chosen it holds one word: the list is as short as that.
      EXPECT_GE(wholeRowsInSight(), chosen ? 1 : 3) << pane->list()->viewport()->height() << " high";
      EXPECT_GE(pane->list()->viewport()->height(), pane->list()->dayRowHeight() + 3 * pane->list()->itemRowHeight());
      if (folders == 3) snap(chosen ? "words-netbook-200-folder-chosen" : "words-netbook-200-folders");
      if (chosen) {
        choose()->click();
        for (QAction* action : pane->foldedMenu()->actions()) {
          if (action->isCheckable()) EXPECT_EQ(action->isChecked(), action->text() == "📁 N4動詞  1") << action->text().toStdString();
        }
        pane->foldedMenu()->actions().first()->trigger();  // 全部單字
        settle();
        pane->foldedMenu()->close();
      }
    }
  }
  // ＋ 新資料夾 from the menu names the folder in the bar.
  choose()->click();
  pane->foldedMenu()->actions().last()->trigger();
  settle();
  EXPECT_EQ(pane->folderEdit(), HistoryWindowController::FolderEdit::create());
  // At 100 % the bar shows the folders themselves.
  window->zoom().commit(1.0);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_FALSE(pane->foldersFolded());
  EXPECT_TRUE(barPills().contains("📁 旅行用語  0"));
}

// The word map at 200 % on a 1024 × 600 screen opens with its detail panel closed: the map has the
// window's width and at least its least height in sight, and the legend is a scroll away, the
// column's scroll bar in sight; a new centre is recorded all the same, and a click on a word opens
// its detail beside the map. (words-netbook-200-map.png, words-netbook-200-map-legend.png)
TEST_F(FitTest, MapFirstAtDoubleZoomOnANetbook) {
  bridge.handle("idea_map", [](const QJsonObject& p) -> CallResult {
    return QJsonValue(p["id"] == "ja:犬:いぬ" ? idea::maptest::dogMap() : idea::maptest::catMap());
  });
  open();
  atDoubleZoomOnANetbook();
  window->map().show(QString("ja:猫:ねこ"), QString("ja"));
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return map->idea.mapView()->map().has_value(); }));
  snap("words-netbook-200-map");
  EXPECT_FALSE(map->idea.panel()->isVisible());
  // The search stands beside the tabs, in the window's bar, with its whole placeholder (it was
  // 「搜尋單字、讀…」 among the map's buttons).
  SearchBox* search = map->idea.search();
  EXPECT_TRUE(window->top()->isAncestorOf(search));
  EXPECT_TRUE(search->isVisible());
  EXPECT_GE(search->width(), search->placeholderWidth());
  EXPECT_TRUE(window->top()->rect().contains(kivomar::testing::rectIn(search, window->top())));
  EXPECT_LT(kivomar::testing::rectIn(window->mapTab(), window->top()).right(), kivomar::testing::rectIn(search, window->top()).left());
  // The tabs stay where they are on either tab, in a window where the field has more room than it
  // takes too.
  for (const QSize size : {QSize(1016, 564), QSize(1100, 720)}) {
    window->zoom().commit(size.width() == 1016 ? 2.0 : 1.0);
    window->window()->resize(size);
    QList<QRect> tabs;
    for (const bool onMap : {true, false}) {
      window->selectTab(onMap ? WordsWindowController::Tab::Map : WordsWindowController::Tab::History);
      for (int i = 0; i < 4; ++i) QApplication::processEvents();
      tabs << window->historyTab()->geometry() << window->mapTab()->geometry();
      EXPECT_EQ(search->isVisible(), onMap);
      EXPECT_EQ(window->note()->isVisible(), !onMap);
    }
    EXPECT_EQ(tabs[0], tabs[2]);
    EXPECT_EQ(tabs[1], tabs[3]);
    EXPECT_EQ(tabs[0].left(), window->zoom().px(8)) << "at the bar's start";
    EXPECT_LE(tabs[1].left() - tabs[0].right(), window->zoom().px(4)) << "side by side";
  }
  window->selectTab(WordsWindowController::Tab::Map);
  atDoubleZoomOnANetbook();
  QScrollArea* column = map->idea.columnScroll();
  const QRect inSight = kivomar::testing::rectIn(column->viewport(), window->window()).intersected(window->window()->rect());
  EXPECT_EQ(column->width(), window->window()->width());
  EXPECT_GE(inSight.height(), window->zoom().px(idea::LegendBar::kLeastMap));
  EXPECT_GE(inSight.width(), window->window()->width() - column->verticalScrollBar()->width());
  // The legend: below the map, the column's scroll bar in sight to reach it.
  idea::LegendBar* legend = map->idea.legend();
  QScrollBar* down = column->verticalScrollBar();
  if (!inSight.contains(kivomar::testing::rectIn(legend, window->window()))) {
    EXPECT_TRUE(down->isVisible());
    EXPECT_TRUE(window->window()->rect().contains(kivomar::testing::rectIn(down, window->window())));
  }
  down->setValue(down->maximum());
  const QImage scrolled = snap("words-netbook-200-map-legend");
  EXPECT_TRUE(inSight.contains(kivomar::testing::rectIn(legend, window->window())))
      << kivomar::testing::rectIn(legend, window->window()).bottom() << " under " << inSight.bottom();
  // In the picture: the legend's bar in bg2 at the window's bottom.
  const QPoint legendAt = legend->mapTo(window->window(), QPoint(2, legend->height() - 2));
  EXPECT_EQ(scrolled.pixelColor(legendAt * scrolled.devicePixelRatio()).rgb(), map->idea.theme().bg2.rgb());

  const int recorded = bridge.count("record_word");
  map->idea.showWord("ja:犬:いぬ");
  ASSERT_TRUE(FakeBridge::waitUntil([&] {
    const std::optional<idea::IdeaWord> centre = map->idea.mapView()->center();
    return centre && centre->value("id").toString() == QString("ja:犬:いぬ");
  }));
  EXPECT_FALSE(map->idea.panel()->isVisible());
  ASSERT_EQ(bridge.count("record_word"), recorded + 1);
  EXPECT_EQ(bridge.callsOf("record_word").last().params, (QJsonObject{{"lang", "ja"}, {"word", "犬"}, {"reading", "いぬ"}}));
  map->idea.tapWord(idea::maptest::cat(), false);
  EXPECT_TRUE(map->idea.panel()->isVisible());
}

// The legend's chips and hint stand whole in the bar (never scrolled sideways); the map keeps its
// least height or the column's, and the column scrolls the whole legend into sight.
TEST_F(FitTest, MapLegendStandsWhole) {
  open();
  window->map().show(QString("ja:猫:ねこ"), QString("ja"));
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return map->idea.mapView()->map().has_value(); }));
  QApplication::processEvents();
  idea::LegendBar* legend = map->idea.legend();
  QScrollArea* column = map->idea.columnScroll();
  for (const double zoom : {1.0, 1.4, 2.0}) {
    forEachNetbookSize(zoom, [&] {
      EXPECT_TRUE(childrenWholeIn(legend, legend));
      const int room = column->viewport()->height();
      EXPECT_GE(map->idea.mapView()->height(), std::min(window->zoom().px(idea::LegendBar::kLeastMap), room));
      // Scrolled to the legend, its chips are whole in sight (its hint may need more of the scroll).
      column->verticalScrollBar()->setValue(std::min(legend->mapTo(column->widget(), QPoint()).y(), column->verticalScrollBar()->maximum()));
      for (const QWidget* chip : legend->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!chip->isVisibleTo(legend) || chip->width() == 0 || qobject_cast<const QLabel*>(chip)) continue;
        const QRect at = kivomar::testing::rectIn(chip, column->viewport());
        EXPECT_TRUE(column->viewport()->rect().contains(at)) << at.y() << "+" << at.height() << " in " << room;
      }
      column->verticalScrollBar()->setValue(0);
      EXPECT_TRUE(window->window()->rect().contains(kivomar::testing::rectIn(column->viewport(), window->window())));
    });
  }
}

// The map of 猫 in the shipped word graph (tests/data/idea_maps.json, thirty words) in the words
// window at 200 % on a 1024 × 600 and a 1366 × 768 screen, with the centre's detail panel open and
// closed: the map lays out every word of its rings, larger than what is in sight where it needs
// to, and scrolling the column down and sideways brings each word whole into sight.
// The map first shows its centre word. (MapLayoutOnRealMaps lays every map of the file out in the
// areas this test prints.)
TEST_F(FitTest, MapReachesEveryWordAtDoubleZoom) {
  QHash<QString, QJsonObject> maps;
  QFile file(QStringLiteral(KIVOMAR_WORDS_TEST_DATA "/idea_maps.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
    const QJsonObject map = v.toObject();
    maps.insert(map["lang"].toString() + ":" + map["center"].toObject()["id"].toString(), map);
  }
  bridge.handle("idea_map", [&maps](const QJsonObject& p) -> CallResult {
    return QJsonValue(maps.value(p["lang"].toString() + ":" + p["id"].toString()));
  });
  open();
  window->zoom().commit(2.0);
  const ScreenLayout screens{{ScreenArea{QRectF(0, 0, 1366, 768), QRectF(0, 0, 1366, 768)}}, 0};
  const QSize large = centredContent(screens, QPointF(683, 384), QSize(2200, 1440), QMargins(4, 32, 4, 4)).size();
  for (const QSize size : {kivomar::testing::netbookSizes(QSize(1100, 720), QSize(1280, 480))[1], large}) {
    window->window()->setMinimumSize(size);
    window->window()->resize(size);
    for (const char* id : {"ja:猫:ねこ"}) {
      window->map().show(QString::fromUtf8(id), QString("ja"));
      ASSERT_TRUE(FakeBridge::waitUntil([&] { return map->idea.mapView()->center().has_value() &&
                                                  (*map->idea.mapView()->center())["id"] == QString::fromUtf8(id); }));
      for (const bool panel : {true, false}) {
        // A window too narrow for the panel beside the map opens the map with the panel closed; a
        // click on the centre opens it.
        if (panel && !map->idea.panel()->isVisible()) map->idea.tapWord(*map->idea.mapView()->center(), true);
        if (!panel) map->idea.closePanel();
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        SCOPED_TRACE(QString("%1 in %2×%3, panel %4").arg(id).arg(size.width()).arg(size.height()).arg(panel).toStdString());
        const idea::MapView* view = map->idea.mapView();
        QScrollArea* column = map->idea.columnScroll();
        EXPECT_EQ(map->idea.panel()->isVisible(), panel);
        EXPECT_EQ(view->layout().leftOut, 0);
        EXPECT_EQ(view->nodes().size(), 30);
        // The map opens on its centre word, in the middle of what is in sight.
        const QPoint middle = view->mapTo(column->viewport(), (view->layout().stage.center() * 2).toPoint());
        EXPECT_TRUE(column->viewport()->rect().adjusted(40, 40, -40, -40).contains(middle)) << middle.x() << "," << middle.y();
        const int least = qRound(idea::LegendBar::kLeastMap * 2);
        const QSizeF visible = QSizeF(column->viewport()->width(),
                                      std::max(column->viewport()->height() - map->idea.legend()->height(), least)) / 2;
        std::printf("%d×%d, panel %s: %.0f × %.0f points in sight, the map %.0f × %.0f\n", size.width(), size.height(),
                    panel ? "open" : "closed", visible.width(), visible.height(), view->logicalSize().width(),
                    view->logicalSize().height());
        for (const idea::MapNode& node : view->nodes()) {
          const QRect rect = QRectF(node.frame.topLeft() * 2, node.frame.size() * 2).toAlignedRect();
          EXPECT_TRUE(view->rect().contains(rect));
          const QPoint inColumn = view->mapTo(column->widget(), rect.center());
          column->ensureVisible(inColumn.x(), inColumn.y(), rect.width() / 2 + 2, rect.height() / 2 + 2);
          const QRect seen(view->mapTo(column->viewport(), rect.topLeft()), rect.size());
          EXPECT_TRUE(column->viewport()->rect().contains(seen)) << idea::wordText(node.word, "ja").toStdString();
        }
        // The scroll bars that move the map stand at the edges of what is in sight, inside the
        // window.
        for (const QScrollBar* bar : {column->horizontalScrollBar(), column->verticalScrollBar()}) {
          if (!bar->isVisible()) continue;
          EXPECT_TRUE(window->window()->rect().contains(kivomar::testing::rectIn(bar, window->window())))
              << (bar->orientation() == Qt::Horizontal ? "sideways" : "down") << " bar out of sight";
        }
      }
    }
  }
  // Dragging the map moves it both ways; a drag is no click.
  window->window()->setMinimumSize(QSize());
  window->window()->resize(kivomar::testing::netbookSizes(QSize(1100, 720), QSize(1280, 480))[1]);
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  map->idea.showMapCentre();
  QScrollBar* across = map->idea.columnScroll()->horizontalScrollBar();
  QScrollBar* down = map->idea.columnScroll()->verticalScrollBar();
  const QPoint before(across->value(), down->value());
  ASSERT_GE(across->maximum() - across->value(), 20);
  ASSERT_GE(down->maximum() - down->value(), 15);
  QWidget* view = map->idea.mapView();
  const int taps = bridge.count("lookup_quiet");
  auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  const QPoint start = view->mapFrom(map->idea.columnScroll()->viewport(), map->idea.columnScroll()->viewport()->rect().center());
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPoint(-20, -15), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, start + QPoint(-20, -15), Qt::NoButton);
  EXPECT_EQ(QPoint(across->value(), down->value()), before + QPoint(20, 15));
  EXPECT_EQ(bridge.count("lookup_quiet"), taps);
}

// At the size the window opens with at 100 % and at 140 % (the same room in points), with the
// detail panel open and closed, the map takes the room its words need: none is left off, and the
// legend's hint never blames the window.
TEST_F(FitTest, NoWordIsLeftOffAtTheSizesTheWindowOpensWith) {
  QHash<QString, QJsonObject> maps;
  QFile file(QStringLiteral(KIVOMAR_WORDS_TEST_DATA "/idea_maps.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
    const QJsonObject map = v.toObject();
    maps.insert(map["lang"].toString() + ":" + map["center"].toObject()["id"].toString(), map);
  }
  bridge.handle("idea_map", [&maps](const QJsonObject& p) -> CallResult {
    return QJsonValue(maps.value(p["lang"].toString() + ":" + p["id"].toString()));
  });
  open();
  for (const auto& [zoom, size] : {std::pair{1.0, QSize(1100, 720)}, std::pair{1.4, QSize(1540, 1008)}}) {
    window->zoom().commit(zoom);
    window->window()->setMinimumSize(QSize());
    window->window()->resize(size);
    // 食べる and 学校 left a word off in the window at 100 % with the panel open.
    for (const char* id : {"ja:挨拶:あいさつ", "ja:食べる:たべる", "ja:学校:がっこう"}) {
      window->map().show(QString::fromUtf8(id), QString("ja"));
      ASSERT_TRUE(FakeBridge::waitUntil([&] { return map->idea.mapView()->center().has_value() &&
                                                  (*map->idea.mapView()->center())["id"] == QString::fromUtf8(id); }));
      for (const bool panel : {true, false}) {
        if (!panel) map->idea.closePanel();
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        SCOPED_TRACE(QString("%1 at %2, panel %3").arg(id).arg(zoom).arg(panel).toStdString());
        const idea::MapView* view = map->idea.mapView();
        EXPECT_EQ(view->layout().leftOut, 0);
        EXPECT_FALSE(view->windowTooSmall());
        QString hint;
        for (const QLabel* piece : map->idea.legend()->hintPieces()) hint += piece->text();
        EXPECT_FALSE(hint.contains("視窗太小")) << hint.toStdString();
        EXPECT_FALSE(hint.contains("沒有畫出")) << hint.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace kivomar::words::wordstest

