// Reading rendered entry documents in tests: the paragraphs with their text and format, the runs
// (fragments) with their text, colour, font, action, tool tip and inline cell, and small payload
// builders.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <memory>
#include <optional>

#include "entry/EntryDocument.h"
#include "entry/EntryRenderer.h"
#include "entry/RenderPayload.h"
#include "testing/QtPrinters.h"
#include "toolkit/Action.h"
#include "toolkit/Theme.h"

namespace kivomar::entry::entrytest {

inline Theme dark() { return themeNamed(QStringLiteral("dark")); }

inline QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
inline QJsonArray parseArray(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }

struct RunInfo {
  QString text;
  int position = 0;
  QTextCharFormat format;
  std::optional<Action> action;
  QString toolTip;
  std::shared_ptr<const InlineCell> cell;

  QString actionText() const { return action ? describeAction(*action) : QString(); }
  QColor color() const {
    const QBrush brush = format.foreground();
    return brush.color();
  }
  int fontSize() const { return format.font().pixelSize(); }
  template <class T>
  std::shared_ptr<const T> cellAs() const { return std::dynamic_pointer_cast<const T>(cell); }
};

struct Paragraph {
  QTextBlock block;
  QString text;
  QTextBlockFormat format;
  QList<RunInfo> runs;
};

inline QList<RunInfo> runsOf(const QTextDocument* doc, const QTextBlock& block) {
  QList<RunInfo> runs;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    RunInfo run;
    run.text = f.text();
    run.position = f.position();
    run.format = f.charFormat();
    run.action = actionFor(doc, run.format);
    run.toolTip = run.format.toolTip();
    run.cell = cellFor(doc, run.format);
    // One fragment may hold several cells of the same format: split them.
    if (run.cell && run.text.size() > 1) {
      for (int i = 0; i < run.text.size(); ++i) {
        RunInfo one = run;
        one.text = run.text.mid(i, 1);
        one.position = run.position + i;
        runs.push_back(one);
      }
      continue;
    }
    runs.push_back(run);
  }
  return runs;
}

// The paragraphs of the entry (the empty blocks around frames left out), in document order.
inline QList<Paragraph> paragraphsOf(const QTextDocument* doc) {
  QList<Paragraph> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (!b.blockFormat().hasProperty(kvParagraph)) continue;
    out.push_back({b, b.text(), b.blockFormat(), runsOf(doc, b)});
  }
  return out;
}

inline QList<RunInfo> allRuns(const QTextDocument* doc) {
  QList<RunInfo> runs;
  for (const Paragraph& p : paragraphsOf(doc)) runs += p.runs;
  return runs;
}

// The first run whose text is `text`.
inline std::optional<RunInfo> runWithText(const QTextDocument* doc, const QString& text) {
  for (const RunInfo& r : allRuns(doc)) {
    if (r.text == text) return r;
  }
  return std::nullopt;
}

// The runs that are cells of type T, in order.
template <class T>
QList<std::shared_ptr<const T>> cellsOf(const QTextDocument* doc) {
  QList<std::shared_ptr<const T>> out;
  for (const RunInfo& r : allRuns(doc)) {
    if (auto c = r.cellAs<T>()) out.push_back(c);
  }
  return out;
}

// The chip cells with their runs, in order.
inline QList<RunInfo> chipRuns(const QTextDocument* doc) {
  QList<RunInfo> out;
  for (const RunInfo& r : allRuns(doc)) {
    if (r.cellAs<ChipCell>()) out.push_back(r);
  }
  return out;
}

inline QStringList chipTexts(const QTextDocument* doc) {
  QStringList out;
  for (const RunInfo& r : chipRuns(doc)) out.push_back(r.cellAs<ChipCell>()->text.text);
  return out;
}

inline std::unique_ptr<QTextDocument> render(const QJsonObject& payload, const EntryOptions& options = {},
                                             const QStringList& labels = {}, qreal scale = 1) {
  return renderPayload(payload, dark(), options, labels, scale).document;
}

// The frames of the document (boxes and tables), in document order.
inline QList<QTextFrame*> framesOf(QTextFrame* frame) {
  QList<QTextFrame*> out;
  for (QTextFrame* child : frame->childFrames()) {
    out.push_back(child);
    out += framesOf(child);
  }
  return out;
}

// The frame that holds a paragraph.
inline QTextFrame* frameOf(const QTextBlock& block) { return QTextCursor(block).currentFrame(); }

}  // namespace kivomar::entry::entrytest
