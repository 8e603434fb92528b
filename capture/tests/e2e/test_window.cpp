// A small Qt window with known Japanese and English lines, for the capture helper's end-to-end
// test and latency benchmark. Once shown it prints one JSON line on standard output naming screen
// points over chosen characters: {"targets":[{"name","x","y","line","char","index"},...]}.
// It stays open until it is killed or its standard input closes.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "window_protocol.h"

namespace {

struct Target {
  const char* name;
  int line;
  int index;  // character index (Unicode scalar values) within the line
};

const char* const kLines[] = {
    "日本語の文章を読んでいます。",
    "The quick brown fox jumps over the lazy dog.",
    "𠮟られた子供が静かに泣いている。",
    "この言葉を選んでください。",
};

const Target kTargets[] = {
    {"ja", 0, 4},        // 文
    {"en", 1, 10},       // b of "brown"
    {"astral", 2, 6},    // が, after the two-unit 𠮟
    {"selected", 3, 3},  // 葉, inside the selection 言葉
};

// Position (in UTF-16 units) in the document of character `index` of line `line`.
int doc_position(QTextDocument* doc, int line, int index) {
  QTextBlock block = doc->findBlockByNumber(line);
  QString text = block.text();
  int units = 0;
  for (int i = 0; i < index && units < text.size(); ++i) units += text.at(units).isHighSurrogate() ? 2 : 1;
  return block.position() + units;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTextEdit edit;
  edit.setReadOnly(true);
  edit.setFrameStyle(0);
  edit.setLineWrapMode(QTextEdit::NoWrap);
  QFont font("Noto Sans CJK JP");
  // KIVOMAR_TEST_FONT_PX picks another text size (for trying the recognizer on small text).
  const int px = qEnvironmentVariableIntValue("KIVOMAR_TEST_FONT_PX");
  font.setPixelSize(px > 0 ? px : 22);
  edit.setFont(font);
  edit.document()->setDocumentMargin(12);
  QStringList lines;
  for (const char* l : kLines) lines << QString::fromUtf8(l);
  edit.setPlainText(lines.join('\n'));
  edit.setStyleSheet("QTextEdit { background: white; color: black; }");

  // Select 言葉 in the last line.
  QTextCursor sel(edit.document());
  sel.setPosition(doc_position(edit.document(), 3, 2));
  sel.setPosition(doc_position(edit.document(), 3, 4), QTextCursor::KeepAnchor);
  edit.setTextCursor(sel);

  edit.setWindowTitle("kivomar capture test");
  edit.setGeometry(400, 300, 760, 260);
  edit.show();

  QTimer::singleShot(500, [&] {
    QJsonArray targets;
    for (const Target& t : kTargets) {
      const int pos = doc_position(edit.document(), t.line, t.index);
      QTextCursor c(edit.document());
      c.setPosition(pos);
      const QRect left = edit.cursorRect(c);
      c.setPosition(pos + (lines[t.line].at(pos - edit.document()->findBlockByNumber(t.line).position()).isHighSurrogate() ? 2 : 1));
      const QRect right = edit.cursorRect(c);
      const QPoint local((left.left() + right.left()) / 2, left.center().y());
      const QPoint global = edit.viewport()->mapToGlobal(local);
      const QString line = lines[t.line];
      QJsonObject o;
      o["name"] = t.name;
      o["x"] = global.x();
      o["y"] = global.y();
      o["line"] = line;
      o["index"] = t.index;
      // The whole text and the character's index in it, in characters.
      int doc_index = t.index;
      for (int l = 0; l < t.line; ++l) doc_index += int(lines[l].toUcs4().size()) + 1;
      o["document"] = lines.join('\n');
      o["docIndex"] = doc_index;
      const QList<uint> ucs4 = line.toUcs4();
      const char32_t ch = char32_t(ucs4[t.index]);
      o["char"] = QString::fromUcs4(&ch, 1);
      targets.append(o);
    }
    e2e_window::printTargets(targets);
  });

  // Quit when the driver closes our standard input.
  const auto input = e2e_window::quitWhenInputCloses(app);
  return app.exec();
}
