#include "toolkit/FailureReason.h"

#include <QChar>
#include <QLatin1StringView>
#include <QList>

#include <array>
#include <utility>

#include "toolkit/Chars.h"

namespace kivomar {
namespace {

// The messages of each cause, as SQLite (sqlite3_errstr, sqlite3_errmsg), the C library (strerror)
// and the engine's import write them; the first cause whose message the text holds wins. The
// import's comes first: the title it quotes is the user's and may hold any of the others.
struct CauseTexts {
  FailureCause cause;
  std::array<const char*, 3> texts;
};
constexpr CauseTexts kCauses[] = {
    {FailureCause::AlreadyImported, {"\" is already imported", nullptr, nullptr}},
    {FailureCause::ReadOnly, {"readonly database", "read-only file system", nullptr}},
    // The engine's note on a failed write (a "disk I/O error") through a file that cannot be
    // written: before the disk's error it stands beside.
    {FailureCause::NotWritable, {" cannot be written: ", nullptr, nullptr}},
    {FailureCause::DiskFull, {"database or disk is full", "no space left on device", "disk quota exceeded"}},
    {FailureCause::DiskError, {"disk i/o error", "input/output error", nullptr}},
    {FailureCause::Locked, {"database is locked", "database table is locked", "database schema is locked"}},
    {FailureCause::Damaged, {"database disk image is malformed", "malformed database schema", nullptr}},
    {FailureCause::NotADatabase, {"file is not a database", nullptr, nullptr}},
    {FailureCause::CannotOpen, {"unable to open database file", nullptr, nullptr}},
    {FailureCause::NoPermission, {"permission denied", "operation not permitted", nullptr}},
};

// How the engine's import refuses a title it has already: dictionary "TITLE" is already imported.
constexpr QLatin1StringView kImportedOpen("dictionary \"");
constexpr QLatin1StringView kImportedClose("\" is already imported");

// The program's own name, which may open one of the engine's messages.
constexpr QLatin1StringView kProgramName("Kivomar");

bool isHan(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

}  // namespace

FailureCause failureCause(const QString& engineText) {
  for (const CauseTexts& entry : kCauses) {
    for (const char* text : entry.texts) {
      if (text && engineText.contains(QLatin1String(text), Qt::CaseInsensitive)) return entry.cause;
    }
  }
  return FailureCause::Unknown;
}

std::optional<QString> alreadyImportedTitle(const QString& engineText) {
  const qsizetype close = engineText.lastIndexOf(kImportedClose, -1, Qt::CaseInsensitive);
  if (close < 0) return std::nullopt;
  const qsizetype open = engineText.indexOf(kImportedOpen, 0, Qt::CaseInsensitive);
  if (open < 0 || open + kImportedOpen.size() > close) return std::nullopt;
  const qsizetype start = open + kImportedOpen.size();
  return engineText.mid(start, close - start);
}

bool isEngineMessage(const QString& engineText) {
  const QList<uint> text = engineText.toUcs4();
  const qsizetype n = text.size();
  qsizetype i = 0;
  auto skipWord = [&] {
    while (i < n && !QChar::isSpace(text[i])) ++i;
  };
  auto wordHolds = [&](char16_t wanted) {
    for (qsizetype k = i; k < n && !QChar::isSpace(text[k]); ++k) {
      if (text[k] == wanted) return true;
    }
    return false;
  };
  // The program's name as a word of its own at `i`.
  auto programNameAt = [&] {
    const qsizetype end = i + kProgramName.size();
    if (end > n || (end < n && QChar::isLetterOrNumber(text[end]))) return false;
    for (qsizetype k = 0; k < kProgramName.size(); ++k) {
      if (text[i + k] != static_cast<uint>(kProgramName[k].unicode())) return false;
    }
    return true;
  };
  while (i < n) {
    const char32_t c = text[i];
    const bool wordStart = i == 0 || QChar::isSpace(text[i - 1]);
    if (QChar::isSpace(c)) {
      ++i;
    } else if (c == u'"') {
      // A quoted name (a dictionary's title, a member of an archive): not the message's words.
      ++i;
      while (i < n && text[i] != u'"') ++i;
      ++i;
    } else if (wordStart && (c == u'~' || wordHolds(u'/'))) {
      skipWord();  // a path, or a piece of one that holds a space
    } else if (wordStart && programNameAt()) {
      i += kProgramName.size();
    } else if (isHan(c)) {
      return true;
    } else if (QChar::isLetter(c)) {
      return false;
    } else {
      ++i;  // punctuation, digits, symbols
    }
  }
  return false;
}

namespace {

QString reasonFor(const QString& engineText, const QString& subject, Access access, const QString& unknown) {
  const bool writing = access == Access::Write;
  const QString cannot = (writing ? QStringLiteral("無法寫入") : QStringLiteral("無法讀取")) + subject;
  switch (failureCause(engineText)) {
    case FailureCause::ReadOnly:
      return cannot + QStringLiteral("（檔案或磁碟是唯讀的）");
    case FailureCause::NotWritable:
      return cannot + QStringLiteral("（檔案被設為唯讀或不可更改）");
    case FailureCause::DiskFull:
      return cannot + QStringLiteral("（磁碟已滿，請先清出一些空間）");
    case FailureCause::DiskError:
      return cannot + (writing ? QStringLiteral("（磁碟讀寫出錯）") : QStringLiteral("（磁碟讀取出錯）"));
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
    case FailureCause::AlreadyImported: {
      const std::optional<QString> title = alreadyImportedTitle(engineText);
      if (title && !title->isEmpty()) return QStringLiteral("字典「") + *title + QStringLiteral("」已經匯入過了");
      return QStringLiteral("這部字典已經匯入過了");
    }
    case FailureCause::Unknown:
      break;
  }
  if (isEngineMessage(engineText)) return engineText;
  if (!unknown.isEmpty()) return unknown;
  return cannot + QStringLiteral("（詳細原因記在 Kivomar 的記錄裡）");
}

}  // namespace

QString failureReason(const QString& engineText, const QString& subject, Access access, const QString& unknown) {
  return visibleText(reasonFor(engineText, subject, access, unknown));
}

}  // namespace kivomar
