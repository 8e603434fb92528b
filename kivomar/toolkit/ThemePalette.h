// A Qt palette in the colours of a theme, for the plain Qt widgets of a themed window (labels,
// check boxes, text fields, scroll bars, system buttons, menus, tool tips): the window and its
// fields on `bg`, buttons on `bg2`, text in `fg`, secondary and disabled text in `fgDim`,
// selections, ticks and links in `accent` with `onAccent` on them, outlines in `controlOutline`
// (Contrast.h). The style that draws those widgets from it is `ThemedStyle` (ThemedStyle.h). The
// themed controls keep drawing from the theme itself.
//
// Every window follows the one stored theme, so a window that applies its theme also themes what
// belongs to no window: tool tips, menus, the pop-up lists of combo boxes and Qt's own dialogs.
// Main thread only.
#pragma once

#include <QPalette>

#include "toolkit/Theme.h"

class QMenu;
class QWidget;

namespace kivomar {

QPalette themePalette(const Theme& theme);

// Gives `window` the palette of `theme` and applies the theme to the application.
void applyWindowTheme(QWidget* window, const Theme& theme);
// Installs `ThemedStyle` as the application's style (once) and gives the application, its tool
// tips and its menus the palette of `theme`; nothing happens when that theme is applied already.
// Needs a QApplication; does nothing without one.
void applyApplicationTheme(const Theme& theme);
// A menu that opens from `owner` (its parent) in the colours of owner's window. A menu is a window
// of its own and would take the application's colours, which are the stored theme's, not those of
// a window that previews another theme.
QMenu* makeMenu(QWidget* owner);

}  // namespace kivomar
