#include "settings/SettingsRules.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace kivomar::settings {
namespace {

// Spaces and tabs off both ends (not other white space: a line break inside stays).
QString trimSpacesTabs(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QString textOr(const QJsonObject& o, const char* key, const QString& fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : fallback;
}

bool boolOr(const QJsonObject& o, const char* key, bool fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isBool() ? v.toBool() : fallback;
}

// An integer-valued number as the field shows it.
QString integerOr(const QJsonObject& o, const char* key, int fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isDouble()) return QString::number(fallback);
  return QString::number(static_cast<qint64>(v.toDouble()));
}

}  // namespace

const QStringList& settingsPageOrder() {
  static const QStringList order{
      QStringLiteral("帳號與同步"), QStringLiteral("查字方式"),   QStringLiteral("外觀"),
      QStringLiteral("查詢歷史"),   QStringLiteral("字典"),       QStringLiteral("AI 連接"),
      QStringLiteral("系統與更新"), QStringLiteral("關於與資料來源"),
  };
  return order;
}

int pageOrderPosition(const QString& title) {
  const qsizetype at = settingsPageOrder().indexOf(title);
  return at < 0 ? 99 : static_cast<int>(at);
}

QList<int> sortedCardOrder(const QStringList& titles) {
  QList<int> order;
  for (int i = 0; i < titles.size(); ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return pageOrderPosition(titles[a]) < pageOrderPosition(titles[b]); });
  return order;
}

const QList<SettingsTheme>& settingsThemes() {
  static const QList<SettingsTheme> themes{
      {QStringLiteral("dark"), QStringLiteral("深色")},  {QStringLiteral("light"), QStringLiteral("淺色")},
      {QStringLiteral("sepia"), QStringLiteral("護眼")}, {QStringLiteral("ocean"), QStringLiteral("深海")},
      {QStringLiteral("forest"), QStringLiteral("森林")}, {QStringLiteral("sakura"), QStringLiteral("櫻花")},
  };
  return themes;
}

int settingsThemeIndex(const QString& name) {
  const auto& themes = settingsThemes();
  for (int i = 0; i < themes.size(); ++i) {
    if (themes[i].name == name) return i;
  }
  return -1;
}

SettingsForm formFromSettings(const QJsonObject& s) {
  SettingsForm f;
  f.triggerKey = textOr(s, "triggerKey", QStringLiteral("Shift"));
  f.searchHotkey = textOr(s, "searchHotkey", QString());
  f.toggleHotkey = textOr(s, "toggleHotkey", QString());
  f.popupWindowed = boolOr(s, "popupWindowed", false);
  f.showWelcome = boolOr(s, "showWelcome", true);
  f.tapTogglesPopup = boolOr(s, "tapTogglesPopup", true);
  f.holdScan = boolOr(s, "holdScan", true);
  f.englishLookup = boolOr(s, "englishLookup", true);
  QStringList apps;
  for (const QJsonValue& v : s.value(QLatin1String("excludedApps")).toArray()) {
    if (v.isString()) apps << v.toString();
  }
  f.excludedText = apps.join(QLatin1Char('\n'));
  f.themeIndex = std::max(0, settingsThemeIndex(textOr(s, "theme", QString())));
  f.popupWidth = integerOr(s, "popupWidth", kDefaultPopupWidth);
  f.popupMaxHeight = integerOr(s, "popupMaxHeight", kDefaultPopupMaxHeight);
  f.autostart = boolOr(s, "autostart", false);
  f.autoUpdateCheck = boolOr(s, "autoUpdateCheck", true);
  f.updateUrl = textOr(s, "updateUrl", QString());
  f.recordHistory = boolOr(s, "recordHistory", true);
  f.mcpRead = boolOr(s, "mcpRead", false);
  // Write permission never shows without read permission.
  f.mcpWrite = f.mcpRead && boolOr(s, "mcpWrite", false);
  const QJsonValue chosen = s.value(QLatin1String("themeChosen"));
  f.themeChosen = !(chosen.isBool() && !chosen.toBool());
  return f;
}

SettingsForm followStoredForm(const SettingsForm& before, const SettingsForm& stored, const SettingsForm& shown) {
  SettingsForm f = shown;
  auto follow = [](auto& field, const auto& was, const auto& now) {
    if (field == was) field = now;
  };
  follow(f.triggerKey, before.triggerKey, stored.triggerKey);
  follow(f.searchHotkey, before.searchHotkey, stored.searchHotkey);
  follow(f.toggleHotkey, before.toggleHotkey, stored.toggleHotkey);
  follow(f.popupWindowed, before.popupWindowed, stored.popupWindowed);
  follow(f.showWelcome, before.showWelcome, stored.showWelcome);
  follow(f.tapTogglesPopup, before.tapTogglesPopup, stored.tapTogglesPopup);
  follow(f.holdScan, before.holdScan, stored.holdScan);
  follow(f.englishLookup, before.englishLookup, stored.englishLookup);
  follow(f.excludedText, before.excludedText, stored.excludedText);
  follow(f.themeIndex, before.themeIndex, stored.themeIndex);
  follow(f.popupWidth, before.popupWidth, stored.popupWidth);
  follow(f.popupMaxHeight, before.popupMaxHeight, stored.popupMaxHeight);
  follow(f.autostart, before.autostart, stored.autostart);
  follow(f.autoUpdateCheck, before.autoUpdateCheck, stored.autoUpdateCheck);
  follow(f.updateUrl, before.updateUrl, stored.updateUrl);
  follow(f.recordHistory, before.recordHistory, stored.recordHistory);
  follow(f.mcpRead, before.mcpRead, stored.mcpRead);
  follow(f.mcpWrite, before.mcpWrite, stored.mcpWrite);
  f.themeChosen = stored.themeChosen;
  return f;
}

QJsonObject settingsFromForm(const QJsonObject& base, const SettingsForm& f) {
  QJsonObject s = base;
  s.insert(QStringLiteral("triggerKey"), f.triggerKey);
  s.insert(QStringLiteral("searchHotkey"), f.searchHotkey);
  s.insert(QStringLiteral("toggleHotkey"), f.toggleHotkey);
  s.insert(QStringLiteral("popupWindowed"), f.popupWindowed);
  s.insert(QStringLiteral("showWelcome"), f.showWelcome);
  s.insert(QStringLiteral("tapTogglesPopup"), f.tapTogglesPopup);
  s.insert(QStringLiteral("holdScan"), f.holdScan);
  s.insert(QStringLiteral("englishLookup"), f.englishLookup);
  s.insert(QStringLiteral("excludedApps"), QJsonArray::fromStringList(excludedAppsFromText(f.excludedText)));
  const auto& themes = settingsThemes();
  const int index = f.themeIndex >= 0 && f.themeIndex < themes.size() ? f.themeIndex : 0;
  s.insert(QStringLiteral("theme"), themes[index].name);
  s.insert(QStringLiteral("popupWidth"), sizeFieldValue(f.popupWidth, kDefaultPopupWidth));
  s.insert(QStringLiteral("popupMaxHeight"), sizeFieldValue(f.popupMaxHeight, kDefaultPopupMaxHeight));
  s.insert(QStringLiteral("autostart"), f.autostart);
  s.insert(QStringLiteral("autoUpdateCheck"), f.autoUpdateCheck);
  s.insert(QStringLiteral("updateUrl"), trimSpacesTabs(f.updateUrl));
  s.insert(QStringLiteral("recordHistory"), f.recordHistory);
  s.insert(QStringLiteral("mcpRead"), f.mcpRead);
  s.insert(QStringLiteral("mcpWrite"), f.mcpRead && f.mcpWrite);
  s.insert(QStringLiteral("themeChosen"), true);
  return s;
}

QStringList excludedAppsFromText(const QString& text) {
  QStringList apps;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QString app = trimSpacesTabs(line).toLower();
    if (!app.isEmpty()) apps << app;
  }
  return apps;
}

qint64 sizeFieldValue(const QString& text, int fallback) {
  const QString digits = text.trimmed();
  bool ok = false;
  qint64 value = digits.toLongLong(&ok);
  if (!ok) {
    // A run of digits too long for 64 bits is still a large number, not "no number".
    static const QRegularExpression kDigits(QStringLiteral("^\\+?[0-9]+$"));
    value = kDigits.match(digits).hasMatch() ? std::numeric_limits<qint64>::max() : 0;
  }
  if (value < 1) return fallback;
  return std::min<qint64>(value, std::numeric_limits<quint32>::max());
}

QString storedThemeName(const QJsonObject& settings) {
  return textOr(settings, "theme", QStringLiteral("ocean"));
}

}  // namespace kivomar::settings
