// The page 系統與更新: starting at log-in, the usage guide at start, the setup wizard, and updates
// (the automatic check, checking now, installing a found update, a custom update source).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "bridge/EngineCall.h"
#include "settings/SettingsSeams.h"
#include "toolkit/AppServices.h"
#include "settings/SettingsWindow.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::settings {
namespace {

QString member(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

}  // namespace

void SettingsWindowController::buildSystemPage() {
  autostart = makeCheckbox();
  showWelcome = makeCheckbox();
  autoUpdate = makeCheckbox();
  checkUpdateButton = makeButton(QStringLiteral("立即檢查"), [this] { checkUpdate(); });
  installUpdateButton = makeButton(QStringLiteral("立即安裝"), [this] { installUpdate(); });
  installUpdateButton->hide();
  updateStatus = makeMessageLine(13, Tone::Secondary);
  updateURL = makeField(QStringLiteral("留空使用內建來源"), 420);
  wizardButton = makeButton(QStringLiteral("打造你的 Kivomar…"), [this] { openWizard(); });
  QLabel* advanced = makeLabel(QStringLiteral("進階"), 12, QFont::DemiBold, Tone::Secondary);

  addCard(QStringLiteral("系統與更新"), QStringLiteral("登入時啟動,以及新版本的檢查。"),
          {
              checkboxRow(autostart, QStringLiteral("登入時自動啟動"), QStringLiteral("登入桌面後自動在系統匣待命。")),
              checkboxRow(showWelcome, QStringLiteral("啟動時顯示使用說明"),
                          QStringLiteral("Kivomar 啟動後,在畫面中央顯示「執行中」和查字的方式,按關閉才消失。")),
              settingRow(QStringLiteral("初始設定精靈"),
                         QStringLiteral("重新走一次第一次啟動時的引導:配色、查字按鍵、快捷鍵和使用習慣。"), wizardButton),
              checkboxRow(autoUpdate, QStringLiteral("自動檢查更新"),
                          QStringLiteral("啟動後及之後每 6 小時檢查一次;更新檔通過簽章驗證才會安裝。")),
              settingRow(QStringLiteral("現在檢查"), QString(), hstack({checkUpdateButton, installUpdateButton}),
                         {updateStatus}),
              advanced,
              settingRow(QStringLiteral("自訂更新來源網址"), QStringLiteral("一般不需要填。留空就使用內建的更新來源。"), nullptr,
                         {updateURL}),
          });
}

void SettingsWindowController::openWizard() {
  if (appServices().openWizard) appServices().openWizard();
}

void SettingsWindowController::checkUpdate() {
  checkUpdateButton->setEnabled(false);
  installUpdateButton->hide();
  updateStatus->setText(QStringLiteral("檢查中…"));
  engineCallAsync(QStringLiteral("check_update_now"), {}, this, [this](CallResult result) {
    checkUpdateButton->setEnabled(true);
    if (!result) {
      flashStatus(updateStatus, QStringLiteral("檢查失敗: ") + result.error().message);
      return;
    }
    const QJsonObject reply = result->toObject();
    const QJsonValue available = reply.value(QLatin1String("available"));
    if (available.isBool() && available.toBool()) {
      updateStatus->setText(QStringLiteral("發現新版 v") + member(reply, "version") + QStringLiteral("(目前 ") +
                            member(reply, "current") + QStringLiteral(")"));
      installUpdateButton->show();
    } else {
      updateStatus->setText(QStringLiteral("已是最新版 (") + member(reply, "current") + QStringLiteral(")"));
    }
  });
}

void SettingsWindowController::installUpdate() {
  Confirmation question;
  question.message = QStringLiteral("下載並安裝更新?");
  question.informative = QStringLiteral("驗證通過後會自動重新啟動。");
  question.confirmTitle = QStringLiteral("安裝");
  if (!settingsDialogs().confirm(window_, question)) return;
  installUpdateButton->setEnabled(false);
  updateStatus->setText(QStringLiteral("下載、驗證並安裝…"));
  engineCallAsync(QStringLiteral("install_pending_update"), {}, this, [this](CallResult result) {
    // A successful install restarts the application; only a failure comes back.
    if (result) return;
    flashStatus(updateStatus, QStringLiteral("更新失敗: ") + result.error().message);
    installUpdateButton->setEnabled(true);
  });
}

void SettingsWindowController::showUpdateAvailable(const QString& version) {
  updateStatus->setText(QStringLiteral("發現新版 v") + version);
  installUpdateButton->show();
}

}  // namespace kivomar::settings
