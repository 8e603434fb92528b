// The word map's legend bar: a row of toggle chips that explain the map's colours and filter it
// (relation kinds with their coloured dots, "點過", four parts of speech and the five levels, each
// dimmed as the legend's rules say), "全部顯示" while a filter is active, and the hint line under
// them. The row is centred and wraps into more lines when the bar is too narrow for it, a group of
// chips at a time (the kinds with 點過, the parts of speech, 難度 with the levels); the hint wraps
// between its pieces (after each " · "), never inside one. Every chip stays whole in sight: where
// the map and the bar's lines do not both fit, the map's column scrolls (IdeaWindowController).
//
// The bar draws what `LegendContent` (LegendModel.h) says and reports presses through `onPress`
// and `onReset`; the pane changes the filter and hands the bar new content. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "entry/Cells.h"
#include "toolkit/Theme.h"
#include "toolkit/ThemedView.h"
#include "toolkit/Zoomable.h"
#include "words/map/LegendModel.h"

class QLabel;

namespace kivomar {
class PillButton;
}

namespace kivomar::words::idea {

// One toggle chip: an inline cell (a dot or a chip) and, for dots, a caption after it; drawn
// recessed (filled) while on, outlined while the pointer is over it; dimmed, its text is dim (the
// cell is drawn hollow by whoever makes it).
class LegendChipButton : public QAbstractButton, public Zoomable {
  Q_OBJECT
 public:
  LegendChipButton(LegendChip chip, std::shared_ptr<const entry::InlineCell> cell, const QString& caption,
                   const Theme& theme, QWidget* parent = nullptr);

  const LegendChip& chip() const { return chip_; }
  const std::shared_ptr<const entry::InlineCell>& cell() const { return cell_; }
  const QString& caption() const { return caption_; }
  // The caption's font and colour: the theme's text, dim where the chip is dimmed, as small text
  // reads on the bar or on the recess of a chip that is on (`smallTextOn`, Contrast.h).
  QFont captionFont() const;
  QColor captionColor() const;
  bool hovered() const { return hover_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void zoomChanged() override;

 private:

  LegendChip chip_;
  std::shared_ptr<const entry::InlineCell> cell_;
  QString caption_;
  Theme theme_;
  bool hover_ = false;
};

class LegendBar : public ThemedView {
  Q_OBJECT
 public:
  explicit LegendBar(QWidget* parent = nullptr);

  std::function<void(const LegendChip& chip)> onPress;
  std::function<void()> onReset;

  // Replaces every chip with those of `content`, in the theme's colours.
  void setContent(const LegendContent& content, const Theme& theme);
  const LegendContent& content() const { return content_; }

  const QList<LegendChipButton*>& chips() const { return chips_; }
  PillButton* resetButton() const { return reset_; }
  QLabel* levelLabel() const { return levelLabel_; }
  // The hint's pieces, each a label the bar places whole.
  const QList<QLabel*>& hintPieces() const { return hintPieces_; }

  // The height the map keeps above the bar before its column scrolls, at zoom 1 (at most the
  // column's height): the legend's lines come before a taller map, as far as the map keeps the
  // centre and a ring of words.
  static constexpr qreal kLeastMap = 140;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void zoomChanged() override;

 private:
  // Places the row's items and the hint for the bar's width in lines; returns the height they need.
  int place(int width, bool apply);
  // Places everything for the width now.
  void relayout();
  bool isSpacer(const QWidget* item) const;

  LegendContent content_;
  Theme theme_;
  QList<LegendChipButton*> chips_;
  QList<QWidget*> items_;  // the row in order; spacers are plain widgets
  QLabel* levelLabel_ = nullptr;
  PillButton* reset_ = nullptr;
  QList<QLabel*> hintPieces_;
};

}  // namespace kivomar::words::idea
