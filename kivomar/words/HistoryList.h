// The history list: one column of rows, each a day title or a looked-up word, drawn by a delegate
// (a list of thousands of words costs one model row each, never a widget per row). An empty list
// shows one row with a message chosen by the filters.
//
// A word's row shows, left to right: the word with its reading and level badge (230 points), the
// gloss on one line (the rest of the width), the lookup count and time (110 points), the folder
// button "📁" and the delete button "刪除" ("復原" on a word deleted in this window, whose row is dimmed
// and has no folder button); the word whose detail is open is highlighted. Narrower rows keep the
// meaning readable (HistoryRules.h, `rowColumns`): the time goes first, then the head narrows (its
// reading first, then its level badge, the word last), and a list too narrow for one line sets the
// meaning on a second line under the word. Every row has
// the same columns, sized for the list's widest head, count and time, so meanings, counts and times
// stand one under the other. A click on a button reports the button; a click anywhere else reports
// the row. The title of the day being scrolled through stays pinned at the top. Tool tips: the
// folder button's own, otherwise the row's (first and latest lookup, context). The texts drawn are
// kept, row by row, for assistive tools (HistoryListAccessible.h).
//
// The pane hands over the rows and what they are drawn with (`HistoryListLook`); the view owns
// its model and delegate. Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

#include "toolkit/PaintedText.h"
#include "toolkit/Theme.h"
#include "words/HistoryRules.h"

namespace kivomar::words {

// The share of `accent` in the fill of the word whose detail is open (over `bg`); its texts take
// the colours that read on it (`accentTint`, toolkit/ControlRules.h).
inline constexpr qreal kPickedRowTint = 0.12;

// What the rows are drawn with.
struct HistoryListLook {
  Theme theme;
  qreal zoom = 1;
  bool byCount = false;           // times of other days show their date
  QList<QJsonObject> folders;     // names for the folder button's tool tip
  EmptyTexts empty;               // the message of an empty list
  QDateTime now;                  // "today" for the row times (invalid: the current time)
  std::optional<QString> picked;  // the row key of the word whose detail is open: highlighted
};

class HistoryListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  // The rows, and at least one (the empty list's message).
  int rowCount(const QModelIndex& parent = {}) const override;
  // The row's plain text (a day title or a word), for accessibility.
  QVariant data(const QModelIndex& index, int role) const override;

  const QList<HistoryRow>& rows() const { return rows_; }
  void setRows(QList<HistoryRow> rows);
  // Every row is drawn again (a new look).
  void refresh();

 private:
  QList<HistoryRow> rows_;
};

class HistoryListView;

class HistoryRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit HistoryRowDelegate(HistoryListView* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  HistoryListView* view_;
};

class HistoryListView : public QListView {
  Q_OBJECT
 public:
  explicit HistoryListView(QWidget* parent = nullptr);
  ~HistoryListView() override;

  HistoryListModel* listModel() const { return model_; }
  const QList<HistoryRow>& rows() const { return model_->rows(); }
  const HistoryListLook& look() const { return look_; }
  void setLook(HistoryListLook look);
  // New rows and their look at once (one reset of the list).
  void setContents(QList<HistoryRow> rows, HistoryListLook look);
  // Another word's detail is open: the rows are drawn again, where they are.
  void setPicked(const std::optional<QString>& key);

  // The parts of a row a click can reach.
  enum class Part { None, Empty, Day, Row, FolderButton, DeleteButton };
  struct Hit {
    int row = -1;  // index into `rows`; -1 outside them
    Part part = Part::None;
    QRect rect;    // the part's rectangle in viewport coordinates
  };
  Hit hitAt(const QPoint& viewportPoint) const;
  // The day title pinned to the top while its words scroll under it, and where it is drawn; none
  // while the top row is a day title itself or the list has no days.
  struct Pinned {
    int row = -1;
    QRect rect;
  };
  std::optional<Pinned> pinnedDay() const;
  // The rectangle of a part of row `row` in viewport coordinates (empty when it has none).
  QRect partRect(int row, Part part) const;

  // A click on a word's row outside its buttons.
  std::function<void(int row)> onRowClicked;
  // A click on a row's folder button; the button's rectangle in global coordinates.
  std::function<void(const QJsonObject& item, const QRect& button)> onFolderButton;
  // A click on a row's delete or restore button.
  std::function<void(const QJsonObject& item)> onDeleteButton;

  // ---- Drawing (for the delegate)

  // The parts of a word's row within `rect`.
  struct ItemGeometry {
    QRect word, reading, badge, gloss, count, time, folderButton, deleteButton;
  };
  ItemGeometry itemGeometry(const QJsonObject& item, const QRect& rect) const;
  int dayRowHeight() const;
  // A word's row at the list's width now, and at `width`: taller where the meaning takes a second
  // line.
  int itemRowHeight() const;
  int itemRowHeight(int width) const;
  // What a row of `rowWidth` has to share (every row the same: the list's widest head, count and
  // time), and whether rows that wide set the meaning on a second line.
  RowWidths rowWidths(int rowWidth) const;
  bool twoLineRows(int rowWidth) const;
  // The least width of the list (its scroll bar included) whose rows stand on one line.
  int oneLineWidth() const;
  int emptyRowHeight(int width) const;
  void paintRow(QPainter& painter, const QRect& rect, int row) const;
  // The texts of the rows on screen as they were drawn, in viewport coordinates, each line as its
  // row's: what assistive tools read (HistoryListAccessible.h).
  const PaintedText& painted() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Fonts;
  const Fonts& fonts() const;
  // Each records its texts as row `row`'s (`painted`).
  void paintDay(QPainter& painter, const QRect& rect, const QString& title, int row) const;
  void paintItem(QPainter& painter, const QRect& rect, const QJsonObject& item, int row) const;
  void paintEmpty(QPainter& painter, const QRect& rect, int row) const;
  // A row's button: its outline and fill, and its title (none: an icon drawn over it).
  void paintButton(QPainter& painter, const QRect& rect, const QString& title, const QColor& titleColor, int row) const;
  void paintFolderIcon(QPainter& painter, const QRect& button, bool inFolders) const;
  QSize buttonSize(const QString& title) const;
  QDateTime now() const;
  void takeLook(HistoryListLook look);

  HistoryListModel* model_;
  HistoryRowDelegate* delegate_;
  HistoryListLook look_;
  mutable std::unique_ptr<Fonts> fonts_;
  // The widest head (word, reading and badge), count and time of the rows, measured once per
  // contents and look (`widest`).
  struct Widest {
    int head = 0;
    int count = 0;
    int time = 0;
  };
  const Widest& widest() const;
  mutable std::optional<Widest> widest_;
  mutable PaintedText painted_;
};

}  // namespace kivomar::words
