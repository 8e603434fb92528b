// The renderer's bounds on hostile dictionaries: every hostile payload renders and lays out, cut
// where a bound applies with a visible mark, no run of text or cell longer than its bound; the
// words windows' detail panels, which call the entry renderers directly, are bounded the same.
// (How fast each case builds and lays out is measured by bench/entry_render_bench.)
#include <gtest/gtest.h>

#include <QTextDocument>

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

}  // namespace
}  // namespace kivomar::entry
