// The wizard's controls: what a click on a card, a tile or a toggle reports, and how a tile looks
// in its states.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>

#include "OnboardingTestSupport.h"
#include "onboarding/WizardControls.h"

namespace kivomar::onboarding {
namespace {

using testing::click;

QImage picture(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(ChoiceTileTest, PicksOnAReleaseInsideOnly) {
  int picks = 0;
  ChoiceTile tile("深海", "", false, themeNamed("ocean"), std::nullopt, [&] { ++picks; });
  tile.setFixedSize(118, 38);
  click(&tile, {20, 20});
  EXPECT_EQ(picks, 1);
  click(&tile, {20, 20}, QPoint(20, 80));  // let go outside
  EXPECT_EQ(picks, 1);
  EXPECT_FALSE(tile.note().has_value());  // an empty note is no note
}

TEST(ChoiceTileTest, HoverFollowsThePointer) {
  ChoiceTile tile("Shift", "note", false, themeNamed("light"), std::nullopt, [] {});
  tile.setFixedSize(181, 57);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&tile, &enter);
  EXPECT_TRUE(tile.hovering());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&tile, &leave);
  EXPECT_FALSE(tile.hovering());
}

TEST(ChoiceTileTest, StatesAndSwatchColours) {
  const Theme light = themeNamed("light");
  const Theme ocean = themeNamed("ocean");
  ChoiceTile plain("淺色", "", false, light, std::nullopt, [] {});
  ChoiceTile chosen("淺色", "", true, light, std::nullopt, [] {});
  // A dark theme offered in a light window: filled and titled in its own colours, its accent dot,
  // stroked in the window's accent when chosen.
  ChoiceTile swatch("深海", "", true, light, ocean, [] {});
  for (ChoiceTile* t : {&plain, &chosen, &swatch}) t->setFixedSize(118, 38);

  const QImage p = picture(&plain);
  const QImage c = picture(&chosen);
  const QImage s = picture(&swatch);
  // Inside the tile: the window's background, or the swatch's.
  EXPECT_TRUE(near(p.pixelColor(100, 19), light.bg));
  EXPECT_TRUE(near(s.pixelColor(100, 19), ocean.bg));
  // The swatch's accent dot: 14 wide, 12 in from the tile's inner edge, centred.
  EXPECT_TRUE(near(s.pixelColor(3 + 12 + 7, 19), ocean.accent));
  // The outline on the left edge (x = 3): border when plain, accent when chosen.
  EXPECT_TRUE(near(p.pixelColor(3, 19), light.border, 40));
  EXPECT_TRUE(near(c.pixelColor(3, 19), light.accent, 60));
  EXPECT_TRUE(near(s.pixelColor(3, 19), light.accent, 60));
  // The glow outside the chosen tile's outline.
  EXPECT_NE(c.pixelColor(1, 19), p.pixelColor(1, 19));
}

TEST(ToggleTest, TextAndBoxClicksReportOnceEach) {
  QList<bool> reports;
  Toggle toggle("記錄查過的單字", "查過的字進「查詢歷史」", true, themeNamed("dark"), [&](bool on) { reports << on; });
  toggle.resize(toggle.sizeHint());

  click(toggle.titleLabel());
  EXPECT_EQ(reports, QList<bool>({false}));
  EXPECT_FALSE(toggle.box()->isChecked());
  click(toggle.noteLabel());
  EXPECT_EQ(reports, QList<bool>({false, true}));
  toggle.box()->click();  // the box's own click
  EXPECT_EQ(reports, QList<bool>({false, true, false}));

  toggle.box()->setTristate(true);
  toggle.box()->setCheckState(Qt::PartiallyChecked);
  toggle.clickedText();  // a mixed box turns on
  EXPECT_EQ(reports.last(), true);
}

TEST(CardViewTest, OnlyAClickOnTheHeaderPicks) {
  int picks = 0;
  CardView card([&] { ++picks; });
  auto* head = new QLabel("標題");
  auto* column = new QVBoxLayout(&card);
  column->addWidget(head);
  column->addWidget(card.body());
  card.bodyLayout()->addWidget(new QLabel("內容"));
  card.resize(398, 120);
  card.layout()->activate();

  click(head);  // before the header is known nothing happens
  EXPECT_EQ(picks, 0);
  card.setHeadView(head);
  click(head);  // a label passes the click on to the card
  EXPECT_EQ(picks, 1);
  click(&card, card.body()->geometry().center());
  EXPECT_EQ(picks, 1);
}

}  // namespace
}  // namespace kivomar::onboarding
