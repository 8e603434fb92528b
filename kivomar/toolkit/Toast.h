// The toast: a short notice in a small dark window centred on the screen under the pointer, gone
// by itself after 1.1 seconds and a 0.2-second fade. The newest toast wins: showing one ends the
// one on screen at once. It never takes focus or clicks. Main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "toolkit/Timers.h"

class QLabel;
class QPropertyAnimation;

namespace kivomar {

class ToastWindow : public QWidget {
  Q_OBJECT
 public:
  ToastWindow(const QString& text, int serial);
  QString text() const;
  int serial() const { return serial_; }
  // The fade has begun (1.1 seconds after showing).
  bool fading() const { return fading_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fade();

  int serial_;
  bool fading_ = false;
  QLabel* label_;
  QPropertyAnimation* animation_ = nullptr;
  OneShotTimer timer_;
};

// Shows `text` as the toast.
void showToast(const QString& text);
// The toast on screen, or null.
ToastWindow* currentToast();

}  // namespace kivomar
