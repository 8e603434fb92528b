// A button of the word map's breadcrumb trail: a centre word's label that reports its place in the
// trail when clicked, so the pane can cut the trail back to it. The last (current) centre is
// disabled, bold and in the theme's text colour; the earlier ones are links in the accent colour.
// Main thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

#include "toolkit/Zoomable.h"

namespace kivomar::words::idea {

class TrailButton : public QAbstractButton, public Zoomable {
  Q_OBJECT
 public:
  explicit TrailButton(QWidget* parent = nullptr);

  int index = 0;
  std::function<void(int index)> handler;
  // Calls `handler` with `index` when it is set (what a click does).
  void fire();

  // The title's look: Japanese face 12.5 points, bold for the current centre, in `color`.
  void setLook(bool current, const QColor& color);
  bool current() const { return current_; }
  const QColor& color() const { return color_; }
  QFont titleFont() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void zoomChanged() override;

 private:
  bool current_ = false;
  QColor color_;
};

}  // namespace kivomar::words::idea
