// The main of the front end's X11 tests: a private X server (Xvfb, through the input hook's test
// support) with a screen of the given size, or the test session's own desktop with its
// accessibility bus, a real window manager (openbox) managing it, and then the Qt application on it
// (the xcb platform, the Traditional Chinese locale, the application fonts) for the tests. The test
// links hook_test_support. Header only, for the tests' own mains.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/window_manager.h"
#include "support/xvfb.h"
#include "toolkit/Fonts.h"

namespace kivomar::testing {

// Where a test keeps its pictures: `name` in $KIVOMAR_TEST_OUTPUT (else the temporary folder).
inline QString x11OutputPath(const QString& name) {
  const QString dir = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT", QDir::tempPath());
  QDir().mkpath(dir);
  return dir + u'/' + name;
}

// Runs the tests with a window manager (openbox) on `display` and the Qt application on it (the
// xcb platform, the Traditional Chinese locale, the application fonts). The windows still open at
// the end go with the application, while the fonts they hold can still be let go.
inline int runWithWindowManager(int argc, char** argv, const std::string& display, const char* name) {
  std::string why;
  auto wm = hook::testing::WindowManager::start(display, &why);
  if (!wm) {
    std::fprintf(stderr, "%s: openbox did not start on %s: %s\n", name, display.c_str(), why.c_str());
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int status = 0;
  {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    kivomar::fonts::installApplicationFonts();
    status = RUN_ALL_TESTS();
    qDeleteAll(QApplication::topLevelWidgets());
  }
  return status;
}

// Runs every test on a private desktop of `screen` ("WIDTHxHEIGHT"); DISPLAY names it meanwhile.
inline int runOnX11Desktop(int argc, char** argv, const std::string& screen, const char* name) {
  ::testing::InitGoogleMock(&argc, argv);
  std::string why;
  auto server = hook::testing::Xvfb::start(&why, -1, screen + "x24");
  if (!server) {
    std::fprintf(stderr, "%s: Xvfb did not start: %s\n", name, why.c_str());
    return 1;
  }
  return runWithWindowManager(argc, argv, server->display(), name);
}

// Runs every test on the desktop of the session it runs in (scripts/test-session --desktop: an X
// server and the accessibility bus), with a window manager started here, and with Qt's
// accessibility bridge on the bus from the start, as the application has it.
inline int runOnSessionDesktop(int argc, char** argv, const char* name) {
  ::testing::InitGoogleMock(&argc, argv);
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "%s: no display; run it in scripts/test-session --desktop\n", name);
    return 1;
  }
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  return runWithWindowManager(argc, argv, display, name);
}

}  // namespace kivomar::testing
