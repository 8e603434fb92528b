// The main of the front end's widget tests: one QApplication for the whole run (offscreen platform
// unless the environment names another, with one 1920 × 1080 screen as on a desktop, so that every
// window has the size it asks for), the Traditional Chinese locale the windows are written for,
// and the application fonts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryFile>

#include <cstdlib>
#include <string_view>

#include "toolkit/Fonts.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  QTemporaryFile screens;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string_view(platform) == "offscreen") {
    if (screens.open()) {
      screens.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080}]})");
      screens.flush();
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toLocal8Bit().constData(), 1);
    } else {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
  }
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
  kivomar::fonts::installApplicationFonts();
  return RUN_ALL_TESTS();
}
