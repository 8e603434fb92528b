// Small pieces the usage guide and the setup wizard share: labels in a font and a colour, a one-line
// label cut with an ellipsis,
// the look of a window's standard controls in a dark or light theme, and moving a window by
// dragging its background. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

#include "toolkit/Contrast.h"
#include "toolkit/Theme.h"
#include "toolkit/ThemedView.h"

class QScrollBar;

namespace kivomar::onboarding {

// A one-line label (no wrapping) in `font` and `color`.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// A label that wraps its text at a preferred maximum width: it asks for the width of its text up
// to that width, and for the height the text needs there, wherever a layout puts it.
class WrappingLabel : public QLabel {
  Q_OBJECT
 public:
  WrappingLabel(const QString& text, int preferredMaxWidth, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int preferredMaxWidth_;
};

// A wrapping label, at most `maxWidth` wide (0: as wide as its place).
QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& color, int maxWidth,
                          QWidget* parent = nullptr);
// Sets the text colour of a label (or of any widget that draws with WindowText).
void setTextColor(QWidget* widget, const QColor& color);

// Error lines and messages take `errorText` of their theme (ControlRules.h).

// One line of text cut at the tail with an ellipsis when it does not fit; it gives way first when
// its row is short of room.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  // The text as drawn at the current width.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

// The standard controls of `window` (checkboxes, push buttons such as the key recorders, scroll
// bars) in the colours of the theme, like the settings window's.
void setWindowAppearance(QWidget* window, const Theme& theme);

// A top-level window of a controller: closing it (its close button, `close()`) runs `onClose`
// before it hides; it is never deleted on close.
class ControllerWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ControllerWindow(Qt::WindowFlags flags);
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// A thin scroller in `color` that shows only while there is something to scroll.
void styleThinScrollBar(QScrollBar* bar, const QColor& color);

// A press on `view`, or on anything inside it that does not take presses itself (labels, empty
// space), moves the window with the pointer.
void moveWindowByBackground(QWidget* view);

}  // namespace kivomar::onboarding
