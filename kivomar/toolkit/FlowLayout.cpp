#include "toolkit/FlowLayout.h"

#include <algorithm>
#include <cmath>

namespace kivomar {
namespace {

// The smallest whole-pixel rectangle that holds the rectangle (x, y, w, h).
QRect integral(qreal x, qreal y, qreal w, qreal h) {
  const int left = static_cast<int>(std::floor(x));
  const int top = static_cast<int>(std::floor(y));
  const int right = static_cast<int>(std::ceil(x + std::max<qreal>(0, w)));
  const int bottom = static_cast<int>(std::ceil(y + std::max<qreal>(0, h)));
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

FlowArrangement arrangeFlow(const QList<FlowItem>& items, qreal width, qreal spacing, qreal lineSpacing) {
  FlowArrangement out;
  if (items.isEmpty()) return out;
  const qsizetype n = items.size();

  // Measured sizes: grow items at least their basis or min, nothing wider than the row.
  QList<QSizeF> sizes;
  sizes.reserve(n);
  for (const FlowItem& item : items) {
    QSizeF s = item.natural;
    if (item.grow) s.setWidth(std::min(std::max(item.grow->basis, item.grow->min), std::max(item.grow->max, item.grow->min)));
    if (width > 0 && s.width() > width) s.setWidth(width);
    sizes.push_back(s);
  }

  // Lines as [first, last) ranges, in one sweep.
  QList<std::pair<qsizetype, qsizetype>> lines;
  qsizetype start = 0;
  qreal running = sizes[0].width();
  // How much the line's grow items could give up, down to their least widths.
  const auto slack = [&](qsizetype i) { return items[i].grow ? std::max<qreal>(0, sizes[i].width() - items[i].grow->min) : 0; };
  qreal lineSlack = slack(0);
  for (qsizetype i = 1; i < n; ++i) {
    qreal candidate = running + spacing + sizes[i].width();
    // A grow item that fits beside the line only at its least width narrows to it (the line's
    // free width then widens it again) instead of opening a line of its own.
    if (width > 0 && candidate > width && items[i].grow && running - lineSlack + spacing + items[i].grow->min <= width) {
      sizes[i].setWidth(items[i].grow->min);
      candidate = running + spacing + sizes[i].width();
    }
    // So do the grow items already on the line, to make room for the next item.
    if (width > 0 && candidate > width && candidate - lineSlack <= width) {
      for (qsizetype k = start; k < i; ++k) {
        if (items[k].grow) sizes[k].setWidth(std::min(sizes[k].width(), items[k].grow->min));
      }
      candidate -= lineSlack;
      lineSlack = 0;
    }
    if (width > 0 && candidate > width) {
      lines.push_back({start, i});
      start = i;
      running = sizes[i].width();
      lineSlack = slack(i);
    } else {
      running = candidate;
      lineSlack += slack(i);
    }
  }
  lines.push_back({start, n});

  out.frames.resize(n);
  qreal top = 0;
  for (qsizetype l = 0; l < lines.size(); ++l) {
    const auto [first, last] = lines[l];
    qreal used = spacing * static_cast<qreal>(last - first - 1);
    int growers = 0;
    for (qsizetype i = first; i < last; ++i) {
      used += sizes[i].width();
      if (items[i].grow) ++growers;
    }
    if (growers > 0 && used < width) {
      const qreal share = (width - used) / growers;
      for (qsizetype i = first; i < last; ++i) {
        if (items[i].grow) sizes[i].setWidth(std::min(sizes[i].width() + share, std::max(items[i].grow->max, sizes[i].width())));
      }
    }
    for (qsizetype i = first; i < last; ++i) {
      if (items[i].heightAt && sizes[i].width() != items[i].natural.width()) sizes[i].setHeight(items[i].heightAt(sizes[i].width()));
    }
    qreal lineHeight = 0;
    for (qsizetype i = first; i < last; ++i) lineHeight = std::max(lineHeight, sizes[i].height());
    qreal x = 0;
    for (qsizetype i = first; i < last; ++i) {
      const qreal y = top + std::round((lineHeight - sizes[i].height()) * 0.5);
      out.frames[i] = integral(x, y, sizes[i].width(), sizes[i].height());
      x += sizes[i].width() + spacing;
    }
    top += lineHeight;
    if (l + 1 < lines.size()) top += lineSpacing;
  }
  out.height = top;
  out.lines = static_cast<int>(lines.size());
  return out;
}

qreal widestFlowItem(const QList<FlowItem>& items) {
  qreal widest = 0;
  for (const FlowItem& item : items) widest = std::max(widest, item.grow ? item.grow->min : item.natural.width());
  return widest;
}

}  // namespace kivomar
