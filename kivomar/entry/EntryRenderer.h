// The entry renderer: turns one presentation payload into an entry document (EntryDocument.h):
// styled runs, paragraphs with spacing and indents, boxed entries, inline cells (furigana words,
// chips, pitch patterns) and clickable actions.
//
// A renderer lives for one rendering: make it with the theme, scale and options, call the renderer
// of the payload's kind (or `renderPayload`, RenderPayload.h, which does the dispatch), then
// `finishOutput` and `takeDocument`. The words windows' detail panels call the per-kind renderers
// directly.
//
// Every font size, spacing and indent the renderers name is multiplied by `scale` and rounded to a
// whole point (`S`); cell constants (chip radii and paddings) are not. Main thread only.
#pragma once

#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "entry/Cells.h"
#include "entry/EntryDocument.h"
#include "entry/RichText.h"
#include "entry/Style.h"
#include "toolkit/Action.h"
#include "toolkit/Theme.h"
#include "toolkit/ZoomRules.h"

class QTextDocument;

namespace kivomar::entry {

// Which optional links and buttons the renderer draws. The popup turns all four on.
struct EntryOptions {
  bool search = true;  // Japanese glossary text becomes lookup links
  bool kanji = true;   // a head word's kanji are links, and a copy chip follows it
  bool idea = true;    // the word-map chip
  bool speak = true;   // speaker chips of English words and example sentences
};

// Bounds on what one payload may make the renderer draw, so that a broken or hostile dictionary
// can neither crash nor freeze the popup: with them every payload builds and lays out in a few
// tens of milliseconds. Where a bound leaves text or items off, the entry shows a cut mark.
inline constexpr int kMaxContentDepth = 40;         // deeper content is drawn as its plain text
inline constexpr int kMaxGlossaryNodes = 5000;      // structured-content values drawn per entry
inline constexpr int kMaxTableColumns = 16;         // columns of one table (and the widest span)
inline constexpr int kMaxTableCells = 150;          // rows × columns of one table
inline constexpr int kMaxRunCharacters = 2000;      // characters of one run of text
inline constexpr int kMaxEntryCharacters = 20000;   // characters drawn for one entry (cells count more)
inline constexpr int kMaxOutputCharacters = 40000;  // characters drawn for one payload
inline constexpr int kMaxExamples = 40;             // example sentences (with speak chips) per entry
inline constexpr int kMaxTags = 24;                 // tag chips of one entry, definition or kanji
inline constexpr int kMaxDefinitions = 40;          // definitions (dictionary rows) of one term entry
inline constexpr int kMaxEntries = 50;              // entries of one list
inline constexpr int kMaxCellCharacters = 64;       // characters of a head word, a chip or a ruby base

// The least room (in points at zoom 1) between a list marker and the text after it.
inline constexpr qreal kMarkerGap = 3;
// The smallest text of a chip, in points: the smallest text of every zoomed view
// (toolkit/ZoomRules.h).
inline constexpr qreal kLeastChipText = kLeastTextSize;

// The mark that ends text cut by a bound, and the notes of lists left short.
inline constexpr char16_t kCutMark[] = u"⋯（內容過長，其餘未顯示）";
QString moreDefinitionsNote(qsizetype count);  // "⋯ 另有 N 條釋義未顯示"
QString moreEntriesNote(qsizetype count);      // "⋯ 另有 N 個詞條未顯示"
QString moreExamplesNote(qsizetype count);     // "⋯ 另有 N 個例句未顯示"

class EntryRenderer {
 public:
  EntryRenderer(Theme theme, qreal scale, EntryOptions options);
  ~EntryRenderer();
  EntryRenderer(const EntryRenderer&) = delete;
  EntryRenderer& operator=(const EntryRenderer&) = delete;

  const Theme theme;
  const qreal scale;
  const EntryOptions options;

  // The document being built.
  QTextDocument* document() const { return document_.get(); }
  // True when nothing or a line feed was appended last.
  bool atLineStart = true;
  // The paragraph style of the most recent text that carried one; the line feed of `newline` takes it.
  ParagraphStyle lastParagraph;
  // The box of the entry being drawn; every paragraph made while it is set lies inside it.
  BlockRef entryBlock;
  // Set while an example sentence's content is drawn.
  bool inSentence = false;

  // ---- Output primitives

  // round(n × scale), halves away from zero.
  qreal S(qreal n) const;
  void append(const QString& text, const TextAttributes& attributes);
  // Ends the current paragraph (nothing at line start): one line feed in the line font with
  // `lastParagraph`.
  void newline();
  ParagraphStyle paragraph(qreal before, qreal after, qreal indent = 0, qreal lineHeight = 1,
                           const QList<BlockRef>& extraBlocks = {}) const;
  // Appends a copy of `text` with the paragraph style over all of it (cells and ready-made runs).
  void appendRun(const RichText& text, const ParagraphStyle& paragraph);
  // One space in the interface font of n × 1.6 (scaled): the gaps between cells and words.
  void gap(qreal n, const ParagraphStyle& paragraph);
  BlockRef makeEntryBlock(bool last) const;
  // The attributes of a run: font, colour, paragraph, and optionally an action and a tool tip.
  TextAttributes attributes(const QFont& font, const QColor& colour, const ParagraphStyle& paragraph,
                            std::optional<Action> action = std::nullopt, const QString& toolTip = {}) const;
  std::shared_ptr<ChipCell> makeLevelChip(const QString& level) const;
  // `text` as it must be drawn to read 4.5:1 on `fill` (painted over the theme's background; the
  // background itself when none): fixed and dictionary colours move towards black or white.
  QColor readableOn(const QColor& text, std::optional<QColor> fill = std::nullopt) const;
  // The same for the text of a small chip, which must reach more (`smallTextOn`, Contrast.h).
  QColor chipTextOn(const QColor& text, std::optional<QColor> fill = std::nullopt) const;

  // ---- Fonts (sizes before scaling)

  QFont japaneseFont(qreal size, bool w6 = false) const;
  QFont chineseFont(qreal size) const;
  QFont phoneticFont(qreal size) const;
  QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal) const;
  // The text of a chip: `systemFont`, never below `kLeastChipText`.
  QFont chipFont(qreal size, QFont::Weight weight = QFont::Normal) const;
  // The font of line feeds and the font whose x-height chips are centred on.
  QFont lineFont() const;

  // ---- The frame

  void renderTrail(const QStringList& labels, const QString& current);
  void renderTerms(const QList<QJsonObject>& entries);
  void renderEach(const QList<QJsonObject>& entries, void (EntryRenderer::*render)(const QJsonObject&, bool));
  void renderMessage(const QString& title, const QString& detail = {});
  // Starts the bounds of a new entry (its character, node and example allowances).
  void beginEntry();
  // True once the entry's or the payload's allowance of characters is used up: what follows in
  // the entry is left off.
  bool entryCut() const { return entryCut_; }
  // Ends the current paragraph with the cut mark (once per entry).
  void appendCutMark();
  // A paragraph in the entry saying how many items of a list were left off.
  void appendMoreNote(const QString& note);

  // ---- Sentences and search results

  void renderSentenceLink(const std::optional<QString>& sentence);
  void renderSentence(const QJsonObject& payload);
  void renderEnglishSentence(const QList<QJsonObject>& words, const QList<QJsonObject>& phrases);
  void renderSearch(const QJsonObject& payload);

  // ---- Entries

  void renderTermEntry(const QJsonObject& entry, bool last);
  RichText makeHeadwordCell(qreal size, const QString& expression, const QString& reading,
                            const QList<QJsonObject>& furigana) const;
  void renderKanjiEntry(const QJsonObject& entry, bool last);
  void renderEnglishEntry(const QJsonObject& entry, bool last);

  // ---- Chips and links

  // A tag chip; its text colour is made to read on its fill (`chipTextOn`).
  std::shared_ptr<ChipCell> makeTagChip(const QString& text, qreal size, std::optional<QColor> colour = std::nullopt,
                                        std::optional<QColor> fill = std::nullopt,
                                        std::optional<QColor> stroke = std::nullopt) const;
  // A dictionary's chip: its short name (`dictionaryChipText`) in a bordered chip.
  std::shared_ptr<ChipCell> makeDictionaryChip(const QString& name) const;
  std::optional<RichText> makeFrequencyChip(const QJsonArray& frequencies) const;
  RichText makeGlyphChip(const QString& glyph, const QColor& colour, std::optional<Action> action,
                         const QString& toolTip) const;
  RichText makeSentenceSpeaker(const QString& sentence) const;
  RichText makeIdeaChip(Action action) const;
  void renderSectionHeading(const QString& title, bool& shown, const QString& query);
  void renderActionLink(const QString& title, std::function<void()> callback);
  // The chips of the "tags" of an entry or a definition, each after a gap of 3: the name in the
  // colour of its category (dimmed when it has none), the notes as tool tip.
  void appendTagChips(const QJsonObject& owner, const ParagraphStyle& paragraph);

  // ---- Glossaries and styled text

  // The starting style of a glossary.
  Style baseStyle() const;
  // Draws a definition's glossary: one value indented, several values numbered. An undefined
  // value (a missing glossary) draws nothing.
  void renderGlossary(const QJsonValue& glossary);
  void renderContent(const QJsonValue& node, Style style);
  void renderTextRun(const QString& text, Style& style, std::optional<Action> action = std::nullopt);
  TextAttributes styleAttributes(const Style& style) const;
  ParagraphStyle styleParagraph(const Style& style) const;
  // A paragraph whose marker hangs in the 16 (scaled) before `indent`, its text and wrapped lines
  // starting at the indent. A marker of `markerWidth` too wide for that room (10. and on) hangs
  // further left, as far as the paragraph's edge; one wider still moves the text and the wrapped
  // lines right of it, so that the tab after the marker never jumps to a later stop.
  ParagraphStyle markerParagraph(qreal indent, qreal before, const QList<BlockRef>& extraBlocks,
                                 qreal markerWidth = 0) const;
  // The width of the style's pending marker as `writeMarker` draws it (0 without one).
  qreal markerWidth(const Style& style) const;
  QFont markerFont(const Style& style) const;
  void writeMarker(Style& style);
  QFont styleFont(const Style& style) const;

  // ---- Structured content

  void renderNode(const QJsonObject& node, Style style);
  std::optional<QString> exampleSentenceText(const QJsonObject& node) const;
  void renderRuby(const QJsonObject& node, const Style& style);
  void renderTable(const QJsonObject& node, const Style& style);

  // ---- Finishing

  // The length of the text so far (UTF-16 units; cells and line feeds count one).
  qsizetype length() const;
  // Removes one trailing line feed and writes what is pending. Call once, last.
  void finishOutput();
  // The finished document, for the caller to keep.
  std::unique_ptr<QTextDocument> takeDocument();

 private:
  void appendPiece(const RichPiece& piece);
  void renderList(const QJsonObject& node, const QString& tag, const QString& dataContent, Style style);
  void renderBlockNode(const QJsonObject& node, const QString& dataClass, const QString& dataContent, Style style);
  void renderLink(const QJsonObject& node, Style style);
  void renderImageChip(const QJsonObject& node, Style& style);
  void renderTagChip(const QJsonObject& node, const QString& dataContent, Style& style);
  void renderNodeContent(const QJsonObject& node, Style style);

  // Takes `cost` from the allowances; false (and the entry is cut) when they are used up.
  bool spend(qsizetype cost);
  // The part of `text` that the allowances leave, cut to one run; `cut` tells whether it was cut.
  QString boundedText(const QString& text, bool* cut);

  std::unique_ptr<QTextDocument> document_;
  std::unique_ptr<EntryDocumentWriter> writer_;
  int depth_ = 0;
  int nodesLeft_ = kMaxGlossaryNodes;
  qsizetype entryLeft_ = kMaxEntryCharacters;
  qsizetype outputLeft_ = kMaxOutputCharacters;
  int examples_ = 0;
  bool entryCut_ = false;
  bool cutMarked_ = false;
};

// The text of a structured-content value without its ruby readings; it stops after about
// `kMaxRunCharacters` characters or `kMaxGlossaryNodes` values, more than one run may show.
QString plainText(const QJsonValue& value);
// The same, telling through `complete` whether the whole value was read.
QString plainText(const QJsonValue& value, bool* complete);

// The marker of list item `position` (from 1) in a list of `listStyle`, or none.
std::optional<QString> listMarker(const QJsonObject& item, const QString& listStyle, int position);

// The rows of a structured-content table: each row the list of its "td" and "th" nodes. It reads
// no more than a table can show and the sign that more was left off: at most kMaxTableCells + 1
// rows and kMaxTableColumns + 1 cells a row.
void collectTableRows(const QJsonValue& value, QList<QList<QJsonObject>>& rows);

// The text of a JSON value as the renderer prints it (a string unchanged, a number in decimal,
// true and false as 1 and 0, lists and objects as compact JSON).
QString valueText(const QJsonValue& value);

}  // namespace kivomar::entry
