// The renderer's bounds on hostile dictionaries: every hostile payload renders and lays out, cut
// where a bound applies with a visible mark, no run of text or cell longer than its bound; the
// words windows' detail panels, which call the entry renderers directly, are bounded the same.
// (How fast each case builds and lays out is measured by bench/entry_render_bench.)
#include <gtest/gtest.h>

#include <QTextDocument>

#include <utility>
#include <vector>

#include "EntryTestSupport.h"
#include "HostilePayloads.h"
#include "entry/TextRoutines.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

const QString kMark = QString::fromUtf16(kCutMark);

// Every run and cell of a document within its bound, and a mark where something was cut: the cut
// mark, a note of items left off, or "…" at the end of a cell or tool tip.
void expectBounded(const QTextDocument* doc) {
  qsizetype chips = 0;
  bool ellipsis = false;
  for (const RunInfo& run : allRuns(doc)) {
    ellipsis = ellipsis || run.toolTip.endsWith(u'…');
    EXPECT_LE(run.text.size(), kMaxRunCharacters + kMark.size());
    EXPECT_LE(run.toolTip.size(), kMaxToolTipCharacters);
    if (const auto ruby = run.cellAs<RubyLineCell>()) {
      EXPECT_LE(ruby->string.size(), kMaxCellCharacters);
    }
    if (const auto chip = run.cellAs<ChipCell>()) {
      EXPECT_LE(chip->text.text.size(), kMaxCellCharacters);
      ellipsis = ellipsis || chip->text.text.endsWith(u'…');
      ++chips;
    }
    if (const auto ruby = run.cellAs<RubyLineCell>()) ellipsis = ellipsis || ruby->string.endsWith(u'…');
    if (const auto pitch = run.cellAs<PitchCell>()) {
      EXPECT_LE(pitch->mora.size(), kMaxCellCharacters);
    }
  }
  EXPECT_LE(chips, kMaxEntryCharacters / 8 + 2 * kMaxExamples);
  const QString text = entryText(doc);
  EXPECT_LE(text.size(), kMaxOutputCharacters + 4 * kMaxEntries * kMark.size());
  EXPECT_TRUE(ellipsis || text.contains(kMark) || text.contains(QStringLiteral("未顯示")));
}

TEST(Bounds, EveryHostilePayloadIsCutWithAMark) {
  for (const hostile::Case& c : hostile::cases(0)) {
    SCOPED_TRACE(c.name.toStdString());
    auto doc = render(c.payload);
    expectBounded(doc.get());
    doc->setTextWidth(420);
    EXPECT_GT(doc->documentLayout()->documentSize().height(), 0);
    for (QTextFrame* frame : framesOf(doc->rootFrame())) {
      if (auto* table = qobject_cast<QTextTable*>(frame)) {
        EXPECT_LE(table->rows() * table->columns(), kMaxTableCells);
      }
    }
  }
}

// The notes of lists left short say how many items are missing; the first example sentences and
// definitions are drawn in full.
TEST(Bounds, ListsLeftShortSayHowManyAreMissing) {
  const auto cases = hostile::cases(0);
  auto find = [&](const char* name) {
    for (const hostile::Case& c : cases) {
      if (c.name == QLatin1String(name)) return c.payload;
    }
    return QJsonObject();
  };
  const QString rows = entryText(render(find("many_rows_one_headword")).get());
  EXPECT_EQ(rows.count(QStringLiteral("to go; to move")), kMaxDefinitions);
  EXPECT_TRUE(rows.contains(moreDefinitionsNote(60 - kMaxDefinitions)));

  const QString entries = entryText(render(find("many_entries")).get());
  EXPECT_TRUE(entries.contains(moreEntriesNote(60 - kMaxEntries)));

  auto examples = render(find("many_examples"));
  qsizetype speakers = 0;
  for (const RunInfo& run : chipRuns(examples.get())) speakers += run.actionText().startsWith(QStringLiteral("say("));
  EXPECT_EQ(speakers, kMaxExamples);
  EXPECT_TRUE(entryText(examples.get()).contains(kMark));

  const QString english = entryText(render(find("english_many_sentences")).get());
  EXPECT_TRUE(english.contains(moreExamplesNote(200 - kMaxExamples)));
}

// Text cut in the middle of a run keeps its beginning, and a run of ordinary length is untouched.
TEST(Bounds, LongRunKeepsItsBeginning) {
  const QString longText = QString(kMaxRunCharacters + 10, u'x');
  auto doc = render(hostile::oneGlossary(QJsonArray{QStringLiteral("short one"), longText}));
  const QString text = entryText(doc.get());
  EXPECT_TRUE(text.contains(QStringLiteral("short one")));
  EXPECT_TRUE(text.contains(QString(kMaxRunCharacters, u'x') + kMark));
  EXPECT_FALSE(text.contains(QString(kMaxRunCharacters + 1, u'x')));

  // A cut never splits a surrogate pair.
  const QString emoji = QString(kMaxRunCharacters - 1, u'x') + QStringLiteral("😀😀");
  const QString cut = entryText(render(hostile::oneGlossary(emoji)).get());
  EXPECT_TRUE(cut.contains(QString(kMaxRunCharacters - 1, u'x') + kMark));
}

// The words windows' detail panels draw with their own renderer and the entry renderers: the
// same bounds hold there.
TEST(Bounds, DetailPanelsAreBoundedToo) {
  for (const hostile::Case& c : hostile::cases(0)) {
    if (c.payload.value(QStringLiteral("kind")).toString() != QLatin1String("terms")) continue;
    SCOPED_TRACE(c.name.toStdString());
    EntryRenderer renderer(dark(), 1, {true, true, true, true});
    QList<QJsonObject> entries;
    for (const QJsonValue& e : c.payload.value(QStringLiteral("result")).toObject().value(QStringLiteral("entries")).toArray()) {
      entries.push_back(e.toObject());
    }
    renderer.renderTerms(entries);
    finishOutput(renderer);
    expectBounded(renderer.document());
  }
}

TEST(Bounds, CutWithEllipsis) {
  EXPECT_EQ(cutWithEllipsis(QStringLiteral("abc"), 3), QStringLiteral("abc"));
  EXPECT_EQ(cutWithEllipsis(QStringLiteral("abcd"), 3), QStringLiteral("ab…"));
  EXPECT_EQ(cutWithEllipsis(QStringLiteral("😀😀😀"), 3), QStringLiteral("😀😀😀"));  // counted in characters
  EXPECT_EQ(cutWithEllipsis(QStringLiteral("😀😀😀😀"), 3), QStringLiteral("😀😀…"));
  EXPECT_EQ(cutWithEllipsis(QString(), 3), QString());
}

// A dictionary's title, tags and glossary holding direction overrides and control characters: the
// override is left out (the chip "ATK \u202Egnp.exe" used to read "ATK …exe.png"), NUL, ESC and BEL
// show as U+FFFD, the line breaks of a one-line text as spaces, a glossary keeps its line feeds.
TEST(Bounds, ControlAndDirectionCharactersAreShownOrLeftOut) {
  const QString title = QStringLiteral("ATK \u202Egnp.exe") + QChar(0) + QStringLiteral("\u001B[31m\r\nnext");
  QJsonObject withTag = hostile::definition(
      QJsonArray{QStringLiteral("plain \u202Edesrever\u2066 and \u0007bell\u001B[0m\r\nsecond line"),
                 hostile::structured(hostile::node(QStringLiteral("span"), QStringLiteral("in \u202Dcontent\u2069")))},
      title);
  withTag.insert(QStringLiteral("tags"),
                 QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("n\u202Eot")},
                                        {QStringLiteral("notes"), QStringLiteral("note \u202Eevil\u001B")}}});
  auto doc = render(hostile::termsPayload({hostile::termEntry(QStringLiteral("荒\u202Eらし"), QStringLiteral("あらし"), {withTag})}));
  const auto harmless = [](const QString& text, bool lines) {
    for (QChar c : text) {
      if (isDirectionControl(c.unicode())) return false;
      if ((c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) && !(lines && (c == u'\n' || c == u'\t')))
        return false;
    }
    return true;
  };
  bool sawTitle = false;
  for (const RunInfo& run : allRuns(doc.get())) {
    EXPECT_TRUE(harmless(run.text, true)) << run.text.toStdString();
    EXPECT_TRUE(harmless(run.toolTip, true)) << run.toolTip.toStdString();
    if (const auto chip = run.cellAs<ChipCell>()) {
      EXPECT_TRUE(harmless(chip->text.text, false)) << chip->text.text.toStdString();
      sawTitle = sawTitle || chip->text.text.startsWith(QStringLiteral("ATK gnp"));
    }
    if (const auto ruby = run.cellAs<RubyLineCell>()) EXPECT_TRUE(harmless(ruby->string, false));
    if (run.toolTip.startsWith(QStringLiteral("ATK")))
      EXPECT_EQ(run.toolTip, QStringLiteral("ATK gnp.exe\uFFFD\uFFFD[31m\nnext"));
  }
  EXPECT_TRUE(sawTitle);
  const QString text = entryText(doc.get());
  EXPECT_TRUE(text.contains(QStringLiteral("plain desrever and \uFFFDbell\uFFFD[0m\nsecond line"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("in content")));
}

// A reading of thousands of kana over a word or a ruby of the glossary made one unbreakable line
// far past the popup's edge: it now follows its base in brackets and wraps inside the popup's width.
TEST(Bounds, ALongReadingWrapsInsideThePopup) {
  const QString reading = hostile::repeated(QStringLiteral("あいうえお"), 10000);
  const QJsonObject payload = hostile::termsPayload({hostile::termEntry(
      QStringLiteral("荒らし"), reading,
      {hostile::definition(hostile::structured(hostile::node(
          QStringLiteral("ruby"), QJsonArray{QStringLiteral("嵐"), hostile::node(QStringLiteral("rt"), reading)})))})});
  auto doc = render(payload);
  constexpr qreal kPopupWidth = 260;  // the narrowest popup
  doc->setTextWidth(kPopupWidth);
  EXPECT_LE(doc->idealWidth(), kPopupWidth);
  for (const RunInfo& run : allRuns(doc.get())) {
    if (run.cell) EXPECT_LE(run.cell->size.width(), kPopupWidth);
  }
  const QString text = entryText(doc.get());
  EXPECT_TRUE(text.contains(QStringLiteral("（あいうえお"))) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("嵐（あいうえお")));
  // Both are cut as a head word's reading is.
  EXPECT_LT(text.size(), 2 * 2 * kMaxCellCharacters + 200) << text.size();
  // A real word keeps its furigana over it: 承る, 一生懸命, a reading over a whole phrase.
  for (const auto& [word, kana] : std::vector<std::pair<QString, QString>>{
           {QStringLiteral("承る"), QStringLiteral("うけたまわる")},
           {QStringLiteral("一生懸命"), QStringLiteral("いっしょうけんめい")},
           {QStringLiteral("一寸の虫にも五分の魂"), QStringLiteral("いっすんのむしにもごぶのたましい")}}) {
    EXPECT_FALSE(rubyTooLong(word, kana)) << word.toStdString();
  }
  EXPECT_TRUE(rubyTooLong(QStringLiteral("嵐"), hostile::repeated(QStringLiteral("あ"), 25)));
}

}  // namespace
}  // namespace kivomar::entry
