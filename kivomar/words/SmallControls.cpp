#include "words/SmallControls.h"

#include <QMouseEvent>

namespace kivomar::words {

ClosureButton::ClosureButton(QWidget* parent) : QPushButton(parent) {
  connect(this, &QPushButton::clicked, this, &ClosureButton::fire);
}

ClosureButton* ClosureButton::make(const QString& title, std::function<void()> run, QWidget* parent) {
  auto* button = new ClosureButton(parent);
  button->setText(title);
  button->run = std::move(run);
  return button;
}

void ClosureButton::fire() {
  if (run) run();
}

ClosureMenuItem::ClosureMenuItem(const QString& title, QObject* parent) : QAction(title, parent) {
  connect(this, &QAction::triggered, this, &ClosureMenuItem::fire);
}

void ClosureMenuItem::fire() {
  if (run) run();
}

PanelSplitter::PanelSplitter(QWidget* parent) : QWidget(parent) {
  setToolTip(QStringLiteral("拖曳調整左右兩邊的大小；按兩下還原"));
  setCursor(Qt::SplitHCursor);
  setFixedWidth(8);
}

void PanelSplitter::mousePressEvent(QMouseEvent* event) {
  dragged_ = false;
  event->accept();
}

void PanelSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !parentWidget()) return;
  dragged_ = true;
  if (onDrag) onDrag(mapToParent(event->position()).x());
}

void PanelSplitter::mouseReleaseEvent(QMouseEvent*) {
  // A click that moved nothing stores nothing.
  if (dragged_ && onEnd) onEnd();
  dragged_ = false;
}

void PanelSplitter::mouseDoubleClickEvent(QMouseEvent*) {
  if (onReset) onReset();
}

}  // namespace kivomar::words
