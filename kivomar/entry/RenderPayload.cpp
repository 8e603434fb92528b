/*
 * Turns one JSON payload into a finished document by running a single renderer over it, and
 * derives the short labels that name a payload elsewhere. The trail is written first, then the
 * body chosen by "kind", and the trailing line feed is trimmed before the length is read and the
 * document taken out. Labels come from the same payload members that the body is drawn from, so a
 * lookup's label matches its first entry.
 */
#include "entry/RenderPayload.h"

#include <QTextDocument>

#include "entry/JsonRead.h"

namespace kivomar::entry {
namespace {

// Gives an empty string both for an empty list and for a first entry without the member, so
// callers test just for emptiness.
QString firstText(const QList<QJsonObject>& entries, const QString& key) {
  if (entries.isEmpty()) return {};
  return json::textOr(entries.front(), key);
}

// Term lookups sit one level deeper than the other lists, as an object with its own "entries"; a
// missing object gives no entries.
QList<QJsonObject> termEntries(const QJsonObject& payload, const QString& key) {
  if (const auto result = json::object(payload, key)) return json::objects(*result, QStringLiteral("entries"));
  return {};
}

}  // namespace

void finishOutput(EntryRenderer& renderer) { renderer.finishOutput(); }

RenderedEntry renderPayload(const QJsonObject& payload, const Theme& theme, const EntryOptions& options,
                            const QStringList& backLabels, qreal scale) {
  EntryRenderer r(theme, scale, options);
  if (!backLabels.isEmpty()) r.renderTrail(backLabels, stackLabel(payload));
  const QString kind = json::textOr(payload, QStringLiteral("kind"));
  const std::optional<QString> sentence = json::text(payload, QStringLiteral("sentence"));
  if (kind == QLatin1String("terms")) {
    r.renderSentenceLink(sentence);
    r.renderTerms(termEntries(payload, QStringLiteral("result")));
  } else if (kind == QLatin1String("kanji")) {
    r.renderSentenceLink(sentence);
    r.renderEach(json::objects(payload, QStringLiteral("entries")), &EntryRenderer::renderKanjiEntry);
  } else if (kind == QLatin1String("sentence")) {
    r.renderSentence(payload);
  } else if (kind == QLatin1String("english")) {
    r.renderSentenceLink(sentence);
    r.renderEach(json::objects(payload, QStringLiteral("entries")), &EntryRenderer::renderEnglishEntry);
  } else if (kind == QLatin1String("search")) {
    r.renderSearch(payload);
  } else {
    r.renderMessage(json::textOr(payload, QStringLiteral("message"), QStringLiteral("查無結果")),
                    json::textOr(payload, QStringLiteral("detail")));
  }
  finishOutput(r);
  RenderedEntry out;
  // The length is read while the renderer still holds the document; takeDocument then hands
  // ownership to the result.
  out.length = r.length();
  out.document = r.takeDocument();
  return out;
}

QString payloadWord(const QJsonObject& payload) {
  const QString kind = json::textOr(payload, QStringLiteral("kind"));
  if (kind == QLatin1String("terms")) return firstText(termEntries(payload, QStringLiteral("result")), QStringLiteral("expression"));
  if (kind == QLatin1String("kanji")) return firstText(json::objects(payload, QStringLiteral("entries")), QStringLiteral("character"));
  if (kind == QLatin1String("search")) {
    // Japanese terms come before English words here, in the order renderSearch draws them.
    const QString word = firstText(termEntries(payload, QStringLiteral("terms")), QStringLiteral("expression"));
    if (!word.isEmpty()) return word;
    return firstText(json::objects(payload, QStringLiteral("english")), QStringLiteral("word"));
  }
  if (kind == QLatin1String("english")) return firstText(json::objects(payload, QStringLiteral("entries")), QStringLiteral("word"));
  return {};
}

QString stackLabel(const QJsonObject& payload) {
  const QString word = payloadWord(payload);
  // Falls from the looked-up word to a label for the kind: a search without hits shows its query,
  // and an empty query a fixed word.
  if (!word.isEmpty()) return word;
  const QString kind = json::textOr(payload, QStringLiteral("kind"));
  if (kind == QLatin1String("sentence")) return QStringLiteral("整句分析");
  if (kind == QLatin1String("search")) {
    const QString query = json::textOr(payload, QStringLiteral("query"));
    return query.isEmpty() ? QStringLiteral("搜尋") : query;
  }
  return QStringLiteral("上一頁");
}

}  // namespace kivomar::entry
