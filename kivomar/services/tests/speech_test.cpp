// Speech over a fake synthesizer, player and recording source: the voice choice over voice-list
// fixtures, the speaker toggle, recordings with their fallbacks, and the engine's recording buffer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "services/Speech.h"
#include "services/Voices.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"

namespace kivomar {

// Googletest finds this by argument-dependent lookup, so it must stand in the namespace of Voice
// itself, outside the unnamed one below.
void PrintTo(const Voice& v, std::ostream* os) { *os << v.name.toStdString() << " (" << v.language.toStdString() << ")"; }

namespace {

using testing::FakeBridge;

Voice voice(const char* name, const char* language, Voice::Quality quality = Voice::Default, const char* id = "") {
  return Voice{name, language, id, quality, false};
}

// The voices speech-dispatcher lists on a Debian machine with espeak-ng, in its order (a slice).
QList<Voice> espeakVoices() {
  // The order matters: a Caribbean voice comes before the American one under the same language
  // code, so taking the first match would give the wrong voice. The last entry has no language at
  // all.
  return {voice("English (Caribbean)", "en-US"),        voice("English (Caribbean)+Adam", "en-US"),
          voice("English (America)", "en-US"),          voice("English (America)+whisper", "en-US"),
          voice("English (America)+Alex", "en-US"),     voice("English (America, New York City)", "en-US"),
          voice("English (Great Britain)", "en-GB"),    voice("Japanese", "ja-JP"),
          voice("Japanese+Adam", "ja-JP"),              voice("Chinese (Cantonese)", "yue-HK"),
          voice("Bishnupriya Manipuri", "")};
}

// Comparing names keeps a failed check readable, and "no voice" stays distinct from a voice with
// an empty name.
std::optional<QString> nameOf(const std::optional<Voice>& v) {
  return v ? std::optional<QString>(v->name) : std::nullopt;
}

// Each row of the table sets one rule against a tempting wrong answer, such as a novelty voice of
// higher quality or a preferred name of lower quality.
TEST(BestVoice, Rules) {
  const QStringList macJapanese{"Kyoko", "Otoya", "Hattori", "O-ren"};
  const QStringList macEnglish{"Samantha", "Ava", "Allison"};
  // Earlier prefixes win over later ones; the empty one, which matches whatever language is left,
  // has to come last.
  const QStringList englishPrefixes{"en-", "zh-", ""};
  struct Case {
    const char* name;
    QList<Voice> voices;
    QString language;
    QStringList preferred, prefixes;
    // Whether a voice that every rule has turned down may still be used when nothing else is left.
    bool fallback;
    // Empty when no voice may be chosen: "Kyoko" listed as plain "ja" does not serve "ja-JP" when
    // no prefixes are given.
    std::optional<QString> chosen;
  } cases[] = {
      {"quality first", {voice("Otoya", "ja-JP", Voice::Enhanced), voice("Kyoko", "ja-JP", Voice::Premium)},
       "ja-JP", macJapanese, {}, false, "Kyoko"},
      {"then the preferred names", {voice("Otoya", "ja-JP"), voice("Kyoko (Enhanced)", "ja-JP")},
       "ja-JP", macJapanese, {}, false, "Kyoko (Enhanced)"},
      {"system order among the rest", {voice("Zed", "en-US"), voice("Amy", "en-US")},
       "en-US", macEnglish, englishPrefixes, true, "Zed"},
      {"only novelty and Chinese voices: the best Chinese one",
       {voice("Zarvox", "en-US"), voice("Whisper", "en-US", Voice::Premium), voice("Tingting", "zh-CN"),
        voice("Meijia", "zh-TW", Voice::Enhanced)},
       "en-US", macEnglish, englishPrefixes, true, "Meijia"},
      {"a novelty identifier whatever the name",
       {voice("Friendly", "en-US", Voice::Premium, "com.apple.speech.synthesis.voice.Bells"), voice("Fred", "en-US")},
       "en-US", macEnglish, englishPrefixes, true, "Fred"},
      {"a novelty variant of speech-dispatcher",
       {voice("English (America)+whisper", "en-US"), voice("English (America)+Alex", "en-US")},
       "en-US", {}, englishPrefixes, true, "English (America)+Alex"},
      {"the empty prefix matches any voice", {voice("Bishnupriya Manipuri", "")},
       "en-US", macEnglish, englishPrefixes, true, "Bishnupriya Manipuri"},
      {"nothing left: the system voice, novelty or not", {voice("Bubbles", "en-US")},
       "en-US", macEnglish, englishPrefixes, true, "Bubbles"},
      {"nothing left and no fallback", {voice("Bubbles", "ja-JP"), voice("Kyoko", "ja")},
       "ja-JP", macJapanese, {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, since all rows share the one check below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nameOf(bestVoice(c.voices, c.language, c.preferred, c.prefixes, c.fallback)), c.chosen);
  }
}

TEST(BestVoice, ApplicationChoicesOnEspeak) {
  // The fourth line of the fixture's choices, the plain voice, wins over the Caribbean one listed
  // first and over its own "+" variants.
  EXPECT_EQ(nameOf(englishVoice(espeakVoices())), "English (America)");
  EXPECT_EQ(nameOf(japaneseVoice(espeakVoices())), "Japanese");
  EXPECT_EQ(japaneseVoice({voice("English (America)", "en-US")}), std::nullopt);
  EXPECT_EQ(englishVoice({}), std::nullopt);
}

// Records what it is asked to say; "speaking" is whatever the test sets, and an utterance starts it.
class FakeSynth : public SpeechSynthesizer {
 public:
  // Kept apart from the synthesizer because Speech owns that one; the test reads and changes this
  // through its own shared pointer.
  struct State {
    QList<Voice> voices;
    QStringList said;  // "text|voice name" ("<default>" without a voice)
    int stops = 0;
    // Counts how often the list is asked for, which shows whether a chosen voice is kept.
    int voiceLists = 0;
    bool speaking = false;
  };
  explicit FakeSynth(std::shared_ptr<State> s) : s_(std::move(s)) {}
  QList<Voice> voices() override {
    ++s_->voiceLists;
    return s_->voices;
  }
  void speak(const QString& text, const std::optional<Voice>& v) override {
    s_->said << text + "|" + (v ? v->name : QStringLiteral("<default>"));
    s_->speaking = true;
  }
  void stop() override {
    ++s_->stops;
    s_->speaking = false;
  }
  bool isSpeaking() const override { return s_->speaking; }

 private:
  std::shared_ptr<State> s_;
};

// What the fake players report to the test. It outlives each of them, so a destroyed player can
// still be seen in the counts.
struct Players {
  QList<QByteArray> played;
  int stopped = 0;
  int alive = 0;
  // Makes the factory return no player, as for bytes that cannot be played.
  bool refuse = false;
  std::function<void()> unreadable;  // of the latest player
};

class FakePlayback : public AudioPlayback {
 public:
  // Construction and destruction keep the count of living players, which tells a player that was
  // dropped from one that was merely stopped.
  explicit FakePlayback(Players& p) : p_(p) { ++p_.alive; }
  ~FakePlayback() override { --p_.alive; }
  void stop() override { ++p_.stopped; }

 private:
  Players& p_;
};

class SpeechTest : public ::testing::Test {
 protected:
  SpeechTest() {
    synthState->voices = espeakVoices();
    recordings = std::make_shared<QMap<QString, QByteArray>>();
    // Runs for each recording found; a refused one is not noted in the played list.
    auto factory = [this](const QByteArray& bytes, std::function<void()> unreadable) -> std::unique_ptr<AudioPlayback> {
      if (players.refuse) return nullptr;
      players.played << bytes;
      players.unreadable = std::move(unreadable);
      return std::make_unique<FakePlayback>(players);
    };
    // Captures shared pointers by value and not the fixture, because it is called on a pool
    // thread. The map has no lock, so a test fills it before it asks for the word.
    auto source = [recs = recordings, fetched = fetched](const QString& word) -> std::optional<QByteArray> {
      // Counted before the lookup, so a word without a recording counts as a fetch too.
      ++*fetched;
      if (!recs->contains(word)) return std::nullopt;
      return recs->value(word);
    };
    speech = std::make_unique<Speech>(std::make_unique<FakeSynth>(synthState), factory, source);
  }

  // Runs the event loop until the background fetch has come back to the main thread.
  void settle(int fetches) {
    // The number is the total since the fixture was made, not the fetches of the last call. The
    // counter rises when a fetch begins, so the pool must be idle as well before the result can be
    // relied on to be posted.
    ASSERT_TRUE(FakeBridge::waitUntil(
        [&] { return *fetched >= fetches && QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    // Delivers the result that the fetch has posted to this thread.
    QCoreApplication::processEvents();
  }

  std::shared_ptr<FakeSynth::State> synthState = std::make_shared<FakeSynth::State>();
  std::shared_ptr<QMap<QString, QByteArray>> recordings;
  std::shared_ptr<std::atomic<int>> fetched = std::make_shared<std::atomic<int>>(0);
  // Declared before the Speech object and so destroyed after it: its players hold a reference to
  // this and count themselves out as they go.
  Players players;
  std::unique_ptr<Speech> speech;
};

// The toggle depends on both the remembered text and whether the synthesizer still speaks, so the
// test walks through the combinations in one run.
TEST_F(SpeechTest, SpeakTogglesTheSameText) {
  speech->speak("今日は晴れです。");
  EXPECT_EQ(synthState->said, QStringList{"今日は晴れです。|Japanese"});
  EXPECT_EQ(speech->saying(), std::optional<QString>("今日は晴れです。"));

  speech->speak("今日は晴れです。");  // still speaking: the second press stops it
  EXPECT_FALSE(synthState->speaking);
  EXPECT_EQ(speech->saying(), std::nullopt);
  EXPECT_EQ(synthState->said.size(), 1);

  speech->speak("今日は晴れです。");  // a third press speaks again
  EXPECT_EQ(synthState->said.size(), 2);

  speech->speak("Another sentence.");  // another text while speaking: stop, then speak it
  EXPECT_EQ(synthState->said.last(), "Another sentence.|English (America)");
  // One stop came from the second press, the other from the change of text; the third press found
  // silence and added none.
  EXPECT_EQ(synthState->stops, 2);

  // Once speech has ended by itself the same text speaks again.
  synthState->speaking = false;
  speech->speak("Another sentence.");
  // Two readings of the Japanese text and two of the English one.
  EXPECT_EQ(synthState->said.size(), 4);
  // Four utterances in two languages ask for the list twice, once for each language.
  EXPECT_EQ(synthState->voiceLists, 2);  // each voice chosen once
}

TEST_F(SpeechTest, VoiceFollowsTheScript) {
  // One Japanese character among Latin letters is enough for the Japanese voice.
  speech->speak("abc日def");
  EXPECT_EQ(synthState->said.last(), "abc日def|Japanese");
  speech->speakJapanese("ねこ");
  EXPECT_EQ(synthState->said.last(), "ねこ|Japanese");
}

TEST_F(SpeechTest, WithoutAJapaneseVoice) {
  // Replaced before the first utterance, because a voice once chosen is kept.
  synthState->voices = {voice("English (America)", "en-US")};
  speech->speakJapanese("ねこ");
  // The Japanese-only call stays silent without a fitting voice, while the general one below
  // leaves the choice to the system.
  EXPECT_TRUE(synthState->said.isEmpty());
  speech->speak("ねこ");
  EXPECT_EQ(synthState->said, QStringList{"ねこ|<default>"});
}

TEST_F(SpeechTest, EnglishWordPlaysItsRecording) {
  recordings->insert("apple", QByteArray("ID3 mp3 bytes"));
  speech->speak("A sentence being read.");
  speech->speakEnglishWord("apple");
  // The sentence stops at once, before the recording is looked up.
  EXPECT_FALSE(synthState->speaking);
  settle(1);
  EXPECT_EQ(players.played, QList<QByteArray>{"ID3 mp3 bytes"});
  // Still only the sentence: the word itself was not synthesized as well.
  EXPECT_EQ(synthState->said.size(), 1);

  speech->stop();
  EXPECT_EQ(players.stopped, 1);
  // Stopping also destroys the player.
  EXPECT_EQ(players.alive, 0);
}

// Three ways to end up without a playable recording, at three different moments: at the fetch,
// when the player is made, and after it has started.
TEST_F(SpeechTest, EnglishWordFallsBackToTheSynthesizer) {
  // No recording.
  speech->speakEnglishWord("zyzzyva");
  settle(1);
  EXPECT_EQ(synthState->said, QStringList{"zyzzyva|English (America)"});

  // A recording no player can take.
  recordings->insert("pear", QByteArray("\x00\x01", 2));
  players.refuse = true;
  speech->speakEnglishWord("pear");
  // The second fetch of this test, as the count runs on from the one above.
  settle(2);
  EXPECT_EQ(synthState->said.last(), "pear|English (America)");

  // A recording the player finds unreadable once it tries.
  players.refuse = false;
  speech->speakEnglishWord("pear");
  settle(3);
  // The callback called next belongs to this player, so there must be one.
  ASSERT_EQ(players.alive, 1);
  players.unreadable();
  // Lets a fallback that was posted, not run inside the callback, take place before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(players.alive, 0);
  EXPECT_EQ(synthState->said.last(), "pear|English (America)");
  // The last entry reads the same as in the step before, so only the count proves that the word
  // was spoken again.
  EXPECT_EQ(synthState->said.size(), 3);
}

TEST_F(SpeechTest, StoppedRecordingDoesNotFallBackLater) {
  recordings->insert("pear", QByteArray("bytes"));
  speech->speakEnglishWord("pear");
  settle(1);
  // A copy, so that the report can still be made once the player is gone, as when it was already
  // under way at the stop.
  auto unreadable = players.unreadable;
  speech->stop();
  unreadable();
  QCoreApplication::processEvents();
  EXPECT_TRUE(synthState->said.isEmpty());
}

// The engine's buffer functions, recording what they are given.
struct EngineBuffers {
  // Everything here is static because the functions are passed as plain pointers, which cannot
  // carry an object along.
  static inline std::string lastWord;
  static inline size_t answerLength = 0;
  static inline bool answerNull = false;
  static inline int released = 0;
  static inline uint8_t* lastBuffer = nullptr;
  static inline size_t releasedLength = 0;

  static uint8_t* audio(const char* word, size_t len, size_t* out) {
    lastWord.assign(word, len);
    *out = answerLength;
    if (answerNull) return nullptr;
    // The extra byte keeps a length of 0 from allocating nothing, for which malloc may return
    // null; an empty buffer and a null one are separate cases here.
    lastBuffer = static_cast<uint8_t*>(std::malloc(answerLength + 1));
    // No terminating zero is written, so the copy has to go by the length.
    std::memset(lastBuffer, 'm', answerLength);
    return lastBuffer;
  }
  static void release(uint8_t* bytes, size_t len) {
    // The engine must get back the very pointer it gave out, with the same length.
    EXPECT_EQ(bytes, lastBuffer);
    releasedLength = len;
    ++released;
    std::free(bytes);
  }
};

TEST(FetchEnglishAudio, CopiesAndReleasesTheEngineBuffer) {
  using B = EngineBuffers;
  B::answerLength = 5;
  auto bytes = fetchEnglishAudio("café", B::audio, B::release);
  // The word goes over as UTF-8 with its length in bytes: "é" takes two, so five for four letters.
  EXPECT_EQ(B::lastWord, "caf\xC3\xA9");
  ASSERT_TRUE(bytes);
  // Read after the release, so the bytes must be a copy of the buffer.
  EXPECT_EQ(*bytes, QByteArray("mmmmm"));
  EXPECT_EQ(B::released, 1);
  EXPECT_EQ(B::releasedLength, 5u);

  B::answerLength = 0;  // an empty buffer is no recording, and is released too
  EXPECT_EQ(fetchEnglishAudio("x", B::audio, B::release), std::nullopt);
  EXPECT_EQ(B::released, 2);

  B::answerNull = true;
  EXPECT_EQ(fetchEnglishAudio("x", B::audio, B::release), std::nullopt);
  // There was no buffer this time, so nothing more is released and the count stays at 2.
  EXPECT_EQ(B::released, 2);
  // Without the engine's functions there is no recording either, and no call through a null
  // pointer.
  EXPECT_EQ(fetchEnglishAudio("x", nullptr, nullptr), std::nullopt);
}

}  // namespace
}  // namespace kivomar
