// What the settings window needs from outside itself, behind seams so that tests never block and
// the window builds before the windows it reaches exist.
//
// `SettingsDialogs`: the modal questions (open panel for a dictionary archive, confirmations) and
// opening links and files with the desktop's default application. The application uses the
// system's dialogs and QDesktopServices; tests install their own answers.
//
// The other windows the settings window reaches (the popup, the words window's panes, the setup
// wizard) are the application's hooks of toolkit/AppServices.h.
//
// `resourcesFolder`: the shipped resources (share/kivomar beside the program's bin/ folder).
//
// Main thread only.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace kivomar::settings {

struct Confirmation {
  QString message;
  QString informative;          // may be empty
  QString confirmTitle;         // the first button
  QString cancelTitle = QStringLiteral("取消");
  bool destructive = false;     // the first button is a destructive action
};

class SettingsDialogs {
 public:
  virtual ~SettingsDialogs() = default;
  // A single zip archive chosen in an open panel titled `title`; none when the user cancels.
  virtual std::optional<QString> chooseZipArchive(QWidget* parent, const QString& title) = 0;
  // Whether the user pressed the first button.
  virtual bool confirm(QWidget* parent, const Confirmation& question) = 0;
  // Opens a web address or a file with the desktop's default application.
  virtual void openUrl(const QUrl& url) = 0;
};

// The dialogs every settings window uses from now on; null restores the system's.
void setSettingsDialogs(SettingsDialogs* dialogs);
SettingsDialogs& settingsDialogs();

// The resources folder: `<dir of the executable>/../share/kivomar`, or the folder set for tests.
QString resourcesFolder();
void setResourcesFolder(const QString& folder);  // the empty text: back to the default

}  // namespace kivomar::settings
