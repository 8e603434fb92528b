// The popup's own views driven by mouse events: the side column (rows, pin and delete buttons,
// splitter, thumb, wheel and pinch), the resize grip (its zones and drags) and the completion list;
// and pictures of the whole popup in a dark and a light theme and at 200 % on a small screen,
// written as PNG and checked for their colours and texts.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "PopupTestSupport.h"
#include "popup/GlyphButton.h"
#include "popup/PopupColors.h"
#include "popup/ResizeGrip.h"
#include "popup/SideColumn.h"
#include "testing/RecordedText.h"
#include "entry/Cells.h"
#include "entry/EntryDocument.h"
#include "toolkit/ZoomRules.h"

namespace kivomar::popup {
namespace {

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, w->mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : held,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void click(QWidget* w, QPointF at) {
  mouse(w, QEvent::MouseButtonPress, at);
  mouse(w, QEvent::MouseButtonRelease, at);
}

void wheel(QWidget* w, QPointF at, int angle, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, m, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

QList<SideItem> twelveItems() {
  QList<SideItem> items;
  for (int i = 0; i < 12; ++i) {
    items.push_back({i + 1, i < 2, i == 3 ? QStringLiteral("en") : QStringLiteral("ja"),
                     i == 3 ? QStringLiteral("cat") : QStringLiteral("言葉%1").arg(i), QStringLiteral("ことば"),
                     QStringLiteral("word")});
  }
  return items;
}

class SideColumnTest : public ::testing::Test {
 protected:
  SideColumnTest() {
    parent.resize(400, 300);
    side = new SideColumn(&parent);
    side->setGeometry(0, 0, 124 + SideColumn::kSplitterReach, 300);
    side->items = twelveItems();
    side->total = 340;
    side->onLookup = [this](const SideItem& i) { log << QStringLiteral("lookup %1").arg(i.id); };
    side->onPin = [this](const SideItem& i) { log << QStringLiteral("pin %1").arg(i.id); };
    side->onDelete = [this](const SideItem& i) { log << QStringLiteral("delete %1").arg(i.id); };
    side->onSplit = [this](qreal x, bool ended) { log << QStringLiteral("split %1 %2").arg(x).arg(ended); };
    side->onZoom = [this](qreal step) { log << QStringLiteral("zoom %1").arg(step); };
    parent.show();
  }
  QWidget parent;
  SideColumn* side;
  QStringList log;
};

TEST_F(SideColumnTest, ClicksActOnTheRowUnderTheRelease) {
  const SideGeometry g = side->geometry();
  const QRectF pin = g.pinRect(0);
  const QRectF del = g.deleteRect(0);
  click(side, del.center());
  click(side, pin.center());
  click(side, {40, g.rowTop(0) + 10});
  click(side, {40, 10});  // header: nothing
  // Pressed on row 1, released on row 2: row 2.
  mouse(side, QEvent::MouseButtonPress, {40, g.rowTop(1) + 10});
  mouse(side, QEvent::MouseButtonRelease, {40, g.rowTop(2) + 10});
  EXPECT_EQ(log, (QStringList{"delete 1", "pin 1", "lookup 1", "lookup 3"}));

  // Hover follows the pointer and is redrawn; leaving clears it.
  mouse(side, QEvent::MouseMove, pin.center(), Qt::NoButton);
  EXPECT_TRUE(side->hover == SideHover::pin(0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(side, &leave);
  EXPECT_TRUE(side->hover == SideHover::none());
}

TEST_F(SideColumnTest, SplitterDragReportsEveryMoveAndTheRelease) {
  mouse(side, QEvent::MouseButtonPress, {125, 100});  // 1 point outside the column
  EXPECT_TRUE(side->splitDragging());
  mouse(side, QEvent::MouseMove, {180, 100});
  mouse(side, QEvent::MouseMove, {200, 100});
  mouse(side, QEvent::MouseButtonRelease, {210, 100});
  EXPECT_FALSE(side->splitDragging());
  EXPECT_EQ(log, (QStringList{"split 180 0", "split 200 0", "split 210 1"}));
  EXPECT_TRUE(side->hover == SideHover::none());  // released far from the column
}

TEST_F(SideColumnTest, ThumbJumpsToThePointerAndDrags) {
  SideGeometry g = side->geometry();
  ASSERT_TRUE(g.hasThumb());
  const qreal ratio = g.thumbRatio();
  mouse(side, QEvent::MouseButtonPress, {118, 200});  // the strip, below the thumb
  EXPECT_TRUE(side->thumbDragging());
  g = side->geometry();
  EXPECT_NEAR(g.thumbY() + g.thumbHeight() / 2, 200, 1e-6);
  const qreal scroll = side->scroll;
  mouse(side, QEvent::MouseMove, {118, 210});
  EXPECT_NEAR(side->scroll, std::min(scroll + ratio * 10, g.maxScroll()), 1e-6);
  mouse(side, QEvent::MouseButtonRelease, {118, 210});
  EXPECT_FALSE(side->thumbDragging());
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(SideColumnTest, WheelScrollsWithinTheListAndZoomsWithCtrl) {
  wheel(side, {40, 100}, 120, Qt::ControlModifier);
  EXPECT_EQ(side->scroll, 0);
  wheel(side, {40, 100}, -120);  // one notch: three lines of 16
  EXPECT_EQ(side->scroll, 48);
  wheel(side, {40, 100}, 120 * 5);
  EXPECT_EQ(side->scroll, 0);
  wheel(side, {40, 100}, -120 * 50);
  EXPECT_EQ(side->scroll, side->geometry().maxScroll());
  // A taller column scrolls less far at once.
  side->resize(side->width(), 450);
  EXPECT_EQ(side->scroll, side->geometry().maxScroll());

  QNativeGestureEvent small(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, {}, {}, {}, 0.01, {});
  QApplication::sendEvent(side, &small);
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, {}, {}, {}, -0.05, {});
  QApplication::sendEvent(side, &pinch);
  EXPECT_EQ(log, (QStringList{"zoom 0.1", "zoom -0.1"}));
}

// At the smallest zoom every text of the column keeps to the least size a zoomed view draws, as
// the entry's chips do: the header, the words and the readings and glosses under and beside them
// (narrow and wide rows, Japanese and English), and the buttons of the row under the pointer.
TEST_F(SideColumnTest, EveryTextIsLegibleAtTheSmallestZoom) {
  side->zoom = 0.7;
  for (const int width : {124, 300}) {
    SCOPED_TRACE(width);
    side->setGeometry(0, 0, width + SideColumn::kSplitterReach, 300);
    side->hover = SideHover::row(3);  // the English row, under a pinned one
    const QStringList texts = testing::drawnTexts(side);
    const QList<QFont> fonts = testing::drawnFonts(side);
    ASSERT_EQ(texts.size(), fonts.size());
    for (const QString& shown : {QStringLiteral("word"), QStringLiteral("✕"), QStringLiteral("☆")}) {
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(shown); }))
          << shown.toStdString() << " in " << texts.join(u'|').toStdString();
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
      EXPECT_GE(fonts[i].pixelSize(), kLeastTextSize) << texts[i].toStdString();
    }
  }
  side->items.clear();
  for (const QFont& font : testing::drawnFonts(side)) EXPECT_GE(font.pixelSize(), kLeastTextSize);  // 尚無查詢紀錄
}

// A sentence payload of `text` cut at "|" into words as the analyser would: punctuation a symbol,
// the particles function words, the rest content words, each read as written.
QJsonObject sentencePayload(const QString& text, const QString& lang = {}) {
  static const QStringList particles{"は", "が", "を", "に", "で", "と", "も", "の", "へ", "まで", "から", "よ", "ね", "か"};
  QJsonArray words;
  for (const QString& surface : text.split(u'|')) {
    bool symbol = true;
    for (const QChar c : surface) symbol = symbol && !c.isLetterOrNumber();
    const QString kind = symbol ? "symbol" : particles.contains(surface) ? "function" : "content";
    QJsonObject word{{"surface", surface}, {"kind", kind}};
    if (lang.isEmpty()) word.insert("reading", surface);
    if (!symbol && !lang.isEmpty()) word.insert("base", surface.toLower());
    words.push_back(word);
  }
  QJsonObject payload{{"kind", "sentence"}, {"words", words}};
  if (!lang.isEmpty()) payload.insert("lang", lang);
  return payload;
}

// The text a line of `block` shows at its start or its end (its first or last character, a word
// cell's first or last character), spaces and joiners left aside.
QChar lineEdge(const QTextDocument* document, const QTextBlock& block, const QTextLine& line, bool start) {
  const QString text = block.text();
  const int from = line.textStart();
  const int to = line.textStart() + line.textLength();
  for (int k = 0; k < to - from; ++k) {
    const int i = start ? from + k : to - 1 - k;
    const QChar c = text.at(i);
    if (c.isSpace() || c == QChar(0x2060)) continue;
    if (c != QChar::ObjectReplacementCharacter) return c;
    const auto cell = std::dynamic_pointer_cast<const entry::RubyLineCell>(entry::cellAt(document, block.position() + i));
    if (cell && !cell->string.isEmpty()) return start ? cell->string.front() : cell->string.back();
  }
  return {};
}

// The lines of the sentence view's word line (the paragraph with the most cells, or the first of
// English text after the head) as "start…end" pairs; and whether one breaks as Japanese text never
// does: a line starting with 。、，．」』）…ー or a comma or full stop, a line ending with 「『（.
QStringList badBreaks(const QTextDocument* document, int width) {
  const QString noStart = QStringLiteral("。、，．」』）！？…ー,.");
  const QString noEnd = QStringLiteral("「『（");
  QTextDocument* laidOut = const_cast<QTextDocument*>(document);
  laidOut->setTextWidth(width);
  QStringList bad;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int i = 0; layout && i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      if (i > 0 && noStart.contains(lineEdge(document, block, line, true))) {
        bad << QStringLiteral("%1: line %2 starts with %3").arg(width).arg(i).arg(lineEdge(document, block, line, true));
      }
      if (i + 1 < layout->lineCount() && noEnd.contains(lineEdge(document, block, line, false))) {
        bad << QStringLiteral("%1: line %2 ends with %3").arg(width).arg(i).arg(lineEdge(document, block, line, false));
      }
    }
  }
  return bad;
}

// The sentence view breaks its words into lines as Japanese text breaks: no line starts with 。、」
// nor ends with 「（, in the popup at 100 % and 70 % on a 1024 × 600 screen and at every width
// between; English words start no line with a comma or a full stop.
class SentenceLines : public testsupport::PopupTest, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    testsupport::PopupTest::SetUp();
    popupScreens() = {[] { return ScreenLayout{{ScreenArea{{0, 0, 1024, 600}, {0, 0, 1024, 600}}}, 0}; },
                      [this] { return pointer; }};
    QJsonObject settings = testsupport::defaultSettings();
    settings.insert("popupZoom", GetParam());
    bridge.reply("get_settings", settings);
  }
};

TEST_P(SentenceLines, NoLineStartsWithClosingPunctuation) {
  const double zoom = GetParam();
  make();
  const char* const japanese[] = {
      "きのう|は|ともだち|と|こうえん|を|あるいて|、|えき|まで|いきました|。",
      "「|おはよう|」|と|せんせい|が|いいました|。|「|はい|、|おはよう|ございます|」|と|こたえました|。",
      "わたし|は|（|たぶん|）|あした|の|あさ|、|はやく|おきて|、|えき|まで|あるきます|。",
      "ねこ|が|すき|です|。|でも|、|いぬ|も|すき|です|よ|。|とり|は|ちょっと|…|。",
      "あさ|、|ひる|、|よる|、|まいにち|にほんご|を|べんきょう|して|います|。",
  };
  const struct {
    QJsonObject payload;
    const char* name;
  } cases[] = {
      {sentencePayload(QString::fromUtf8(japanese[0])), japanese[0]},
      {sentencePayload(QString::fromUtf8(japanese[1])), japanese[1]},
      {sentencePayload(QString::fromUtf8(japanese[2])), japanese[2]},
      {sentencePayload(QString::fromUtf8(japanese[3])), japanese[3]},
      {sentencePayload(QString::fromUtf8(japanese[4])), japanese[4]},
      {sentencePayload(QStringLiteral("I| |walked| |in| |the| |park|, |then| |went| |home| |by| |train|. |It| |was| |late|."),
                       QStringLiteral("en")),
       "English"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showAndSettle(lookupEvent(c.payload));
    const QTextDocument* document = popup->text()->document();
    const int shown = static_cast<int>(document->textWidth());
    ASSERT_GT(shown, 100);
    if (first) {
      popup->panel()->grab().toImage().save(
          testsupport::outputPath(QStringLiteral("popup-sentence-%1.png").arg(qRound(zoom * 100))));
      first = false;
    }
    // As the popup shows it, then narrower and wider, a few points at a time.
    QStringList bad = badBreaks(document, shown);
    for (int width = 120; width <= 640; width += 3) bad << badBreaks(document, width);
    EXPECT_TRUE(bad.isEmpty()) << bad.mid(0, 8).join(u'\n').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, SentenceLines, ::testing::Values(1.0, 0.7));

TEST(ResizeGrip, TakesTheMouseOnlyInItsZones) {
  QWidget window;
  window.setMinimumSize(260, 140);
  window.setGeometry(100, 100, 400, 300);
  QWidget content(&window);
  content.setGeometry(0, 0, 400, 300);
  ResizeGrip grip(&window);
  grip.setGeometry(0, 0, 400, 300);
  window.show();
  EXPECT_EQ(window.childAt(200, 2), &grip);  // 2 below the top edge: a top resize
  EXPECT_EQ(window.childAt(200, 4), &content);  // 4 below: the content
  EXPECT_EQ(window.childAt(397, 150), &grip);
  EXPECT_EQ(window.childAt(383, 283), &grip);  // the bottom-right square is 18
  EXPECT_EQ(window.childAt(10, 10), &grip);    // the top-left one 14
  EXPECT_EQ(window.childAt(15, 15), &content);
  EXPECT_EQ(ResizeGrip::cursorFor(EdgeTop | EdgeLeft), Qt::SizeFDiagCursor);
  EXPECT_EQ(ResizeGrip::cursorFor(EdgeBottom | EdgeLeft), Qt::SizeBDiagCursor);
  EXPECT_EQ(ResizeGrip::cursorFor(EdgeRight), Qt::SizeHorCursor);
  EXPECT_EQ(ResizeGrip::cursorFor(EdgeBottom), Qt::SizeVerCursor);
}

TEST(ResizeGrip, DragsResizeTheWindowAndReportTheEndOnce) {
  QWidget window;
  window.setMinimumSize(260, 140);
  window.setGeometry(100, 100, 400, 300);
  ResizeGrip grip;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&grip);
  window.show();
  int ends = 0;
  grip.onEnd = [&] { ++ends; };

  // The left edge stops at the minimum width; the right edge stays.
  ASSERT_TRUE(grip.beginDrag({3, 150}, {103, 250}));
  EXPECT_EQ(grip.shown(), EdgeLeft);
  grip.dragTo({153, 250});
  EXPECT_EQ(window.geometry(), QRect(150, 100, 350, 300));
  grip.dragTo({400, 250});
  EXPECT_EQ(window.geometry(), QRect(240, 100, 260, 300));
  grip.endDrag({3, 150});
  EXPECT_EQ(ends, 1);

  // The top edge upwards: the bottom edge stays, whole pixels.
  window.setGeometry(100, 100, 400, 300);
  ASSERT_TRUE(grip.beginDrag({200, 1}, {300, 101}));
  grip.dragTo({300, 50.6});
  EXPECT_EQ(window.geometry(), QRect(100, 49, 400, 351));  // 49.6 rounds out to 49
  grip.endDrag({200, 1});
  EXPECT_EQ(ends, 2);

  // A click, or a drag the minimum stops from the start, reports nothing; the content is no zone.
  ASSERT_TRUE(grip.beginDrag({397, 150}, {497, 250}));
  grip.endDrag({397, 150});
  window.setGeometry(100, 100, 260, 300);
  ASSERT_TRUE(grip.beginDrag({257, 150}, {357, 250}));
  grip.dragTo({300, 250});
  grip.endDrag({257, 150});
  EXPECT_EQ(ends, 2);
  EXPECT_FALSE(grip.beginDrag({100, 100}, {200, 200}));

  // Through mouse events: the bottom-right corner.
  window.setGeometry(100, 100, 400, 300);
  const QPointF corner(395, 295);
  QMouseEvent press(QEvent::MouseButtonPress, corner, QPointF(495, 395), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&grip, &press);
  QMouseEvent move(QEvent::MouseMove, corner, QPointF(515, 425), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&grip, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, corner, QPointF(515, 425), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&grip, &release);
  EXPECT_EQ(window.geometry(), QRect(100, 100, 420, 330));
  EXPECT_EQ(ends, 3);
}

TEST(SuggestListView, RowsPickOnRelease) {
  SuggestList list;
  list.resize(300, 10);
  QList<qsizetype> picked;
  list.onPick = [&](qsizetype i) { picked << i; };
  list.setItems({{"食べる", "たべる"}, {"食べ物", "たべもの"}, {"cat", ""}, {"d", ""}, {"e", ""}}, 1);
  EXPECT_EQ(list.height(), 138);
  EXPECT_EQ(list.selected(), 1);
  click(&list, {50, 4 + 26 * 2 + 5});
  click(&list, {50, 2});  // above the first row
  EXPECT_EQ(picked, (QList<qsizetype>{2}));
  mouse(&list, QEvent::MouseMove, {50, 10}, Qt::NoButton);
  EXPECT_EQ(list.hover(), 0);
}

// ---- Pictures

using testsupport::PopupTest;

int countColour(const QImage& image, const QColor& colour, QRect area = {}) {
  if (area.isNull()) area = image.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y).rgb() == colour.rgb();
  }
  return n;
}

class PopupPictures : public PopupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PopupPictures, LookupWithSideColumnAndSearchBox) {
  const QString themeName = QString::fromLatin1(GetParam());
  QJsonObject settings = testsupport::defaultSettings();
  settings.insert("theme", themeName);
  bridge.reply("get_settings", settings);
  bridge.reply("sidebar_words", QJsonObject{
      {"items", QJsonArray{
                    QJsonObject{{"id", 1}, {"pinned", true}, {"lang", "ja"}, {"word", "猫"}, {"reading", "ねこ"}, {"gloss", "cat"}},
                    QJsonObject{{"id", 2}, {"pinned", false}, {"lang", "ja"}, {"word", "食べる"}, {"reading", "たべる"}, {"gloss", "to eat"}},
                    QJsonObject{{"id", 3}, {"pinned", false}, {"lang", "en"}, {"word", "serendipity"}, {"gloss", "n. 意外發現珍寶的運氣"}},
                    QJsonObject{{"id", 4}, {"pinned", false}, {"lang", "kanji"}, {"word", "日"}, {"reading", "にち"}, {"gloss", "day; sun"}}}},
      {"total", 1234}});
  make();
  const Theme theme = themeNamed(themeName);
  QJsonObject payload = testsupport::termsPayload("食べる", "たべる");
  showAndSettle(lookupEvent(payload));
  // The pointer over the second row: its highlight with the pin and delete buttons.
  SideColumn* side = popup->side();
  side->hover = SideHover::row(1);
  QImage image = popup->panel()->grab().toImage();
  ASSERT_EQ(image.size(), QSize(420, 520));
  image.save(testsupport::outputPath(QStringLiteral("popup-lookup-%1.png").arg(themeName)));

  // Toolbar, side column and entry each in their colour; the accent marker on the current word.
  EXPECT_GT(countColour(image, theme.bg2, QRect(150, 2, 100, 26)), 1500);
  EXPECT_GT(countColour(image, theme.bg2, QRect(2, 200, 110, 300)), 30000);
  EXPECT_GT(countColour(image, theme.bg, QRect(200, 300, 200, 200)), 35000);
  const SideGeometry g = side->geometry();
  const int markerY = static_cast<int>(g.rowTop(1)) + 30 + 8;
  EXPECT_EQ(image.pixelColor(3, markerY).rgb(), theme.accent.rgb());
  EXPECT_GT(countColour(image, pinnedStarColor(theme), QRect(QPointF(g.pinRect(0).topLeft() + QPointF(0, 30)).toPoint(), QSize(18, 18))), 10);
  EXPECT_GT(countColour(image, theme.chip, QRect(4, static_cast<int>(g.rowTop(1)) + 31, 100, 10)), 200);

  // The search box with its completions.
  bridge.reply("complete", QJsonArray{QJsonArray{"食べる", "たべる"}, QJsonArray{"食べ物", "たべもの"}, QJsonArray{"食べ歩き", "たべあるき"}});
  popup->openSearchMode();
  popup->searchFor("たべ");
  image = popup->panel()->grab().toImage();
  image.save(testsupport::outputPath(QStringLiteral("popup-search-%1.png").arg(themeName)));
  EXPECT_TRUE(popup->suggestBox()->isVisible());
  EXPECT_GT(countColour(image, theme.bg2, popup->suggestBox()->geometry().adjusted(4, 4, -4, -4)), 5000);
}

INSTANTIATE_TEST_SUITE_P(Themes, PopupPictures, ::testing::Values("dark", "light"));

// The popup at 200 % on a 1024 × 600 screen, with a side column of words.
class NetbookPictures : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    popupScreens() = {[] { return ScreenLayout{{ScreenArea{{0, 0, 1024, 600}, {0, 0, 1024, 600}}}, 0}; },
                      [this] { return pointer; }};
    QJsonObject settings = testsupport::defaultSettings();
    settings.insert("popupZoom", 2);
    bridge.reply("get_settings", settings);
    QJsonArray words;
    for (const char* word : {"共通", "取る", "猫", "先生", "学校", "食べる", "見る", "行く"}) {
      words.push_back(QJsonObject{{"id", words.size() + 1}, {"pinned", false}, {"lang", "ja"}, {"word", word},
                                  {"reading", "よみ"}, {"gloss", "意思"}});
    }
    bridge.reply("sidebar_words", QJsonObject{{"items", words}, {"total", words.size()}});
  }
  QRect inPanel(const QWidget* w) const { return QRect(w->mapTo(popup->panel(), QPoint(0, 0)), w->size()); }
};

// The search box with its completions open: the side column starts under the list, with the
// entry, so none of its words stands cut in the margin beside the list; under the list its rows
// show. With the list closed the column is back under the search bar.
TEST_F(NetbookPictures, SearchShowsNoSideColumnBesideTheCompletions) {
  bridge.handle("complete", [](const QJsonObject& p) -> CallResult {
    QJsonArray eight;
    for (int i = 0; i < 8; ++i) eight.push_back(QJsonArray{p["text"].toString() + QString::number(i), "せん"});
    return eight;
  });
  make();
  popup->openSearchMode();
  settle();
  popup->searchFor("先");
  settle();
  const QImage image = popup->panel()->grab().toImage();
  image.save(testsupport::outputPath(QStringLiteral("popup-search-200.png")));
  const Theme& theme = popup->theme();
  ASSERT_TRUE(popup->suggestBox()->isVisible());
  ASSERT_TRUE(popup->side()->isVisible());
  const QRect list = inPanel(popup->suggestBox());
  ASSERT_GT(list.left(), 4);
  // The margin left of the list, inside the popup's border and under the search bar: the popup's
  // background alone.
  const int barBottom = inPanel(popup->searchBar()).bottom();
  ASSERT_GT(list.bottom(), barBottom + 100);
  const QRect margin(2, barBottom + 1, list.left() - 2, list.bottom() - barBottom);
  EXPECT_EQ(countColour(image, theme.bg, margin), margin.width() * margin.height());
  const QRect side = inPanel(popup->side());
  EXPECT_GT(side.top(), list.bottom());
  EXPECT_EQ(side.top(), inPanel(popup->text()).top());
  EXPECT_GT(countColour(image, theme.bg2, QRect(2, side.top() + 2, 100, 60)), 3000);

  QTest::keyClick(popup->field(), Qt::Key_Escape);  // closes the list
  EXPECT_FALSE(popup->suggestBox()->isVisible());
  EXPECT_EQ(popup->side()->y(), static_cast<int>(popup->entryTop()));
}

// An entry's source chips show their dictionaries' short names whole ("EDICT", never
// "EDICT (Japane…"); the whole title is the chip's tip.
TEST_F(NetbookPictures, EntryShowsItsSourcesWhole) {
  make();
  const QJsonObject entry{
      {"expression", "食べる"},
      {"reading", "たべる"},
      {"definitions", QJsonArray{QJsonObject{{"dictionary", "EDICT (Japanese-English)"}, {"glossary", QJsonArray{"to eat"}}},
                                 QJsonObject{{"dictionary", "ENAMDICT (Japanese names)"}, {"glossary", QJsonArray{"Taberu"}}}}}};
  showAndSettle(lookupEvent(QJsonObject{{"kind", "terms"}, {"result", QJsonObject{{"entries", QJsonArray{entry}}}}}));
  popup->panel()->grab().toImage().save(testsupport::outputPath(QStringLiteral("popup-entry-200.png")));
  const QStringList drawn = testing::drawnTexts(popup->panel());
  EXPECT_TRUE(drawn.contains("EDICT")) << drawn.join(u'|').toStdString();
  EXPECT_TRUE(drawn.contains("ENAMDICT")) << drawn.join(u'|').toStdString();
  for (const QString& text : drawn) EXPECT_FALSE(text.endsWith(u'…')) << text.toStdString();
}

}  // namespace
}  // namespace kivomar::popup
