/*
 * Turns the engine's JSON replies into the popup's lists and payloads, and builds its timing,
 * trace and version texts. Each value's JSON type is checked before use: a wrong or missing one
 * gets a default, and a malformed list element is skipped, so a failed call passed in as a null
 * value gives an empty result and not an error.
 */
#include "popup/PopupText.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace kivomar::popup {
namespace {

QString textOr(const QJsonObject& object, const char* key, const QString& fallback = {}) {
  const QJsonValue v = object.value(QLatin1String(key));
  return v.isString() ? v.toString() : fallback;
}

// A JSON number in its plain form: 12 → "12", 12.5 → "12.5".
QString plainNumber(const QJsonValue& value) {
  const double v = value.toDouble();
  // Whole numbers go through an integer to avoid exponent notation. The bound keeps the cast
  // within range and the value exact; infinities and larger values take the general form below.
  if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 1e15) return QString::number(static_cast<qint64>(v));
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

SideList sideListOf(const QJsonValue& reply) {
  SideList out;
  const QJsonObject object = reply.isObject() ? reply.toObject() : QJsonObject();
  for (const QJsonValue& v : object.value(QLatin1String("items")).toArray()) {
    if (!v.isObject()) continue;
    const QJsonObject o = v.toObject();
    SideItem item;
    const QJsonValue id = o.value(QLatin1String("id"));
    item.id = id.isDouble() ? static_cast<qint64>(id.toDouble()) : 0;
    const QJsonValue pinned = o.value(QLatin1String("pinned"));
    // Only a JSON true pins the item; a number such as 1 does not.
    item.pinned = pinned.isBool() && pinned.toBool();
    item.lang = textOr(o, "lang", QStringLiteral("ja"));
    item.word = textOr(o, "word");
    item.reading = textOr(o, "reading");
    item.gloss = textOr(o, "gloss");
    out.items.push_back(std::move(item));
  }
  const QJsonValue total = object.value(QLatin1String("total"));
  // The total may exceed the rows sent; without one, the rows kept are counted, so three valid
  // items give 3.
  out.total = total.isDouble() ? static_cast<qint64>(total.toDouble()) : out.items.size();
  return out;
}

QList<Completion> completionsOf(const QJsonValue& reply) {
  QList<Completion> out;
  if (!reply.isArray()) return out;
  for (const QJsonValue& v : reply.toArray()) {
    if (!v.isArray()) continue;
    const QJsonArray pair = v.toArray();
    // The first element must be a string, the second is optional: ["warm"] gives "warm" with an
    // empty second text, while [5, "x"] is skipped.
    if (pair.isEmpty() || !pair[0].isString()) continue;
    out.push_back({pair[0].toString(), pair.size() > 1 && pair[1].isString() ? pair[1].toString() : QString()});
  }
  return out;
}

QJsonObject searchPayloadOf(const QJsonValue& reply, const QString& query) {
  if (reply.isObject()) return reply.toObject();
  // Without a usable reply the caller still gets a payload to render, which names the query but
  // holds no results.
  return {{QStringLiteral("kind"), QStringLiteral("search")}, {QStringLiteral("query"), query}};
}

QString timingTooltip(const QJsonObject& timing, qint64 uiMs) {
  const auto number = [&](const char* key) {
    const QJsonValue v = timing.value(QLatin1String(key));
    // A missing time reads as 0 here, whereas the trace line shows "-" for it.
    return v.isDouble() ? plainNumber(v) : QStringLiteral("0");
  };
  const QJsonValue prefetched = timing.value(QLatin1String("prefetched"));
  QString head = QStringLiteral("取詞 ") + number("captureMs") + QStringLiteral(" ms");
  if (prefetched.isBool() && prefetched.toBool()) head += QStringLiteral("（按住時已預取）");
  return head + QStringLiteral(" · 查詢 ") + number("lookupMs") + QStringLiteral(" ms · 畫面 ") + QString::number(uiMs) +
         QStringLiteral(" ms · 來源 ") + textOr(timing, "source");
}

QString traceLine(const QJsonObject& payload, double uiMs) {
  const QJsonValue timingValue = payload.value(QLatin1String("timing"));
  const QJsonObject timing = timingValue.isObject() ? timingValue.toObject() : QJsonObject();
  const auto number = [&](const char* key) {
    const QJsonValue v = timing.value(QLatin1String(key));
    return v.isDouble() ? plainNumber(v) : QStringLiteral("-");
  };
  const QJsonValue scanned = payload.value(QLatin1String("scannedText"));
  // A scanned text wins even when it is empty; the message stands in only when there is no such
  // string.
  const QString text = scanned.isString() ? scanned.toString() : textOr(payload, "message");
  return QStringLiteral("popup ") + textOr(payload, "kind") + QStringLiteral(" 「") + text + QStringLiteral("」 capture ") +
         number("captureMs") + QStringLiteral(" ms, lookup ") + number("lookupMs") + QStringLiteral(" ms, ui ") +
         QString::asprintf("%.1f", uiMs) + QStringLiteral(" ms");
}

bool traceEnabled() {
  // Read once per process, so later changes to the environment have no effect. The variable only
  // has to exist; its value does not matter.
  static const bool enabled = std::getenv("KIVOMAR_TRACE") != nullptr;
  return enabled;
}

QString brandText(const std::optional<QJsonValue>& version) {
  QString text = QStringLiteral("Kivomar v");
  // Without a version string the text ends after the "v".
  if (version && version->isString()) text += version->toString();
  return text;
}

}  // namespace kivomar::popup
