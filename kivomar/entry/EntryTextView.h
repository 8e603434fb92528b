// The view of rendered entries (the popup's, and the words windows' detail panels): a read-only,
// selectable text view over an entry document that
//   * turns a single click on clickable text into an `Action` for its owner's `onAction`, refined
//     by where the click fell (the character under the pointer, a ruby cell's kanji, an English
//     word of plain text);
//   * shows a pointing hand over anything clickable and the I-beam elsewhere;
//   * shows a small tip (`TipLabel`) with a short gloss from the owner's `wordTip` when the pointer
//     rests 0.35 seconds over a word or a link, and elsewhere the tool tips that the text carries
//     (never both at once);
//   * offers one context-menu item, "拷貝".
// A render builds its document off-view and hands it over with `setEntryDocument`, so the view is
// never rebuilt. Main thread only.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QList>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/Action.h"
#include "toolkit/Timers.h"
#include "toolkit/Theme.h"

class QTextDocument;

namespace kivomar::entry {

// The hover tip: a wrapping label on a rounded panel in the theme's secondary background with an
// accent outline; transparent to the mouse.
class TipLabel : public QWidget {
 public:
  TipLabel(const QString& text, const Theme& theme, qreal maxWidth, QWidget* parent = nullptr);
  QLabel* label() const { return label_; }
  const Theme& theme() const { return theme_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_;
  Theme theme_;
};

class EntryTextView : public QTextEdit {
  Q_OBJECT

 public:
  explicit EntryTextView(QWidget* parent = nullptr);
  ~EntryTextView() override;

  // Called with the resolved action of a single click.
  std::function<void(const Action& action)> onAction;
  // The tip text for a word: (lang "ja" or "en", text) → text, or none. Tips are off while unset.
  std::function<std::optional<QString>(const QString& lang, const QString& text)> wordTip;
  // The colours of the tip.
  Theme tipTheme;

  // How long the pointer rests before a tip shows.
  static constexpr int kTipDelayMs = 350;

  // Shows `document` from now on; the previous document is dropped. The view keeps the text
  // insets (below) on every document it shows.
  void setEntryDocument(std::unique_ptr<QTextDocument> document);
  // The same for a panel that shows one entry after another: the selection goes back to the
  // start and, with `scrollToTop`, the view to the top of the new entry.
  void showEntry(std::unique_ptr<QTextDocument> document, bool scrollToTop);
  // Space between the view's edges and the text: left and right, top and bottom.
  void setTextInsets(qreal horizontal, qreal vertical);
  // The height the text needs at the current width, insets included.
  qreal contentHeight() const;
  // Lays the entry out `room` wide and gives the width its text takes there: the right edge of its
  // widest line (inline cells included) and the right inset. A short entry needs less than the
  // room; one with a paragraph of more than one line needs all of it. The view lays the entry out
  // at its own width again when it is next resized.
  qreal neededWidth(qreal room);

  // Removes the tip and cancels a pending one.
  void hideTip();

  // What lies under a point of the viewport.
  struct Hit {
    int position = -1;        // the character's position in the document
    QPointF offset;           // the point's offset from the character's left and top edges
    bool attached = false;    // the character is an inline cell
  };
  std::optional<Hit> hitTestText(const QPoint& viewportPoint) const;
  // The action under a point: the character's own action, or for plain text an English word made
  // into a `searchEnglish` action.
  std::optional<Action> actionAt(const Hit& hit) const;
  // The action a click at `hit` on `action` stands for, refined by where it fell; none when the
  // click resolves to nothing.
  std::optional<Action> resolveClick(const Action& action, const Hit& hit) const;

  // The identity of the pending or shown tip.
  const std::optional<QList<int>>& tipKey() const { return tipKey_; }
  bool tipPending() const { return tipTimer_.isActive(); }
  TipLabel* tipView() const { return tipView_; }
  // Updates the tip for the pointer at `viewportPoint` (what a mouse move does).
  void updateTip(const QPoint& viewportPoint);
  // Shows the pending tip now (what its timer does when it fires).
  void showPendingTip();
  // The context menu of the view: one item, "拷貝", that copies the selection.
  QMenu* makeContextMenu(QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // What is copied is the text as read: without the marks that keep parts of a line together.
  QMimeData* createMimeDataFromSelection() const override;

 private:
  struct PendingTip {
    QList<int> key;
    QString lang;
    QString text;
    QPoint point;
  };
  // Sets the insets as margins of `target`'s root frame.
  void applyInsets(QTextDocument* target);
  // The range of positions around `position` whose characters carry the same action.
  std::pair<int, int> actionRun(int position) const;
  QString blockTextAround(int position, int* blockStart) const;

  std::optional<QList<int>> tipKey_;
  std::optional<PendingTip> pendingTip_;
  OneShotTimer tipTimer_;
  QPointer<TipLabel> tipView_;
  qreal insetH_ = 0;
  qreal insetV_ = 0;
  qint64 lastDoubleClickMs_ = -1;
};

}  // namespace kivomar::entry
