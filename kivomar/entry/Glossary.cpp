// Glossaries and the text layer under the structured-content renderer: the style's attributes and
// paragraphs, list markers, and the writing of one text run.
#include <algorithm>

#include <QFontMetricsF>

#include "entry/EntryRenderer.h"
#include "entry/JsonRead.h"
#include "entry/TextRoutines.h"

namespace kivomar::entry {

Style EntryRenderer::baseStyle() const {
  Style style;
  style.size = S(14);
  style.color = theme.fg;
  return style;
}

void EntryRenderer::renderGlossary(const QJsonValue& glossary) {
  if (glossary.isUndefined()) return;
  const QJsonArray items = glossary.isArray() ? glossary.toArray() : QJsonArray{glossary};
  if (items.isEmpty()) return;
  if (items.size() == 1) {
    Style style = baseStyle();
    style.indent = S(2);
    renderContent(items.at(0), style);
    newline();
    return;
  }
  // Every item's text starts in one column: at 22, or right of the widest number where 22 is
  // too little for it (a hundred items and more).
  Style widest = baseStyle();
  widest.marker = QStringLiteral("%1.").arg(items.size());
  const qreal indent = std::max(S(22), markerWidth(widest) + S(kMarkerGap));
  for (qsizetype k = 0; k < items.size() && !entryCut_; ++k) {
    Style style = baseStyle();
    style.indent = indent;
    style.marker = QStringLiteral("%1.").arg(k + 1);
    style.spacingBefore = S(2);
    renderContent(items.at(k), style);
    newline();
  }
}

void EntryRenderer::renderContent(const QJsonValue& node, Style style) {
  // An entry draws at most so many values; what is left over is left off, behind the cut mark.
  if (entryCut_) return;
  if (nodesLeft_ <= 0) {
    entryCut_ = true;
    appendCutMark();
    return;
  }
  --nodesLeft_;
  switch (node.type()) {
    case QJsonValue::String:
      renderTextRun(node.toString(), style);
      return;
    case QJsonValue::Array: {
      const QJsonArray elements = node.toArray();
      for (qsizetype i = 0; i < elements.size() && !entryCut_; ++i) {
        Style element = style;
        if (i > 0) element.marker.reset();
        renderContent(elements.at(i), element);
      }
      return;
    }
    case QJsonValue::Double:
    case QJsonValue::Bool:
      renderTextRun(valueText(node), style);
      return;
    case QJsonValue::Object:
      // Past a sane depth the rest of the tree is drawn as its plain text, so that a deeply nested
      // glossary can neither exhaust the stack nor build an unbounded tree of boxes.
      if (depth_ >= kMaxContentDepth) {
        bool complete = true;
        const QString text = plainText(node, &complete);
        renderTextRun(text, style);
        // A text longer than a run ends in the run's cut mark already.
        if (!complete && text.size() <= kMaxRunCharacters) appendCutMark();
        return;
      }
      ++depth_;
      renderNode(node.toObject(), style);
      --depth_;
      return;
    default:
      return;
  }
}

void EntryRenderer::renderTextRun(const QString& text, Style& style, std::optional<Action> action) {
  if (text.isEmpty() || entryCut_) return;
  writeMarker(style);
  bool cut = false;
  const QString shown = boundedText(text, &cut);
  if (!shown.isEmpty()) {
    TextAttributes attributes = styleAttributes(style);
    if (!action && options.search && containsJapanese(shown)) action = Action::jp(shown);
    attributes.action = std::move(action);
    writer_->appendText(shown, attributes);
    atLineStart = false;
    lastParagraph = *attributes.paragraph;
  }
  if (cut) appendCutMark();
}

QFont EntryRenderer::styleFont(const Style& style) const {
  // Nested size factors (labels inside labels) never shrink text below the smallest readable size.
  Style readable = style;
  readable.size = std::max(style.size, kMinFontSize * scale);
  return entry::styleFont(readable);
}

TextAttributes EntryRenderer::styleAttributes(const Style& style) const {
  TextAttributes attributes;
  attributes.font = styleFont(style);
  QColor colour = style.color;
  if (style.alpha < 1) colour.setAlphaF(static_cast<float>(std::max<qreal>(0, style.alpha)));
  // A colour or opacity that a dictionary asks for still reads on the text's background.
  attributes.color = readableOn(colour, style.background);
  attributes.paragraph = styleParagraph(style);
  attributes.background = style.background;
  attributes.underline = style.underline;
  attributes.strike = style.strike;
  attributes.baselineOffset = style.baseline;
  return attributes;
}

ParagraphStyle EntryRenderer::styleParagraph(const Style& style) const {
  if (style.marker) return markerParagraph(style.indent, style.spacingBefore, style.blocks, markerWidth(style));
  ParagraphStyle p;
  p.spacingBefore = style.spacingBefore;
  p.firstLineIndent = p.headIndent = style.indent;
  if (entryBlock) p.blocks.push_back(entryBlock);
  p.blocks += style.blocks;
  return p;
}

ParagraphStyle EntryRenderer::markerParagraph(qreal indent, qreal before, const QList<BlockRef>& extraBlocks,
                                              qreal markerWidth) const {
  ParagraphStyle p;
  p.spacingBefore = before;
  p.firstLineIndent = std::max<qreal>(0, indent - S(16));
  p.headIndent = indent;
  // The marker and a gap must end before the tab stop, or the tab would take the text on to the
  // next stop: a wide marker starts further left, and where the paragraph's edge stops it, the
  // text (with its wrapped lines) starts right of the marker.
  const qreal needed = markerWidth + S(kMarkerGap);
  if (markerWidth > 0 && p.firstLineIndent + needed > indent) {
    p.firstLineIndent = std::max<qreal>(0, indent - needed);
    p.headIndent = std::max(indent, p.firstLineIndent + needed);
  }
  p.tabStops = {p.headIndent};
  p.defaultTabInterval = p.headIndent;
  if (entryBlock) p.blocks.push_back(entryBlock);
  p.blocks += extraBlocks;
  return p;
}

QFont EntryRenderer::markerFont(const Style& style) const { return hiraginoFont(false, style.size * 0.95); }

qreal EntryRenderer::markerWidth(const Style& style) const {
  if (!style.marker) return 0;
  return QFontMetricsF(markerFont(style)).horizontalAdvance(*style.marker);
}

void EntryRenderer::writeMarker(Style& style) {
  if (!style.marker) return;
  TextAttributes attributes = styleAttributes(style);
  attributes.color = theme.fgDim;
  attributes.font = markerFont(style);
  append(*style.marker + QStringLiteral("\t"), attributes);
  style.marker.reset();
  atLineStart = true;
}

}  // namespace kivomar::entry
