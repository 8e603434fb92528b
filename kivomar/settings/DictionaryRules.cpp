/*
 * Turns the engine's JSON rows and import payloads into the texts of the dictionaries page, and
 * computes the id order that a move asks for. Each function reads only its arguments and keeps no
 * state. Keys go through tolerant readers, so a missing or wrongly typed value becomes a default
 * instead of an error. Text taken from a dictionary passes through visibleText before it is shown,
 * and long fields are cut first.
 */
#include "settings/DictionaryRules.h"

#include "toolkit/Chars.h"

namespace kivomar::settings {
namespace {

// An integral JSON number, or `fallback`.
qint64 integer(const QJsonObject& o, const char* key, qint64 fallback) {
  // A number sent as text, such as "12", is a JSON string and not a double, so it gives
  // `fallback`.
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isDouble() ? static_cast<qint64>(v.toDouble()) : fallback;
}

// A number as the engine sent it: integral values without a fraction.
QString plainNumber(const QJsonValue& v) {
  if (!v.isDouble()) return QStringLiteral("0");
  const double d = v.toDouble();
  // The round trip through qint64 detects a fraction: 12.0 comes back equal and prints "12", while
  // 2.5 comes back as 2 and falls through to print "2.5".
  if (d == static_cast<double>(static_cast<qint64>(d))) return QString::number(static_cast<qint64>(d));
  return QString::number(d);
}

}  // namespace

qint64 dictionaryId(const QJsonObject& row) { return integer(row, "id", 0); }

bool dictionaryEnabled(const QJsonObject& row) {
  const QJsonValue v = row.value(QLatin1String("enabled"));
  // Only an explicit false switches a row off.
  return !v.isBool() || v.toBool();
}

QString dictionaryTitle(const QJsonObject& row) { return visibleText(row.value(QLatin1String("title")).toString()); }

QString dictionaryDetail(const QJsonObject& row, const QLocale& locale) {
  QString text = locale.toString(integer(row, "termCount", 0)) + QStringLiteral(" 詞條");
  const qint64 kanji = integer(row, "kanjiCount", 0);
  if (kanji >= 1) text += QStringLiteral(" / ") + locale.toString(kanji) + QStringLiteral(" 漢字");
  const QString revision = row.value(QLatin1String("revision")).toString();
  if (!revision.isEmpty()) text += QStringLiteral("\u3000rev ") + visibleText(cutWithEllipsis(revision, kMaxRevisionShown));
  return text;
}

QString dictionaryTooltip(const QJsonObject& row) {
  const QJsonValue description = row.value(QLatin1String("description"));
  if (!description.isString()) return dictionaryTitle(row);
  return visibleText(cutWithEllipsis(description.toString(), kMaxToolTipCharacters), TextLines::Many);
}

std::optional<QList<qint64>> movedOrder(const QList<QJsonObject>& rows, int index, bool down) {
  QList<qint64> ids;
  for (const QJsonObject& row : rows) ids << dictionaryId(row);
  // With ids 7, 8, 9, moving index 1 down swaps it with index 2 and gives 7, 9, 8. Moving index 0
  // up makes `other` -1, which the next check turns into no order at all.
  const int other = down ? index + 1 : index - 1;
  if (index < 0 || index >= ids.size() || other < 0 || other >= ids.size()) return std::nullopt;
  ids.swapItemsAt(index, other);
  return ids;
}

QString importResultText(const QJsonObject& summary) {
  QString text = QStringLiteral("已匯入「") + dictionaryTitle(summary) + QStringLiteral("」:") +
                 QString::number(integer(summary, "termCount", 0)) + QStringLiteral(" 詞條");
  const qint64 kanji = integer(summary, "kanjiCount", 0);
  if (kanji > 0) text += QStringLiteral("、") + QString::number(kanji) + QStringLiteral(" 漢字");
  return text;
}

QString importProgressText(const QJsonObject& payload) {
  const QString counts = plainNumber(payload.value(QLatin1String("done"))) + QLatin1Char('/') +
                         plainNumber(payload.value(QLatin1String("total")));
  // The type of "title" picks the wording, so even an empty string counts as a named dictionary.
  const QJsonValue title = payload.value(QLatin1String("title"));
  if (title.isString()) return QStringLiteral("正在匯入內附字典「") + visibleText(title.toString()) + QStringLiteral("」… ") + counts;
  return QStringLiteral("匯入中… ") + counts;
}

}  // namespace kivomar::settings
