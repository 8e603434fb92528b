// The front end's own controls, drawn in the colours of the current theme instead of the system's:
//
//   PillButton     a push button in a rounded outline (the base of MenuPill and SegmentButton)
//   MenuPill       a pill that opens a menu of texts and shows the chosen one
//   Segments       a segmented switch of SegmentButtons
//   SearchBox      a search field that reports its text after a pause in typing
//   WindowTab      the large tabs along the top of the words window
//
// Every control starts on the "dark" palette until its owner sets `setTheme`; a theme change is
// applied by setting it again. Every control is `Zoomable`: its window's zoom scales its fonts and
// metrics. Owners react through the `handler` / `onChange` closures, which the controls call only
// for what the user does, never for a value set from code. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "toolkit/ControlRules.h"
#include "toolkit/PaintedText.h"
#include "toolkit/Theme.h"
#include "toolkit/Timers.h"
#include "toolkit/Zoomable.h"

class QLabel;
class QLineEdit;
class QMenu;

namespace kivomar {

// A pointing-hand cursor over the whole of `view` (for clickable views that are no button).
void addPointingHandCursorRect(QWidget* view);

// The end of a two-press button's armed time: `disarm` runs `ms` from now with `timer`, unless the
// button is held down then (`held`). A press that began while the button was armed is its
// confirming second press and acts when it is released, so the armed time lasts until then.
void disarmAfter(OneShotTimer& timer, int ms, std::function<bool()> held, std::function<void()> disarm);

class PillButton : public QAbstractButton, public Zoomable {
  Q_OBJECT
 public:
  explicit PillButton(QWidget* parent = nullptr);

  // A button of class T (PillButton, MenuPill, SegmentButton) with the title, the tool tip (none
  // when not given) and the handler a click runs.
  template <class T = PillButton>
  static T* make(const QString& title, const std::optional<QString>& tooltip = std::nullopt,
                 std::function<void()> handler = {}, QWidget* parent = nullptr) {
    auto* button = new T(parent);
    button->setTitle(title);
    if (tooltip) button->setToolTip(*tooltip);
    button->handler = std::move(handler);
    return button;
  }

  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);
  QString title() const { return text(); }
  void setTitle(const QString& title);  // new size and redraw

  bool active() const { return active_; }
  void setActive(bool on);  // the selected or switched-on look
  bool danger() const { return danger_; }
  void setDanger(bool on);  // a destructive action: red while the pointer is over it
  bool armed() const { return armed_; }
  void setArmed(bool on);  // a destructive action waiting for its confirming second press: red
  bool primary() const { return primary_; }
  void setPrimary(bool on);  // the main action of a group: filled with accent
  bool pill() const { return pill_; }
  void setPill(bool on);  // fully rounded ends and smaller margins; new size
  qreal fontSize() const { return fontSize_; }
  void setFontSize(qreal size);  // in points at zoom 1 (13 at creation); new size
  bool hover() const { return hover_; }
  void setHover(bool on);  // follows the pointer; settable for pictures and tests

  // Run by `fire`, which a click calls.
  std::function<void()> handler;
  void fire();

  // The title's font at the current size, weight and zoom.
  QFont titleFont() const;
  PillState state() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  virtual QColor titleColor() const;
  virtual void drawTitle(QPainter& painter, const QRectF& rect) const;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void zoomChanged() override;
  // A new intrinsic size and a redraw.
  void remeasure();

 private:
  Theme theme_;
  bool active_ = false;
  bool danger_ = false;
  bool armed_ = false;
  bool primary_ = false;
  bool pill_ = false;
  bool hover_ = false;
  qreal fontSize_ = 13;
};

class MenuPill : public PillButton {
  Q_OBJECT
 public:
  explicit MenuPill(QWidget* parent = nullptr);
  // A pill without title, tool tip or handler that shows `items`; a click opens the menu.
  static MenuPill* make(const QStringList& items, QWidget* parent = nullptr);

  const QStringList& items() const { return items_; }
  void setItems(const QStringList& items);  // refreshes the title
  int indexOfSelectedItem() const { return index_; }
  void setIndexOfSelectedItem(int index);  // refreshes the title; no onChange

  // Called with the new index when the user chooses another item from the menu.
  std::function<void(int index)> onChange;

  // Title: the selected item and "  ▾", or only "  ▾" when the index lies outside the items.
  void refreshTitle();
  // Builds the menu of the items, the selected one checked (for `open` and tests).
  QMenu* buildMenu();
  // Pops the menu up with the selected item over the pill.
  void open();
  // What choosing item `index` from the menu does: a new index is stored and reported.
  void choose(int index);

 private:
  QStringList items_;
  int index_ = 0;
};

class SegmentButton : public PillButton {
  Q_OBJECT
 public:
  explicit SegmentButton(QWidget* parent = nullptr);
  bool first() const { return first_; }
  void setFirst(bool on);
  bool last() const { return last_; }
  void setLast(bool on);

 protected:
  QColor titleColor() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool first_ = false;
  bool last_ = false;
};

class Segments : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  // One segment per title; the tool tip at the same index when the list has one.
  Segments(const QStringList& titles, const QStringList& tooltips = {}, QWidget* parent = nullptr);

  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);
  const QList<SegmentButton*>& buttons() const { return buttons_; }
  int selectedSegment() const { return selected_; }
  // Switches the looks to segment `index`; no onChange.
  void setSelectedSegment(int index);

  // Called with the new index when the user picks another segment.
  std::function<void(int index)> onChange;

  // One line of segments; narrower than that, the segments go onto more lines (each line a strip
  // of its own, as wide as the control), never narrower than the widest segment.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // The strips the segments stand in now, one per line.
  const QList<QRect>& strips() const { return strips_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void zoomChanged() override;

 private:
  void select(int index);
  void place();
  // The segments' frames at `width`, lines stretched to it, and the strips of the lines.
  QList<QRect> arrange(int width, QList<QRect>* strips) const;

  Theme theme_;
  QList<SegmentButton*> buttons_;
  QList<QRect> strips_;
  int selected_ = 0;
};

class SearchBox : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit SearchBox(QWidget* parent = nullptr);

  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);  // runs applyTheme
  void applyTheme();
  const QString& placeholder() const { return placeholder_; }
  void setPlaceholder(const QString& text);  // shown in fgDim while the field is empty

  QLineEdit* field() const { return field_; }
  QAbstractButton* clearButton() const { return clear_; }
  QLabel* glass() const { return glass_; }
  QString text() const;
  // Sets the text from code: the clear button follows, nothing is reported.
  void setText(const QString& text);

  // The pause after the last key before the text is reported, in seconds (0.25).
  double delay() const { return delay_; }
  void setDelay(double seconds) { delay_ = seconds; }
  bool focused() const { return focused_; }
  // The text last reported, none before the first report.
  const std::optional<QString>& sent() const { return sent_; }

  // Called with the text after a pause in typing, when editing ends and when the box is cleared;
  // never twice in a row with the same text (the first report always comes through).
  std::function<void(const QString& text)> onChange;

  // Empties the field, reports, and puts the focus into the field.
  void clearTapped();
  // Reports the text now (what the debounce timer does when it fires).
  void report();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The width that shows the whole placeholder beside the magnifier and the clear button, in pixels
  // at the box's zoom.
  int placeholderWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void zoomChanged() override;

 private:
  void textEdited();
  void place();
  void setFocused(bool on);

  Theme theme_;
  QLineEdit* field_;
  QLabel* glass_;
  QAbstractButton* clear_;
  OneShotTimer timer_;
  double delay_ = 0.25;
  bool focused_ = false;
  QString placeholder_;
  std::optional<QString> sent_;
};

class WindowTab : public QAbstractButton, public Zoomable {
  Q_OBJECT
 public:
  // A tab showing `icon` (a large glyph), `name` and `note` (one line under the name, also the
  // tool tip); with `spark` the icon of the current tab is drawn in #D946EF.
  WindowTab(const QString& icon, const QString& name, const QString& note, bool spark = false,
            QWidget* parent = nullptr);

  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);
  bool current() const { return current_; }
  void setCurrent(bool on);
  bool hover() const { return hover_; }
  void setHover(bool on);
  const QString& icon() const { return icon_; }
  const QString& name() const { return name_; }
  const QString& note() const { return note_; }
  bool spark() const { return spark_; }
  // Whether the note shows under the name (the tab is 46 points high) or not (32 points): a short
  // window leaves its room to its content. The note stays the tool tip either way.
  bool noteShown() const { return noteShown_; }
  void setNoteShown(bool shown);
  // The name and the note as last drawn (item 0), for the tab's accessible text.
  const PaintedText& painted() const { return painted_; }

  // Run by `fire`, which a click calls.
  std::function<void()> handler;
  void fire();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void zoomChanged() override;

 private:
  QFont iconFont() const;
  QFont nameFont() const;
  QFont noteFont() const;

  Theme theme_;
  bool current_ = false;
  bool hover_ = false;
  QString icon_;
  QString name_;
  QString note_;
  bool spark_;
  bool noteShown_ = true;
  PaintedText painted_;
};

}  // namespace kivomar
