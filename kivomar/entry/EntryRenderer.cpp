// The renderer's frame: output primitives, fonts, the back-stack trail, lists of entries, notices,
// and the chips and links the entry kinds share.
#include "entry/EntryRenderer.h"

#include <QJsonDocument>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

#include "entry/Colors.h"
#include "entry/JsonRead.h"
#include "entry/TextRoutines.h"
#include "toolkit/Chars.h"
#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"

namespace kivomar::entry {

// `writer_` is built from `document_.get()`, so `document_` must stay declared before `writer_` in
// the class: members are initialised in declaration order, not in the order written here.
EntryRenderer::EntryRenderer(Theme rendererTheme, qreal rendererScale, EntryOptions rendererOptions)
    : theme(std::move(rendererTheme)),
      scale(rendererScale),
      options(rendererOptions),
      document_(newEntryDocument()),
      writer_(std::make_unique<EntryDocumentWriter>(document_.get())) {}

// Defined here because the header only forward-declares QTextDocument, and the unique_ptr needs
// the complete type to delete it. `writer_`, declared later, is destroyed before the document it
// points to.
EntryRenderer::~EntryRenderer() = default;

// Each value is rounded on its own, so scaled sizes do not add up: at 1.5, S(3) is 5 but S(6) is
// 9.
qreal EntryRenderer::S(qreal n) const { return scaled(n, scale); }

// ---- Output primitives

void EntryRenderer::append(const QString& text, const TextAttributes& attributes) {
  // Empty text changes nothing, so `atLineStart` and `lastParagraph` still describe the text
  // before it.
  if (text.isEmpty()) return;
  bool cut = false;
  const QString shown = boundedText(text, &cut);
  if (!shown.isEmpty()) {
    writer_->appendText(shown, attributes);
    // This looks at what was drawn, not at `text`: a cut may have dropped the final line feed,
    // which leaves the line open.
    atLineStart = shown.endsWith(u'\n');
    if (attributes.paragraph) lastParagraph = *attributes.paragraph;
  }
  // Text that arrives after the entry is already cut comes back empty with `cut` false, so it adds
  // no second mark.
  if (cut) appendCutMark();
}

// ---- Bounds

namespace {

// What a cell and a paragraph cost of the allowances, in characters: laying them out costs more
// than a character of text.
constexpr qsizetype kCellCost = 40;
// With 20000 characters to an entry, line feeds alone use it up after 500 paragraphs.
constexpr qsizetype kParagraphCost = 40;

}  // namespace

QString moreDefinitionsNote(qsizetype count) { return QStringLiteral("⋯ 另有 %1 條釋義未顯示").arg(count); }
QString moreEntriesNote(qsizetype count) { return QStringLiteral("⋯ 另有 %1 個詞條未顯示").arg(count); }
QString moreExamplesNote(qsizetype count) { return QStringLiteral("⋯ 另有 %1 個例句未顯示").arg(count); }

// `outputLeft_` is deliberately not reset: it is shared by all entries of the payload. When it is
// already used up the entry starts out cut, and text given to `append` is dropped.
void EntryRenderer::beginEntry() {
  entryLeft_ = kMaxEntryCharacters;
  nodesLeft_ = kMaxGlossaryNodes;
  examples_ = 0;
  cutMarked_ = false;
  entryCut_ = outputLeft_ <= 0;
}

// All or nothing, and a refusal lasts until `beginEntry`: with 30 left, a cell of 40 takes nothing
// but cuts the entry, so even 5 characters after it are refused. Both allowances are tested before
// either is lowered, so neither goes below zero.
bool EntryRenderer::spend(qsizetype cost) {
  if (entryCut_) return false;
  if (cost > entryLeft_ || cost > outputLeft_) {
    entryCut_ = true;
    return false;
  }
  entryLeft_ -= cost;
  outputLeft_ -= cost;
  return true;
}

// Two limits apply. With 20000 left, a text of 5000 is cut to 2000 and the entry goes on; with
// 1500 left it is cut to 1500 and the entry ends. A text that fits the allowance exactly does not
// cut the entry; the next one does, with nothing shown of it.
QString EntryRenderer::boundedText(const QString& text, bool* cut) {
  *cut = false;
  if (entryCut_) return {};
  const qsizetype allowance = std::min(entryLeft_, outputLeft_);
  const qsizetype limit = std::min<qsizetype>(kMaxRunCharacters, allowance);
  if (text.size() <= limit) {
    spend(text.size());
    return text;
  }
  // Cut between characters, never inside a surrogate pair.
  QString shown = text.left(limit);
  if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);
  *cut = true;
  // Must come before `entryCut_` is set, since `spend` takes nothing from a cut entry and the
  // payload's allowance would then not count this text. It cannot fail here: `shown` is no longer
  // than the allowance.
  spend(shown.size());
  // Cut by the entry's allowance rather than by the length of one run: the rest of the entry goes.
  if (limit == allowance) entryCut_ = true;
  return shown;
}

void EntryRenderer::appendCutMark() {
  // A mark after one overlong run leaves `cutMarked_` false, because the entry is still open.
  // Later overlong runs get their own marks, and the mark that ends the entry is still written.
  if (cutMarked_ && entryCut_) return;
  cutMarked_ = entryCut_;
  TextAttributes mark;
  mark.font = systemFont(11);
  mark.color = theme.fgDim;
  mark.paragraph = lastParagraph;
  // Goes straight to the writer: `append` would draw nothing once the entry is cut. The mark is
  // not charged to the allowances.
  writer_->appendText(QString::fromUtf16(kCutMark), mark);
  atLineStart = false;
}

// Written past the allowances, like the cut mark, so the count still appears when the entry or the
// payload has run out. It starts on a line of its own and ends that line.
void EntryRenderer::appendMoreNote(const QString& note) {
  newline();
  TextAttributes a;
  a.font = systemFont(11);
  a.color = theme.fgDim;
  a.paragraph = paragraph(4, 2);
  writer_->appendText(note, a);
  atLineStart = false;
  lastParagraph = *a.paragraph;
  newline();
}

void EntryRenderer::newline() {
  // Two calls in a row give one line feed, so renderers can end a paragraph without checking
  // whether another already did.
  if (atLineStart) return;
  // Only the charge can fail, not the line feed: a cut entry still ends its paragraph, so that
  // whatever follows starts on a new line. If this charge is the one that cuts the entry, the mark
  // lands before the line feed.
  if (!entryCut_ && !spend(kParagraphCost)) appendCutMark();
  TextAttributes attributes;
  attributes.paragraph = lastParagraph;
  attributes.font = lineFont();
  writer_->appendText(QStringLiteral("\n"), attributes);
  atLineStart = true;
}

// `lineHeight` is a multiple and stays unscaled, unlike the spacings and the indent. The entry's
// box goes into the list ahead of `extraBlocks`.
ParagraphStyle EntryRenderer::paragraph(qreal before, qreal after, qreal indent, qreal lineHeight,
                                        const QList<BlockRef>& extraBlocks) const {
  ParagraphStyle style;
  style.spacingBefore = S(before);
  style.spacingAfter = S(after);
  style.firstLineIndent = style.headIndent = S(indent);
  style.lineHeightMultiple = lineHeight;
  if (entryBlock) style.blocks.push_back(entryBlock);
  style.blocks += extraBlocks;
  return style;
}

// Charges nothing and leaves the line state alone; `appendRun` does both around it.
void EntryRenderer::appendPiece(const RichPiece& piece) {
  if (piece.cell) {
    writer_->appendCell(piece.cell, piece.attributes);
  } else {
    writer_->appendText(piece.text, piece.attributes);
  }
}

// Drawn whole or not at all, since a cell cannot be shortened: a chip followed by 5 characters
// costs 45, and with 44 left the cut mark stands in its place. The limit on a single run is not
// applied here.
void EntryRenderer::appendRun(const RichText& text, const ParagraphStyle& paragraphStyle) {
  qsizetype cost = 0;
  for (const RichPiece& piece : text) cost += piece.cell ? kCellCost : piece.text.size();
  if (!spend(cost)) {
    if (entryCut_ && !cutMarked_) appendCutMark();
    return;
  }
  for (RichPiece piece : text) {
    piece.attributes.paragraph = paragraphStyle;
    appendPiece(piece);
  }
  atLineStart = false;
  lastParagraph = paragraphStyle;
}

void EntryRenderer::gap(qreal n, const ParagraphStyle& paragraphStyle) {
  TextAttributes attributes;
  attributes.font = fonts::system(std::round(n * 1.6 * scale));
  attributes.paragraph = paragraphStyle;
  append(QStringLiteral(" "), attributes);
}

// Only returns the box: paragraphs lie in it once it is set as `entryBlock`. The last entry has no
// line below it, as nothing follows to be divided from.
BlockRef EntryRenderer::makeEntryBlock(bool last) const {
  auto block = std::make_shared<TextBlock>();
  block->paddingTop = S(8);
  block->paddingBottom = S(10);
  if (!last) {
    block->borderBottom = 1;
    block->borderColor = theme.border;
  }
  return block;
}

TextAttributes EntryRenderer::attributes(const QFont& font, const QColor& colour, const ParagraphStyle& paragraphStyle,
                                         std::optional<Action> action, const QString& toolTip) const {
  TextAttributes a;
  a.font = font;
  a.color = colour;
  a.paragraph = paragraphStyle;
  a.action = std::move(action);
  a.toolTip = toolTip;
  return a;
}

std::shared_ptr<ChipCell> EntryRenderer::makeLevelChip(const QString& level) const {
  return std::make_shared<ChipCell>(ChipText{level, chipFont(11, QFont::DemiBold), Qt::white}, levelChipFill(level),
                                    std::nullopt, 9, 6, 1, lineFont());
}

// A translucent fill is first blended with the theme's background, because contrast has to be
// measured against the colour that is really seen.
QColor EntryRenderer::readableOn(const QColor& text, std::optional<QColor> fill) const {
  const QColor background = fill ? compositeOver(*fill, theme.bg) : theme.bg;
  return withContrast(text, background, kTextTarget);
}

QColor EntryRenderer::chipTextOn(const QColor& text, std::optional<QColor> fill) const {
  const QColor background = fill ? compositeOver(*fill, theme.bg) : theme.bg;
  return smallTextOn(text, background);
}

// ---- Fonts

QFont EntryRenderer::japaneseFont(qreal size, bool w6) const { return hiraginoFont(w6, S(size)); }
QFont EntryRenderer::chineseFont(qreal size) const { return fonts::chinese(S(size)); }
// Lucida Grande is not on Linux: phonetics use the interface font, whose fallbacks cover IPA.
QFont EntryRenderer::phoneticFont(qreal size) const { return fonts::system(S(size)); }
QFont EntryRenderer::systemFont(qreal size, QFont::Weight weight) const { return fonts::system(S(size), weight); }
// The floor applies after scaling, so at small zooms chip text stops shrinking while other text
// goes on.
QFont EntryRenderer::chipFont(qreal size, QFont::Weight weight) const {
  return fonts::system(std::max(S(size), kLeastChipText), weight);
}
QFont EntryRenderer::lineFont() const { return japaneseFont(14); }

// ---- The frame

void EntryRenderer::renderTrail(const QStringList& labels, const QString& current) {
  const ParagraphStyle p = paragraph(2, 8);
  TextAttributes base;
  base.font = japaneseFont(12);
  base.color = theme.fgDim;
  base.paragraph = p;
  auto linkTo = [&](qsizetype i) {
    TextAttributes link = base;
    link.color = theme.accent;
    link.action = Action::backTo(i);
    link.toolTip = QStringLiteral("回到「%1」").arg(labels[i]);
    return link;
  };
  // The arrow goes back one step, like the last label: with one label the two are one link (the
  // space between them too).
  append(QStringLiteral("←"), labels.isEmpty() ? base : linkTo(labels.size() - 1));
  append(QStringLiteral(" "), labels.size() == 1 ? linkTo(0) : base);
  // Labels run from oldest to newest, and each links to its own position. With labels A, B and
  // current C the line reads "← A › B › C", and the arrow, like B, goes to position 1.
  for (qsizetype i = 0; i < labels.size(); ++i) {
    if (i > 0) append(QStringLiteral(" › "), base);
    append(labels[i], linkTo(i));
  }
  append(QStringLiteral(" › "), base);
  append(current, base);
  newline();
}

void EntryRenderer::renderTerms(const QList<QJsonObject>& entries) { renderEach(entries, &EntryRenderer::renderTermEntry); }

// `render` must call `beginEntry` itself if each entry is to have its own allowance; this loop
// only watches the payload's.
void EntryRenderer::renderEach(const QList<QJsonObject>& entries, void (EntryRenderer::*render)(const QJsonObject&, bool)) {
  qsizetype drawn = 0;
  // `last` refers to the whole list, not to what gets drawn: of 60 entries 50 are drawn, the
  // fiftieth is not told it is last, and the note counts 10.
  while (drawn < entries.size() && drawn < kMaxEntries && outputLeft_ > 0) {
    (this->*render)(entries[drawn], drawn + 1 == entries.size());
    ++drawn;
  }
  if (drawn < entries.size()) appendMoreNote(moreEntriesNote(entries.size() - drawn));
}

// The paragraphs are built by hand, not with `paragraph`, so a message is never placed in an
// entry's box.
void EntryRenderer::renderMessage(const QString& title, const QString& detail) {
  ParagraphStyle centred;
  centred.alignment = ParagraphStyle::Alignment::Center;
  ParagraphStyle titleParagraph = centred;
  titleParagraph.spacingBefore = S(22);
  titleParagraph.spacingAfter = S(6);
  append(title, attributes(japaneseFont(14), theme.fgDim, titleParagraph));
  if (!detail.isEmpty()) {
    newline();
    TextAttributes detailAttributes;
    detailAttributes.font = systemFont(11);
    QColor dim = theme.fgDim;
    dim.setAlphaF(0.7f);
    detailAttributes.color = readableOn(dim);
    detailAttributes.paragraph = centred;
    append(detail, detailAttributes);
  }
  newline();
}

// ---- Chips and links

std::shared_ptr<ChipCell> EntryRenderer::makeTagChip(const QString& text, qreal size, std::optional<QColor> colour,
                                                     std::optional<QColor> fill, std::optional<QColor> stroke) const {
  // The text is cut because a cell costs the same allowance however long its text is, so the
  // allowance alone would not hold back a huge tag.
  const QColor chipFill = fill.value_or(theme.chip);
  return std::make_shared<ChipCell>(
      ChipText{cutWithEllipsis(text, kMaxCellCharacters), chipFont(size), chipTextOn(colour.value_or(theme.fgDim), chipFill)},
      chipFill, stroke, 3, 5, 1, lineFont());
}

// Without a fill, the text's contrast is measured against the theme's background.
std::shared_ptr<ChipCell> EntryRenderer::makeDictionaryChip(const QString& name) const {
  return std::make_shared<ChipCell>(ChipText{dictionaryChipText(name), chipFont(10), chipTextOn(theme.fgDim)}, std::nullopt, theme.border, 3, 5, 1,
                                    lineFont());
}

namespace {

// The value a frequency object gives: "value" when it is a number, else the digits of "display".
std::optional<double> frequencyValue(const QJsonObject& frequency) {
  // From "display" the digits are joined across anything between them: "1,234" gives 1234, and
  // full-width digits count too. Text without digits gives no value.
  if (const auto value = json::number(frequency, QStringLiteral("value"))) return value;
  if (!frequency.contains(QStringLiteral("display"))) return std::nullopt;
  QString digits;
  for (QChar c : valueText(frequency.value(QStringLiteral("display")))) {
    if (c.isDigit()) digits += QChar(u'0' + c.digitValue());
  }
  bool ok = false;
  const double number = digits.toDouble(&ok);
  if (!ok) return std::nullopt;
  return number;
}

}  // namespace

// The chip shows the band of the best, that is smallest, positive rank: from 0, 5200 and 1800 it
// takes 1800. Dictionaries without a usable rank still get their line in the tool tip, but if none
// has one there is no chip.
std::optional<RichText> EntryRenderer::makeFrequencyChip(const QJsonArray& frequencies) const {
  double best = std::numeric_limits<double>::infinity();
  QStringList lines{QStringLiteral("詞頻排名(數字越小越常用)")};
  for (const QJsonValue& element : frequencies) {
    const QJsonObject frequency = element.toObject();
    if (const auto value = frequencyValue(frequency); value && *value > 0 && *value < best) best = *value;
    lines.push_back(valueText(frequency.value(QStringLiteral("dictionary"))) + QStringLiteral(": ") +
                    valueText(frequency.value(QStringLiteral("display"))));
  }
  if (std::isinf(best)) return std::nullopt;
  const FrequencyBand band = frequencyBand(best);
  // Rarer bands are fainter, their text still reading on the faint fill.
  QColor text = theme.freqFg;
  text.setAlphaF(static_cast<float>(band.alpha));
  QColor fill = theme.freq;
  fill.setAlphaF(static_cast<float>(band.alpha));
  auto chip = std::make_shared<ChipCell>(ChipText{band.label, chipFont(10), chipTextOn(text, fill)}, fill, std::nullopt, 3,
                                         5, 1, lineFont());
  return attachmentString(chip, std::nullopt, lines.join(u'\n'));
}

// The colour is used as given, with no contrast adjustment, so the caller must pass one that reads
// on the background.
RichText EntryRenderer::makeGlyphChip(const QString& glyph, const QColor& colour, std::optional<Action> action,
                                      const QString& toolTip) const {
  auto chip = std::make_shared<ChipCell>(ChipText{glyph, chipFont(14), colour}, std::nullopt, std::nullopt, 3, 5, 0,
                                         lineFont());
  return attachmentString(chip, std::move(action), toolTip);
}

RichText EntryRenderer::makeSentenceSpeaker(const QString& sentence) const {
  auto chip = std::make_shared<ChipCell>(ChipText{QStringLiteral("🔊"), chipFont(10), theme.fgDim}, theme.chip,
                                         std::nullopt, 3, 4, 0, lineFont());
  return attachmentString(chip, Action::say(sentence), QStringLiteral("朗讀這個例句(再按一次停止)"));
}

RichText EntryRenderer::makeIdeaChip(Action action) const {
  QColor fill = kIdeaMagenta;
  fill.setAlphaF(0.16f);
  QColor stroke = kIdeaMagenta;
  stroke.setAlphaF(0.7f);
  // The star is an icon: it stands 3:1 from its faint fill.
  const QColor star = ideaStarColor(theme.bg);
  auto chip = std::make_shared<ChipCell>(ChipText{QStringLiteral("✦"), chipFont(13), star}, fill, stroke, 99, 7, 0,
                                         lineFont());
  return attachmentString(chip, std::move(action), QStringLiteral("突發奇想：看這個字的關聯字地圖"));
}

// The caller keeps one `shown` flag across all sections: the first heading gets 2 above it and
// sets the flag, later ones get 14. Chip and query share `p`, which makes them one paragraph.
void EntryRenderer::renderSectionHeading(const QString& title, bool& shown, const QString& query) {
  const ParagraphStyle p = paragraph(shown ? 14 : 2, 2);
  appendRun(attachmentString(makeTagChip(title, 11)), p);
  append(QStringLiteral("  「%1」").arg(query), attributes(systemFont(12), theme.fgDim, p));
  newline();
  shown = true;
}

// The callback leaves with the document and may run after this renderer is gone, so it must not
// refer to the renderer.
void EntryRenderer::renderActionLink(const QString& title, std::function<void()> callback) {
  append(title, attributes(systemFont(12.5, QFont::Medium), theme.accent, paragraph(2, 8), Action::run(std::move(callback)), title));
  newline();
}

// ---- Finishing

qsizetype EntryRenderer::length() const { return writer_->length(); }

// The renderers end their last paragraph with a line feed, which would leave an empty line at the
// bottom. It has to go before `finish` writes out what is pending.
void EntryRenderer::finishOutput() {
  writer_->removeTrailingLineFeed();
  writer_->finish();
}

// Afterwards `document()` returns null while the writer still points at the document, so nothing
// may be appended from here on.
std::unique_ptr<QTextDocument> EntryRenderer::takeDocument() { return std::move(document_); }

// Null and undefined give an empty string, so a missing key prints as nothing and callers need not
// test for it.
QString valueText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return json::numberText(value.toDouble());
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
  }
}

}  // namespace kivomar::entry
