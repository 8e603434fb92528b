// The history list's columns at every width the words window allows, at zoom 70 % to 200 %: the
// meaning keeps at least seven characters, no part of a row covers another (word, reading, badge,
// meaning, count, time, buttons) and every part stays inside its row.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QJsonObject>

#include <optional>

#include "words/HistoryList.h"
#include "words/HistoryRules.h"

namespace kivomar::words {
namespace {

QJsonObject longWord() {
  return {{"id", 1},           {"lang", "ja"},   {"word", "一期一会の精神"}, {"reading", "いちごいちえのせいしん"},
          {"gloss", "一生只有一次的相遇；珍惜每一次的緣分"}, {"level", "N1"}, {"count", 12},
          {"lastAt", 1700000000}, {"firstAt", 1690000000}};
}

QJsonObject shortWord() {
  return {{"id", 2}, {"lang", "en"}, {"word", "go"}, {"reading", "ɡoʊ"}, {"gloss", "去"}, {"count", 1}, {"lastAt", 1700000000}};
}

TEST(HistoryListColumns, TheMeaningStaysReadableAtEveryWidth) {
  HistoryListView list;
  QJsonObject deleted = shortWord();
  deleted["id"] = 3;
  deleted["deleted"] = true;
  const QList<QJsonObject> items{longWord(), shortWord(), deleted};
  int checked = 0;
  for (const qreal zoom : {0.7, 1.0, 1.4, 2.0}) {
    HistoryListLook look;
    look.theme = themeNamed("dark");
    look.zoom = zoom;
    look.byCount = true;  // the longer time texts ("11/14 22:13")
    QList<HistoryRow> rows;
    for (const QJsonObject& item : items) rows << HistoryRow::itemRow(item);
    list.setContents(rows, look);
    // The list beside an open detail panel in the narrowest window (640 points less the panel's
    // 300) up to a wide one.
    for (int points = 340; points <= 1200; points += 10) {
      const int width = static_cast<int>(std::lround(points * zoom));
      const RowWidths w = list.rowWidths(width);
      std::optional<HistoryListView::ItemGeometry> first;
      for (const QJsonObject& item : items) {
        const QRect row(0, 0, width, list.itemRowHeight(width));
        const HistoryListView::ItemGeometry g = list.itemGeometry(item, row);
        SCOPED_TRACE(QString("zoom %1, %2 points, %3").arg(zoom).arg(points).arg(item["word"].toString()).toStdString());
        EXPECT_GE(g.gloss.width(), w.glossLeast);
        QList<QRect> parts;
        for (const QRect& r : {g.word, g.reading, g.badge, g.gloss, g.count, g.time, g.folderButton, g.deleteButton}) {
          if (r.isNull() || r.isEmpty()) continue;
          EXPECT_TRUE(row.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "×" << r.height();
          for (const QRect& other : parts) EXPECT_FALSE(other.intersects(r));
          parts << r;
        }
        EXPECT_GT(g.word.width(), 0);
        EXPECT_FALSE(g.count.isEmpty());
        // One set of columns for every row: the meaning, the count and the time start at the same
        // x on each, and every row shows its time or none does.
        if (!first) first = g;
        EXPECT_EQ(g.gloss.left(), first->gloss.left());
        EXPECT_EQ(g.gloss.width(), first->gloss.width());
        EXPECT_EQ(g.count.left(), first->count.left());
        EXPECT_EQ(g.time.isEmpty(), first->time.isEmpty());
        if (!g.time.isEmpty()) {
          EXPECT_EQ(g.time.left(), first->time.left());
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 4 * 87 * 3);
}

// Wide rows keep the fixed columns: the head 230 points, the count and time 110.
TEST(HistoryListColumns, WideRowsKeepTheirColumns) {
  RowWidths w;
  w.available = 900;
  w.buttons = 90;
  w.gap = 14;
  w.timeGap = 8;
  w.head = 150;
  w.count = 20;
  w.time = 40;
  w.glossLeast = 91;
  w.headColumn = 230;
  w.countColumn = 110;
  w.headLeast = 72;
  RowColumns c = rowColumns(w);
  EXPECT_EQ(c.head, 230);
  EXPECT_EQ(c.gloss, 900 - 90 - 230 - 110 - 42);
  EXPECT_FALSE(c.twoLines);
  // Narrower: the head takes what it needs, then the time goes, then the head gives way.
  w.available = 470;
  c = rowColumns(w);
  EXPECT_EQ(c.head, 150);
  EXPECT_GT(c.time, 0);
  EXPECT_GE(c.gloss, 91);
  w.available = 380;
  c = rowColumns(w);
  EXPECT_EQ(c.time, 0);
  EXPECT_GE(c.gloss, 91);
  EXPECT_LT(c.head, 150);
  // Too narrow for one line: the meaning under the head.
  w.available = 300;
  c = rowColumns(w);
  EXPECT_TRUE(c.twoLines);
  EXPECT_EQ(c.gloss, 300 - 90 - 14);
}

}  // namespace
}  // namespace kivomar::words
