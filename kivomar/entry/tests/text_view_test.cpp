// The entry text view: what a click on each kind of clickable text resolves to, hover tips and
// their placement, and the English-word rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include "EntryTestSupport.h"
#include "entry/EntryTextView.h"
#include "entry/ViewRoutines.h"
#include "testing/TestSeams.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

TEST(ViewRoutines, EnglishWords) {
  struct Case {
    const char* text;
    int index;
    const char* word;  // "" for none
  };
  const Case cases[] = {
      {"a brown-eyed dog", 9, "brown-eyed"},
      {"the dog's toy", 5, "dog's"},
      {"rock\u2019n roll", 1, "rock\u2019n"},
      {"-edge- case", 2, "edge"},
      {"it's", 3, "it's"},
      {"a b", 0, ""},
      {"adj. quick", 1, ""},
      {"Adj. quick", 1, "Adj"},
      {"n. a race", 0, ""},
      {"vt, to go", 0, "vt"},
      {"日本 word", 0, ""},
      {"x1y", 0, ""},
      {"word", 9, ""},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const auto range = englishWordRange(text, c.index);
    EXPECT_EQ(range ? text.mid(range->start, range->length) : QString(), QString::fromUtf8(c.word)) << c.text;
  }
  EXPECT_EQ(trimSpacesAndTabs(QStringLiteral("\t\u3000 食べる \n")), QStringLiteral("食べる \n"));
}

TEST(ViewRoutines, TipPlacement) {
  const QRectF visible(0, 100, 400, 300);
  EXPECT_EQ(tipPosition(QSizeF(100, 30), QPointF(200, 250), visible), QPointF(182, 204));
  EXPECT_EQ(tipPosition(QSizeF(100, 30), QPointF(200, 120), visible), QPointF(182, 144));  // below: no room above
  EXPECT_EQ(tipPosition(QSizeF(100, 30), QPointF(390, 250), visible), QPointF(294, 204));  // shifted left
  EXPECT_EQ(tipPosition(QSizeF(500, 30), QPointF(390, 250), visible), QPointF(4, 204));    // never past the left edge
  EXPECT_EQ(tipMaxWidth(420), 340);
  EXPECT_EQ(tipMaxWidth(250), 220);
  EXPECT_EQ(tipMaxWidth(100), 120);
}

class TextViewTest : public ::testing::Test {
 protected:
  void show(const QJsonObject& payload, const EntryOptions& options = {}) {
    view.setTextInsets(12, 4);
    view.setEntryDocument(renderPayload(payload, dark(), options, {}, 1).document);
    view.resize(420, 600);
    view.show();
    QApplication::processEvents();
    view.onAction = [this](const Action& a) { clicked.push_back(describeAction(a)); };
  }

  // The viewport point `dx` right of the left edge of the character at `position`, mid-line.
  QPoint pointAt(int position, qreal dx = 1) {
    QTextDocument* doc = view.document();
    const QTextBlock block = doc->findBlock(position);
    const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QPointF p(origin.x() + line.cursorToX(position - block.position()) + dx, origin.y() + line.y() + line.height() / 2);
    return (p - QPointF(0, view.verticalScrollBar()->value())).toPoint();
  }
  // The document position of the first occurrence of `text`.
  int find(const QString& text) {
    const QTextCursor c = view.document()->find(text);
    return c.isNull() ? -1 : c.selectionStart();
  }

  void click(const QPoint& p, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, p, view.viewport()->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, view.viewport()->mapToGlobal(p), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
  }
  void move(const QPoint& p) {
    QMouseEvent event(QEvent::MouseMove, p, view.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
  }

  kivomar::testing::FakeTimers timers;
  EntryTextView view;
  QStringList clicked;
};

QJsonObject termWithGlossary(const QJsonValue& glossary) {
  QJsonObject entry{{"expression", "食べる"}, {"reading", "たべる"},
                    {"definitions", QJsonArray{QJsonObject{{"dictionary", "D"}, {"glossary", glossary}}}}};
  return QJsonObject{{"kind", "terms"}, {"result", QJsonObject{{"entries", QJsonArray{entry}}}}};
}

TEST_F(TextViewTest, ClicksOnLinksCellsAndWords) {
  show(termWithGlossary(QJsonArray{QStringLiteral("食べ物を探す"), QStringLiteral("a brown-eyed dog; adj. quick"),
                                   parse(R"({"tag": "ruby", "content": ["漢", {"tag": "rt", "content": "かん"}]})")}));
  const int link = find(QStringLiteral("食べ物を探す"));
  ASSERT_GE(link, 0);
  click(pointAt(link + 2));
  const int word = find(QStringLiteral("brown-eyed"));
  click(pointAt(word + 7));
  click(pointAt(find(QStringLiteral("adj"))));
  // The head word: a kanji looks itself up, a kana copies the word.
  const QTextBlock head = view.document()->findBlock(find(QString(QChar::ObjectReplacementCharacter)));
  const int headPosition = head.position();
  const auto cell = std::dynamic_pointer_cast<const RubyLineCell>(cellAt(view.document(), headPosition));
  ASSERT_TRUE(cell);
  click(pointAt(headPosition, cell->placements()[0].baseX + 2));
  click(pointAt(headPosition, cell->placements()[1].baseX + 2));
  // The copy chip after it.
  click(pointAt(headPosition + 2, 3));
  // The ruby cell of the glossary carries a lookup of its base.
  const int ruby = find(QStringLiteral("3.\t")) + 3;
  click(pointAt(ruby, 3));
  EXPECT_EQ(clicked, (QStringList{QStringLiteral("search(物を探す)"), QStringLiteral("searchEnglish(brown-eyed)"),
                                  QStringLiteral("kanji(食)"), QStringLiteral("copy(食べる)"), QStringLiteral("copy(食べる)"),
                                  QStringLiteral("search(漢)")}));
}

TEST_F(TextViewTest, DoubleClicksAndOtherButtonsSelect) {
  show(termWithGlossary(QStringLiteral("a dog")));
  const QPoint p = pointAt(find(QStringLiteral("dog")) + 1);
  QMouseEvent twice(QEvent::MouseButtonDblClick, p, view.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &twice);
  click(p);  // the third press of a triple click
  click(p, Qt::RightButton);
  EXPECT_TRUE(clicked.isEmpty());
  click(QPoint(410, 590));  // past the text
  EXPECT_TRUE(clicked.isEmpty());
}

TEST_F(TextViewTest, HoverTips) {
  show(termWithGlossary(QJsonArray{QStringLiteral("a brown dog"), QStringLiteral("犬が好き")}));
  QStringList asked;
  view.wordTip = [&](const QString& lang, const QString& text) -> std::optional<QString> {
    asked << lang + u':' + text;
    return QStringLiteral("tip for ") + text;
  };
  const int brown = find(QStringLiteral("brown"));
  move(pointAt(brown + 1));
  ASSERT_TRUE(view.tipKey());
  EXPECT_EQ(*view.tipKey(), QList<int>{brown});
  EXPECT_TRUE(view.tipPending());
  timers.advance(200);
  move(pointAt(brown + 3));  // the same word: the wait goes on
  EXPECT_EQ(*view.tipKey(), QList<int>{brown});
  timers.advance(149);
  EXPECT_FALSE(view.tipView());
  timers.advance(1);
  ASSERT_TRUE(view.tipView());
  EXPECT_EQ(view.tipView()->label()->text(), QStringLiteral("tip for brown"));
  EXPECT_EQ(asked, QStringList{QStringLiteral("en:brown")});

  const int dog = find(QStringLiteral("dog"));
  move(pointAt(dog + 1));  // the next word: the tip goes, a new wait starts
  EXPECT_FALSE(view.tipView());
  EXPECT_EQ(*view.tipKey(), QList<int>{dog});

  const int japanese = find(QStringLiteral("犬が好き"));
  move(pointAt(japanese + 1));
  EXPECT_EQ(*view.tipKey(), QList<int>{japanese + 1});
  timers.advance(EntryTextView::kTipDelayMs);
  EXPECT_EQ(asked.last(), QStringLiteral("ja:が好き"));

  // The copy chip: "【複製】" without asking.
  const int head = find(QString(QChar::ObjectReplacementCharacter));
  move(pointAt(head + 2, 3));
  ASSERT_TRUE(view.tipKey());
  EXPECT_EQ(view.tipKey()->size(), 2);
  timers.advance(EntryTextView::kTipDelayMs);
  EXPECT_EQ(view.tipView()->label()->text(), QStringLiteral("【複製】"));
  EXPECT_EQ(asked.size(), 2);

  view.hideTip();
  EXPECT_FALSE(view.tipKey());
  EXPECT_FALSE(view.tipView());

  // Without a tip closure no tips are computed.
  view.wordTip = nullptr;
  move(pointAt(brown + 1));
  EXPECT_FALSE(view.tipKey());
}

// Over a link the hover tip is the one tip: the copy chip's own tool tip never shows beside it.
// Where no hover tip speaks (a chip with only a tool tip, or a view without tips) the text's tool
// tip shows.
TEST_F(TextViewTest, OneTipAtATime) {
  show(termWithGlossary(QStringLiteral("a dog")));
  auto toolTipAt = [&](const QPoint& p) {
    QToolTip::hideText();
    move(p);
    QHelpEvent help(QEvent::ToolTip, p, view.viewport()->mapToGlobal(p));
    QApplication::sendEvent(view.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const int head = find(QString(QChar::ObjectReplacementCharacter));
  const QPoint copyChip = pointAt(head + 2, 3);
  int dictionary = -1;
  for (const RunInfo& r : allRuns(view.document())) {
    if (r.toolTip == QStringLiteral("D") && dictionary < 0) dictionary = r.position;
  }
  ASSERT_GE(dictionary, 0);
  const QPoint dictionaryChip = pointAt(dictionary, 3);

  view.wordTip = [](const QString&, const QString&) -> std::optional<QString> { return std::nullopt; };
  EXPECT_EQ(toolTipAt(copyChip), QString());
  EXPECT_TRUE(view.tipKey());
  timers.advance(EntryTextView::kTipDelayMs);
  EXPECT_EQ(view.tipView()->label()->text(), QStringLiteral("【複製】"));

  // A chip with a tool tip and no action: no hover tip, so its tool tip shows.
  EXPECT_EQ(toolTipAt(dictionaryChip), QStringLiteral("D"));
  EXPECT_FALSE(view.tipKey());

  // Without tips (the words windows' detail panels) the copy chip's tool tip shows.
  view.wordTip = nullptr;
  view.hideTip();
  EXPECT_EQ(toolTipAt(copyChip), QStringLiteral("複製「食べる」"));
  QToolTip::hideText();
}

TEST_F(TextViewTest, ContextMenuHasOneCopyItem) {
  show(termWithGlossary(QStringLiteral("a dog")));
  std::unique_ptr<QMenu> menu(view.makeContextMenu(nullptr));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("拷貝"));
  EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
}

// A kanji card's statistics keep each pair on one line, but what is copied reads as it shows: plain
// spaces and nothing invisible between the characters.
TEST_F(TextViewTest, CopiedTextHasNoGlue) {
  show(QJsonObject{{"kind", "kanji"},
                   {"entries", QJsonArray{QJsonObject{{"character", "面"}, {"onyomi", QJsonArray{"メン"}},
                                                      {"stats", QJsonObject{{"拼音", "mian4"}, {"筆畫", "9"}}}}}}});
  view.selectAll();
  view.copy();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains(QStringLiteral("拼音: mian4\u3000筆畫: 9"))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(QStringLiteral("音: メン"))) << copied.toStdString();
  EXPECT_FALSE(copied.contains(QChar(0x2060)));
  EXPECT_FALSE(copied.contains(QChar::Nbsp));
}

}  // namespace
}  // namespace kivomar::entry
