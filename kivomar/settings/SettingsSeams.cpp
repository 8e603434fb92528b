#include "settings/SettingsSeams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kivomar::settings {
namespace {

class SystemDialogs final : public SettingsDialogs {
 public:
  std::optional<QString> chooseZipArchive(QWidget* parent, const QString& title) override {
    const QString path =
        QFileDialog::getOpenFileName(parent, title, QDir::homePath(), QStringLiteral("Zip (*.zip *.ZIP)"));
    if (path.isEmpty()) return std::nullopt;
    return path;
  }

  bool confirm(QWidget* parent, const Confirmation& q) override {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(q.message);
    if (!q.informative.isEmpty()) box.setInformativeText(q.informative);
    QPushButton* first =
        box.addButton(q.confirmTitle, q.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(q.cancelTitle, QMessageBox::RejectRole);
    box.setDefaultButton(q.destructive ? cancel : first);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == first;
  }

  void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

SettingsDialogs* g_dialogs = nullptr;
QString g_resources;

}  // namespace

void setSettingsDialogs(SettingsDialogs* dialogs) { g_dialogs = dialogs; }

SettingsDialogs& settingsDialogs() {
  if (g_dialogs) return *g_dialogs;
  static SystemDialogs system;
  return system;
}

QString resourcesFolder() {
  if (!g_resources.isEmpty()) return g_resources;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kivomar"));
}

void setResourcesFolder(const QString& folder) { g_resources = folder; }

}  // namespace kivomar::settings
