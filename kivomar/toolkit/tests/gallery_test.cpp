// The gallery: every themed control in every state, in each of the six themes and once zoomed,
// rendered on the offscreen platform into PNG files under $KIVOMAR_TEST_OUTPUT (toolkit-gallery-
// <theme>.png, toolkit-gallery-zoom.png, toolkit-toast.png) for a person to look at. The test
// itself checks what can be checked in the pictures: the colours at known points, and that no
// title is wider than the control that draws it.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "testing/TestSeams.h"
#include "toolkit/Contrast.h"
#include "toolkit/ControlRules.h"
#include "toolkit/ThemePalette.h"
#include "toolkit/FlowRow.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/Toast.h"
#include "toolkit/WindowZoom.h"

namespace kivomar {
namespace {

// Gives the folder every picture goes to and creates it with its missing parents; an existing
// folder is fine. An unset and an empty KIVOMAR_TEST_OUTPUT both fall back to the temporary
// directory. A folder that could not be made shows up as the failed save in render().
QString outputDir() {
  const QByteArray env = qgetenv("KIVOMAR_TEST_OUTPUT");
  const QString dir = env.isEmpty() ? QDir::temp().filePath(QStringLiteral("kivomar-test-output")) : QString::fromLocal8Bit(env);
  QDir().mkpath(dir);
  return dir;
}

// Everything the gallery checks after rendering.
struct Page {
  // Owns every other widget here through Qt's parent chain; the remaining pointers only borrow.
  // Deleting it leaves them all dangling, so nothing of a Page may be read afterwards.
  ThemedView* root = nullptr;
  PillButton* resting = nullptr;
  PillButton* primary = nullptr;
  PillButton* primaryHover = nullptr;
  PillButton* primaryDown = nullptr;
  SegmentButton* chosenHover = nullptr;  // the chosen segment under the pointer
  PillButton* armed = nullptr;
  WindowTab* currentTab = nullptr;
  SearchBox* focusedSearch = nullptr;
  // Also takes in the menu pills and the single segment buttons, so expectTitlesFit() covers each
  // control that draws a title as a pill button does.
  QList<PillButton*> pills;
  QList<WindowTab*> tabs;
  // Plain Qt widgets, drawn by the application's themed style.
  QCheckBox* unticked = nullptr;
  QCheckBox* ticked = nullptr;
  QPushButton* push = nullptr;
  QLineEdit* field = nullptr;
  QScrollBar* scroll = nullptr;
};

// The label has no parent yet; the layout it is added to gives it one. The colour goes in through
// WindowText, the palette role a QLabel draws its text with.
QLabel* caption(const QString& text, const Theme& theme) {
  auto* label = new QLabel(text);
  label->setFont(fonts::system(11));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, theme.fgDim);
  label->setPalette(p);
  return label;
}

// The view is already in `into` when it comes back, and callers then install a layout of their own
// on it. The flow panel passes false because it sets a border on all four sides instead.
ThemedView* bar(const Theme& theme, QBoxLayout* into, bool withBorder = true) {
  auto* view = new ThemedView;
  view->setFill(theme.bg2);
  if (withBorder) view->setBottomBorder(theme.border);
  into->addWidget(view);
  return view;
}

// Forces each state through setters, since no real pointer or key press takes part. Nothing has
// its final geometry until render() has shown the page, and the caller must delete page.root.
Page buildPage(const Theme& theme, const QString& name) {
  Page page;
  page.root = new ThemedView;
  applyWindowTheme(page.root, theme);
  page.root->setFill(theme.bg);
  page.root->setBorder(theme.border);
  auto* column = new QVBoxLayout(page.root);
  // No side margins here, so the tab bar reaches both window edges; the body layout below brings
  // its own 16 pixels.
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(10);

  // Window tabs on a bar.
  ThemedView* tabsBar = bar(theme, column);
  auto* tabsRow = new QHBoxLayout(tabsBar);
  tabsRow->setContentsMargins(12, 8, 12, 0);
  tabsRow->setSpacing(4);
  struct TabSpec {
    const char* icon;
    const char* name;
    const char* note;
    bool spark, current, hover;
  } tabs[] = {
      {"🕘", "查詢歷史", "你查過的單字", false, true, false},
      {"✦", "突發奇想", "一個字的關聯圖", true, false, true},
      {"🕘", "查詢歷史", "滑過 hover", false, false, true},
      {"✦", "突發奇想", "一個字的關聯圖", true, false, false},
      {"✦", "突發奇想", "目前分頁 current", true, true, false},
  };
  for (const TabSpec& s : tabs) {
    auto* tab = new WindowTab(QString::fromUtf8(s.icon), QString::fromUtf8(s.name), QString::fromUtf8(s.note), s.spark);
    tab->setTheme(theme);
    tab->setCurrent(s.current);
    tab->setHover(s.hover);
    // The bottom alignment keeps a tab at its hinted height instead of stretching it to the row,
    // and the stretch after the loop takes the spare width. expectTitlesFit() needs both, as it
    // compares each tab's size with its hint exactly.
    tabsRow->addWidget(tab, 0, Qt::AlignBottom);
    page.tabs << tab;
    // Two of the five tabs are current, the first and the last; only the first is kept for the
    // colour check.
    if (s.current && !page.currentTab) page.currentTab = tab;
  }
  tabsRow->addStretch();

  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 0, 16, 0);
  body->setSpacing(8);
  column->addLayout(body);
  body->addWidget(caption(name + QStringLiteral(" — 按鈕：一般、滑過、按下、使用中、主要（靜止、滑過、按下）、危險、待確認、停用"), theme));

  // Sets the theme, applies the state, then adds the button to the row and to page.pills. Buttons
  // made without this helper have to be added to page.pills by hand, or their widths go unchecked.
  auto addPill = [&](QBoxLayout* row, const QString& title, const std::function<void(PillButton*)>& set) {
    PillButton* b = PillButton::make(title);
    b->setTheme(theme);
    set(b);
    row->addWidget(b);
    page.pills << b;
    return b;
  };
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  page.resting = addPill(buttons, QStringLiteral("匯出 CSV"), [](PillButton*) {});
  addPill(buttons, QStringLiteral("設定"), [](PillButton* b) { b->setHover(true); });
  addPill(buttons, QStringLiteral("重新整理"), [](PillButton* b) { b->setDown(true); });
  addPill(buttons, QStringLiteral("收藏"), [](PillButton* b) { b->setActive(true); });
  page.primary = addPill(buttons, QStringLiteral("完成"), [](PillButton* b) { b->setPrimary(true); });
  page.primaryHover = addPill(buttons, QStringLiteral("下一步"), [](PillButton* b) {
    b->setPrimary(true);
    b->setHover(true);
  });
  page.primaryDown = addPill(buttons, QStringLiteral("儲存設定"), [](PillButton* b) {
    b->setPrimary(true);
    b->setHover(true);
    b->setDown(true);
  });
  // Hover is needed to show anything: by the colour rules a danger button at rest looks like a
  // plain one, and only the pointer or the armed state turns it red.
  addPill(buttons, QStringLiteral("刪除"), [](PillButton* b) {
    b->setDanger(true);
    b->setHover(true);
  });
  page.armed = addPill(buttons, QStringLiteral("再按一次清除全部"), [](PillButton* b) {
    b->setDanger(true);
    b->setArmed(true);
  });
  addPill(buttons, QStringLiteral("停用"), [](PillButton* b) { b->setEnabled(false); });
  // Disabled and active together is a look of its own: the accent fill stays while the title turns
  // to the dimmed colour.
  addPill(buttons, QStringLiteral("停用中"), [](PillButton* b) {
    b->setEnabled(false);
    b->setActive(true);
  });
  buttons->addStretch();
  body->addLayout(buttons);

  body->addWidget(caption(QStringLiteral("膠囊、選單膠囊、分段"), theme));
  auto* pills = new QHBoxLayout;
  pills->setSpacing(8);
  addPill(pills, QStringLiteral("全部"), [](PillButton* b) { b->setPill(true); });
  addPill(pills, QStringLiteral("日本語"), [](PillButton* b) {
    b->setPill(true);
    b->setActive(true);
  });
  addPill(pills, QStringLiteral("English"), [](PillButton* b) {
    b->setPill(true);
    b->setHover(true);
  });
  addPill(pills, QStringLiteral("小字 11"), [](PillButton* b) {
    b->setPill(true);
    b->setFontSize(11);
  });
  MenuPill* folders = MenuPill::make({QStringLiteral("全部資料夾"), QStringLiteral("收藏")});
  folders->setTheme(theme);
  pills->addWidget(folders);
  page.pills << folders;
  MenuPill* order = MenuPill::make({QStringLiteral("最新"), QStringLiteral("依次數")});
  order->setTheme(theme);
  order->setPill(true);
  order->setIndexOfSelectedItem(1);
  pills->addWidget(order);
  page.pills << order;
  auto* views = new Segments({QStringLiteral("列表"), QStringLiteral("卡片"), QStringLiteral("地圖")});
  views->setTheme(theme);
  views->setSelectedSegment(1);
  views->buttons()[2]->setHover(true);
  pills->addWidget(views);
  auto* two = new Segments({QStringLiteral("日→中"), QStringLiteral("英→中")});
  two->setTheme(theme);
  // No segment is selected explicitly here. The later litFill() check on this button relies on a
  // new Segments starting with its first segment chosen.
  page.chosenHover = two->buttons()[0];
  page.chosenHover->setHover(true);
  pills->addWidget(two);
  for (SegmentButton* b : views->buttons()) page.pills << b;
  for (SegmentButton* b : two->buttons()) page.pills << b;
  pills->addStretch();
  body->addLayout(pills);

  body->addWidget(caption(QStringLiteral("搜尋框：空白（提示字）、輸入中"), theme));
  auto* searches = new QHBoxLayout;
  searches->setSpacing(8);
  auto* empty = new SearchBox;
  empty->setPlaceholder(QStringLiteral("搜尋查過的字…"));
  empty->setTheme(theme);
  searches->addWidget(empty);
  page.focusedSearch = new SearchBox;
  page.focusedSearch->setTheme(theme);
  page.focusedSearch->setText(QStringLiteral("食べる 猫 cat"));
  searches->addWidget(page.focusedSearch);
  body->addLayout(searches);

  body->addWidget(caption(QStringLiteral("流式列：換行、伸展的搜尋框、置中"), theme));
  ThemedView* flowPanel = bar(theme, body, false);
  // The cap makes the row wrap although the window is 980 wide: with 8 pixels of margin on each
  // side, the pills get at most 584 at 100% zoom.
  flowPanel->setMaximumWidth(600);
  flowPanel->setBorder(theme.border);
  flowPanel->setRadius(8);
  auto* flowInner = new QVBoxLayout(flowPanel);
  flowInner->setContentsMargins(8, 8, 8, 8);
  auto* flow = new FlowRow;
  flowInner->addWidget(flow);
  for (const char* t : {"本週", "上週", "本月", "今年", "全部時間", "只看收藏", "已複習", "未複習"}) {
    // The parent argument is what puts a pill into the flow row; there is no separate call to add
    // it, so addPill(), which needs a box layout, does not fit here.
    PillButton* b = PillButton::make(QString::fromUtf8(t), std::nullopt, {}, flow);
    b->setTheme(theme);
    b->setPill(true);
    page.pills << b;
  }
  auto* flowSearch = new SearchBox(flow);
  flowSearch->setTheme(theme);
  flowSearch->setPlaceholder(QStringLiteral("篩選"));
  flow->setGrow(flowSearch, 180, 120);
  PillButton* tall = PillButton::make(QStringLiteral("大"), std::nullopt, {}, flow);
  tall->setTheme(theme);
  tall->setFontSize(22);
  page.pills << tall;

  body->addWidget(caption(QStringLiteral("色票：bg bg2 fg fgDim accent border chip freq/freqFg"), theme));
  auto* swatches = new QHBoxLayout;
  swatches->setSpacing(6);
  for (const QColor& c : {theme.bg, theme.bg2, theme.fg, theme.fgDim, theme.accent, theme.border, theme.chip, theme.freq}) {
    auto* swatch = new ThemedView;
    swatch->setFill(c);
    // Without an outline the `bg` swatch would vanish into the window, which is filled with the
    // same colour.
    swatch->setBorder(theme.border);
    swatch->setRadius(4);
    swatch->setFixedSize(36, 22);
    swatches->addWidget(swatch);
  }
  // The freqFg colour has no swatch; it is shown as the text of this label, on the freq colour it
  // is meant to be read on.
  auto* freq = new QLabel(QStringLiteral(" 常用 "));
  freq->setFont(fonts::system(11));
  freq->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:4px;padding:2px 4px;")
                          .arg(theme.freq.name(), theme.freqFg.name()));
  swatches->addWidget(freq);
  swatches->addStretch();
  body->addLayout(swatches);

  body->addWidget(caption(QStringLiteral("Qt 元件：核取方塊、選項、按鈕、文字欄、下拉選單、捲軸"), theme));
  auto* plain = new QHBoxLayout;
  plain->setSpacing(12);
  page.unticked = new QCheckBox(QStringLiteral("未勾選"));
  page.ticked = new QCheckBox(QStringLiteral("已勾選"));
  page.ticked->setChecked(true);
  auto* radio = new QRadioButton(QStringLiteral("選項"));
  radio->setChecked(true);
  page.push = new QPushButton(QStringLiteral("瀏覽…"));
  page.field = new QLineEdit(QStringLiteral("資料夾名稱"));
  auto* combo = new QComboBox;
  combo->addItems({QStringLiteral("淺色"), QStringLiteral("深色")});
  page.scroll = new QScrollBar(Qt::Horizontal);
  // With a page step of 25 on a range of 100, Qt's usual proportion gives a handle of 25/125, a
  // fifth of the groove. At value 40 it stays clear of the right end, where the test expects bare
  // background.
  page.scroll->setRange(0, 100);
  page.scroll->setPageStep(25);
  page.scroll->setValue(40);
  page.scroll->setFixedWidth(160);
  // The list type is spelled out because the pointers are of different classes, and a bare braced
  // list would not deduce a common one.
  for (QWidget* w : std::initializer_list<QWidget*>{page.unticked, page.ticked, radio, page.push, page.field, combo, page.scroll}) {
    plain->addWidget(w);
  }
  plain->addStretch();
  body->addLayout(plain);
  column->addStretch();
  return page;
}

// Sends the event straight to the inner field, so the focused look does not depend on the window
// system activating the window. The application's real focus widget does not change.
void focusIn(SearchBox* box) {
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(box->field(), &in);
}

// Must run before any size or pixel is checked, because it settles the layout. A failed ASSERT
// leaves only this function; the calling test goes on.
void render(QWidget* root, const QString& file) {
  root->show();
  // Layout requests travel up one level per turn of the event loop.
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
  const QPixmap pixmap = root->grab();
  ASSERT_FALSE(pixmap.isNull());
  ASSERT_TRUE(pixmap.save(QDir(outputDir()).filePath(file))) << file.toStdString();
}

// No control draws a title wider than itself.
void expectTitlesFit(const Page& page) {
  // The second check catches a button squeezed by its row while its title still fits. By the size
  // rules a 40.3 wide title asks for a 63 wide button; at 50 the first check would pass and the
  // second fail.
  for (PillButton* b : page.pills) {
    const qreal title = QFontMetricsF(b->titleFont()).horizontalAdvance(b->title());
    EXPECT_LE(title, b->width()) << b->title().toStdString();
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->title().toStdString();
  }
  for (WindowTab* t : page.tabs) EXPECT_EQ(t->size(), t->sizeHint()) << t->name().toStdString();
}

// The point is in the widget's own coordinates and is used as an image pixel, which holds at a
// device pixel ratio of 1.
QColor pixel(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }

// The highest contrast any pixel of `area` of `w` reaches against `background`.
qreal bestContrast(QWidget* w, const QRect& area, const QColor& background) {
  const QImage image = w->grab().toImage();
  // 1 is the lowest ratio there is, that of two equal colours. An empty area therefore returns 1
  // and fails the callers' thresholds instead of passing unnoticed.
  qreal best = 1;
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence `<=`.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
  }
  return best;
}

// Asks the widget's own style where it draws the box, so the checks follow the style's layout
// instead of fixed coordinates.
QRect indicatorOf(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
}

TEST(Gallery, EveryControlInEveryTheme) {
  testing::FakeTimers timers;
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    Page page = buildPage(theme, choice.label + " " + choice.name);
    page.root->resize(980, 540);
    // Comes before render(), so that both the saved picture and the later pixel checks see the
    // focused outline.
    focusIn(page.focusedSearch);
    render(page.root, QStringLiteral("toolkit-gallery-%1.png").arg(choice.name));
    expectTitlesFit(page);

    // Colours where the parts are.
    const QString what = choice.name;
    // Four pixels in, at half height, lies between the outline and the title: by the size rules a
    // title 40 wide gets a button 62 wide, 11 pixels of room on each side.
    EXPECT_EQ(pixel(page.resting, QPoint(4, page.resting->height() / 2)), theme.bg) << what.toStdString();
    EXPECT_EQ(pixel(page.primary, QPoint(4, page.primary->height() / 2)), theme.accent) << what.toStdString();
    // Lit controls answer the pointer and the press.
    EXPECT_EQ(pixel(page.primaryHover, QPoint(4, page.primaryHover->height() / 2)), litFill(theme, true, false))
        << what.toStdString();
    EXPECT_EQ(pixel(page.primaryDown, QPoint(4, page.primaryDown->height() / 2)), litFill(theme, true, true))
        << what.toStdString();
    EXPECT_EQ(pixel(page.chosenHover, QPoint(page.chosenHover->width() / 2, 3)), litFill(theme, true, false))
        << what.toStdString();
    // Row 0 is the outline itself, and the middle of the width keeps clear of the rounded corners.
    EXPECT_EQ(pixel(page.resting, QPoint(page.resting->width() / 2, 0)), controlOutline(theme)) << what.toStdString();
    EXPECT_EQ(pixel(page.armed, QPoint(page.armed->width() / 2, 0)), dangerRed()) << what.toStdString();
    EXPECT_EQ(pixel(page.currentTab, QPoint(page.currentTab->width() / 2, 1)), theme.accent) << what.toStdString();
    EXPECT_TRUE(page.focusedSearch->focused());
    // Row 1 tells focus from rest: the focused outline is 2 wide at inset 1 and covers rows 0 and
    // 1, the resting one is 1 wide at inset 0.5 and covers row 0 only.
    EXPECT_EQ(pixel(page.focusedSearch, QPoint(page.focusedSearch->width() / 2, 1)), theme.accent) << what.toStdString();

    // Plain Qt widgets in the theme: an unticked box stands 3:1 from the window, a ticked one is
    // filled with the accent, the scroll bar lies on the window's background with a handle that
    // stands 3:1 from it, the push button on `bg2`, the text field on `bg`.
    EXPECT_GE(bestContrast(page.unticked, indicatorOf(page.unticked), theme.bg), kGraphicContrast) << what.toStdString();
    const QRect tick = indicatorOf(page.ticked);
    EXPECT_EQ(pixel(page.ticked, QPoint(tick.center().x(), tick.top() + 2)), theme.accent) << what.toStdString();
    EXPECT_GE(bestContrast(page.ticked, tick, theme.accent), kTextContrast) << what.toStdString();
    EXPECT_EQ(pixel(page.scroll, QPoint(page.scroll->width() - 2, 0)), theme.bg) << what.toStdString();
    EXPECT_GE(bestContrast(page.scroll, page.scroll->rect(), theme.bg), kGraphicContrast) << what.toStdString();
    EXPECT_EQ(pixel(page.push, QPoint(page.push->width() / 2, 3)), theme.bg2) << what.toStdString();
    EXPECT_EQ(pixel(page.field, QPoint(4, page.field->height() / 2)), theme.bg) << what.toStdString();
    // The field's text stands clear of its rounded outline: the first columns inside it are fill.
    const QImage field = page.field->grab().toImage();
    // Starts at the full width, so a field showing no text at all fails the upper bound of 12
    // below.
    int firstInk = field.width();
    for (int y = 3; y < field.height() - 3; ++y) {
      // Starts past the outline's columns and stops at the first pixel that is not fill; only the
      // leftmost ink of each row matters.
      for (int x = 2; x < field.width() / 2; ++x) {
        if (field.pixelColor(x, y) != theme.bg) {
          firstInk = std::min(firstInk, x);
          break;
        }
      }
    }
    EXPECT_GE(firstInk, 7) << what.toStdString();
    EXPECT_LT(firstInk, 12) << what.toStdString();
    // Frees the whole page before the next theme builds its own.
    delete page.root;
  }
}

TEST(Gallery, ZoomedWindowAndToast) {
  testing::FakeTimers timers;
  testing::TestUserDefaults defaults;
  const Theme theme = themeNamed("light");
  Page page = buildPage(theme, QStringLiteral("淺色 light · 150%"));
  WindowZoom zoom(page.root, QStringLiteral("gallery"));
  // The zoom is set before render() lays the page out, so the sizes checked below are the zoomed
  // ones.
  zoom.commit(1.5);
  page.root->resize(1400, 800);
  focusIn(page.focusedSearch);
  render(page.root, QStringLiteral("toolkit-gallery-zoom.png"));
  expectTitlesFit(page);
  // The fake timers have not been advanced yet, so no timed hiding can have come before this
  // check.
  EXPECT_TRUE(zoom.badge()->isVisible());
  EXPECT_EQ(page.resting->titleFont().pixelSize(), 20);  // 13 × 1.5 to whole pixels
  // 42 at 150% corresponds to 28 at 100%.
  EXPECT_EQ(page.focusedSearch->height(), 42);
  delete page.root;

  showToast(QStringLiteral("已複製 食べる"));
  // Stops the test here if there is no toast, as render() would dereference the null pointer.
  ASSERT_NE(currentToast(), nullptr);
  render(currentToast(), QStringLiteral("toolkit-toast.png"));
  // Runs what the toast has scheduled for its first two seconds. A deferred delete is not carried
  // out by plain event processing here, so the next line asks for it by type and the toast does
  // not outlive the test.
  timers.advance(2000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kivomar
