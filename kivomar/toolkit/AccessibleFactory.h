// How a widget class gets an accessible interface of its own: `useAccessible<View, Interface>()`
// installs a factory that makes an `Interface` for every widget of class `View` (subclasses too).
// Each such class calls it as a widget of it is made; the factory is installed once per process,
// and Qt asks it only while an assistive tool listens. Main thread only.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>

#include <mutex>

namespace kivomar {

// The factory Qt asks for an accessible interface: `Interface` for every widget of class `View`.
template <class View, class Interface>
QAccessibleInterface* makeAccessible(const QString&, QObject* object) {
  if (auto* view = qobject_cast<View*>(object)) return new Interface(view);
  return nullptr;
}

// Installs that factory, once per process.
template <class View, class Interface>
void useAccessible() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(&makeAccessible<View, Interface>); });
}

}  // namespace kivomar
