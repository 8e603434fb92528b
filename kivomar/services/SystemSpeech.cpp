// The system side of speech: Qt TextToSpeech on speech-dispatcher for synthesis, Qt Multimedia for
// the recorded pronunciations.
//
// The synthesizer lives on a thread of its own. Connecting to speech-dispatcher and listing its
// voices (espeak-ng offers some thirteen thousand, every language with each of its variants) takes
// seconds, which the main thread must not wait for; utterances and stops are queued to that thread
// in order. speech-dispatcher reports the start and end of speech from a thread of its own, so
// "speaking" is kept in an atomic flag: set when an utterance is queued, cleared on a stop and
// when speech-dispatcher says speech ended.
//
// The first connection starts speech-dispatcher when none runs in the session. That one Kivomar
// stops when it lets go of speech (at quit): speech-dispatcher 0.11 ends by itself a few seconds
// after its last client left, but once it has spoken it can hang as it ends, and then stays with
// no client at all. One that ran before Kivomar, or that another program uses too, is left alone.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>
#include <QTextToSpeech>
#include <QVoice>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "services/Speech.h"

namespace kivomar {
namespace {

constexpr std::string_view kSpeechLog = "kivomar::speech";
// How long the first use of the voices waits for the synthesizer thread to list them.
constexpr auto kVoicesWait = std::chrono::seconds(20);

// "en-US" for a voice's locale; "" for the C locale of voices Qt cannot place.
QString languageCode(const QLocale& locale) {
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
  QString code = QLocale::languageToCode(locale.language());
  if (locale.territory() != QLocale::AnyTerritory) code += QLatin1Char('-') + QLocale::territoryToCode(locale.territory());
  return code;
}

QString voiceKey(const QString& name, const QString& language) { return name + QChar(0x1F) + language; }

// ---- The session's speech-dispatcher

// The process `pid` when it is a speech-dispatcher ("speech-dispatch", as the kernel shortens the
// name), with its start time (the 22nd field of its stat line, after the name in parentheses).
std::optional<StartedDispatcher::Process> dispatcherProcess(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "speech-dispatch") return std::nullopt;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 20) return std::nullopt;
  return StartedDispatcher::Process{pid, fields[19]};
}

// Waits up to `ms` for `done`, looking every 20 ms.
template <class Done>
bool waitFor(int ms, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

StartedDispatcher::StartedDispatcher(const QString& runtimeFolder) {
  if (!qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS")) return;
  QString base = runtimeFolder;
  if (base.isEmpty()) base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  pidFile_ = base + QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid");
  socket_ = (base + QStringLiteral("/speech-dispatcher/speechd.sock")).toLocal8Bit();
  ranBefore_ = running().has_value();
}

std::optional<StartedDispatcher::Process> StartedDispatcher::running() const {
  QFile file(pidFile_);
  if (pidFile_.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  return dispatcherProcess(file.readAll().trimmed().toLongLong());
}

// The clients connected to the socket: the dispatcher's accepted connections, which the kernel
// lists under the socket's path in the connected state (03).
int StartedDispatcher::clients() const {
  QFile table(QStringLiteral("/proc/net/unix"));
  if (!table.open(QIODevice::ReadOnly)) return -1;
  int n = 0;
  for (const QByteArray& row : table.readAll().split('\n')) {
    const QList<QByteArray> fields = row.simplified().split(' ');
    if (fields.size() >= 8 && fields[7] == socket_ && fields[5] == "03") ++n;
  }
  return n;
}

void StartedDispatcher::connected() {
  if (!ranBefore_ && !started_) started_ = running();
}

void StartedDispatcher::stop() {
  if (!started_) return;
  const Process ours = *started_;
  started_.reset();
  auto same = [&] { return dispatcherProcess(ours.pid) == ours; };
  if (!same()) return;
  // The dispatcher takes a moment to see this process's connection closed.
  if (!waitFor(1000, [&] { return clients() == 0; })) {
    common::log::debug(kSpeechLog, "speech-dispatcher {} has other clients: left running", ours.pid);
    return;
  }
  ::kill(static_cast<pid_t>(ours.pid), SIGTERM);
  if (waitFor(500, [&] { return !same(); })) return;
  common::log::debug(kSpeechLog, "speech-dispatcher {} did not end when asked: stopped", ours.pid);
  if (same()) ::kill(static_cast<pid_t>(ours.pid), SIGKILL);
}

namespace {

// Owns the QTextToSpeech; lives on the synthesizer thread and is only used there.
class SynthWorker : public QObject {
 public:
  SynthWorker(std::shared_ptr<std::atomic<bool>> speaking, std::shared_ptr<std::atomic<bool>> stopping)
      : speaking_(std::move(speaking)), stopping_(std::move(stopping)) {}

  // Connects and lists every voice, locale by locale (Qt lists the voices of one locale at a time),
  // in a stable order.
  QList<Voice> load() {
    const QStringList engines = QTextToSpeech::availableEngines();
    tts_ = new QTextToSpeech(engines.contains(QStringLiteral("speechd")) ? QStringLiteral("speechd") : QString(), this);
    QObject::connect(
        tts_, &QTextToSpeech::stateChanged, tts_,
        [flag = speaking_](QTextToSpeech::State s) { flag->store(s == QTextToSpeech::Speaking); },
        Qt::DirectConnection);
    QList<Voice> out;
    // An error state alone is no reason to give up: Qt reports one when the process's locale (a
    // Traditional Chinese desktop, say) has no voice of its own, while every other voice works.
    if (tts_->availableLocales().isEmpty()) {
      common::log::warn(kSpeechLog, "no speech voices: {}", tts_->errorString().toStdString());
      return out;
    }
    defaultVoice_ = tts_->voice();
    QList<QLocale> locales = tts_->availableLocales();
    std::sort(locales.begin(), locales.end(),
              [](const QLocale& a, const QLocale& b) { return a.name() < b.name(); });
    for (const QLocale& locale : locales) {
      // Letting go of speech (the application quits) does not wait for the rest of the list.
      if (stopping_->load()) break;
      tts_->setLocale(locale);
      if (tts_->locale() != locale) continue;
      for (const QVoice& v : tts_->availableVoices()) {
        const QString language = languageCode(v.locale());
        const QString key = voiceKey(v.name(), language);
        if (voices_.contains(key)) continue;
        voices_.insert(key, v);
        out.push_back(Voice{v.name(), language, QString(), Voice::Default, false});
      }
    }
    tts_->setVoice(defaultVoice_);
    common::log::debug(kSpeechLog, "{} voices", out.size());
    return out;
  }

  void speak(const QString& text, const std::optional<Voice>& voice) {
    if (!tts_) return;
    const QVoice chosen = voice ? voices_.value(voiceKey(voice->name, voice->language), defaultVoice_) : defaultVoice_;
    if (chosen != tts_->voice()) {
      tts_->setLocale(chosen.locale());
      tts_->setVoice(chosen);
    }
    tts_->say(text);
  }

  void stop() {
    if (tts_) tts_->stop();
  }

 private:
  std::shared_ptr<std::atomic<bool>> speaking_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  QTextToSpeech* tts_ = nullptr;
  QVoice defaultVoice_;
  QHash<QString, QVoice> voices_;
};

class QtSpeechSynthesizer final : public SpeechSynthesizer {
 public:
  QtSpeechSynthesizer()
      : speaking_(std::make_shared<std::atomic<bool>>(false)), stopping_(std::make_shared<std::atomic<bool>>(false)) {
    thread_.setObjectName(QStringLiteral("kivomar-speech"));
    worker_ = new SynthWorker(speaking_, stopping_);
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(worker_, [this] {
      QList<Voice> listed = worker_->load();
      std::lock_guard lock(mutex_);
      dispatcher_.connected();
      voices_ = std::move(listed);
      loaded_ = true;
      loadedChanged_.notify_all();
    });
  }

  ~QtSpeechSynthesizer() override { shutdown(QDeadlineTimer(QDeadlineTimer::Forever)); }

  // The application quits without tearing anything down: speech is let go first, not waiting long
  // for a thread stuck in a call to speech-dispatcher (whose connection keeps the dispatcher busy).
  void letGo() override { shutdown(QDeadlineTimer(kQuitWaitMs)); }

  // Closes the connection (the synthesizer and its thread end) and stops the speech-dispatcher
  // that it started. Once.
  void shutdown(QDeadlineTimer wait) {
    if (!thread_.isRunning()) return;
    stopping_->store(true);
    thread_.quit();
    if (!thread_.wait(wait)) return;
    std::lock_guard lock(mutex_);
    dispatcher_.stop();
  }

  QList<Voice> voices() override {
    std::unique_lock lock(mutex_);
    if (!loadedChanged_.wait_for(lock, kVoicesWait, [this] { return loaded_; })) {
      common::log::warn(kSpeechLog, "the speech voices were not listed in time");
    }
    return voices_;
  }

  void speak(const QString& text, const std::optional<Voice>& voice) override {
    speaking_->store(true);
    QMetaObject::invokeMethod(worker_, [w = worker_, text, voice] { w->speak(text, voice); });
  }

  void stop() override {
    speaking_->store(false);
    QMetaObject::invokeMethod(worker_, [w = worker_] { w->stop(); });
  }

  bool isSpeaking() const override { return speaking_->load(); }

 private:
  static constexpr int kQuitWaitMs = 2000;

  std::shared_ptr<std::atomic<bool>> speaking_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  // Made before the first connection, which starts a dispatcher when none runs.
  StartedDispatcher dispatcher_;
  QThread thread_;
  SynthWorker* worker_ = nullptr;
  std::mutex mutex_;
  std::condition_variable loadedChanged_;
  bool loaded_ = false;
  QList<Voice> voices_;
};

// One recording played from memory.
class QtAudioPlayback final : public QObject, public AudioPlayback {
 public:
  QtAudioPlayback(const QByteArray& bytes, std::function<void()> unreadable) : unreadable_(std::move(unreadable)) {
    buffer_.setData(bytes);
    buffer_.open(QIODevice::ReadOnly);
    player_.setAudioOutput(&output_);
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { fail(); });
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::InvalidMedia) fail();
    });
    // The name only tells the decoder what to expect: the engine's recordings are MP3.
    player_.setSourceDevice(&buffer_, QUrl(QStringLiteral("recording.mp3")));
    player_.play();
  }

  void stop() override { player_.stop(); }

 private:
  void fail() {
    if (failed_) return;
    failed_ = true;
    common::log::debug(kSpeechLog, "recording not played: {}", player_.errorString().toStdString());
    if (unreadable_) unreadable_();
  }

  std::function<void()> unreadable_;
  bool failed_ = false;
  // Declared so that the player goes first and the buffer last.
  QBuffer buffer_;
  QAudioOutput output_;
  QMediaPlayer player_;
};

}  // namespace

std::unique_ptr<SpeechSynthesizer> makeSystemSynthesizer() { return std::make_unique<QtSpeechSynthesizer>(); }

AudioPlayerFactory systemAudioPlayer() {
  // Qt 6.4 picks its GStreamer back end by default, which needs decoder plug-ins Debian does not
  // install with it; the FFmpeg back end decodes MP3 by itself. Chosen before the first player.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  return [](const QByteArray& bytes, std::function<void()> unreadable) -> std::unique_ptr<AudioPlayback> {
    if (bytes.isEmpty()) return nullptr;
    // Without an output device Qt 6.4's FFmpeg player crashes in its audio thread; the word is
    // synthesized instead (speech-dispatcher has its own way to the sound system).
    if (QMediaDevices::defaultAudioOutput().isNull()) return nullptr;
    return std::make_unique<QtAudioPlayback>(bytes, std::move(unreadable));
  };
}

}  // namespace kivomar
