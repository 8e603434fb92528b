// The settings window at the widths it allows (from its minimum of 760 up), on every page: every
// card stands whole inside the page area, and every text inside its card, wrapped to its width and
// as tall as its lines (no help text cut at the side or at the bottom).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "SettingsTestKit.h"
#include "toolkit/WindowZoom.h"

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

}  // namespace
}  // namespace kivomar::settings::testing
