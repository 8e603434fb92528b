// The reason the windows give for a failed engine call: SQLite's and the system's English messages,
// alone or after the engine's context, become a Chinese reason about what was read or written; the
// engine's own Chinese messages stay; anything else gets a reason that says where the details are.
#include <gtest/gtest.h>

#include "bridge/FailureReason.h"

namespace kivomar {
namespace {

TEST(FailureReason, SqliteAndSystemMessages) {
  struct Case {
    const char* engine;
    FailureCause cause;
    const char* written;  // the reason for a write of 查詢歷史
  };
  const Case cases[] = {
      {"disk I/O error", FailureCause::DiskError, "無法寫入查詢歷史（磁碟唯讀或已滿）"},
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
      {"deleting a word: Disk I/O Error", FailureCause::DiskError, "無法寫入查詢歷史（磁碟唯讀或已滿）"},
      {"無法寫入設定檔 /home/u/settings.json: Permission denied", FailureCause::NoPermission, "無法寫入查詢歷史（沒有權限）"},
      // Unknown: an English text gives the reason that says where its details are; the engine's own
      // Chinese message to the user stays as it is.
      {"no result", FailureCause::Unknown, "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"SQL logic error", FailureCause::Unknown, "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"", FailureCause::Unknown, "無法寫入查詢歷史（詳細原因記在 Kivomar 的記錄裡）"},
      {"已經有名為「生字」的資料夾", FailureCause::Unknown, "已經有名為「生字」的資料夾"},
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

}  // namespace
}  // namespace kivomar
