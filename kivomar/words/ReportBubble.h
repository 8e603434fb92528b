// The report of something the user did in the words window (the history cleared, an export written,
// a word that could not be deleted), shown where they are looking: a small box beside the control
// that did it (under it, or over it where there is no room below), inside the pane whatever the
// window's size and zoom. Its text wraps (a long file path inside its words) and can be selected.
//
// The report stays until it no longer describes what is in sight: the user presses a key, clicks
// or turns the wheel anywhere else in the window, another report takes its place, or its owner
// takes it away (the history changed elsewhere, the window closed). Main thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include "toolkit/Theme.h"
#include "toolkit/ThemedView.h"

namespace kivomar {
class MessageLine;
}

namespace kivomar::words {

// Where a report `size` large goes beside `anchor`, both in the coordinates of `area` (the room it
// must stay in): under the anchor, `gap` apart, its left edge at the anchor's (its right edge at the
// anchor's for an anchor in the right half of the area, so it stays over what the anchor belongs
// to); over the anchor where there is no room under it; moved sideways to stay inside, and at the
// bottom of the area (over the anchor) where there is room neither under nor over it. A report
// larger than the area is cut to it.
QRect reportPlace(const QRect& anchor, const QSize& size, const QRect& area, int gap);

class ReportBubble : public ThemedView {
  Q_OBJECT
 public:
  // A report inside `pane` (its parent), hidden until shown.
  explicit ReportBubble(QWidget* pane);
  ~ReportBubble() override;

  QString text() const;
  // Shows `text` beside `anchor` (in the pane's coordinates); replaces what it showed.
  void report(const QString& text, const QRect& anchor);
  // Takes the report away.
  void dismiss();
  void setTheme(const Theme& theme);
  // The line that holds the text.
  MessageLine* line() const { return line_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void zoomChanged() override;

 private:
  void place();

  MessageLine* line_;
  QRect anchor_;
};

}  // namespace kivomar::words
