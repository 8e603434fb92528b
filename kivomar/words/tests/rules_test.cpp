// The widget-free rules of the words window: the rings layout, the history list's keys, order, day
// groups and filters, the time and summary texts, the detail panel's width and the CSV bytes.
// The test environment runs in UTC.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>
#include <numbers>

#include "testing/QtPrinters.h"
#include "words/HistoryCsv.h"
#include "words/HistoryRules.h"
#include "words/ReportBubble.h"
#include "words/RingsGeometry.h"

namespace kivomar::words {
namespace {

QJsonObject word(const QString& lang, const QString& text, const QString& reading, qint64 count, qint64 lastAt) {
  return {{"lang", lang}, {"word", text}, {"reading", reading}, {"count", count}, {"lastAt", lastAt}};
}

QDateTime utc(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc());
}

// ---- Rings

TEST(RingsLayout, SlotsFillRingsOfSixPlusFourPlaces) {
  struct Case {
    qsizetype items;
    int rings;
    RingSlot last;
  } cases[] = {
      {2, 1, {0, 0, 6}},    {7, 1, {0, 5, 6}},     {8, 2, {1, 0, 10}},   {49, 4, {3, 17, 18}},
      {50, 5, {4, 0, 22}},  {161, 8, {7, 33, 34}}, {162, 9, {8, 0, 38}},
  };
  EXPECT_TRUE(ringSlots(0).isEmpty());
  EXPECT_TRUE(ringSlots(1).isEmpty());
  EXPECT_EQ(ringCountOf(ringSlots(1)), 0);
  for (const Case& c : cases) {
    const QList<RingSlot> places = ringSlots(c.items);
    ASSERT_EQ(places.size(), c.items - 1) << c.items;
    EXPECT_EQ(ringCountOf(places), c.rings) << c.items;
    EXPECT_EQ(places.last(), c.last) << c.items;
  }
  // 20,000 words still make rings whose places add up.
  const QList<RingSlot> many = ringSlots(20000);
  EXPECT_EQ(many.size(), 19999);
  EXPECT_EQ(many.last().capacity, 6 + 4 * many.last().ring);
}

TEST(RingsLayout, GapRadiiAnglesAndBoxes) {
  EXPECT_NEAR(ringGap(0), 47 / 3.6, 1e-9);  // one word: the centre disc alone
  EXPECT_NEAR(ringGap(3), 47 / 3.6, 1e-9);
  EXPECT_NEAR(ringGap(4), 10.217, 1e-3);
  EXPECT_NEAR(ringGap(5), 8.393, 1e-3);
  EXPECT_NEAR(ringGap(9), 4.896, 1e-3);
  EXPECT_EQ(centreDisc(ringGap(1)), 28);  // min(2.15 × 13.06, 28)
  EXPECT_NEAR(centreDisc(ringGap(9)), 2.15 * 47 / 9.6, 1e-9);
  // The rings stand evenly from the innermost to the outermost; a single ring at the outermost.
  EXPECT_EQ(ringRadii(0, 1, {50, 40}, {300, 200}), QSizeF(300, 200));
  EXPECT_EQ(ringRadii(0, 3, {50, 40}, {300, 200}), QSizeF(50, 40));
  EXPECT_EQ(ringRadii(1, 3, {50, 40}, {300, 200}), QSizeF(175, 120));
  EXPECT_EQ(ringRadii(2, 3, {50, 40}, {300, 200}), QSizeF(300, 200));

  EXPECT_NEAR(slotAngle({0, 0, 6}), -std::numbers::pi / 2, 1e-12);  // even rings start at the top
  EXPECT_NEAR(slotAngle({1, 0, 10}), -std::numbers::pi / 2 + std::numbers::pi / 10, 1e-12);  // 18° on
  EXPECT_NEAR(slotAngle({0, 1, 6}), -std::numbers::pi / 2 + std::numbers::pi / 3, 1e-12);    // clockwise
  // On an ellipse: the top place lies its vertical radius up; the quarter turn of a ring of 4
  // (the right) takes the horizontal one.
  const QPointF top = slotOffset({0, 0, 6}, {300, 200});
  EXPECT_NEAR(top.x(), 0, 1e-9);
  EXPECT_NEAR(top.y(), -200, 1e-9);
  const QPointF right = slotOffset({0, 1, 4}, {300, 200});
  EXPECT_NEAR(right.x(), 300, 1e-9);
  EXPECT_NEAR(right.y(), 0, 1e-9);

  // 90 % of the chord to the neighbours, at most 26 units.
  EXPECT_NEAR(slotBoxWidth({0, 0, 6}, 10), 0.9 * 2 * std::sin(std::numbers::pi / 6) * 16, 1e-9);
  EXPECT_EQ(slotBoxWidth({0, 0, 6}, 40), 26);
}

TEST(RingsLayout, ZoomAndPanLimits) {
  EXPECT_EQ(maxRingsZoom(0), 4);
  EXPECT_EQ(maxRingsZoom(3), 4);
  EXPECT_NEAR(maxRingsZoom(5), 5.5, 1e-12);
  EXPECT_NEAR(maxRingsZoom(10), 11, 1e-12);
  // The stage: the view less 10 a side, neither side beyond 3 times the other, times the zoom.
  EXPECT_EQ(ringsStage({400, 300}, 1).size, QSizeF(380, 280));
  EXPECT_EQ(ringsStage({1000, 300}, 1).size, QSizeF(840, 280));
  EXPECT_EQ(ringsStage({1000, 300}, 2).size, QSizeF(1680, 560));
  EXPECT_EQ(ringsStage({2000, 300}, 1).size, QSizeF(840, 280));
  EXPECT_EQ(ringsStage({400, 300}, 1).unit, 2.8);

  const QSizeF size(400, 400);  // a stage of 380 × zoom
  EXPECT_EQ(clampRingsPan({50, -50}, size, 1), QPointF(0, 0));
  EXPECT_EQ(clampRingsPan({1000, -1000}, size, 2), QPointF(380, -380));

  // About an anchor the point under it stays; beyond the limit only the applied part moves it.
  RingsZoom z = zoomRings(1, {0, 0}, 2, {100, 0}, 3, size);
  EXPECT_EQ(z.zoom, 2);
  EXPECT_EQ(z.pan, QPointF(-100, 0));
  z = zoomRings(z.zoom, z.pan, 10, {100, 0}, 3, size);
  EXPECT_EQ(z.zoom, 4);
  EXPECT_EQ(z.pan, QPointF(-300, 0));
  z = zoomRings(z.zoom, z.pan, 1 / 1.4, {}, 3, size);
  EXPECT_NEAR(z.zoom, 4 / 1.4, 1e-12);
  // Back to 1: exactly centred again; never below 1.
  z = zoomRings(z.zoom, z.pan, 0.01, {30, 30}, 3, size);
  EXPECT_EQ(z.zoom, 1);
  EXPECT_EQ(z.pan, QPointF(0, 0));
  // Two steps of the zoom-in button from 1.
  EXPECT_EQ(std::lround(zoomRings(zoomRings(1, {}, 1.4, {}, 3, size).zoom, {}, 1.4, {}, 3, size).zoom * 100), 196);

  EXPECT_EQ(wheelZoomFactor(0, false), 1);
  EXPECT_EQ(wheelZoomFactor(-3, false), 1.2);
  EXPECT_EQ(wheelZoomFactor(3, false), 1 / 1.2);
  EXPECT_NEAR(wheelZoomFactor(-50, true), std::exp(0.5), 1e-12);
}

TEST(RingsLayout, EmWidthAndFirstSense) {
  EXPECT_EQ(emWidth(QString()), 0);
  EXPECT_EQ(emWidth("日本語"), 3);
  EXPECT_NEAR(emWidth("a b"), 0.58 + 0.3 + 0.58, 1e-12);
  EXPECT_NEAR(emWidth("ＡＢ"), 2, 1e-12);        // full-width forms
  EXPECT_NEAR(emWidth("😀"), 0.58, 1e-12);       // one scalar, not two UTF-16 units

  struct Case {
    const char* gloss;
    const char* sense;
  } cases[] = {
      {"to eat；to live on (e.g. a salary)", "to eat"},
      {"n. 蘋果", "蘋果"},
      {"adj. 漂亮；美；美麗", "漂亮"},
      {" \t v.  跑；跑路", "跑"},
      {"teacher, instructor", "teacher"},
      {"V. upper case is no mark", "V. upper…"},
      {"abcdefghi", "abcdefghi"},          // 9 characters stay
      {"abcdefghijkl", "abcdefgh…"},       // 12 become 8 and "…"
      {"\u3000美しい\u3000、きれい", "美しい"},  // ideographic spaces trimmed
      {"first\nsecond", "first"},
      {"；leading separator", ""},
      {"", ""},
      {"𠮷野家𠮷野家𠮷野家𠮷", "𠮷野家𠮷野家𠮷野…"},  // cut by characters, not UTF-16 units
  };
  for (const Case& c : cases) EXPECT_EQ(firstSense(QString::fromUtf8(c.gloss)), QString::fromUtf8(c.sense)) << c.gloss;
}

TEST(RingsLayout, WordBoxMetrics) {
  const qreal unit = 5;
  const qreal base = 11;
  // Up to 4 rings a word shows its gloss, furigana and chips; up to 8 furigana and chips; beyond
  // that only the word.
  const RingWordMetrics four =
      ringWordMetrics(unit, ringGap(4), slotBoxWidth({0, 0, 6}, ringGap(4)), true, 2, true, 3, base);
  EXPECT_TRUE(ringShowsGloss(ringGap(4)));
  EXPECT_TRUE(four.chips);
  EXPECT_EQ(four.border, 1.5);
  EXPECT_NEAR(four.padX, 0.75 * four.font, 1e-12);
  EXPECT_NEAR(four.textInset, 1.5 * four.font, 1e-12);
  EXPECT_FALSE(ringShowsGloss(ringGap(5)));
  EXPECT_TRUE(ringShowsDetails(ringGap(5)));
  EXPECT_TRUE(ringShowsDetails(ringGap(8)));
  EXPECT_FALSE(ringShowsDetails(ringGap(9)));
  const RingWordMetrics nine =
      ringWordMetrics(unit, ringGap(9), slotBoxWidth({8, 0, 38}, ringGap(9)), false, 2, false, 0, base);
  EXPECT_FALSE(nine.chips);
  EXPECT_EQ(nine.border, 1);
  EXPECT_NEAR(nine.padY, 0.15 * nine.font, 1e-12);

  // A longer word gets a smaller font, but no text goes below the base size; a word with furigana
  // stays large enough that its reading, at the base size or more, is smaller than it.
  const qreal gap = ringGap(4);
  const qreal box = slotBoxWidth({3, 0, 18}, gap);
  EXPECT_LT(ringWordMetrics(unit, gap, box, false, 12, false, 0, base).font,
            ringWordMetrics(unit, gap, box, false, 2, false, 0, base).font);
  struct Case {
    qreal unit, base;
    bool furigana;
  } cases[] = {{0.01, 11, false}, {0.01, 11, true}, {1, 11, true}, {3, 11, true}, {8, 11, true}, {3, 16, true}, {8, 22, false}};
  for (const Case& c : cases) {
    const RingWordMetrics m = ringWordMetrics(c.unit, gap, box, c.furigana, 2, true, 2, c.base);
    EXPECT_GE(m.font, c.base) << c.unit << " " << c.base;
    EXPECT_GE(m.glossFont, c.base) << c.unit << " " << c.base;
    EXPECT_GE(m.chipFont, c.base) << c.unit << " " << c.base;
    EXPECT_EQ(m.least, c.furigana ? c.base / kMostRuby : c.base);
    if (!c.furigana) continue;
    EXPECT_GE(m.font * m.rubyFactor, c.base - 1e-9) << c.unit << " " << c.base;
    EXPECT_LE(m.rubyFactor, kMostRuby + 1e-12) << c.unit << " " << c.base;
    EXPECT_GE(m.rubyFactor, 0.5);
  }
  // The centre: bounded by a fifth of the disc, never below what keeps its reading at the base size.
  EXPECT_NEAR(centreFont(5, 28, 0, base), 5 * 0.2 * 28, 1e-9);
  EXPECT_EQ(centreFont(0.001, 28, 4, base), base / kMostRuby);
  // The most rings a stage can hold with one-line words at the base size.
  EXPECT_EQ(mostRings(100, 11), 3);
  EXPECT_EQ(mostRings(450, 11), 16);
  EXPECT_EQ(mostRings(450, 22), 8);
  EXPECT_EQ(mostRings(10, 11), 0);
}

// ---- History list

TEST(HistoryList, RowKeys) {
  EXPECT_EQ(rowKey(word("ja", "食べる", "たべる", 1, 0)), QString("ja") + QChar(0) + "食べる" + QChar(0) + "たべる");
  EXPECT_EQ(rowKey({{"lang", "en"}, {"word", "run"}}), QString("en") + QChar(0) + "run" + QChar(0));
  EXPECT_EQ(rowKey({}), QString(2, QChar(0)));
  // Equal values give equal keys whatever their type; different words differ.
  EXPECT_EQ(rowKey({{"lang", "ja"}, {"word", 12}}), QString("ja") + QChar(0) + "12" + QChar(0));
  EXPECT_NE(rowKey(word("ja", "日", "ひ", 1, 0)), rowKey(word("ja", "日", "にち", 1, 0)));
  EXPECT_NE(rowKey(word("ja", "a", "bc", 1, 0)), rowKey(word("ja", "ab", "c", 1, 0)));
}

TEST(HistoryList, OrderAndDeletedWords) {
  const QJsonObject a = word("ja", "a", "", 3, 100);
  const QJsonObject b = word("ja", "b", "", 5, 50);
  const QJsonObject c = word("ja", "c", "", 3, 200);
  EXPECT_TRUE(listOrder(c, a, false));
  EXPECT_TRUE(listOrder(b, c, true));   // more lookups first
  EXPECT_TRUE(listOrder(c, a, true));   // equal counts: the more recent first
  EXPECT_FALSE(listOrder(a, a, true));
  EXPECT_TRUE(listOrder(a, QJsonObject{}, false));  // a missing time sorts last

  QJsonObject gone = word("en", "Apple", "ˋæpḷ", 4, 150);
  gone["gloss"] = "n. 蘋果";
  gone["folders"] = QJsonArray{7};
  gone["deleted"] = true;
  struct Case {
    const char* what;
    HistoryFilter filter;
    bool matches;
  } cases[] = {
      {"no filter", {}, true},
      {"its folder", {.folder = 7}, true},
      {"another folder", {.folder = 8}, false},
      {"its language", {.lang = "en"}, true},
      {"another language", {.lang = "ja"}, false},
      {"query in the word, any case", {.query = "  aPP "}, true},
      {"query in the gloss", {.query = "蘋"}, true},
      {"query that misses", {.query = "pear"}, false},
      {"spaces only", {.query = "   "}, true},
  };
  for (const Case& cse : cases) EXPECT_EQ(deletedWordMatches(gone, cse.filter), cse.matches) << cse.what;
  EXPECT_FALSE(deletedWordMatches({{"word", "x"}}, {.lang = "ja"})) << "a missing language fails a language filter";

  // Merged where the engine would list it; the engine's words first among equals.
  QJsonObject tie = word("ja", "tie", "", 4, 150);
  const QList<QJsonObject> merged = mergeDeletedWords({c, tie, a}, {gone}, {});
  ASSERT_EQ(merged.size(), 4);
  EXPECT_EQ(merged[0], c);
  EXPECT_EQ(merged[1], tie);
  EXPECT_EQ(merged[2], gone);
  EXPECT_EQ(merged[3], a);
  const QList<QJsonObject> byCount = mergeDeletedWords({b, c, a}, {gone}, {.byCount = true});
  EXPECT_EQ(byCount.indexOf(gone), 1);
  // Nothing merged: the engine's order stays as it came.
  EXPECT_EQ(mergeDeletedWords({a, c}, {gone}, {.lang = "ja"}), (QList<QJsonObject>{a, c}));

  // The rings leave deleted words out and put the newest first.
  EXPECT_EQ(ringsWords({a, gone, c, b}), (QList<QJsonObject>{c, a, b}));
}

TEST(HistoryList, DayTitles) {
  const QDateTime now = utc(2025, 3, 12, 15, 0);  // a Wednesday
  struct Case {
    QDateTime at;
    const char* title;
  } cases[] = {
      {utc(2025, 3, 12, 0, 0, 30), "今天"},
      {utc(2025, 3, 11, 23, 59), "昨天"},
      {utc(2025, 3, 10, 8, 0), "3 月 10 日（一）"},
      {utc(2025, 3, 5, 8, 0), "3 月 5 日（三）"},
      {utc(2025, 3, 9, 8, 0), "3 月 9 日（日）"},
      {utc(2024, 12, 31, 8, 0), "2024 年 12 月 31 日（二）"},
      {utc(2025, 3, 13, 8, 0), "3 月 13 日（四）"},  // the future is a date too
      {utc(1970, 1, 1, 0, 0), "1970 年 1 月 1 日（四）"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dayLabel(c.at.toSecsSinceEpoch(), now), QString::fromUtf8(c.title)) << c.title;
  }
}

TEST(HistoryList, RowsInDayGroups) {
  const QDateTime now = utc(2025, 3, 12);
  const qint64 today = utc(2025, 3, 12, 9).toSecsSinceEpoch();
  const qint64 yesterday = utc(2025, 3, 11, 9).toSecsSinceEpoch();
  const QList<QJsonObject> items{word("ja", "a", "", 1, today), word("ja", "b", "", 1, today - 60),
                                 word("ja", "c", "", 1, yesterday), QJsonObject{{"word", "d"}}};
  auto describe = [](const QList<HistoryRow>& rows) {
    QStringList out;
    for (const HistoryRow& r : rows) out << (r.isDay() ? "[" + r.day + "]" : r.item.value("word").toString());
    return out.join(' ');
  };
  EXPECT_EQ(describe(buildRows(items, false, now)), "[今天] a b [昨天] c [1970 年 1 月 1 日（四）] d");
  EXPECT_EQ(describe(buildRows(items, true, now)), "a b c d");
  EXPECT_TRUE(buildRows({}, false, now).isEmpty());
}

TEST(HistoryList, TextsOfTheList) {
  EXPECT_EQ(summaryNote(0, 12), "");
  EXPECT_EQ(summaryNote(1234, 5678), "1,234 個單字 · 共查詢 5,678 次");

  EXPECT_EQ(groupedNumber(1234567), "1,234,567");

  struct Case {
    HistoryFilter filter;
    const char* title;
    const char* rings;
  } cases[] = {
      {{}, "還沒有查詢紀錄", "還沒有查詢紀錄。在任何地方把滑鼠移到文字上、輕按 Shift 查字，查過的單字就會出現在這裡。"},
      {{.folder = 3}, "這個資料夾還沒有單字", "這個資料夾還沒有單字。回到「全部單字」，按單字右邊的 📁 就能把它放進來。"},
      {{.query = " ", .folder = 3}, "沒有符合的單字", "沒有符合的單字"},
      {{.lang = "kanji"}, "沒有符合的單字", "沒有符合的單字"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(emptyListTexts(c.filter).title, QString::fromUtf8(c.title));
    EXPECT_EQ(ringsEmptyText(c.filter), QString::fromUtf8(c.rings));
  }
  EXPECT_EQ(emptyListTexts({}).body, "在任何地方把滑鼠移到文字上、輕按 Shift 查字，查過的單字就會出現在這裡。");

  const QDateTime now = utc(2025, 3, 12, 15);
  const qint64 lastWeek = utc(2025, 3, 7, 9, 5).toSecsSinceEpoch();
  EXPECT_EQ(rowTimeText(lastWeek, true, now), "3/7 09:05");
  EXPECT_EQ(rowTimeText(lastWeek, false, now), "09:05");
  EXPECT_EQ(rowTimeText(utc(2025, 3, 12, 1, 2).toSecsSinceEpoch(), true, now), "01:02");
  EXPECT_EQ(dateTimeText(lastWeek), "2025-03-07 09:05");

  const QList<QJsonObject> folders{{{"id", 1}, {"name", "生字"}}, {{"id", 2}, {"name", "多益"}}};
  QJsonObject item = word("ja", "猫", "ねこ", 1, lastWeek);
  EXPECT_EQ(folderButtonToolTip(item, folders), "放進資料夾");
  item["folders"] = QJsonArray{2, 1, 9};
  EXPECT_EQ(folderButtonToolTip(item, folders), "在資料夾：多益、生字、\n按一下更改");
  item["firstAt"] = utc(2025, 1, 2, 3, 4).toSecsSinceEpoch();
  EXPECT_EQ(rowToolTip(item), "第一次 2025-01-02 03:04\n最近 2025-03-07 09:05");
  item["context"] = "猫が好き";
  EXPECT_EQ(rowToolTip(item), "第一次 2025-01-02 03:04\n最近 2025-03-07 09:05\n出處：猫が好き");
}

TEST(HistoryList, ReadingValues) {
  EXPECT_EQ(integerOf(QJsonValue(3.9)), 3);
  EXPECT_EQ(integerOf(QJsonValue("3"), 1), 1);
  EXPECT_EQ(integerOf(QJsonValue(), 1), 1);
  EXPECT_EQ(integerOf(QJsonValue(1e300), 7), 7);
  EXPECT_EQ(plainTextOf(QJsonValue(2.5)), "2.5");
  EXPECT_EQ(plainTextOf(QJsonValue(true)), "true");
  EXPECT_EQ(plainTextOf(QJsonValue(QJsonArray{1, "a"})), "[1,\"a\"]");
  EXPECT_EQ(objectsOf(QJsonArray{1, QJsonObject{{"a", 1}}, "x"}).size(), 1);
}


// Beyond the engine's 5,000 words the summary and the rings say that older words are left out.
TEST(HistoryRules, AHistoryLongerThanTheListSaysSo) {
  const HistoryFilter none;
  HistoryFilter query;
  query.query = "a";
  EXPECT_EQ(wordsLeftOut(4999, 4999, none), std::nullopt);
  EXPECT_EQ(wordsLeftOut(5000, 5000, none), std::nullopt);
  EXPECT_EQ(wordsLeftOut(5000, 6048, none), 1048);
  EXPECT_EQ(wordsLeftOut(5000, 6048, query), -1);
  EXPECT_EQ(wordsLeftOut(12, 6048, query), std::nullopt);
  EXPECT_EQ(summaryNote(6048, 9000, 1048), "6,048 個單字 · 共查詢 9,000 次 · 只列出最近的 5,000 個");
  EXPECT_EQ(summaryNote(6048, 9000, 1048, true), "6,048 個單字 · 共查詢 9,000 次 · 只列出查詢次數最多的 5,000 個");
  EXPECT_EQ(ringsCountText(5000, 1048), "共 5,000 個字（另有 1,048 個較早的字沒有畫出）");
  EXPECT_EQ(ringsCountText(5000, -1), "共 5,000 個字（較早的字沒有畫出）");
  EXPECT_EQ(ringsCountText(40, std::nullopt), "共 40 個字");
}

TEST(DetailPanel, Widths) {
  struct Case {
    qreal window, reserved, stored, width;
  } cases[] = {
      {1100, 600, 0, 440},   // 0.4 × 1100 = 440, the upper bound
      {800, 320, 0, 320},    // 0.4 × 800
      {600, 320, 0, 280},    // 300 would leave less than the reserved width
      {1100, 900, 0, 260},   // never below 260
      {1100, 600, 1000, 500},  // a stored width is limited by the window…
      {1100, 600, 350, 350},   // …and taken when it fits
      {1100, 600, 100, 260},
      // The word map keeps 320 for the map.
      {1100, 320, 0, 440},
      {640, 320, 0, 300},
      {1100, 320, 900, 780},
      {1100, 320, -5, 440},  // a negative stored width counts as none
      {560, 320, 400, 260},  // narrower than 580: 260 whatever was stored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detailPanelWidth(c.window, c.reserved, c.stored), c.width) << c.window << " " << c.reserved << " " << c.stored;
  }
  // Without a stored width the panel is as wide as its entry needs, within the same bounds.
  struct Entry {
    qreal window, reserved, stored, entry, width;
  } entries[] = {
      {1016, 320, 0, 294.4, 295},  // a three-line entry on a 1024 × 600 screen
      {1016, 320, 0, 180, 260},    // never below 260
      {1016, 320, 0, 900, 406.4},  // lines that wrap take the whole default width
      {1100, 600, 0, 470, 440},
      {1100, 600, 350, 200, 350},  // the user's width wins
      {600, 320, 0, 290, 280},     // the list keeps its reserve
      {1100, 600, 0, 0, 440},      // not measured: the default
  };
  for (const Entry& e : entries) {
    EXPECT_DOUBLE_EQ(detailPanelWidth(e.window, e.reserved, e.stored, e.entry), e.width) << e.window << " " << e.stored << " " << e.entry;
  }
  EXPECT_EQ(draggedPanelWidth(0, 1100, 1100, 600), 500);     // far left: the window less the reserve
  EXPECT_EQ(draggedPanelWidth(1090, 1100, 1100, 600), 260);  // far right: 260
  EXPECT_EQ(draggedPanelWidth(700, 1100, 1100, 600), 400);
}

// A window too narrow for the panel of 260 beside a list of one-line rows (a large zoom on a small
// screen) narrows the panel to leave the list those rows, down to 150; the default, the user's
// width and the splitter keep to that least.
TEST(DetailPanel, TheWordsFirstInANarrowWindow) {
  struct Case {
    qreal window, listLine, least;
  } cases[] = {
      {1100, 358, 260},  // room for both
      {618, 358, 260},
      {508, 358, 150},   // 200 % on a 1024 × 600 screen: what the list leaves
      {540, 358, 182},
      {400, 358, 150},   // never below 150
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(leastPanelWidth(c.window, c.listLine), c.least) << c.window;
  }
  EXPECT_DOUBLE_EQ(detailPanelWidth(508, 358, 0, 0, 150), 150);
  EXPECT_DOUBLE_EQ(detailPanelWidth(508, 358, 400, 0, 150), 150);  // a stored width too
  EXPECT_DOUBLE_EQ(detailPanelWidth(540, 358, 0, 120, 182), 182);  // a short entry: the least
  EXPECT_DOUBLE_EQ(draggedPanelWidth(500, 508, 508, 358, 150), 150);  // far right
  EXPECT_DOUBLE_EQ(draggedPanelWidth(0, 508, 508, 358, 150), 150);    // far left: the list keeps its rows
}

// The header's folded controls name the filters chosen among them.
TEST(HistoryHeader, FoldedControlsTitle) {
  EXPECT_EQ(foldedControlsTitle("", false, false), "更多 ▾");
  EXPECT_EQ(foldedControlsTitle("日文", false, false), "日文 ▾");
  EXPECT_EQ(foldedControlsTitle("", true, false), "查詢次數 ▾");
  EXPECT_EQ(foldedControlsTitle("漢字", true, false), "漢字 · 查詢次數 ▾");
  EXPECT_EQ(foldedControlsTitle("漢字", true, true), "收起 ▴");
}

// A report goes under the control that made it (over it at the area's bottom), on the control's
// side of the area, and never out of the area.
TEST(ReportPlace, BesideItsAnchorInsideTheArea) {
  const QRect area(0, 0, 400, 300);
  struct Case {
    const char* name;
    QRect anchor;
    QSize size;
    QRect place;
  } cases[] = {
      {"under, left edges together", QRect(10, 10, 50, 20), QSize(100, 40), QRect(10, 36, 100, 40)},
      {"right half: right edges together", QRect(300, 10, 60, 20), QSize(100, 40), QRect(260, 36, 100, 40)},
      {"moved in from the right", QRect(150, 10, 40, 20), QSize(300, 40), QRect(100, 36, 300, 40)},
      {"over, at the bottom", QRect(10, 270, 50, 20), QSize(100, 40), QRect(10, 224, 100, 40)},
      {"no room over or under: at the bottom", QRect(10, 120, 50, 60), QSize(100, 150), QRect(10, 150, 100, 150)},
      {"larger than the area", QRect(10, 10, 50, 20), QSize(500, 400), QRect(0, 0, 400, 300)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportPlace(c.anchor, c.size, area, 6), c.place) << c.name;
  }
}

// ---- CSV

TEST(HistoryCsv, Bytes) {
  QJsonObject first = word("ja", "食べる", "たべる", 2, utc(2025, 3, 7, 9, 5).toSecsSinceEpoch());
  first["gloss"] = "to eat; \"lit.\" consume";
  first["firstAt"] = utc(2025, 1, 2, 3, 4).toSecsSinceEpoch();
  first["examples"] = QJsonArray{QJsonObject{{"text", "ご飯を食べる"}, {"translation", "eat rice"}},
                                 QJsonObject{{"translation", "second"}}};
  first["level"] = "N5";
  first["folders"] = QJsonArray{1, 2};
  first["context"] = "=HYPERLINK(\"http://x\")";
  QJsonObject second{{"word", "-1+2"}, {"lang", "kanji"}, {"gloss", "@cmd"}, {"reading", "\tx"}, {"level", QJsonValue()}};
  // An English word's examples come without translations: an empty cell, not a bare line break.
  QJsonObject third{{"word", "run"}, {"lang", "en"}, {"count", 1},
                    {"examples", QJsonArray{QJsonObject{{"text", "I run."}, {"translation", ""}}, QJsonObject{{"text", "Run!"}}}}};
  const QList<QJsonObject> folders{{{"id", 1}, {"name", "生字"}}, {{"id", 2}, {"name", "多益"}}};

  const QByteArray csv = historyCsv({first, second, third}, folders);
  const QByteArray expected =
      "\xEF\xBB\xBF"
      "\"單字\",\"讀音\",\"意思\",\"例句\",\"例句翻譯\",\"語言\",\"難度\",\"次數\",\"第一次查詢\",\"最近查詢\",\"出處\",\"資料夾\"\r\n"
      "\"食べる\",\"たべる\",\"to eat; \"\"lit.\"\" consume\",\"ご飯を食べる\n\",\"eat rice\nsecond\",\"日文\",\"N5\",\"2\","
      "\"2025-01-02 03:04\",\"2025-03-07 09:05\",\"'=HYPERLINK(\"\"http://x\"\")\",\"生字、多益\"\r\n"
      "\"'-1+2\",\"'\tx\",\"'@cmd\",\"\",\"\",\"漢字\",\"\",\"0\",\"1970-01-01 00:00\",\"1970-01-01 00:00\",\"\",\"\"\r\n"
      "\"run\",\"\",\"\",\"I run.\nRun!\",\"\",\"英文\",\"\",\"1\",\"1970-01-01 00:00\",\"1970-01-01 00:00\",\"\",\"\"\r\n";
  EXPECT_EQ(QString::fromUtf8(csv), QString::fromUtf8(expected));
  EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(csv.endsWith("\r\n"));

  struct Guard {
    const char* in;
    const char* out;
  } guards[] = {{"=1", "\"'=1\""}, {"+1", "\"'+1\""}, {"-1", "\"'-1\""}, {"@a", "\"'@a\""},
                {"\ta", "\"'\ta\""}, {"\ra", "\"'\ra\""}, {"a=1", "\"a=1\""}, {"", "\"\""}, {" =1", "\" =1\""}};
  for (const Guard& g : guards) EXPECT_EQ(csvField(QString::fromUtf8(g.in)), QString::fromUtf8(g.out)) << g.in;

  // An empty history is still a header line.
  EXPECT_EQ(historyCsv({}, {}).count("\r\n"), 1);
  EXPECT_EQ(exportFileName(std::nullopt), "Kivomar-history.csv");
  EXPECT_EQ(exportFileName(QString("多益")), "Kivomar-多益.csv");
  EXPECT_EQ(exportFileName(QString("a/../b")), "Kivomar-a-..-b.csv");
}

}  // namespace
}  // namespace kivomar::words
