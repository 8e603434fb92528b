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

class RingsPane : public QWidget {
  Q_OBJECT
 public:
  explicit RingsPane(QWidget* parent = nullptr);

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

 private:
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
};

}  // namespace kivomar::words
