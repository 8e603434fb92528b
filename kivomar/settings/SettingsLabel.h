// The label of the settings window's pages. Three differences from QLabel, all for the layouts of
// the pages: a wrapping label reports the height it needs at the width it will really get (its
// maximum width caps the width a layout offers, which QLabel does not take into account, so a long
// help text was cut off); it wraps and draws its text as the windows' text labels do
// (toolkit/WrappedText.h), so a paragraph never ends on one character alone; and a label without
// text takes no height, so an empty status line leaves no gap. Plain text only. Main thread only.
#pragma once

#include <QLabel>

namespace kivomar::settings {

class SettingsLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The lines of a wrapping label's text at its present width.
  QStringList shownLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivomar::settings
