// The built `kivomar` program's snapshot kinds of the setup wizard and the usage guide, on Qt's
// offscreen platform with a private home whose settings choose the light theme: the "wrote" line
// and exit status, the windows' sizes and colours, the step argument read as a whole number brought
// into range, and that showing the windows stores nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/yomitan_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

class OnboardingSnapshots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new kvtest::TempDir();
    // No shipped dictionaries: nothing to import at start.
    fs::create_directories(home_->path() / "resources" / "dictionaries");
    fs::create_directories(data_dir());
    fs::create_directories(home_->path() / "run");
    fs::permissions(home_->path() / "run", fs::perms::owner_all);
    std::ofstream(settings_file()) << R"({"theme": "light", "themeChosen": true})";
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static fs::path data_dir() { return home_->path() / "data" / "app.kivomar.desktop"; }
  static fs::path settings_file() { return data_dir() / "settings.json"; }

  static Outcome run(const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("HOME", home_->path().c_str(), 1);
      setenv("XDG_DATA_HOME", (home_->path() / "data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home_->path() / "config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home_->path() / "run").c_str(), 1);
      setenv("KIVOMAR_RESOURCES", (home_->path() / "resources").c_str(), 1);
      setenv("KIVOMAR_LOG", "off", 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      unsetenv("DISPLAY");
      unsetenv("KV_SNAPSHOT_VIEW");
      std::vector<char*> argv{const_cast<char*>(KIVOMAR_BIN)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KIVOMAR_BIN, argv.data());
      _exit(127);
    }
    close(out[1]);
    Outcome o;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) o.out.append(buf, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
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

  const QImage first = snapshot("wizard", "0");
  ASSERT_EQ(first.size(), QSize(900, 640));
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
