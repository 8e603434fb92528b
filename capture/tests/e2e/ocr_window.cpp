// A window that shows a few hard strips of the text recognition test set on a real X display, for
// the end-to-end test of the recognition road: a dark-theme line, selected words and small text.
// Once shown it prints one JSON line naming, for each strip, the screen point over the target
// character and what the helper should answer there:
//   {"targets":[{"name","x","y","word","wordOffset","lineTop","lineBottom"},...]}
// where wordOffset is the index of the target character within the word. It stays open until its
// standard input closes.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "ocr_set/ocr_cases.h"
#include "window_protocol.h"

namespace {

// Space between strips, so that each capture holds one strip only (a capture is exactly the strip
// round its point); small enough for all of them to fit the test display's 800 rows.
constexpr int kGap = 8;

struct Shown {
  ocr_set::Case c;
  ocr_set::Drawn d;
  int top = 0;
};

class StripWindow final : public QWidget {
 public:
  explicit StripWindow(std::vector<Shown> strips) : strips_(std::move(strips)) {}
  const std::vector<Shown>& strips() const { return strips_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (const Shown& s : strips_) p.drawImage(0, s.top, s.d.image);
  }

 private:
  std::vector<Shown> strips_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // One case per hard style: a dark theme, a selected word, 11 px English, a selected Japanese
  // word, and small Japanese after a Latin word (which the first reading takes for Latin letters).
  const ocr_set::Case cases[] = {
      ocr_set::make_case("dark", 14, 0, 0),     ocr_set::make_case("partial", 16, 0, 4),
      ocr_set::make_case("light", 11, 0, 5),    ocr_set::make_case("partial", 14, 0, 2),
      ocr_set::make_case("light", 11, 0, 9),
  };
  std::vector<Shown> strips;
  int top = 0;
  for (const ocr_set::Case& c : cases) {
    strips.push_back(Shown{c, ocr_set::draw(c), top});
    top += ocr_set::kStripHeight + kGap;
  }
  StripWindow window(strips);
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.setGeometry(200, 20, ocr_set::kStripWidth, top);
  window.show();

  QTimer::singleShot(500, [&] {
    QJsonArray targets;
    for (const Shown& s : window.strips()) {
      const QPoint global = window.mapToGlobal(QPoint(ocr_set::kStripWidth / 2, s.top + ocr_set::kStripHeight / 2));
      const QPoint origin = window.mapToGlobal(QPoint(0, s.top));
      QJsonObject o;
      o["name"] = s.c.name;
      o["x"] = global.x();
      o["y"] = global.y();
      o["word"] = s.c.word;
      o["wordOffset"] = s.c.char_index - int(s.c.text.indexOf(s.c.word));
      o["lineTop"] = origin.y() + s.d.line_box.top();
      o["lineBottom"] = origin.y() + s.d.line_box.bottom();
      targets.append(o);
    }
    e2e_window::printTargets(targets);
  });

  const auto input = e2e_window::quitWhenInputCloses(app);
  return app.exec();
}
