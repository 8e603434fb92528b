// Keycap rows: texts in the dimmed colour, keycaps as chips of the stated look and size; drawn
// into an image (keycaps.png in the test output) in a dark and a light theme.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

#include "entry/Cells.h"
#include "entry/EntryDocument.h"
#include "services/Keycaps.h"
#include "toolkit/Fonts.h"

namespace kivomar {
namespace {

// The odd runs of the string are chips and the even ones plain text: the label is run 0, and
// "Ctrl+Alt+J" adds three keycaps with a "+" between neighbours, five runs more.
TEST(Keycaps, TextsAndChips) {
  const Theme theme = themeNamed(QStringLiteral("light"));
  QList<KeycapItem> items{QStringLiteral("按住 ")};
  items.append(keycapItems(QStringLiteral("Ctrl+Alt+J")));
  const entry::RichText text = keycapString(items, theme, 12.5);
  // Asserted, not just expected, because the checks below index the runs up to 5.
  ASSERT_EQ(text.size(), 6);  // 按住, Ctrl, +, Alt, +, J

  EXPECT_EQ(text[0].text, "按住 ");
  EXPECT_EQ(text[0].attributes.color, theme.fgDim);
  EXPECT_EQ(entry::fontSize(*text[0].attributes.font), entry::fontSize(fonts::system(12.5)));
  EXPECT_EQ(text[2].text, "+");

  const QFont lineFont = fonts::system(12.5);
  for (int i : {1, 3, 5}) {
    auto chip = std::dynamic_pointer_cast<const entry::ChipCell>(text[i].cell);
    ASSERT_TRUE(chip) << i;
    EXPECT_EQ(chip->text.color, theme.fg);
    EXPECT_EQ(chip->text.font.weight(), QFont::DemiBold);
    // The keycap's lettering is 12, half a point under the 12.5 of the line it stands in.
    EXPECT_EQ(entry::fontSize(chip->text.font), entry::fontSize(fonts::system(12, QFont::DemiBold)));
    EXPECT_EQ(chip->fill->rgb(), theme.fg.rgb());
    // The tolerance leaves room for an alpha rounded to 8 bits: 0.1 would come back as 26/255,
    // about 0.102.
    EXPECT_NEAR(chip->fill->alphaF(), 0.1, 0.005);
    EXPECT_NEAR(chip->stroke->alphaF(), 0.28, 0.005);
    EXPECT_EQ(chip->radius, 6);
    const QFontMetricsF m(chip->text.font);
    // The 14 and the 6 below are the padding of both sides together, and the sum is rounded up to
    // a whole number.
    EXPECT_EQ(chip->size.width(), std::ceil(m.horizontalAdvance(chip->text.text) + 14));
    EXPECT_EQ(chip->size.height(), std::ceil(m.height() + 6));
    // The chip hangs far enough below the baseline to centre on half the x-height of the line's
    // font, not its own: 21 high with an x-height of 7 gives 10.5 - 3.5 = 7. A chip too low for
    // that stays on the baseline.
    EXPECT_NEAR(chip->descent, std::max<qreal>(0, chip->size.height() / 2 - QFontMetricsF(lineFont).xHeight() / 2), 1e-9);
  }
  EXPECT_EQ(std::dynamic_pointer_cast<const entry::ChipCell>(text[1].cell)->text.text, "Ctrl");
  EXPECT_TRUE(keycapString({}, theme, 12).isEmpty());
}

TEST(Keycaps, DrawnInTheirThemes) {
  const QString dir = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT", QDir::tempPath());
  QDir().mkpath(dir);
  QImage sheet(420, 120, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&sheet);
  int y = 0;
  for (const char* name : {"dark", "light"}) {
    const Theme theme = themeNamed(QString::fromLatin1(name));
    // A new QImage holds undefined pixels, so the two bands of 60 must cover the whole height of
    // 120.
    painter.fillRect(0, y, 420, 60, theme.bg);
    QList<KeycapItem> items{QStringLiteral("字太小或太大?按住 "), Keycap{QStringLiteral("Ctrl")},
                            QStringLiteral(" 滾動滑鼠滾輪")};
    auto document = entry::newEntryDocument();
    entry::EntryDocumentWriter writer(document.get());
    writer.append(keycapString(items, theme, 12.5));
    writer.finish();
    document->setTextWidth(400);
    // Without the save and restore the second row would be shifted by the first row's offset as
    // well.
    painter.save();
    painter.translate(10, y + 15);
    document->drawContents(&painter);
    painter.restore();
    y += 60;
  }
  // The painter has to let go of the image before it is saved and read.
  painter.end();
  EXPECT_TRUE(sheet.save(dir + QStringLiteral("/keycaps.png")));
  // The dark row shows light ink (the label and the texts), the light row dark ink.
  int lightInk = 0;
  for (int x = 0; x < 420; ++x) {
    // A comparison adds 0 or 1, so this counts pixels; rows 10 to 49 lie inside the dark band,
    // clear of the light one that starts at 60.
    for (int yy = 10; yy < 50; ++yy) lightInk += qGray(sheet.pixel(x, yy)) > 180;
  }
  EXPECT_GT(lightInk, 50);
}

}  // namespace
}  // namespace kivomar
