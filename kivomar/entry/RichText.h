// An attributed text before it goes into an entry document: pieces of text or inline cells, each
// with its attributes (font, colours, decorations, baseline offset, paragraph style, action and
// tool tip). The renderer builds its runs and cells as rich texts and appends them to the document
// (EntryDocument.h); cells hand out their one-piece rich text with `attachmentString` (Cells.h).
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "entry/Style.h"
#include "toolkit/Action.h"

namespace kivomar::entry {

class InlineCell;

struct TextAttributes {
  std::optional<QFont> font;
  QColor color;  // invalid: the document's default
  std::optional<QColor> background;
  bool underline = false;
  bool strike = false;
  qreal baselineOffset = 0;  // points, positive raises
  std::optional<ParagraphStyle> paragraph;
  std::optional<Action> action;
  QString toolTip;
};

// One piece: a text, or one inline cell (then `text` is empty).
struct RichPiece {
  QString text;
  std::shared_ptr<const InlineCell> cell;
  TextAttributes attributes;
};

using RichText = QList<RichPiece>;

}  // namespace kivomar::entry
