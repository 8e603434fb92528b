// The pure rules of zooming: the zoom range and its steps, and which keys, wheel turns and pinches
// zoom. Zoom moves in tenths between 0.7 and 2.0 everywhere.
//
// Keys: the zoom shortcuts are taken with Ctrl (Ctrl + = / + / - / 0). Of the modifiers, Ctrl
// stands where the original design says Command and Meta (Super) where it says Control, as Qt
// itself maps them on a Mac.
#pragma once

#include <QtGlobal>
#include <Qt>
#include <QString>

namespace kivomar {

inline constexpr double kZoomMin = 0.7;
inline constexpr double kZoomMax = 2.0;
inline constexpr double kZoomStep = 0.1;

// The smallest text a zoomed view draws, in points: at the smallest zooms a small label's 10 or
// 10.5 points would shrink to 7, too small to read, so its text stops at this size.
inline constexpr qreal kLeastTextSize = 9;
// A text of `size` points at `zoom`, never below `kLeastTextSize`.
inline qreal legibleTextSize(qreal size, qreal zoom) { return size * zoom < kLeastTextSize ? kLeastTextSize : size * zoom; }

// A stored zoom as a window opens with it: none or not above 0 gives 1.0, below 0.7 gives 0.7,
// otherwise the value capped at 2.0 and rounded to tenths (halves away from zero).
double normalizedZoom(double stored);
// `zoom` + `step`, clamped to the range and rounded to tenths like a stored value.
double steppedZoom(double zoom, double step);

// What a key press does to a window's zoom.
enum class ZoomKey {
  None,   // not a zoom key: the key goes on
  In,     // Ctrl with "=" or "+" (Shift may be held)
  Out,    // Ctrl with "-"
  Reset,  // Ctrl with "0"
};
// Ctrl held and neither Alt nor Meta; `key` is the Qt key code (Qt::Key_Equal …).
ZoomKey windowZoomKey(Qt::KeyboardModifiers modifiers, int key);

// What a wheel turn does: whether the event is consumed, and the zoom step (0 for none).
struct WheelZoom {
  bool consume = false;
  double step = 0;
  bool operator==(const WheelZoom&) const = default;
};
// A window zooms with exactly Ctrl or exactly Meta held (of Shift, Ctrl, Alt and Meta); such a
// turn is consumed also when its vertical delta is 0. `deltaY` > 0 (away from the user) zooms in.
WheelZoom windowWheelZoom(Qt::KeyboardModifiers modifiers, double deltaY);
// A themed view zooms when Ctrl or Meta is among the modifiers, whatever else is held.
WheelZoom viewWheelZoom(Qt::KeyboardModifiers modifiers, double deltaY);
// A pinch zooms one step when its magnification is beyond ±0.02; 0 for none.
double pinchZoomStep(double magnification);

// The zoom badge's text: two spaces, the percentage, "%" and two spaces ("  120%  ").
QString zoomBadgeText(double zoom);

}  // namespace kivomar
