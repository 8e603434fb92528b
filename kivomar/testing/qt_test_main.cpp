// The main of the front end's widget tests: one QApplication for the whole run (offscreen platform
// unless the environment names another), the Traditional Chinese locale the windows are written
// for, and the application fonts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <cstdlib>

#include "toolkit/Fonts.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
  kivomar::fonts::installApplicationFonts();
  return RUN_ALL_TESTS();
}
