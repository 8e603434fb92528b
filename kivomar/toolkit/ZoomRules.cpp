/*
 * Turns modifiers, keys, wheel deltas and pinches into zoom decisions, with no state of its own.
 * The wheel and pinch rules give only a signed step; the caller adds it to its current zoom
 * through `steppedZoom`. That and `normalizedZoom` share one clamp, so stored and stepped values
 * land on the same tenths.
 */
#include "toolkit/ZoomRules.h"

#include <algorithm>
#include <cmath>

namespace kivomar {
namespace {

double clampToTenths(double zoom) {
  if (zoom < kZoomMin) return kZoomMin;
  return std::round(std::min(zoom, kZoomMax) * 10) / 10;
}

// Shift, Ctrl, Alt and Meta: the modifiers the zoom rules look at (the keypad flag does not count).
Qt::KeyboardModifiers counted(Qt::KeyboardModifiers m) {
  return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

double wheelStep(double deltaY) { return deltaY > 0 ? kZoomStep : deltaY < 0 ? -kZoomStep : 0; }

}  // namespace

double normalizedZoom(double stored) {
  // Written as a negated comparison so that NaN, for which each comparison is false, also gives
  // 1.0.
  if (!(stored > 0)) return 1.0;
  return clampToTenths(stored);
}

double steppedZoom(double zoom, double step) { return clampToTenths(zoom + step); }

ZoomKey windowZoomKey(Qt::KeyboardModifiers modifiers, int key) {
  const Qt::KeyboardModifiers m = counted(modifiers);
  if (!(m & Qt::ControlModifier) || (m & (Qt::AltModifier | Qt::MetaModifier))) return ZoomKey::None;
  switch (key) {
    case Qt::Key_Equal:
    case Qt::Key_Plus: return ZoomKey::In;
    case Qt::Key_Minus: return ZoomKey::Out;
    case Qt::Key_0: return ZoomKey::Reset;
    default: return ZoomKey::None;
  }
}

WheelZoom windowWheelZoom(Qt::KeyboardModifiers modifiers, double deltaY) {
  const Qt::KeyboardModifiers m = counted(modifiers);
  if (m != Qt::ControlModifier && m != Qt::MetaModifier) return {};
  return {true, wheelStep(deltaY)};
}

WheelZoom viewWheelZoom(Qt::KeyboardModifiers modifiers, double deltaY) {
  // A plain bit test needs no `counted`: other flags cannot change its outcome.
  if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return {};
  return {true, wheelStep(deltaY)};
}

double pinchZoomStep(double magnification) {
  if (std::abs(magnification) <= 0.02) return 0;
  return magnification > 0 ? kZoomStep : -kZoomStep;
}

QString zoomBadgeText(double zoom) {
  // Rounded, not truncated, since tenths are inexact in binary.
  return QStringLiteral("  %1%  ").arg(static_cast<long long>(std::llround(zoom * 100)));
}

}  // namespace kivomar
