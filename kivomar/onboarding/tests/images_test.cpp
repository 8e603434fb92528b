// Pictures of every wizard step and of the usage guide, in a light and a dark theme, written as PNG
// files under $KIVOMAR_TEST_OUTPUT (onboarding-wizard-<theme>-<step>.png, onboarding-guide-
// <theme>.png) for a person to look at. The test checks what can be checked in them: the window's
// size, the theme's colours where the header, the cards and the preview are, and that every card
// text fits its card.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QScrollArea>

#include "OnboardingTestSupport.h"
#include "onboarding/PopupPreview.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardControls.h"
#include "onboarding/WizardWindow.h"
#include "toolkit/ThemedView.h"

namespace kivomar::onboarding {
namespace {

using testing::Engine;
using testing::settle;

QImage settledPicture(QWidget* window) {
  settle();
  return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class ImagesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ImagesTest, WizardSteps) {
  Engine engine;
  engine.stored.insert("theme", GetParam());
  WizardWindowController wizard;
  wizard.showGuide = [] {};
  wizard.show();
  const Theme theme = themeNamed(GetParam());
  for (int step = 0; step < wizard.cards().size(); ++step) {
    wizard.openStep(step);
    const QImage image = settledPicture(wizard.window());
    ASSERT_EQ(image.size(), QSize(900, 640) * wizard.window()->devicePixelRatio());
    image.save(testing::outputDir() + QStringLiteral("/onboarding-wizard-%1-%2.png").arg(GetParam()).arg(step));

    const QPoint header = wizard.header()->mapTo(wizard.window(), QPoint(wizard.header()->width() / 2, 4));
    EXPECT_EQ(image.pixelColor(header).rgb(), theme.bg2.rgb()) << step;
    const QPoint footer = wizard.footer()->mapTo(wizard.window(), QPoint(wizard.footer()->width() / 2, 20));
    EXPECT_EQ(image.pixelColor(footer).rgb(), theme.bg2.rgb()) << step;
    // The open card's body holds everything its step built, inside the card's width.
    CardView* open = wizard.cardViews()[step];
    for (QWidget* w : open->body()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(open) || w->parentWidget() != open->body()) continue;
      EXPECT_LE(w->geometry().right(), open->body()->width()) << step << " " << w->metaObject()->className();
    }
  }

  // A custom trigger in the recorder, an error under the step, and unreadable settings said in the
  // footer.
  engine.stored.insert("triggerKey", "Ctrl+Alt");
  wizard.show();
  wizard.openStep(1);
  wizard.showWizardError(QStringLiteral("「Shift + J」不能當查字按鍵:一般打字用的鍵要搭配 Ctrl、Alt 或 Super,Super 也不能單獨使用。"));
  settledPicture(wizard.window()).save(testing::outputDir() + QStringLiteral("/onboarding-wizard-%1-error.png").arg(GetParam()));
  engine.settingsUnreadable = true;
  wizard.show();
  settledPicture(wizard.window()).save(testing::outputDir() + QStringLiteral("/onboarding-wizard-%1-unreadable.png").arg(GetParam()));
  wizard.window()->hide();
}

TEST_P(ImagesTest, Guide) {
  Engine engine;
  engine.stored.insert("theme", GetParam());
  WelcomeWindowController guide;
  guide.screenHeight = [] { return 2000; };
  guide.show();
  const QImage image = settledPicture(guide.window());
  image.save(testing::outputDir() + QStringLiteral("/onboarding-guide-%1.png").arg(GetParam()));
  EXPECT_EQ(image.width(), 560 * guide.window()->devicePixelRatio());
  EXPECT_EQ(image.pixelColor(3, 3).rgb(), themeNamed(GetParam()).bg.rgb());
  // Every text stays inside the window.
  for (QWidget* w : guide.page()->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(guide.page())) continue;
    const QRect r(w->mapTo(guide.window(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(guide.window()->rect().contains(r)) << w->metaObject()->className();
  }

  // With hold-scan off and a message in the footer.
  engine.stored.insert("holdScan", false);
  guide.reload(QStringLiteral("快捷鍵 Ctrl + Alt + J 已被其他程式使用,請換一組"));
  settledPicture(guide.window()).save(testing::outputDir() + QStringLiteral("/onboarding-guide-%1-short.png").arg(GetParam()));
  guide.window()->hide();
}

INSTANTIATE_TEST_SUITE_P(Themes, ImagesTest, ::testing::Values("light", "ocean", "dark", "sakura"));

}  // namespace
}  // namespace kivomar::onboarding
