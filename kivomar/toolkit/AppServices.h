// What the windows ask of the application: speech and opening the other windows. The window areas
// (popup, words, settings, onboarding) know nothing of each other nor of the application, which
// links them all, so they call these hooks; the application fills them in at launch (speech from
// the services' `Speech`, windows from their shared controllers) and tests fill them with
// recorders. An empty hook does nothing. Main thread only.
#pragma once

#include <QString>

#include <functional>

namespace kivomar {

struct AppServices {
  // Speech: the text in the voice of its language, toggling off when the same text is speaking.
  std::function<void(const QString& text)> speak;
  // The recorded pronunciation of an English word, or the English voice when there is none.
  std::function<void(const QString& word)> speakEnglishWord;
  // The text with the Japanese voice.
  std::function<void(const QString& text)> speakJapanese;
  // Stops whatever is being spoken.
  std::function<void()> stopSpeech;

  // Windows.
  std::function<void()> openSettings;
  std::function<void()> openSearch;  // the popup in search mode
  std::function<void()> openHistory;  // the words window on its history tab
  std::function<void(const QString& id, const QString& language)> openWordMap;
  std::function<void()> openWelcome;
  std::function<void()> openWizard;

  // After the settings were stored (settings window, usage guide, setup wizard): the popup re-reads
  // its settings and theme, the words window's history pane and word-map pane their theme.
  std::function<void()> applyPopupSettings;
  std::function<void()> applyHistoryTheme;
  std::function<void()> applyIdeaTheme;
  // After the usage guide or the setup wizard stored the settings: a settings window already made
  // shows the stored values (in the controls the user has not changed) and the stored theme.
  std::function<void()> applySettingsWindow;
  // After the settings window stored the settings: an open usage guide or setup wizard follows
  // the stored keys and theme.
  std::function<void()> applyOnboardingTheme;
};

// Runs a hook when it is set.
inline void runService(const std::function<void()>& hook) {
  if (hook) hook();
}

// The process's one set of hooks.
AppServices& appServices();

}  // namespace kivomar
