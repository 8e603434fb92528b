// Japanese term entries, kanji entries and English entries.
#include <QJsonArray>

#include <algorithm>

#include "entry/Colors.h"
#include "entry/EntryRenderer.h"
#include "entry/JsonRead.h"
#include "entry/TextRoutines.h"

namespace kivomar::entry {
// Appends the tags of `owner`, a definition or a kanji entry, to the line being written, each as a
// chip after a small gap. The tag's notes become the chip's tool tip.
void EntryRenderer::appendTagChips(const QJsonObject& owner, const ParagraphStyle& p) {
  const QList<QJsonObject> tags = json::objects(owner, QStringLiteral("tags"));
  for (qsizetype i = 0; i < tags.size() && !entryCut_; ++i) {
    // Reached only when there is a tag beyond the limit: an entry with exactly `kMaxTags` tags
    // ends the loop first and gets no cut mark.
    if (i == kMaxTags) {
      appendCutMark();
      break;
    }
    const QJsonObject& tag = tags[i];
    gap(3, p);
    // An absent or unknown category falls back to the dim text colour.
    const auto colour = tagCategoryColor(json::textOr(tag, QStringLiteral("category"))).value_or(theme.fgDim);
    appendRun(attachmentString(makeTagChip(json::textOr(tag, QStringLiteral("name")), 10, colour), std::nullopt,
                               json::textOr(tag, QStringLiteral("notes"))),
              p);
  }
}

// ---- Japanese term entries

RichText EntryRenderer::makeHeadwordCell(qreal size, const QString& expressionIn, const QString& readingIn,
                                         const QList<QJsonObject>& furigana) const {
  // A head word is one unbreakable cell: a longer word or reading than any real one is cut.
  const QString expression = cutWithEllipsis(expressionIn, kMaxCellCharacters);
  const QString reading = cutWithEllipsis(readingIn, 2 * kMaxCellCharacters);
  QList<RubySegment> segments;
  // The furigana spell out the whole word, so they are used only if the expression was not cut;
  // otherwise the cell would show more than the cut text. The number of segments is bounded as
  // well, since all of them go into one cell.
  if (expression == expressionIn && furigana.size() <= kMaxCellCharacters) {
    for (const QJsonObject& f : furigana) {
      const auto text = json::text(f, QStringLiteral("text"));
      if (!text) continue;
      const auto ruby = json::text(f, QStringLiteral("reading"));
      segments.push_back({cutWithEllipsis(*text, kMaxCellCharacters),
                          ruby ? std::optional<QString>(cutWithEllipsis(*ruby, 2 * kMaxCellCharacters)) : std::nullopt});
    }
  }
  // Without usable furigana the ruby comes from the reading, in this order: none if the reading is
  // empty or equals the word, the pieces of `splitRuby` if it finds a split, else the whole
  // reading over the whole word.
  if (segments.isEmpty()) {
    if (reading.isEmpty() || reading == expression) {
      segments = {RubySegment{expression, std::nullopt}};
    } else if (auto split = splitRuby(expression, reading)) {
      segments = *split;
    } else {
      segments = {RubySegment{expression, reading}};
    }
  }
  // A reading too long to stand over the word follows it in brackets, where it wraps.
  QString longReading;
  // One ruby that is too long drops the ruby of the whole word, not just of its segment, so that
  // the reading is not shown half above the word and half behind it.
  for (const RubySegment& segment : segments) {
    if (segment.ruby && rubyTooLong(segment.base, *segment.ruby)) {
      // Copied before `segments` is replaced, because `segment` refers into the old list. The
      // `break` below is needed for the same reason: the loop cannot go on over a list that was
      // exchanged under it.
      longReading = reading.isEmpty() ? *segment.ruby : reading;
      segments = {RubySegment{expression, std::nullopt}};
      break;
    }
  }
  auto cell = std::make_shared<RubyLineCell>(segments, japaneseFont(size), theme.fg, theme.fgDim, 0.46);
  RichText word;
  // Only with the kanji option does the word carry an action and a tool tip; `clickable` then
  // tells the cell which of its characters count as kanji. Otherwise the cell is plain.
  if (options.kanji) {
    cell->clickable = [](const QString& character) { return isKanjiCharacter(character); };
    word = attachmentString(cell, Action::kanji(expression), QStringLiteral("點漢字查看漢字資訊,點假名複製"));
  } else {
    word = attachmentString(cell);
  }
  // The bracketed reading has the size the ruby would have had, 0.46 of the word's: 11.04 for a
  // head word of 24.
  if (!longReading.isEmpty()) {
    word.push_back(RichPiece{QStringLiteral("（") + longReading + QStringLiteral("）"), nullptr,
                             attributes(japaneseFont(size * 0.46), theme.fgDim, ParagraphStyle{})});
  }
  return word;
}

// Writes a term entry from top to bottom: the head line with its chips, the inflection line if
// there is one, then a block for each definition. `entryBlock` is set before the first paragraph
// style is made and reset after the last text, so it does not outlast the entry.
void EntryRenderer::renderTermEntry(const QJsonObject& entry, bool last) {
  const QString expression = json::textOr(entry, QStringLiteral("expression"));
  const QString reading = json::textOr(entry, QStringLiteral("reading"));
  beginEntry();
  entryBlock = makeEntryBlock(last);

  // Head line.
  const ParagraphStyle head = paragraph(0, 2, 0, 1.05);
  appendRun(makeHeadwordCell(24, expression, reading, json::objects(entry, QStringLiteral("furigana"))), head);
  if (options.kanji) {
    gap(6, head);
    appendRun(attachmentString(makeTagChip(QStringLiteral("複製"), 10), Action::copy(expression),
                               QStringLiteral("複製「%1」").arg(expression)),
              head);
  }
  if (const auto jlpt = json::text(entry, QStringLiteral("jlpt"))) {
    gap(6, head);
    appendRun(attachmentString(makeLevelChip(*jlpt), std::nullopt, QStringLiteral("JLPT ") + *jlpt), head);
  }
  // Each accent gets a cell of its own, so a reading with two accents is drawn twice. A pitch
  // without a reading takes the entry's, and an accent without a numeric position is skipped.
  for (const QJsonObject& pitch : json::objects(entry, QStringLiteral("pitches"))) {
    const QString pitchReading = json::textOr(pitch, QStringLiteral("reading"), reading);
    // A pattern is drawn mora by mora in one cell: no real reading is longer than a cell holds.
    if (pitchReading.size() > kMaxCellCharacters) continue;
    for (const QJsonObject& accent : json::objects(pitch, QStringLiteral("accents"))) {
      const auto position = json::number(accent, QStringLiteral("position"));
      if (!position) continue;
      gap(6, head);
      auto cell = std::make_shared<PitchCell>(pitchReading, json::wholeNumber(*position, -1, 99), japaneseFont(13),
                                              theme.fgDim, theme.accent);
      appendRun(attachmentString(cell), head);
    }
  }
  {
    QJsonArray frequencies;
    for (const QJsonObject& f : json::objects(entry, QStringLiteral("frequencies"))) frequencies.push_back(f);
    // The gap is added only once there is a chip, so an entry without a usable frequency leaves no
    // stray space in the head line.
    if (auto chip = makeFrequencyChip(frequencies)) {
      gap(6, head);
      appendRun(*chip, head);
    }
  }
  if (options.idea) {
    if (const auto idea = json::text(entry, QStringLiteral("idea"))) {
      gap(6, head);
      appendRun(makeIdeaChip(Action::idea(*idea, QStringLiteral("ja"))), head);
    }
  }
  newline();

  // Inflection line.
  QList<QList<QJsonObject>> chains;
  // The chains are taken all or none: a chain that is not an array, or a non-empty one that yields
  // no steps, discards the others too. An empty chain is merely skipped. So [[], [{"name":
  // "past"}]] keeps one chain, while [[{"name": "past"}], 3] keeps none.
  const QJsonValue chainsValue = entry.value(QStringLiteral("inflectionChains"));
  if (chainsValue.isArray()) {
    bool valid = true;
    for (const QJsonValue& chain : chainsValue.toArray()) {
      if (!chain.isArray()) {
        valid = false;
        break;
      }
      const QList<QJsonObject> steps = json::objects(chain);
      if (steps.isEmpty() && !chain.toArray().isEmpty()) {
        valid = false;
        break;
      }
      if (!steps.isEmpty()) chains.push_back(steps);
    }
    if (!valid) chains.clear();
  }
  if (!chains.isEmpty()) {
    const ParagraphStyle q = paragraph(2, 0);
    QStringList chainTexts;
    for (const QList<QJsonObject>& chain : chains) {
      QStringList names;
      for (const QJsonObject& step : chain) {
        // A step without a name is left out of the text. Steps "a" and "b" read "a ‹ b", and a
        // second chain follows after " / ".
        if (const auto name = json::text(step, QStringLiteral("name"))) names.push_back(*name);
      }
      chainTexts.push_back(names.join(QStringLiteral(" ‹ ")));
    }
    TextAttributes a;
    a.font = japaneseFont(11);
    a.color = theme.fgDim;
    a.paragraph = q;
    // `chains` holds only non-empty lists, so the first step exists. Its description is set before
    // `a` is copied to `names`, which puts the tool tip on the label and the names alike.
    if (const auto description = json::text(chains.front().front(), QStringLiteral("description"))) a.toolTip = *description;
    append(QStringLiteral("活用: "), a);
    TextAttributes names = a;
    names.color = theme.accent;
    append(chainTexts.join(QStringLiteral(" / ")), names);
    newline();
  }

  // One block per dictionary row, as many as the entry's bounds allow.
  const QList<QJsonObject> definitions = json::objects(entry, QStringLiteral("definitions"));
  qsizetype drawn = 0;
  for (const QJsonObject& definition : definitions) {
    // Tested before counting, so `drawn` includes a definition during which the entry was cut.
    // With 12 definitions and 5 begun, the note below speaks of 7.
    if (drawn == kMaxDefinitions || entryCut_) break;
    ++drawn;
    const ParagraphStyle p = paragraph(6, 2);
    const QString dictionary = json::textOr(definition, QStringLiteral("dictionary"));
    appendRun(attachmentString(makeDictionaryChip(dictionary), std::nullopt, dictionary), p);
    appendTagChips(definition, p);
    newline();
    // A missing glossary is handed on as Undefined, which stays distinct from a JSON null.
    renderGlossary(definition.contains(QStringLiteral("glossary")) ? definition.value(QStringLiteral("glossary"))
                                                                   : QJsonValue(QJsonValue::Undefined));
  }
  if (drawn < definitions.size()) appendMoreNote(moreDefinitionsNote(definitions.size() - drawn));
  newline();
  entryBlock.reset();
}

// ---- Kanji entries

void EntryRenderer::renderKanjiEntry(const QJsonObject& entry, bool last) {
  // Same frame as a term entry: `entryBlock` is set first and reset last. The character is written
  // as ordinary text, not as a ruby cell, followed by the dictionary chip and the tags.
  beginEntry();
  entryBlock = makeEntryBlock(last);

  const ParagraphStyle head = paragraph(0, 2);
  append(cutWithEllipsis(json::textOr(entry, QStringLiteral("character")), kMaxCellCharacters),
         attributes(japaneseFont(42), theme.fg, head));
  gap(6, head);
  appendRun(attachmentString(makeDictionaryChip(json::textOr(entry, QStringLiteral("dictionary")))), head);
  appendTagChips(entry, head);
  newline();

  const ParagraphStyle readings = paragraph(4, 4);
  TextAttributes label;
  label.font = japaneseFont(13);
  label.color = theme.fgDim;
  label.paragraph = readings;
  TextAttributes value = label;
  value.color = theme.fg;
  const QStringList onyomi = json::texts(entry, QStringLiteral("onyomi"));
  const QStringList kunyomi = json::texts(entry, QStringLiteral("kunyomi"));
  // A label stays with the first reading after it (a no-break space), never at a line's end.
  if (!onyomi.isEmpty()) {
    // Both kinds of reading share one paragraph; the wide space after the first list sets them
    // apart. Labels are dim and readings take the normal text colour.
    append(keptTogether(QStringLiteral("音: ")), label);
    append(onyomi.join(QStringLiteral("、")), value);
    append(QStringLiteral("　"), label);
  }
  if (!kunyomi.isEmpty()) {
    append(keptTogether(QStringLiteral("訓: ")), label);
    append(kunyomi.join(QStringLiteral("、")), value);
  }
  newline();

  const QStringList meanings = json::texts(entry, QStringLiteral("meanings"));
  if (!meanings.isEmpty()) {
    TextAttributes a;
    a.font = japaneseFont(14);
    a.color = theme.fg;
    a.paragraph = paragraph(0, 4);
    append(meanings.join(QStringLiteral("; ")), a);
    newline();
  }

  if (const auto stats = json::object(entry, QStringLiteral("stats")); stats && !stats->isEmpty()) {
    // Sorted by key, so the pairs appear in the same order whatever the order in the source.
    QStringList keys = stats->keys();
    std::sort(keys.begin(), keys.end());
    QStringList pairs;
    // Each pair stays on one line ("拼音: mian3"); the line breaks between pairs.
    for (const QString& key : keys) pairs.push_back(keptTogether(key + QStringLiteral(": ") + valueText(stats->value(key))));
    append(pairs.join(QStringLiteral("　")), attributes(systemFont(11), theme.fgDim, paragraph(0, 0)));
    newline();
  }
  entryBlock.reset();
}

// ---- English entries

void EntryRenderer::renderEnglishEntry(const QJsonObject& entry, bool last) {
  // Cut once here, so the text shown, copied and spoken is the same.
  const QString word = cutWithEllipsis(json::textOr(entry, QStringLiteral("word")), kMaxCellCharacters);
  beginEntry();
  entryBlock = makeEntryBlock(last);

  const ParagraphStyle head = paragraph(0, 2);
  append(word, attributes(systemFont(24), theme.fg, head, Action::copy(word), QStringLiteral("點一下複製")));
  // Only a JSON true gives the chip; the string "true" or the number 1 does not.
  if (entry.value(QStringLiteral("phrase")).isBool() && entry.value(QStringLiteral("phrase")).toBool()) {
    gap(6, head);
    appendRun(attachmentString(makeTagChip(QStringLiteral("片語"), 10,
                                           tagCategoryColor(QStringLiteral("expression")).value_or(theme.fgDim)),
                               std::nullopt, QStringLiteral("游標所在的字和前後的字組成的片語")),
              head);
  }
  if (const auto cefr = json::text(entry, QStringLiteral("cefr"))) {
    gap(6, head);
    appendRun(attachmentString(makeLevelChip(*cefr), std::nullopt, QStringLiteral("CEFR %1(估計)").arg(*cefr)), head);
  }
  if (const auto rank = json::number(entry, QStringLiteral("rank")); rank && *rank > 0) {
    // The rank is dressed up as a dictionary frequency so that `makeFrequencyChip` serves both
    // languages. The value keeps the rank as given, while the display text is made from its whole
    // part: 1234.7 is shown from 1234. The cap of 1e15 lies within the range where a double holds
    // whole numbers exactly.
    QJsonObject frequency{{QStringLiteral("dictionary"), QStringLiteral("COCA / BNC")},
                          {QStringLiteral("value"), *rank},
                          {QStringLiteral("display"), json::numberText(std::trunc(std::min(*rank, 1e15)))}};
    if (auto chip = makeFrequencyChip(QJsonArray{frequency})) {
      gap(6, head);
      appendRun(*chip, head);
    }
  }
  // `kk` comes first and stands in square brackets; `ipa` is used only if `kk` is absent or empty,
  // and stands between slashes.
  std::optional<QString> pronunciation;
  if (const auto kk = json::text(entry, QStringLiteral("kk")); kk && !kk->isEmpty()) {
    pronunciation = QStringLiteral("[%1]").arg(*kk);
  } else if (const auto ipa = json::text(entry, QStringLiteral("ipa")); ipa && !ipa->isEmpty()) {
    pronunciation = QStringLiteral("/%1/").arg(*ipa);
  }
  if (pronunciation) {
    gap(6, head);
    TextAttributes a;
    a.font = phoneticFont(14);
    a.color = theme.fgDim;
    a.paragraph = head;
    append(*pronunciation, a);
  }
  if (options.speak) {
    gap(3, head);
    appendRun(makeGlyphChip(QStringLiteral("🔊"), theme.fgDim, Action::speakEnglish(word), QStringLiteral("發音")), head);
  }
  if (options.idea) {
    if (const auto idea = json::text(entry, QStringLiteral("idea"))) {
      gap(3, head);
      appendRun(makeIdeaChip(Action::idea(*idea, QStringLiteral("en"))), head);
    }
  }
  newline();

  // Names the form this word is the base of: "went" gives "went 的原形".
  if (const auto baseOf = json::text(entry, QStringLiteral("baseOf")); baseOf && !baseOf->isEmpty()) {
    TextAttributes a;
    a.font = systemFont(11);
    a.color = theme.fgDim;
    a.paragraph = paragraph(2, 0);
    append(*baseOf + QStringLiteral(" 的原形"), a);
    newline();
  }

  for (const QString& translation : json::texts(entry, QStringLiteral("translation"))) {
    if (entryCut_) break;
    append(translation, attributes(chineseFont(14), theme.fg, paragraph(3, 0)));
    newline();
  }

  const QList<QJsonObject> sentences = json::objects(entry, QStringLiteral("sentences"));
  // `drawn` counts the sentences shown and `i` those passed, blank ones included. They part as
  // soon as a blank is skipped: with 10 sentences, a limit of 3 and the second one blank, the loop
  // ends at `i` = 4 and the note speaks of 6.
  int drawn = 0;
  qsizetype i = 0;
  for (; i < sentences.size() && drawn < kMaxExamples && !entryCut_; ++i) {
    const QString en = json::textOr(sentences[i], QStringLiteral("en"));
    const QString zh = json::textOr(sentences[i], QStringLiteral("zh"));
    // A sentence with neither text draws nothing; one without a translation ends after its English.
    if (en.isEmpty() && zh.isEmpty()) continue;
    // `drawn` goes up only after the blank check, so the wider space of 8 falls to the first
    // sentence shown, even if blank ones came before it; later ones get 5.
    const ParagraphStyle e = markerParagraph(S(18), S(drawn++ == 0 ? 8 : 5), {});
    TextAttributes bullet;
    bullet.font = systemFont(13);
    bullet.color = theme.fgDim;
    bullet.paragraph = e;
    append(QStringLiteral("•\t"), bullet);
    TextAttributes english = bullet;
    english.color = theme.fg;
    append(en, english);
    TextAttributes plain;
    plain.font = systemFont(13);
    plain.paragraph = e;
    if (options.speak && !en.isEmpty()) {
      append(QStringLiteral(" "), plain);
      appendRun(makeSentenceSpeaker(en), e);
    }
    if (!zh.isEmpty()) {
      // U+2028 breaks the line but not the paragraph, so the translation keeps the indent of its
      // bullet; a line feed would start a new paragraph. Without an English text the translation
      // follows the bullet directly.
      if (!en.isEmpty()) append(QString(QChar(0x2028)), plain);
      append(zh, attributes(chineseFont(13), theme.fgDim, e));
    }
    newline();
  }
  // No note after a cut, since the loop then stopped for the entry's bounds and not for the number
  // of examples.
  if (i < sentences.size() && !entryCut_) appendMoreNote(moreExamplesNote(sentences.size() - i));
  entryBlock.reset();
}

}  // namespace kivomar::entry
