// The built `kivomar` program in its snapshot mode on the shipped open-data dictionaries (EDICT,
// KANJIDIC and the WordNet English database imported into a private home, the dark theme chosen),
// on Qt's offscreen platform: the timing lines, the exit status and the image of the popup showing
// each payload kind (its size, its text and its chip colours), the search box, the words window on
// a history of real lookups, and the usage line.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/json.h"
#include "engine/engine.h"
#include "entry/Colors.h"
#include "program_run.h"
#include "support/yomitan_fixture.h"
#include "toolkit/Contrast.h"

namespace fs = std::filesystem;

namespace {

using Outcome = kvtest::ProgramOutcome;

class SnapshotMode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new kvtest::TempDir();
    const fs::path shipped = KIVOMAR_RESOURCES_DIR;
    const fs::path resources = home_->path() / "resources";
    kvtest::prepareProgramHome(home_->path());
    fs::create_symlink(shipped / "en-dict.db", resources / "en-dict.db");
    // The popup takes its colours from the settings; the checks below are the dark theme's.
    writeFile(data_dir() / "settings.json", kSettings);
    auto engine = engine::Engine::open_with(data_dir() / "kivomar.db", resources / "en-dict.db", std::nullopt);
    ASSERT_TRUE(engine) << common::error_text(engine.error());
    for (const char* archive : {"jitendex-yomitan.zip", "KANJIDIC_english.zip"}) {
      fs::create_symlink(shipped / "dictionaries" / archive, resources / "dictionaries" / archive);
      // The shipped import, as a first start does it in the background.
      auto imported = (*engine)->import_bundled_dictionary({resources / "dictionaries" / archive}, nullptr);
      ASSERT_TRUE(imported) << common::error_text(imported.error());
    }
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static fs::path data_dir() { return kvtest::programDataDir(home_->path()); }

  static Outcome run(const std::vector<std::string>& args) {
    return kvtest::runProgram(home_->path(), args, {{"QT_QPA_PLATFORM", "offscreen"}, {"KV_SNAPSHOT_VIEW", std::nullopt}});
  }
  static void writeFile(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  static std::string readFile(const fs::path& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }
  static constexpr const char* kSettings = "{\"theme\": \"dark\"}";

  // Runs one payload kind and checks the lines; returns the image of the popup.
  static QImage snapshot(const std::string& kind, const std::string& arg) {
    const std::string path = (home_->path() / (kind + ".png")).string();
    const Outcome out = run({"--snapshot", kind, arg, path});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.lines.size(), 10u);
    const std::regex timing(R"(#(\d) build \d+\.\d ms, layout \d+\.\d ms \(h=(\d+), (\d+) chars\))");
    for (size_t i = 0; i < 5 && i < out.lines.size(); ++i) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(out.lines[i], m, timing)) << out.lines[i];
      if (!m.empty()) {
        EXPECT_EQ(std::stoul(m[1]), i);
        EXPECT_GT(std::stoi(m[3]), 20) << kind;  // the lookup found entries
      }
    }
    if (out.lines.size() == 10) {
      EXPECT_TRUE(std::regex_match(out.lines[5], std::regex(R"(warm-up \d+\.\d ms)"))) << out.lines[5];
      EXPECT_TRUE(std::regex_match(out.lines[6], std::regex(R"(first show after warm-up \d+\.\d ms)"))) << out.lines[6];
      EXPECT_TRUE(std::regex_match(out.lines[7], std::regex(R"(next show \d+\.\d ms)"))) << out.lines[7];
      EXPECT_TRUE(std::regex_match(out.lines[8], std::regex(R"(lookup \d+\.\d ms)"))) << out.lines[8];
      EXPECT_EQ(out.lines[9], "wrote " + path);
    }
    const QImage image(QString::fromStdString(path));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(420, 520));  // the popup at its width and height
    return image;
  }

  static kvtest::TempDir* home_;
};
kvtest::TempDir* SnapshotMode::home_ = nullptr;

int count(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == colour;
  }
  return n;
}

// The dark theme: background, main text, chip fill, frequency chip fill; the sentence chip's blue,
// deepened as the entry deepens it so that its small white text reads.
constexpr QRgb kBackground = 0x1E1F26, kText = 0xE8E9EE, kChip = 0x343747, kFrequency = 0x2E4D3A;
const QRgb kBlue = kivomar::smallTextFill(kivomar::entry::kSentenceBlue, Qt::white).rgb() & 0xFFFFFF;

TEST_F(SnapshotMode, PayloadKindsOnTheShippedDictionaries) {
  const QImage popup = snapshot("popup", "食べた");
  EXPECT_GT(count(popup, kBackground), popup.width() * popup.height() / 2);
  EXPECT_GT(count(popup, kText), 100);
  EXPECT_GT(count(popup, kChip), 100);  // copy and tag chips

  const QImage english = snapshot("english", "went");
  EXPECT_GT(count(english, kText), 100);
  EXPECT_GT(count(english, kFrequency), 40);  // the corpus-rank chip

  const QImage kanji = snapshot("kanji", "日");
  EXPECT_GT(count(kanji, kText), 100);
  EXPECT_GT(count(kanji, kChip), 40);  // the "jouyou" tag chip

  const QImage sentence = snapshot("sentence", "昨日友達と映画を見に行きました");
  EXPECT_GT(count(sentence, kText), 100);
  EXPECT_GT(count(sentence, kBlue), 40);  // the analysis chip
}

TEST_F(SnapshotMode, SearchBox) {
  const std::string path = (home_->path() / "search.png").string();
  const Outcome out = run({"--snapshot", "search", "たべ", path});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.lines, std::vector<std::string>{"wrote " + path});
  const QImage image(QString::fromStdString(path));
  ASSERT_EQ(image.size(), QSize(420, 520));
  EXPECT_GT(count(image, kText), 200);  // the query, its completions and the entries found
  EXPECT_GT(count(image, kBackground), image.width() * image.height() / 5);
}

TEST_F(SnapshotMode, HistoryOnRealLookups) {
  for (const char* word : {"食べる", "猫", "勉強した"}) {
    EXPECT_EQ(run({"--call", "lookup_text", std::string(R"({"text":")") + word + R"("})"}).status, 0) << word;
  }
  EXPECT_EQ(run({"--call", "record_word", R"({"word":"apple","lang":"en"})"}).status, 0);
  QImage images[2];
  int i = 0;
  for (const std::string view : {"list", "rings"}) {
    const std::string path = (home_->path() / ("history-" + view + ".png")).string();
    const Outcome out = run({"--snapshot", "history", view, path});
    EXPECT_EQ(out.status, 0) << view;
    EXPECT_EQ(out.lines, std::vector<std::string>{"wrote " + path});
    images[i] = QImage(QString::fromStdString(path));
    // 1100 × 720 asked for; within the offscreen platform's one screen (800 × 800), frame included.
    EXPECT_LE(images[i].width(), 800) << view;
    EXPECT_GE(images[i].width(), 780) << view;
    EXPECT_EQ(images[i].height(), 720) << view;
    ++i;
  }
  EXPECT_NE(images[0], images[1]);
}

// A hand-edited settings file with a pinned popup far larger than the screen and a popup size of
// thousands of pixels: the image stays within the screen, and the mode leaves the file exactly as it
// was (a pinned popup would otherwise save its fitted frame there).
TEST_F(SnapshotMode, OversizedSettingsAreBoundedAndNeverWritten) {
  const fs::path settings = data_dir() / "settings.json";
  for (const char* text : {R"({"theme": "dark", "popupWindowed": true, "popupWindowRect": [0, 0, 5000, 4000]})",
                           R"({"theme": "dark", "popupWidth": 3000, "popupMaxHeight": 3000})"}) {
    writeFile(settings, text);
    const std::string path = (home_->path() / "oversized.png").string();
    const Outcome out = run({"--snapshot", "popup", "食べる", path});
    EXPECT_EQ(out.status, 0) << text;
    ASSERT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines.back(), "wrote " + path);
    const QImage image(QString::fromStdString(path));
    EXPECT_FALSE(image.isNull()) << text;
    // Within the offscreen platform's one screen, 800 × 800.
    EXPECT_LE(image.width(), 800) << text;
    EXPECT_LE(image.height(), 800) << text;
    EXPECT_EQ(readFile(settings), text);
  }
  writeFile(settings, kSettings);
}

// The mode never writes settings: a damaged settings.json is used as the defaults and left in place
// byte for byte, nothing kept aside beside it; a size beyond what its type holds is clamped like any
// other and the rest of the file (the dark theme) stays in use.
TEST_F(SnapshotMode, DamagedSettingsAreLeftInPlace) {
  const fs::path settings = data_dir() / "settings.json";
  // The settings files of the data folder (the engine may make its databases there meanwhile).
  const auto folder = [] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data_dir())) {
      if (e.path().filename().string().starts_with("settings.json")) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const char* text : {R"({"theme": "dark", "popupWidth": "wide"})", "{\"theme\": \"dark\", \"popupZoom\": "}) {
    writeFile(settings, text);
    const std::vector<std::string> before = folder();
    const std::string path = (home_->path() / "damaged.png").string();
    const Outcome out = run({"--snapshot", "popup", "食べる", path});
    EXPECT_EQ(out.status, 0) << text;
    ASSERT_FALSE(out.lines.empty()) << text;
    EXPECT_EQ(out.lines.back(), "wrote " + path) << text;
    EXPECT_EQ(readFile(settings), text);
    EXPECT_EQ(folder(), before) << text;
  }
  const char* huge = R"({"theme": "dark", "popupWindowed": true, "popupWindowRect": [0, 0, 4294967295, 4294967295]})";
  writeFile(settings, huge);
  const std::string path = (home_->path() / "huge.png").string();
  const Outcome out = run({"--snapshot", "popup", "食べる", path});
  EXPECT_EQ(out.status, 0);
  const QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  EXPECT_LE(image.width(), 800);
  EXPECT_LE(image.height(), 800);
  EXPECT_GT(count(image, kBackground), image.width() * image.height() / 4);  // the dark theme was read
  EXPECT_EQ(readFile(settings), huge);
  writeFile(settings, kSettings);
}

// While another Kivomar holds the single-instance lock the engine does not start here: no image,
// an error line and status 1.
TEST_F(SnapshotMode, EngineNotStartedWritesNoImage) {
  const fs::path lock = home_->path() / "run" / "Kivomar.SingleInstance.lock";
  const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string path = (home_->path() / "not-started.png").string();
  const Outcome out = run({"--snapshot", "popup", "食べる", path});
  close(fd);
  EXPECT_EQ(out.status, 1);
  ASSERT_EQ(out.lines.size(), 1u) << out.out;
  EXPECT_EQ(out.lines[0].rfind("error: the engine did not start", 0), 0u) << out.lines[0];
  EXPECT_FALSE(fs::exists(path));

  // An output folder that does not exist: said so, no "wrote", status 1.
  const std::string nowhere = (home_->path() / "no-such-folder" / "x.png").string();
  const Outcome unwritable = run({"--snapshot", "kanji", "日", nowhere});
  EXPECT_EQ(unwritable.status, 1);
  ASSERT_FALSE(unwritable.lines.empty());
  EXPECT_EQ(unwritable.lines.back().rfind("error: could not write " + nowhere + ": ", 0), 0u) << unwritable.lines.back();
}

TEST_F(SnapshotMode, UsageAndUnknownKinds) {
  const Outcome usage = run({"--snapshot", "popup", "x"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.lines, std::vector<std::string>{"usage: --snapshot kind arg out.png"});
  // A kind it does not know is named, with the kinds there are.
  const Outcome unknown = run({"--snapshot", "nothing", "x", (home_->path() / "none.png").string()});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.lines, std::vector<std::string>{"error: unknown snapshot kind \"nothing\" (the kinds are english, "
                                                    "history, idea, kanji, popup, search, sentence, settings, welcome, "
                                                    "wizard)"});
  EXPECT_FALSE(fs::exists(home_->path() / "none.png"));
}

}  // namespace
