// What the end-to-end tests' windows share with their drivers: the targets printed as one line of
// JSON on standard output once the window is on the screen, and the end of the window when the
// driver closes its standard input.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

namespace e2e_window {

// Writes {"targets": [...]} as one line and flushes it.
inline void printTargets(const QJsonArray& targets) {
  const QByteArray out = QJsonDocument(QJsonObject{{"targets", targets}}).toJson(QJsonDocument::Compact) + "\n";
  std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
  std::fflush(stdout);
}

// Quits `app` once the driver closes standard input; keep the notifier for the window's life.
inline std::unique_ptr<QSocketNotifier> quitWhenInputCloses(QCoreApplication& app) {
  auto notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&app] {
    char buf[256];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  return notifier;
}

}  // namespace e2e_window
