// The rings form of the history pane: the rings view over a bar with a legend of the language
// colours, the number of words with a line on how the rings are ordered, and the zoom controls
// "－", the percentage, "＋" and "⤢ 看全部". The history pane feeds the view and calls `refreshBar`
// after every new list and theme. Main thread only.
#pragma once

#include <optional>

#include <QLabel>
#include <QWidget>

#include "toolkit/FlowRow.h"
#include "toolkit/Theme.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/Zoomable.h"
#include "words/RingsView.h"

namespace kivomar::words {

// A caption of the bar: an optional coloured dot (10 × 10) and a text, sized to its content.
class LegendLabel : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  LegendLabel(const QString& text, const QColor& textColor, std::optional<QColor> dot = std::nullopt,
              QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  const std::optional<QColor>& dot() const { return dot_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void zoomChanged() override { updateGeometry(); update(); }

 private:
  QFont captionFont() const;
  QString content() const;

  QString text_;
  QColor textColor_;
  std::optional<QColor> dot_;
};

// When the pane is short, the bar folds: the line on how the rings are ordered and the hint on
// the wheel and dragging leave the bar for its tool tip, so that the view keeps `kLeastCanvas`
// points of height (at the window's zoom) for as long as the pane allows.
class RingsPane : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit RingsPane(QWidget* parent = nullptr);

  // The height below which the view folds the bar: the view then still holds its centre word and
  // a ring of words at the base text size around it.
  static constexpr int kLeastCanvas = 184;
  // `kLeastCanvas` at the pane's zoom, in pixels.
  int leastCanvas() const;

  RingsView* canvas() const { return canvas_; }
  ThemedView* bar() const { return bar_; }
  FlowRow* row() const { return row_; }
  QLabel* zoomLabel() const { return zoomLabel_; }
  PillButton* zoomOutButton() const { return zoomOutButton_; }
  PillButton* zoomInButton() const { return zoomInButton_; }
  PillButton* fitButton() const { return fitButton_; }
  const Theme& theme() const { return theme_; }

  // The pane and its view take `theme`; the view's cached words are dropped; the bar is rebuilt.
  void setTheme(const Theme& theme);
  // Rebuilds the bar from the theme, the view's words and its zoom.
  void refreshBar();
  // How many words of the history the view leaves out (none; -1: some, their number unknown); the
  // bar's count says so from the next `refreshBar`.
  void setLeftOut(std::optional<qint64> leftOut) { leftOut_ = leftOut; }
  // "100%": the view's zoom in whole percent.
  void updateZoomLabel();

  void zoomOut();
  void zoomIn();
  void zoomFit();

  // Whether the bar is folded now.
  bool barFolded() const { return folded_; }
  // The least height the pane asks of the history pane: the view's least height over the folded
  // bar at the pane's width.
  int leastHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void zoomChanged() override;

 private:
  // Where a widget of the bar shows: always, only while the bar is unfolded, or only while folded.
  enum class Shown { Always, Unfolded, Folded };
  static bool shownWhen(Shown when, bool folded);
  // The bar's height at the pane's width with the widgets shown in the unfolded or folded bar.
  int barHeight(bool folded) const;
  // Whether the pane is too short for the view's least height over the unfolded bar.
  bool wantsFold() const;
  // Folds or unfolds the bar for the pane's size now.
  void fitBar();
  void showFold();

  RingsView* canvas_;
  ThemedView* bar_;
  FlowRow* row_;
  QLabel* zoomLabel_;
  PillButton* zoomOutButton_;
  PillButton* zoomInButton_;
  PillButton* fitButton_;
  QWidget* controls_;
  Theme theme_;
  std::optional<qint64> leftOut_;
  QList<std::pair<QWidget*, Shown>> barItems_;  // the bar's widgets in their order in the row
  bool folded_ = false;
};

}  // namespace kivomar::words
