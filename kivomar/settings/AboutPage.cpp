// The page 關於與資料來源: the dictionaries, data and programs this build ships and uses, each with
// its licence and project pages, read from the resources' attribution and notice files, and the
// two buttons that open the full licence texts.
#include <QFile>
#include <QLabel>
#include <QUrl>

#include "bridge/EngineCall.h"
#include "settings/Credits.h"
#include "settings/LinkButton.h"
#include "settings/SettingsSeams.h"
#include "settings/SettingsWindow.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::settings {
namespace {

// The text of a resources file; empty when it cannot be read.
QString resourceText(const QString& relative) {
  QFile file(resourcesFolder() + QLatin1Char('/') + relative);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

}  // namespace

void SettingsWindowController::buildAboutPage() {
  QList<QWidget*> views{helpLabel(creditsIntroduction())};
  const QList<CreditEntry> entries =
      creditEntries(resourceText(QStringLiteral("dictionaries/ATTRIBUTION.txt")),
                    resourceText(QStringLiteral("THIRD-PARTY-NOTICES.txt")));
  for (const CreditEntry& entry : entries) {
    QLabel* label = makeLabel(QStringLiteral("\u2022 ") + entry.text, 12, QFont::Normal, Tone::Normal, 560);
    creditLabels << label;
    QList<QWidget*> parts{label};
    if (!entry.links.isEmpty()) {
      QList<QWidget*> links;
      for (const CreditLink& link : entry.links) links << LinkButton::make(link.title, link.url);
      parts << hstack(links);
    }
    views << vstack(parts, 2);
  }
  licenseButton = makeButton(QStringLiteral("軟體授權合約"), [this] { openNotice(QStringLiteral("license")); });
  openSourceButton = makeButton(QStringLiteral("開放原始碼授權"), [this] { openNotice(QStringLiteral("opensource")); });
  views << hstack({licenseButton, openSourceButton});
  addCard(QStringLiteral("關於與資料來源"), QStringLiteral("字典資料依各自的開放授權提供,完整授權見下方按鈕。"), views);
}

void SettingsWindowController::openNotice(const QString& name) {
  const CallResult path = engineCall(QStringLiteral("notice_path"), {{QStringLiteral("name"), name}});
  if (!path) {
    flashStatus(saveStatus, path.error().message);
    return;
  }
  settingsDialogs().openUrl(QUrl::fromLocalFile(path->isString() ? path->toString() : QString()));
}

}  // namespace kivomar::settings
