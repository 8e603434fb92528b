// The program entry of Kivomar. It looks for the command-line diagnostic modes first: the snapshot
// mode renders a popup or a window into a PNG image, the call mode runs one bridge call without any
// window; each ends the process with its status. Otherwise the application starts (app/
// Application.h) with the engine's functions, the desktop's services and the windows.
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QStringList>
#include <QSocketNotifier>
#include <QThreadPool>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/AppIcon.h"
#include "app/Application.h"
#include "app/DesktopBus.h"
#include "app/QtTranslations.h"
#include "app/Windows.h"
#include "bridge/EngineCall.h"
#include "core/kv.h"
#include "services/Speech.h"
#include "shell/CallCommand.h"
#include "shell/OnboardingSnapshots.h"
#include "shell/SettingsSnapshot.h"
#include "shell/Snapshot.h"
#include "toolkit/Fonts.h"

namespace {

void printLine(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Ends the process at once with `status`: the engine's worker threads are never joined, so the
// process must not run its static destructors under them.
[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

char* callEngine(std::string_view method, std::string_view json) {
  return kv_call(method.data(), method.size(), json.data(), json.size());
}
void releaseReply(char* reply) { kv_free(reply); }

void installEngine() { kivomar::setEngineFunctions(callEngine, releaseReply); }

// What every mode tells the engine and the desktop outside the bridge.
kivomar::LaunchEnvironment engineEnvironment() {
  kivomar::LaunchEnvironment env;
  env.popupHidden = [] { kv_popup_hidden(); };
  env.setPopupFrame = [](double x, double y, double w, double h) { kv_set_popup_frame(x, y, w, h); };
  env.notify = [](const QString& title, const QString& body) { kivomar::postNotice(title, body); };
  return env;
}

// A request to end the process (the session logging out, `kill`) quits as 結束 does, on the main
// thread: the handler only writes to a pipe that the event loop watches.
void quitOnSignals(std::function<void()> quit) {
  static int wake[2] = {-1, -1};
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = [](int) {
    const char byte = 0;
    (void)!::write(wake[1], &byte, 1);
  };
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
  auto* notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] { quit(); });
}

// The snapshot mode shows windows: it needs a display (X11, or QT_QPA_PLATFORM=offscreen).
int runSnapshotMode(int argc, char** argv, const QStringList& rest) {
  const auto parsed = kivomar::parseSnapshotArguments(rest);
  if (!parsed) {
    printLine(QString::fromLatin1(kivomar::kSnapshotUsage));
    return 2;
  }
  QApplication app(argc, argv);
  kivomar::setApplicationIdentity();
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
  kivomar::installQtTranslations(app);
  kivomar::fonts::installApplicationFonts();
  // The mode only looks: nothing it shows saves the user's settings.
  kivomar::setSnapshotEngineFunctions(callEngine, releaseReply);
  kivomar::LaunchEnvironment env = engineEnvironment();
  kivomar::installModeEvents(env, true);
  kivomar::SnapshotSetup setup;
  kivomar::usePopupForSnapshots(setup);
  kivomar::onboarding::addSnapshotKinds(setup.kinds);
  setup.kinds.insert(QStringLiteral("settings"), kivomar::settings::settingsSnapshotKind());
  setup.drawView = qgetenv("KV_SNAPSHOT_VIEW") == "1";
  setup.smallest = qgetenv("KV_SNAPSHOT_SMALLEST") == "1";
  // A longer wait before the image: time to point at, press or open something in the window.
  bool delayGiven = false;
  const int delayMs = qEnvironmentVariableIntValue("KV_SNAPSHOT_DELAY_MS", &delayGiven);
  if (delayGiven && delayMs >= 0) setup.delayMs = delayMs;
  setup.startEngine = [] {
    // The engine is told too: a damaged settings.json stays in place, not kept aside under a new name.
    const int32_t started = kv_start_read_only(kivomar::engineEventCallback);
    if (started == 1) return kivomar::EngineStart::Locked;
    if (started != 0) return kivomar::EngineStart::Failed;
    // A first start imports the shipped dictionaries in the background; the lookups should see them.
    (void)kv_wait_dictionaries(180'000);
    return kivomar::EngineStart::Started;
  };
  const kivomar::SnapshotArguments args = *parsed;
  QTimer::singleShot(0, [args, setup] { kivomar::runSnapshotCommand(args, setup, printLine, finish); });
  return app.exec();
}

int runCallMode(int argc, char** argv, const QStringList& rest) {
  auto parsed = kivomar::parseCallArguments(rest);
  if (!parsed) {
    printLine(QString::fromLatin1(kivomar::kCallUsage));
    return 2;
  }
  // The call mode shows nothing, so it needs no display: a core application runs its event loop.
  QCoreApplication app(argc, argv);
  installEngine();
  kivomar::LaunchEnvironment env = engineEnvironment();
  kivomar::installModeEvents(env, false);
  // A start that fails leaves every call answering the engine's "not started" error, which the mode
  // prints; when another running copy holds the single-instance lock, the line says so.
  QString startProblem;
  if (kv_start(kivomar::engineEventCallback) == 1) {
    char* lock = kv_instance_lock_path();
    startProblem = kivomar::lockHeldCause(QString::fromUtf8(lock ? lock : ""));
    kv_free(lock);
  }
  // A first start imports the shipped dictionaries in the background; a lookup made from the
  // command line should see them.
  (void)kv_wait_dictionaries(180'000);
  const kivomar::CallArguments args = *parsed;
  QThreadPool::globalInstance()->start([args, startProblem] {
    finish(kivomar::runCallCommand(args, printLine, *common::system_clock(), startProblem));
  });
  return app.exec();
}

// The application: the tray icon, the hot keys, the popup and the windows, until the user quits.
int runApplication(int argc, char** argv) {
  // Kivomar's own windows are read through the accessibility bus (a tap over the popup looks up
  // the popup's text there, never its pixels). Qt joins the bus only when the desktop's
  // accessibility switch is on as it starts, and on a fresh desktop Kivomar turns that switch on
  // only after.
  if (qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  QApplication app(argc, argv);
  kivomar::setApplicationIdentity();
  // Closing the last window leaves the application running in the tray.
  QApplication::setQuitOnLastWindowClosed(false);
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
  // Qt's own dialogs (file dialogs where the desktop has no native one) in Traditional Chinese.
  kivomar::installQtTranslations(app);
  kivomar::fonts::installApplicationFonts();
  installEngine();
  kivomar::setEnglishAudioFunctions(kv_english_audio, kv_free_bytes);

  kivomar::LaunchEnvironment env = engineEnvironment();
  env.startEngine = [] { return kv_start_application(kivomar::engineEventCallback); };
  env.setFrontmost = [](const QByteArray& name) { kv_set_frontmost(name.constData(), static_cast<size_t>(name.size())); };
  env.alert = [](const QString& message, const QString& informative) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kivomar"), message, QMessageBox::Ok);
    box.setInformativeText(informative);
    box.exec();
  };
  // Quitting lets go of speech first: a speech-dispatcher that Kivomar started ends with it.
  env.terminate = [](int status) {
    kivomar::Speech::letGoOfShared();
    finish(status);
  };
  env.switchAccessibilityOn = [] { kivomar::switchAccessibilityOn(); };
  env.makeFrontmostWatcher = [] { return kivomar::makeX11FrontmostWatcher(); };
  env.warmUpSpeech = [] { (void)kivomar::Speech::shared(); };
  kivomar::installWindows(env);

  // Lives until the process ends.
  auto* application = new kivomar::Application(std::move(env));
  if (!application->launch()) return 1;
  quitOnSignals([application] { application->quit(); });
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const kivomar::LaunchMode mode = kivomar::launchModeFor(args);
  switch (mode.kind) {
    case kivomar::LaunchMode::Snapshot:
      return runSnapshotMode(argc, argv, mode.rest);
    case kivomar::LaunchMode::Call:
      return runCallMode(argc, argv, mode.rest);
    case kivomar::LaunchMode::Application:
      break;
  }
  return runApplication(argc, argv);
}
