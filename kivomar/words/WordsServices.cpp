#include "words/WordsServices.h"

#include <QDir>
#include <QFileDialog>

namespace kivomar::words {

namespace {

std::optional<QString> fileDialog(QWidget* parent, const QString& title, const QString& proposedName) {
  const QString path = QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(proposedName),
                                                    QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace

WordsServices& wordsServices() {
  static WordsServices services{.savePanel = fileDialog};
  return services;
}

}  // namespace kivomar::words
