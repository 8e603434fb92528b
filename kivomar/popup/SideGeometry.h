// The pure geometry and texts of the popup's side column (the list of recent lookups at its left
// edge): rows and header by zoom, the group of pinned words set apart at the top, the pin and delete
// buttons of a row, the scroll thumb, what lies under a point, and the header and row texts.
// The view (SideColumn.h) draws and reacts with these; tests check them with tables.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace kivomar::popup {

// One word of the side column, as "sidebar_words" lists it.
struct SideItem {
  qint64 id = 0;
  bool pinned = false;
  QString lang;  // "en" for English; "ja" and "kanji" are drawn as Japanese
  QString word;
  QString reading;
  QString gloss;
  bool operator==(const SideItem&) const = default;
};

// What lies under the pointer.
struct SideHover {
  enum Kind { None, Row, Pin, Delete, Splitter, Thumb };
  Kind kind = None;
  qsizetype index = -1;  // the row of Row, Pin and Delete

  static SideHover none() { return {}; }
  static SideHover row(qsizetype i) { return {Row, i}; }
  static SideHover pin(qsizetype i) { return {Pin, i}; }
  static SideHover remove(qsizetype i) { return {Delete, i}; }
  static SideHover splitter() { return {Splitter, -1}; }
  static SideHover thumb() { return {Thumb, -1}; }
  // Whether this is Row, Pin or Delete of row `i`.
  bool onRow(qsizetype i) const { return (kind == Row || kind == Pin || kind == Delete) && index == i; }
  bool operator==(const SideHover& o) const {
    return kind == o.kind && (kind == Row || kind == Pin || kind == Delete ? index == o.index : true);
  }
};

// The whole point nearest to `v`, halves away from zero.
qreal nearestPoint(qreal v);

// The column's geometry for `items` at width W, height H, zoom z and scroll position.
class SideGeometry {
 public:
  SideGeometry(const QList<SideItem>& items, qreal width, qreal height, qreal zoom, qreal scroll);

  qreal width() const { return w_; }
  qreal height() const { return h_; }
  qreal zoom() const { return z_; }
  qreal headerHeight() const;
  // Wide rows (one line of text) from a width of 210 × zoom on; narrow rows have two lines.
  bool wide() const;
  qreal rowHeight() const;
  // The index of the last item of the leading run of pinned items, none when item 0 is not pinned.
  std::optional<qsizetype> lastPinned() const { return lastPinned_; }
  // The first item after the leading pinned run, when both groups exist.
  std::optional<qsizetype> firstAfterPinned() const;
  qreal rowTop(qsizetype j) const;
  qreal contentHeight() const;
  qreal maxScroll() const;
  qreal clampScroll(qreal scroll) const;

  qreal iconSize() const { return 18 * z_; }
  QRectF pinRect(qsizetype j) const;
  QRectF deleteRect(qsizetype j) const;

  // The scroll thumb exists when the content is higher than the column.
  bool hasThumb() const;
  qreal thumbHeight() const;
  qreal thumbY() const;
  // Scroll points per point of thumb travel.
  qreal thumbRatio() const;

  // What lies at (x, y) in the column's coordinates.
  SideHover hoverAt(qreal x, qreal y) const;

 private:
  qsizetype n_;
  qreal w_;
  qreal h_;
  qreal z_;
  qreal scroll_;
  std::optional<qsizetype> lastPinned_;
};

// A count in the locale's decimal style with grouping ("1,234"); plain digits when that fails.
QString formatCount(qint64 n);
// The header: "共 n 個字" when every word is listed, else "最近 n 個 · 共 total 個".
QString sideHeaderText(qint64 listed, qint64 total);
// The header that fits `room` as `width` measures a text: the one above; when that is too wide,
// "最近 n · 共 total", then "共 total 個", so the total is never cut off (the column's default
// width cannot hold "最近 4 個 · 共 1,234 個").
QString sideHeaderText(qint64 listed, qint64 total, qreal room, const std::function<qreal(const QString&)>& width);
// The second line of a row: Japanese rows show the reading (when it differs from the word), " · "
// and the gloss; English rows the gloss alone.
QString sideSubtitle(const SideItem& item);

}  // namespace kivomar::popup
