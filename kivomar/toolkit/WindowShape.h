// The shape of frameless windows with rounded corners (the popup, the toast). Without a
// compositor the transparent corners of such a window show black squares, so the window system
// cuts the window to its rounded outline instead (a window mask). The offscreen platform of the
// tests and the snapshot mode has no window system to shape or stack windows. Main thread only.
#pragma once

#include <QRegion>
#include <QSize>

class QWidget;

namespace kivomar {

// The rounded rectangle of `size` with corner `radius`, as a region of whole pixels.
QRegion roundedWindowShape(const QSize& size, qreal radius);
// Whether windows reach a real window system (not the offscreen or minimal platform).
bool hasWindowSystem();
// Cuts `window` to its rounded outline where there is a window system; call again on resize.
void setRoundedShape(QWidget* window, qreal radius);

}  // namespace kivomar
