// The system side of speech: Qt TextToSpeech on speech-dispatcher for synthesis, Qt Multimedia for
// the recorded pronunciations.
//
// The synthesizer lives on a thread of its own. Connecting to speech-dispatcher and listing its
// voices (espeak-ng offers some thirteen thousand, every language with each of its variants) takes
// seconds, which the main thread must not wait for; utterances and stops are queued to that thread
// in order. speech-dispatcher reports the start and end of speech from a thread of its own, so
// "speaking" is kept in an atomic flag: set when an utterance is queued, cleared on a stop and
// when speech-dispatcher says speech ended.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QHash>
#include <QLocale>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QThread>
#include <QTextToSpeech>
#include <QVoice>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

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

// Owns the QTextToSpeech; lives on the synthesizer thread and is only used there.
class SynthWorker : public QObject {
 public:
  explicit SynthWorker(std::shared_ptr<std::atomic<bool>> speaking) : speaking_(std::move(speaking)) {}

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
  QTextToSpeech* tts_ = nullptr;
  QVoice defaultVoice_;
  QHash<QString, QVoice> voices_;
};

class QtSpeechSynthesizer final : public SpeechSynthesizer {
 public:
  QtSpeechSynthesizer() : speaking_(std::make_shared<std::atomic<bool>>(false)) {
    thread_.setObjectName(QStringLiteral("kivomar-speech"));
    worker_ = new SynthWorker(speaking_);
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(worker_, [this] {
      QList<Voice> listed = worker_->load();
      std::lock_guard lock(mutex_);
      voices_ = std::move(listed);
      loaded_ = true;
      loadedChanged_.notify_all();
    });
  }

  ~QtSpeechSynthesizer() override {
    thread_.quit();
    thread_.wait();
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
  std::shared_ptr<std::atomic<bool>> speaking_;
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
