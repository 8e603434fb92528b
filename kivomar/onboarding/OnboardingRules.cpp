/*
 * Turns loosely typed settings JSON into the plain values the guide and the wizard work with, and
 * supplies the fixed choices, texts, colours and sizes they show. The readers go through three
 * typed getters that fall back whenever a key is missing or has another type. The wizard's values
 * then meet the choice tables in stepHeaderText, which names the current choice of a step by
 * looking it up there. Apart from the tables, built once on first use, nothing is kept between
 * calls.
 */
#include "onboarding/OnboardingRules.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "toolkit/FailureReason.h"
#include "services/HotkeyText.h"
#include "toolkit/Contrast.h"
#include "toolkit/Theme.h"

namespace kivomar::onboarding {

QString saveFailureText(const HotkeyFailure& failure) {
  // Only the engine's own error is worded around the settings file; the other alternatives go to
  // failureText.
  if (const auto* engine = std::get_if<CallError>(&failure)) return failureReason(engine->message, QStringLiteral("設定檔"));
  return failureText(failure);
}

QColor tipFill(const Theme& theme) { return withAlpha(theme.accent, 0.12); }
// The fill is translucent, so contrast is judged against the opaque colour it makes over bg2, the
// tip's backdrop; the badge does the same over bg.
QColor tipText(const Theme& theme) { return readableOn(theme.fgDim, {compositeOver(tipFill(theme), theme.bg2)}); }
QColor badgeFill(const Theme& theme) { return withAlpha(theme.freqFg, 0.14); }
QColor badgeText(const Theme& theme) { return readableOn(theme.freqFg, {compositeOver(badgeFill(theme), theme.bg)}); }


QString settingText(const QJsonObject& settings, const QString& key, const QString& fallback) {
  const QJsonValue v = settings.value(key);
  // An empty string counts as a value and is kept: for searchHotkey it means no hotkey, so it must
  // not turn into the fallback.
  return v.isString() ? v.toString() : fallback;
}

bool settingBool(const QJsonObject& settings, const QString& key, bool fallback) {
  const QJsonValue v = settings.value(key);
  return v.isBool() ? v.toBool() : fallback;
}

qint64 settingInt(const QJsonObject& settings, const QString& key, qint64 fallback) {
  const QJsonValue v = settings.value(key);
  if (!v.isDouble()) return fallback;
  // Fractions drop toward zero, so 420.9 reads as 420.
  const double d = std::trunc(v.toDouble());
  // Out of range (no settings value comes near it): the nearest representable value.
  constexpr double kMax = 9.0e18;
  // The clamp must come before the cast: converting a double outside the qint64 range is undefined
  // behaviour.
  return static_cast<qint64>(std::clamp(d, -kMax, kMax));
}

GuideInfo readGuideInfo(const QJsonObject& info) {
  GuideInfo g;
  // Each field's initial value doubles as its fallback, so a partial or empty object leaves the
  // defaults in place.
  g.theme = settingText(info, QStringLiteral("theme"), g.theme);
  g.version = settingText(info, QStringLiteral("version"), g.version);
  g.trigger = settingText(info, QStringLiteral("trigger"), g.trigger);
  g.holdScan = settingBool(info, QStringLiteral("holdScan"), g.holdScan);
  g.hotkey = settingText(info, QStringLiteral("hotkey"), g.hotkey);
  g.toggleHotkey = settingText(info, QStringLiteral("toggleHotkey"), g.toggleHotkey);
  g.showWelcome = settingBool(info, QStringLiteral("showWelcome"), g.showWelcome);
  return g;
}

WizardValues readWizardValues(const QJsonObject& s) {
  WizardValues v;
  v.theme = settingText(s, QStringLiteral("theme"), v.theme);
  v.triggerKey = settingText(s, QStringLiteral("triggerKey"), v.triggerKey);
  v.holdScan = settingBool(s, QStringLiteral("holdScan"), v.holdScan);
  v.searchHotkey = settingText(s, QStringLiteral("searchHotkey"), v.searchHotkey);
  v.englishLookup = settingBool(s, QStringLiteral("englishLookup"), v.englishLookup);
  v.popupWidth = settingInt(s, QStringLiteral("popupWidth"), v.popupWidth);
  v.popupMaxHeight = settingInt(s, QStringLiteral("popupMaxHeight"), v.popupMaxHeight);
  v.autostart = settingBool(s, QStringLiteral("autostart"), v.autostart);
  v.recordHistory = settingBool(s, QStringLiteral("recordHistory"), v.recordHistory);
  v.autoUpdateCheck = settingBool(s, QStringLiteral("autoUpdateCheck"), v.autoUpdateCheck);
  return v;
}

const QList<ThemeTileChoice>& wizardThemes() {
  static const QList<ThemeTileChoice> themes = [] {
    QList<ThemeTileChoice> out;
    for (const char* name : {"ocean", "dark", "forest", "light", "sepia", "sakura"}) {
      const QString n = QString::fromLatin1(name);
      QString label;
      for (const ThemeChoice& c : themeChoices()) {
        // A name that themeChoices() lacks still gets its tile, with an empty label.
        if (c.name == n) label = c.label;
      }
      out.push_back({n, label});
    }
    return out;
  }();
  return themes;
}

const QList<KeyChoice>& triggerChoices() {
  static const QList<KeyChoice> choices{
      {QStringLiteral("Shift"), QStringLiteral("最順手,打字時不會誤觸")},
      {QStringLiteral("Ctrl"), QStringLiteral("習慣用 Control 的人")},
      {QStringLiteral("Alt"), QStringLiteral("左手拇指就按得到")},
      {QStringLiteral("F8"), QStringLiteral("單獨一顆功能鍵,完全不跟打字衝突")},
  };
  return choices;
}

const QList<KeyChoice>& searchHotkeyChoices() {
  // The last row's empty key is the choice of no hotkey, which stepHeaderText shows as "不使用".
  static const QList<KeyChoice> choices{
      {QStringLiteral("Ctrl+Alt+J"), QStringLiteral("預設")},
      {QStringLiteral("Ctrl+Shift+K"), QString()},
      {QStringLiteral("Alt+Q"), QString()},
      {QString(), QStringLiteral("只用滑鼠查字")},
  };
  return choices;
}

const QList<SizePreset>& sizePresets() {
  static const QList<SizePreset> presets{
      {QStringLiteral("精簡"), QStringLiteral("小螢幕、筆電"), 360, 420},
      {QStringLiteral("標準"), QStringLiteral("預設"), 420, 520},
      {QStringLiteral("寬大"), QStringLiteral("例句多、想少捲動"), 540, 680},
  };
  return presets;
}

const QList<QString>& stepTitles() {
  // The order must match the case numbers in stepHeaderText, which count from 0.
  static const QList<QString> titles{
      QStringLiteral("配色"),       QStringLiteral("查字按鍵"),     QStringLiteral("查詢框快捷鍵"),
      QStringLiteral("查哪些語言"), QStringLiteral("彈出視窗大小"), QStringLiteral("使用習慣"),
  };
  return titles;
}

QString stepHeaderText(int step, const WizardValues& v) {
  switch (step) {
    case 0:
      for (const ThemeTileChoice& t : wizardThemes()) {
        if (t.name == v.theme) return t.label;
      }
      return QString();
    case 1:
      return shortcutLabel(v.triggerKey);
    case 2:
      return v.searchHotkey.isEmpty() ? QStringLiteral("不使用") : shortcutLabel(v.searchHotkey);
    case 3:
      return v.englishLookup ? QStringLiteral("日文＋英文") : QStringLiteral("只查日文");
    case 4:
      for (const SizePreset& p : sizePresets()) {
        // Both sizes must match exactly: 420 by 520 gives "標準", while 420 by 600 counts as custom.
        if (p.width == v.popupWidth && p.height == v.popupMaxHeight) return p.title;
      }
      return QStringLiteral("自訂");
    // The last step, "使用習慣", holds several switches and has no single choice to name.
    default:
      return QString();
  }
}

int stepFromArgument(const QString& arg, int count) {
  bool ok = false;
  const qlonglong n = arg.trimmed().toLongLong(&ok);
  // The count check also protects the clamp, whose upper bound would otherwise fall below 0. With
  // 6 steps, "9" gives 5, "-2" gives 0 and "abc" gives 0.
  if (!ok || count <= 0) return 0;
  return static_cast<int>(std::clamp<qlonglong>(n, 0, count - 1));
}

qreal tileWidth(int columns) {
  const int c = std::max(1, columns);
  // There is one gap fewer than there are columns: three columns share what two gaps leave of the
  // grid width.
  return (kTileGridWidth - (c * kTileSpacing - kTileSpacing)) / c;
}

int tileRowHeight(const QList<qreal>& noteHeights) {
  int height = 0;
  for (qreal note : noteHeights) {
    // A negative height marks a tile without a note. Heights of -1 and 16.2 give 38 and 17 + 40 =
    // 57, so the row is 57 high; an empty list gives 0.
    height = std::max(height, note < 0 ? 38 : static_cast<int>(std::ceil(note)) + 40);
  }
  return height;
}

QSize samplePopupSize(const QJsonObject& settings) {
  auto number = [&](const char* key, double fallback) {
    const QJsonValue v = settings.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
  };
  // std::lround rounds halves away from zero.
  const auto width = std::lround(number("popupWidth", 420) * 0.62);
  // The defaults of 420 and 520 give 260.4 and 218.4, hence a sample of 260 by 218.
  const auto height = std::lround(number("popupMaxHeight", 520) * 0.42);
  return QSize(static_cast<int>(std::clamp<long>(width, 0, 1 << 20)),
               static_cast<int>(std::clamp<long>(height, 0, 1 << 20)));
}

}  // namespace kivomar::onboarding
