#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "common/log.h"

namespace kivomar {

bool installQtTranslations(QCoreApplication& app) {
  // Lives as long as the application, which keeps a pointer to it.
  auto* translator = new QTranslator(&app);
  const QLocale taiwan(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(taiwan, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    common::log::warn("kivomar::app", "Qt's Traditional Chinese texts are not installed in {} (qt6-translations-l10n)",
                      folder.toStdString());
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace kivomar
