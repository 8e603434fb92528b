// The words window on a 1024 × 600 screen, at its least size and at the size it opens with, at
// zoom 100, 140 and 200 %: the history pane's header (list or rings switch, search, language
// segments, sort, export, clear, folders) and the map's legend (relation kinds, parts of speech,
// levels, hint) stand whole in sight; the list or the map under them may be shorter.
#include "WordsFixture.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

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
      if (zoom == 1 && window->window()->height() > 500) EXPECT_FALSE(page->scrolls());
      EXPECT_TRUE(childrenWholeIn(pane->headerControls(), page, page->scrolls()));
      EXPECT_TRUE(childrenWholeIn(pane->folderBar(), page, page->scrolls()));
      EXPECT_TRUE(page->rect().contains(kivomar::testing::rectIn(pane->langControl(), page)));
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

// At 200 % on a 1024 × 600 screen the list has the window's whole width while no word is chosen
// (the detail panel's placeholder would leave it too narrow for rows of one line) and, the header
// scrolled away, shows at least five rows; a chosen word's entry opens beside it and its "×" or
// Escape gives the list its width back.
TEST_F(FitTest, ListShowsFiveRowsAtDoubleZoomOnANetbook) {
  open();
  window->zoom().commit(2.0);
  const QList<QSize> sizes = kivomar::testing::netbookSizes(QSize(1100, 720), QSize(1280, 480));
  window->window()->setMinimumSize(sizes[0]);
  window->window()->resize(sizes[1]);
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  ASSERT_EQ(window->window()->size(), QSize(1016, 564));
  EXPECT_FALSE(pane->panel()->isVisible());
  PageColumn* page = pane->page();
  EXPECT_EQ(page->width(), window->window()->width());
  page->scrollBar()->setValue(pane->header()->height());
  HistoryListView* list = pane->list();
  int whole = 0;
  for (int row = 0; row < list->listModel()->rowCount(); ++row) {
    const QRect at = list->visualRect(list->listModel()->index(row));
    if (list->viewport()->rect().contains(at)) ++whole;
  }
  EXPECT_GE(whole, 5) << list->viewport()->height() << " high, rows of " << list->itemRowHeight();
  std::printf("the list at 200 %% on 1024 × 600: %d rows whole in %d × %d\n", whole, list->viewport()->width(), list->viewport()->height());

  clickPart(rowOf("単語3"), HistoryListView::Part::Row);
  EXPECT_TRUE(pane->panel()->isVisible());
  EXPECT_TRUE(pane->closePanel()->isVisible());
  pane->closePanel()->click();
  EXPECT_FALSE(pane->panel()->isVisible());
  EXPECT_EQ(page->width(), window->window()->width());
  clickPart(rowOf("単語4"), HistoryListView::Part::Row);
  window->window()->setFocus();  // out of the search field, whose Escape only ends the editing
  press(Qt::Key_Escape);
  EXPECT_FALSE(pane->panel()->isVisible());
  EXPECT_TRUE(window->window()->isVisible());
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
      column->verticalScrollBar()->setValue(std::min(legend->y(), column->verticalScrollBar()->maximum()));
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

}  // namespace
}  // namespace kivomar::words::wordstest

