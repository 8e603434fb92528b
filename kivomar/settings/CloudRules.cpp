/*
 * Turns fields of the cloud status into the short texts that the account section draws and screens
 * typed input before it is sent, working from its arguments alone, so that the section can call it
 * afresh for each status.
 */
#include "settings/CloudRules.h"

#include <QDateTime>

#include "toolkit/Chars.h"

namespace kivomar::settings {
namespace {

QString localTime(double unixSeconds, const QString& format) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(unixSeconds)).toLocalTime().toString(format);
}

// Only a JSON true counts: a missing key, the number 1 or the text "true" gives false.
bool flag(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isBool() && v.toBool();
}

}  // namespace

QString syncLineText(const QJsonObject& status) {
  if (flag(status, "syncing")) return QStringLiteral("同步中…");
  const QJsonValue error = status.value(QLatin1String("lastError"));
  if (error.isString()) return error.toString();
  const bool pending = flag(status, "pending");
  const QJsonValue last = status.value(QLatin1String("lastSyncAt"));
  if (last.isDouble()) {
    QString line = QStringLiteral("上次同步 ") + localTime(last.toDouble(), QStringLiteral("HH:mm"));
    if (pending) line += QStringLiteral(",有變更待上傳");
    return line;
  }
  if (pending) return QStringLiteral("有變更待上傳");
  return {};
}

QString deviceId(const QJsonObject& device) { return device.value(QLatin1String("id")).toString(); }

QString deviceRowText(const QJsonObject& device, const QString& thisDevice) {
  const QString name = device.value(QLatin1String("name")).toString();
  QString text = name.isEmpty() ? device.value(QLatin1String("platform")).toString() : name;
  const QJsonValue id = device.value(QLatin1String("id"));
  // Without the isString test, a device lacking an id would read as an empty text and match an
  // empty `thisDevice`.
  if (id.isString() && id.toString() == thisDevice) text += QStringLiteral("(這台)");
  const QJsonValue seen = device.value(QLatin1String("lastSeen"));
  // A time of 0 or below adds no date, so the row then ends after the name.
  if (seen.isDouble() && seen.toDouble() > 0) {
    text += QStringLiteral(" · ") + localTime(seen.toDouble(), QStringLiteral("yyyy/M/d"));
  }
  return text;
}

bool plausibleEmail(const QString& trimmed) { return trimmed.contains(QLatin1Char('@')); }

bool plausibleCode(const QString& trimmed) { return scalarCount(trimmed) == 6; }

}  // namespace kivomar::settings
