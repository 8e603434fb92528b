// Three small views of the popup:
//
//   ElidedLabel     one line of text that gives way first when the toolbar is narrow, cut off with
//                   an ellipsis at its end (the toolbar's product name and version).
//   OverlayScroller a thin scroll thumb laid over the right edge of the entry text, in the theme's
//                   dimmed text colour, shown only while the text is higher than its view; it
//                   follows the text's own scroll position and can be dragged.
//   FocusMark       the focus mark of the entry text, laid over it while the keyboard reached the
//                   text with Tab; transparent to the mouse.
//
// Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollBar;

namespace kivomar::popup {

class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);
  QColor color;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

class OverlayScroller : public QWidget {
  Q_OBJECT
 public:
  // Follows `bar` (the text view's own, hidden scroll bar).
  explicit OverlayScroller(QScrollBar* bar, QWidget* parent = nullptr);
  QColor color;

  // The thumb's rectangle in the scroller, none when there is nothing to scroll.
  std::optional<QRectF> thumbRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();

  QPointer<QScrollBar> bar_;
  bool hover_ = false;
  std::optional<std::pair<qreal, int>> drag_;  // pointer y and scroll value at the press
};

class FocusMark : public QWidget {
  Q_OBJECT
 public:
  explicit FocusMark(QWidget* parent = nullptr);
  QColor color;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivomar::popup
