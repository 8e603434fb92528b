// The colour theme of the front end: one plain value that every window, control and rendered entry
// takes its colours from. A theme is chosen by name (the settings key "theme"); `themeNamed` turns a
// name into its palette. A change of theme is applied by handing the new value to each object again;
// nothing observes the settings for it.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace kivomar {

struct Theme {
  QColor bg;      // main background: windows, panels, resting buttons and search boxes
  QColor bg2;     // secondary background: toolbars, header bars, panel heads
  QColor fg;      // main text and the text of controls
  QColor fgDim;   // secondary text: notes, placeholders, icons, disabled text
  QColor accent;  // active or primary fills, focus and hover outlines
  QColor border;  // outlines and separator lines
  QColor chip;    // pressed or hovered controls and chips in entries
  QColor freq;    // background of frequency chips
  QColor freqFg;  // text of frequency chips
  bool dark = true;

  bool operator==(const Theme&) const = default;
};

// The palette for `name`: "light", "sepia", "ocean", "forest" and "sakura" (exact, case matters);
// every other name, "dark" included, gives the dark palette.
Theme themeNamed(const QString& name);

// The themes the pickers offer, in the order they show them, with their labels.
struct ThemeChoice {
  QString name;
  QString label;
};
const QList<ThemeChoice>& themeChoices();

}  // namespace kivomar
