// The words window's drawn views as assistive tools see them: the rings a list of the words they
// draw (named by the word, described by the reading and first sense, with the lines of the box as
// text, pressed as a click), the word map a list of the centre and its ring words (a word the
// filter leaves out undrawn, the shown word selected), and the map's search results.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QJsonArray>
#include <QJsonObject>

#include <tuple>

#include "map_fixture.h"
#include "testing/QtPrinters.h"
#include "words/RingsView.h"
#include "words/map/MapView.h"
#include "words/map/ResultsView.h"

namespace kivomar::words {
namespace {

void press(QAccessibleInterface* item) { item->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }

TEST(WordsAccessible, RingsWordsAreItsItems) {
  RingsView view;
  view.resize(600, 500);
  QList<QJsonObject> words;
  for (const auto& [word, reading, gloss] : {std::tuple{"勉強", "べんきょう", "study；diligence"}, std::tuple{"猫", "ねこ", "cat"},
                                            std::tuple{"apple", "", "n. 蘋果"}}) {
    words.append({{"id", words.size() + 1}, {"lang", QString(word) == "apple" ? "en" : "ja"}, {"word", word},
                  {"reading", reading}, {"gloss", gloss}, {"count", 1}, {"lastAt", 1741791600}});
  }
  view.setItems(words, [](const QJsonObject& item) { return item["word"].toString(); }, "沒有符合的單字");
  QList<QString> picked;
  view.onPick = [&](const QJsonObject& item) { picked.append(item["word"].toString()); };
  view.show();
  (void)view.grab();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->childCount(), 3);
  QAccessibleInterface* centre = list->child(0);
  EXPECT_EQ(centre->text(QAccessible::Name), "勉強");
  EXPECT_EQ(centre->text(QAccessible::Description), "べんきょう · study");
  EXPECT_TRUE(centre->textInterface()->text(0, -1).startsWith("勉強\n")) << centre->textInterface()->text(0, -1).toStdString();
  EXPECT_EQ(list->child(2)->text(QAccessible::Description), "蘋果");
  // A ring word where it is drawn, and its first character there.
  QAccessibleInterface* cat = list->child(1);
  const QPoint middle = cat->rect().center();
  EXPECT_EQ(list->childAt(middle.x(), middle.y()), cat);
  QAccessibleTextInterface* text = cat->textInterface();
  EXPECT_EQ(text->text(0, 1), "猫");
  EXPECT_EQ(text->offsetAtPoint(text->characterRect(0).center()), 0);
  press(cat);
  EXPECT_EQ(picked, QList<QString>{"猫"});
}

TEST(WordsAccessible, MapWordsAreItsItems) {
  using namespace idea;
  MapView view;
  double now = 0;
  view.clock = [&] { return now; };
  view.resize(900, 700);
  view.setMap(maptest::catMap());
  now = 10;  // settled
  view.filter.why = {"antonym"};  // only the antonyms stay
  view.selected = wordText(maptest::dog(), "id");
  QList<QString> tapped;
  view.onTap = [&](const IdeaWord& word, bool isCenter) { tapped.append(wordText(word, "ja") + (isCenter ? "*" : "")); };
  view.show();
  (void)view.grab();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->childCount(), 1 + view.nodes().size());
  QAccessibleInterface* centre = list->child(0);
  EXPECT_EQ(centre->text(QAccessible::Name), "猫");
  EXPECT_EQ(centre->textInterface()->text(0, 1), "猫");
  const int width = centre->textInterface()->characterRect(0).width();
  // At the window's zoom of 200 % (the same map in a view twice as large) everything is twice as
  // large, and still where it is drawn.
  view.setZoom(2);
  view.resize(1800, 1400);
  (void)view.grab();
  EXPECT_NEAR(centre->textInterface()->characterRect(0).width(), 2 * width, 2);
  int drawn = 0;
  for (int i = 0; i < view.nodes().size(); ++i) {
    const MapNode& node = view.nodes()[i];
    QAccessibleInterface* item = list->child(i + 1);
    SCOPED_TRACE(wordText(node.word, "id").toStdString());
    const bool filtered = view.isFilteredOut(node.word);
    EXPECT_EQ(item->state().invisible, filtered);
    EXPECT_EQ(item->state().selected, wordText(node.word, "id") == *view.selected);
    if (filtered) continue;
    ++drawn;
    const QString name = wordText(node.word, "ja").isEmpty() ? wordText(node.word, "en") : wordText(node.word, "ja");
    EXPECT_EQ(item->text(QAccessible::Name), name);
    // The word where it is drawn: the capsule, and its first character in it.
    QAccessibleTextInterface* text = item->textInterface();
    const QPoint first = text->characterRect(0).center();
    EXPECT_TRUE(item->rect().contains(first));
    EXPECT_EQ(list->childAt(first.x(), first.y()), item);
    EXPECT_EQ(text->offsetAtPoint(first), 0);
  }
  EXPECT_EQ(drawn, 1);  // 鼠
  press(list->child(0));
  const QPoint disc = centre->rect().center();
  EXPECT_EQ(list->childAt(disc.x(), disc.y()), centre);
  EXPECT_EQ(tapped, QList<QString>{"猫*"});
}

TEST(WordsAccessible, MapResultsAreTheListsItems) {
  using namespace idea;
  ResultsView results;
  results.setWords({maptest::kitten(), maptest::dog()}, "ja");
  results.moveActive(1);
  results.moveActive(1);  // the second row chosen from the keyboard
  QString picked;
  results.onPick = [&](const QString& id) { picked = id; };
  results.show();
  (void)results.grab();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&results);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->childCount(), 2);
  QAccessibleInterface* kitten = list->child(0);
  EXPECT_EQ(kitten->text(QAccessible::Name), "子猫");
  EXPECT_EQ(kitten->text(QAccessible::Description), "こねこ · kitten · 小貓");
  EXPECT_EQ(kitten->textInterface()->text(0, -1), "子猫\nこねこ\nkitten\n小貓");
  EXPECT_FALSE(kitten->state().selected);
  EXPECT_TRUE(list->child(1)->state().selected);
  const QPoint second = list->child(1)->rect().center();
  EXPECT_EQ(list->childAt(second.x(), second.y()), list->child(1));
  press(list->child(1));
  EXPECT_EQ(picked, wordText(maptest::dog(), "id"));
}

}  // namespace
}  // namespace kivomar::words
