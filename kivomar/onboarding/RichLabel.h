// A label that shows styled text with inline cells (keycap chips, the word-map chip): the pieces of
// an entry rich text laid out by the entry document, so a chip sits in the line exactly as it does
// in the popup. It can keep to one line or wrap at a preferred maximum width, and centre its lines.
// Keycap rows ("按住 [Ctrl] 滾動滑鼠滾輪") come from the services' `keycapString` (services/Keycaps.h).
// Main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <memory>
#include <variant>

#include "entry/RichText.h"
#include "services/HotkeyText.h"
#include "services/Keycaps.h"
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


}  // namespace kivomar::onboarding
