// One item of the settings window's navigation column: the page title on a rounded highlight
// with an accent bar along its left edge while its page is shown, a chip-coloured fill under the
// pointer. 144 × 30 at zoom 1; the window's zoom scales it. Releasing the mouse after pressing it picks the page, also when the pointer has left
// the item meanwhile. Main thread only.
#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

#include "toolkit/Theme.h"
#include "toolkit/Zoomable.h"

namespace kivomar::settings {

// The share of `accent` in the fill of the item whose page is shown (over the column's `bg2`).
inline constexpr qreal kNavOnTint = 0.16;

// An item's fill (transparent for none) and its label's colour: the accent tint and the accent
// (deepened or lightened where it would not read on the tint) while its page is shown, the `chip`
// fill under the pointer, else nothing behind the label in `fg`.
struct NavColors {
  QColor fill;
  QColor label;
};
NavColors navColors(const Theme& theme, bool on, bool hover);

class NavButton : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit NavButton(const QString& title, QWidget* parent = nullptr);

  QLabel* label() const { return label_; }
  bool on() const { return on_; }
  bool hover() const { return hover_; }
  const Theme& theme() const { return theme_; }

  // The item's look for its page being shown or not, in `theme` (label colour, weight, redraw).
  void setOn(bool on, const Theme& theme);
  void setHover(bool on);

  // Run on release of a press.
  std::function<void()> pick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void zoomChanged() override;

 private:
  void restyle();

  QLabel* label_;
  bool on_ = false;
  bool hover_ = false;
  Theme theme_ = themeNamed(QStringLiteral("ocean"));
};

}  // namespace kivomar::settings
