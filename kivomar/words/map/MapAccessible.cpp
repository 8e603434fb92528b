#include "words/map/MapAccessible.h"

#include <QStringList>

#include "words/map/IdeaModel.h"
#include "words/map/MapLayout.h"
#include "words/map/MapView.h"

namespace kivomar::words::idea {

namespace {

// The item of `lines` drawn in the rectangles `places` (the map's points; x0, available width and
// top of each line), in a view at `zoom`: the first line names it, the others describe it.
AccessibleItem itemOf(const QList<MapLine>& lines, const QList<QRectF>& places, qreal zoom) {
  AccessibleItem out;
  QStringList more;
  for (qsizetype i = 0; i < lines.size() && i < places.size(); ++i) {
    PaintedLine line = lines[i].painted(places[i].x(), places[i].width(), places[i].y());
    if (line.text.isEmpty()) continue;
    if (out.name.isEmpty()) {
      out.name = lines[i].isRuby() ? lines[i].ruby()->string : lines[i].text();
    } else {
      more.append(lines[i].text());
    }
    line.origin *= zoom;
    line.scale = zoom;
    out.lines.append(line);
  }
  out.description = more.join(QStringLiteral(" · "));
  return out;
}

}  // namespace

int MapAccessible::itemCount() const {
  const MapView* v = view();
  return v->center() ? 1 + static_cast<int>(v->nodes().size()) : 0;
}

AccessibleItem MapAccessible::item(int index) const {
  const MapView* v = view();
  const MapLayout& layout = v->layout();
  const qreal zoom = v->zoom();
  AccessibleItem out;
  if (index == 0) {
    const QPointF m = layout.stage.center();
    const CenterPlaces places = placeCenter(layout.centerParts, m, layout.disc, layout.stage.unit);
    out = itemOf(layout.centerParts, places.lines, zoom);
    out.rect = QRectF(m.x() - layout.disc / 2, m.y() - layout.disc / 2, layout.disc, layout.disc);
    out.selected = v->selected && *v->selected == wordText(layout.center, QStringLiteral("id"));
  } else {
    const MapNode& node = layout.nodes[index - 1];
    // Each line from the capsule's top-left corner, one under the other from 0.3 of its font.
    QList<QRectF> places;
    qreal y = 0.3 * node.font;
    for (const MapLine& line : node.lines) {
      places.append(QRectF(node.frame.left() + node.textLeft(), node.frame.top() + y, node.textWidth(), line.height()));
      y += line.height();
    }
    out = itemOf(node.lines, places, zoom);
    out.selected = v->selected && *v->selected == wordText(node.word, QStringLiteral("id"));
    // A word the filter leaves out is not drawn.
    if (v->isFilteredOut(node.word)) {
      out.lines.clear();
      return out;
    }
    out.rect = node.frame;
  }
  out.rect = QRectF(out.rect.topLeft() * zoom, out.rect.size() * zoom);
  return out;
}

int MapAccessible::itemAt(QPointF point) const {
  const MapView* v = view();
  const QPointF at = v->toLogical(point);
  // The centre disc is drawn over the words.
  if (!v->center()) return -1;
  if (v->inCenterDisc(at)) return 0;
  const std::optional<int> node = v->nodeAt(at);
  return node ? *node + 1 : -1;
}

bool MapAccessible::canPress(int) const { return static_cast<bool>(view()->onTap); }

void MapAccessible::press(int index) {
  MapView* v = view();
  if (!v->onTap || index < 0 || index >= itemCount()) return;
  if (index == 0) {
    v->onTap(*v->center(), true);
  } else {
    v->onTap(v->nodes()[index - 1].word, false);
  }
}

}  // namespace kivomar::words::idea
