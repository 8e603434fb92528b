// Pronouncing words and sentences for the reader.
//
// English words play the recorded pronunciation the engine keeps (`kv_english_audio`) and fall back
// to the speech synthesizer when there is none or it cannot be played; Japanese text and sentences
// are spoken by the synthesizer with a voice chosen for the language (Voices.h). Every start first
// silences what plays; `speak` of the text already being spoken stops it instead (the speaker
// buttons toggle). Every place that hides or replaces what the reader sees calls `stop`.
//
// The system sits behind three seams, so no test needs a sound card or a speech service:
// a `SpeechSynthesizer` (Qt TextToSpeech on speech-dispatcher in the application), an audio player
// factory (Qt Multimedia), and the source of recorded pronunciations (the engine).
//
// `Speech::shared()` is the one instance of the application, made on first use; everything but the
// recording's fetch runs on the main thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "services/Voices.h"

namespace kivomar {

// The speech synthesizer of the system.
class SpeechSynthesizer {
 public:
  virtual ~SpeechSynthesizer() = default;
  // Every voice the system offers, in the system's order.
  virtual QList<Voice> voices() = 0;
  // Speaks `text` with `voice`, or with the synthesizer's default voice when none is given, at the
  // default rate, pitch and volume.
  virtual void speak(const QString& text, const std::optional<Voice>& voice) = 0;
  // Stops at once, not at a word boundary.
  virtual void stop() = 0;
  virtual bool isSpeaking() const = 0;
};

// One recording being played; destroying it releases the player.
class AudioPlayback {
 public:
  virtual ~AudioPlayback() = default;
  virtual void stop() = 0;
};
// Starts playing `bytes`. Returns none when they cannot be played at all; a player that finds out
// later (a decoder error) calls `unreadable` on the main thread instead of playing.
using AudioPlayerFactory =
    std::function<std::unique_ptr<AudioPlayback>(const QByteArray& bytes, std::function<void()> unreadable)>;
// The engine's recording of a word, or none. Called off the main thread.
using EnglishAudioSource = std::function<std::optional<QByteArray>(const QString& word)>;

// The engine's recording functions (`kv_english_audio`, `kv_free_bytes`).
using EnglishAudioFunction = uint8_t* (*)(const char* word, size_t word_len, size_t* out_len);
using FreeBytesFunction = void (*)(uint8_t* bytes, size_t len);
// The recording of `word` through the engine's functions: the word's UTF-8 bytes go in; a null
// result or a length of 0 is no recording; otherwise the bytes are copied and the engine's buffer
// is released.
std::optional<QByteArray> fetchEnglishAudio(const QString& word, EnglishAudioFunction audio, FreeBytesFunction release);
// Installs the engine's functions for the shared instance; the application does so at launch,
// before the first recording is asked for. Without them every word is synthesized.
void setEnglishAudioFunctions(EnglishAudioFunction audio, FreeBytesFunction release);

class Speech : public QObject {
  Q_OBJECT

 public:
  Speech(std::unique_ptr<SpeechSynthesizer> synth, AudioPlayerFactory makePlayer, EnglishAudioSource englishAudio);
  ~Speech() override;

  // The application's instance: speech-dispatcher through Qt TextToSpeech, Qt Multimedia and the
  // engine's recordings. Made on first use; it begins loading the system's voices at once, so making
  // it at launch keeps the first speaker click from waiting for them. Never destroyed.
  static Speech& shared();

  // Stops the recording (and drops its player) and the synthesizer at once; harmless when nothing
  // plays. `saying` stays.
  void stop();
  // Stops, fetches the word's recording off the main thread, then plays it, or speaks the word with
  // the English voice when there is none or it cannot be played. A `stop` in between does not
  // cancel the fetch.
  void speakEnglishWord(const QString& word);
  // Stops, then speaks `text` with the Japanese voice; without one nothing is spoken.
  void speakJapanese(const QString& text);
  // Speaks `text` with the Japanese voice when it holds Japanese, else the English one (the
  // synthesizer's default voice when that is none). The same text again while the synthesizer
  // still speaks stops it instead.
  void speak(const QString& text);

  // The voices, chosen on first use and kept (also when none was found).
  std::optional<Voice> englishVoice();
  std::optional<Voice> japaneseVoice();

  // The text last started through `speak`; none after `speak` stopped it.
  const std::optional<QString>& saying() const { return saying_; }

 private:
  void playRecordingOrSpeak(const QString& word, const std::optional<QByteArray>& bytes);

  std::unique_ptr<AudioPlayback> player_;
  uint64_t playerSerial_ = 0;  // tells a failing player whether it is still the current one
  std::unique_ptr<SpeechSynthesizer> synth_;
  AudioPlayerFactory makePlayer_;
  EnglishAudioSource englishAudio_;
  std::optional<std::optional<Voice>> english_;
  std::optional<std::optional<Voice>> japanese_;
  std::optional<QString> saying_;
};

// The application's synthesizer: Qt TextToSpeech on its speech-dispatcher engine, on a thread of
// its own (connecting and listing the thousands of espeak-ng voices takes seconds). `voices` waits
// for the list.
std::unique_ptr<SpeechSynthesizer> makeSystemSynthesizer();
// The application's player of recordings: Qt Multimedia (its FFmpeg back end unless
// QT_MEDIA_BACKEND names another).
AudioPlayerFactory systemAudioPlayer();

}  // namespace kivomar
