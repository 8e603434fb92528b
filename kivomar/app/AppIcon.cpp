#include "app/AppIcon.h"

#include <QFile>
#include <QString>

#include <filesystem>

#include "app/Application.h"
#include "common/system.h"

namespace kivomar {

QIcon applicationIcon() {
  // <prefix>/share/kivomar is the resources folder; the icons stand in <prefix>/share/icons.
  const std::filesystem::path hicolor = common::resources_dir().parent_path() / "icons" / "hicolor";
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString name = QStringLiteral("%1x%1/apps/kivomar.png").arg(size);
    const QString path = QString::fromStdString((hicolor / name.toStdString()).string());
    if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
  }
  if (!icon.isNull()) return icon;
  return QIcon::fromTheme(QStringLiteral("kivomar"), Application::statusImage());
}

}  // namespace kivomar
