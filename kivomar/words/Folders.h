// The folder widgets of the history pane:
//   * `FolderNameField`: the small field that replaces a pill of the folder bar while a folder is
//     named (Return submits, Escape or leaving the field cancels; at most 40 characters);
//   * `FolderMenu`: the pop-up of a word's "📁" button: one check box per folder to put the word in
//     or take it out, and a field with "建立" that makes a new folder with the word in it. Each
//     change goes to the engine at once; when the menu closes after a change, its owner reloads.
//     A failure says under the field what failed and why, in words the user can act on, wrapped
//     between words (toolkit/MessageLine.h). The menu
//     is a window of its own: it takes the words window's zoom from its owner (`setZoom`).
// Main thread only.
#pragma once

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include "toolkit/Theme.h"
#include "toolkit/Zoomable.h"

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace kivomar::words {

// The most characters a folder name may have (the engine refuses more).
inline constexpr int kFolderNameLimit = 40;
// The lines the folder bar of the history pane keeps to; the folders beyond are listed in a menu.
inline constexpr int kFolderBarLines = 2;

class FolderNameField : public QLineEdit {
  Q_OBJECT
 public:
  explicit FolderNameField(QWidget* parent = nullptr);

  // Return: the text as entered.
  std::function<void(const QString& text)> onDone;
  // Escape, or the field lost the focus (then a moment later).
  std::function<void()> onCancel;
  // The edit has ended (only the first of Return, Escape and losing the focus counts).
  bool finished() const { return finished_; }
  // An input method is composing text.
  bool composing() const { return composing_; }

  // The size it is given (its fixed width): the folder bar places its children by their size hints.
  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void textWasEdited(const QString& text);

  bool finished_ = false;
  bool composing_ = false;
};

class FolderMenu : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  // The menu of `item` (a history word) with the pane's `folders`, in `theme`; a pop-up window.
  FolderMenu(const Theme& theme, const QJsonObject& item, const QList<QJsonObject>& folders, QWidget* parent = nullptr);
  ~FolderMenu() override;

  // Called once when the menu closes, with whether anything changed.
  std::function<void(bool changed)> onClose;

  const QJsonObject& item() const { return item_; }
  const QList<QJsonObject>& folders() const { return folders_; }
  const QSet<qint64>& mine() const { return mine_; }
  bool changed() const { return changed_; }
  QLineEdit* field() const { return field_; }
  QLabel* error() const { return error_; }
  QLabel* title() const { return title_; }
  QPushButton* createButton() const { return create_; }
  const QList<QCheckBox*>& checkBoxes() const { return boxes_; }
  // The word's id: its "id" as a whole number, 0 when missing.
  qint64 itemId() const;

  // Builds the content anew from `folders` and `mine`.
  void rebuild();
  // A check box was switched to `on` (sends "set_folder_word").
  void toggle(QCheckBox* box, bool on);
  // "建立" or Return in the field: a new folder with the field's name, with the word in it.
  void make();
  // Shows the menu under `button` (global coordinates), inside the screen.
  void popUpUnder(const QRect& button);

 protected:
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void zoomChanged() override;

 private:
  void fitSize();
  // Places the menu by the button it belongs to (global coordinates).
  void place(const QRect& button);
  // Shows a failure under the field.
  void showError(const QString& text);

  Theme theme_;
  QJsonObject item_;
  QList<QJsonObject> folders_;
  QSet<qint64> mine_;
  bool changed_ = false;
  bool closed_ = false;
  QVBoxLayout* stack_;
  QLabel* title_ = nullptr;
  QLineEdit* field_;
  QPushButton* create_;
  QLabel* error_;
  QWidget* fieldRow_;
  QList<QCheckBox*> boxes_;
  std::optional<QRect> button_;  // the button it was shown under
};

// A folder name as the engine stores it: its whitespace-separated words joined by one space.
QString normalizedFolderName(const QString& name);

}  // namespace kivomar::words
