// The snapshot mode's image of a window: the window system's pixels of it, or with
// KV_SNAPSHOT_VIEW=1 its content drawn into an image; nothing for a hidden window.
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>

#include "shell/Snapshot.h"

namespace kivomar {
namespace {

TEST(SnapshotImage, ShownWindowDrawnOrTakenFromTheScreen) {
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(34, 38, 48));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.resize(120, 70);
  EXPECT_TRUE(windowImage(&window, false).isNull()) << "a hidden window has no image";
  EXPECT_TRUE(windowImage(nullptr, true).isNull());

  window.show();
  for (bool drawView : {false, true}) {
    const QImage image = windowImage(&window, drawView);
    ASSERT_FALSE(image.isNull()) << drawView;
    EXPECT_EQ(image.size(), QSize(120, 70));
    EXPECT_EQ(image.pixelColor(60, 35).rgb(), QColor(34, 38, 48).rgb()) << drawView;
  }
}

}  // namespace
}  // namespace kivomar
