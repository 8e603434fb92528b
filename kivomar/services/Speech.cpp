/*
 * Plays a word's recording or has the synthesizer speak a text, silencing what came before. An
 * English word takes three steps: `speakEnglishWord` stops playback and fetches on a pool thread,
 * the bytes come back through the main event loop, and `playRecordingOrSpeak` starts a player or
 * falls back to the synthesizer. `player_` and its serial decide whether a late failure report
 * still matters, while `saying_` lets `speak` act as a toggle.
 */
#include "services/Speech.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

#include "toolkit/Chars.h"

namespace kivomar {
namespace {

// Atomic because the shared instance's source reads them on a pool thread.
std::atomic<EnglishAudioFunction> gEnglishAudio{nullptr};
std::atomic<FreeBytesFunction> gFreeBytes{nullptr};

}  // namespace

std::optional<QByteArray> fetchEnglishAudio(const QString& word, EnglishAudioFunction audio, FreeBytesFunction release) {
  if (!audio) return std::nullopt;
  const QByteArray utf8 = word.toUtf8();
  size_t length = 0;
  uint8_t* bytes = audio(utf8.constData(), static_cast<size_t>(utf8.size()), &length);
  if (!bytes) return std::nullopt;
  std::optional<QByteArray> copy;
  // A deep copy, so the result stays valid once the buffer is released below; a zero-length buffer
  // is released too and leaves `copy` without a value.
  if (length > 0) copy = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
  if (release) release(bytes, length);
  return copy;
}

void setEnglishAudioFunctions(EnglishAudioFunction audio, FreeBytesFunction release) {
  gFreeBytes = release;
  gEnglishAudio = audio;
}

Speech::Speech(std::unique_ptr<SpeechSynthesizer> synth, AudioPlayerFactory makePlayer, EnglishAudioSource englishAudio)
    : synth_(std::move(synth)), makePlayer_(std::move(makePlayer)), englishAudio_(std::move(englishAudio)) {}

Speech::~Speech() = default;

Speech& Speech::shared() {
  static Speech* speech = new Speech(makeSystemSynthesizer(), systemAudioPlayer(), [](const QString& word) {
    return fetchEnglishAudio(word, gEnglishAudio.load(), gFreeBytes.load());
  });
  return *speech;
}

std::optional<Voice> Speech::englishVoice() {
  // The outer optional says whether a choice was made, the inner one whether a voice was found, so
  // a search that found nothing is not repeated.
  if (!english_) english_ = kivomar::englishVoice(synth_->voices());
  return *english_;
}

std::optional<Voice> Speech::japaneseVoice() {
  if (!japanese_) japanese_ = kivomar::japaneseVoice(synth_->voices());
  return *japanese_;
}

void Speech::stop() {
  if (player_) {
    player_->stop();
    player_.reset();
  }
  if (synth_->isSpeaking()) synth_->stop();
}

void Speech::speakEnglishWord(const QString& word) {
  stop();
  // The guard is made here and only read on the main thread, where the answer arrives.
  QPointer<Speech> self(this);
  // The task holds its own copy of the source, so it can finish even if this object is destroyed
  // meanwhile.
  QThreadPool::globalInstance()->start([self, source = englishAudio_, word] {
    std::optional<QByteArray> bytes = source ? source(word) : std::nullopt;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, word, bytes = std::move(bytes)] {
          if (self) self->playRecordingOrSpeak(word, bytes);
        },
        Qt::QueuedConnection);
  });
}

void Speech::playRecordingOrSpeak(const QString& word, const std::optional<QByteArray>& bytes) {
  if (bytes && !bytes->isEmpty() && makePlayer_) {
    const uint64_t serial = ++playerSerial_;
    QPointer<Speech> self(this);
    // A player that cannot decode the recording after all says so later; the word is then spoken,
    // unless that player has been stopped or replaced meanwhile. Handled after the player's own
    // signal has returned, since the player is released here.
    auto unreadable = [self, serial, word] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, serial, word] {
            // With word A as serial 1 and word B as 2, a late failure of A finds 2 and returns;
            // after `stop`, `player_` is null.
            if (!self || !self->player_ || self->playerSerial_ != serial) return;
            self->player_.reset();
            self->synth_->speak(word, self->englishVoice());
          },
          Qt::QueuedConnection);
    };
    if (auto player = makePlayer_(*bytes, std::move(unreadable))) {
      player_ = std::move(player);
      return;
    }
  }
  synth_->speak(word, englishVoice());
}

void Speech::speakJapanese(const QString& text) {
  stop();
  if (auto voice = japaneseVoice()) synth_->speak(text, voice);
}

void Speech::speak(const QString& text) {
  // `saying_` outlives the utterance, so the text alone cannot tell a toggle from a replay.
  if (saying_ == text && synth_->isSpeaking()) {
    stop();
    saying_.reset();
    return;
  }
  stop();
  saying_ = text;
  synth_->speak(text, containsJapanese(text) ? japaneseVoice() : englishVoice());
}

}  // namespace kivomar
