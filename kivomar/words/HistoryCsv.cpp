/*
 * Builds the CSV text in memory, with no file access and no state kept between calls. historyCsv
 * joins csvHead and csvLines, and both send their cells through csvLine, which gives each one to
 * csvField for the guard and the quotes. Text stays UTF-16 until a finished block is converted, so
 * the lines of several csvLines calls can follow a single head in one file.
 */
#include "words/HistoryCsv.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include "words/HistoryRules.h"

namespace kivomar::words {

namespace {

bool looksLikeFormula(const QString& value) {
  // front() needs at least one character, so an empty cell leaves before it.
  if (value.isEmpty()) return false;
  const QChar first = value.front();
  return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

// The "text" (or "translation") of every example, one per line; a missing one is an empty line, so
// that the lines of the two columns stay side by side. With none of them there the cell is empty,
// not a bare line break (an English word's examples have no translations).
QString exampleLines(const QJsonObject& item, QLatin1String key) {
  QStringList lines;
  const QJsonValue examples = item.value(QLatin1String("examples"));
  if (!examples.isArray()) return {};
  bool any = false;
  for (const QJsonValue& example : examples.toArray()) {
    lines << plainTextOf(example.toObject().value(key));
    any = any || !lines.last().isEmpty();
  }
  // With two examples of which only the second has a translation, the cell is an empty line and
  // then that translation, level with its example in the other column.
  return any ? lines.join(u'\n') : QString();
}

QString csvLine(const QStringList& fields) {
  QStringList quoted;
  quoted.reserve(fields.size());
  for (const QString& field : fields) quoted << csvField(field);
  return quoted.join(u',');
}

}  // namespace

QString csvField(const QString& value) {
  QString field = value;
  // The apostrophe goes in before the quotes are added, so it is part of the cell's content: =A"B
  // becomes "'=A""B".
  if (looksLikeFormula(field)) field.prepend(u'\'');
  field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + field + u'"';
}

QByteArray csvHead() {
  QByteArray bytes("\xEF\xBB\xBF");
  // These titles must keep the order of the fields in csvLines; nothing else ties a column to its
  // name.
  bytes += csvLine({QStringLiteral("單字"), QStringLiteral("讀音"), QStringLiteral("意思"), QStringLiteral("例句"),
                    QStringLiteral("例句翻譯"), QStringLiteral("語言"), QStringLiteral("難度"), QStringLiteral("次數"),
                    QStringLiteral("第一次查詢"), QStringLiteral("最近查詢"), QStringLiteral("出處"),
                    QStringLiteral("資料夾")})
               .toUtf8();
  bytes += "\r\n";
  return bytes;
}

QByteArray csvLines(const QList<QJsonObject>& items, const QList<QJsonObject>& folders) {
  QHash<qint64, QString> names;
  for (const QJsonObject& folder : folders) {
    const qint64 id = integerOf(folder.value(QLatin1String("id")));
    // The first folder with an id gives the name; a later duplicate is passed over.
    if (!names.contains(id)) names.insert(id, textOf(folder.value(QLatin1String("name"))));
  }
  QString text;
  for (const QJsonObject& item : items) {
    QStringList folderNames;
    // Names follow the order of the item's own ids, not that of `folders`.
    for (const qint64 id : folderIdsOf(item)) folderNames << names.value(id);
    text += csvLine({
        plainTextOf(item.value(QLatin1String("word"))),
        plainTextOf(item.value(QLatin1String("reading"))),
        plainTextOf(item.value(QLatin1String("gloss"))),
        exampleLines(item, QLatin1String("text")),
        exampleLines(item, QLatin1String("translation")),
        languageLabel(plainTextOf(item.value(QLatin1String("lang")))),
        textOf(item.value(QLatin1String("level"))),
        QString::number(integerOf(item.value(QLatin1String("count")))),
        dateTimeText(integerOf(item.value(QLatin1String("firstAt")))),
        dateTimeText(integerOf(item.value(QLatin1String("lastAt")))),
        plainTextOf(item.value(QLatin1String("context"))),
        folderNames.join(QStringLiteral("、")),
    });
    text += QStringLiteral("\r\n");
  }
  return text.toUtf8();
}

QByteArray historyCsv(const QList<QJsonObject>& items, const QList<QJsonObject>& folders) {
  return csvHead() + csvLines(items, folders);
}

QString exportFileName(const std::optional<QString>& folder) {
  // No folder and a folder with an empty name differ: the latter gives "Kivomar-.csv".
  if (!folder) return QStringLiteral("Kivomar-history.csv");
  QString name = *folder;
  name.replace(u'/', u'-');
  return QStringLiteral("Kivomar-") + name + QStringLiteral(".csv");
}

}  // namespace kivomar::words
