// The widget-free rules of the toolkit: palettes and their contrast, control colours and sizes,
// zoom steps and gestures, the flow-row arithmetic, where windows open on the screens, and where
// wrapped text breaks its lines.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>

#include <functional>

#include "testing/ColourPairs.h"
#include "testing/QtPrinters.h"
#include "toolkit/Contrast.h"
#include "toolkit/ControlRules.h"
#include "toolkit/FlowLayout.h"
#include "toolkit/Fonts.h"
#include "toolkit/Theme.h"
#include "toolkit/ThemePalette.h"
#include "toolkit/WindowPlacement.h"
#include "toolkit/WrappedText.h"
#include "toolkit/ZoomRules.h"

namespace kivomar {
namespace {

QString hex(const QColor& c) {
  QString out = c.name(QColor::HexRgb).toUpper();
  if (c.alpha() != 255) out += QStringLiteral("@%1").arg(c.alpha());
  return out;
}

TEST(Theme, EveryPaletteColour) {
  struct Row {
    const char* name;
    const char* colours;  // bg bg2 fg fgDim accent border chip freq freqFg
    bool dark;
  } rows[] = {
      {"light", "#FFFFFF #F3F4F8 #1C1E26 #606574 #4F46E5 #D8DAE3 #E8E9F2 #E2F3E8 #217749", false},
      {"sepia", "#F6EFE0 #ECE2CD #3B3024 #675847 #974D1C #D6C8AD #E3D6BC #DFE3C0 #4F5F1E", false},
      {"ocean", "#0F2233 #16304A #E2EEF7 #95AFC2 #4FB6E8 #2A4A66 #203F5C #164A4A #7FDCD0", true},
      {"forest", "#17231C #203128 #E6EFE8 #9DB3A4 #6FCF8E #35493C #2B4034 #3D4A22 #C9DC8A", true},
      {"sakura", "#FDF3F5 #F8E4E9 #3A2329 #775861 #B73064 #ECCFD7 #F4DAE1 #E5EEDD #3F6B33", false},
      {"dark", "#1E1F26 #262833 #E8E9EE #9FA5B2 #8087FF #3A3D4D #343747 #2E4D3A #8FD9A8", true},
      {"Ocean", "#1E1F26 #262833 #E8E9EE #9FA5B2 #8087FF #3A3D4D #343747 #2E4D3A #8FD9A8", true},
      {"", "#1E1F26 #262833 #E8E9EE #9FA5B2 #8087FF #3A3D4D #343747 #2E4D3A #8FD9A8", true},
  };
  for (const Row& r : rows) {
    const Theme t = themeNamed(QString::fromLatin1(r.name));
    const QString got = QStringList{hex(t.bg),     hex(t.bg2),  hex(t.fg),   hex(t.fgDim), hex(t.accent),
                                    hex(t.border), hex(t.chip), hex(t.freq), hex(t.freqFg)}
                            .join(' ');
    EXPECT_EQ(got, QString::fromLatin1(r.colours)) << r.name;
    EXPECT_EQ(t.dark, r.dark) << r.name;
  }
  QStringList names;
  for (const ThemeChoice& c : themeChoices()) names << c.name + "=" + c.label;
  EXPECT_EQ(names.join(' '), "light=淺色 sepia=護眼 ocean=深海 forest=森林 sakura=櫻花 dark=深色");
}

TEST(ControlRules, PillColours) {
  const Theme t = themeNamed("light");
  // The danger red does not read on white: its title is a darker red.
  const QColor readableRed = withContrast(dangerRed(), t.bg, kTextTarget);
  EXPECT_NE(hex(readableRed), hex(dangerRed()));
  // The accent #4F46E5 a step darker under the pointer, and two when pressed.
  const QColor darkerOnce(0x45, 0x3D, 0xC7);
  const QColor darkerTwice(0x3B, 0x34, 0xAB);
  struct Case {
    const char* what;
    PillState state;
    QColor fill, outline, title;
  } cases[] = {
      {"resting", {}, t.bg, controlOutline(t), t.fg},
      {"pressed", {.highlighted = true}, t.chip, controlOutline(t), t.fg},
      {"hover", {.hover = true}, t.bg, t.accent, t.fg},
      {"active", {.active = true}, t.accent, t.accent, Qt::white},
      {"primary", {.primary = true}, t.accent, t.accent, Qt::white},
      // A lit button answers the pointer as the outlined ones do: darker under its white title.
      {"primary hover", {.hover = true, .primary = true}, darkerOnce, darkerOnce, Qt::white},
      {"primary pressed", {.highlighted = true, .primary = true}, darkerTwice, darkerTwice, Qt::white},
      {"active hover", {.hover = true, .active = true}, darkerOnce, darkerOnce, Qt::white},
      {"active pressed under the pointer", {.highlighted = true, .hover = true, .active = true}, darkerTwice, darkerTwice, Qt::white},
      {"danger", {.danger = true}, t.bg, controlOutline(t), t.fg},
      {"danger hover", {.hover = true, .danger = true}, t.bg, dangerRed(), readableRed},
      {"armed", {.armed = true}, t.bg, dangerRed(), readableRed},
      {"armed and active", {.active = true, .armed = true}, t.accent, t.accent, Qt::white},
      {"disabled danger hover", {.enabled = false, .hover = true, .danger = true}, t.bg, controlOutline(t), QColor()},
      {"disabled active", {.enabled = false, .active = true}, t.accent, t.accent, QColor()},
      {"disabled primary under the pointer", {.enabled = false, .hover = true, .primary = true}, t.accent, t.accent, QColor()},
      {"disabled armed", {.enabled = false, .armed = true}, t.bg, dangerRed(), QColor()},
  };
  QColor dim = t.fgDim;
  dim.setAlphaF(0.6f);
  for (const Case& c : cases) {
    const ControlColors got = pillColors(t, c.state);
    EXPECT_EQ(hex(got.fill), hex(c.fill)) << c.what;
    EXPECT_EQ(hex(got.outline), hex(c.outline)) << c.what;
    EXPECT_EQ(hex(got.title), hex(c.title.isValid() ? c.title : dim)) << c.what;
  }
  EXPECT_EQ(hex(dangerRed()), "#E05555");

  struct Segment {
    const char* what;
    bool active, hover, pressed;
    QColor fill, outline, title;
  } segments[] = {
      {"chosen", true, false, false, t.accent, t.accent, Qt::white},
      {"chosen under the pointer", true, true, false, darkerOnce, darkerOnce, Qt::white},
      {"chosen and pressed", true, true, true, darkerTwice, darkerTwice, Qt::white},
      {"other under the pointer", false, true, false, t.chip, controlOutline(t), t.fg},
      {"other pressed from the keyboard", false, false, true, t.chip, controlOutline(t), t.fg},
      {"other", false, false, false, t.bg, controlOutline(t), t.fg},
  };
  for (const Segment& c : segments) {
    const ControlColors got = segmentColors(t, c.active, c.hover, c.pressed);
    EXPECT_EQ(hex(got.fill) + hex(got.outline) + hex(got.title), hex(c.fill) + hex(c.outline) + hex(c.title)) << c.what;
  }
}

TEST(ControlRules, Sizes) {
  struct Case {
    QSizeF title;
    bool pill;
    qreal zoom;
    QSize want;
  } cases[] = {
      {{40.3, 15.2}, true, 1, {67, 24}},  {{40.3, 15.2}, false, 1, {63, 28}}, {{40, 15}, false, 1, {62, 27}},
      {{0, 0}, false, 1, {22, 12}},       {{40.3, 15.2}, true, 1.5, {80, 28}}, {{40.3, 15.2}, false, 0.7, {57, 25}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pillButtonSize(c.title, c.pill, c.zoom), c.want) << c.title.width() << " pill " << c.pill << " at " << c.zoom;
  }
  EXPECT_EQ(pillRadius(24, true), 12);
  EXPECT_EQ(pillRadius(28, false), 6);
  EXPECT_EQ(pillRadius(28, false, 2), 12);

  EXPECT_EQ(segmentsSize({}), QSize(0, 26));
  EXPECT_EQ(segmentsSize({}, 1.5), QSize(0, 39));
  EXPECT_EQ(segmentsSize({{40, 28}, {52, 30}, {33, 28}}), QSize(125, 28));

  // A name wider than its note: 59 more than the name rounded up, 46 high.
  EXPECT_EQ(windowTabSize(80.2, 60, 1), QSize(140, 46));
  EXPECT_EQ(windowTabSize(50, 70.9, 1), QSize(130, 46));
  EXPECT_EQ(windowTabSize(80, 60, 2), QSize(198, 92));

  EXPECT_EQ(menuPillTitle({"全部", "收藏"}, 1), "收藏  ▾");
  EXPECT_EQ(menuPillTitle({"全部", "收藏"}, 2), "  ▾");
  EXPECT_EQ(menuPillTitle({"全部"}, -1), "  ▾");
  EXPECT_EQ(menuPillTitle({}, 0), "  ▾");
}

TEST(ControlRules, TabAndSearchColours) {
  const Theme t = themeNamed("ocean");
  struct Case {
    bool current, hover, spark;
    QColor icon, name, note;
  } cases[] = {
      {true, false, true, sparkColor(), t.fg, t.fgDim},   {true, true, false, t.fg, t.fg, t.fgDim},
      {false, true, true, t.fgDim, t.fg, t.fgDim},        {false, true, false, t.fg, t.fg, t.fgDim},
      {false, false, true, t.fgDim, t.fgDim, t.fgDim},    {false, false, false, t.fgDim, t.fgDim, t.fgDim},
  };
  for (const Case& c : cases) {
    const TabColors got = windowTabColors(t, c.current, c.hover, c.spark);
    EXPECT_EQ(hex(got.icon) + hex(got.name) + hex(got.note), hex(c.icon) + hex(c.name) + hex(c.note))
        << c.current << c.hover << c.spark;
    // The current tab is filled with the background, one under the pointer washed, others not at all.
    const QColor fill = c.current ? t.bg : c.hover ? withAlpha(t.fg, 0.07) : QColor(Qt::transparent);
    EXPECT_EQ(got.fill.rgba(), fill.rgba()) << c.current << c.hover << c.spark;
  }
  EXPECT_EQ(hex(sparkColor()), "#D946EF");

  const SearchOutline focused = searchBoxOutline(t, true);
  EXPECT_EQ(hex(focused.color), hex(t.accent));
  EXPECT_EQ(focused.width, 2);
  EXPECT_EQ(focused.inset, 1);
  const SearchOutline resting = searchBoxOutline(t, false);
  EXPECT_EQ(hex(resting.color), hex(controlOutline(t)));
  EXPECT_EQ(resting.width, 1);
  EXPECT_EQ(resting.inset, 0.5);
}

TEST(ZoomRules, NormalisingAndStepping) {
  struct Stored {
    double stored, zoom;
  } stored[] = {{0, 1.0},   {-1, 1.0},  {0.65, 0.7}, {0.7, 0.7}, {2.5, 2.0},
                {1.25, 1.3}, {1.24, 1.2}, {1.0, 1.0}, {0.74, 0.7}, {1.96, 2.0}};
  for (const Stored& s : stored) EXPECT_DOUBLE_EQ(normalizedZoom(s.stored), s.zoom) << s.stored;
  EXPECT_DOUBLE_EQ(normalizedZoom(std::nan("")), 1.0);

  struct Step {
    double zoom, step, want;
  } steps[] = {{1.0, 0.1, 1.1}, {0.7, -0.1, 0.7}, {2.0, 0.1, 2.0}, {1.9, 0.1, 2.0},
               {0.8, -0.1, 0.7}, {1.3, -0.1, 1.2}, {1.1, 0.1, 1.2}};
  for (const Step& s : steps) EXPECT_DOUBLE_EQ(steppedZoom(s.zoom, s.step), s.want) << s.zoom << " " << s.step;
  // Ten steps up from 1.0 land on 2.0 exactly, not on a value a hair off.
  double z = 1.0;
  for (int i = 0; i < 10; ++i) z = steppedZoom(z, kZoomStep);
  EXPECT_EQ(z, 2.0);
  EXPECT_EQ(steppedZoom(z, kZoomStep), z);

  EXPECT_EQ(zoomBadgeText(1.2), "  120%  ");
  EXPECT_EQ(zoomBadgeText(0.7), "  70%  ");
  EXPECT_EQ(zoomBadgeText(2.0), "  200%  ");
}

TEST(ZoomRules, KeysWheelAndPinch) {
  using M = Qt::KeyboardModifier;
  struct Key {
    Qt::KeyboardModifiers mods;
    int key;
    ZoomKey want;
  } keys[] = {
      {M::ControlModifier, Qt::Key_Equal, ZoomKey::In},
      {M::ControlModifier | M::ShiftModifier, Qt::Key_Plus, ZoomKey::In},
      {M::ControlModifier | M::KeypadModifier, Qt::Key_Plus, ZoomKey::In},
      {M::ControlModifier, Qt::Key_Minus, ZoomKey::Out},
      {M::ControlModifier, Qt::Key_0, ZoomKey::Reset},
      {M::ControlModifier | M::AltModifier, Qt::Key_Equal, ZoomKey::None},
      {M::ControlModifier | M::MetaModifier, Qt::Key_Minus, ZoomKey::None},
      {M::MetaModifier, Qt::Key_Equal, ZoomKey::None},
      {M::NoModifier, Qt::Key_Equal, ZoomKey::None},
      {M::ShiftModifier, Qt::Key_Plus, ZoomKey::None},
      {M::ControlModifier, Qt::Key_A, ZoomKey::None},
      {M::ControlModifier | M::ShiftModifier, Qt::Key_ParenRight, ZoomKey::None},
  };
  for (const Key& k : keys) EXPECT_EQ(windowZoomKey(k.mods, k.key), k.want) << k.mods.toInt() << " " << k.key;

  struct Wheel {
    Qt::KeyboardModifiers mods;
    double delta;
    WheelZoom window, view;
  } wheels[] = {
      {M::ControlModifier, 120, {true, 0.1}, {true, 0.1}},
      {M::MetaModifier, -120, {true, -0.1}, {true, -0.1}},
      {M::ControlModifier, 0, {true, 0}, {true, 0}},
      {M::ControlModifier | M::ShiftModifier, 120, {}, {true, 0.1}},
      {M::ControlModifier | M::MetaModifier, 120, {}, {true, 0.1}},
      {M::ControlModifier | M::KeypadModifier, 120, {true, 0.1}, {true, 0.1}},
      {M::NoModifier, 120, {}, {}},
      {M::AltModifier, 120, {}, {}},
  };
  for (const Wheel& w : wheels) {
    EXPECT_EQ(windowWheelZoom(w.mods, w.delta), w.window) << w.mods.toInt() << " " << w.delta;
    EXPECT_EQ(viewWheelZoom(w.mods, w.delta), w.view) << w.mods.toInt() << " " << w.delta;
  }

  EXPECT_EQ(pinchZoomStep(0.02), 0);
  EXPECT_EQ(pinchZoomStep(-0.02), 0);
  EXPECT_EQ(pinchZoomStep(0.021), 0.1);
  EXPECT_EQ(pinchZoomStep(-0.5), -0.1);
}

TEST(FlowLayout, LinesGrowAndCentring) {
  auto item = [](qreal w, qreal h) { return FlowItem{QSizeF(w, h), std::nullopt}; };
  auto grow = [](qreal w, qreal h, qreal basis, qreal min) { return FlowItem{QSizeF(w, h), FlowGrow{basis, min}}; };
  auto frames = [](const FlowArrangement& a) {
    QStringList out;
    for (const QRect& r : a.frames) out << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return out.join(" | ");
  };
  struct Case {
    const char* what;
    QList<FlowItem> items;
    qreal width;
    const char* want;
    qreal height;
  } cases[] = {
      {"nothing", {}, 300, "", 0},
      {"316 > 300: a second line", {item(100, 20), item(100, 20), item(100, 20)}, 300,
       "0,0 100x20 | 108,0 100x20 | 0,28 100x20", 48},
      {"exactly 300: one line", {item(100, 20), item(100, 20), item(84, 20)}, 300,
       "0,0 100x20 | 108,0 100x20 | 216,0 84x20", 20},
      {"no width yet: one line, nothing narrowed or grown", {item(500, 20), grow(10, 20, 50, 30), item(100, 20)}, 0,
       "0,0 500x20 | 508,0 50x20 | 566,0 100x20", 20},
      {"wider than the row: narrowed and alone", {item(50, 20), item(400, 30), item(50, 20)}, 300,
       "0,0 50x20 | 0,28 300x30 | 0,66 50x20", 86},
      {"grow shares the free width", {grow(120, 24, 200, 140), grow(0, 0, 0, 0), item(100, 24)}, 600,
       "0,0 342x24 | 350,12 142x0 | 500,0 100x24", 24},
      {"centred in the line", {item(40, 20), item(40, 30)}, 300, "0,5 40x20 | 48,0 40x30", 30},
      {"odd difference rounds away from zero", {item(40, 20), item(40, 25)}, 300, "0,3 40x20 | 48,0 40x25", 25},
      {"fractions expand to whole pixels (the second starts at 18.5)", {item(10.5, 10.5), item(10, 10)}, 300, "0,0 11x11 | 18,0 11x10", 10.5},
      {"grow on a later line only", {item(200, 20), grow(50, 20, 150, 100), item(40, 20)}, 300,
       "0,0 200x20 | 0,28 252x20 | 260,28 40x20", 48},
      {"min above basis", {grow(10, 20, 50, 80)}, 0, "0,0 80x20", 20},
      // The history header in a narrow pane: the search box stays beside the view switch.
      {"a grow item narrows to its min to stay on the line", {item(127, 30), grow(120, 30, 200, 140), item(190, 30)},
       312, "0,0 127x30 | 135,0 177x30 | 0,38 190x30", 68},
      {"not even at its min: a line of its own", {item(180, 30), grow(120, 30, 200, 140)}, 312,
       "0,0 180x30 | 0,38 312x30", 68},
      // A field that gives way to the button after it (the settings' e-mail row).
      {"a grow item on the line narrows so the next item joins it", {grow(100, 30, 200, 140), item(150, 30)}, 312,
       "0,0 154x30 | 162,0 150x30", 30},
      {"a grow item stops at its max", {FlowItem{QSizeF(10, 20), FlowGrow{100, 50, 120}}, item(40, 20)}, 300,
       "0,0 120x20 | 128,0 40x20", 20},
      {"a narrowed item takes its height at the width it gets",
       {FlowItem{QSizeF(400, 15), std::nullopt, [](qreal w) { return 6000 / w; }}}, 300, "0,0 300x20", 20},
  };
  for (const Case& c : cases) {
    const FlowArrangement a = arrangeFlow(c.items, c.width, 8, 8);
    EXPECT_EQ(frames(a), QString::fromUtf8(c.want)) << c.what;
    EXPECT_EQ(a.height, c.height) << c.what;
  }
  // Other gaps.
  const FlowArrangement tight = arrangeFlow({item(100, 20), item(100, 20), item(100, 20)}, 300, 0, 4);
  EXPECT_EQ(frames(tight), "0,0 100x20 | 100,0 100x20 | 200,0 100x20");
  const FlowArrangement lines = arrangeFlow({item(200, 20), item(200, 10)}, 300, 8, 4);
  EXPECT_EQ(lines.height, 34);
  EXPECT_EQ(lines.lines, 2);

  EXPECT_EQ(widestFlowItem({}), 0);
  EXPECT_EQ(widestFlowItem({item(90, 10), grow(10, 10, 200, 140)}), 140);
  EXPECT_EQ(widestFlowItem({item(190, 10), grow(10, 10, 200, 140)}), 190);
}

}  // namespace
}  // namespace kivomar

namespace kivomar {
namespace {

// Every text of every theme reads 4.5:1 on its own background, and outlines, ticks and check boxes
// stand 3:1, each with a margin of 0.2: the palette's pairs, the themed controls' colours in every
// state, the red of errors, and the palette the plain Qt widgets are drawn from.
TEST(Contrast, EveryThemeReads) {
  using Pair = testing::ColourPair;
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme t = themeNamed(choice.name);
    const QPalette p = themePalette(t);
    QList<Pair> pairs = {
        {"fg on bg", t.fg, t.bg, kTextContrast},
        {"fg on bg2", t.fg, t.bg2, kTextContrast},
        {"fg on chip", t.fg, t.chip, kTextContrast},
        {"fgDim on bg", t.fgDim, t.bg, kTextContrast},
        {"fgDim on bg2", t.fgDim, t.bg2, kTextContrast},
        {"fgDim on chip", t.fgDim, t.chip, kTextContrast},
        {"accent on bg", t.accent, t.bg, kTextContrast},
        {"accent on bg2", t.accent, t.bg2, kTextContrast},
        {"freqFg on freq", t.freqFg, t.freq, kTextContrast},
        {"text on accent", onAccent(t), t.accent, kTextContrast},
        {"control outline on bg", controlOutline(t), t.bg, kGraphicContrast},
        {"control outline on bg2", controlOutline(t), t.bg2, kGraphicContrast},
        {"accent on bg (ticks, focus)", t.accent, t.bg, kGraphicContrast},
        {"search box outline", searchBoxOutline(t, false).color, t.bg, kGraphicContrast},
        {"window text", p.color(QPalette::WindowText), p.color(QPalette::Window), kTextContrast},
        {"field text", p.color(QPalette::Text), p.color(QPalette::Base), kTextContrast},
        {"field placeholder", p.color(QPalette::PlaceholderText), p.color(QPalette::Base), kTextContrast},
        {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), kTextContrast},
        {"selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), kTextContrast},
        {"tool tip", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase), kTextContrast},
        {"outline on button", p.color(QPalette::Mid), p.color(QPalette::Button), kGraphicContrast},
        {"outline on field", p.color(QPalette::Mid), p.color(QPalette::Base), kGraphicContrast},
        {"error text on bg", errorText(t), t.bg, kTextContrast},
        {"error text on bg2", errorText(t), t.bg2, kTextContrast},
    };
    const std::pair<const char*, PillState> states[] = {
        {"resting", {}},
        {"pressed", {.highlighted = true}},
        {"hover", {.hover = true}},
        {"active", {.active = true}},
        {"primary", {.primary = true}},
        {"danger hover", {.hover = true, .danger = true}},
        {"armed", {.armed = true}},
    };
    for (const auto& [what, state] : states) {
      const ControlColors c = pillColors(t, state);
      pairs.push_back({what, c.title, c.fill, kTextContrast});
      pairs.push_back({what, c.outline, t.bg, kGraphicContrast});
    }
    for (const auto& [active, hover] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
      const ControlColors c = segmentColors(t, active, hover);
      pairs.push_back({"segment", c.title, c.fill, kTextContrast});
    }
    for (const bool current : {true, false}) {
      const TabColors c = windowTabColors(t, current, !current, false);
      pairs.push_back({"tab name", c.name, current ? t.bg : t.bg2, kTextContrast});
      pairs.push_back({"tab note", c.note, current ? t.bg : t.bg2, kTextContrast});
    }
    testing::expectPairsRead(pairs, choice.name);
  }
}

// The same for the looks a control takes when it is selected, under the pointer or pressed: every
// combination of a pill button's states, segments, window tabs, the outlines and fills the plain
// Qt widgets take from the palette (pressed buttons, hovered and focused outlines, ticks, chosen
// menu items), and text on accent tints as lists and columns mark their chosen item.
TEST(Contrast, EveryStateReads) {
  using Pair = testing::ColourPair;
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme t = themeNamed(choice.name);
    const QPalette p = themePalette(t);
    QList<Pair> pairs = {
        {"pressed button text", p.color(QPalette::ButtonText), p.color(QPalette::Midlight), kTextContrast},
        {"hovered or focused outline on the window", p.color(QPalette::Highlight), p.color(QPalette::Window), kGraphicContrast},
        {"hovered or focused outline on a button", p.color(QPalette::Highlight), p.color(QPalette::Button), kGraphicContrast},
        {"ticked box", p.color(QPalette::Highlight), p.color(QPalette::Base), kGraphicContrast},
        {"tick", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), kGraphicContrast},
        {"chosen menu item", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), kTextContrast},
        {"focused search box", searchBoxOutline(t, true).color, t.bg, kGraphicContrast},
    };
    for (int bits = 0; bits < 64; ++bits) {
      const PillState s{.highlighted = bool(bits & 1), .hover = bool(bits & 2), .active = bool(bits & 4),
                        .primary = bool(bits & 8), .danger = bool(bits & 16), .armed = bool(bits & 32)};
      const QString what = QStringLiteral("pill button %1").arg(bits, 6, 2, QLatin1Char('0'));
      const ControlColors c = pillColors(t, s);
      pairs.push_back({what + " title", c.title, c.fill, kTextContrast});
      pairs.push_back({what + " outline", c.outline, t.bg, kGraphicContrast});
    }
    for (const bool active : {false, true}) {
      for (const bool hover : {false, true}) {
        const ControlColors c = segmentColors(t, active, hover);
        const QString what = QStringLiteral("segment active %1 hover %2").arg(active).arg(hover);
        pairs.push_back({what, c.title, c.fill, kTextContrast});
        pairs.push_back({what + " outline", c.outline, t.bg, kGraphicContrast});
      }
    }
    for (int bits = 0; bits < 8; ++bits) {
      const bool current = bits & 1, hover = bits & 2, spark = bits & 4;
      const TabColors c = windowTabColors(t, current, hover, spark);
      const QColor under = compositeOver(c.fill, t.bg2);  // tabs stand on a bg2 bar
      const QString what = QStringLiteral("tab current %1 hover %2 spark %3").arg(current).arg(hover).arg(spark);
      pairs.push_back({what + " icon", c.icon, under, kGraphicContrast});
      pairs.push_back({what + " name", c.name, under, kTextContrast});
      pairs.push_back({what + " note", c.note, under, kTextContrast});
    }
    for (const qreal share : {0.12, 0.16, 0.25, 0.28, 0.35}) {
      for (const auto& [surface, under] : {std::pair{"bg", t.bg}, std::pair{"bg2", t.bg2}}) {
        const TintColors c = accentTint(t, under, share);
        const QString what = QStringLiteral("accent tint %1 over %2: ").arg(share).arg(surface);
        pairs.push_back({what + "text", c.text, c.fill, kTextContrast});
        pairs.push_back({what + "secondary", c.secondary, c.fill, kTextContrast});
        pairs.push_back({what + "accent", c.accent, c.fill, kTextContrast});
      }
    }
    testing::expectPairsRead(pairs, choice.name);
  }
}

// Every control filled with the accent (a primary button, an active one, the chosen segment)
// answers the pointer and the press in every theme: under the pointer its fill differs from the
// resting one, pressed it differs from both, each far enough to see (the fills' own contrast), and
// its title still reads 4.5:1 and its outline stands 3:1 from the window.
TEST(Contrast, LitControlsAnswerThePointerAndThePress) {
  using Pair = testing::ColourPair;
  // Fills one step apart stand at least this far from each other.
  constexpr qreal kVisibleStep = 1.2;
  struct Control {
    const char* what;
    std::function<ControlColors(const Theme&, bool hover, bool pressed)> colours;
  } controls[] = {
      {"primary button", [](const Theme& t, bool hover, bool pressed) {
         return pillColors(t, {.highlighted = pressed, .hover = hover, .primary = true});
       }},
      {"active button", [](const Theme& t, bool hover, bool pressed) {
         return pillColors(t, {.highlighted = pressed, .hover = hover, .active = true});
       }},
      {"chosen segment", [](const Theme& t, bool hover, bool pressed) { return segmentColors(t, true, hover, pressed); }},
  };
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme t = themeNamed(choice.name);
    QList<Pair> pairs;
    for (const Control& control : controls) {
      const ControlColors resting = control.colours(t, false, false);
      const ControlColors hovered = control.colours(t, true, false);
      const ControlColors pressed = control.colours(t, true, true);
      const std::string where = choice.name.toStdString() + " " + control.what;
      EXPECT_EQ(hex(resting.fill), hex(t.accent)) << where;
      EXPECT_GE(contrastRatio(hovered.fill, resting.fill), kVisibleStep) << where << " under the pointer";
      EXPECT_GE(contrastRatio(pressed.fill, hovered.fill), kVisibleStep) << where << " pressed";
      EXPECT_EQ(hex(control.colours(t, false, true).fill), hex(pressed.fill)) << where << " pressed from the keyboard";
      for (const auto& [state, c] : {std::pair{"resting", resting}, std::pair{"under the pointer", hovered},
                                     std::pair{"pressed", pressed}}) {
        const QString what = QStringLiteral("%1 %2").arg(QString::fromUtf8(control.what), QString::fromUtf8(state));
        pairs.push_back({what + " title", c.title, c.fill, kTextContrast});
        pairs.push_back({what + " outline", c.outline, t.bg, kGraphicContrast});
        pairs.push_back({what + " outline on bg2", c.outline, t.bg2, kGraphicContrast});
      }
    }
    testing::expectPairsRead(pairs, choice.name);
  }
}

// An accent tint is the accent over the surface; each of the theme's colours stays itself where it
// reads on the tint and moves, keeping its hue, only where it does not: darker on a light theme,
// lighter on a dark one. On the tint of the settings page shown only forest keeps its accent.
TEST(Contrast, AccentTints) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme t = themeNamed(choice.name);
    const TintColors c = accentTint(t, t.bg2, 0.16);
    EXPECT_EQ(hex(c.fill), hex(compositeOver(withAlpha(t.accent, 0.16), t.bg2)));
    for (const auto& [own, shown] : {std::pair{t.fg, c.text}, std::pair{t.fgDim, c.secondary}, std::pair{t.accent, c.accent}}) {
      const bool reads = contrastRatio(own, c.fill) >= kTextTarget;
      EXPECT_EQ(hex(shown) == hex(own), reads) << choice.name.toStdString() << " " << hex(own).toStdString();
      if (reads) continue;
      EXPECT_EQ(relativeLuminance(shown) > relativeLuminance(own), t.dark) << choice.name.toStdString();
    }
    EXPECT_NEAR(c.accent.hueF(), t.accent.hueF(), 0.03) << choice.name.toStdString();
    EXPECT_EQ(hex(c.accent) == hex(t.accent), choice.name == "forest") << choice.name.toStdString();
  }
  // Nothing of the accent: the surface and the theme's own colours.
  const Theme sakura = themeNamed("sakura");
  const TintColors none = accentTint(sakura, sakura.bg, 0);
  EXPECT_EQ(hex(none.fill) + hex(none.text) + hex(none.secondary) + hex(none.accent),
            hex(sakura.bg) + hex(sakura.fg) + hex(sakura.fgDim) + hex(sakura.accent));
}

TEST(Contrast, RatiosAndMovedColours) {
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21, 1e-9);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  // Half-transparent black on white is a mid grey.
  EXPECT_NEAR(contrastRatio(QColor(0, 0, 0, 128), Qt::white), contrastRatio(QColor(0x7F, 0x7F, 0x7F), Qt::white), 0.05);
  // A colour that reads already stays itself; one that does not moves just far enough, darker on a
  // light background, lighter on a dark one.
  EXPECT_EQ(withContrast(Qt::black, Qt::white, kTextContrast), QColor(Qt::black));
  const QColor pastel(0x7F, 0xD0, 0xF0);
  const QColor onLight = withContrast(pastel, Qt::white, kTextContrast);
  EXPECT_GE(contrastRatio(onLight, Qt::white), kTextContrast);
  EXPECT_LT(contrastRatio(onLight, Qt::white), kTextContrast + 0.1);
  EXPECT_LT(relativeLuminance(onLight), relativeLuminance(pastel));
  const QColor onDark = withContrast(QColor(0x8B, 0, 0), QColor(0x1E, 0x1F, 0x26), kTextContrast);
  EXPECT_GE(contrastRatio(onDark, QColor(0x1E, 0x1F, 0x26)), kTextContrast);
  EXPECT_GT(relativeLuminance(onDark), relativeLuminance(QColor(0x8B, 0, 0)));
  // A fill deepened under white text.
  const QColor green(0x3F, 0xA3, 0x4D);
  const QColor deeper = fillForText(green, Qt::white, kTextContrast);
  EXPECT_GE(contrastRatio(Qt::white, deeper), kTextContrast);
  EXPECT_LT(relativeLuminance(deeper), relativeLuminance(green));
  EXPECT_EQ(fillForText(QColor(0x80, 0, 0x80), Qt::white, kTextContrast), QColor(0x80, 0, 0x80));
}

// A 1024 × 600 netbook screen with a 28-pixel panel along its top, and a 1366 × 768 screen to its
// right; decorations of a 24-pixel title bar and 2-pixel borders.
TEST(WindowPlacement, WindowsOpenAndComeBackInsideTheScreens) {
  const ScreenArea netbook{{0, 0, 1024, 600}, {0, 28, 1024, 572}};
  const ScreenArea laptop{{1024, 0, 1366, 768}, {1024, 0, 1366, 768}};
  const ScreenLayout screens{{netbook, laptop}, 0};
  const QMargins frame(2, 24, 2, 2);
  struct Case {
    const char* name;
    QPointF pointer;
    std::optional<QRect> shown;  // where the window was; none: it opens
    QSize size;
    QRect expected;
  } cases[] = {
      // The settings window (860 × 680) on the netbook: as tall as the panel leaves, title bar in view.
      {"opens taller than the screen", {100, 100}, std::nullopt, {860, 680}, {82, 52, 860, 546}},
      // The words window (1100 × 720): no wider or taller than the netbook.
      {"opens larger than the screen", {100, 100}, std::nullopt, {1100, 720}, {2, 52, 1020, 546}},
      {"opens centred on the pointer's screen", {1500, 300}, std::nullopt, {860, 680}, {1277, 55, 860, 680}},
      // The words window on 1366 × 768: whole, its bottom edge on the screen's.
      {"opens whole on a 768 screen", {1500, 300}, std::nullopt, {1100, 720}, {1157, 35, 1100, 720}},
      {"stays where it was", {100, 100}, QRect(1100, 40, 600, 400), {600, 400}, {1100, 40, 600, 400}},
      {"comes back over the bottom edge", {100, 100}, QRect(300, 400, 600, 400), {600, 400}, {300, 198, 600, 400}},
      {"comes back under the panel", {100, 100}, QRect(300, 10, 600, 400), {600, 400}, {300, 52, 600, 400}},
      {"on the screen it meets most", {100, 100}, QRect(900, 100, 600, 400), {600, 400}, {1026, 100, 600, 400}},
      {"shrinks to the screen it is on", {100, 100}, QRect(10, 60, 1100, 720), {1100, 720}, {2, 52, 1020, 546}},
      {"on a screen that is gone: centred again", {100, 100}, QRect(4000, 100, 600, 400), {600, 400},
       {212, 125, 600, 400}},
  };
  for (const Case& c : cases) {
    const QRect got = c.shown ? keptContent(screens, c.pointer, *c.shown, frame)
                              : centredContent(screens, c.pointer, c.size, frame);
    EXPECT_EQ(got, c.expected) << c.name;
    // The frame, decorations included, inside the visible area of one screen.
    const QRect withFrame = got.marginsAdded(frame);
    EXPECT_TRUE(netbook.visible.toRect().contains(withFrame) || laptop.visible.toRect().contains(withFrame)) << c.name;
  }

  // Least sizes: as asked where the screen holds them, else what it holds inside the decorations.
  EXPECT_EQ(leastSizeWithin({760, 460}, netbook.visible, frame), QSize(760, 460));
  EXPECT_EQ(leastSizeWithin({1280, 480}, netbook.visible, frame), QSize(1020, 480));
  EXPECT_EQ(leastSizeWithin({760, 700}, laptop.visible, frame), QSize(760, 700));
  EXPECT_EQ(leastSizeWithin({760, 800}, laptop.visible, frame), QSize(760, 742));
}

// A text laid out `width` Chinese characters wide, and the lines it should take (joined with "|").
struct WrapCase {
  const char* text;
  int width;
  const char* lines;
};

// Lays each case out in `font` and checks its lines, that each fits, and that the height is that
// of the lines Qt gives, one per line.
void expectWrapped(const QFont& font, std::initializer_list<WrapCase> cases) {
  const qreal em = QFontMetricsF(font).horizontalAdvance(QStringLiteral("一"));
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.text);
    QTextLayout layout;
    const qreal height = layOutWrapped(layout, QString::fromUtf8(c.text), font, Qt::AlignLeft, c.width * em + 0.5);
    EXPECT_EQ(wrappedLines(layout).join(u'|'), QString::fromUtf8(c.lines));
    EXPECT_NEAR(height, layout.lineCount() * QFontMetricsF(font).height(), layout.lineCount());
    for (int i = 0; i < layout.lineCount(); ++i) EXPECT_LE(layout.lineAt(i).naturalTextWidth(), c.width * em + 0.5);
  }
}

// A paragraph of Chinese never ends on a line of one character with its punctuation: the line
// before hands it a character, where Qt's breaks allow it and every line still fits. Widths are in
// Chinese characters of the font.
TEST(WrappedText, NoParagraphEndsOnOneCharacterAlone) {
  EXPECT_TRUE(isLoneLine(u"現。"));
  EXPECT_TRUE(isLoneLine(u"會」。"));
  EXPECT_TRUE(isLoneLine(u"「好」 "));
  EXPECT_TRUE(isLoneLine(u"。"));
  EXPECT_FALSE(isLoneLine(u"出現。"));
  EXPECT_FALSE(isLoneLine(u"F1"));

  expectWrapped(fonts::chinese(20), {
      {"一二三四五六七八九。", 9, "一二三四五六七|八九。"},                // was 一二三四五六七八|九。
      {"這篇文章我哪些字不會」。", 10, "這篇文章我哪些字|不會」。"},        // was …不|會」。
      {"一二三四五六七「八」。", 9, "一二三四五六|七「八」。"},            // never a break after 「
      {"一二三四五六七八九十。", 8, "一二三四五六七八|九十。"},            // two characters stand
      {"一二三。", 2, "一二|三。"},                                        // 二三。 would not fit
      {"一二三四五六七八九。\n一二", 9, "一二三四五六七|八九。|一二"},  // each paragraph
      {"甲\n乙丙", 9, "甲|乙丙"},                                        // a one-line paragraph
      {"一二三。", 10, "一二三。"},
  });
}

// A short term in corner brackets is never cut in two: it starts the next line where it fits
// there (the paragraph may take a line more); a long term, one that cannot fit, or one that opens
// its line falls as Qt breaks it. The lone-character rule never cuts one either.
TEST(WrappedText, ShortQuotedTermsStayWhole) {
  expectWrapped(fonts::chinese(20), {
      {"顯示「執行中」。", 6, "顯示|「執行中」。"},                            // was 顯示「執行|中」。
      {"在畫面中央顯示「執行中」和查字的方式", 9, "在畫面中央顯示|「執行中」和查字的|方式"},
      {"按下「一二三四五六」就好", 8, "按下|「一二三四五六」|就好"},              // six characters
      {"按下「一二三四五六七」就好", 9, "按下「一二三四五六|七」就好"},          // seven: cut as before
      {"「執行中」和查字", 3, "「執行|中」和|查字"},                          // it opens its line
      {"甲乙「丙丁戊己」", 4, "甲乙「丙|丁戊己」"},                            // 「丙丁戊己」 is wider than a line
      {"一二三「四五」六。", 7, "一二三「四五」|六。"},                        // not 一二三「四|五」六。
  });
}


// A status or error line breaks Chinese between its words, never inside one: at every width the
// failure text never splits 磁碟讀寫出錯 as 磁碟讀 / 寫出錯, nor any other of its words, where Qt
// breaks between any two characters; text without Chinese or Japanese is laid out as it is.
TEST(WrappedText, StatusLinesBreakChineseBetweenWords) {
  const QString failure = QStringLiteral("建立資料夾失敗：無法寫入查詢歷史（磁碟讀寫出錯）");
  const QStringList words{"建立", "失敗", "無法", "寫入", "查詢", "歷史", "磁碟", "讀寫", "出錯"};
  const QFont font = fonts::chinese(20);
  const qreal em = QFontMetricsF(font).horizontalAdvance(QStringLiteral("一"));
  bool splitAnywhere = false;
  for (int width = 3; width <= 24; ++width) {
    SCOPED_TRACE(width);
    for (const ChineseBreaks breaks : {ChineseBreaks::BetweenCharacters, ChineseBreaks::BetweenWords}) {
      QTextLayout layout;
      layOutWrapped(layout, failure, font, Qt::AlignLeft, width * em + 0.5, breaks);
      const QStringList lines = wrappedLines(layout);
      EXPECT_EQ(lines.join(QString()), failure);
      for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        for (const QString& word : words) {
          const bool split = lines[i].endsWith(word.front()) && lines[i + 1].startsWith(word.back());
          if (breaks == ChineseBreaks::BetweenWords) {
            EXPECT_FALSE(split) << lines.join(u'|').toStdString();
          } else {
            splitAnywhere = splitAnywhere || split;
          }
        }
      }
      for (int i = 0; i < layout.lineCount(); ++i) EXPECT_LE(layout.lineAt(i).naturalTextWidth(), width * em + 0.5);
    }
  }
  EXPECT_TRUE(splitAnywhere) << "the text tells the two ways apart";
  EXPECT_EQ(joinedWithinWords(QStringLiteral("disk I/O error")), QStringLiteral("disk I/O error"));
  EXPECT_EQ(joinedWithinWords(QStringLiteral("讀寫")), QStringLiteral("讀\u2060寫"));
}

}  // namespace
}  // namespace kivomar
