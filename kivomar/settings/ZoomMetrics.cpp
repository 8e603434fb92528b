#include "settings/ZoomMetrics.h"

#include <QLayout>
#include <QWidget>

#include <cmath>

#include "toolkit/Fonts.h"

namespace kivomar::settings {

int ZoomMetrics::px(qreal length) const { return static_cast<int>(std::lround(length * zoom_)); }

void ZoomMetrics::add(QObject* target, std::function<void(qreal zoom)> apply) {
  apply(zoom_);
  // Rows that are rebuilt (dictionaries, devices) leave dead entries behind; drop them here.
  entries_.removeIf([](const Entry& e) { return e.target.isNull(); });
  entries_.push_back({target, std::move(apply)});
}

void ZoomMetrics::font(QWidget* widget, qreal size, QFont::Weight weight, Family family) {
  add(widget, [widget, size, weight, family](qreal zoom) {
    widget->setFont(family == Family::Monospace ? fonts::monospace(size * zoom, weight)
                                                : fonts::system(size * zoom, weight));
  });
}

void ZoomMetrics::margins(QLayout* layout, qreal left, qreal top, qreal right, qreal bottom) {
  add(layout, [layout, left, top, right, bottom](qreal zoom) {
    auto r = [zoom](qreal v) { return static_cast<int>(std::lround(v * zoom)); };
    layout->setContentsMargins(r(left), r(top), r(right), r(bottom));
  });
}

void ZoomMetrics::spacing(QLayout* layout, qreal spacing) {
  add(layout, [layout, spacing](qreal zoom) { layout->setSpacing(static_cast<int>(std::lround(spacing * zoom))); });
}

void ZoomMetrics::fixedWidth(QWidget* widget, qreal width) {
  add(widget, [widget, width](qreal zoom) { widget->setFixedWidth(static_cast<int>(std::lround(width * zoom))); });
}

void ZoomMetrics::fixedHeight(QWidget* widget, qreal height) {
  add(widget, [widget, height](qreal zoom) { widget->setFixedHeight(static_cast<int>(std::lround(height * zoom))); });
}

void ZoomMetrics::minimumWidth(QWidget* widget, qreal width) {
  add(widget, [widget, width](qreal zoom) { widget->setMinimumWidth(static_cast<int>(std::lround(width * zoom))); });
}

void ZoomMetrics::maximumWidth(QWidget* widget, qreal width) {
  add(widget, [widget, width](qreal zoom) { widget->setMaximumWidth(static_cast<int>(std::lround(width * zoom))); });
}

void ZoomMetrics::custom(QObject* owner, std::function<void(qreal zoom)> apply) { add(owner, std::move(apply)); }

void ZoomMetrics::apply(qreal zoom) {
  zoom_ = zoom;
  QList<Entry> live;
  for (Entry& e : entries_) {
    if (!e.target) continue;
    e.apply(zoom);
    live.push_back(std::move(e));
  }
  entries_ = std::move(live);
}

}  // namespace kivomar::settings
