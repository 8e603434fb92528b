// Choosing a speech voice for a language from the voices the system offers.
//
// `bestVoice` takes the voices with the novelty voices left out, tries the language and then the
// further language prefixes until one matches a voice, and ranks those by quality and then by the
// first preferred name their name contains (the system's order breaks ties). With nothing found it
// falls back, when asked, to the system's own voice for the language.
//
// The voices of this platform are speech-dispatcher's (espeak-ng on Debian): they have no quality
// grades, so the preferred names decide. Pure functions; any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivomar {

struct Voice {
  enum Quality { Default = 0, Enhanced = 1, Premium = 2 };

  QString name;
  QString language;    // language code such as "en-US", "ja-JP"; "" when unknown
  QString identifier;  // the synthesizer's identifier, when it has one
  Quality quality = Default;
  bool noveltyTrait = false;  // the synthesizer marks it as a novelty voice

  bool operator==(const Voice&) const = default;
};

// The 19 novelty voice names.
const QStringList& noveltyVoiceNames();
// A novelty voice is never chosen: marked as one, named like one, or identified as one (a system
// identifier "com.apple.speech.synthesis.voice.<name>", or a speech-dispatcher variant
// "<voice>+<name>", with a novelty name as its last part; the variant's case does not matter).
bool isNoveltyVoice(const Voice& voice);

// The system's own voice for a language: the first voice of that exact language, novelty or not.
std::optional<Voice> systemVoice(const QList<Voice>& voices, const QString& language);

// The voice for `language` among `voices` (in the system's order), as described above; `fallback`
// allows the system voice when no candidate matches.
std::optional<Voice> bestVoice(const QList<Voice>& voices, const QString& language, const QStringList& preferredNames,
                               const QStringList& furtherPrefixes, bool fallback);

// The choices of the application: English ("en-US", then any English, Chinese or other voice, with
// the system voice as the last resort) and Japanese ("ja-JP" only).
std::optional<Voice> englishVoice(const QList<Voice>& voices);
std::optional<Voice> japaneseVoice(const QList<Voice>& voices);

}  // namespace kivomar
