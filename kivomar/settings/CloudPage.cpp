// The page 帳號與同步: the account section (`CloudSection`) on its card.
#include "settings/CloudSection.h"
#include "settings/SettingsWindow.h"

namespace kivomar::settings {

void SettingsWindowController::buildCloudPage() {
  cloud = new CloudSection(this);
  addCard(QStringLiteral("帳號與同步"),
          QStringLiteral("登入後,查過的字會同步到手機 App 複習。不登入也能使用全部的查字功能。"), cloud->views());
}

}  // namespace kivomar::settings
