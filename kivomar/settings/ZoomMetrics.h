// The fonts and fixed metrics a window sets on plain Qt widgets and layouts, kept at zoom 1 and
// applied again at the window's zoom. The themed controls scale themselves (`Zoomable`); labels,
// check boxes, fields and layouts do not, so the window registers each size here once and
// `apply` (run by the window's `WindowZoom`) multiplies them all. Entries of widgets or layouts
// that are gone are skipped. Main thread only.
#pragma once

#include <QFont>
#include <QList>
#include <QPointer>

#include <functional>

class QLayout;
class QWidget;

namespace kivomar::settings {

class ZoomMetrics {
 public:
  enum class Family { System, Monospace };

  qreal zoom() const { return zoom_; }
  // A length at zoom 1 at the current zoom, rounded to whole pixels.
  int px(qreal length) const;

  // Each registration applies at once at the current zoom.
  void font(QWidget* widget, qreal size, QFont::Weight weight = QFont::Normal, Family family = Family::System);
  void margins(QLayout* layout, qreal left, qreal top, qreal right, qreal bottom);
  void spacing(QLayout* layout, qreal spacing);
  void fixedWidth(QWidget* widget, qreal width);
  void fixedHeight(QWidget* widget, qreal height);
  void minimumWidth(QWidget* widget, qreal width);
  void maximumWidth(QWidget* widget, qreal width);
  // Any other sizing: run now and after every zoom change.
  void custom(QObject* owner, std::function<void(qreal zoom)> apply);

  void apply(qreal zoom);

 private:
  struct Entry {
    QPointer<QObject> target;
    std::function<void(qreal zoom)> apply;
  };
  void add(QObject* target, std::function<void(qreal zoom)> apply);

  qreal zoom_ = 1;
  QList<Entry> entries_;
};

}  // namespace kivomar::settings
