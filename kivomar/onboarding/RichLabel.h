// A label that shows styled text with inline cells (keycap chips, the word-map chip): the pieces of
// an entry rich text laid out by the entry document, so a chip sits in the line exactly as it does
// in the popup. It can keep to one line or wrap at a preferred maximum width, and centre its lines.
// `keycapString` makes the keycap rows the guide and the wizard show ("按住 [Ctrl] 滾動滑鼠滾輪").
// Main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <memory>
#include <variant>

#include "entry/RichText.h"
#include "shell/HotkeyText.h"
#include "toolkit/Theme.h"

namespace kivomar::onboarding {

class RichLabel : public QWidget {
  Q_OBJECT
 public:
  explicit RichLabel(QWidget* parent = nullptr);
  RichLabel(const entry::RichText& text, QWidget* parent = nullptr);

  void setRichText(const entry::RichText& text);
  // Wrapping: lines break at `maxWidth` (0: at the label's width), and the label reports the height
  // its width needs. Without wrapping the label is one line as wide as its text.
  void setWrapping(bool wrap, int maxWidth = 0);
  // Centred lines (wrapping labels).
  void setCentered(bool centered);

  // The text as characters, inline cells as U+FFFC (for tests).
  QString plainText() const;
  const QTextDocument* document() const { return document_.get(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return wrap_; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  // The document laid out `width` wide (-1: natural width); returns its size.
  QSizeF layoutAt(qreal width) const;

  entry::RichText text_;
  std::unique_ptr<QTextDocument> document_;
  bool wrap_ = false;
  int maxWidth_ = 0;
  bool centered_ = false;
};

// One run of plain text in `font` and `color`.
entry::RichPiece textPiece(const QString& text, const QFont& font, const QColor& color);

// A keycap row: texts in the system font of `size` in the theme's dimmed colour, every keycap a
// chip of its label (system font of size − 0.5, semibold, `fg`; filled with `fg` at 0.1, outlined
// with `fg` at 0.28, corners 6, padding 7 by 3), centred on the middle of the text's lower-case
// letters.
entry::RichText keycapString(const QList<KeycapItem>& items, const Theme& theme, qreal size);

}  // namespace kivomar::onboarding
