#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "common/log.h"

namespace kivomar {

namespace {

// Qt 6 asks for the type names of the file dialog's list ("Folder", "Drive", "%1 File") under the
// context of its icon provider, while the translations still hold them under the file dialog's:
// so the dialog showed the type "Folder" in English. This translator answers the provider's
// context from the file dialog's entries of the same translation.
class FileTypeNames : public QTranslator {
 public:
  FileTypeNames(const QTranslator& qtbase, QObject* parent) : QTranslator(parent), qtbase_(qtbase) {}

  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    QString text = qtbase_.translate("QFileDialog", source, disambiguation, n);
    if (text.isEmpty()) text = qtbase_.translate("QFileDialog", source, nullptr, n);
    return text;
  }
  bool isEmpty() const override { return false; }

 private:
  const QTranslator& qtbase_;
};

}  // namespace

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
  QCoreApplication::installTranslator(new FileTypeNames(*translator, &app));
  return true;
}

}  // namespace kivomar
