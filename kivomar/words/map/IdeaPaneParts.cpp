#include "words/map/IdeaPaneParts.h"

#include <QJsonArray>
#include <QLabel>
#include <QVariant>

#include "toolkit/UserDefaults.h"
#include "words/map/IdeaWindowController.h"

namespace kivomar::words::idea {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

bool readAutoSpeak() {
  const QVariant value = userDefaults().value(QString::fromLatin1(kAutoSpeakKey));
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // The settings file keeps Booleans as the words "true" and "false".
  if (value.typeId() == QMetaType::QString) return value.toString() != QLatin1String("false");
  return true;
}

QStringList readSeen() {
  const QVariant value = userDefaults().value(QString::fromLatin1(kSeenKey));
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  if (value.typeId() == QMetaType::QString) return {value.toString()};
  if (value.typeId() == QMetaType::QVariantList) {
    QStringList ids;
    for (const QVariant& v : value.toList()) {
      if (v.typeId() == QMetaType::QString) ids << v.toString();
    }
    return ids;
  }
  return {};
}

QList<QJsonObject> entriesOf(const CallResult& reply) {
  QList<QJsonObject> entries;
  if (!reply || !reply->isObject()) return entries;
  const QJsonValue list = reply->toObject().value(QStringLiteral("entries"));
  if (!list.isArray()) return entries;
  for (const QJsonValue& v : list.toArray()) {
    if (v.isObject()) entries.push_back(v.toObject());
  }
  return entries;
}

}  // namespace kivomar::words::idea
