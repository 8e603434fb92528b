// Two windows side by side on a real X display, each with a line of Japanese on the same baseline,
// the left one's line ending at its right edge and the right one's starting at its left edge (a
// picture-only window beside a browser, say): the recognition test reads the right one's line at a
// point in it, and nothing of its neighbour. Once shown it prints one JSON line:
//   {"targets":[{"name","x","y","line","neighbour","char","windowLeft"}]}
// with the screen point over character `char` of `line`, and the left edge of its window. It stays open until its standard input
// closes.
#include <QApplication>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "window_protocol.h"

namespace {

constexpr int kTop = 300, kHeight = 60, kMargin = 6, kFontPx = 24;

// A window that draws one line, flush with its left or right edge.
class LineWindow final : public QWidget {
 public:
  LineWindow(QString line, bool flushRight) : line_(std::move(line)), flushRight_(flushRight) {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(kFontPx);
    setFont(font);
    setWindowFlag(Qt::FramelessWindowHint);
  }
  // Where the line starts in the window.
  int lineLeft() const {
    return flushRight_ ? width() - kMargin - QFontMetrics(font()).horizontalAdvance(line_) : kMargin;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.setFont(font());
    const QFontMetrics m(font());
    p.drawText(lineLeft(), (height() + m.ascent() - m.descent()) / 2, line_);
  }

 private:
  QString line_;
  bool flushRight_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString neighbour = QStringLiteral("今日はパンを買いました");
  const QString line = QStringLiteral("毎朝コーヒーを飲んでから出かけます");
  const int target = 7;  // 飲
  LineWindow left(neighbour, true), right(line, false);
  left.setGeometry(100, kTop, 420, kHeight);
  right.setGeometry(520, kTop, 560, kHeight);
  left.show();
  right.show();

  QTimer::singleShot(500, [&] {
    const QFontMetrics m(right.font());
    const int x = right.lineLeft() + m.horizontalAdvance(line.left(target)) + m.horizontalAdvance(line.at(target)) / 2;
    const QPoint global = right.mapToGlobal(QPoint(x, kHeight / 2));
    e2e_window::printTargets(QJsonArray{QJsonObject{{"name", "pair"},
                                                    {"x", global.x()},
                                                    {"y", global.y()},
                                                    {"line", line},
                                                    {"neighbour", neighbour},
                                                    {"char", QString(line.at(target))},
                                                    {"windowLeft", right.mapToGlobal(QPoint(0, 0)).x()}}});
  });

  const auto input = e2e_window::quitWhenInputCloses(app);
  return app.exec();
}
