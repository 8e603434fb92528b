#include "app/MainMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

namespace kivomar {
namespace {

// An editing command: the slot of that name on the focused widget (QLineEdit, QTextEdit and their
// kin have them); nothing when it has none.
std::function<void(QWidget*, QWidget*)> toFocus(const char* slot) {
  return [slot](QWidget*, QWidget* focus) {
    if (!focus) return;
    const QMetaObject* meta = focus->metaObject();
    const QByteArray signature = QByteArray(slot) + "()";
    if (meta->indexOfMethod(signature.constData()) >= 0) QMetaObject::invokeMethod(focus, slot);
  };
}

}  // namespace

MainMenu::MainMenu(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {
  const QString edit = QStringLiteral("編輯");
  commands_ = {
      {QString(), QStringLiteral("結束 Kivomar"), QKeySequence(Qt::CTRL | Qt::Key_Q),
       [this](QWidget*, QWidget*) {
         if (actions_.quit) actions_.quit();
       }},
      {edit, QStringLiteral("還原"), QKeySequence(Qt::CTRL | Qt::Key_Z), toFocus("undo")},
      {edit, QStringLiteral("重做"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), toFocus("redo")},
      {edit, QStringLiteral("剪下"), QKeySequence(Qt::CTRL | Qt::Key_X), toFocus("cut")},
      {edit, QStringLiteral("拷貝"), QKeySequence(Qt::CTRL | Qt::Key_C), toFocus("copy")},
      {edit, QStringLiteral("貼上"), QKeySequence(Qt::CTRL | Qt::Key_V), toFocus("paste")},
      {edit, QStringLiteral("全選"), QKeySequence(Qt::CTRL | Qt::Key_A), toFocus("selectAll")},
      {edit, QStringLiteral("尋找"), QKeySequence(Qt::CTRL | Qt::Key_F),
       [this](QWidget* window, QWidget*) { findCommand(window); }},
      {QStringLiteral("視窗"), QStringLiteral("關閉"), QKeySequence(Qt::CTRL | Qt::Key_W),
       [](QWidget* window, QWidget*) {
         if (window) window->close();
       }},
  };
}

const MenuCommand* MainMenu::commandFor(const QKeySequence& key) const {
  for (const MenuCommand& c : commands_) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

void MainMenu::install() { qApp->installEventFilter(this); }

void MainMenu::findCommand(QWidget* window) {
  if (!window || !actions_.searchableFor) return;
  if (Searchable* s = actions_.searchableFor(window)) s->focusSearch();
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
  // A key press reaches the window itself only when no widget inside took it (or the window has
  // the focus itself).
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  const Qt::KeyboardModifiers mods =
      key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  const MenuCommand* command = commandFor(QKeySequence(key->key() | mods));
  if (!command) return false;
  command->run(window, QApplication::focusWidget());
  return true;
}

}  // namespace kivomar
