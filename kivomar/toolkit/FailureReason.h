// What the user is told when the engine could not do what they asked: a reason in Chinese they can
// act on (a read-only or full disk, a file set read-only or immutable, a file another program
// holds, a damaged file, a dictionary imported already), worked out from the engine's error text. SQLite and the system speak English
// ("disk I/O error", "attempt to write a readonly database", "No space left on device"), often
// after the engine's context ("deleting a word: database is locked"); the engine's own messages to
// the user are Chinese already and are kept as they are. The engine's text itself stays in the
// log, where `engineCall` writes every failed call.
//
// Pure functions; any thread.
#pragma once

#include <QString>

#include <optional>

namespace kivomar {

// What a failure comes down to.
enum class FailureCause {
  ReadOnly,         // a read-only file or file system
  NotWritable,      // a file that cannot be written (read-only or immutable), on a disk that works
  DiskFull,         // no space left, or over the disk quota
  DiskError,        // the disk could not be read or written ("disk I/O error")
  Locked,           // another program holds the file
  Damaged,          // the file's contents are damaged
  NotADatabase,     // the file is not a database at all
  CannotOpen,       // the file is missing, or its folder cannot be written
  NoPermission,     // the file may not be read or written
  AlreadyImported,  // a dictionary of that title is imported already
  Unknown,
};

// The cause an error text names (matched without regard to letter case, anywhere in the text).
FailureCause failureCause(const QString& engineText);

// The title in the engine's `dictionary "TITLE" is already imported`; none for any other text.
std::optional<QString> alreadyImportedTitle(const QString& engineText);

// Whether `engineText` is one of the engine's own messages to the user. The engine words them in
// Chinese from their first word; only what a message is about may stand before that word: a
// file's path ("/home/mei/x.zip 是資料夾，不是字典檔") or the program's name ("Kivomar 尚未啟動").
// Chinese elsewhere in an English text (a quoted dictionary title, a folder in a path, a character
// a parser quotes) leaves it English.
bool isEngineMessage(const QString& engineText);

// Whether the failed call read or wrote.
enum class Access { Read, Write };

// The reason to show for a failure of the engine while it read or wrote `subject` (what the user
// knows the data as: "查詢歷史", "字典資料", "設定檔"), for example "無法寫入查詢歷史（磁碟已滿，請先清出
// 一些空間）". A text of no known cause is kept when it is the engine's own message to the user
// (`isEngineMessage`); otherwise it gives way to `unknown` when that is given, else to a reason that
// says where the details are. The reason is one line as the windows show a name
// (`visibleText`): a title or a name it quotes shows no control or direction character.
QString failureReason(const QString& engineText, const QString& subject, Access access = Access::Write,
                      const QString& unknown = {});

}  // namespace kivomar
