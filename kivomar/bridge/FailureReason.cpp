/*
 * Turns an engine error text into a Chinese sentence for the user. The text is searched for known
 * SQLite and C library messages, which gives a cause; the cause, the subject and the kind of
 * access then choose the sentence. A text without a known cause falls through to a chain of
 * fallbacks.
 */
#include "bridge/FailureReason.h"

#include <QChar>
#include <QList>

#include <array>
#include <utility>

namespace kivomar {
namespace {

// The messages of each cause, as SQLite (sqlite3_errstr, sqlite3_errmsg) and the C library
// (strerror) write them; the first cause whose message the text holds wins.
struct CauseTexts {
  FailureCause cause;
  // Unused slots hold nullptr, which the search skips.
  std::array<const char*, 3> texts;
};
// Order decides when a text holds several messages: "unable to open database file: permission
// denied" gives CannotOpen, because that row comes before NoPermission.
constexpr CauseTexts kCauses[] = {
    {FailureCause::ReadOnly, {"readonly database", "read-only file system", nullptr}},
    {FailureCause::DiskFull, {"database or disk is full", "no space left on device", "disk quota exceeded"}},
    {FailureCause::DiskError, {"disk i/o error", "input/output error", nullptr}},
    {FailureCause::Locked, {"database is locked", "database table is locked", "database schema is locked"}},
    {FailureCause::Damaged, {"database disk image is malformed", "malformed database schema", nullptr}},
    {FailureCause::NotADatabase, {"file is not a database", nullptr, nullptr}},
    {FailureCause::CannotOpen, {"unable to open database file", nullptr, nullptr}},
    {FailureCause::NoPermission, {"permission denied", "operation not permitted", nullptr}},
};

// One Han character is enough; kana alone does not count.
bool holdsChinese(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    if (QChar::script(c) == QChar::Script_Han) return true;
  }
  return false;
}

}  // namespace

FailureCause failureCause(const QString& engineText) {
  for (const CauseTexts& entry : kCauses) {
    for (const char* text : entry.texts) {
      if (text && engineText.contains(QLatin1String(text), Qt::CaseInsensitive)) return entry.cause;
    }
  }
  return FailureCause::Unknown;
}

// For example, Access::Write with "No space left on device" matches DiskFull regardless of case
// and gives 無法寫入, the subject, then the note about the full disk.
QString failureReason(const QString& engineText, const QString& subject, Access access, const QString& unknown) {
  const bool writing = access == Access::Write;
  const QString cannot = (writing ? QStringLiteral("無法寫入") : QStringLiteral("無法讀取")) + subject;
  switch (failureCause(engineText)) {
    case FailureCause::ReadOnly:
      return cannot + QStringLiteral("（檔案或磁碟是唯讀的）");
    case FailureCause::DiskFull:
      return cannot + QStringLiteral("（磁碟已滿，請先清出一些空間）");
    case FailureCause::DiskError:
      return cannot + (writing ? QStringLiteral("（磁碟唯讀或已滿）") : QStringLiteral("（磁碟讀取出錯）"));
    case FailureCause::Locked:
      return subject + QStringLiteral("正被另一個程式使用，請稍後再試");
    case FailureCause::Damaged:
      return subject + QStringLiteral("的檔案已損壞");
    case FailureCause::NotADatabase:
      return subject + QStringLiteral("的檔案已損壞，或不是 Kivomar 的檔案");
    case FailureCause::CannotOpen:
      return QStringLiteral("無法開啟") + subject + QStringLiteral("的檔案（檔案不見了，或所在的資料夾不能寫入）");
    case FailureCause::NoPermission:
      return cannot + QStringLiteral("（沒有權限）");
    case FailureCause::Unknown:
      break;
  }
  // Reached only for Unknown. An engine text that already holds Chinese is shown as it stands,
  // ahead of the caller's `unknown` sentence; the generic sentence comes last.
  if (holdsChinese(engineText)) return engineText;
  if (!unknown.isEmpty()) return unknown;
  return cannot + QStringLiteral("（詳細原因記在 Kivomar 的記錄裡）");
}

}  // namespace kivomar
