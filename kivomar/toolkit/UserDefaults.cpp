#include "toolkit/UserDefaults.h"

#include <memory>

namespace kivomar {
namespace {

std::unique_ptr<QSettings> g_defaults;

}  // namespace

QSettings& userDefaults() {
  if (!g_defaults) {
    g_defaults = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("app.kivomar.desktop"));
  }
  return *g_defaults;
}

void setUserDefaultsFile(const QString& path) {
  if (g_defaults) g_defaults->sync();
  g_defaults = path.isEmpty() ? nullptr : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace kivomar
