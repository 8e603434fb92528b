// The front end's user defaults: small per-user values that are no part of the settings record
// (window zooms, for example), kept by QSettings in $XDG_CONFIG_HOME/app.kivomar.desktop.ini.
// Tests point them at a file of their own with `setUserDefaultsFile`. Main thread only.
#pragma once

#include <QSettings>
#include <QString>

namespace kivomar {

// The store; the same object until the file is redirected.
QSettings& userDefaults();
// Redirects the store to an INI file at `path` (the empty text: back to the user's file).
void setUserDefaultsFile(const QString& path);

}  // namespace kivomar
