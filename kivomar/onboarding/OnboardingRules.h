// The pure rules of the usage guide and the setup wizard: how they read the engine's replies (every
// value has a default for a missing or mistyped key), the wizard's tables of choices, the short
// text each step shows in its card header, the tile grid's metrics and the sample popup's size.
// Nothing here knows a widget, so the rules are tested with tables.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

#include "services/Hotkey.h"
#include "toolkit/Theme.h"

namespace kivomar::onboarding {

// What the wizard and the guide show when the settings could not be saved: the hot keys' own
// message, or the engine's failure in words the user can act on ("無法寫入設定檔（磁碟已滿，請先清出
// 一些空間）"; the engine's text is in the log).
QString saveFailureText(const HotkeyFailure& failure);

// The tinted boxes of the guide and the wizard and the text on them: the wizard's tip (the accent,
// faint over the card) and the guide's running badge (the frequency green, faint over the page).
// Their text is moved until it reads on the tint (Contrast.h); the tip's keycap keeps the theme's
// text on its own faint box.
QColor tipFill(const Theme& theme);
QColor tipText(const Theme& theme);
QColor badgeFill(const Theme& theme);
QColor badgeText(const Theme& theme);

// What the guide reads of "welcome_info"; a failed call is read as the empty object.
struct GuideInfo {
  QString theme = QStringLiteral("ocean");
  QString version;
  QString trigger = QStringLiteral("Shift");
  bool holdScan = true;
  QString hotkey;
  QString toggleHotkey;
  bool showWelcome = true;
};
GuideInfo readGuideInfo(const QJsonObject& info);

// A settings value of the wanted type, or `fallback` when the key is missing or of another type.
// Integers are read through the number's integer value (the fraction cut off).
QString settingText(const QJsonObject& settings, const QString& key, const QString& fallback);
bool settingBool(const QJsonObject& settings, const QString& key, bool fallback);
qint64 settingInt(const QJsonObject& settings, const QString& key, qint64 fallback);

// The values the wizard shows, read from its copy of the settings.
struct WizardValues {
  QString theme = QStringLiteral("ocean");
  QString triggerKey = QStringLiteral("Shift");
  bool holdScan = true;
  QString searchHotkey;
  bool englishLookup = true;
  qint64 popupWidth = 420;
  qint64 popupMaxHeight = 520;
  bool autostart = false;
  bool recordHistory = true;
  bool autoUpdateCheck = true;
};
WizardValues readWizardValues(const QJsonObject& settings);

// Theme tiles, in the wizard's order, with the labels of the theme pickers.
struct ThemeTileChoice {
  QString name;
  QString label;
};
const QList<ThemeTileChoice>& wizardThemes();

// A key offered as a tile: the key text ("" for none) and its note.
struct KeyChoice {
  QString key;
  QString note;
};
const QList<KeyChoice>& triggerChoices();
const QList<KeyChoice>& searchHotkeyChoices();

struct SizePreset {
  QString title;
  QString note;
  int width;
  int height;
};
const QList<SizePreset>& sizePresets();

// The step titles, in order; their count is the wizard's number of steps.
const QList<QString>& stepTitles();
// The current choice of step `step` as the short text of its card header.
QString stepHeaderText(int step, const WizardValues& values);

// The wizard's step for the snapshot argument: a whole number brought into 0 … count − 1; 0 when
// the argument is not a whole number.
int stepFromArgument(const QString& arg, int count);

// The tile grid: every tile of `columns` columns is this wide (181 for two, 118 for three).
inline constexpr qreal kTileGridWidth = 370;
inline constexpr qreal kTileSpacing = 8;
qreal tileWidth(int columns);
// A row's height: 38 without a note, else the note's height (rounded up) + 40, the tallest tile
// of the row winning. `noteHeights` holds the measured note height of each tile of the row, or a
// negative value for a tile without a note.
int tileRowHeight(const QList<qreal>& noteHeights);

// The sample popup's size in the preview: popupWidth × 0.62 by popupMaxHeight × 0.42, rounded
// (halves away from zero); a missing or non-numeric value counts as 420 and 520.
QSize samplePopupSize(const QJsonObject& settings);

}  // namespace kivomar::onboarding
