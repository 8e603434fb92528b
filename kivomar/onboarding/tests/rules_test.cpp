// The pure rules of the guide and the wizard: reading the engine's replies with their defaults, the
// header texts of the steps, the tile grid's metrics, the sample popup's size and the snapshot's
// step argument.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "onboarding/OnboardingRules.h"
#include "testing/QtPrinters.h"

namespace kivomar::onboarding {
namespace {

// Text that does not parse, or whose top level is no object, gives an empty object, so a slip in
// one of the literals below would read as "all defaults" instead of failing here.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(GuideInfoTest, MissingOrMistypedKeysTakeTheirDefaults) {
  const GuideInfo empty = readGuideInfo({});
  EXPECT_EQ(empty.theme, "ocean");
  EXPECT_EQ(empty.version, "");
  EXPECT_EQ(empty.trigger, "Shift");
  EXPECT_TRUE(empty.holdScan);
  EXPECT_EQ(empty.hotkey, "");
  EXPECT_EQ(empty.toggleHotkey, "");
  EXPECT_TRUE(empty.showWelcome);

  // Every key is present with the wrong type. The text "false" and the number 0 are not converted
  // to a boolean, so both flags keep their default, true.
  const GuideInfo wrong = readGuideInfo(json(
      R"({"theme":3,"version":null,"trigger":["Ctrl"],"holdScan":"false","hotkey":1,"toggleHotkey":false,"showWelcome":0})"));
  EXPECT_EQ(wrong.theme, "ocean");
  EXPECT_EQ(wrong.trigger, "Shift");
  EXPECT_TRUE(wrong.holdScan);
  EXPECT_TRUE(wrong.showWelcome);

  // Apart from toggleHotkey, each value differs from its default, so a key that was not read would
  // show.
  const GuideInfo real = readGuideInfo(json(
      R"({"holdScan":false,"hotkey":"Ctrl+Alt+J","showWelcome":false,"theme":"light","toggleHotkey":"","trigger":"Ctrl+Alt","version":"1.0.103"})"));
  EXPECT_EQ(real.theme, "light");
  EXPECT_EQ(real.version, "1.0.103");
  EXPECT_EQ(real.trigger, "Ctrl+Alt");
  EXPECT_FALSE(real.holdScan);
  EXPECT_EQ(real.hotkey, "Ctrl+Alt+J");
  EXPECT_EQ(real.toggleHotkey, "");
  EXPECT_FALSE(real.showWelcome);
}

TEST(WizardValuesTest, DefaultsAndIntegerReading) {
  const WizardValues d = readWizardValues({});
  EXPECT_EQ(d.theme, "ocean");
  EXPECT_EQ(d.triggerKey, "Shift");
  EXPECT_TRUE(d.holdScan);
  EXPECT_EQ(d.searchHotkey, "");
  EXPECT_TRUE(d.englishLookup);
  EXPECT_EQ(d.popupWidth, 420);
  EXPECT_EQ(d.popupMaxHeight, 520);
  EXPECT_FALSE(d.autostart);
  EXPECT_TRUE(d.recordHistory);
  EXPECT_TRUE(d.autoUpdateCheck);

  // 540.9 is cut to 540, where rounding would give 541; "680" falls back to 520 although its text
  // looks like a number.
  const WizardValues v = readWizardValues(json(R"({"popupWidth":540.9,"popupMaxHeight":"680","autostart":true})"));
  EXPECT_EQ(v.popupWidth, 540);       // the number's integer value
  EXPECT_EQ(v.popupMaxHeight, 520);  // a text is no number
  EXPECT_TRUE(v.autostart);
}

TEST(StepHeaderTest, TheCurrentChoiceOfEachStep) {
  struct Case {
    int step;
    const char* settings;
    const char* header;
  };
  // The settings pass through readWizardValues first, so "{}" checks the header of the defaults. A
  // theme outside the table has an empty header, while an unlisted size says 自訂. A size's name
  // needs both numbers to match: 540 × 520 pairs the width of 寬大 with the height of 標準 and so
  // counts as 自訂. The last step has no single choice to name.
  const Case cases[] = {
      {0, "{}", "深海"},
      {0, R"({"theme":"sakura"})", "櫻花"},
      {0, R"({"theme":"neon"})", ""},
      {1, "{}", "Shift"},
      {1, R"({"triggerKey":"Ctrl+Alt"})", "Ctrl + Alt"},
      {1, R"({"triggerKey":"Ctrl+J"})", "Ctrl+J"},
      {2, "{}", "不使用"},
      {2, R"({"searchHotkey":""})", "不使用"},
      {2, R"({"searchHotkey":"Ctrl+Alt+J"})", "Ctrl+Alt+J"},
      {3, "{}", "日文＋英文"},
      {3, R"({"englishLookup":false})", "只查日文"},
      {4, "{}", "標準"},
      {4, R"({"popupWidth":360,"popupMaxHeight":420})", "精簡"},
      {4, R"({"popupWidth":540,"popupMaxHeight":680})", "寬大"},
      {4, R"({"popupWidth":400,"popupMaxHeight":500})", "自訂"},
      {4, R"({"popupWidth":540,"popupMaxHeight":520})", "自訂"},
      {5, R"({"autostart":true})", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stepHeaderText(c.step, readWizardValues(json(c.settings))), QString::fromUtf8(c.header))
        << "step " << c.step << " " << c.settings;
  }
}

TEST(WizardTablesTest, ChoicesInTheirOrder) {
  QStringList themes;
  // Name and label are joined so that one comparison covers the order, the stored names and the
  // shown texts.
  for (const ThemeTileChoice& t : wizardThemes()) themes << t.name + "=" + t.label;
  EXPECT_EQ(themes, QStringList({"ocean=深海", "dark=深色", "forest=森林", "light=淺色", "sepia=護眼", "sakura=櫻花"}));
  // Fatal on a wrong size, because last() below must not be called on an empty list.
  ASSERT_EQ(stepTitles().size(), 6);
  EXPECT_EQ(stepTitles().last(), "使用習慣");
  EXPECT_EQ(triggerChoices().size(), 4);
  EXPECT_EQ(searchHotkeyChoices().last().key, "");
  EXPECT_EQ(sizePresets()[2].width, 540);
}

TEST(TileGridTest, WidthsAndRowHeights) {
  // Both widths fill the same row of 370 with gaps of 8: 2 × 181 + 8 and 3 × 118 + 2 × 8.
  EXPECT_DOUBLE_EQ(tileWidth(2), 181);
  EXPECT_DOUBLE_EQ(tileWidth(3), 118);
  // -1 marks a tile without a note; a row of only such tiles has the plain height, 38. With notes,
  // 16.2 becomes 17 + 40 = 57, and 32.4 becomes 33 + 40 = 73.
  EXPECT_EQ(tileRowHeight({-1, -1, -1}), 38);
  EXPECT_EQ(tileRowHeight({16.2, -1}), 57);      // a note's height rounded up, then 40 more
  EXPECT_EQ(tileRowHeight({16.2, 32.4}), 73);    // the tallest tile of the row wins
}

TEST(SamplePopupTest, SizeFollowsThePopupSizeRounded) {
  EXPECT_EQ(samplePopupSize({}), QSize(260, 218));  // 420 × 0.62 = 260.4, 520 × 0.42 = 218.4
  EXPECT_EQ(samplePopupSize(json(R"({"popupWidth":540,"popupMaxHeight":680})")), QSize(335, 286));
  EXPECT_EQ(samplePopupSize(json(R"({"popupWidth":"wide","popupMaxHeight":null})")), QSize(260, 218));
  // 425 × 0.62 = 263.5 and 525 × 0.42 = 220.5, both exactly between two whole numbers.
  EXPECT_EQ(samplePopupSize(json(R"({"popupWidth":425,"popupMaxHeight":525})")), QSize(264, 221));  // halves away from zero
}

// With 6 steps the valid indexes are 0 to 5. Numbers outside are clamped to the nearer end, while
// text that is no whole number gives step 0: "2.5" is not cut to 2.
TEST(SnapshotStepTest, WholeNumbersBroughtIntoRange) {
  EXPECT_EQ(stepFromArgument("3", 6), 3);
  EXPECT_EQ(stepFromArgument("9", 6), 5);
  EXPECT_EQ(stepFromArgument("-2", 6), 0);
  EXPECT_EQ(stepFromArgument("two", 6), 0);
  EXPECT_EQ(stepFromArgument("2.5", 6), 0);
  EXPECT_EQ(stepFromArgument("", 6), 0);
}

}  // namespace
}  // namespace kivomar::onboarding
