// The reason the windows give for a failed engine call: SQLite's and the system's English messages,
// alone or after the engine's context, become a Chinese reason about what was read or written; a
// dictionary imported already is named; the engine's own Chinese messages stay; anything else,
// Chinese in a name or a path of an English text included, gets a reason that says where the
// details are.
#include <gtest/gtest.h>

#include "toolkit/FailureReason.h"

namespace kivomar {
namespace {

TEST(FailureReason, SqliteAndSystemMessages) {
  struct Case {
    const char* engine;
    FailureCause cause;
    const char* written;  // the reason for a write of 查詢歷史
  };
  const Case cases[] = {
      {"disk I/O error", FailureCause::DiskError, "無法寫入查詢歷史（磁碟讀寫出錯）"},
      {"attempt to write a readonly database", FailureCause::ReadOnly, "無法寫入查詢歷史（檔案或磁碟是唯讀的）"},
      {"database or disk is full", FailureCause::DiskFull, "無法寫入查詢歷史（磁碟已滿，請先清出一些空間）"},
      {"database is locked", FailureCause::Locked, "查詢歷史正被另一個程式使用，請稍後再試"},
      {"database disk image is malformed", FailureCause::Damaged, "查詢歷史的檔案已損壞"},
      {"file is not a database", FailureCause::NotADatabase, "查詢歷史的檔案已損壞，或不是 Kivomar 的檔案"},
      {"unable to open database file", FailureCause::CannotOpen,
       "無法開啟查詢歷史的檔案（檔案不見了，或所在的資料夾不能寫入）"},
      // The system's messages, and SQLite's after the engine's context, in any letter case.
      {"No space left on device", FailureCause::DiskFull, "無法寫入查詢歷史（磁碟已滿，請先清出一些空間）"},
      {"Read-only file system", FailureCause::ReadOnly, "無法寫入查詢歷史（檔案或磁碟是唯讀的）"},
      {"Permission denied", FailureCause::NoPermission, "無法寫入查詢歷史（沒有權限）"},
      {"deleting a word: Disk I/O Error", FailureCause::DiskError, "無法寫入查詢歷史（磁碟讀寫出錯）"},
      // A write the system refused through a file set read-only or immutable while it was open:
      // SQLite's "disk I/O error", which the engine follows with the file it found it cannot write.
      {"deleting a word: disk I/O error (/home/mei/.local/share/app.kivomar.desktop/history.db cannot be written: "
       "Operation not permitted)",
       FailureCause::NotWritable, "無法寫入查詢歷史（檔案被設為唯讀或不可更改）"},
      {"disk I/O error (/home/mei/.local/share/app.kivomar.desktop/history.db-wal cannot be written: Permission denied)",
       FailureCause::NotWritable, "無法寫入查詢歷史（檔案被設為唯讀或不可更改）"},
      {"disk I/O error (/media/mei/data/history.db cannot be written: Read-only file system)", FailureCause::ReadOnly,
       "無法寫入查詢歷史（檔案或磁碟是唯讀的）"},
      {"無法寫入設定檔 /home/u/settings.json: Permission denied", FailureCause::NoPermission, "無法寫入查詢歷史（沒有權限）"},
      // Unknown: an English text gives the reason that says where its details are; the engine's own
      // Chinese message to the user stays as it is.
      {"no result", FailureCause::Unknown, "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"SQL logic error", FailureCause::Unknown, "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"", FailureCause::Unknown, "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"已經有名為「生字」的資料夾", FailureCause::Unknown, "已經有名為「生字」的資料夾"},
      // A dictionary imported already, by its title, in English or Chinese (the shipped frequency
      // dictionary's), whatever the title holds.
      {"dictionary \"KANJIDIC (English)\" is already imported", FailureCause::AlreadyImported,
       "字典「KANJIDIC (English)」已經匯入過了"},
      {"dictionary \"詞頻與重音（報紙・維基百科詞頻，NAIST-jdic 重音）\" is already imported", FailureCause::AlreadyImported,
       "字典「詞頻與重音（報紙・維基百科詞頻，NAIST-jdic 重音）」已經匯入過了"},
      {"dictionary \"Disk I/O \"Error\"\" is already imported", FailureCause::AlreadyImported,
       "字典「Disk I/O \"Error\"」已經匯入過了"},
      // A title or a folder name holding a direction control (U+202E, which would turn the rest
      // of the line around) or a control character (U+0001) shows as the windows show a name on
      // one line: the direction control left out, the control character as U+FFFD.
      {"dictionary \"EDICT\u202Egpj.exe\x01\" is already imported", FailureCause::AlreadyImported,
       "字典「EDICTgpj.exe\uFFFD」已經匯入過了"},
      {"已經有名為「旅\u202E行\x01" "用語」的資料夾", FailureCause::Unknown, "已經有名為「旅行\uFFFD用語」的資料夾"},
      {"/home/mei/下載/字\u202E典\x01.zip 是空的檔案，不是字典檔", FailureCause::Unknown,
       "/home/mei/下載/字典\uFFFD.zip 是空的檔案，不是字典檔"},
      // English texts with Chinese in a name, a path or a quoted character are no message of the
      // engine's.
      {"the archive holds two members named \"字.json\"", FailureCause::Unknown,
       "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"open /home/mei/下載/字典.zip: Not a zip archive", FailureCause::Unknown,
       "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"parse term_bank_1.json: invalid character 字 at line 3", FailureCause::Unknown,
       "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"\"字\" is not a kanji", FailureCause::Unknown, "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    const QString engine = QString::fromUtf8(c.engine);
    EXPECT_EQ(failureCause(engine), c.cause);
    EXPECT_EQ(failureReason(engine, QStringLiteral("查詢歷史")), QString::fromUtf8(c.written));
  }
}

// A read says so where the cause allows either; the caller's own reason stands in for an unknown
// English text, never for a known cause or a Chinese message.
TEST(FailureReason, ReadsAndTheCallersUnknownReason) {
  EXPECT_EQ(failureReason("disk I/O error", "查詢歷史", Access::Read), "無法讀取查詢歷史（磁碟讀取出錯）");
  EXPECT_EQ(failureReason("Permission denied", "字典資料", Access::Read), "無法讀取字典資料（沒有權限）");
  EXPECT_EQ(failureReason("database is locked", "字典資料", Access::Read), "字典資料正被另一個程式使用，請稍後再試");
  const QString notADictionary = QStringLiteral("不是 Yomitan 字典");
  EXPECT_EQ(failureReason("index.json missing title", "字典資料", Access::Write, notADictionary), notADictionary);
  EXPECT_EQ(failureReason("database or disk is full", "字典資料", Access::Write, notADictionary),
            "無法寫入字典資料（磁碟已滿，請先清出一些空間）");
  EXPECT_EQ(failureReason("/tmp/x.zip 是資料夾，不是字典檔", "字典資料", Access::Write, notADictionary),
            "/tmp/x.zip 是資料夾，不是字典檔");
}

// The engine's own messages to the user, as the engine and the application core word them: in
// Chinese from their first word, or after the file or the program they are about.
TEST(FailureReason, TheEnginesOwnMessagesStay) {
  const char* const messages[] = {
      "已經有名為「生字」的資料夾",
      "請輸入資料夾名稱",
      "資料夾名稱最多 40 個字",
      "查詢歷史無法使用",
      "這個字還沒有關聯圖",
      "突發奇想的資料檔 idea.db 不在",
      "/home/mei/下載 是資料夾，不是字典檔",
      "/home/mei/My Dictionaries/jitendex.zip 是空的檔案，不是字典檔",
      "~/jitendex.zip 是具名管道，不是字典檔",
      "Kivomar 尚未啟動",
      "設定檔 /home/mei/.local/share/app.kivomar.desktop/settings.json 內容損壞，不是有效的設定，Kivomar 不會覆寫它",
      "更新失敗,目前的執行檔未變更: Text file busy",
      "「暫停／恢復取詞」快捷鍵不能是同一組按鍵。",
  };
  for (const char* message : messages) {
    const QString text = QString::fromUtf8(message);
    EXPECT_TRUE(isEngineMessage(text)) << message;
    EXPECT_EQ(failureReason(text, "字典資料", Access::Write, "不是 Yomitan 字典"), text) << message;
  }
  for (const char* english : {"Kivomarx 尚未啟動", "KIVOMAR is not open", "/tmp/x.zip: Not a zip archive", ""}) {
    EXPECT_FALSE(isEngineMessage(QString::fromUtf8(english))) << english;
  }
}

}  // namespace
}  // namespace kivomar
