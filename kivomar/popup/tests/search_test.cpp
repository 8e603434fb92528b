// The popup's search mode against a fake engine: opening and closing, completions while typing,
// the debounced search, the recorded search on Return, the field's keys and an input method.
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <string>

#include "PopupTestSupport.h"
#include "popup/GlyphButton.h"
#include "popup/SideColumn.h"
#include "toolkit/Fonts.h"
#include "toolkit/PaintedText.h"

namespace kivomar::popup {
namespace {

using testsupport::PopupTest;
using testing::FakeBridge;

class SearchTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    // Three completions for everything but "neko"'s exact single match.
    bridge.handle("complete", [](const QJsonObject& p) -> CallResult {
      const QString text = p["text"].toString();
      if (text == "neko") return QJsonArray{QJsonArray{"neko", "ねこ"}};
      return QJsonArray{QJsonArray{text + "a", "A"}, QJsonArray{text + "b", "B"}, QJsonArray{text + "c"}};
    });
    bridge.handle("search", [](const QJsonObject& p) -> CallResult {
      return QJsonObject{{"kind", "search"}, {"query", p["query"]}, {"source", "search"}};
    });
    bridge.reply("record_search", QJsonValue());
    make();
  }
  SearchField* field() const { return popup->field(); }
  void press(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(field(), static_cast<Qt::Key>(k), m); }
  QStringList completeTexts() const {
    QStringList out;
    for (const auto& c : bridge.callsOf("complete")) out << c.params["text"].toString();
    return out;
  }
};

TEST_F(SearchTest, OpenPlacesTheBoxUnderThePointerAndASecondPressCloses) {
  popup->openSearchMode();
  EXPECT_TRUE(popup->searching());
  EXPECT_TRUE(popup->panel()->isVisible());
  EXPECT_TRUE(popup->searchBar()->isVisible());
  EXPECT_EQ(popup->entryTop(), 70);  // the entry below the 40-point bar
  EXPECT_EQ(popup->text()->y(), 70);
  EXPECT_EQ(popup->panel()->geometry(), QRect(510, 95, 420, 520));
  EXPECT_EQ(frames.last(), QRectF(510, 95, 420, 520));
  EXPECT_EQ(bridge.callsOf("set_searching").last().params, (QJsonObject{{"on", true}}));
  EXPECT_EQ(bridge.callsOf("search").last().params, (QJsonObject{{"query", ""}}));
  EXPECT_EQ(popup->searchButton()->color, popup->theme().accent);
  // Search mode takes the keyboard.
  EXPECT_TRUE(popup->panel()->acceptsFocus());
  EXPECT_EQ(popup->panel()->focusWidget(), field());

  popup->openSearchMode();
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_FALSE(popup->searching());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(popup->searchButton()->color, popup->theme().fgDim);
  EXPECT_FALSE(popup->panel()->acceptsFocus());

  // A lookup that arrives while searching leaves search mode first.
  popup->openSearchMode();
  popup->showLookup(lookupEvent(testsupport::termsPayload("猫")));
  EXPECT_FALSE(popup->searching());
  EXPECT_FALSE(popup->searchBar()->isVisible());
  EXPECT_EQ(popup->text()->y(), 30);
}

TEST_F(SearchTest, TypingCompletesEveryEditAndSearchesOnceAfterAPause) {
  popup->openSearchMode();
  bridge.clearCalls();
  QTest::keyClicks(field(), "neko");
  EXPECT_EQ(completeTexts(), (QStringList{"n", "ne", "nek", "neko"}));
  EXPECT_EQ(bridge.callsOf("complete")[0].params, (QJsonObject{{"text", "n"}, {"limit", 8}}));
  // The single completion equal to the text is not shown.
  EXPECT_TRUE(popup->suggestions().isEmpty());
  EXPECT_FALSE(popup->suggestBox()->isVisible());
  timers.advance(139);
  EXPECT_EQ(bridge.count("search"), 0);
  timers.advance(1);
  ASSERT_EQ(bridge.count("search"), 1);
  EXPECT_EQ(bridge.callsOf("search")[0].params, (QJsonObject{{"query", "neko"}}));
  EXPECT_EQ(bridge.count("record_search"), 0);
  EXPECT_EQ(popup->query(), "neko");
  EXPECT_TRUE(popup->stack().isEmpty());

  // Only spaces: no completions, and the empty text is searched.
  field()->clear();
  QTest::keyClicks(field(), "  ");
  EXPECT_EQ(completeTexts().size(), 4);
  timers.advance(140);
  EXPECT_EQ(bridge.callsOf("search").last().params, (QJsonObject{{"query", ""}}));

  // Untrimmed text is asked for; the search is trimmed.
  field()->clear();
  QTest::keyClicks(field(), " ca");
  EXPECT_EQ(completeTexts().last(), " ca");
  ASSERT_EQ(popup->suggestions().size(), 3);
  EXPECT_TRUE(popup->suggestBox()->isVisible());
  EXPECT_EQ(popup->suggestBox()->height(), 3 * 26 + 8);
  timers.advance(140);
  EXPECT_EQ(bridge.callsOf("search").last().params, (QJsonObject{{"query", "ca"}}));
}

// The completion list lies over the entry area; while it shows, the entry starts under it, so the
// first result's head line is never hidden by it. Without completions the entry goes back up.
TEST_F(SearchTest, CompletionsNeverCoverTheFirstResult) {
  bridge.handle("complete", [](const QJsonObject& p) -> CallResult {
    QJsonArray eight;
    for (int i = 0; i < 8; ++i) eight.push_back(QJsonArray{p["text"].toString() + QString::number(i), "detail"});
    return eight;
  });
  bridge.handle("search", [](const QJsonObject& p) -> CallResult {
    return QJsonObject{{"kind", "search"}, {"query", p["query"]}, {"terms", QJsonObject{{"entries", QJsonArray{testsupport::termEntry("猫", "ねこ", "cat")}}}}};
  });
  popup->openSearchMode();
  QTest::keyClicks(field(), "ne");
  timers.advance(140);
  ASSERT_TRUE(popup->suggestBox()->isVisible());
  const QRect list = popup->suggestBox()->geometry();
  EXPECT_EQ(list.height(), 8 * 26 + 8);
  const QRect entry = popup->text()->geometry();
  EXPECT_GT(entry.top(), list.bottom());
  // The first line of the rendered result lies in the visible part of the entry, below the list.
  EXPECT_GT(popup->text()->viewport()->height(), 40);
  EXPECT_FALSE(popup->text()->mapTo(popup->root(), QPoint(0, 0)).y() < list.bottom());

  press(Qt::Key_Escape);  // hides the completions
  EXPECT_FALSE(popup->suggestBox()->isVisible());
  EXPECT_EQ(popup->text()->y(), 70);
  QTest::keyClicks(field(), "k");  // back with the next keystroke
  EXPECT_TRUE(popup->suggestBox()->isVisible());
  EXPECT_GT(popup->text()->y(), popup->suggestBox()->geometry().bottom());
  popup->searchTapped();  // leaving search mode
  EXPECT_EQ(popup->text()->y(), 30);

  // At 200 % the eight rows would fill the popup: the list keeps the rows that leave the head
  // line of the first result in sight, and the keys move among those.
  popup->zoomBy(1.0);
  popup->searchTapped();
  QTest::keyClicks(field(), "x");
  ASSERT_EQ(popup->suggestions().size(), 4);
  EXPECT_EQ(popup->suggestBox()->height(), (4 * 26 + 8) * 2);
  EXPECT_GE(popup->root()->height() - popup->text()->y(), 128);
  press(Qt::Key_Up);
  EXPECT_EQ(popup->suggestSel(), 3);
}

// The search bar, its field and the completions follow the entry's zoom: stored in the settings,
// and changed while the box is open. Each row's word is painted whole at the zoomed size, and a
// click lands on the row drawn under it.
TEST_F(SearchTest, BarFieldAndCompletionsFollowThePopupZoom) {
  struct Case {
    double zoom;
    bool fromSettings;
  };
  const Case cases[] = {{1.0, true}, {0.7, true}, {1.5, true}, {2.0, true}, {2.0, false}, {1.3, false}};
  for (const Case& c : cases) {
    const std::string label = "zoom " + std::to_string(c.zoom) + (c.fromSettings ? " stored" : " stepped");
    QJsonObject settings = testsupport::defaultSettings();
    settings["popupZoom"] = c.fromSettings ? c.zoom : 1.0;
    bridge.reply("get_settings", settings);
    make();
    popup->openSearchMode();
    if (!c.fromSettings) popup->zoomBy(c.zoom - 1.0);
    ASSERT_DOUBLE_EQ(popup->zoom(), c.zoom) << label;
    QTest::keyClicks(field(), "ca");
    ASSERT_EQ(popup->suggestions().size(), 3) << label;

    const int bar = popup->searchBar()->height();
    EXPECT_EQ(bar, std::lround(40 * c.zoom)) << label;
    EXPECT_EQ(popup->entryTop(), 30 + bar) << label;
    // The fonts are sized in pixels, 14 and 12 at zoom 1.
    EXPECT_EQ(field()->font().pixelSize(), std::lround(14 * c.zoom)) << label;
    // The field's text fits its box.
    EXPECT_GE(field()->height(), QFontMetrics(field()->font()).height()) << label;
    EXPECT_LE(field()->geometry().bottom(), popup->searchBox()->height()) << label;

    SuggestList* list = popup->suggestBox();
    EXPECT_EQ(list->height(), std::lround((3 * 26 + 8) * c.zoom)) << label;
    // The first result's head line stays in sight under the list.
    EXPECT_GT(popup->text()->y(), list->geometry().bottom()) << label;
    EXPECT_GE(popup->root()->height() - popup->text()->y(), 64 * c.zoom) << label;
    (void)list->grab();  // paints the rows and records their lines
    const QList<PaintedLine> row1 = list->painted().linesOf(1);
    ASSERT_FALSE(row1.isEmpty()) << label;
    EXPECT_EQ(row1[0].text, "cab") << label;
    EXPECT_EQ(row1[0].font.pixelSize(), std::lround(14 * c.zoom)) << label;
    ASSERT_EQ(row1.size(), 2) << label;  // the word and its detail, each whole
    EXPECT_EQ(row1[1].text, "B") << label;
    EXPECT_EQ(row1[1].font.pixelSize(), std::lround(12 * c.zoom)) << label;
    // A click in the middle of the second row as drawn picks it.
    const QPoint middle = row1[0].rect().center().toPoint();
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(field()->text(), "cab") << label;
    popup.reset();
  }
}

TEST_F(SearchTest, ReturnRecordsTheSearchAndSelectsTheQuery) {
  popup->openSearchMode();
  QTest::keyClicks(field(), "cat");
  settle();  // the opening's side list
  bridge.clearCalls();
  press(Qt::Key_Return);
  ASSERT_EQ(bridge.count("record_search"), 1);
  EXPECT_EQ(bridge.callsOf("record_search")[0].params,
            (QJsonObject{{"payload", QJsonObject{{"kind", "search"}, {"query", "cat"}, {"source", "search"}}}}));
  settle();
  EXPECT_EQ(bridge.count("sidebar_words"), 1);
  EXPECT_EQ(field()->selectedText(), "cat");
  EXPECT_TRUE(popup->suggestions().isEmpty());
  EXPECT_FALSE(popup->suggestBox()->isVisible());
  // The pending automatic search was replaced by this one.
  timers.advance(200);
  EXPECT_EQ(bridge.count("search"), 1);
}

TEST_F(SearchTest, ArrowsMoveTheHighlightAndReturnOrTabPick) {
  popup->openSearchMode();
  QTest::keyClicks(field(), "ca");
  ASSERT_EQ(popup->suggestions().size(), 3);
  press(Qt::Key_Down);
  EXPECT_EQ(popup->suggestSel(), 0);
  press(Qt::Key_Down);
  EXPECT_EQ(popup->suggestSel(), 1);
  press(Qt::Key_Up);
  EXPECT_EQ(popup->suggestSel(), 0);
  EXPECT_EQ(popup->suggestBox()->selected(), 0);
  press(Qt::Key_Up);
  EXPECT_EQ(popup->suggestSel(), std::nullopt);
  press(Qt::Key_Up);
  EXPECT_EQ(popup->suggestSel(), 2);
  bridge.clearCalls();
  press(Qt::Key_Return);  // picks the highlighted row and records
  EXPECT_EQ(field()->text(), "cac");
  EXPECT_EQ(bridge.callsOf("search").last().params, (QJsonObject{{"query", "cac"}}));
  EXPECT_EQ(bridge.count("record_search"), 1);

  // Tab with completions and none highlighted picks the first; without completions it stays.
  field()->clear();
  QTest::keyClicks(field(), "do");
  press(Qt::Key_Tab);
  EXPECT_EQ(field()->text(), "doa");
  EXPECT_TRUE(popup->suggestions().isEmpty());
  bridge.clearCalls();
  press(Qt::Key_Tab);
  EXPECT_EQ(bridge.count("search"), 0);
  EXPECT_EQ(popup->panel()->focusWidget(), field());

  // The picked query is selected, so the next key starts a new one; a click on a row picks it.
  QTest::keyClicks(field(), "x");
  ASSERT_FALSE(popup->suggestions().isEmpty());
  popup->suggestBox()->onPick(1);
  EXPECT_EQ(field()->text(), "xb");
}

TEST_F(SearchTest, EscapeHidesTheCompletionsThenThePopup) {
  popup->openSearchMode();
  QTest::keyClicks(field(), "ca");
  press(Qt::Key_Escape);
  EXPECT_TRUE(popup->suggestions().isEmpty());
  EXPECT_TRUE(popup->panel()->isVisible());
  press(Qt::Key_Escape);
  EXPECT_FALSE(popup->panel()->isVisible());
  EXPECT_FALSE(popup->searching());
  EXPECT_EQ(hidden, 1);
}

TEST_F(SearchTest, ArrowsWithoutCompletionsScrollTheEntry) {
  QJsonArray entries;
  for (int i = 0; i < 40; ++i) entries.push_back(testsupport::termEntry(QStringLiteral("語%1").arg(i), "ご", "a long list"));
  bridge.reply("search", QJsonObject{{"kind", "search"}, {"query", "x"}, {"terms", QJsonObject{{"entries", entries}}}});
  popup->openSearchMode();
  QScrollBar* bar = popup->text()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 400);
  press(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 48);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(bar->value(), 0);  // never above the top
  press(Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), 300);
  for (int i = 0; i < 100; ++i) press(Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), bar->maximum());  // nor below the end
  press(Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), bar->maximum() - 300);
}

TEST_F(SearchTest, CaretInsideOrComposingHidesTheCompletions) {
  popup->openSearchMode();
  QTest::keyClicks(field(), "cat");
  ASSERT_FALSE(popup->suggestions().isEmpty());
  press(Qt::Key_Left);
  QCoreApplication::processEvents();
  EXPECT_TRUE(popup->suggestions().isEmpty());
  EXPECT_FALSE(popup->suggestBox()->isVisible());
  press(Qt::Key_Right);
  QCoreApplication::processEvents();
  EXPECT_FALSE(popup->suggestions().isEmpty());

  // An input method composing: no completions, and none are asked for.
  bridge.clearCalls();
  QInputMethodEvent composing(QStringLiteral("ね"), {});
  QCoreApplication::sendEvent(field(), &composing);
  EXPECT_TRUE(field()->hasMarkedText());
  EXPECT_TRUE(popup->suggestions().isEmpty());
  EXPECT_EQ(bridge.count("complete"), 0);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("猫"));
  QCoreApplication::sendEvent(field(), &commit);
  EXPECT_FALSE(field()->hasMarkedText());
  EXPECT_EQ(field()->text(), "cat猫");
  EXPECT_EQ(completeTexts().last(), "cat猫");
}

TEST_F(SearchTest, FieldEditingKeys) {
  popup->openSearchMode();
  QTest::keyClicks(field(), "cat");
  press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field()->selectedText(), "cat");
  press(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(field()->text(), "");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field()->text(), "cat");
}

TEST_F(SearchTest, SearchForFillsTheFieldWithoutRecording) {
  popup->openSearchMode();
  bridge.clearCalls();
  popup->searchFor("たべ");
  EXPECT_EQ(field()->text(), "たべ");
  EXPECT_EQ(field()->cursorPosition(), 2);
  EXPECT_EQ(bridge.callsOf("search").last().params, (QJsonObject{{"query", "たべ"}}));
  EXPECT_EQ(bridge.count("record_search"), 0);
  EXPECT_EQ(popup->suggestions().size(), 3);

  // A failing search renders the empty search of the query.
  bridge.fail("search", "broken");
  popup->searchFor("x");
  EXPECT_EQ(*popup->current(), (QJsonObject{{"kind", "search"}, {"query", "x"}}));

  // The last query comes back with the next search mode.
  popup->hidePopup();
  bridge.clearCalls();
  popup->openSearchMode();
  EXPECT_EQ(field()->text(), "x");
  EXPECT_EQ(bridge.callsOf("search").last().params, (QJsonObject{{"query", "x"}}));
}

TEST_F(SearchTest, SideListLookupWhileSearchingKeepsTheBar) {
  bridge.reply("lookup_quiet", testsupport::lookupResult("語0"));
  popup->openSearchMode();
  settle();  // the side list comes off the main thread
  QTest::keyClicks(field(), "ca");
  ASSERT_FALSE(popup->suggestions().isEmpty());
  popup->lookupSideItem(popup->side()->items[0]);
  EXPECT_TRUE(popup->suggestions().isEmpty());
  EXPECT_TRUE(popup->searching());
  EXPECT_TRUE(popup->searchBar()->isVisible());
  EXPECT_EQ(popup->stack().size(), 1);
}

TEST_F(SearchTest, PinnedWindowEscapeOnlyLeavesSearchMode) {
  bridge.reply("set_popup_windowed", QJsonValue());
  bridge.reply("save_popup_window_rect", QJsonValue());
  popup->windowTapped();
  popup->searchTapped();
  EXPECT_TRUE(popup->searching());
  press(Qt::Key_Escape);
  EXPECT_FALSE(popup->searching());
  EXPECT_TRUE(popup->panel()->isVisible());
  EXPECT_EQ(hidden, 0);
  // The search button toggles.
  popup->searchTapped();
  popup->searchTapped();
  EXPECT_FALSE(popup->searching());
}

}  // namespace
}  // namespace kivomar::popup
