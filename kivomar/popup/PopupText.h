// The popup's pure text rules: what the engine's replies become (side-list rows, completions,
// search payloads), the timing tool tip and the trace line, and the trimming of a query. No widget
// here; tests check them with tables.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

#include "popup/SideGeometry.h"

namespace kivomar::popup {

// The words of a "sidebar_words" reply and its total (the number of words when "total" is missing).
struct SideList {
  QList<SideItem> items;
  qint64 total = 0;
};
SideList sideListOf(const QJsonValue& reply);

// One completion: the text and its detail (a reading, or the start of a translation).
using Completion = QPair<QString, QString>;
// The completions of a "complete" reply: each inner list whose first element is text; the detail
// is its second element when that is text, else empty.
QList<Completion> completionsOf(const QJsonValue& reply);

// The "search" reply as a payload; {"kind": "search", "query": q} when it is no object.
QJsonObject searchPayloadOf(const QJsonValue& reply, const QString& query);

// The brand's tool tip for a payload's "timing" object and the milliseconds the display took:
// "取詞 12 ms（按住時已預取） · 查詢 3 ms · 畫面 5 ms · 來源 accessibility".
QString timingTooltip(const QJsonObject& timing, qint64 uiMs);

// The line KIVOMAR_TRACE writes for each lookup shown:
// "popup terms 「食べる」 capture 38 ms, lookup 12 ms, ui 6.4 ms".
QString traceLine(const QJsonObject& payload, double uiMs);

// Whether the environment holds KIVOMAR_TRACE (read once).
bool traceEnabled();

// The brand text: "Kivomar v" and the version when the reply is text.
QString brandText(const std::optional<QJsonValue>& version);

}  // namespace kivomar::popup
