// What the custom-drawn views give to assistive tools: painted lines found on their ink (through a
// painter that moves and scales them), the accessible text over such lines (offsets in UTF-16
// units, line breaks between lines, a character past U+FFFF, points off the text), a view's items
// as accessible children, the child on top of overlapping ones, and the words window's tab.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "testing/QtPrinters.h"
#include "toolkit/AccessibleItems.h"
#include "toolkit/Fonts.h"
#include "toolkit/PaintedText.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"

namespace kivomar {
namespace {

// Whether a pixel of the white page carries ink.
bool ink(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 160; }

int inkIn(const QImage& image, const QRect& box) {
  int n = 0;
  const QRect r = box.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) n += ink(image, x, y);
  }
  return n;
}

TEST(PaintedText, EachCharacterIsFoundOnItsInk) {
  // 猫, 𠮟 (two UTF-16 units), a and b, drawn through a painter moved and enlarged.
  const QString text = QStringLiteral("猫\U00020B9Fab");
  const QList<std::pair<qsizetype, qsizetype>> characters{{0, 1}, {1, 3}, {3, 4}, {4, 5}};
  QImage page(400, 160, QImage::Format_RGB32);
  page.fill(Qt::white);
  PaintedText painted;
  {
    QPainter painter(&page);
    painter.translate(30, 20);
    painter.scale(1.5, 1.5);
    const QFont font = fonts::japanese(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(10, 40), text);
    painted.add(painter, 7, text, font, QPointF(10, 40));
  }
  ASSERT_EQ(painted.lines().size(), 1);
  const PaintedLine line = painted.linesOf(7).value(0);
  EXPECT_TRUE(painted.linesOf(8).isEmpty());
  EXPECT_DOUBLE_EQ(line.scale, 1.5);
  EXPECT_EQ(line.origin, QPointF(45, 80));

  // No ink outside the line's box; each character's ink inside its own box.
  const QRect box = line.rect().toAlignedRect();
  EXPECT_EQ(inkIn(page, page.rect()), inkIn(page, box.adjusted(-2, -2, 2, 2)));
  for (const auto& [from, to] : characters) {
    SCOPED_TRACE(from);
    const QRectF own = line.rangeRect(from, to);
    EXPECT_GT(inkIn(page, own.adjusted(2, 0, -2, 0).toAlignedRect()), 10);
    EXPECT_EQ(line.indexAt(own.center()), from);
  }
  // Beside, above and below the line: no character.
  EXPECT_EQ(line.indexAt(QPointF(box.right() + 4, box.center().y())), std::nullopt);
  EXPECT_EQ(line.indexAt(QPointF(box.center().x(), box.top() - 4)), std::nullopt);
  EXPECT_EQ(line.indexAt(QPointF(box.center().x(), box.bottom() + 4)), std::nullopt);
}

// Painted lines as an accessible text, the view's corner at `origin` on the screen.
class LinesText : public PaintedTextInterface {
 public:
  QList<PaintedLine> lines;
  QPoint origin;

 protected:
  QList<PaintedLine> paintedLines() const override { return lines; }
  QPoint screenOrigin() const override { return origin; }
};

TEST(PaintedText, AccessibleTextOfLines) {
  LinesText t;
  t.origin = QPoint(200, 100);
  const QFont font = fonts::japanese(20);
  t.lines = {{0, QStringLiteral("猫\U00020B9F"), font, QPointF(10, 30)}, {0, QStringLiteral("cat"), font, QPointF(10, 60)}};
  // 猫 (0), 𠮟 (1, 2), the line break (3), c a t (4 5 6).
  EXPECT_EQ(t.characterCount(), 7);
  EXPECT_EQ(t.text(0, -1), QStringLiteral("猫\U00020B9F\ncat"));
  EXPECT_EQ(t.text(4, 6), "ca");

  const QRect a = t.characterRect(5);
  EXPECT_EQ(a, t.lines[1].rangeRect(1, 2).translated(200, 100).toAlignedRect());
  EXPECT_EQ(t.offsetAtPoint(a.center()), 5);
  // Both halves of 𠮟 are the whole character; a point on it names its first unit.
  EXPECT_EQ(t.characterRect(1), t.characterRect(2));
  EXPECT_EQ(t.offsetAtPoint(t.characterRect(2).center()), 1);
  // The line break: an empty box at the end of the first line.
  EXPECT_LE(t.characterRect(3).width(), 1);
  EXPECT_NEAR(t.characterRect(3).left(), t.characterRect(1).right() + 1, 1);
  EXPECT_LE(t.characterRect(7).width(), 1);  // the end of the text
  EXPECT_EQ(t.characterRect(8), QRect());
  // Off the text and off the view.
  EXPECT_EQ(t.offsetAtPoint(a.center() + QPoint(0, 200)), -1);
  EXPECT_EQ(t.offsetAtPoint(QPoint(5, 5)), -1);

  int start = 0, end = 0;
  EXPECT_EQ(t.textAtOffset(5, QAccessible::LineBoundary, &start, &end), "cat");
  EXPECT_EQ(std::pair(start, end), std::pair(4, 7));
  EXPECT_EQ(t.textAtOffset(3, QAccessible::LineBoundary, &start, &end), QStringLiteral("猫\U00020B9F"));
  EXPECT_EQ(std::pair(start, end), std::pair(0, 3));
  EXPECT_EQ(t.textAtOffset(9, QAccessible::LineBoundary, &start, &end), "");
  EXPECT_EQ(std::pair(start, end), std::pair(-1, -1));
  EXPECT_EQ(t.selectionCount(), 0);
}

// A view of items given by the test.
class ItemsOf : public AccessibleItemsView {
 public:
  explicit ItemsOf(QWidget* view) : AccessibleItemsView(view) {}
  QList<AccessibleItem> items;
  QList<int> pressed;
  int itemCount() const override { return static_cast<int>(items.size()); }
  AccessibleItem item(int index) const override { return items[index]; }
  bool canPress(int index) const override { return index != 1; }
  void press(int index) override { pressed.append(index); }
};

AccessibleItem itemAt(const QString& name, const QRectF& rect, QPointF baseline) {
  AccessibleItem item;
  item.name = name;
  item.description = name + QStringLiteral(" …");
  item.rect = rect;
  item.lines = {{0, name, fonts::japanese(14), baseline}};
  return item;
}

TEST(AccessibleItems, ItemsAreTheViewsChildren) {
  QWidget view;
  view.setGeometry(100, 50, 300, 200);
  auto* button = new QWidget(&view);  // a child widget over the last item's right half
  button->setGeometry(200, 100, 100, 40);
  view.show();
  auto* iface = new ItemsOf(&view);
  iface->items = {itemAt("猫", QRectF(0, 0, 300, 40), QPointF(10, 28)), itemAt("犬", QRectF(0, 40, 300, 40), QPointF(10, 68)),
                  itemAt("鼠", QRectF(0, 100, 300, 40), QPointF(10, 128)), itemAt("虎", QRectF(), QPointF())};

  ASSERT_EQ(iface->childCount(), 5);  // four items and the child widget
  QAccessibleInterface* cat = iface->child(0);
  ASSERT_TRUE(cat);
  EXPECT_EQ(iface->child(0), cat);
  EXPECT_EQ(iface->indexOfChild(cat), 0);
  EXPECT_EQ(iface->indexOfChild(iface->child(4)), 4);
  EXPECT_EQ(iface->child(4)->object(), button);
  EXPECT_EQ(cat->parent(), iface);
  EXPECT_EQ(cat->role(), QAccessible::ListItem);
  EXPECT_EQ(cat->text(QAccessible::Name), "猫");
  EXPECT_EQ(cat->text(QAccessible::Description), "猫 …");
  EXPECT_EQ(cat->rect(), QRect(100, 50, 300, 40));
  EXPECT_FALSE(cat->state().invisible);
  EXPECT_TRUE(iface->child(3)->state().invisible);  // not drawn

  // Hit testing on the screen: the item, the child widget over an item, nothing.
  EXPECT_EQ(iface->childAt(150, 70), cat);
  EXPECT_EQ(iface->childAt(150, 110), iface->child(1));
  EXPECT_EQ(iface->childAt(150, 170), iface->child(2));
  EXPECT_EQ(iface->childAt(350, 170), iface->child(4));
  EXPECT_EQ(iface->childAt(150, 145), nullptr);

  // The item's text where it was drawn.
  QAccessibleTextInterface* text = cat->textInterface();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(0, -1), "猫");
  EXPECT_EQ(text->offsetAtPoint(text->characterRect(0).center()), 0);

  // Pressing: where the view has a press.
  ASSERT_TRUE(cat->actionInterface());
  cat->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(iface->pressed, QList<int>{0});
  EXPECT_EQ(iface->child(1)->actionInterface(), nullptr);

  // Items that went are no longer valid; the view's interface takes its items' with it.
  const QAccessible::Id tiger = QAccessible::uniqueId(iface->child(3));
  iface->items.resize(2);
  EXPECT_FALSE(QAccessible::accessibleInterface(tiger)->isValid());
  EXPECT_EQ(iface->childCount(), 3);
  delete iface;
  EXPECT_EQ(QAccessible::accessibleInterface(tiger), nullptr);
}

TEST(AccessibleItems, TheChildOnTopIsTheOneAtAPoint) {
  ThemedView root;
  root.setGeometry(0, 0, 300, 300);
  auto* under = new QWidget(&root);
  under->setGeometry(0, 0, 200, 200);
  auto* over = new QWidget(&root);  // made later: on top
  over->setGeometry(100, 100, 200, 200);
  root.show();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&root);
  ASSERT_TRUE(iface);
  const QPoint both = root.mapToGlobal(QPoint(150, 150));
  EXPECT_EQ(iface->childAt(both.x(), both.y())->object(), over);
  over->setAttribute(Qt::WA_TransparentForMouseEvents);
  EXPECT_EQ(iface->childAt(both.x(), both.y())->object(), under);
  over->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  over->hide();
  EXPECT_EQ(iface->childAt(both.x(), both.y())->object(), under);
  const QPoint none = root.mapToGlobal(QPoint(250, 50));
  EXPECT_EQ(iface->childAt(none.x(), none.y()), nullptr);
}

TEST(AccessibleItems, WindowTabIsAPageTabWithItsTexts) {
  WindowTab tab(QStringLiteral("✦"), QStringLiteral("突發奇想"), QStringLiteral("一個字的關聯圖"), true);
  int fired = 0;
  tab.handler = [&] { ++fired; };
  tab.resize(tab.sizeHint());
  tab.show();
  (void)tab.grab();  // drawn once
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&tab);
  ASSERT_TRUE(iface);
  EXPECT_EQ(iface->role(), QAccessible::PageTab);
  EXPECT_EQ(iface->text(QAccessible::Name), "突發奇想");
  EXPECT_EQ(iface->text(QAccessible::Description), "一個字的關聯圖");
  EXPECT_FALSE(iface->state().selected);
  tab.setCurrent(true);
  EXPECT_TRUE(iface->state().selected);

  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(0, -1), "突發奇想\n一個字的關聯圖");
  const QRect second = text->characterRect(1);
  EXPECT_TRUE(tab.rect().translated(tab.mapToGlobal(QPoint(0, 0))).contains(second));
  EXPECT_EQ(text->offsetAtPoint(second.center()), 1);
  EXPECT_EQ(text->offsetAtPoint(text->characterRect(6).center()), 6);  // 個, in the note

  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace kivomar
