// The words Kivomar draws itself, read back over the accessibility bus by the real capture helper:
// on the test session's desktop (scripts/test-session --desktop: an X server and the accessibility
// bus) with a window manager (openbox, started here), this program shows the popup and the words
// window on a fake engine and starts `kivomar-capture` as the application does. Its windows are
// then the helper's own application's, which the helper reads through the accessibility tree alone
// (never by recognising their pixels). A request at the point where a word was drawn — in the
// popup's side column, its completions and its entry, in the rings and the history list, on the
// words window's tabs, in the word map and its search results — must answer that word there.
//
// The program has its own main: it starts the window manager before the Qt application connects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QWindow>

#include <functional>
#include <optional>

#include "entry/EntryTextView.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "popup/SearchViews.h"
#include "popup/SideColumn.h"
#include "testing/FakeBridge.h"
#include "testing/TestSeams.h"
#include "testing/X11Desktop.h"
#include "toolkit/AppServices.h"
#include "toolkit/Chars.h"
#include "toolkit/PaintedText.h"
#include "toolkit/ThemedControls.h"
#include "words/HistoryList.h"
#include "words/HistoryPane.h"
#include "words/MapPaneHost.h"
#include "words/RingsPane.h"
#include "words/RingsView.h"
#include "words/WordsWindow.h"
#include "words/map/IdeaWindowController.h"
#include "words/map/MapView.h"
#include "words/map/ResultsView.h"

namespace {

using kivomar::PaintedLine;
using kivomar::PaintedText;
using kivomar::testing::FakeBridge;

// The capture helper as the application runs it: a child of this program, so this program's
// windows are its own windows. It asks this program's accessibility tree while this program waits
// for the reply, so the wait keeps Qt's event loop turning (the bridge answers there).
class CaptureHelper {
 public:
  CaptureHelper() {
    process_.setProgram(QStringLiteral(KIVOMAR_CAPTURE_BIN));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
  }
  ~CaptureHelper() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(FakeBridge::kPatienceMs)) process_.kill();
  }
  bool started() { return process_.waitForStarted(FakeBridge::kPatienceMs); }

  // The reply to a request for the screen point `at`; an empty object when none came.
  QJsonObject replyAt(QPoint at) {
    const QJsonObject request{{"x", at.x()}, {"y", at.y()}, {"ocrOnly", false}};
    process_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!FakeBridge::waitUntil([&] { return process_.canReadLine(); })) return {};
    return QJsonDocument::fromJson(process_.readLine()).object();
  }

 private:
  QProcess process_;
};

// Where the first character of `item`'s first line was drawn in `view`, as a screen point in its
// middle; none before the item was drawn.
std::optional<QPoint> firstCharacter(const QWidget* view, const PaintedText& painted, int item) {
  const QList<PaintedLine> lines = painted.linesOf(item);
  if (lines.isEmpty()) return std::nullopt;
  const PaintedLine& line = lines.front();
  const qsizetype first = line.text.size() > 1 && line.text[0].isHighSurrogate() ? 2 : 1;
  return view->mapToGlobal(line.rangeRect(0, first).center().toPoint());
}

// Whether the screen shows something drawn in the few pixels around `at` (more than one colour):
// the character's pixels have reached the screen.
bool inkAround(const QWidget* view, QPoint at) {
  const QImage shot = view->screen()->grabWindow(0, at.x() - 3, at.y() - 3, 7, 7).toImage();
  const QRgb first = shot.pixel(0, 0);
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (shot.pixel(x, y) != first) return true;
    }
  }
  return false;
}

// The helper's reply at `at` is `word`: text read through the accessibility tree, with the word at
// the cursor, and the rectangle of what was read around the point.
void expectWord(const QJsonObject& reply, QPoint at, const QString& word) {
  SCOPED_TRACE(QStringLiteral("%1 at (%2, %3)").arg(word).arg(at.x()).arg(at.y()).toStdString());
  const std::string shown = QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
  ASSERT_TRUE(reply.value("ok").toBool()) << shown;
  EXPECT_EQ(reply.value("source").toString(), "accessibility") << shown;
  const QString text = reply.value("text").toString();
  const qsizetype cursor = reply.value("cursorOffset").toInteger();
  EXPECT_TRUE(kivomar::scalarMid(text, cursor).startsWith(word)) << shown;
  const QJsonArray r = reply.value("lineRect").toArray();
  ASSERT_EQ(r.size(), 4) << shown;
  const QRectF line(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble());
  EXPECT_TRUE(line.adjusted(-3, -3, 3, 3).contains(at)) << shown;
}

// The helper's reply at the point `where` gives (a word's first character, as drawn now) is
// `word`, once it is drawn on the screen there. A view may draw its words anew elsewhere while the
// window settles (the window manager framing and sizing it): the request is made again until the
// word stood still across it.
void expectWordWhere(CaptureHelper& helper, const QWidget* view, const std::function<std::optional<QPoint>()>& where,
                     const QString& word) {
  SCOPED_TRACE(word.toStdString());
  std::optional<QPoint> at;
  QJsonObject reply;
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_TRUE(FakeBridge::waitUntil([&] {
      at = where();
      return at && inkAround(view, *at);
    })) << "never drawn on the screen";
    // On a busy machine the window may be drawn before the accessibility registry knows this
    // program: the helper is asked again until it does.
    FakeBridge::waitUntil([&] {
      reply = helper.replyAt(*at);
      return !reply.value("error").toString().contains("no accessible application");
    });
    if (where() == at) break;
  }
  expectWord(reply, *at, word);
}

// The helper's reply at the first character of `item`'s first line as `view` last drew it is
// `word`.
void expectDrawnWord(CaptureHelper& helper, const QWidget* view, const PaintedText& painted, int item,
                     const QString& word) {
  expectWordWhere(helper, view, [&] { return firstCharacter(view, painted, item); }, word);
}

// Whether `window` is shown and the window manager has framed and exposed it.
bool onScreen(const QWidget* window) {
  return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

QJsonObject mapWord(const QString& ja, const QString& reading, const QString& en, const QString& zh,
                    const QString& why = {}) {
  QJsonObject word{{"id", "ja:" + ja + ":" + reading}, {"ja", ja}, {"reading", reading}, {"en", en},
                   {"zh", zh}, {"pos", "noun"}, {"jlpt", "N4"}, {"cefr", "A1"}, {"category", QJsonValue()}};
  if (!why.isEmpty()) {
    word.insert("why", why);
    word.insert("via", QJsonValue());
  }
  return word;
}

class AccessibleViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(helper.started()) << KIVOMAR_CAPTURE_BIN;
    bridge.reply("get_settings", QJsonObject{{"theme", "dark"}});
    bridge.reply("app_version", "1.0.103");
    bridge.reply("set_searching", QJsonValue());
    bridge.reply("search", QJsonObject{{"kind", "search"}, {"query", ""}});
    bridge.reply("record_word", QJsonValue());
    bridge.reply("record_search", QJsonValue());
    bridge.handle("complete", [](const QJsonObject&) -> kivomar::CallResult {
      return QJsonArray{QJsonArray{"猫舌", "ねこじた"}, QJsonArray{"猫背", "ねこぜ"}};
    });
    kivomar::popup::popupEngine() = {[] {}, [](double, double, double, double) {}};
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    kivomar::popup::popupEngine() = {};
  }

  CaptureHelper helper;
  FakeBridge bridge;
  kivomar::testing::TestUserDefaults defaults;
};

// The popup beside a line: the side column's words, the entry's meaning, and in search mode the
// completions under the field.
TEST_F(AccessibleViews, PopupSideColumnEntryAndCompletions) {
  using namespace kivomar::popup;
  QJsonArray side;
  const QStringList words{"食べる", "猫", "apple", "𠮟る"};
  const QStringList readings{"たべる", "ねこ", "", "しかる"};
  const QStringList glosses{"to eat", "cat", "蘋果", "to scold"};
  for (int i = 0; i < words.size(); ++i) {
    side.append(QJsonObject{{"id", i + 1}, {"pinned", false}, {"lang", i == 2 ? "en" : "ja"}, {"word", words[i]},
                            {"reading", readings[i]}, {"gloss", glosses[i]}});
  }
  bridge.reply("sidebar_words", QJsonObject{{"items", side}, {"total", 40}});

  PopupController popup;
  const QRect line(100, 110, 200, 20);
  const QJsonObject entry{{"expression", "食べる"},
                          {"reading", "たべる"},
                          {"definitions", QJsonArray{QJsonObject{{"dictionary", "EDICT"}, {"glossary", QJsonArray{"to eat"}}}}}};
  popup.showLookup({{"payload", QJsonObject{{"kind", "terms"}, {"result", QJsonObject{{"entries", QJsonArray{entry}}}}}},
                    {"x", line.center().x()},
                    {"y", line.center().y()},
                    {"lineRect", QJsonArray{line.x(), line.y(), line.width(), line.height()}}});
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return onScreen(popup.panel()); }));

  // Every row of the side column, a rare kanji (two UTF-16 units) among them.
  const SideColumn* column = popup.side();
  for (int i = 0; i < words.size(); ++i) expectDrawnWord(helper, column, column->painted(), i, words[i]);

  // The entry's meaning, in the entry's own text view.
  kivomar::entry::EntryTextView* text = popup.text();
  expectWordWhere(helper, text, [&]() -> std::optional<QPoint> {
    const QTextCursor found = text->document()->find(QStringLiteral("to eat"));
    if (found.isNull()) return std::nullopt;
    QTextCursor start(text->document());
    start.setPosition(found.selectionStart());
    QTextCursor next(text->document());
    next.setPosition(found.selectionStart() + 1);
    const QRect left = text->cursorRect(start);
    return text->viewport()->mapToGlobal(QPoint((left.x() + text->cursorRect(next).x()) / 2, left.center().y()));
  }, QStringLiteral("to eat"));
  // Its headword, a furigana line set in the text as one inline cell: the cell's own accessible
  // text, where the view's viewport has it.
  expectWordWhere(helper, text, [&]() -> std::optional<QPoint> {
    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(text->viewport());
    if (!cells || cells->childCount() == 0 || cells->child(0)->text(QAccessible::Name) != "食べる") return std::nullopt;
    return cells->child(0)->textInterface()->characterRect(0).center();
  }, QStringLiteral("食べる"));

  // Search mode: the completions of what is typed.
  popup.openSearchMode();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return popup.searching() && onScreen(popup.panel()); }));
  popup.field()->setText(QStringLiteral("猫"));
  popup.field()->onEdit();
  const SuggestList* suggestions = popup.suggestBox();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return suggestions->isVisible() && suggestions->items().size() == 2; }));
  expectDrawnWord(helper, suggestions, suggestions->painted(), 1, QStringLiteral("猫背"));
  popup.hidePopup();
}

// The words window: the rings of the history and its tabs, then the word map with a search's
// results.
TEST_F(AccessibleViews, WordsWindowRingsTabsMapAndResults) {
  using namespace kivomar::words;
  const QStringList words{"勉強", "猫", "犬", "走る", "apple", "静か", "読む", "書く", "空", "海", "山"};
  const QStringList readings{"べんきょう", "ねこ", "いぬ", "はしる", "", "しずか", "よむ", "かく", "そら", "うみ", "やま"};
  QJsonArray items;
  for (int i = 0; i < words.size(); ++i) {
    items.append(QJsonObject{{"id", i + 1},         {"lang", words[i] == "apple" ? "en" : "ja"},
                             {"word", words[i]},     {"reading", readings[i]},
                             {"gloss", "meaning"},   {"count", 1},
                             {"lastAt", 1741791600 - 3600 * i}, {"firstAt", 1741700000},
                             {"context", ""},        {"examples", QJsonArray()},
                             {"pinned", false},      {"known", false},
                             {"folders", QJsonArray()}, {"level", QJsonValue()}});
  }
  bridge.reply("list_history", QJsonObject{{"items", items}, {"folders", QJsonArray()}, {"words", items.size()}, {"lookups", items.size()}});
  bridge.reply("lookup_quiet", QJsonObject{{"entries", QJsonArray()}});
  bridge.reply("lookup_english_quiet", QJsonArray());
  const QJsonObject cat = mapWord("猫", "ねこ", "cat", "貓");
  const QJsonArray ring{mapWord("犬", "いぬ", "dog", "狗", "related"), mapWord("子猫", "こねこ", "kitten", "小貓", "kanji"),
                        mapWord("鼠", "ねずみ", "mouse", "老鼠", "antonym"), mapWord("虎", "とら", "tiger", "老虎", "hub")};
  bridge.reply("idea_map", QJsonObject{{"lang", "ja"}, {"center", cat}, {"rings", QJsonArray{ring}}, {"more", 0}});
  bridge.reply("idea_search", QJsonArray{mapWord("猫舌", "ねこじた", "cat's tongue", "怕燙"), cat});

  installWordMapPane();
  WordsWindowController& window = WordsWindowController::shared();
  QWidget* shown = showHistorySnapshot(QStringLiteral("rings"));
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return onScreen(shown); }));

  // The centre word and a word on the ring.
  const RingsView* rings = HistoryWindowController::shared().rings()->canvas();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return rings->shownCount() == words.size(); }));
  expectDrawnWord(helper, rings, rings->painted(), 0, words[0]);
  expectDrawnWord(helper, rings, rings->painted(), 3, words[3]);

  // The tabs: their names.
  expectDrawnWord(helper, window.mapTab(), window.mapTab()->painted(), 0, QStringLiteral("突發奇想"));

  // The list of the same words: a day's title and a word's row, its word and its meaning (the list
  // draws on its viewport, which lies over it).
  showHistorySnapshot(QStringLiteral("list"));
  const HistoryListView* list = HistoryWindowController::shared().list();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return list->isVisible() && list->rows().size() > words.size(); }));
  const QList<HistoryRow>& rows = list->rows();
  ASSERT_TRUE(rows.front().isDay());
  expectDrawnWord(helper, list->viewport(), list->painted(), 0, rows.front().day);
  int row = 0;
  while (row < rows.size() && (rows[row].isDay() || rows[row].item.value("word") != words[3])) ++row;
  ASSERT_LT(row, rows.size());
  expectDrawnWord(helper, list->viewport(), list->painted(), row, words[3]);
  expectWordWhere(helper, list->viewport(), [&]() -> std::optional<QPoint> {
    for (const PaintedLine& line : list->painted().linesOf(row)) {
      if (line.text == QStringLiteral("meaning")) return list->viewport()->mapToGlobal(line.rangeRect(0, 1).center().toPoint());
    }
    return std::nullopt;
  }, QStringLiteral("meaning"));

  // The map of 猫, once its words have flown in: the centre and a ring word.
  window.map().show(QStringLiteral("ja:猫:ねこ"), QStringLiteral("ja"));
  const kivomar::words::idea::MapView* map = idea::IdeaWindowController::shared().mapView();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return map->center() && !map->nodes().isEmpty() && !map->animating(); }));
  // The map's lines are where the layout put them (the view draws its words from cached images).
  const auto firstOf = [&](const PaintedLine& line) {
    return map->mapToGlobal((line.rangeRect(0, 1).center() * map->zoom()).toPoint());
  };
  for (const char* word : {"犬", "子猫", "鼠", "虎"}) {
    expectWordWhere(helper, map, [&]() -> std::optional<QPoint> {
      for (const idea::MapNode& n : map->nodes()) {
        if (idea::wordText(n.word, "ja") != QString::fromUtf8(word)) continue;
        return firstOf(n.lines.front().painted(n.frame.left() + n.textLeft(), n.textWidth(), n.frame.top() + 0.3 * n.font));
      }
      return std::nullopt;
    }, QString::fromUtf8(word));
  }
  expectWordWhere(helper, map, [&]() -> std::optional<QPoint> {
    const idea::MapLayout& layout = map->layout();
    if (layout.centerParts.isEmpty()) return std::nullopt;
    const idea::CenterPlaces places = idea::placeCenter(layout.centerParts, layout.stage.center(), layout.disc, layout.stage.unit);
    const QRectF& place = places.lines.front();
    return firstOf(layout.centerParts.front().painted(place.x(), place.width(), place.y()));
  }, QStringLiteral("猫"));

  // The map's search: its results under the field.
  idea::IdeaWindowController& pane = idea::IdeaWindowController::shared();
  QLineEdit* field = pane.search()->field();
  for (const QChar c : QStringLiteral("猫")) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &key);
  }
  const idea::ResultsView* results = pane.results()->list();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return pane.results()->isShown() && results->words().size() == 2; }));
  expectDrawnWord(helper, results, results->painted(), 0, QStringLiteral("猫舌"));
  pane.results()->close();
  window.window()->close();
}

}  // namespace

int main(int argc, char** argv) { return kivomar::testing::runOnSessionDesktop(argc, argv, "accessible views test"); }
