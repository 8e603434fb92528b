// The results of the word map's search: one row per word found, with its word, reading, English,
// Chinese and level chip, a highlight for the row under the pointer and the row chosen with the
// arrow keys, and a pick by click (`onPick` with the word's id).
//
// `ResultsPopover` shows the list under the pane's search field, like a popover: a borderless
// window that never takes the focus from the field (typing goes on while it is open), as tall as
// the list up to 480 points, scrolling beyond. It closes itself when the user clicks anywhere
// outside it and the field, or when the window it belongs to goes inactive, hides or moves. Main
// thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "toolkit/PaintedText.h"
#include "toolkit/Theme.h"
#include "toolkit/Zoomable.h"
#include "words/map/IdeaModel.h"

class QScrollArea;

namespace kivomar::words::idea {

class ResultsView : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit ResultsView(QWidget* parent = nullptr);

  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);

  std::function<void(const QString& id)> onPick;

  const QList<IdeaWord>& words() const { return words_; }
  const QString& lang() const { return lang_; }
  int active() const { return active_; }
  int hoverRow() const { return hoverRow_; }
  // The rows' lines as last drawn, item r being row r (for the list's accessible text).
  const PaintedText& painted() const { return painted_; }

  // Keeps the first 30 words, stores the language, clears the keyboard highlight and takes the
  // list's size (380 wide, 30 points a row).
  void setWords(const QList<IdeaWord>& words, const QString& lang);
  // Moves the keyboard highlight by one row (wrapping), keeping that row in view.
  void moveActive(int step);
  // The id Return opens (none without rows).
  std::optional<QString> activeID() const;

  // The pointer at `y` points from the list's top: the hovered row; a click there picks its word.
  void pointerMovedTo(double y);
  void clickAt(double y);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void zoomChanged() override;

 private:
  Theme theme_;
  QList<IdeaWord> words_;
  QString lang_ = QStringLiteral("ja");
  int active_ = -1;
  int hoverRow_ = -1;
  PaintedText painted_;
};

class ResultsPopover : public QWidget {
  Q_OBJECT
 public:
  // `anchor` is the search field the popover hangs under.
  explicit ResultsPopover(QWidget* anchor);
  ~ResultsPopover() override;

  ResultsView* list() const { return list_; }
  QScrollArea* scrollArea() const { return scroll_; }
  void setTheme(const Theme& theme);
  // Sizes the popover for the list (at most 480 high) after `setWords`.
  void fitList();

  bool isShown() const { return isVisible(); }
  // Shows the popover under the anchor's bottom edge, centred on it.
  void showUnderAnchor();
  void close();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> anchor_;
  QScrollArea* scroll_;
  ResultsView* list_;
  Theme theme_;
  bool filtering_ = false;
};

}  // namespace kivomar::words::idea
