// A small Qt window for the lookup road's end-to-end test: it shows a line with 食べた and reports
// on standard output, as JSON lines, the screen point over 食 ({"target": {"x", "y"}, "window":
// id}) once shown, then every key press it receives ({"key": Qt key code, "text"}).
// With --picture the line is a picture (its accessible tree holds no text: only text recognition
// reads it). It quits when its standard input closes.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void print(const QJsonObject& o) {
  const QByteArray out = QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n";
  std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
  std::fflush(stdout);
}

// Reports every key press that reaches the application.
class KeyReporter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
      auto* key = static_cast<QKeyEvent*>(event);
      QJsonObject o;
      o["key"] = key->key();
      o["text"] = key->text();
      print(o);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool picture = argc > 1 && QByteArray(argv[1]) == "--picture";
  KeyReporter reporter;
  app.installEventFilter(&reporter);

  QTextEdit edit;
  edit.setReadOnly(true);
  edit.setFrameStyle(0);
  edit.setLineWrapMode(QTextEdit::NoWrap);
  QFont font("Noto Sans CJK JP");
  font.setPixelSize(28);
  edit.setFont(font);
  edit.document()->setDocumentMargin(12);
  edit.setPlainText(QString::fromUtf8("昨日パンを食べた。"));
  edit.setStyleSheet("QTextEdit { background: white; color: black; }");
  edit.setWindowTitle("kivomar road test");
  edit.setGeometry(200, 200, 600, 160);

  // The same line drawn into a picture, at the text's place in the editor.
  const QString line = edit.toPlainText();
  const QFontMetrics metrics(font);
  constexpr int kMargin = 12;
  QPixmap drawn(600, 160);
  drawn.fill(Qt::white);
  {
    QPainter painter(&drawn);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(kMargin, kMargin + metrics.ascent(), line);
  }
  QLabel label;
  label.setPixmap(drawn);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setWindowTitle("kivomar road test");
  label.setGeometry(200, 200, 600, 160);
  QWidget& shown = picture ? static_cast<QWidget&>(label) : edit;
  shown.show();
  shown.activateWindow();

  QTimer::singleShot(500, [&] {
    if (picture) {
      // The middle of 食 (character 5 of the line).
      const int x = kMargin + metrics.horizontalAdvance(line.left(5)) + metrics.horizontalAdvance(line.mid(5, 1)) / 2;
      const QPoint global = label.mapToGlobal(QPoint(x, kMargin + metrics.height() / 2));
      QJsonObject target;
      target["x"] = global.x();
      target["y"] = global.y();
      QJsonObject o;
      o["target"] = target;
      o["window"] = QString::number(label.winId());
      print(o);
      return;
    }
    // The middle of 食 (character 5 of the line).
    QTextCursor c(edit.document());
    c.setPosition(5);
    const QRect left = edit.cursorRect(c);
    c.setPosition(6);
    const QRect right = edit.cursorRect(c);
    const QPoint global = edit.viewport()->mapToGlobal(QPoint((left.left() + right.left()) / 2, left.center().y()));
    QJsonObject target;
    target["x"] = global.x();
    target["y"] = global.y();
    QJsonObject o;
    o["target"] = target;
    o["window"] = QString::number(edit.window()->winId());
    print(o);
  });

  QSocketNotifier stdin_notifier(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&stdin_notifier, &QSocketNotifier::activated, [&] {
    char buf[256];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  return app.exec();
}
