/*
 * Cuts and tests Japanese text for display: furigana over the kanji of a word, morae, text that
 * must not wrap, characters barred from line ends, and short dictionary names. Text is cut at
 * grapheme boundaries where pieces are shown and compared as Unicode scalars where positions
 * matter. `splitRuby` joins the two: it groups graphemes into runs, then walks the reading with
 * `firstIndexOfRun`. `keptTogether` adds glue characters that `withoutGlue` takes out again. No
 * function keeps state between calls.
 */
#include "entry/TextRoutines.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <string_view>
#include <vector>

#include "bridge/EngineCall.h"

namespace kivomar::entry {
namespace {

// Empty text gives 0, which lies in none of the kanji ranges, so callers need no check of their
// own.
char32_t firstScalar(const QString& text) {
  if (text.isEmpty()) return 0;
  return text.at(0).isHighSurrogate() && text.size() > 1 ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                                                         : text.at(0).unicode();
}

std::vector<char32_t> scalarsOf(const QString& text) {
  std::vector<char32_t> out;
  out.reserve(static_cast<size_t>(text.size()));
  for (char32_t c : text.toUcs4()) out.push_back(c);
  return out;
}

QString fromScalars(std::span<const char32_t> scalars) {
  // The length is passed because a span has no terminating zero for fromUcs4 to stop at.
  return QString::fromUcs4(scalars.data(), static_cast<qsizetype>(scalars.size()));
}

// Neighbouring graphemes that agree on `kanji`. Runs therefore alternate, and the run after a
// kanji run is always one of other characters.
struct Run {
  QString text;
  bool kanji = false;
};

}  // namespace

// Wider than `isKanjiCharacter`: 々, 〆 and ヶ are read as part of a kanji word, so 時々 stays one run
// under one reading.
bool isRubyKanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == U'々' || c == U'〆' || c == U'ヶ';
}

bool rubyTooLong(const QString& base, const QString& reading) {
  // Counted in UTF-16 units first: a reading of at most the bound's units is within it.
  const qsizetype bound = std::max(kMaxRubyOverhang, 2 * scalarCount(base));
  return reading.size() > bound && scalarCount(reading) > bound;
}


QStringList graphemes(const QString& text) {
  QStringList out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    // The finder starts at 0, so its first boundary ends the first grapheme; empty text gives an
    // empty list.
    if (end > start) out.push_back(text.mid(start, end - start));
    start = end;
  }
  return out;
}

// Walks the reading once from left to right: `u` is where the current run starts and `t` where it
// ends. For 食べ物/たべもの, 食 takes た up to the べ at 1, べ moves `t` to 2, and 物, with nothing after it,
// takes もの up to 4. Gives none when the word has no kanji, a kanji run would get no reading, a
// kana run is not found, or reading is left over.
std::optional<QList<RubySegment>> splitRuby(const QString& wordIn, const QString& readingIn) {
  // Both sides are composed first, so that か with a combining voicing mark compares equal to が.
  const QString word = wordIn.normalized(QString::NormalizationForm_C);
  const QString reading = readingIn.normalized(QString::NormalizationForm_C);

  // 1. Runs of kanji and runs of other characters, by each character's first scalar.
  QList<Run> runs;
  for (const QString& ch : graphemes(word)) {
    const bool kanji = isRubyKanji(firstScalar(ch));
    if (!runs.isEmpty() && runs.back().kanji == kanji) {
      runs.back().text += ch;
    } else {
      runs.push_back({ch, kanji});
    }
  }
  // 2. Nothing to put furigana over.
  bool anyKanji = false;
  for (const Run& run : runs) anyKanji = anyKanji || run.kanji;
  if (!anyKanji) return std::nullopt;

  // 3. The reading folded to hiragana for the comparison, and unchanged for the ruby.
  const std::vector<char32_t> folded = hiraganaFoldedScalars(reading);
  // Positions found in `folded` are used to cut `original`, so folding has to keep one scalar for
  // each scalar.
  const std::vector<char32_t> original = scalarsOf(reading);
  const auto length = static_cast<qsizetype>(folded.size());
  qsizetype u = 0;
  qsizetype t = 0;

  QList<RubySegment> segments;
  for (qsizetype i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    if (run.kanji) {
      // The kanji take the reading up to where the following kana appear. When the kana would
      // match right here (聞き手/ききて: the kanji's own reading begins like its okurigana), the
      // search starts one position later so that the kanji keep a reading.
      const std::vector<char32_t> next =
          i + 1 < runs.size() ? hiraganaFoldedScalars(runs[i + 1].text) : std::vector<char32_t>{};
      // The last run takes the rest. If the following kana are not found, this also uses up the
      // reading, and the kana's own search then gives none.
      t = length;
      if (!next.empty()) {
        std::optional<qsizetype> at = firstIndexOfRun(next, u, folded);
        if (at && *at <= u) at = firstIndexOfRun(next, u + 1, folded);
        if (at) t = *at;
      }
      // A match at `u` was moved on by one above, so this happens only when the reading is already
      // used up.
      if (u >= t) return std::nullopt;
      segments.push_back({run.text, fromScalars(std::span(original).subspan(static_cast<size_t>(u),
                                                                            static_cast<size_t>(t - u)))});
    } else {
      const std::vector<char32_t> kana = hiraganaFoldedScalars(run.text);
      // After a kanji run this finds the same place again, since that run ended where these kana
      // begin.
      const std::optional<qsizetype> at = firstIndexOfRun(kana, u, folded);
      if (!at) return std::nullopt;
      t = *at + static_cast<qsizetype>(kana.size());
      segments.push_back({run.text, std::nullopt});
    }
    u = t;
  }
  // A word ending in kana can leave reading over: 食べ/たべる stops at 2 of 3.
  if (t != length) return std::nullopt;
  return segments;
}

QString japaneseOnly(const QString& text) {
  std::vector<char32_t> kept;
  for (char32_t c : text.toUcs4()) {
    if (isJapaneseScalar(c)) kept.push_back(c);
  }
  return fromScalars(kept);
}

// Looks at the first scalar only; empty text is no kanji.
bool isKanjiCharacter(const QString& character) {
  const char32_t c = firstScalar(character);
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

std::optional<qsizetype> firstIndexOfRun(std::span<const char32_t> run, qsizetype start,
                                         std::span<const char32_t> characters) {
  const auto runLength = static_cast<qsizetype>(run.size());
  const auto count = static_cast<qsizetype>(characters.size());
  // An empty run counts as not found, not as a match at `start`. The index returned counts from
  // the beginning of `characters`.
  if (runLength == 0 || runLength > count) return std::nullopt;
  for (qsizetype i = std::max<qsizetype>(start, 0); i + runLength <= count; ++i) {
    bool match = true;
    for (qsizetype k = 0; k < runLength && match; ++k) match = characters[static_cast<size_t>(i + k)] == run[static_cast<size_t>(k)];
    if (match) return i;
  }
  return std::nullopt;
}

QStringList splitMorae(const QString& reading) {
  static const QString small = QStringLiteral("ゃゅょぁぃぅぇぉャュョァィゥェォ");
  QStringList morae;
  for (const QString& ch : graphemes(reading)) {
    // A small kana joins the mora before it, so きょう gives きょ and う. っ, ー and ん are not in the list
    // and stand alone: がっこう has four. A small kana at the very start also stands alone.
    if (!morae.isEmpty() && ch.size() == 1 && small.contains(ch.at(0))) {
      morae.back() += ch;
    } else {
      morae.push_back(ch);
    }
  }
  return morae;
}

// Joiners go between graphemes, not scalars, so a combining mark is never parted from its base.
QString keptTogether(const QString& text) {
  const QStringList parts = graphemes(text);
  QString out;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool space = parts[i] == QStringLiteral(" ");
    out += space ? QString(QChar::Nbsp) : parts[i];
    // A no-break space holds its neighbours already; elsewhere a joiner holds the next character.
    if (!space && i + 1 < parts.size() && parts[i + 1] != QStringLiteral(" ")) out += QChar(kWordJoiner);
  }
  return out;
}

// Every no-break space becomes a plain one, including those the text had before `keptTogether`.
QString withoutGlue(QString text) {
  text.remove(QChar(kWordJoiner));
  text.replace(QChar::Nbsp, u' ');
  return text;
}

bool noLineStart(char32_t c) {
  static constexpr std::u32string_view kNoStart =
      U")]}）〕］｝〉》」』】〙〗〟’”｠»"  // closing brackets and quotes
      U"、。，．,.・：；？！:;?!‥…"
      U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"  // small kana
      U"ーゝゞヽヾ々〻";
  return kNoStart.find(c) != std::u32string_view::npos;
}

bool noLineEnd(char32_t c) {
  // These are the opening partners of the brackets and quotes in `noLineStart`; a new pair belongs
  // in both lists.
  static constexpr std::u32string_view kNoEnd = U"([{（〔［｛〈《「『【〘〖〝‘“｟«";
  return kNoEnd.find(c) != std::u32string_view::npos;
}

QString dictionaryChipText(const QString& title) {
  QString name = title;
  // Starting at 1 keeps a title that opens with a bracket. A half-width bracket needs a space
  // before it: "Sample (v2)" becomes "Sample", while "Sample(v2)" stays whole.
  for (qsizetype i = 1; i < title.size(); ++i) {
    const QChar c = title.at(i);
    const bool fullWidth = c == u'（' || c == u'［';
    const bool halfWidth = (c == u'(' || c == u'[') && title.at(i - 1).isSpace();
    if (!fullWidth && !halfWidth) continue;
    const QString before = title.left(i).trimmed();
    if (!before.isEmpty()) name = before;
    break;
  }
  // Fourteen characters still fit; from fifteen on, 13 and the ellipsis make 14.
  return scalarCount(name) >= 15 ? scalarPrefix(name, 13) + QStringLiteral("…") : name;
}

}  // namespace kivomar::entry
