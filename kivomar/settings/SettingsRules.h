// The pure rules of the settings window: the order of its pages, the themes it offers, and how
// the settings object of the engine becomes the values of the window's controls and back.
//
// `SettingsForm` is what the controls hold, as plain values: `formFromSettings` fills it from a
// "get_settings" object (a missing key or one of another type takes the control's default), and
// `settingsFromForm` writes it into a copy of that object for "set_settings", so the keys the
// window does not edit (the popup's frame, zooms and side column) go back unchanged. No widget
// here; any thread.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivomar::settings {

// The page titles in the order of the navigation column.
const QStringList& settingsPageOrder();

// Where a card titled `title` goes: its position in `settingsPageOrder`, or 99 for other titles.
int pageOrderPosition(const QString& title);

// The positions of `titles` sorted stably by `pageOrderPosition`.
QList<int> sortedCardOrder(const QStringList& titles);

// The themes of the theme pop-up and the welcome swatches, in their order, with their labels:
// dark 深色, light 淺色, sepia 護眼, ocean 深海, forest 森林, sakura 櫻花.
struct SettingsTheme {
  QString name;
  QString label;
};
const QList<SettingsTheme>& settingsThemes();
// The index of the theme named `name`, or -1.
int settingsThemeIndex(const QString& name);

// The defaults the size fields fall back to.
inline constexpr int kDefaultPopupWidth = 420;
inline constexpr int kDefaultPopupMaxHeight = 520;

struct SettingsForm {
  QString triggerKey = QStringLiteral("Shift");
  QString searchHotkey;
  QString toggleHotkey;
  bool popupWindowed = false;
  bool showWelcome = true;
  bool tapTogglesPopup = true;
  bool holdScan = true;
  bool englishLookup = true;
  QString excludedText;  // one application per line
  int themeIndex = 0;    // into settingsThemes(); -1 when nothing is selected
  QString popupWidth = QString::number(kDefaultPopupWidth);
  QString popupMaxHeight = QString::number(kDefaultPopupMaxHeight);
  bool autostart = false;
  bool autoUpdateCheck = true;
  QString updateUrl;
  bool recordHistory = true;
  bool mcpRead = false;
  bool mcpWrite = false;
  // Whether the user has chosen a theme (the welcome section is hidden then).
  bool themeChosen = true;

  bool operator==(const SettingsForm&) const = default;
};

SettingsForm formFromSettings(const QJsonObject& settings);

// What the controls show when the settings were stored elsewhere (the guide, the wizard) while the
// window was open: each value the user has not changed (`shown` still equals `before`, the form of
// the settings the window last read) becomes the stored one (`stored`); the user's own changes
// stay.
SettingsForm followStoredForm(const SettingsForm& before, const SettingsForm& stored, const SettingsForm& shown);

// `base` with every key the window edits written from `form`; "themeChosen" is always true and
// "mcpWrite" is true only together with "mcpRead".
QJsonObject settingsFromForm(const QJsonObject& base, const SettingsForm& form);

// The "excludedApps" list of the text: one entry per line, spaces and tabs cut off both ends,
// lower-cased, empty lines dropped, duplicates kept.
QStringList excludedAppsFromText(const QString& text);

// The integer value of a size field (0 when it is not a number; very large values stop at the
// largest unsigned 32-bit value), or `fallback` when that is below 1.
qint64 sizeFieldValue(const QString& text, int fallback);

// The theme name a settings object names: its "theme" text, else "ocean".
QString storedThemeName(const QJsonObject& settings);

}  // namespace kivomar::settings
