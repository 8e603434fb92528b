// Qt's own texts in Traditional Chinese: the buttons and labels of Qt's dialogs (the file dialogs of
// 匯入字典 and of the CSV export where the desktop has no native one, message boxes, the context
// menus of text fields) come from Qt's translations of qtbase, which Debian ships in
// qt6-translations-l10n (/usr/share/qt6/translations). Main thread only.
#pragma once

class QCoreApplication;

namespace kivomar {

// Loads Qt's Traditional Chinese (Taiwan) translation of qtbase into `app`, the file dialog's type
// names ("資料夾") included; false when the translation is not installed, and then Qt's texts stay
// English.
bool installQtTranslations(QCoreApplication& app);

}  // namespace kivomar
