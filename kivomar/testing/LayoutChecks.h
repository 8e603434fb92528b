// Checks of laid-out windows shared by the front end's tests.
//
// `wholeInside`: a status or error line shows its whole text inside its window: it is shown, it
// lies inside the window (a line on a scrolling page is scrolled into sight first), it is as tall
// as its text needs at its width, and it covers none of the widgets beside it.
//
// `netbookSizes`: the sizes a window takes on a 1024 × 600 screen, at its least size and at the
// size it opens with.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QList>
#include <QRect>
#include <QWidget>

#include "toolkit/WindowPlacement.h"

namespace kivomar::testing {

inline QRect rectIn(const QWidget* widget, const QWidget* window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

inline ::testing::AssertionResult wholeInside(const QLabel* line, const QWidget* window,
                                              const QList<const QWidget*>& beside = {}) {
  if (!line->isVisibleTo(window)) return ::testing::AssertionFailure() << "the line is hidden";
  const QRect at = rectIn(line, window);
  if (!window->rect().contains(at)) {
    return ::testing::AssertionFailure() << "the line (" << at.x() << "," << at.y() << " " << at.width() << "×"
                                         << at.height() << ") is outside the window (" << window->width() << "×"
                                         << window->height() << ")";
  }
  // One line: as wide as its text. Wrapping: as tall as its text at its width.
  if (!line->wordWrap()) {
    const int wide = line->fontMetrics().horizontalAdvance(line->text());
    if (line->contentsRect().width() < wide) {
      return ::testing::AssertionFailure() << "the line is " << line->contentsRect().width() << " wide, its text needs "
                                           << wide;
    }
  }
  const int needed = line->heightForWidth(line->width());
  if (line->height() < needed) {
    return ::testing::AssertionFailure() << "the line is " << line->height() << " high, its text needs " << needed;
  }
  for (const QWidget* other : beside) {
    if (other->isVisibleTo(window) && rectIn(other, window).intersects(at)) {
      return ::testing::AssertionFailure() << "the line covers " << other->metaObject()->className();
    }
  }
  return ::testing::AssertionSuccess();
}

// The content sizes of a window on a 1024 × 600 screen, with the decorations the placement counts
// before a window manager reports them (borders of 4, a title bar of 32): its least size `least` as
// far as the screen holds it, and the size it opens with for `opening` (never below the least).
inline QList<QSize> netbookSizes(QSize opening, QSize least) {
  const QRectF screen(0, 0, 1024, 600);
  const QMargins decorations(4, 32, 4, 4);
  const QSize leastThere = leastSizeWithin(least, screen, decorations);
  const ScreenLayout layout{{ScreenArea{screen, screen}}, 0};
  const QSize opened = centredContent(layout, screen.center(), opening, decorations).size();
  return {leastThere, opened.expandedTo(leastThere)};
}

}  // namespace kivomar::testing
