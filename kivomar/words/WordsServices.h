// The dialogs of the words window behind a seam: the save panel of the CSV export. Tests fill it
// so that no dialog blocks them. (Speech and the other windows are the application's services,
// toolkit/AppServices.h.) Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kivomar::words {

struct WordsServices {
  // The save panel: the path the user chose for a file proposed as `proposedName`, or none when
  // the panel was cancelled. The default is the platform's file dialog.
  std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& proposedName)> savePanel;
};

WordsServices& wordsServices();

}  // namespace kivomar::words
