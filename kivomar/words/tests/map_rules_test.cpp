// The word map's rules tables: reading words, the filter test, relation texts, the detail panel's
// width rule, the 300-map cache, the trail with its back and mode buttons, the legend and the
// results list's arithmetic.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "testing/QtPrinters.h"
#include "toolkit/Contrast.h"
#include "words/map/IdeaNavigation.h"
#include "words/map/LegendModel.h"
#include "words/map/ResultsRules.h"

namespace kivomar::words::idea {
namespace {

TEST(IdeaWords, KeysKindsLabelsAndLevels) {
  const IdeaWord w{{"id", "ja:猫:ねこ"}, {"ja", "猫"}, {"pos", "noun"}, {"jlpt", "N4"}, {"cefr", QJsonValue()},
                   {"why", 3}, {"reading", QJsonArray{"x"}}};
  EXPECT_EQ(wordText(w, "ja"), "猫");
  EXPECT_EQ(wordText(w, "reading"), "");  // not a text
  EXPECT_EQ(wordText(w, "zh"), "");       // missing
  EXPECT_EQ(kindOf(w), "related");       // "why" not a text
  EXPECT_EQ(levelOf(w, "ja"), "N4");
  EXPECT_EQ(levelOf(w, "en"), std::nullopt);  // null
  EXPECT_EQ(kindOf({{"why", "kanji"}}), "char");
  EXPECT_EQ(kindOf({{"why", "zh"}}), "char");
  EXPECT_EQ(kindOf({{"why", "hub"}}), "hub");

  struct {
    const char* pos;
    const char* shortLabel;
    const char* longLabel;
  } labels[] = {{"noun", "名", "名詞"}, {"verb", "動", "動詞"}, {"adj", "形", "形容詞"}, {"adv", "副", "副詞"},
                {"phrase", "片", "片語"}, {"conj", "conj", "conj"}, {"", "", ""}};
  for (const auto& l : labels) {
    EXPECT_EQ(posLabel(l.pos).shortLabel, QString::fromUtf8(l.shortLabel));
    EXPECT_EQ(posLabel(l.pos).longLabel, QString::fromUtf8(l.longLabel));
  }

  // The table's colours, moved where they would not stand out on the theme (Contrast.h): the green
  // does on forest's surfaces.
  EXPECT_EQ(kindColor("synonym", themeNamed("forest")), QColor(63, 163, 77));
  const Theme dark = themeNamed("dark");
  EXPECT_EQ(kindColor("synonym", dark), visibleOn(QColor(63, 163, 77), dark));
  EXPECT_EQ(kindColor("antonym", dark), visibleOn(QColor(217, 83, 79), dark));
  EXPECT_EQ(kindColor("hub", dark), visibleOn(QColor(154, 111, 216), dark));
  EXPECT_EQ(kindColor("related", dark), dark.accent);
  EXPECT_EQ(kindColor("kanji", dark), dark.fgDim);
  EXPECT_EQ(kindColor("whatever", dark), dark.fgDim);
  EXPECT_EQ(mixColor(QColor(255, 0, 0), QColor(0, 0, 255), 0.25), QColor::fromRgbF(0.25F, 0, 0.75F));
}

TEST(IdeaWords, FilterTest) {
  const IdeaWord noun{{"id", "a"}, {"why", "synonym"}, {"pos", "noun"}, {"jlpt", "N3"}, {"cefr", "B1"}};
  const IdeaWord kanji{{"id", "b"}, {"why", "kanji"}, {"pos", "verb"}};
  const IdeaWord bare{{"id", "c"}};
  const QSet<QString> seen{"a"};
  struct Case {
    IdeaFilter filter;
    QString lang;
    bool noun, kanji, bare;
  } cases[] = {
      {{}, "ja", false, false, false},
      {{{"synonym"}, false, {}, {}}, "ja", false, true, true},
      {{{"char"}, false, {}, {}}, "ja", true, false, true},
      {{{"related"}, false, {}, {}}, "ja", true, true, false},  // no "why" counts as related
      {{{}, true, {}, {}}, "ja", false, true, true},           // only seen words
      {{{}, false, {"名"}, {}}, "ja", false, true, true},
      {{{}, false, {}, {"N3"}}, "ja", false, true, true},
      {{{}, false, {}, {"N3"}}, "en", true, true, true},  // English mode reads "cefr"
      {{{}, false, {}, {"B1"}}, "en", false, true, true},
      {{{"synonym", "char"}, false, {"動"}, {}}, "ja", true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isFilteredOut(noun, c.filter, seen, c.lang), c.noun);
    EXPECT_EQ(isFilteredOut(kanji, c.filter, seen, c.lang), c.kanji);
    EXPECT_EQ(isFilteredOut(bare, c.filter, seen, c.lang), c.bare);
  }
}

TEST(IdeaWords, RelationTexts) {
  struct {
    QJsonObject word;
    const char* lang;
    const char* text;
  } cases[] = {
      {{{"why", "hub"}, {"via", "挨拶"}}, "ja", "同樣和「挨拶」有關"},
      {{{"why", "kanji"}, {"via", "猫"}}, "ja", "共用漢字「猫」"},
      {{{"why", "kanji"}, {"via", "猫"}}, "en", "日文詞共用漢字「猫」"},
      {{{"why", "zh"}, {"via", "貓"}}, "ja", "中文共用「貓」"},
      {{{"why", "synonym"}}, "ja", "同義"},
      {{{"why", "antonym"}}, "en", "反義"},
      {{{"why", "related"}}, "ja", "關聯"},
      {{}, "ja", "關聯"},
      {{{"why", "hub"}}, "ja", "同樣和「」有關"},  // no via
  };
  for (const auto& c : cases) EXPECT_EQ(relationText(c.word, c.lang), QString::fromUtf8(c.text));
}

TEST(IdeaNavigation, CacheKeepsThreeHundredMapsFirstInFirstOut) {
  MapCache cache;
  for (int i = 0; i < 300; ++i) cache.insert(MapCache::key("ja", QString::number(i)), {{"n", i}});
  EXPECT_EQ(cache.size(), 300);
  EXPECT_EQ(cache.order().first(), "ja:0");
  // The 301st evicts the first.
  cache.insert("ja:300", {{"n", 300}});
  EXPECT_EQ(cache.size(), 300);
  EXPECT_FALSE(cache.contains("ja:0"));
  EXPECT_EQ(cache.order().first(), "ja:1");
  // Fetched again, it goes to the end and pushes the next oldest out.
  cache.insert("ja:0", {{"n", 0}});
  EXPECT_EQ(cache.order().last(), "ja:0");
  EXPECT_FALSE(cache.contains("ja:1"));
  // Storing a key it holds replaces the map in place.
  cache.insert("ja:5", {{"n", 55}});
  EXPECT_EQ(cache.size(), 300);
  EXPECT_EQ(cache.find("ja:5")->value("n").toInt(), 55);
  EXPECT_EQ(cache.order().indexOf("ja:5"), 3);
  EXPECT_EQ(cache.find("en:5"), nullptr);  // per language
}

TEST(IdeaNavigation, TrailBackAndModeButtons) {
  IdeaTrail trail;
  MapCache cache;
  EXPECT_EQ(backButtonTitle(trail, cache, "ja"), "← 查詢歷史");
  EXPECT_EQ(backButtonToolTip(trail), "回到查過的單字 (Backspace)");
  EXPECT_FALSE(trail.back());

  EXPECT_TRUE(trail.push("a"));
  EXPECT_FALSE(trail.push("a"));  // already the last
  EXPECT_TRUE(trail.push("b"));
  EXPECT_TRUE(trail.push("a"));  // may come back later
  EXPECT_EQ(trail.ids(), QStringList({"a", "b", "a"}));
  EXPECT_EQ(backButtonToolTip(trail), "回到上一個中心字 (Backspace)");

  // Labels come from the cache only; "…" for a map never cached; an empty title for a missing key.
  cache.insert("ja:a", {{"center", QJsonObject{{"ja", "猫"}, {"en", "cat"}}}});
  cache.insert("en:a", {{"center", QJsonObject{{"ja", "猫"}}}});
  EXPECT_EQ(trailLabel(cache, "ja", "a"), "猫");
  EXPECT_EQ(trailLabel(cache, "en", "a"), "");
  EXPECT_EQ(trailLabel(cache, "ja", "b"), "…");
  // The previous centre "b" is not cached: the back button names the history though it goes to b.
  EXPECT_EQ(backButtonTitle(trail, cache, "ja"), "← 查詢歷史");
  cache.insert("ja:b", {{"center", QJsonObject{{"ja", "犬"}}}});
  EXPECT_EQ(backButtonTitle(trail, cache, "ja"), "← 犬");
  cache.insert("en:b", {{"center", "not an object"}});
  EXPECT_EQ(backButtonTitle(trail, cache, "en"), "← 查詢歷史");

  EXPECT_TRUE(trail.back());
  EXPECT_EQ(trail.last(), "b");
  trail.push("c");
  trail.push("d");
  trail.cutTo(1);
  EXPECT_EQ(trail.ids(), QStringList({"a", "b"}));
  trail.cutTo(5);  // out of range: nothing
  EXPECT_EQ(trail.size(), 2);

  EXPECT_EQ(modeButtonState("ja", trail),
            (ModeButtonState{"EN", true, "改看英文字的關聯圖（CEFR 級別）", false}));
  EXPECT_EQ(modeButtonState("en", trail), (ModeButtonState{"日", true, "改看日文字的關聯圖（JLPT 級別）", true}));
  trail.push("en:dog");
  EXPECT_EQ(modeButtonState("en", trail), (ModeButtonState{"日", false, "這個英文字沒有對應的日文關聯圖", true}));
  EXPECT_TRUE(modeButtonState("ja", trail).enabled);
}

QJsonObject mapOf(const QList<QJsonObject>& ring0, const QJsonValue& more = QJsonValue()) {
  QJsonArray ring;
  for (const QJsonObject& w : ring0) ring.push_back(w);
  QJsonObject map{{"center", QJsonObject{{"id", "c"}}}, {"rings", QJsonArray{ring}}};
  if (!more.isUndefined()) map.insert("more", more);
  return map;
}

const LegendChip* chipOf(const QList<LegendChip>& chips, const QString& value) {
  for (const LegendChip& c : chips) {
    if (c.value == value) return &c;
  }
  return nullptr;
}

TEST(IdeaLegend, ChipsFollowTheMapAndTheFilter) {
  const QJsonObject map = mapOf({{{"id", "1"}, {"why", "synonym"}, {"pos", "noun"}, {"jlpt", "N5"}},
                                 {{"id", "2"}, {"why", "hub"}, {"pos", "phrase"}, {"cefr", "B2"}}},
                                12);
  IdeaFilter filter;
  LegendContent legend = legendContent(map, "ja", filter);
  // No kanji or Chinese relation: no 同字 chip.
  ASSERT_EQ(legend.relations.size(), 4);
  EXPECT_EQ(legend.relations[0].caption, "同義");
  EXPECT_EQ(legend.relations[0].toolTip, "意思相近\n點一下只顯示這一類，再點一下取消");
  EXPECT_EQ(legend.relations[1].toolTip, "意思相反\n這張圖上沒有這一類的字");
  EXPECT_TRUE(legend.relations[1].dimmed);  // absent
  EXPECT_FALSE(legend.relations[0].dimmed);
  EXPECT_EQ(legend.seen.caption, "點過");
  EXPECT_EQ(legend.seen.toolTip, "在突發奇想裡點過的字會變淡\n點一下只顯示這一類，再點一下取消");
  EXPECT_FALSE(legend.seen.dimmed);
  // A phrase adds 片 to the labels present, for which there is no chip.
  EXPECT_EQ(legendPresence(map, "ja").labels, (QSet<QString>{"名", "片"}));
  ASSERT_EQ(legend.pos.size(), 4);
  EXPECT_TRUE(chipOf(legend.pos, "名")->present);
  EXPECT_FALSE(chipOf(legend.pos, "動")->present);
  EXPECT_EQ(legend.levelTitle, "難度");
  EXPECT_EQ(legend.levelToolTip, "JLPT 級別（日本語能力試驗）：N5 最基礎，N1 最難");
  ASSERT_EQ(legend.levels.size(), 5);
  EXPECT_TRUE(chipOf(legend.levels, "N5")->present);
  EXPECT_FALSE(legend.showReset);
  EXPECT_EQ(legend.hint, "越靠近中心關係越近 · 同類的字排在一起 · 另有 12 個較遠的字");
  // Words without room are counted; the window is blamed only where a larger one would show them.
  EXPECT_EQ(legendContent(map, "ja", filter, 3, true).hint,
            "越靠近中心關係越近 · 同類的字排在一起 · 另有 12 個較遠的字 · 視窗太小，3 個字沒有畫出");
  EXPECT_EQ(legendContent(map, "ja", filter, 1, false).hint,
            "越靠近中心關係越近 · 同類的字排在一起 · 另有 12 個較遠的字 · 1 個字沒有畫出");

  // A chip whose value is absent and not selected ignores presses.
  EXPECT_FALSE(pressLegendChip(filter, *chipOf(legend.pos, "動")));
  EXPECT_FALSE(filter.active());
  // Selecting one kind: the other present chips are dimmed; 全部顯示 appears.
  EXPECT_TRUE(pressLegendChip(filter, legend.relations[0]));
  legend = legendContent(map, "ja", filter);
  EXPECT_TRUE(legend.relations[0].on);
  EXPECT_FALSE(legend.relations[0].dimmed);
  EXPECT_TRUE(legend.relations[3].dimmed);  // hub, present, passed over
  EXPECT_TRUE(legend.relations[1].dimmed);  // antonym, absent
  EXPECT_TRUE(chipOf(legend.pos, "名")->dimmed);
  EXPECT_TRUE(legend.seen.dimmed);
  EXPECT_TRUE(legend.showReset);

  // A selected kind absent from the next map keeps its chip on, not dimmed, and can be switched off.
  const QJsonObject other = mapOf({{{"id", "3"}, {"why", "antonym"}}});
  legend = legendContent(other, "ja", filter);
  EXPECT_TRUE(legend.relations[0].on);
  EXPECT_FALSE(legend.relations[0].present);
  EXPECT_FALSE(legend.relations[0].dimmed);
  EXPECT_EQ(legend.relations[0].toolTip, "意思相近\n這張圖上沒有這一類的字");
  EXPECT_TRUE(pressLegendChip(filter, legend.relations[0]));
  EXPECT_FALSE(filter.active());

  filter.level.insert("N5");
  filter.seen = true;
  resetFilter(filter);
  EXPECT_EQ(filter, IdeaFilter{});
  // "more" of 0 or missing: no suffix.
  EXPECT_EQ(legendContent(mapOf({}, 0), "ja", filter).hint, "越靠近中心關係越近 · 同類的字排在一起");
  EXPECT_EQ(legendContent(mapOf({}), "ja", filter).hint, "越靠近中心關係越近 · 同類的字排在一起");
}

TEST(IdeaLegend, CharKindAndEnglishMode) {
  const QJsonObject withChar = mapOf({{{"id", "1"}, {"why", "zh"}, {"cefr", "B2"}}});
  IdeaFilter filter;
  filter.why.insert("char");
  EXPECT_FALSE(dropAbsentChar(filter, legendPresence(withChar, "en")));
  LegendContent legend = legendContent(withChar, "en", filter);
  ASSERT_EQ(legend.relations.size(), 5);
  EXPECT_EQ(legend.relations[4].caption, "同字");
  EXPECT_EQ(legend.relations[4].toolTip, "對應的日文詞共用一個漢字，或中文共用一個字\n點一下只顯示這一類，再點一下取消");
  EXPECT_EQ(legend.levelToolTip, "CEFR 級別（歐洲語言共同參考架構）：英文字的難易程度，A1 最基礎，C1 最難");
  EXPECT_EQ(legend.levels[0].value, "A1");
  EXPECT_TRUE(chipOf(legend.levels, "B2")->present);
  EXPECT_EQ(legendContent(withChar, "ja", filter).relations[4].toolTip, "共用一個漢字或中文字\n點一下只顯示這一類，再點一下取消");

  // A map without such words drops "char" from an active filter.
  EXPECT_TRUE(dropAbsentChar(filter, legendPresence(mapOf({{{"id", "2"}}}), "en")));
  EXPECT_FALSE(filter.active());
}

TEST(IdeaResults, SizesRowsKeysAndReturn) {
  EXPECT_EQ(resultsListSize(0), QSize(380, 34));
  EXPECT_EQ(resultsListSize(3), QSize(380, 98));
  EXPECT_EQ(resultsPopoverSize(3), QSize(380, 98));
  // 30 rows: the list is 908 high and scrolls inside a popover of 480.
  EXPECT_EQ(resultsListSize(30), QSize(380, 908));
  EXPECT_EQ(resultsPopoverSize(30), QSize(380, 480));
  EXPECT_EQ(resultsPopoverSize(0), QSize(380, 34));

  EXPECT_EQ(resultsRowRect(2, 380), QRectF(4, 64, 372, 30));
  struct {
    double y;
    int row;
  } rows[] = {{0, 0}, {3.9, 0}, {4, 0}, {33.9, 0}, {34, 1}, {64, 2}};
  for (const auto& r : rows) EXPECT_EQ(resultsRowAt(r.y), r.row) << r.y;

  EXPECT_EQ(moveActiveRow(-1, 3, +1), 0);  // down from no highlight: the first row
  EXPECT_EQ(moveActiveRow(-1, 3, -1), 1);  // (−1 − 1 + 3) mod 3
  EXPECT_EQ(moveActiveRow(0, 3, -1), 2);   // up from the first wraps to the last
  EXPECT_EQ(moveActiveRow(2, 3, +1), 0);
  EXPECT_EQ(moveActiveRow(-1, 0, +1), -1);

  const QList<IdeaWord> words{{{"id", "a"}}, {{"id", "b"}}, {{"ja", "no id"}}};
  EXPECT_EQ(resultsActiveId(words, -1), "a");
  EXPECT_EQ(resultsActiveId(words, 1), "b");
  EXPECT_EQ(resultsActiveId(words, 2), "");
  EXPECT_EQ(resultsActiveId(words, 7), "a");
  EXPECT_EQ(resultsActiveId({}, 0), std::nullopt);
}

}  // namespace
}  // namespace kivomar::words::idea
