// Colours and labels of the words window's plain widgets: the theme the settings name, the theme's
// palette on a widget (standard widgets, scroll bars, check boxes, text fields, menus, follow it as
// they would the system's light or dark appearance), a label's text colour, and a one-line label
// that cuts its text at the tail. Main thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

#include "toolkit/Theme.h"

namespace kivomar::words {

// The theme the settings name ("theme" of "get_settings"), or the dark one when that cannot be read.
Theme themeFromSettings();

// The palette of `theme` on `widget` and everything inside it.
void applyThemePalette(QWidget* widget, const Theme& theme);
// The colour of a label's (or any widget's) text.
void setTextColor(QWidget* widget, const QColor& color);

// A label of one line whose text ends in "…" when it does not fit; its size hint is the whole
// text's, its minimum width 0, so layouts may squeeze it.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivomar::words
