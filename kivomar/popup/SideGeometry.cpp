#include "popup/SideGeometry.h"
#include "popup/PopupGeometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kivomar::popup {

qreal nearestPoint(qreal v) { return std::round(v); }

SideGeometry::SideGeometry(const QList<SideItem>& items, qreal width, qreal height, qreal zoom, qreal scroll)
    : n_(items.size()), w_(width), h_(height), z_(zoom), scroll_(scroll) {
  for (qsizetype i = 0; i < items.size() && items[i].pinned; ++i) lastPinned_ = i;
}

qreal SideGeometry::headerHeight() const { return nearestPoint(20 * z_); }

bool SideGeometry::wide() const { return w_ >= 210 * z_; }

qreal SideGeometry::rowHeight() const { return nearestPoint((wide() ? 24 : 36) * z_); }

std::optional<qsizetype> SideGeometry::firstAfterPinned() const {
  if (!lastPinned_ || *lastPinned_ + 1 >= n_) return std::nullopt;
  return *lastPinned_ + 1;
}

qreal SideGeometry::rowTop(qsizetype j) const {
  const qreal gap = lastPinned_ && j > *lastPinned_ ? 7 : 0;
  return gap + headerHeight() + 4 + rowHeight() * static_cast<qreal>(j) - scroll_;
}

qreal SideGeometry::contentHeight() const {
  const qreal gap = lastPinned_ ? 7 : 0;
  return gap + headerHeight() + 4 + rowHeight() * static_cast<qreal>(n_) + 4;
}

qreal SideGeometry::maxScroll() const { return std::max(contentHeight() - h_, qreal(0)); }

qreal SideGeometry::clampScroll(qreal scroll) const { return std::min(std::max(scroll, qreal(0)), maxScroll()); }

QRectF SideGeometry::pinRect(qsizetype j) const {
  const qreal e = iconSize();
  const qreal y = rowTop(j) + (rowHeight() - 2 - e) / 2;
  return {w_ - 11 - e, y, e, e};
}

QRectF SideGeometry::deleteRect(qsizetype j) const {
  const qreal e = iconSize();
  const qreal y = rowTop(j) + (rowHeight() - 2 - e) / 2;
  return {w_ - 13 - 2 * e, y, e, e};
}

bool SideGeometry::hasThumb() const { return contentHeight() > h_; }

qreal SideGeometry::thumbHeight() const {
  const qreal track = h_ - 4;
  return std::max(track * h_ / contentHeight(), qreal(20));
}

qreal SideGeometry::thumbY() const {
  const qreal track = h_ - 4;
  return (track - thumbHeight()) * scroll_ / (contentHeight() - h_) + 2;
}

qreal SideGeometry::thumbRatio() const {
  const qreal track = h_ - 4;
  return (contentHeight() - h_) / std::max(track - thumbHeight(), qreal(1));
}

SideHover SideGeometry::hoverAt(qreal x, qreal y) const {
  if (x >= w_ - 3) return SideHover::splitter();
  if (x >= w_ - 10 && hasThumb()) return SideHover::thumb();
  if (y >= headerHeight()) {
    const qreal rh = rowHeight();
    for (qsizetype j = 0; j < n_; ++j) {
      const qreal top = rowTop(j);
      if (y < top || y >= top + rh) continue;
      const QPointF p(x, y);
      if (holds(deleteRect(j).adjusted(-1, -2, 1, 2), p)) return SideHover::remove(j);
      if (holds(pinRect(j).adjusted(-1, -2, 1, 2), p)) return SideHover::pin(j);
      return SideHover::row(j);
    }
  }
  return SideHover::none();
}

QString formatCount(qint64 n) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  const QString text = locale.toString(n);
  return text.isEmpty() ? QString::number(n) : text;
}

QString sideHeaderText(qint64 listed, qint64 total) {
  if (listed >= total) return QStringLiteral("共 ") + formatCount(listed) + QStringLiteral(" 個字");
  return QStringLiteral("最近 ") + formatCount(listed) + QStringLiteral(" 個 · 共 ") + formatCount(total) +
         QStringLiteral(" 個");
}

QString sideHeaderText(qint64 listed, qint64 total, qreal room, const std::function<qreal(const QString&)>& width) {
  const QString full = sideHeaderText(listed, total);
  if (listed >= total || width(full) <= room) return full;
  const QString shorter = QStringLiteral("最近 ") + formatCount(listed) + QStringLiteral(" · 共 ") + formatCount(total);
  if (width(shorter) <= room) return shorter;
  return QStringLiteral("共 ") + formatCount(total) + QStringLiteral(" 個");
}

QString sideSubtitle(const SideItem& item) {
  if (item.lang == QLatin1String("en")) return item.gloss;
  QString out;
  const bool reading = !item.reading.isEmpty() && item.reading != item.word;
  if (reading) out = item.reading;
  if (!item.gloss.isEmpty()) {
    if (reading) out += QStringLiteral(" · ");
    out += item.gloss;
  }
  return out;
}

}  // namespace kivomar::popup
