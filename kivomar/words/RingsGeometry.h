// The arithmetic of the rings view: which ring place each looked-up word takes, where that place
// lies, how large a word's box may be, how large its text is set, and how zooming and panning are
// limited. Sizes derive from one length unit u (a hundredth of the smaller side of the stage the
// rings stand on), but no text is set below the view's base text size: a word's box grows to hold
// legible text, and the rings are spread over the whole stage, an ellipse that follows the view's
// shape, so that the outermost ring's words reach its edges.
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

// The gap between rings in units: 47 / (max(rings, 3) + 0.6). It sets how much a ring word shows
// and the size its text would take in a stage of 100 units.
qreal ringGap(int ringCount);

// The area the rings stand in, in pixels: the view less 10 on every side (at least 100 × 100),
// neither side longer than 3 times the other's, times the zoom. The unit of sizes is a hundredth
// of its smaller side.
struct RingsStage {
  QSizeF size;
  qreal unit = 0;
};
RingsStage ringsStage(QSizeF view, qreal zoom);
// The radii of ring `ring` of `rings` (ellipses): the rings stand evenly spaced from `inner`,
// where the innermost one's words keep clear of the centre disc, to `outer`, where the outermost
// one's words reach the stage's edges; a single ring stands at `outer`.
QSizeF ringRadii(int ring, int rings, QSizeF inner, QSizeF outer);
// The angle of a slot in radians, clockwise on screen from the x axis: even rings start at the
// top, odd rings are turned by half a place.
qreal slotAngle(const RingSlot& slot);
// Where a slot's word stands from the rings' centre, on its ring of `radii`.
QPointF slotOffset(const RingSlot& slot, QSizeF radii);
// The widest box a slot's word may take, in units: 90 % of the chord to its neighbours, at most 26.
qreal slotBoxWidth(const RingSlot& slot, qreal gap);
// The diameter of the centre disc in units: min(2.15 g, 28).
qreal centreDisc(qreal gap);

// Where the two chips on a word box's top edge stand, their left edges from the box's left end:
// the count chip (`leftWidth` wide) at the box's left end and the level chip (`rightWidth`) at its
// right end, each reaching a tenth of its width past the end. On a box too short for both, they
// stand side by side `gap` apart, centred over the box, so that neither covers the other.
struct CornerChips {
  qreal left = 0;
  qreal right = 0;
  bool operator==(const CornerChips&) const = default;
};
CornerChips cornerChips(qreal boxWidth, qreal leftWidth, qreal rightWidth, qreal gap);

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

// The largest size of a reading relative to its word: a reading is always set smaller than the
// word under it.
inline constexpr qreal kMostRuby = 0.7;

// The sizes of one ring word's box at unit u and gap g, in pixels. No text is set below `base`,
// the view's base text size: a word with furigana is at least base / kMostRuby, so that its
// reading, at least `base`, stays smaller than it.
struct RingWordMetrics {
  bool furigana = false;  // the word line carries its reading
  bool chips = false;     // count and level chips
  qreal font = 0;         // size F of the word line
  qreal least = 0;        // the smallest size the word line may take to fit its box
  qreal glossFont = 0;    // size of the gloss line (0.76 F, at least `base`)
  qreal rubyFactor = 0;   // the reading's size relative to F (half, or what keeps it at `base`)
  qreal padX = 0;
  qreal padY = 0;
  qreal border = 0;
  qreal textInset = 0;    // width − the text width R
  qreal chipFont = 0;     // the chips' size (half of F, at least `base`)
  qreal maxWidth = 0;     // u × the slot's box width
};
// `wordEm` is the word line's width in ems (with furigana: the wider of the word and half the
// reading), `glossEm` the gloss's, `hasGloss` whether a gloss line is shown.
RingWordMetrics ringWordMetrics(qreal unit, qreal gap, qreal boxWidth, bool furigana, qreal wordEm, bool hasGloss,
                                qreal glossEm, qreal base);
// The size of the reading over a word set at `font`, relative to it: half, or what keeps the
// reading at `base`.
qreal ringRubyFactor(qreal font, qreal base);

// The size K of the centre word for a disc of `disc` units and a text `em` ems wide: never below
// base / kMostRuby, so that its reading and smaller lines can stay at `base`.
qreal centreFont(qreal unit, qreal disc, qreal em, qreal base);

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

// The most rings a stage `height` pixels high could hold with every text at `base`: words no lower
// than a line at the base size, one above the other from the centre to the edge (more rings
// cannot fit; fewer may not).
int mostRings(qreal height, qreal base);

// The radii, from `least` outwards, at which the words of one ring at `places` with footprints
// `feet` (each relative to its place) stand apart from their neighbours and outside the circle of
// `clear` around the centre: wider first (the ring's side words move out), then larger alike.
QSizeF spreadRadii(const QList<RingSlot>& places, const QList<QRectF>& feet, QSizeF least, qreal clear);

// The largest zoom: 4, or 1.1 × rings with more than 3 rings (10 rings: 11).
qreal maxRingsZoom(int ringCount);
// `pan` limited to ± half the stage at `zoom` on each axis; (0, 0) at zoom 1.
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
