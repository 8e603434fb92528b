/*
 * Turns a theme into a Qt palette and hands it to a window, to the application with its tool tips,
 * and to menus. `applyWindowTheme` sets the window's own palette and then passes the same theme on
 * to `applyApplicationTheme`, which remembers the last one applied. `makeMenu` takes no theme: it
 * copies the colours its owner has at that moment.
 */
#include "toolkit/ThemePalette.h"

#include <QApplication>
#include <QMenu>
#include <QToolTip>
#include <QWidget>

#include <optional>

#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedStyle.h"

namespace kivomar {

QPalette themePalette(const Theme& t) {
  QPalette p;
  const QColor outline = controlOutline(t);
  const QColor onFill = onAccent(t);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // Disabled widgets differ in their text colours alone; fills and outlines stay as in the other
    // groups.
    const bool disabled = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, t.bg);
    p.setColor(group, QPalette::WindowText, disabled ? t.fgDim : t.fg);
    p.setColor(group, QPalette::Base, t.bg);
    p.setColor(group, QPalette::AlternateBase, t.bg2);
    p.setColor(group, QPalette::Text, disabled ? t.fgDim : t.fg);
    p.setColor(group, QPalette::PlaceholderText, t.fgDim);
    p.setColor(group, QPalette::Button, t.bg2);
    p.setColor(group, QPalette::ButtonText, disabled ? t.fgDim : t.fg);
    p.setColor(group, QPalette::BrightText, t.fg);
    p.setColor(group, QPalette::Highlight, t.accent);
    p.setColor(group, QPalette::HighlightedText, onFill);
    p.setColor(group, QPalette::Link, t.accent);
    p.setColor(group, QPalette::LinkVisited, t.accent);
    p.setColor(group, QPalette::ToolTipBase, t.bg2);
    p.setColor(group, QPalette::ToolTipText, t.fg);
    p.setColor(group, QPalette::Light, t.chip);
    p.setColor(group, QPalette::Midlight, t.chip);
    p.setColor(group, QPalette::Mid, outline);
    p.setColor(group, QPalette::Dark, t.border);
    p.setColor(group, QPalette::Shadow, t.border);
  }
  return p;
}

void applyWindowTheme(QWidget* window, const Theme& theme) {
  // Without a window the application is still themed.
  if (window) window->setPalette(themePalette(theme));
  applyApplicationTheme(theme);
}

void applyApplicationTheme(const Theme& theme) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // The cast recognises a style installed by an earlier call, so it is not replaced on each change
  // of theme. QApplication takes ownership of the new one.
  if (!qobject_cast<ThemedStyle*>(QApplication::style())) QApplication::setStyle(new ThemedStyle);
  // Empty before the first call, so the first theme is applied whatever it is.
  static std::optional<Theme> applied;
  if (applied == theme) return;
  applied = theme;
  const QPalette palette = themePalette(theme);
  QApplication::setPalette(palette);
  QToolTip::setPalette(palette);
  // The tips of entries and tool tips alike: Japanese text at 12.
  QToolTip::setFont(fonts::japanese(12));
}

QMenu* makeMenu(QWidget* owner) {
  auto* menu = new QMenu(owner);
  if (owner) {
    // Every colour as the owner shows it: an inherited palette marks none of its colours as set,
    // and set as it is it would leave the menu on the application's.
    QPalette palette = owner->palette();
    // Inverting the empty mask sets every bit, which marks each role in each group as set
    // explicitly.
    palette.setResolveMask(~QPalette::ResolveMask(0));
    menu->setPalette(palette);
  }
  return menu;
}

}  // namespace kivomar
