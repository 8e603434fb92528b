// What the word-map pane needs from outside its folder, as hooks the application fills in at launch:
//
//   * `IdeaHost`: the words window that hosts the pane. Its tab switch puts the pane's root into
//     the window, it themes the window's frame, and it is the window the pane brings forward,
//     focuses and closes. With no host set, the pane makes a plain window of its own and shows its
//     root there (tests, pictures, and the snapshot mode before the words window exists).
//   * `IdeaSpeech`: the application's speech (shell/Speech.h). Unset hooks speak nothing.
//
// Main thread only.
#pragma once

#include <QString>

#include <functional>

#include "toolkit/Theme.h"

class QWidget;

namespace kivomar::words {

struct IdeaHost {
  // Selects the words window's map tab, which hosts the pane's root (creating the window on first
  // use).
  std::function<void()> selectMapTab;
  // Themes the words window's own frame, bar and tabs.
  std::function<void(const Theme& theme)> applyWindowTheme;
  // The words window, or null when it does not exist.
  std::function<QWidget*()> window;
  // Opens the history pane (the back button with no earlier centre).
  std::function<void()> showHistory;
};

struct IdeaSpeech {
  // Stops whatever is spoken or played, at once.
  std::function<void()> stop;
  // Plays the engine's recording of an English word, or speaks it with the English voice.
  std::function<void(const QString& word)> speakEnglishWord;
  // Stops, then speaks the text with the Japanese voice; nothing without one.
  std::function<void(const QString& text)> speakJapanese;
  // Speaks the text with the voice of its language; the same text again while spoken stops it.
  std::function<void(const QString& text)> speak;
};

// The hooks in force; the application sets them before the pane is first shown.
IdeaHost& ideaHost();
IdeaSpeech& ideaSpeech();

}  // namespace kivomar::words
