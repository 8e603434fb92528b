// The word map's opening animation on the offscreen platform: a map of 30 related words on three
// rings (the shape of the shipped graph's map of 猫) is laid out, the room it needs where little of
// it is in sight is found, then every frame of its 1.4-second opening is drawn into an image at 60
// frames a second, and finally the view animates on its own timer in a shown window while the
// frames it paints are counted. Printed as "name: value" lines: layout time, the time to find the
// room, the median and 95th-percentile time of one frame, and the frames the running animation
// painted per second.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frontend_bench.h"
#include "toolkit/Fonts.h"
#include "words/map/MapLayout.h"
#include "words/map/MapView.h"

namespace {

using kivomar::words::idea::MapView;

using frontend_bench::msSince;
using frontend_bench::percentile;

QJsonObject word(const char* ja, const char* reading, const char* en, const char* zh, const char* why,
                 const char* jlpt = nullptr) {
  return {{"id", QString("ja:%1:%2").arg(QString::fromUtf8(ja), QString::fromUtf8(reading))},
          {"ja", QString::fromUtf8(ja)},
          {"reading", QString::fromUtf8(reading)},
          {"en", QString::fromUtf8(en)},
          {"zh", QString::fromUtf8(zh)},
          {"pos", "noun"},
          {"jlpt", jlpt ? QJsonValue(QString::fromLatin1(jlpt)) : QJsonValue()},
          {"cefr", QJsonValue()},
          {"why", QString::fromLatin1(why)},
          {"via", QJsonValue()}};
}

// Thirty words in rings of 6, 10 and 14, like the shipped graph's map of 猫.
QJsonObject catMap() {
  const QJsonArray ring0{word("ジャガー", "ジャガー", "jaguar", "美洲豹，捷豹", "related"),
                         word("ライオン", "ライオン", "lion", "獅子，獅", "related"),
                         word("獅子", "しし", "lion", "獅子，獅", "related"),
                         word("クマ", "クマ", "bear", "熊，熊瞎子", "related"),
                         word("熊", "くま", "bear", "熊，熊瞎子", "related", "N2"),
                         word("パンダ", "パンダ", "panda", "熊貓", "hub")};
  const QJsonArray ring1{word("ウルフ", "ウルフ", "wolf", "狼，色狼", "hub"),
                         word("フェレット", "フェレット", "ferret", "雪貂", "hub"),
                         word("ワンコ", "ワンコ", "dog", "狗，狗狗", "hub"),
                         word("戌", "いぬ", "dog", "狗，狗狗", "hub"),
                         word("山猫", "やまねこ", "wildcat", "", "kanji"),
                         word("ネズミ", "ネズミ", "mouse", "鼠標，老鼠", "hub"),
                         word("ハムスター", "ハムスター", "hamster", "倉鼠", "hub"),
                         word("マウス", "マウス", "mouse", "鼠標，老鼠", "hub"),
                         word("アニマル", "アニマル", "animal", "動物，獸", "synonym"),
                         word("ビースト", "ビースト", "beast", "獸，野獸", "synonym")};
  const QJsonArray ring2{word("子", "ね", "rat", "老鼠，鼠", "hub"),
                         word("家畜", "かちく", "livestock", "牲畜，芻豢", "hub"),
                         word("象", "ぞう", "elephant", "象，大象", "hub", "N3"),
                         word("鼠", "ねずみ", "mouse", "鼠標，老鼠", "hub"),
                         word("子猫", "こねこ", "kitten", "小貓，貓兒", "kanji"),
                         word("タヌキ", "タヌキ", "raccoon dog", "貉子，狸貓", "hub"),
                         word("狸", "たぬき", "raccoon dog", "貉子，狸貓", "hub"),
                         word("動物", "どうぶつ", "animal", "動物，獸", "related", "N4"),
                         word("畜生", "ちくしょう", "beast", "獸，野獸", "antonym"),
                         word("カキ", "カキ", "oyster", "牡蠣，蚵仔", "hub"),
                         word("カメ", "カメ", "tortoise", "龜，烏龜", "hub"),
                         word("カンガルー", "カンガルー", "kangaroo", "袋鼠", "hub"),
                         word("キャメル", "キャメル", "camel", "駱駝，駱", "hub"),
                         word("コアラ", "コアラ", "koala", "考拉，樹袋熊", "hub")};
  return {{"lang", "ja"},
          {"center", word("猫", "ねこ", "cat", "貓", "related", "N4")},
          {"rings", QJsonArray{ring0, ring1, ring2}},
          {"more", 69}};
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  const QJsonObject map = catMap();
  const kivomar::Theme theme = kivomar::themeNamed(QStringLiteral("dark"));

  // Layout: text measured and lines built once per map.
  std::vector<double> layouts;
  for (int i = 0; i < 43; ++i) {
    QElapsedTimer t;
    t.start();
    const auto layout = kivomar::words::idea::layoutMap(&map, QSizeF(1100, 620), QStringLiteral("ja"), theme);
    if (i >= 3) layouts.push_back(msSince(t));
    if (layout.nodes.size() != 30) return 1;
  }
  std::printf("idea_map_layout_ms: %.2f\n", percentile(layouts, 0.5));

  // The room the map needs where little of it is in sight (beside the detail panel at 200 % on a
  // 1024 × 600 screen): the layouts tried until one holds every word.
  std::vector<double> rooms;
  for (int i = 0; i < 13; ++i) {
    QElapsedTimer t;
    t.start();
    const auto room = kivomar::words::idea::mapRoom(map, QSizeF(242, 140), QStringLiteral("ja"), theme, 2);
    if (i >= 3) rooms.push_back(msSince(t));
    if (room.layout.leftOut != 0) return 1;
  }
  std::printf("idea_map_room_242x140_ms: %.2f\n", percentile(rooms, 0.5));

  // Every frame of the opening at 60 frames a second, drawn at fixed times into an image of the view.
  for (const QSize size : {QSize(1100, 620), QSize(660, 560)}) {
    MapView view;
    view.resize(size);
    double now = 0;
    view.clock = [&now] { return now; };
    std::vector<double> frames;
    std::vector<double> changes;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < 6; ++run) {
      now = 0;
      QElapsedTimer change;
      change.start();
      view.setMap(map);
      if (run > 0) changes.push_back(msSince(change));
      for (int frame = 0; frame <= 84; ++frame) {
        now = frame / 60.0;
        QElapsedTimer t;
        t.start();
        QPainter painter(&image);
        view.drawMap(painter);
        painter.end();
        if (run > 0) frames.push_back(msSince(t));
      }
    }
    const QString name = QStringLiteral("idea_map_frame_%1x%2").arg(size.width()).arg(size.height());
    std::printf("%s_map_change_ms: %.2f\n", qPrintable(name), percentile(changes, 0.5));
    std::printf("%s_median_ms: %.2f\n", qPrintable(name), percentile(frames, 0.5));
    std::printf("%s_p95_ms: %.2f\n", qPrintable(name), percentile(frames, 0.95));
    std::printf("%s_max_ms: %.2f\n", qPrintable(name), percentile(frames, 1.0));
  }

  // The animation as it runs: the view's own 60-per-second tick on Qt's timers, in a shown window.
  MapView view;
  view.resize(1100, 620);
  view.show();
  PaintCounter counter;
  view.installEventFilter(&counter);
  std::vector<double> rates;
  for (int run = 0; run < 5; ++run) {
    QCoreApplication::processEvents();
    counter.paints = 0;
    QElapsedTimer t;
    t.start();
    view.setMap(map);
    while (view.animating()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    rates.push_back(counter.paints / seconds);
  }
  std::printf("idea_map_animation_fps: %.1f\n", percentile(rates, 0.5));
  return 0;
}
