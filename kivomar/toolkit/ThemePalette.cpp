#include "toolkit/ThemePalette.h"

namespace kivomar {

QPalette themePalette(const Theme& t) {
  QPalette p;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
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
    p.setColor(group, QPalette::HighlightedText, t.bg);
    p.setColor(group, QPalette::Link, t.accent);
    p.setColor(group, QPalette::LinkVisited, t.accent);
    p.setColor(group, QPalette::ToolTipBase, t.bg2);
    p.setColor(group, QPalette::ToolTipText, t.fg);
    p.setColor(group, QPalette::Light, t.chip);
    p.setColor(group, QPalette::Midlight, t.chip);
    p.setColor(group, QPalette::Mid, t.border);
    p.setColor(group, QPalette::Dark, t.border);
    p.setColor(group, QPalette::Shadow, t.border);
  }
  return p;
}

}  // namespace kivomar
