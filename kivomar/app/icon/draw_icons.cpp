// Draws Kivomar's icon at build time: the tray images (tray/tray-24.png, tray-32.png,
// tray-40.png in the resources folder) and the application icon of the desktop's menu
// (icons/hicolor/<n>x<n>/apps/kivomar.png).
//
// The mark is the character 字 in white on a rounded square of deep blue with a darker rim, so it
// reads on light and dark panels alike; the lower edge of the square is drawn as the bottom of a
// book's pages. Sizes of 24 pixels and less leave the pages out and fill more of the square.
//
//   draw_icons <resources folder> <share folder>
//   draw_icons --preview <out.png>   every size on a light and a dark panel
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage drawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const bool small = size <= 24;
  const qreal s = size;
  const qreal margin = small ? s * 0.02 : s * 0.06;
  const QRectF square(margin, margin, s - 2 * margin, s - 2 * margin);
  const qreal radius = square.width() * 0.22;

  const QColor rim(0x17, 0x2B, 0x78);
  const qreal line = qMax(1.0, s / 48);
  // The pages: a paper-white block under the cover's lower edge, outlined like the cover.
  const QRectF cover = small ? square : square.adjusted(0, 0, 0, -s * 0.09);
  if (!small) {
    QPainterPath pages;
    pages.addRoundedRect(square.adjusted(s * 0.05, s * 0.10, -s * 0.05, 0), radius * 0.8, radius * 0.8);
    p.fillPath(pages, QColor(0xF4, 0xF1, 0xE8));
    p.setPen(QPen(rim, line));
    p.drawPath(pages);
    p.setPen(QPen(QColor(0xB8, 0xB2, 0xA0), line));
    const qreal y = cover.bottom() + (square.bottom() - cover.bottom()) * 0.5;
    p.drawLine(QPointF(square.left() + s * 0.12, y), QPointF(square.right() - s * 0.12, y));
  }
  QPainterPath body;
  body.addRoundedRect(cover, radius, radius);
  QLinearGradient fill(cover.topLeft(), cover.bottomRight());
  fill.setColorAt(0, QColor(0x3F, 0x6F, 0xE0));
  fill.setColorAt(1, QColor(0x23, 0x3F, 0xA8));
  p.fillPath(body, fill);
  p.setPen(QPen(rim, line));
  p.drawPath(body);

  // 字, as large as the cover allows, centred on its ink.
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setWeight(QFont::Black);
  font.setPixelSize(qRound(cover.height() * (small ? 0.78 : 0.70)));
  QPainterPath glyph;
  glyph.addText(0, 0, font, QStringLiteral("字"));
  const QRectF ink = glyph.boundingRect();
  glyph.translate(cover.center() - ink.center());
  p.setPen(Qt::NoPen);
  p.fillPath(glyph, Qt::white);
  return image;
}

bool save(const QImage& image, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

// Every size on a light and a dark panel, for looking at the icon.
QImage preview() {
  const QList<int> sizes{16, 22, 24, 32, 40, 48, 64, 128};
  int width = 16;
  for (int size : sizes) width += size + 16;
  QImage sheet(width, 2 * (128 + 32), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&sheet);
  p.fillRect(0, 0, width, 160, QColor(0xF2, 0xF2, 0xF2));
  p.fillRect(0, 160, width, 160, QColor(0x2B, 0x2B, 0x2B));
  int x = 16;
  for (int size : sizes) {
    const QImage icon = drawIcon(size);
    p.drawImage(x, 16, icon);
    p.drawImage(x, 176, icon);
    x += size + 16;
  }
  return sheet;
}

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--preview") {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return preview().save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_icons <resources folder> <share folder>\n");
    return 2;
  }
  // Drawing needs fonts, not a screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString resources = QString::fromLocal8Bit(argv[1]);
  const QString share = QString::fromLocal8Bit(argv[2]);
  bool ok = true;
  for (int size : {24, 32, 40}) {
    ok &= save(drawIcon(size), QStringLiteral("%1/tray/tray-%2.png").arg(resources).arg(size));
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    ok &= save(drawIcon(size), QStringLiteral("%1/icons/hicolor/%2x%2/apps/kivomar.png").arg(share).arg(size));
  }
  return ok ? 0 : 1;
}
