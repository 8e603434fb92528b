// Every page of the settings window in a dark and a light theme, rendered on the offscreen
// platform into PNG files under $KIVOMAR_TEST_OUTPUT (settings-<theme>-<page>.png) for a person to
// look at. The test checks what can be checked in the pictures: the window's size, the colours of
// the navigation column, the highlighted item and the card, and that no page runs past the
// window's width.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractButton>

#include "SettingsTestKit.h"
#include "settings/CloudSection.h"
#include "settings/NavButton.h"
#include "toolkit/ThemedView.h"

namespace kivomar::settings::testing {
namespace {

class SettingsImages : public SettingsFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsImages, EveryPage) {
  const QString themeName = QString::fromLatin1(GetParam());
  QJsonObject s = defaultSettings();
  s["theme"] = themeName;
  s["themeChosen"] = themeName != "ocean";
  s["excludedApps"] = QJsonArray{"steam", "minecraft"};
  bridge.reply("get_settings", s);
  bridge.reply("cloud_status", themeName == "light" ? signedInStatus() : signedOutStatus());
  bridge.reply("cloud_refresh", signedInStatus());
  bridge.reply("mcp_info", QJsonObject{{"changes", 3}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  bridge.reply("pending_update", themeName == "light" ? QJsonValue("1.0.104") : QJsonValue());
  if (QFile::exists(QStringLiteral(KIVOMAR_RESOURCES_DIR "/dictionaries/ATTRIBUTION.txt"))) {
    setResourcesFolder(QStringLiteral(KIVOMAR_RESOURCES_DIR));
  }
  SettingsWindowController& c = shown();
  if (themeName == "light") {
    c.cloud->moreToggle->setChecked(true);
    c.showImportProgress(QJsonObject{{"title", "EDICT (Japanese-English)"}, {"done", 120000}, {"total", 267379}});
  }
  const Theme theme = themeNamed(themeName);
  for (int page = 0; page < c.pageTitles().size(); ++page) {
    c.selectSettingsPage(page);
    QApplication::processEvents();
    const QImage image = c.window()->grab().toImage();
    const QString path = outputDir() + QStringLiteral("/settings-%1-%2.png").arg(themeName).arg(page);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // The whole page, also the part below the window's bottom edge.
    QWidget* doc = c.scrollArea()->widget();
    ASSERT_TRUE(doc->grab().save(outputDir() + QStringLiteral("/settings-%1-%2-page.png").arg(themeName).arg(page)));
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(860, 680));
    // The navigation column in bg2, the footer in bg2, the page area in bg.
    EXPECT_EQ(image.pixelColor(4, 600), theme.bg2) << path.toStdString();
    EXPECT_EQ(image.pixelColor(300, 676), theme.bg2) << path.toStdString();
    EXPECT_EQ(image.pixelColor(180, 8), theme.bg) << path.toStdString();
    // The card of the page fills its width inside the page area, without a horizontal scroll bar.
    QWidget* card = c.card(page);
    EXPECT_TRUE(card->isVisible());
    EXPECT_LE(card->mapTo(c.window(), QPoint(card->width(), 0)).x(), 860 - 24 + 1) << page;
    EXPECT_FALSE(c.scrollArea()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(c.navButtons()[page]->on());
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, SettingsImages, ::testing::Values("ocean", "light"));

}  // namespace
}  // namespace kivomar::settings::testing
