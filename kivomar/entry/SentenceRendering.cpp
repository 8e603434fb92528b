// Sentence analyses (the sentence link above results, the Japanese and English layouts) and
// search results.
#include <QSet>

#include "entry/Colors.h"
#include "entry/EntryRenderer.h"
#include "entry/JsonRead.h"
#include "entry/TextRoutines.h"
#include "toolkit/Chars.h"
#include "toolkit/Contrast.h"

namespace kivomar::entry {
namespace {

// The chip carries no action of its own. Each caller decides in attachmentString: the link above
// results starts the analysis, while the heads of finished analyses leave it inert.
std::shared_ptr<ChipCell> analysisChip(const EntryRenderer& r) {
  return std::make_shared<ChipCell>(ChipText{QStringLiteral("整句分析"), r.chipFont(11), Qt::white},
                                    smallTextFill(kSentenceBlue, Qt::white), std::nullopt, 3, 5, 1, r.lineFont());
}

}  // namespace

void EntryRenderer::renderSentenceLink(const std::optional<QString>& sentence) {
  // Callers pass the payload's member unchecked, so a missing or empty sentence ends here without
  // even a blank line.
  if (!sentence || sentence->isEmpty()) return;
  const ParagraphStyle p = paragraph(4, 6);
  appendRun(attachmentString(analysisChip(*this), Action::analyze(*sentence),
                             QStringLiteral("逐詞分析這一句：讀音、詞性、活用、意思")),
            p);
  // Counts Unicode scalars, so a surrogate pair is not split. A sentence of 24 is shown whole; one
  // of 25 becomes its first 24 and an ellipsis. The action below still carries the full sentence.
  const QString shown = scalarCount(*sentence) < 25 ? *sentence : scalarPrefix(*sentence, 24) + QStringLiteral("…");
  append(QStringLiteral("  ") + shown, attributes(containsJapanese(*sentence) ? japaneseFont(11) : systemFont(11), theme.fgDim, p, Action::analyze(*sentence)));
  newline();
}

// Draws a Japanese analysis in two passes over the same words: first the line of ruby cells, then
// a detail block for each word. The list must keep its order between them, since a cell refers to
// its word by index. renderSearch calls this too, with the analysis nested in its payload.
void EntryRenderer::renderSentence(const QJsonObject& payload) {
  const QList<QJsonObject> words = json::objects(payload, QStringLiteral("words"));
  // A missing or unknown language takes the Japanese layout.
  if (json::textOr(payload, QStringLiteral("lang")) == QLatin1String("en")) {
    renderEnglishSentence(words, json::objects(payload, QStringLiteral("phrases")));
    return;
  }

  // Head line: the chip and the hint.
  const ParagraphStyle head = paragraph(4, 4);
  appendRun(attachmentString(analysisChip(*this)), head);
  append(QStringLiteral("  點詞語查看完整解釋"), attributes(systemFont(11), theme.fgDim, head));
  newline();

  // The words with furigana, on one line, a cell each. A line may break after any cell (Qt
  // breaks after every inline object, whatever characters stand beside it), so punctuation that
  // Japanese never sets at a line's start (。、」…) goes into the cell of the word before it, and
  // an opening bracket (「（) into the cell of the word after it: no line starts with 。 nor ends
  // with 「. Inside such a cell each part keeps its colour; the cell acts as its word.
  struct WordCell {
    QList<RubySegment> segments;
    QList<QColor> colors;  // one per segment
    qsizetype word = -1;   // the word the cell acts as; -1 for punctuation alone
    // Set for a cell that needs a small space before it; cells opened by a bracket keep it false.
    bool gapBefore = false;
  };
  QList<WordCell> cells;
  WordCell opening;  // opening brackets waiting for the next word
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QJsonObject& word = words[i];
    const QString surface = json::textOr(word, QStringLiteral("surface"));
    const QString reading = json::textOr(word, QStringLiteral("reading"));
    const QString kind = json::textOr(word, QStringLiteral("kind"));
    QList<RubySegment> segments;
    if (!reading.isEmpty() && reading != surface) {
      // When the reading can't be split over the surface, the segments stay empty and the next
      // step uses the bare surface. The reading is then still given in brackets in the word's
      // detail block.
      if (auto split = splitRuby(surface, reading)) segments = *split;
    }
    if (segments.isEmpty()) segments = {RubySegment{surface, std::nullopt}};
    const QColor colour = kind == QLatin1String("function") ? theme.accent : theme.fg;
    const QList<uint> scalars = surface.toUcs4();
    const bool symbol = kind == QLatin1String("symbol");
    // Closing punctuation joins the cell before it. With 「, 猫, 」 and 。 the bracket waits, 猫 opens
    // a cell holding 「猫, and the last two join it, giving one cell that acts as 猫. Pending opening
    // brackets rule this out, because the mark would then be drawn ahead of brackets that come
    // before it in the sentence.
    if (symbol && !scalars.isEmpty() && noLineStart(scalars.front()) && opening.segments.isEmpty() && !cells.isEmpty()) {
      for (const RubySegment& segment : segments) {
        cells.back().segments << segment;
        cells.back().colors << colour;
      }
      continue;
    }
    // The last word is never held back: no later word would pick it up, and it would vanish from
    // the line. This is also why nothing is left in the waiting cell after the loop.
    if (symbol && !scalars.isEmpty() && noLineEnd(scalars.back()) && i + 1 < words.size()) {
      for (const RubySegment& segment : segments) {
        opening.segments << segment;
        opening.colors << colour;
      }
      continue;
    }
    WordCell cell = std::move(opening);
    // A moved-from cell holds unspecified lists, so it is replaced before the next bracket can be
    // added to it.
    opening = WordCell{};
    // Must run before the word's own segments are added, as an empty list here means that no
    // bracket was waiting. A gap goes between words, not before the first one, a symbol or a word
    // behind an opening bracket.
    if (cell.segments.isEmpty()) cell.gapBefore = i > 0 && !symbol;
    for (const RubySegment& segment : segments) {
      cell.segments << segment;
      cell.colors << colour;
    }
    // Set after the move, which brought along the -1 of the waiting cell. Punctuation that joins
    // this cell later leaves the index as it is.
    cell.word = symbol ? -1 : i;
    cells << std::move(cell);
  }

  const ParagraphStyle line = paragraph(6, 8, 0, 1.1);
  for (const WordCell& cell : cells) {
    if (cell.gapBefore) gap(2, line);
    // Punctuation alone has no word to look up, and its empty kind keeps it from getting an action
    // below.
    const QString kind = cell.word >= 0 ? json::textOr(words[cell.word], QStringLiteral("kind")) : QString();
    auto drawn = std::make_shared<RubyLineCell>(cell.segments, japaneseFont(18),
                                                kind == QLatin1String("function") ? theme.accent : theme.fg,
                                                theme.fgDim, 0.46);
    // The single colour given to the constructor follows the word's kind; this list sets the
    // colour per segment, so a bracket beside a function word keeps its own. It must stay as long
    // as the segment list.
    drawn->baseColors = cell.colors;
    if (kind == QLatin1String("content")) {
      const QJsonObject& word = words[cell.word];
      // Searches for the dictionary form, so an inflected word leads to its entry; without one the
      // surface is searched.
      const QString base = json::textOr(word, QStringLiteral("base"), json::textOr(word, QStringLiteral("surface")));
      appendRun(attachmentString(drawn, Action::search(base), base), line);
    } else {
      appendRun(attachmentString(drawn), line);
    }
  }
  newline();

  // One detail block per word that is not a symbol.
  for (const QJsonObject& word : words) {
    const QString kind = json::textOr(word, QStringLiteral("kind"));
    if (kind == QLatin1String("symbol")) continue;
    const QString surface = json::textOr(word, QStringLiteral("surface"));
    const QString reading = json::textOr(word, QStringLiteral("reading"));
    const QString base = json::textOr(word, QStringLiteral("base"), surface);
    std::optional<Action> action;
    // Shared by the surface and the base form below. Function words leave it empty, so their text
    // is not clickable.
    if (kind == QLatin1String("content")) action = Action::search(base);

    const ParagraphStyle first = paragraph(6, 1);
    append(surface, attributes(japaneseFont(15, true), theme.fg, first, action));
    if (!reading.isEmpty() && reading != surface) {
      append(QStringLiteral(" 【%1】").arg(reading), attributes(japaneseFont(11), theme.fgDim, first));
    }
    gap(6, first);
    const QString pos = json::textOr(word, QStringLiteral("pos"));
    if (!pos.isEmpty()) {
      const bool function = kind == QLatin1String("function");
      QColor amberFill = kFunctionAmber;
      amberFill.setAlphaF(0.15f);
      appendRun(attachmentString(makeTagChip(pos, 10, function ? kFunctionAmber : theme.fgDim,
                                             function ? amberFill : theme.chip)),
                first);
    }
    // A missing base was replaced by the surface above, so this part appears just for words that
    // really differ from their base.
    if (base != surface) {
      append(QStringLiteral("  原形 "), attributes(systemFont(11), theme.fgDim, first));
      append(base, attributes(japaneseFont(13), theme.accent, first, action));
    }
    QStringList names;
    // Malformed data falls away without checks: toArray gives an empty list for another type, and
    // toObject an empty object for a step that is none. Two names A and B are joined as A ‹ B.
    const QJsonValue inflection = word.value(QStringLiteral("inflection"));
    for (const QJsonValue& step : inflection.toArray()) {
      const QJsonValue name = step.toObject().value(QStringLiteral("name"));
      if (name.isString()) names.push_back(name.toString());
    }
    if (!names.isEmpty()) {
      append(QStringLiteral("  ") + names.join(QStringLiteral(" ‹ ")), attributes(japaneseFont(11), theme.fgDim, first));
    }
    newline();

    std::optional<QString> meaning = json::text(word, QStringLiteral("gloss"));
    // The note stands in when the gloss is absent. An empty gloss counts as present, so it is not
    // replaced and no meaning line is drawn.
    if (!meaning) meaning = json::text(word, QStringLiteral("note"));
    if (meaning && !meaning->isEmpty()) {
      append(*meaning, attributes(chineseFont(13), theme.fg, paragraph(0, 2, 14)));
      newline();
    }
  }
}

// Draws the running text and the phrases inside one box, then details outside it. Words with a
// "base" can be looked up; the others, such as punctuation, are plain text.
void EntryRenderer::renderEnglishSentence(const QList<QJsonObject>& words, const QList<QJsonObject>& phrases) {
  // The head, the words and the phrases lie in one box.
  {
    auto box = std::make_shared<TextBlock>();
    box->paddingTop = S(8);
    box->paddingBottom = S(10);
    box->borderBottom = 1;
    box->borderColor = theme.border;
    // While this member is set, the paragraph styles built by the renderer carry the box, so it
    // has to be in place before the first paragraph below is made.
    entryBlock = box;
  }
  const ParagraphStyle head = paragraph(4, 4);
  appendRun(attachmentString(analysisChip(*this)), head);
  append(QStringLiteral("  點單字查看完整解釋"), attributes(systemFont(11), theme.fgDim, head));
  newline();

  const ParagraphStyle line = paragraph(8, 4);
  // The surfaces are written back to back with nothing between them, so spaces and punctuation
  // must come as words of their own or within the surfaces.
  for (const QJsonObject& word : words) {
    // The local variable hides the member function of the same name, which can't be called inside
    // this loop.
    TextAttributes attributes;
    attributes.font = systemFont(16);
    attributes.color = theme.fg;
    attributes.paragraph = line;
    if (const auto base = json::text(word, QStringLiteral("base"))) {
      const QString level = json::textOr(word, QStringLiteral("level"));
      // Marks the harder levels by colour. The action doesn't depend on the level, so easier words
      // with a base are clickable too.
      if (level == QLatin1String("B2") || level == QLatin1String("C1") || level == QLatin1String("C2")) {
        attributes.color = theme.accent;
      }
      attributes.action = Action::searchEnglish(*base);
    }
    append(json::textOr(word, QStringLiteral("surface")), attributes);
  }
  newline();

  for (const QJsonObject& phrase : phrases) {
    const ParagraphStyle p = paragraph(6, 0);
    appendRun(attachmentString(makeTagChip(QStringLiteral("片語"), 10,
                                           tagCategoryColor(QStringLiteral("expression")).value_or(theme.fgDim))),
              p);
    const QString text = json::textOr(phrase, QStringLiteral("phrase"));
    append(QStringLiteral("  ") + text, attributes(systemFont(14, QFont::Bold), theme.accent, p, Action::searchEnglish(text)));
    const QString gloss = json::textOr(phrase, QStringLiteral("gloss"));
    if (!gloss.isEmpty()) {
      append(QStringLiteral("  ") + gloss, attributes(chineseFont(12.5), theme.fgDim, p));
    }
    newline();
  }
  // Closes the box. Left set, it would also enclose the detail blocks and whatever the renderer
  // draws next, such as the entries below an analysis in search results.
  entryBlock.reset();

  // One detail block per distinct base form.
  QSet<QString> shown;
  for (const QJsonObject& word : words) {
    const auto base = json::text(word, QStringLiteral("base"));
    if (!base) continue;
    // Just a true boolean skips the word; other types count as not plain. The check comes before
    // the set is touched, so a plain occurrence does not suppress a later one with the same base.
    if (word.value(QStringLiteral("plain")).toBool(false) && word.value(QStringLiteral("plain")).isBool()) continue;
    // Compares exactly, case included, so the first word with a base supplies the surface, level
    // and gloss of its block.
    if (shown.contains(*base)) continue;
    shown.insert(*base);
    const Action action = Action::searchEnglish(*base);
    const QString surface = json::textOr(word, QStringLiteral("surface"));
    const ParagraphStyle first = paragraph(6, 1);
    append(surface, attributes(systemFont(15, QFont::Bold), theme.fg, first, action));
    const QString kk = json::textOr(word, QStringLiteral("kk"));
    if (!kk.isEmpty()) {
      append(QStringLiteral("  [%1]").arg(kk), attributes(phoneticFont(11.5), theme.fgDim, first));
    }
    if (const auto level = json::text(word, QStringLiteral("level"))) {
      gap(6, first);
      appendRun(attachmentString(makeLevelChip(*level), std::nullopt, QStringLiteral("CEFR %1(估計)").arg(*level)), first);
    }
    // Ignores case: "The" at the start of a sentence does not list "the" as its base form.
    if (base->compare(surface, Qt::CaseInsensitive) != 0) {
      append(QStringLiteral("  原形 "), attributes(systemFont(11), theme.fgDim, first));
      append(*base, attributes(systemFont(13), theme.accent, first, action));
    }
    newline();
    // Each line of the gloss becomes an indented paragraph of its own; blank lines are dropped, so
    // "a\n\nb" gives two.
    for (const QString& piece : json::textOr(word, QStringLiteral("gloss")).split(u'\n', Qt::SkipEmptyParts)) {
      append(piece, attributes(chineseFont(13), theme.fg, paragraph(2, 0, 14)));
      newline();
    }
  }
}

// Stacks the parts of a search result: the sentence analysis, full entries for Japanese and
// English hits, then two compact word lists. Each part is optional and takes no space when its
// data is missing.
void EntryRenderer::renderSearch(const QJsonObject& payload) {
  bool shown = false;
  const QString query = json::textOr(payload, QStringLiteral("query"));

  if (const auto analysis = json::object(payload, QStringLiteral("analysis"))) {
    // An analysis without words would draw just a head line, so it is passed over and does not
    // count as shown.
    if (!json::objects(*analysis, QStringLiteral("words")).isEmpty()) {
      renderSentence(*analysis);
      shown = true;
    }
  }

  QList<QJsonObject> terms;
  if (const auto t = json::object(payload, QStringLiteral("terms"))) terms = json::objects(*t, QStringLiteral("entries"));
  const QList<QJsonObject> english = json::objects(payload, QStringLiteral("english"));
  // Both lists run on as one, and the flag for the last entry is worked out over their sum. With
  // two terms and one English entry the total is 3: the second term gives 2 and is not last, the
  // English one gives 2 + 0 + 1 and is.
  const qsizetype total = terms.size() + english.size();
  for (qsizetype i = 0; i < terms.size(); ++i) renderTermEntry(terms[i], i + 1 == total);
  for (qsizetype i = 0; i < english.size(); ++i) renderEnglishEntry(english[i], terms.size() + i + 1 == total);
  if (total > 0) shown = true;

  const QList<QJsonObject> jaWords = json::objects(payload, QStringLiteral("jaWords"));
  if (!jaWords.isEmpty()) {
    renderSectionHeading(QStringLiteral("日文"), shown, query);
    for (const QJsonObject& word : jaWords) {
      const ParagraphStyle p = paragraph(4, 0, 10);
      const QString ja = json::textOr(word, QStringLiteral("ja"));
      TextAttributes head;
      head.font = japaneseFont(16, true);
      head.color = theme.accent;
      head.paragraph = p;
      // These rows are short leads, and a click searches the word for its full entry.
      head.action = Action::search(ja);
      head.toolTip = QStringLiteral("查「%1」").arg(ja);
      append(ja, head);
      const QString reading = json::textOr(word, QStringLiteral("reading"));
      if (!reading.isEmpty() && reading != ja) {
        append(QStringLiteral(" 【%1】").arg(reading), attributes(japaneseFont(12), theme.fgDim, p));
      }
      if (const auto jlpt = json::text(word, QStringLiteral("jlpt"))) {
        gap(6, p);
        appendRun(attachmentString(makeLevelChip(*jlpt), std::nullopt, QStringLiteral("JLPT ") + *jlpt), p);
      }
      append(QStringLiteral("  ") + json::textOr(word, QStringLiteral("zh")), attributes(chineseFont(13), theme.fg, p));
      const QString en = json::textOr(word, QStringLiteral("en"));
      if (!en.isEmpty()) {
        append(QStringLiteral("  ") + en, attributes(systemFont(11.5), theme.fgDim, p));
      }
      newline();
    }
  }

  const QList<QJsonObject> enWords = json::objects(payload, QStringLiteral("enWords"));
  if (!enWords.isEmpty()) {
    renderSectionHeading(QStringLiteral("英文"), shown, query);
    for (const QJsonObject& word : enWords) {
      const ParagraphStyle p = paragraph(4, 0, 10);
      const QString text = json::textOr(word, QStringLiteral("word"));
      append(text, attributes(systemFont(15, QFont::Bold), theme.accent, p, Action::searchEnglish(text), QStringLiteral("查「%1」").arg(text)));
      if (const auto cefr = json::text(word, QStringLiteral("cefr"))) {
        gap(6, p);
        appendRun(attachmentString(makeLevelChip(*cefr), std::nullopt, QStringLiteral("CEFR %1(估計)").arg(*cefr)), p);
      }
      append(QStringLiteral("  ") + json::textOr(word, QStringLiteral("gloss")), attributes(chineseFont(12), theme.fgDim, p));
      newline();
    }
  }

  if (!shown) {
    // An empty query gets the prompt to type something, any other the notice that nothing was
    // found.
    renderMessage(query.isEmpty() ? QStringLiteral("輸入英文、日文或中文，按 Enter 記入查詢歷史。") : QStringLiteral("查無結果"));
  }
}

}  // namespace kivomar::entry
