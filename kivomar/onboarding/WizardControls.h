// The setup wizard's own controls, from which it builds its step cards:
//
//   CardView    frames one step; a click on its header row opens that step
//   ChoiceTile  one selectable option as a rounded tile, with a note and optionally the colours of
//               a theme it offers
//   Toggle      a checkbox with a bold title and a wrapped note; a click on the text flips it too
//
// None of them stores a setting: every click is reported through a closure. A tile never changes
// after creation (the wizard makes new tiles to show a new choice); a toggle's box shows its new
// state itself. Main thread only.
#pragma once

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

#include "onboarding/OnboardingWidgets.h"
#include "toolkit/Theme.h"

class QCheckBox;
class QLabel;

namespace kivomar::onboarding {

class CardView : public RoundedView {
  Q_OBJECT
 public:
  explicit CardView(std::function<void()> pick, QWidget* parent = nullptr);

  // The step's controls go into the body; it is empty at creation.
  QWidget* body() const { return body_; }
  QVBoxLayout* bodyLayout() const { return bodyLayout_; }
  // The header row; until it is set, clicks on the card do nothing.
  QWidget* headView() const { return headView_; }
  void setHeadView(QWidget* head) { headView_ = head; }

  std::function<void()> pick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  QWidget* headView_ = nullptr;
};

class ChoiceTile : public QWidget {
  Q_OBJECT
 public:
  // An empty note is no note. The tile has no size of its own: its container gives it one.
  ChoiceTile(const QString& title, const QString& note, bool on, const Theme& theme, std::optional<Theme> swatch,
             std::function<void()> pick, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const std::optional<QString>& note() const { return note_; }
  bool on() const { return on_; }
  const Theme& theme() const { return theme_; }
  const std::optional<Theme>& swatch() const { return swatch_; }
  bool hovering() const { return hovering_; }

  // The font of every tile's note; the tile grid measures notes with it.
  static const QFont& noteFont();
  // The height of `note` laid out in a box `width` wide and 100 high in the note font.
  static qreal noteHeight(const QString& note, qreal width);

  std::function<void()> pick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString title_;
  std::optional<QString> note_;
  bool on_;
  Theme theme_;
  std::optional<Theme> swatch_;
  bool hovering_ = false;
};

class Toggle : public QWidget {
  Q_OBJECT
 public:
  // The theme only colours the two labels.
  Toggle(const QString& title, const QString& note, bool on, const Theme& theme,
         std::function<void(bool on)> changed, QWidget* parent = nullptr);

  QCheckBox* box() const { return box_; }
  QWidget* textColumn() const { return text_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* noteLabel() const { return note_; }

  std::function<void(bool on)> changed;

  // The box's own click.
  void flip();
  // A click on the title or the note: off when it was on, else on.
  void clickedText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCheckBox* box_;
  QWidget* text_;
  QLabel* title_;
  QLabel* note_;
};

}  // namespace kivomar::onboarding
