// The built `kivomar` program's snapshot kinds of the setup wizard and the usage guide, on Qt's
// offscreen platform with a private home whose settings choose the light theme: the "wrote" line
// and exit status, the windows' sizes and colours, the step argument read as a whole number brought
// into range, and that showing the windows stores nothing.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/yomitan_fixture.h"

namespace fs = std::filesystem;

namespace {

using Outcome = kvtest::ProgramOutcome;

class OnboardingSnapshots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new kvtest::TempDir();
    // No shipped dictionaries: nothing to import at start.
    kvtest::prepareProgramHome(home_->path());
    std::ofstream(settings_file()) << R"({"theme": "light", "themeChosen": true})";
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static fs::path data_dir() { return kvtest::programDataDir(home_->path()); }
  static fs::path settings_file() { return data_dir() / "settings.json"; }

  static Outcome run(const std::vector<std::string>& args) {
    return kvtest::runProgram(home_->path(), args,
                              {{"KIVOMAR_LOG", "off"}, {"QT_QPA_PLATFORM", "offscreen"}, {"KV_SNAPSHOT_VIEW", std::nullopt}});
  }

  static QImage snapshot(const std::string& kind, const std::string& arg) {
    const std::string path = (home_->path() / (kind + "-" + arg + ".png")).string();
    const Outcome o = run({"--snapshot", kind, arg, path});
    EXPECT_EQ(o.status, 0) << kind << " " << arg;
    EXPECT_EQ(o.out, "wrote " + path + "\n");
    QImage image(QString::fromStdString(path));
    EXPECT_FALSE(image.isNull()) << path;
    return image.convertToFormat(QImage::Format_RGB32);
  }

  static inline kvtest::TempDir* home_ = nullptr;
};

TEST_F(OnboardingSnapshots, WizardStepsAndGuide) {
  const std::string settingsBefore = [] {
    std::ifstream in(settings_file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const QColor lightBg(0xFF, 0xFF, 0xFF), lightBg2(0xF3, 0xF4, 0xF8);

  // The wizard asks for 900 × 640; on the offscreen platform's one screen (800 × 800) it is as wide
  // as the screen leaves inside its frame.
  const QImage first = snapshot("wizard", "0");
  ASSERT_EQ(first.height(), 640);
  ASSERT_LE(first.width(), 800);
  ASSERT_GE(first.width(), 780);
  EXPECT_EQ(first.pixelColor(450, 4), lightBg2);    // the header band
  EXPECT_EQ(first.pixelColor(450, 636), lightBg2);  // the footer band
  const QImage last = snapshot("wizard", "5");
  EXPECT_NE(last, first);
  // Not a whole number: step 0. Past the last step: the last step.
  EXPECT_EQ(snapshot("wizard", "abc"), first);
  EXPECT_EQ(snapshot("wizard", "9"), last);

  const QImage guide = snapshot("welcome", "x");
  EXPECT_EQ(guide.width(), 560);
  EXPECT_GT(guide.height(), 400);
  EXPECT_EQ(guide.pixelColor(3, 3), lightBg);

  // Showing the windows stores nothing.
  std::ifstream in(settings_file());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), settingsBefore);
}

}  // namespace
