// The themed controls on the offscreen platform: sizes from the measured titles, what reaches the
// owners' closures (and what never does), the search box's reporting on fake timers, the copy
// action and its toast.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <memory>

#include "testing/RecordedText.h"
#include "testing/TestSeams.h"
#include "testing/QtPrinters.h"
#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"
#include "toolkit/Pasteboard.h"
#include "toolkit/ThemePalette.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/Toast.h"

namespace kivomar {
namespace {

using testing::FakeTimers;
using testing::TestPasteboard;

// The size of a title as the tests expect a control to measure it; going through the font's own
// metrics keeps the expectations independent of the installed fonts.
QSizeF measured(const QFont& font, const QString& text) { return QFontMetricsF(font).size(Qt::TextSingleLine, text); }

TEST(PillButton, MakeSizeAndHandler) {
  int fired = 0;
  // `make` hands back a raw pointer, which the test owns and frees through the `unique_ptr`. The
  // handler captures `fired` by reference, so the counter is declared first.
  std::unique_ptr<PillButton> button(PillButton::make(QStringLiteral("清除全部"), QStringLiteral("刪除所有單字"), [&] { ++fired; }));
  EXPECT_EQ(button->title(), "清除全部");
  EXPECT_EQ(button->toolTip(), "刪除所有單字");
  EXPECT_EQ(button->theme(), themeNamed("dark"));
  EXPECT_EQ(button->fontSize(), 13);
  EXPECT_EQ(button->titleFont().pixelSize(), 13);
  EXPECT_EQ(button->sizeHint(), pillButtonSize(measured(button->titleFont(), "清除全部"), false));
  button->click();
  button->click();
  EXPECT_EQ(fired, 2);

  button->setPill(true);
  EXPECT_EQ(button->sizeHint(), pillButtonSize(measured(button->titleFont(), "清除全部"), true));
  // An active pill's title is semibold and measured so.
  button->setActive(true);
  EXPECT_EQ(button->titleFont().weight(), QFont::DemiBold);
  EXPECT_EQ(button->sizeHint(), pillButtonSize(measured(button->titleFont(), "清除全部"), true));
  button->setFontSize(11);
  EXPECT_EQ(button->titleFont().pixelSize(), 11);
  button->setZoom(1.5);
  EXPECT_EQ(button->titleFont().pixelSize(), 17);  // 16.5 rounds to whole pixels
  // The font already carries the zoom, so the measured title is larger by itself; the factor is
  // passed as well for the parts of the size that do not come from the text.
  EXPECT_EQ(button->sizeHint(), pillButtonSize(measured(button->titleFont(), "清除全部"), true, 1.5));

  // No handler, no tool tip: a click does nothing.
  std::unique_ptr<PillButton> plain(PillButton::make(QStringLiteral("好")));
  EXPECT_TRUE(plain->toolTip().isEmpty());
  plain->click();
  plain->setTitle(QString());
  EXPECT_EQ(plain->title(), QString());
}

// The flags are combined, not exclusive: danger with hover gives the red outline, but disabling
// wins over both and brings back the ordinary one. Being held down still shows as highlighted in
// the state of a disabled button.
TEST(PillButton, StateFollowsTheFlags) {
  std::unique_ptr<PillButton> button(PillButton::make(QStringLiteral("刪除")));
  button->setDanger(true);
  button->setHover(true);
  EXPECT_EQ(pillColors(button->theme(), button->state()).outline, dangerRed());
  button->setEnabled(false);
  EXPECT_EQ(pillColors(button->theme(), button->state()).outline, controlOutline(button->theme()));
  button->setDown(true);
  EXPECT_TRUE(button->state().highlighted);
}

TEST(MenuPill, ChoicesFromCodeAndFromTheMenu) {
  std::unique_ptr<MenuPill> pill(MenuPill::make({"全部", "收藏", "本週"}));
  QList<int> changes;
  pill->onChange = [&](int index) { changes << index; };
  EXPECT_EQ(pill->title(), "全部  ▾");
  EXPECT_TRUE(pill->toolTip().isEmpty());

  // From code: the title follows, nothing is reported.
  pill->setIndexOfSelectedItem(1);
  EXPECT_EQ(pill->title(), "收藏  ▾");
  // New items keep the selected index, not the selected title: index 1 was "收藏" and is now "乙". An
  // index past the end is accepted and leaves the title with just the two spaces and the arrow.
  pill->setItems({"甲", "乙"});
  EXPECT_EQ(pill->title(), "乙  ▾");
  pill->setIndexOfSelectedItem(5);
  EXPECT_EQ(pill->title(), "  ▾");
  EXPECT_TRUE(changes.isEmpty());

  // From the menu: the selected item is checked; choosing another one reports it once, choosing
  // the selected one nothing.
  pill->setIndexOfSelectedItem(1);
  QMenu* menu = pill->buildMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_FALSE(menu->actions()[0]->isChecked());
  EXPECT_TRUE(menu->actions()[1]->isChecked());
  // Triggering the action runs the same path as a user's choice, without opening the menu.
  menu->actions()[1]->trigger();
  EXPECT_TRUE(changes.isEmpty());
  menu->actions()[0]->trigger();
  EXPECT_EQ(changes, QList<int>{0});
  EXPECT_EQ(pill->indexOfSelectedItem(), 0);
  EXPECT_EQ(pill->title(), "甲  ▾");
  // The built menu is the caller's to delete. It has to go before the click below, so that
  // `findChild` can only meet the menu which that click opens.
  delete menu;

  // A click opens the menu over the pill.
  pill->show();
  pill->click();
  auto* open = pill->findChild<QMenu*>();
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isVisible());
  open->close();
}

// The items of a pill's menu stand whole at every zoom: the style gives a tall item the width its
// check column takes ("最近查詢" and "查詢次數" read "最…詢" and "查…數" at 200 % without it).
TEST(MenuPill, MenuItemsStandWholeAtEveryZoom) {
  // The theme is set for the whole application and is not put back at the end of this test.
  applyApplicationTheme(themeNamed("dark"));
  for (const QStringList& items : {QStringList{"最近查詢", "查詢次數"}, QStringList{"Most recently looked up", "次數"}}) {
    std::unique_ptr<MenuPill> pill(MenuPill::make(items));
    for (const double zoom : {0.7, 1.0, 1.5, 2.0}) {
      pill->setZoom(zoom);
      for (const int selected : {0, 1}) {
        // Both selections are tried, so each item is drawn once with the check mark and once
        // without it.
        pill->setIndexOfSelectedItem(selected);
        std::unique_ptr<QMenu> menu(pill->buildMenu());
        // Polishing applies the style and `adjustSize` gives the menu its hinted size; the texts
        // are recorded only then, since the width decides whether an item is shortened. A
        // shortened item is drawn with "…" and no longer equals the full string.
        menu->ensurePolished();
        menu->adjustSize();
        const QStringList drawn = testing::drawnTexts(menu.get());
        for (const QString& item : items) {
          EXPECT_TRUE(drawn.contains(item)) << item.toStdString() << " at " << zoom << ": " << drawn.join(" | ").toStdString();
        }
      }
    }
  }
}

TEST(Segments, SelectingFromCodeAndByTapping) {
  // There are fewer tool tips than titles on purpose: the third segment has none and its tip must
  // come out empty, not be read past the end of the list.
  Segments segments({"列表", "卡片", "地圖"}, {"以列表顯示", "以卡片顯示"});
  QList<int> changes;
  segments.onChange = [&](int index) { changes << index; };
  ASSERT_EQ(segments.buttons().size(), 3);
  EXPECT_EQ(segments.buttons()[1]->toolTip(), "以卡片顯示");
  EXPECT_TRUE(segments.buttons()[2]->toolTip().isEmpty());
  EXPECT_TRUE(segments.buttons()[0]->first());
  EXPECT_FALSE(segments.buttons()[1]->first() || segments.buttons()[1]->last());
  EXPECT_TRUE(segments.buttons()[2]->last());
  // The active flags as a string, one digit for each button, so that a single comparison shows
  // both that the right segment is lit and that the others are not.
  auto actives = [&] {
    QString out;
    for (const SegmentButton* b : segments.buttons()) out += b->active() ? '1' : '0';
    return out;
  };
  EXPECT_EQ(actives(), "100");

  segments.setSelectedSegment(2);
  EXPECT_EQ(actives(), "001");
  EXPECT_TRUE(changes.isEmpty());

  segments.buttons()[2]->click();  // the selected one: nothing
  EXPECT_TRUE(changes.isEmpty());
  segments.buttons()[1]->click();
  EXPECT_EQ(changes, QList<int>{1});
  EXPECT_EQ(actives(), "010");
  EXPECT_EQ(segments.selectedSegment(), 1);

  // The control is as wide as its buttons together and as high as one of them.
  int width = 0;
  for (const SegmentButton* b : segments.buttons()) width += b->sizeHint().width();
  EXPECT_EQ(segments.sizeHint(), QSize(width, segments.buttons()[0]->sizeHint().height()));

  const Theme sakura = themeNamed("sakura");
  segments.setTheme(sakura);
  for (const SegmentButton* b : segments.buttons()) EXPECT_EQ(b->theme(), sakura);

  // Without segments there is no button to take a height from, and the hint still gives 26.
  Segments none({});
  EXPECT_EQ(none.sizeHint().height(), 26);
}

class SearchBoxTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the fake timers already stand when the box is
  // made.
  SearchBoxTest() {
    box = std::make_unique<SearchBox>();
    box->onChange = [this](const QString& text) { reports << text; };
  }
  // Sends the text straight to the field as a key press with key code 0; the line edit inserts the
  // event's text. Delivery is synchronous, so the result can be checked at once and no window
  // needs the keyboard focus.
  void type(const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(box->field(), &press);
  }
  // The reason matters: a line edit ends its editing on focus loss, except when a popup or a
  // change of the active window caused it.
  void focusOut(Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(box->field(), &out);
  }

  // Declared before the box, so it is built first and destroyed last; the box does not outlive the
  // clock it runs on.
  FakeTimers timers;
  std::unique_ptr<SearchBox> box;
  QStringList reports;
};

// Each key starts the pause again. The second comes at 100 ms, so the report is due at 350:
// nothing at 349, "ねこ" one millisecond later. Had the first key's timer kept running, it would
// have reported at 250.
TEST_F(SearchBoxTest, ReportsOnceAfterThePause) {
  EXPECT_EQ(box->delay(), 0.25);
  type("ね");
  timers.advance(100);
  type("こ");
  EXPECT_TRUE(box->focused());
  EXPECT_FALSE(box->clearButton()->isHidden());
  timers.advance(249);
  EXPECT_TRUE(reports.isEmpty());
  timers.advance(1);
  EXPECT_EQ(reports, QStringList{"ねこ"});
  EXPECT_EQ(box->sent(), std::optional<QString>("ねこ"));
  timers.advance(5000);
  EXPECT_EQ(reports.size(), 1);
}

TEST_F(SearchBoxTest, EditingEndReportsAtOnceAndOnlyOnce) {
  type("a");
  type("b");
  focusOut();
  EXPECT_EQ(reports, QStringList{"ab"});
  EXPECT_FALSE(box->focused());
  timers.advance(1000);  // the pending timer was dropped
  EXPECT_EQ(reports, QStringList{"ab"});
  // A menu over the field or another window coming forward does not end the editing.
  type("c");
  focusOut(Qt::PopupFocusReason);
  focusOut(Qt::ActiveWindowFocusReason);
  EXPECT_EQ(reports.size(), 1);
  EXPECT_TRUE(box->focused());
  // Return reports at once.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The field still holds "ab" from before, so the "c" makes it "abc"; that differs from the last
  // report and goes out without any time passing.
  QApplication::sendEvent(box->field(), &enter);
  EXPECT_EQ(reports, (QStringList{"ab", "abc"}));
}

TEST_F(SearchBoxTest, ClearingAndTheFirstReport) {
  // The first report always goes through, also with the empty text.
  focusOut();
  EXPECT_EQ(reports, QStringList{""});
  focusOut();
  EXPECT_EQ(reports.size(), 1);

  type("x");
  timers.advance(250);
  // The clearing is reported at once, with no wait for the pause. `sent` holds the last reported
  // text, and an equal text is not reported again; before the first report it has no value, which
  // is why even the empty text got through above.
  box->clearTapped();
  EXPECT_EQ(reports, (QStringList{"", "x", ""}));
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_TRUE(box->clearButton()->isHidden());
  box->clearTapped();  // already reported empty: nothing more
  EXPECT_EQ(reports.size(), 3);

  // Typing and clearing before the pause ends: the empty text was the last report, so nothing.
  type("y");
  box->clearButton()->click();
  EXPECT_EQ(reports.size(), 3);
  // The clear button after a report.
  type("z");
  timers.advance(250);
  box->clearButton()->click();
  EXPECT_EQ(reports, (QStringList{"", "x", "", "z", ""}));
  EXPECT_EQ(box->sent(), std::optional<QString>(""));
  EXPECT_EQ(box->clearButton()->toolTip(), "清除");
}

TEST_F(SearchBoxTest, ThemeSizeAndCodeText) {
  EXPECT_EQ(box->sizeHint().height(), 28);
  box->setPlaceholder(QStringLiteral("搜尋單字"));
  box->setTheme(themeNamed("light"));
  EXPECT_EQ(box->field()->placeholderText(), "搜尋單字");
  EXPECT_EQ(box->field()->palette().color(QPalette::Text), themeNamed("light").fg);
  EXPECT_EQ(box->field()->palette().color(QPalette::PlaceholderText), themeNamed("light").fgDim);
  // Text set from code shows the clear button like typed text, but is not reported to the owner.
  box->setText(QStringLiteral("本"));
  EXPECT_FALSE(box->clearButton()->isHidden());
  EXPECT_TRUE(reports.isEmpty());
  box->setZoom(1.5);
  EXPECT_EQ(box->sizeHint().height(), 42);
  EXPECT_EQ(box->field()->font().pixelSize(), 20);
}

TEST(WindowTab, SizeAndClicks) {
  WindowTab tab(QStringLiteral("✨"), QStringLiteral("突發奇想"), QStringLiteral("字"), true);
  EXPECT_EQ(tab.toolTip(), "字");
  EXPECT_FALSE(tab.current());
  EXPECT_TRUE(tab.text().isEmpty());
  const qreal name = measured(fonts::system(14, QFont::Bold), "突發奇想").width();
  // The bold name sets the width here, rounded up to whole pixels so that its last character is
  // not cut, plus a fixed 59.
  EXPECT_EQ(tab.sizeHint(), QSize(static_cast<int>(std::ceil(name)) + 59, 46));
  int fired = 0;
  tab.handler = [&] { ++fired; };
  tab.click();
  EXPECT_EQ(fired, 1);
  tab.setZoom(2);
  EXPECT_EQ(tab.sizeHint().height(), 92);
}

TEST(Copy, PutsTheTextOnThePasteboardAndConfirms) {
  FakeTimers timers;
  TestPasteboard board;
  EXPECT_TRUE(copyToPasteboard(QStringLiteral("食べる")));
  EXPECT_EQ(board.writes, QStringList{"食べる"});
  ASSERT_NE(currentToast(), nullptr);
  EXPECT_EQ(currentToast()->text(), "已複製 食べる");

  board.failing = true;
  // A failed write returns false and shows no toast, so the current one is still that of the first
  // copy.
  EXPECT_FALSE(copyToPasteboard(QStringLiteral("飲む")));
  EXPECT_EQ(currentToast()->text(), "已複製 食べる");
  // Runs the toast past its whole life, 1.1 seconds and 0.2 of fading, and then carries out its
  // deferred deletion, so that no toast is left over for the next test.
  timers.advance(2000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Toast, NewestWinsAndFades) {
  FakeTimers timers;
  showToast(QStringLiteral("取詞已暫停"));
  // A `QPointer` turns null when its object is deleted, which lets the test see the end of a
  // window it does not own.
  QPointer<ToastWindow> first = currentToast();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating));
  const QSize label = first->findChild<QLabel*>()->size();
  EXPECT_EQ(first->size(), QSize(label.width() + 64, label.height() + 36));
  EXPECT_EQ(first->findChild<QLabel*>()->font().pixelSize(), 20);

  timers.advance(500);
  showToast(QStringLiteral("取詞已恢復"));
  QPointer<ToastWindow> second = currentToast();
  ASSERT_NE(second, first);
  // No event loop runs in the test, so objects given to `deleteLater` go only when these events
  // are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);  // ended at once

  // The second stays its full 1.1 seconds, fades for 0.2 and is gone.
  timers.advance(1099);
  EXPECT_FALSE(second->fading());
  timers.advance(1);
  EXPECT_TRUE(second->fading());
  EXPECT_EQ(currentToast(), second);
  timers.advance(200);
  // The toast stops being the current one as soon as the fade ends, before its window is actually
  // deleted.
  EXPECT_EQ(currentToast(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
}

}  // namespace
}  // namespace kivomar
