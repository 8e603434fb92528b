// The popup's drawn lists as assistive tools see them: the side column a list named by its header,
// a row an item named by its word and described by its second line, with its two lines as text,
// the entry shown selected, a press a click on the row; the completions likewise.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include "popup/SearchViews.h"
#include "popup/SideColumn.h"
#include "testing/QtPrinters.h"

namespace kivomar::popup {
namespace {

void press(QAccessibleInterface* item) { item->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }

TEST(PopupAccessible, SideColumnRowsAreItsItems) {
  SideColumn column;
  column.items = {{1, true, "ja", "食べる", "たべる", "to eat"}, {2, false, "ja", "猫", "ねこ", "cat"}, {3, false, "en", "apple", "", "蘋果"}};
  column.total = 40;
  column.currentWord = "猫";
  QList<SideItem> looked;
  column.onLookup = [&](const SideItem& item) { looked.append(item); };
  column.resize(124 + SideColumn::kSplitterReach, 300);
  column.show();
  (void)column.grab();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&column);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), "最近 3 個 · 共 40 個");
  ASSERT_EQ(list->childCount(), 3);
  QAccessibleInterface* cat = list->child(1);
  EXPECT_EQ(cat->text(QAccessible::Name), "猫");
  EXPECT_EQ(cat->text(QAccessible::Description), "ねこ · cat");
  EXPECT_TRUE(cat->state().selected);
  EXPECT_FALSE(list->child(0)->state().selected);
  EXPECT_EQ(cat->textInterface()->text(0, -1), "猫\nねこ · cat");
  EXPECT_EQ(list->child(2)->textInterface()->text(0, -1), "apple\n蘋果");

  // The row under a point, also over its buttons; the header is none.
  const QPoint row = column.mapToGlobal(QPoint(40, qRound(column.geometry().rowTop(1)) + 10));
  EXPECT_EQ(list->childAt(row.x(), row.y()), cat);
  const QPoint pin = column.mapToGlobal(column.geometry().pinRect(2).center().toPoint());
  EXPECT_EQ(list->childAt(pin.x(), pin.y()), list->child(2));
  const QPoint header = column.mapToGlobal(QPoint(40, 5));
  EXPECT_EQ(list->childAt(header.x(), header.y()), nullptr);

  press(list->child(2));
  ASSERT_EQ(looked.size(), 1);
  EXPECT_EQ(looked[0].word, "apple");

  // Fewer words: the rows gone are no more.
  QAccessibleInterface* apple = list->child(2);
  column.items.removeLast();
  EXPECT_EQ(list->childCount(), 2);
  EXPECT_FALSE(apple->isValid());
}

TEST(PopupAccessible, CompletionsAreTheListsItems) {
  SuggestList suggestions;
  std::optional<qsizetype> picked;
  suggestions.onPick = [&](qsizetype i) { picked = i; };
  suggestions.resize(300, 100);
  suggestions.setItems({{"猫舌", "ねこじた"}, {"猫背", ""}}, 1);
  suggestions.show();
  (void)suggestions.grab();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&suggestions);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->childCount(), 2);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), "猫舌");
  EXPECT_EQ(list->child(0)->text(QAccessible::Description), "ねこじた");
  EXPECT_EQ(list->child(0)->textInterface()->text(0, -1), "猫舌\nねこじた");
  EXPECT_TRUE(list->child(1)->state().selected);
  const QPoint second = list->child(1)->rect().center();
  EXPECT_EQ(list->childAt(second.x(), second.y()), list->child(1));
  press(list->child(1));
  EXPECT_EQ(picked, 1);
}

}  // namespace
}  // namespace kivomar::popup
