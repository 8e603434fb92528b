// What the words window needs of the rest of the application that is not built here: speech and
// the save panel. The launch fills the speech hooks with the shell's speech; hooks left empty do
// nothing. Tests fill the save panel so that no dialog blocks them. Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kivomar::words {

struct WordsServices {
  // Silences whatever plays.
  std::function<void()> stopSpeech;
  // Speaks with the Japanese voice when the text holds Japanese, else with the English voice.
  std::function<void(const QString& text)> speak;
  // Plays the recorded pronunciation of an English word, or speaks it.
  std::function<void(const QString& word)> speakEnglishWord;
  // Stops speech, then speaks with the Japanese voice when there is one.
  std::function<void(const QString& text)> speakJapanese;
  // The save panel: the path the user chose for a file proposed as `proposedName`, or none when
  // the panel was cancelled. The default is the platform's file dialog.
  std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& proposedName)> savePanel;
};

WordsServices& wordsServices();

}  // namespace kivomar::words
