// The "settings" kind of the snapshot mode: the settings window opens, the named page (or the
// first) is shown half a second later, and the mode writes the window's image.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "SettingsTestKit.h"
#include "shell/SettingsSnapshot.h"

namespace kivomar::settings::testing {
namespace {

using SnapshotKindTest = SettingsFixture;

TEST_F(SnapshotKindTest, ShowsTheNamedPage) {
  QTemporaryDir out;
  struct Case {
    QString arg;
    int page;
  };
  for (const Case& c : {Case{"字典", 4}, Case{"AI 連接", 5}, Case{"沒有這頁", 0}}) {
    SnapshotSetup setup;
    setup.kinds = {{QStringLiteral("settings"), settingsSnapshotKind()}};
    setup.delayMs = 50;
    const QString path = out.filePath(c.arg + ".png");
    QStringList printed;
    int status = -1;
    runSnapshotCommand({"settings", c.arg, path}, setup, [&](const QString& line) { printed << line; },
                       [&](int s) { status = s; });
    SettingsWindowController& shared = SettingsWindowController::shared();
    EXPECT_TRUE(shared.window()->isVisible());
    timers.advance(kSnapshotPageDelayMs);
    EXPECT_EQ(shared.selected(), c.page) << c.arg.toStdString();
    ASSERT_TRUE(FakeBridge::waitUntil([&] { return status >= 0; }));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, QStringList{"wrote " + path});
    EXPECT_EQ(QImage(path).size(), QSize(860, 680));
    shared.window()->hide();
  }
}

}  // namespace
}  // namespace kivomar::settings::testing
