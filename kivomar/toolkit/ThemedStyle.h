// The style of the plain Qt widgets in Kivomar's windows: scroll bars, push buttons, check boxes
// and radio buttons, text fields, combo boxes, menus and tool tips drawn flat in the colours of the
// window's palette, which `themePalette` (ThemePalette.h) fills from the theme. The themed
// controls (ThemedControls.h) draw themselves; this style serves everything else, so that no light
// system control sits in a dark window.
//
// What it reads of the palette: `Window` (backgrounds), `Base` (fields and unticked boxes),
// `Button` (push buttons and combo boxes), `Mid` (outlines, 3:1 from the backgrounds),
// `Highlight` (ticks, focus and hover outlines), `HighlightedText` (the tick on `Highlight`),
// `PlaceholderText` (scroll-bar handles under the pointer), `ToolTipBase` and `ToolTipText`.
// The boxes of check boxes and radio buttons are as high as their text's font (never below Fusion's
// size), so they grow with a window's zoom; a menu item is as wide as its text needs in any font; a framed text field's text stands clear of its
// rounded outline. Everything else (sizes, text, item views) comes from
// Qt's Fusion style, the same on every desktop. Main thread only.
#pragma once

#include <QProxyStyle>

namespace kivomar {

class ThemedStyle : public QProxyStyle {
  Q_OBJECT

 public:
  ThemedStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};

}  // namespace kivomar
