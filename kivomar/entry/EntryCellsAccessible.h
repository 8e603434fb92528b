// The inline cells of an entry text view (EntryTextView.h) as assistive tools see them. Qt's own
// accessible text of the view stands each cell in its text as one U+FFFC placeholder, so the
// headword (a furigana line), the words of a sentence's breakdown and the chips would read as
// nothing. The view's viewport, which lies over the text, has the cells that set text as its
// accessible children: each a static text named by its text, with that text where the cell draws
// it; the view's own text interface keeps all the rest. Main thread only.
#pragma once

#include "toolkit/AccessibleItems.h"

class QTextEdit;

namespace kivomar::entry {

class EntryCellsAccessible : public AccessibleItemsView {
 public:
  EntryCellsAccessible(QWidget* viewport, QTextEdit* view);

  int itemCount() const override;
  AccessibleItem item(int index) const override;
  int itemAt(QPointF point) const override;

  // Gives the viewport of every entry text view this interface (once per process).
  static void install();

 private:
  QList<AccessibleItem> items() const;

  QTextEdit* view_;
};

}  // namespace kivomar::entry
