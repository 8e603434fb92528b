// The account and sync section against a fake engine: its two views, sign-in by e-mail code,
// sync, sign-out, devices and the two-press account deletion.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include <atomic>

#include "SettingsTestKit.h"
#include "settings/CloudSection.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::settings::testing {
namespace {

class CloudTest : public SettingsFixture {
 protected:
  CloudSection& section() { return *controller->cloud; }
  // Visible within the window (the window itself need not be on screen).
  static bool showing(QWidget* w) { return !w->isHidden(); }
};

TEST_F(CloudTest, SignedOutAndSignedInViews) {
  make();
  CloudSection& s = section();
  EXPECT_TRUE(showing(s.outView));
  EXPECT_FALSE(showing(s.inView));
  EXPECT_FALSE(showing(s.codeRow));
  EXPECT_EQ(s.email->placeholderText(), "你的 Email");
  EXPECT_EQ(s.code->placeholderText(), "6 位數驗證碼");

  s.render(signedInStatus());
  EXPECT_FALSE(showing(s.outView));
  EXPECT_TRUE(showing(s.inView));
  EXPECT_EQ(s.account->text(), "mei@example.com");
  EXPECT_EQ(s.syncLine->text(), "上次同步 01:53,有變更待上傳");
  EXPECT_TRUE(s.syncButton->isEnabled());
  ASSERT_EQ(s.deviceRows.size(), 3);
  EXPECT_EQ(s.deviceRows[0].label->text(), "書房的電腦(這台) · 2025/12/13");
  EXPECT_EQ(s.deviceRows[0].signOut, nullptr);
  EXPECT_EQ(s.deviceRows[1].label->text(), "ios · 2025/12/12");
  ASSERT_NE(s.deviceRows[1].signOut, nullptr);
  EXPECT_EQ(s.deviceRows[1].signOut->title(), "登出");
  EXPECT_EQ(s.deviceRows[2].label->text(), "iPad");

  QJsonObject syncing = signedInStatus();
  syncing["syncing"] = true;
  syncing["devices"] = QJsonArray();
  s.render(syncing);
  EXPECT_EQ(s.syncLine->text(), "同步中…");
  EXPECT_FALSE(s.syncButton->isEnabled());
  EXPECT_TRUE(s.deviceRows.isEmpty());

  QJsonObject quiet = signedInStatus();
  quiet["lastSyncAt"] = QJsonValue();
  quiet["pending"] = false;
  s.render(quiet);
  EXPECT_TRUE(s.syncLine->isHidden());

  // A status without "signedIn" shows the signed-out view.
  s.render(QJsonObject{{"email", "x@y"}});
  EXPECT_TRUE(showing(s.outView));
  EXPECT_FALSE(showing(s.inView));
  s.render(signedOutStatus());
  EXPECT_TRUE(showing(s.outView));
  EXPECT_EQ(s.account->text(), "mei@example.com");  // the signed-in view is left as it was
}

TEST_F(CloudTest, ShowRefreshesTheAccountWhenSignedIn) {
  bridge.reply("cloud_status", signedInStatus());
  QJsonObject fresh = signedInStatus();
  fresh["email"] = "mei@new.example.com";
  bridge.reply("cloud_refresh", fresh);
  shown();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return section().account->text() == "mei@new.example.com"; }));
  EXPECT_EQ(bridge.count("cloud_refresh"), 1);

  // Signed out: no refresh; a failing status changes nothing.
  bridge.reply("cloud_status", signedOutStatus());
  controller->show();
  EXPECT_EQ(bridge.count("cloud_refresh"), 1);
  bridge.fail("cloud_status", "Kivomar 尚未啟動");
  controller->show();
  EXPECT_TRUE(showing(section().outView));
}

TEST_F(CloudTest, SendingTheCode) {
  shown();
  CloudSection& s = section();
  s.email->setText("mei.example.com");
  s.send->click();
  EXPECT_EQ(s.loginStatus->text(), "請輸入 Email");
  EXPECT_EQ(bridge.count("cloud_email_start"), 0);

  bridge.fail("cloud_email_start", "無法連線到伺服器:Could not resolve host: api.kivomar.app");
  s.email->setText("  mei@example.com \t");
  s.send->click();
  EXPECT_EQ(s.loginStatus->text(), "寄送中…");
  EXPECT_FALSE(s.send->isEnabled());
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.send->isEnabled(); }));
  EXPECT_EQ(s.loginStatus->text(), "無法連線到伺服器:Could not resolve host: api.kivomar.app");
  EXPECT_EQ(bridge.callsOf("cloud_email_start")[0].params, (QJsonObject{{"email", "mei@example.com"}}));
  EXPECT_FALSE(showing(s.codeRow));

  // A development service returns the code, which is filled in.
  bridge.reply("cloud_email_start", "123456");
  s.send->click();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.send->isEnabled(); }));
  EXPECT_TRUE(showing(s.codeRow));
  EXPECT_EQ(s.code->text(), "123456");
  EXPECT_EQ(s.loginStatus->text(), "驗證碼已寄到 mei@example.com,10 分鐘內有效。");
}

TEST_F(CloudTest, SigningIn) {
  shown();
  CloudSection& s = section();
  s.email->setText(" mei@example.com ");
  for (const char* wrong : {"12345", "1234567", "   "}) {
    s.code->setText(wrong);
    s.verify->click();
    EXPECT_EQ(s.loginStatus->text(), "請輸入 6 位數驗證碼") << wrong;
  }
  EXPECT_EQ(bridge.count("cloud_email_verify"), 0);

  bridge.fail("cloud_email_verify", "驗證碼錯誤或已過期");
  s.code->setText(" 654321 ");
  s.verify->click();
  EXPECT_EQ(s.loginStatus->text(), "登入中…");
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.verify->isEnabled(); }));
  EXPECT_EQ(s.loginStatus->text(), "驗證碼錯誤或已過期");
  EXPECT_EQ(bridge.callsOf("cloud_email_verify")[0].params, (QJsonObject{{"email", "mei@example.com"}, {"code", "654321"}}));

  s.codeRow->show();
  bridge.reply("cloud_email_verify", signedInStatus());
  s.verify->click();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.verify->isEnabled(); }));
  EXPECT_TRUE(showing(s.inView));
  EXPECT_EQ(s.loginStatus->text(), "");
  EXPECT_EQ(s.code->text(), "");
  EXPECT_FALSE(showing(s.codeRow));
}

TEST_F(CloudTest, SyncSignOutMoreAndDevices) {
  shown();
  CloudSection& s = section();
  s.render(signedInStatus());  // as a "cloud-changed" event brings it
  bridge.reply("cloud_sync_now", QJsonValue());
  s.syncButton->click();
  EXPECT_TRUE(s.syncButton->isEnabled());  // the sync's own events show its progress
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return bridge.count("cloud_sync_now") == 1; }));

  EXPECT_TRUE(s.more->isHidden());
  s.moreToggle->click();
  EXPECT_FALSE(s.more->isHidden());
  s.render(signedInStatus());
  EXPECT_FALSE(s.more->isHidden());  // the disclosure survives renders
  s.moreToggle->click();
  EXPECT_TRUE(s.more->isHidden());

  // Removing a device: the rows are made again from the reply; a failure says why.
  QJsonObject fewer = signedInStatus();
  fewer["devices"] = QJsonArray{fewer["devices"].toArray()[0]};
  bridge.reply("cloud_remove_device", fewer);
  s.deviceRows[1].signOut->click();
  EXPECT_FALSE(s.deviceRows[1].signOut->isEnabled());
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.deviceRows.size() == 1; }));
  EXPECT_EQ(bridge.callsOf("cloud_remove_device")[0].params, (QJsonObject{{"id", "a1"}}));
  s.render(signedInStatus());
  bridge.fail("cloud_remove_device", "找不到這台裝置");
  s.deviceRows[2].signOut->click();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.moreStatus->text() == "找不到這台裝置"; }));

  bridge.reply("cloud_sign_out", signedOutStatus());
  s.signOut->click();
  EXPECT_FALSE(s.signOut->isEnabled());
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.signOut->isEnabled(); }));
  EXPECT_TRUE(showing(s.outView));
  EXPECT_FALSE(showing(s.inView));
}

TEST_F(CloudTest, DeletingTheAccountNeedsASecondPress) {
  shown();
  CloudSection& s = section();
  s.render(signedInStatus());  // as a "cloud-changed" event brings it
  bridge.reply("cloud_delete_account", signedOutStatus());

  s.deleteButton->click();
  EXPECT_TRUE(s.deleteArmed);
  EXPECT_EQ(s.deleteButton->title(), "再按一次確認刪除");
  timers.advance(5000);
  EXPECT_FALSE(s.deleteArmed);
  EXPECT_EQ(s.deleteButton->title(), "刪除帳號");
  EXPECT_EQ(bridge.count("cloud_delete_account"), 0);

  s.deleteButton->click();
  timers.advance(4000);
  s.deleteButton->click();
  EXPECT_EQ(s.deleteButton->title(), "刪除帳號");
  EXPECT_FALSE(s.deleteButton->isEnabled());
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.deleteButton->isEnabled(); }));
  EXPECT_EQ(bridge.count("cloud_delete_account"), 1);
  EXPECT_TRUE(showing(s.outView));
  EXPECT_EQ(s.loginStatus->text(), "帳號與雲端資料已刪除,這台電腦上的紀錄仍保留。");

  bridge.fail("cloud_delete_account", "無法連線到伺服器:timeout");
  s.render(signedInStatus());
  s.deleteButton->click();
  s.deleteButton->click();
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return s.deleteButton->isEnabled(); }));
  EXPECT_EQ(s.moreStatus->text(), "無法連線到伺服器:timeout");
}

TEST_F(CloudTest, RepliesAfterTheWindowIsGoneChangeNothing) {
  shown();
  std::atomic<bool> release = false;
  std::atomic<bool> answered = false;
  bridge.handle("cloud_email_start", [&](const QJsonObject&) -> CallResult {
    while (!release) QThread::msleep(1);
    answered = true;
    return QJsonValue("123456");
  });
  section().email->setText("mei@example.com");
  section().send->click();
  controller.reset();
  release = true;
  ASSERT_TRUE(FakeBridge::waitUntil([&] { return answered.load(); }));
  QApplication::processEvents();  // the completion is dropped with its context
}

}  // namespace
}  // namespace kivomar::settings::testing
