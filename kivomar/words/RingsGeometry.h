// The arithmetic of the rings view: which ring place each looked-up word takes, where that place
// lies, how large a word's box may be, how large its text is set, and how zooming and panning are
// limited. Everything scales with one length unit u = S / 100, where S is the usable side of the
// view times the zoom, so the rings fill the same area whatever their number: the outermost of
// three or more rings always lies at 47 units from the centre.
//
// Pure functions of numbers and texts; RingsView (RingsView.h) measures and paints with them.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace kivomar::words {

// The place of one ring word: the ring (0 innermost), the place within it (0 at the top) and the
// number of places of that ring.
struct RingSlot {
  int ring = 0;
  int index = 0;
  int capacity = 0;
  bool operator==(const RingSlot&) const = default;
};

// The places of items 1 … n − 1 (item 0 is the centre disc): ring r holds 6 + 4r places, filled in
// order; only the outermost ring can be partly filled. Empty for fewer than two items.
QList<RingSlot> ringSlots(qsizetype itemCount);
// The number of rings the places start (0 without places).
int ringCountOf(const QList<RingSlot>& places);

// The gap between rings in units: 47 / (max(rings, 3) + 0.6).
qreal ringGap(int ringCount);
// The usable side S of a view of `size` at `zoom`: zoom × max(min(width, height) − 20, 120).
qreal ringsSide(QSizeF size, qreal zoom);
// The radius of ring `ring` in units: (ring + 1.6) × g.
qreal ringRadius(int ring, qreal gap);
// The angle of a slot in radians, clockwise on screen from the x axis: even rings start at the
// top, odd rings are turned by half a place.
qreal slotAngle(const RingSlot& slot);
// Where a slot's word stands, for the rings' centre `centre` and unit `unit`.
QPointF slotPosition(const RingSlot& slot, QPointF centre, qreal unit, qreal gap);
// The widest box a slot's word may take, in units: 90 % of the chord to its neighbours, at most 26.
qreal slotBoxWidth(const RingSlot& slot, qreal gap);
// The diameter of the centre disc in units: min(2.15 g, 28).
qreal centreDisc(qreal gap);

// How much a ring word shows at gap g: its first sense (g ≥ 9, at most 4 rings), and furigana and
// chips (g ≥ 5, at most 8 rings).
inline bool ringShowsGloss(qreal gap) { return gap >= 9; }
inline bool ringShowsDetails(qreal gap) { return gap >= 5; }

// The estimated width of a text in ems: 1 for each scalar in U+2E80 … U+FFEF (CJK and full-width
// forms), 0.3 for a space, 0.58 for anything else.
qreal emWidth(const QString& text);

// The short gloss of a history word: the text without its leading part-of-speech mark
// ("v. ", "adj. "), up to its first separator (；;,，、 or a line break), trimmed; more than 9
// characters become the first 8 and "…".
QString firstSense(const QString& gloss);

// The sizes of one ring word's box at unit u and gap g, in points.
struct RingWordMetrics {
  bool furigana = false;  // the word line carries its reading
  bool chips = false;     // count and level chips
  qreal font = 0;         // point size F of the word line
  qreal glossFont = 0;    // point size of the gloss line (0.76 F)
  qreal rubyFactor = 0;   // the reading's size relative to F, so that it stays at least 8.5 points
  qreal padX = 0;
  qreal padY = 0;
  qreal border = 0;
  qreal textInset = 0;    // width − the text width R
  qreal chipFont = 0;     // the chips' point size
  qreal maxWidth = 0;     // u × the slot's box width
};
// `wordEm` is the word line's width in ems (with furigana: the wider of the word and half the
// reading), `glossEm` the gloss's, `hasGloss` whether a gloss line is shown.
RingWordMetrics ringWordMetrics(qreal unit, qreal gap, qreal boxWidth, bool furigana, qreal wordEm, bool hasGloss,
                                qreal glossEm);

// The point size K of the centre word for a disc of `disc` units and a text `em` ems wide.
qreal centreFont(qreal unit, qreal disc, qreal em);

// ---- Words that never touch

// The places that may come near place `index`: its neighbours in its ring and the places of the
// rings inside and outside it that stand within a place's width of it (indices into `places`),
// into `near` (emptied first: one list serves the many places of a drawing pass).
void nearbyPlaces(const QList<RingSlot>& places, int index, QList<int>& near);

// The largest scale (at most 1) at which two footprints, each a rectangle relative to its centre
// and scaled about it, stand apart: apart along x or along y is enough.
qreal separatingScale(QPointF a, const QRectF& footA, QPointF b, const QRectF& footB);
// The largest scale (at most 1) at which a footprint about `a` keeps out of the circle of `radius`
// around `centre`.
qreal scaleOutsideCircle(QPointF a, const QRectF& foot, QPointF centre, qreal radius);

// The largest zoom: 4, or 1.1 × rings with more than 3 rings (10 rings: 11).
qreal maxRingsZoom(int ringCount);
// `pan` limited to ± zoom × max(min(width, height) − 20, 120) / 2 on each axis; (0, 0) at zoom 1.
QPointF clampRingsPan(QPointF pan, QSizeF size, qreal zoom);

// Zooming by `factor` about `anchor` (an offset from the view's middle; (0, 0) for its centre):
// the new zoom stays within 1 … the largest zoom and the point under the anchor stays in place.
struct RingsZoom {
  qreal zoom = 1;
  QPointF pan;
};
RingsZoom zoomRings(qreal zoom, QPointF pan, qreal factor, QPointF anchor, int ringCount, QSizeF size);

// The zoom factor of one wheel step: exp(−0.01 dy) for precise (trackpad) deltas, else 1.2 for a
// step up and 1 / 1.2 for a step down; 1 for dy = 0.
qreal wheelZoomFactor(qreal dy, bool precise);

}  // namespace kivomar::words
