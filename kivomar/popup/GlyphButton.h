// The popup's small toolbar button: a borderless title (a glyph such as "◧" or "✕", or a short
// word) in its own colour, with a rounded highlight under the pointer. Tool tips and clicks as any
// button. A click leaves the keyboard focus where it was; Tab reaches the button, which then shows
// a focus mark, and Space or Return press it. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kivomar::popup {

class GlyphButton : public QAbstractButton {
  Q_OBJECT
 public:
  // A button with `title` in the interface font of `fontSize`, calling `onClick` when clicked.
  GlyphButton(const QString& title, const QString& tooltip, qreal fontSize, std::function<void()> onClick,
              QWidget* parent = nullptr);

  // The title's colour (restyle with `applyColor`) and the highlight under the pointer.
  QColor color;
  QColor hoverFill;
  QColor focusColor;
  bool hover() const { return hover_; }
  void setHover(bool on);
  // Redraws the title in `color`.
  void applyColor();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void()> onClick_;
  bool hover_ = false;
};

// The interface font for the popup's glyphs: a text face that has the geometric symbols before
// the colour emoji, so that "⚙" and "✕" take the button's colour.
QFont glyphFont(qreal size);

}  // namespace kivomar::popup
