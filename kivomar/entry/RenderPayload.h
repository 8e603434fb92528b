// The one entry point that turns a payload into the document an entry text view shows: a fresh
// renderer, the back-stack trail, the renderer of the payload's kind, and the trimmed result.
// The popup calls it for every display (all options on, its back stack's labels, its zoom), the
// warm-up and the snapshot mode too (all options on, no labels, scale 1). Main thread only.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "entry/EntryRenderer.h"
#include "toolkit/Theme.h"

class QTextDocument;

namespace kivomar::entry {

// A rendered payload: the document and the length of its text (UTF-16 units, as the snapshot
// timings count characters).
struct RenderedEntry {
  std::unique_ptr<QTextDocument> document;
  qsizetype length = 0;
};

// Renders `payload` by its "kind": "terms", "kanji", "sentence", "english", "search", anything
// else a notice ("message", default "查無結果", and "detail"). With back labels the trail comes
// first, ending in the payload's own label.
RenderedEntry renderPayload(const QJsonObject& payload, const Theme& theme, const EntryOptions& options,
                            const QStringList& backLabels, qreal scale);

// Takes one trailing line feed off the renderer's output and finishes its document.
void finishOutput(EntryRenderer& renderer);

// The main word of a payload (the looked-up word), or empty.
QString payloadWord(const QJsonObject& payload);
// The label of a payload in the back stack and the trail.
QString stackLabel(const QJsonObject& payload);

}  // namespace kivomar::entry
