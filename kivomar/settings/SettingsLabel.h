// The label of the settings window's pages. Two differences from QLabel, both for the layouts of
// the pages: a wrapping label reports the height it needs at the width it will really get (its
// maximum width caps the width a layout offers, which QLabel does not take into account, so a long
// help text was cut off), and a label without text takes no height, so an empty status line leaves
// no gap. Main thread only.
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
};

}  // namespace kivomar::settings
