// The texts of the account and sync section, from the engine's cloud status object:
//   {"signedIn", "email", "thisDevice", "syncing", "pending", "lastError", "lastSyncAt",
//    "devices": [{"id", "name", "platform", "lastSeen"}]}
// A key that is missing or of another type counts as absent. Times are Unix seconds shown in the
// local time zone. Pure; any thread.
#pragma once

#include <QJsonObject>
#include <QString>

namespace kivomar::settings {

// The sync line: "同步中…" while syncing; else the last error; else "上次同步 HH:mm" (with
// ",有變更待上傳" when changes wait); else "有變更待上傳"; else empty (the line is hidden).
QString syncLineText(const QJsonObject& status);

// A device row's label: the name (or the platform when the name is empty or absent), "(這台)" for
// this installation, and " · yyyy/M/d" of the last time the device was seen.
QString deviceRowText(const QJsonObject& device, const QString& thisDevice);

// The device's id, or empty.
QString deviceId(const QJsonObject& device);

// Whether an e-mail text (trimmed) may be sent: it contains "@".
bool plausibleEmail(const QString& trimmed);
// Whether a sign-in code (trimmed) has exactly 6 characters (Unicode scalar values).
bool plausibleCode(const QString& trimmed);

}  // namespace kivomar::settings
