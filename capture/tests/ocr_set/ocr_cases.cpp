#include "ocr_cases.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace ocr_set {

namespace {

struct Target {
  const char* text;
  const char* word;
};

// Japanese, English, mixed and long lines; the word under the point in each.
const Target kTargets[] = {
    {"日本語の文章を読んでいます。", "文章"},
    {"東京駅から新幹線で大阪へ向かった。", "新幹線"},
    {"彼女は毎朝コーヒーを飲みながら新聞を読む。", "コーヒー"},
    {"昨日の会議では来年度の予算と新しいプロジェクトの進め方について長い時間をかけて話し合いました。", "プロジェクト"},
    {"The quick brown fox jumps over the lazy dog.", "brown"},
    {"Please remember to save your work before closing the window.", "remember"},
    {"In the beginning of the twentieth century most people still travelled by train when they visited "
     "their relatives.",
     "travelled"},
    {"このアプリはLinuxとWindowsで動きます。", "Linux"},
    {"明日のmeetingは午後三時から始まります。", "meeting"},
    {"Tesseractで画面の文字を認識する。", "画面"},
    {"git commit を実行してから push してください。", "commit"},
    {"The word 勉強 means study in Japanese.", "勉強"},
};
constexpr int kLineCount = int(sizeof kTargets / sizeof kTargets[0]);

// Dark themes: background and text.
const QColor kDark[][2] = {
    {QColor("#1e1e1e"), QColor("#d4d4d4")}, {QColor("#282c34"), QColor("#abb2bf")},
    {QColor("#002b36"), QColor("#93a1a1")}, {QColor("#2b2b2b"), QColor("#a9b7c6")},
    {QColor("#000000"), QColor("#c0c0c0")},
};
// Selection highlights of common toolkits and themes (text on them is white).
const QColor kSelection[] = {QColor("#3584e4"), QColor("#308cc6"), QColor("#0078d7"), QColor("#3daee9"),
                             QColor("#4a90d9")};
// Coloured panels: background and text.
const QColor kPanel[][2] = {
    {QColor("#fff59d"), QColor("#1a237e")}, {QColor("#2e7d32"), QColor("#ffffff")},
    {QColor("#ffe0b2"), QColor("#b71c1c")}, {QColor("#37474f"), QColor("#ffeb3b")},
    {QColor("#4a148c"), QColor("#00e5ff")}, {QColor("#b2dfdb"), QColor("#004d40")},
};

template <typename T, size_t N>
const T& pick(const T (&table)[N], int i) {
  return table[size_t(i) % N];
}

QString u(const char* s) { return QString::fromUtf8(s); }

// Laid-out text of one line in `font`.
struct Laid {
  QTextLayout layout;
  Laid(const QString& text, const QFont& font) : layout(text, font) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
  }
  double x_of(int pos) const { return layout.lineAt(0).cursorToX(pos); }
};

}  // namespace

int line_count() { return kLineCount; }

Case make_case(const QString& style, int px, int font, int line) {
  Case c;
  c.style = style;
  c.px = px;
  c.font = kFonts[font];
  c.line = line;
  c.name = QString("%1/%2/%3/%4").arg(style).arg(px).arg(font == 0 ? "sans" : "serif").arg(line);
  c.text = u(kTargets[line].text);
  c.word = u(kTargets[line].word);
  // Every line is in the Basic Multilingual Plane, so UTF-16 positions are character indexes.
  c.char_index = int(c.text.indexOf(c.word)) + (line + px) % int(c.word.size());
  return c;
}

std::vector<Case> all_cases() {
  std::vector<Case> out;
  for (const QString& style : kStyles)
    for (int px : kSizes)
      for (int font = 0; font < int(kFonts.size()); ++font)
        for (int line = 0; line < kLineCount; ++line) out.push_back(make_case(style, px, font, line));
  return out;
}

bool font_available(const QString& family) {
  return QFontDatabase::families().contains(family) && QFontDatabase::styles(family).contains("Regular");
}

Drawn draw(const Case& c) {
  QFont font(c.font);
  font.setPixelSize(c.px);
  font.setStyleStrategy(QFont::PreferAntialias);
  const QFontMetricsF fm(font);
  const double height = fm.ascent() + fm.descent();
  const double pitch = std::round(c.px * 1.4 + 2);

  // The page: plain, or the dark theme's background.
  QColor page = Qt::white, ink = Qt::black;
  if (c.style == "dark") {
    page = pick(kDark, c.line)[0];
    ink = pick(kDark, c.line)[1];
  }

  Drawn d;
  d.image = QImage(kStripWidth, kStripHeight, QImage::Format_RGB32);
  d.image.fill(page);
  QPainter p(&d.image);
  p.setRenderHint(QPainter::TextAntialiasing);

  // The target line, placed so that its character's centre lands on the strip's centre.
  Laid target(c.text, font);
  const double cx = (target.x_of(c.char_index) + target.x_of(c.char_index + 1)) / 2;
  const double left = std::round(kStripWidth / 2.0 - cx);
  const double top = std::round(kStripHeight / 2.0 - height / 2);
  d.point = QPointF(left + cx, top + height / 2);
  d.line_box = QRectF(left, top, target.layout.lineAt(0).naturalTextWidth(), height);

  // A coloured panel behind the target line and the line above it, from a little left of the text
  // to the strip's right edge; the rest of the page stays plain.
  QColor panel_ink = ink;
  double panel_top = 0, panel_bottom = 0;
  if (c.style == "panel") {
    const QColor bg = pick(kPanel, c.line)[0];
    panel_ink = pick(kPanel, c.line)[1];
    panel_top = top - pitch - 6;
    panel_bottom = top + height + 6;
    p.fillRect(QRectF(left - 10, panel_top, kStripWidth - (left - 10) + 10, panel_bottom - panel_top), bg);
  }

  auto draw_line = [&](const QString& text, double y, bool is_target) {
    Laid laid(text, font);
    QColor colour = ink;
    if (c.style == "panel" && y >= panel_top && y + height <= panel_bottom) colour = panel_ink;
    QList<QTextLayout::FormatRange> selections;
    if (is_target && (c.style == "selection" || c.style == "partial")) {
      QTextLayout::FormatRange r;
      r.format.setBackground(pick(kSelection, c.line));
      r.format.setForeground(Qt::white);
      const int word_at = int(text.indexOf(c.word));
      if (c.style == "selection") {
        r.start = 0;
        r.length = int(text.size());
      } else if (c.line % 2 == 0) {  // the word itself
        r.start = word_at;
        r.length = int(c.word.size());
      } else {  // from the middle of the word into the next one
        r.start = word_at + std::max(1, int(c.word.size()) / 2);
        r.length = int(c.word.size()) - (r.start - word_at) + 3;
      }
      selections << r;
    }
    p.setPen(colour);
    laid.layout.draw(&p, QPointF(left, y), selections);
  };

  // Neighbouring lines above and below, from the rest of the set.
  for (int k = 1; top - k * pitch + height > 0; ++k)
    draw_line(u(kTargets[(c.line + 3 * k) % kLineCount].text), top - k * pitch, false);
  for (int k = 1; top + k * pitch < kStripHeight; ++k)
    draw_line(u(kTargets[(c.line + 5 * k + 1) % kLineCount].text), top + k * pitch, false);
  draw_line(c.text, top, true);
  p.end();

  // The characters that lie wholly inside the strip.
  int first = -1, last = -1;
  for (int i = 0; i < int(c.text.size()); ++i) {
    const double a = left + target.x_of(i), b = left + target.x_of(i + 1);
    if (a >= 0 && b <= kStripWidth) {
      if (first < 0) first = i;
      last = i;
    }
  }
  d.visible_start = std::max(first, 0);
  d.visible = first < 0 ? QString() : c.text.mid(first, last - first + 1);
  d.cut_left = first > 0;
  d.cut_right = last >= 0 && last + 1 < int(c.text.size());
  return d;
}

}  // namespace ocr_set
