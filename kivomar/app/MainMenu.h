// The application's commands that work in every one of its windows: quit, the editing commands,
// find and close, on the keys a Linux desktop uses for them (Ctrl where a Mac uses Command; Shift
// added for redo).
//
// Kivomar runs in the background with no menu bar, so the commands are not shown anywhere: they are
// keys. `MainMenu` watches the key presses of the application's windows and runs a command when
// the key reached the window without a widget in it taking it, just as a menu's key equivalent
// acts after the focused view has declined the key: a text field that copies on Ctrl+C copies, and
// a window's own shortcut wins. The editing commands go to the focused widget when it has the
// matching slot (undo, redo, cut, copy, paste, selectAll); find asks the window's `Searchable`
// controller to focus its search field; close closes the window.
//
// Main thread only.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace kivomar {

// A window controller with a search field; the find command focuses it.
class Searchable {
 public:
  virtual ~Searchable() = default;
  virtual void focusSearch() = 0;
};

struct MenuCommand {
  QString menu;   // "" for the application's own menu, "編輯", "視窗"
  QString title;  // "結束 Kivomar", "還原", …
  QKeySequence key;
  // Runs the command in `window` (the window the key went to) with `focus` (its focused widget,
  // or null).
  std::function<void(QWidget* window, QWidget* focus)> run;
};

class MainMenu : public QObject {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> quit;
    // The controller of a window, when it has a search field.
    std::function<Searchable*(QWidget* window)> searchableFor;
  };

  explicit MainMenu(Actions actions, QObject* parent = nullptr);

  // The commands in menu order.
  const QList<MenuCommand>& commands() const { return commands_; }
  // The command bound to a key press, or null.
  const MenuCommand* commandFor(const QKeySequence& key) const;

  // Watches every window of the application from now on.
  void install();

  // The find command: the window's controller focuses its search field; nothing when it has none.
  void findCommand(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Actions actions_;
  QList<MenuCommand> commands_;
};

}  // namespace kivomar
