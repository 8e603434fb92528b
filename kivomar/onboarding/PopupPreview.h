// The right-hand pane of the setup wizard: what the lookup popup will look like with the choices
// made so far.
//
// `PreviewView` holds, in one centred column, a caption, a sample sentence, the sample popup and a
// column of key hints, on a softly lit background in the chosen theme, with a line on its left
// that parts it from the step cards. `MockPopup` is the sample popup: a fixed sample entry (猫 with
// its reading, level, frequency and word-map chips, a meaning and an example, and optionally the
// English entry "cat") drawn at its natural size in the chosen theme, inside a frame of the chosen
// popup size (a small frame shows less of the sample, never a scaled one).
//
// The wizard changes a preview by setting its fields and the texts and rows of its parts, then
// asking for a redraw. Main thread only.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include "toolkit/Theme.h"

class QLabel;

namespace kivomar::onboarding {

class RichLabel;

class MockPopup : public QWidget {
  Q_OBJECT
 public:
  explicit MockPopup(QWidget* parent = nullptr);

  Theme theme;
  // The sample includes the English entry.
  bool english = true;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class PreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewView(QWidget* parent = nullptr);

  Theme theme;

  QLabel* caption() const { return caption_; }
  RichLabel* line() const { return line_; }
  MockPopup* mock() const { return mock_; }
  // The column of key-hint rows; the wizard fills it.
  QWidget* keys() const { return keys_; }
  QVBoxLayout* keysLayout() const { return keysLayout_; }

  // The sample popup's wanted size (260 by 220 at creation). The size gives way to the pane: the
  // sample is never wider than the pane less 36, and the column never taller than the pane less 36.
  QSize mockSize() const { return mockSize_; }
  void setMockSize(QSize size);
  // Sizes the sample and centres the column again (after the wizard changed its rows).
  void relayout();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QLabel* caption_;
  RichLabel* line_;
  MockPopup* mock_;
  QWidget* keys_;
  QVBoxLayout* keysLayout_;
  QWidget* stack_;
  QSize mockSize_{260, 220};
};

}  // namespace kivomar::onboarding
