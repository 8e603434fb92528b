/*
 * Picks a voice by narrowing a list in stages: novelty voices are dropped, the language prefixes
 * are tried in turn until one matches, and the matches are sorted by quality and preferred name.
 * `englishVoice` and `japaneseVoice` differ only in the arguments they pass to `bestVoice`. No
 * choice is kept between calls, and the caller's list is left unchanged.
 */
#include "services/Voices.h"

#include <algorithm>

namespace kivomar {
namespace {

// The voices of speech-dispatcher's espeak-ng module to prefer: its American English voice and its
// Japanese voice (which reads kana; Debian ships no other Japanese voice). A variant such as
// "English (America)+Alex" contains the name and ranks with it, after it in the system's order.
const QStringList kEnglishPreferred{QStringLiteral("English (America)")};
const QStringList kJapanesePreferred{QStringLiteral("Japanese")};

bool isNoveltyName(const QString& name, Qt::CaseSensitivity cs) {
  // Compares whole names, not parts, which is why "Organ" and "Pipe Organ" each need an entry in
  // the list.
  return noveltyVoiceNames().contains(name, cs);
}

// Lower is better: with "Japanese" as the one preferred name, "Japanese+Alex" ranks 0 and a name
// without it ranks 1, the list's size.
int rankOf(const Voice& v, const QStringList& preferred) {
  for (qsizetype i = 0; i < preferred.size(); ++i) {
    if (v.name.contains(preferred[i])) return static_cast<int>(i);
  }
  return static_cast<int>(preferred.size());
}

}  // namespace

const QStringList& noveltyVoiceNames() {
  static const QStringList names{
      QStringLiteral("Albert"),    QStringLiteral("Bad News"),   QStringLiteral("Bahh"),
      QStringLiteral("Bells"),     QStringLiteral("Boing"),      QStringLiteral("Bubbles"),
      QStringLiteral("Cellos"),    QStringLiteral("Wobble"),     QStringLiteral("Deranged"),
      QStringLiteral("Good News"), QStringLiteral("Jester"),     QStringLiteral("Hysterical"),
      QStringLiteral("Organ"),     QStringLiteral("Superstar"),  QStringLiteral("Princess"),
      QStringLiteral("Trinoids"),  QStringLiteral("Whisper"),    QStringLiteral("Zarvox"),
      QStringLiteral("Pipe Organ"),
  };
  return names;
}

bool isNoveltyVoice(const Voice& v) {
  if (v.noveltyTrait || isNoveltyName(v.name, Qt::CaseSensitive)) return true;
  static const QString kSystemPrefix = QStringLiteral("com.apple.speech.synthesis.voice.");
  if (v.identifier.startsWith(kSystemPrefix)) {
    if (isNoveltyName(v.identifier.section(QLatin1Char('.'), -1), Qt::CaseSensitive)) return true;
  }
  // "English (America)+whisper" yields "whisper", which matches "Whisper"; a plus at index 0 has
  // no voice name before it and does not count.
  const qsizetype plus = v.name.lastIndexOf(QLatin1Char('+'));
  return plus > 0 && isNoveltyName(v.name.mid(plus + 1), Qt::CaseInsensitive);
}

std::optional<Voice> systemVoice(const QList<Voice>& voices, const QString& language) {
  for (const Voice& v : voices) {
    if (v.language.compare(language, Qt::CaseInsensitive) == 0) return v;
  }
  return std::nullopt;
}

std::optional<Voice> bestVoice(const QList<Voice>& voices, const QString& language, const QStringList& preferredNames,
                               const QStringList& furtherPrefixes, bool fallback) {
  QList<Voice> candidates;
  for (const Voice& v : voices) {
    if (!isNoveltyVoice(v)) candidates.push_back(v);
  }
  QList<Voice> list;
  for (const QString& prefix : QStringList{language} + furtherPrefixes) {
    for (const Voice& v : candidates) {
      if (v.language.startsWith(prefix)) list.push_back(v);
    }
    // Later prefixes widen the search just when needed: with en-GB and zh-CN voices, "en-US" finds
    // none, "en-" finds en-GB, and zh-CN is not ranked at all.
    if (!list.isEmpty()) break;
  }
  std::stable_sort(list.begin(), list.end(), [&](const Voice& a, const Voice& b) {
    // Quality outweighs the name, so an Enhanced voice beats a Default one that has a preferred
    // name.
    if (a.quality != b.quality) return a.quality > b.quality;
    return rankOf(a, preferredNames) < rankOf(b, preferredNames);
  });
  if (!list.isEmpty()) return list.front();
  // Searches the unfiltered `voices`, so a novelty voice dropped above can still be returned here.
  return fallback ? systemVoice(voices, language) : std::nullopt;
}

std::optional<Voice> englishVoice(const QList<Voice>& voices) {
  return bestVoice(voices, QStringLiteral("en-US"), kEnglishPreferred,
                   {QStringLiteral("en-"), QStringLiteral("zh-"), QString()}, true);
}

std::optional<Voice> japaneseVoice(const QList<Voice>& voices) {
  return bestVoice(voices, QStringLiteral("ja-JP"), kJapanesePreferred, {}, false);
}

}  // namespace kivomar
