// The settings window at the widths it allows (from its minimum of 760 up), on every page: every
// card stands whole inside the page area, and every text inside its card, wrapped to its width and
// as tall as its lines (no help text cut at the side or at the bottom), no paragraph ending on one
// character alone; a check box's help stands under the box's text at every zoom, on every page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "SettingsTestKit.h"
#include "settings/CloudSection.h"
#include "settings/SettingsLabel.h"
#include "testing/LayoutChecks.h"
#include "testing/RecordedText.h"
#include "toolkit/WindowZoom.h"
#include "toolkit/WrappedText.h"

namespace kivomar::settings::testing {
namespace {

using WidthTest = SettingsFixture;

TEST_F(WidthTest, EveryPageFitsEveryWidth) {
  bridge.reply("mcp_info", QJsonObject{{"changes", 3}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  SettingsWindowController& c = shown();
  QScrollArea* scroll = c.scrollArea();
  // At 150 % the window is never narrower than 760 points of it.
  for (const auto& [zoom, width] : {std::pair{1.0, 760}, {1.0, 800}, {1.0, 860}, {1.0, 1000}, {1.5, 0}}) {
    c.zoom()->commit(zoom);
    c.window()->resize(std::max(width, c.window()->minimumWidth()), 600);
    for (int page = 0; page < c.pageTitles().size(); ++page) {
      c.selectSettingsPage(page);
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      SCOPED_TRACE(QString("%1 wide at %2, page %3").arg(c.window()->width()).arg(zoom).arg(c.pageTitles()[page]).toStdString());
      QWidget* viewport = scroll->viewport();
      QWidget* card = c.card(page);
      const QRect cardRect(card->mapTo(viewport, QPoint(0, 0)), card->size());
      // A screen too narrow for the zoomed window (this one is 800 wide) scrolls sideways instead.
      if (c.window()->width() < c.window()->minimumWidth() || c.window()->width() * 1.0 < 760 * zoom) {
        EXPECT_GE(scroll->horizontalScrollBar()->maximum() + viewport->width(), cardRect.right() + 1);
        continue;
      }
      EXPECT_LE(cardRect.right(), viewport->width() - 1) << "the card's right border is cut";
      EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
      for (QWidget* w : card->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(card) || w->width() <= 0) continue;
        const QRect inCard(w->mapTo(card, QPoint(0, 0)), w->size());
        EXPECT_LE(inCard.right(), card->width() - 1)
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " at " << inCard.x() << "+"
            << inCard.width();
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() && !label->text().isEmpty()) {
          EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1) << label->text().left(20).toStdString();
        }
      }
    }
  }
}

// On a 1024 × 600 screen, at its least size and at the size it opens with, at 100, 140 and 200 %:
// every page fits the width beside the navigation column (the page never scrolls sideways) and
// every control stands whole inside its card, with the widest contents each page can show (the
// code row of the account section, an update to install, a long update address, AI changes to
// undo).
TEST_F(WidthTest, EveryPageFitsANetbookScreenAtEveryZoom) {
  // The shipped credits, with their links, when the resources are built.
  if (QFile::exists(QStringLiteral(KIVOMAR_RESOURCES_DIR "/dictionaries/ATTRIBUTION.txt"))) {
    setResourcesFolder(QStringLiteral(KIVOMAR_RESOURCES_DIR));
  }
  bridge.reply("mcp_info", QJsonObject{{"changes", 3}, {"installed", true}, {"path", "/opt/kivomar/bin/kivomar-mcp"}});
  SettingsWindowController& c = shown();
  c.cloud->codeRow->show();
  c.showUpdateAvailable("2.0.1");
  c.updateURL->setText("https://updates.example.com/kivomar/linux/x86_64/stable/appcast.json");
  QScrollArea* scroll = c.scrollArea();
  for (const double zoom : {1.0, 1.4, 2.0}) {
    c.zoom()->commit(zoom);
    const QList<QSize> sizes = kivomar::testing::netbookSizes(QSize(860, 680), QSize(qRound(760 * zoom), 460));
    // The least size the window takes on that screen (this test's screen may be larger).
    c.window()->setMinimumSize(sizes[0]);
    for (const QSize size : sizes) {
      c.window()->resize(size);
      for (int page = 0; page < c.pageTitles().size(); ++page) {
        c.selectSettingsPage(page);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        SCOPED_TRACE(QString("%1×%2 at %3, page %4").arg(c.window()->width()).arg(c.window()->height()).arg(zoom)
                         .arg(c.pageTitles()[page]).toStdString());
        ASSERT_EQ(c.window()->size(), size);
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
        QWidget* card = c.card(page);
        // The whole card at the size the window opens with, for a person to look at.
        if (size == sizes.last()) card->grab().save(outputDir() + QString("/settings_netbook_%1_%2x%3_%4.png")
                                            .arg(page).arg(size.width()).arg(size.height()).arg(qRound(zoom * 100)));
        const QRect cardRect = kivomar::testing::rectIn(card, scroll->viewport());
        EXPECT_LE(cardRect.right(), scroll->viewport()->width() - 1) << "the card's right border is cut";
        for (QWidget* w : card->findChildren<QWidget*>()) {
          if (!w->isVisibleTo(card) || w->width() <= 0) continue;
          const QRect inCard = kivomar::testing::rectIn(w, card);
          EXPECT_LE(inCard.right(), card->width() - 1)
              << w->metaObject()->className() << " at " << inCard.x() << "+" << inCard.width();
          EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className() << " is cut";
          if (w->hasHeightForWidth()) {
            EXPECT_GE(w->height(), w->heightForWidth(w->width()) - 1) << w->metaObject()->className() << " is cut";
          }
        }
      }
    }
  }
}

// On a 1024 × 600 screen and wider, at 100, 140 and 200 %: no wrapped text of any page ends on a
// line of one character and its punctuation (the AI page's introduction left 「會」。」 alone), and
// each text draws the lines it was measured with. The AI page at 200 % is kept as a picture.
TEST_F(WidthTest, NoTextEndsOnOneCharacterAlone) {
  SettingsWindowController& c = shown();
  for (const double zoom : {1.0, 1.4, 2.0}) {
    c.zoom()->commit(zoom);
    const QList<QSize> netbook = kivomar::testing::netbookSizes(QSize(860, 680), QSize(qRound(760 * zoom), 460));
    c.window()->setMinimumSize(netbook[0]);
    QList<int> widths{netbook[0].width(), netbook[1].width()};
    for (int width = 780; width <= 1400; width += 40) widths << std::max(width, netbook[0].width());
    for (const int width : widths) {
      c.window()->resize(width, netbook[1].height());
      for (int page = 0; page < c.pageTitles().size(); ++page) {
        c.selectSettingsPage(page);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        SCOPED_TRACE(QString("%1 wide at %2, page %3").arg(c.window()->width()).arg(zoom).arg(c.pageTitles()[page]).toStdString());
        if (zoom == 2.0 && width == widths[1] && c.pageTitles()[page] == "AI 連接") {
          c.card(page)->grab().save(outputDir() + "/settings_ai_netbook_200.png");
        }
        for (SettingsLabel* label : c.card(page)->findChildren<SettingsLabel*>()) {
          if (!label->isVisibleTo(c.card(page)) || !label->wordWrap() || label->text().isEmpty()) continue;
          const QStringList lines = label->shownLines();
          if (lines.size() > 1) EXPECT_FALSE(isLoneLine(lines.last())) << lines.join(u'|').toStdString();
          EXPECT_EQ(kivomar::testing::drawnTexts(label).join(QString()), lines.join(QString()));  // all of it drawn
        }
      }
    }
  }
}

// A check box's help text stands indented under the box's text, as wide as the row lets it (up to
// its 560 points), at every zoom and width: never pushed towards the middle of a wide card.
TEST_F(WidthTest, CheckBoxHelpStandsUnderItsBox) {
  SettingsWindowController& c = shown();
  for (const double zoom : {0.7, 1.0, 2.0}) {
    c.zoom()->commit(zoom);
    for (const int width : {760, 1400}) {
      c.window()->resize(std::max(c.window()->minimumWidth(), static_cast<int>(std::lround(width * zoom))), 680);
      int rows = 0;
      for (int page = 0; page < c.pageTitles().size(); ++page) {
        c.selectSettingsPage(page);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        for (QCheckBox* box : c.card(page)->findChildren<QCheckBox*>()) {
          // A check-box row: the box over a row of an indent and the help.
          QWidget* column = box->parentWidget();
          auto* stack = qobject_cast<QVBoxLayout*>(column->layout());
          if (!stack || stack->count() != 2 || stack->itemAt(0)->widget() != box) continue;
          QWidget* indented = stack->itemAt(1)->widget();
          const QList<QLabel*> labels = indented->findChildren<QLabel*>();
          if (labels.size() != 1 || labels[0]->text().isEmpty()) continue;
          ++rows;
          const QLabel* help = labels[0];
          SCOPED_TRACE(QString("%1 at %2, %3 wide").arg(box->text()).arg(zoom).arg(c.window()->width()).toStdString());
          const QRect boxRect = kivomar::testing::rectIn(box, c.card(page));
          const QRect helpRect = kivomar::testing::rectIn(help, c.card(page));
          EXPECT_NEAR(helpRect.left() - boxRect.left(), 20 * zoom, 1);
          EXPECT_NEAR(helpRect.width(), std::min<qreal>(560 * zoom, indented->width() - 20 * zoom), 1);
          EXPECT_GE(help->height(), help->heightForWidth(help->width()) - 1);
        }
      }
      EXPECT_EQ(rows, 10) << "the check-box rows of the pages";
    }
  }
}

}  // namespace
}  // namespace kivomar::settings::testing
