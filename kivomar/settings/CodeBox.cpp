#include "settings/CodeBox.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace kivomar::settings {

QString breakBetweenWords(const QString& code, qreal width, const std::function<qreal(const QString&)>& advance) {
  QString out = code;
  qsizetype lineStart = 0;
  qsizetype lastSpace = -1;  // the last space after the line's first word
  bool inIndent = true;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c == u'\n') {
      lineStart = i + 1;
      lastSpace = -1;
      inIndent = true;
      continue;
    }
    if (c == u' ') {
      if (!inIndent) lastSpace = i;
      continue;
    }
    inIndent = false;
    if (lastSpace > lineStart && advance(out.mid(lineStart, i - lineStart + 1)) > width) {
      out[lastSpace] = QChar::LineSeparator;
      lineStart = lastSpace + 1;
      lastSpace = -1;
    }
  }
  return out;
}

CodeBox::CodeBox(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setAcceptRichText(false);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Breaks between words are placed by `rebreak`; a word longer than the box breaks where it must.
  setWordWrapMode(QTextOption::WrapAnywhere);
}

void CodeBox::setCode(const QString& code) {
  code_ = code;
  rebreak();
}

void CodeBox::rebreak() {
  // The width the text has inside the document's margins, less a pixel of rounding.
  const qreal width = viewport()->width() - 2 * document()->documentMargin() - 1;
  const QFontMetricsF metrics(font());
  const QString shown = breakBetweenWords(code_, width, [&](const QString& s) { return metrics.horizontalAdvance(s); });
  if (shown == shown_) return;
  shown_ = shown;
  setPlainText(shown);
}

void CodeBox::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  rebreak();
}

void CodeBox::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) rebreak();
}

QMimeData* CodeBox::createMimeDataFromSelection() const {
  // The breaks the box placed are spaces of the code; the code's own lines are line ends.
  QString text = textCursor().selectedText();
  text.replace(QChar::LineSeparator, u' ');
  text.replace(QChar::ParagraphSeparator, u'\n');
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}

}  // namespace kivomar::settings
