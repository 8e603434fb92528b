/*
 * Turns the engine's raw word objects into what the map and its panel show: kinds, labels,
 * colours, widths and relation texts. The readers at the top take missing keys and wrong types as
 * absent, and the rules below them build on these. Raw "why" values pass through `kindOfWhy`, so
 * filter, table and colours agree on one set of kinds; only `relationText` reads the raw value.
 * The tables are built on first use and never change afterwards.
 */
#include "words/map/IdeaModel.h"

#include <QJsonValue>

#include <algorithm>
#include <numbers>

#include "toolkit/Contrast.h"

namespace kivomar::words::idea {

QString wordText(const IdeaWord& word, const QString& key) {
  const QJsonValue value = word.value(key);
  return value.isString() ? value.toString() : QString();
}

// An empty text still counts as present, so a caller's `value_or` default applies only to a
// missing or wrongly typed value: "why" set to "" gives the kind "", not "related".
std::optional<QString> wordTextIf(const IdeaWord& word, const QString& key) {
  const QJsonValue value = word.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// Other values pass unchanged, "char" included, so applying the rule twice does no harm and
// callers may hand over a raw value or a finished kind.
QString kindOfWhy(const QString& why) {
  if (why == QLatin1String("kanji") || why == QLatin1String("zh")) return QStringLiteral("char");
  return why;
}

QString kindOf(const IdeaWord& word) {
  return kindOfWhy(wordTextIf(word, QStringLiteral("why")).value_or(QStringLiteral("related")));
}

std::optional<QString> levelOf(const IdeaWord& word, const QString& lang) {
  return wordTextIf(word, lang == QLatin1String("ja") ? QStringLiteral("jlpt") : QStringLiteral("cefr"));
}

PosLabel posLabel(const QString& pos) {
  struct Row {
    const char* pos;
    const char* shortLabel;
    const char* longLabel;
  };
  static const Row rows[] = {{"noun", "名", "名詞"}, {"verb", "動", "動詞"}, {"adj", "形", "形容詞"},
                             {"adv", "副", "副詞"}, {"phrase", "片", "片語"}};
  for (const Row& row : rows) {
    if (pos == QLatin1String(row.pos)) return {QString::fromUtf8(row.shortLabel), QString::fromUtf8(row.longLabel)};
  }
  // An unknown code is its own label, so it still shows and can still be compared in the filter.
  return {pos, pos};
}

const QList<RelationKind>& relationKinds() {
  using std::numbers::pi;
  // On screen synonym points right, antonym left and related up, while hub and char share the
  // direction down.
  static const QList<RelationKind> rows{
      {QStringLiteral("synonym"), QStringLiteral("同義"), QStringLiteral("意思相近"), 0},
      {QStringLiteral("antonym"), QStringLiteral("反義"), QStringLiteral("意思相反"), pi},
      {QStringLiteral("related"), QStringLiteral("關聯"), QStringLiteral("手寫的關聯字"), -pi / 2},
      {QStringLiteral("hub"), QStringLiteral("同類"), QStringLiteral("和同一個字有關聯，例如都是「挨拶」"), pi / 2},
      {QStringLiteral("char"), QStringLiteral("同字"), QStringLiteral("共用一個漢字或中文字"), pi / 2},
  };
  return rows;
}

const RelationKind* relationKind(const QString& kind) {
  const QString k = kindOfWhy(kind);
  for (const RelationKind& row : relationKinds()) {
    // The pointer leads into the static table and stays valid while the program runs.
    if (row.kind == k) return &row;
  }
  return nullptr;
}

const QList<RelationKind>& sectorOrder() {
  static const QList<RelationKind> order = [] {
    QList<RelationKind> out;
    // Hub and char stand side by side because they share a direction; the order runs right, down,
    // left, up. Each kind named here needs a row in `relationKinds`, as `relationKind` gives null
    // for an unknown one.
    for (const char* kind : {"synonym", "hub", "char", "antonym", "related"}) {
      out.push_back(*relationKind(QString::fromLatin1(kind)));
    }
    return out;
  }();
  return order;
}

namespace {

// The colour of a relation kind as the table gives it.
QColor tableKindColor(const QString& kind, const Theme& theme) {
  const QString k = kindOfWhy(kind);
  if (k == QLatin1String("synonym")) return QColor(63, 163, 77);
  if (k == QLatin1String("antonym")) return QColor(217, 83, 79);
  if (k == QLatin1String("hub")) return QColor(154, 111, 216);
  if (k == QLatin1String("related")) return theme.accent;
  return theme.fgDim;
}

}  // namespace

QColor kindColor(const QString& kind, const Theme& theme) { return visibleOn(tableKindColor(kind, theme), theme); }

QColor kindTextColor(const QString& kind, const Theme& theme) {
  // The label stands over its kind's band (the kind's colour faint on the background).
  const QColor band = compositeOver(withAlpha(kindColor(kind, theme), 0.09), theme.bg);
  // The inner call fits the colour to the theme's backgrounds, the outer one then to the band,
  // which differs from them by its 9 percent tint.
  return readableOn(readableOn(tableKindColor(kind, theme), theme), {band});
}

QColor capsuleSecondaryText(const QString& kind, const Theme& theme) {
  const QColor tint = kindColor(kind, theme);
  // One colour must read on three grounds: the fill with 12 percent of the kind's colour, the one
  // with 26 percent, and the plain background.
  return readableOn(theme.fgDim, {mixColor(tint, theme.bg2, 0.12), mixColor(tint, theme.bg2, 0.26), theme.bg});
}

// Values within one group are alternatives, while the groups add up: with 名 and 動 chosen and
// `seen` set, a word must be a noun or a verb and also have been clicked. An empty group asks for
// nothing.
bool isFilteredOut(const IdeaWord& word, const IdeaFilter& filter, const QSet<QString>& seenIds, const QString& lang) {
  if (!filter.why.isEmpty() && !filter.why.contains(kindOf(word))) return true;
  if (filter.why.isEmpty() && !filter.seen && filter.pos.isEmpty() && filter.level.isEmpty()) return false;
  // The filter holds short labels, so the word's code is translated first: "noun" is looked up as
  // 名.
  if (!filter.pos.isEmpty() && !filter.pos.contains(posLabel(wordText(word, QStringLiteral("pos"))).shortLabel)) {
    return true;
  }
  // A word without a level is looked up as the empty text, so choosing N3 also hides words that
  // have no level.
  if (!filter.level.isEmpty() && !filter.level.contains(levelOf(word, lang).value_or(QString()))) return true;
  if (filter.seen && !seenIds.contains(wordText(word, QStringLiteral("id")))) return true;
  return false;
}

// For example, "挨拶 go" gives 2 + 0.3 + 2 × 0.58 = 3.46. Going through UCS-4 counts a surrogate
// pair as one character.
double emWidth(const QString& text) {
  double em = 0;
  for (const char32_t c : text.toUcs4()) {
    if (c >= 0x2E80 && c < 0xFFF0) {
      em += 1.0;
    } else if (c == U' ') {
      em += 0.3;
    } else {
      em += 0.58;
    }
  }
  return em;
}

double labelEmWidth(const QString& primary, const QString& secondary, double factor) {
  if (secondary.isEmpty() || secondary == primary) return emWidth(primary);
  // With 挨拶 (2 em), あいさつ (4 em) and a factor of 0.6, the reading decides: 2.4 against 2.
  return std::max(emWidth(primary), factor * emWidth(secondary));
}

// `t` is the share of `a`: 0.25 of white over black gives 0.25 in each component. The alpha of
// both colours is ignored.
QColor mixColor(const QColor& a, const QColor& b, double t) {
  const QColor x = a.toRgb();
  const QColor y = b.toRgb();
  return QColor::fromRgbF(static_cast<float>(t * x.redF() + (1 - t) * y.redF()),
                          static_cast<float>(t * x.greenF() + (1 - t) * y.greenF()),
                          static_cast<float>(t * x.blueF() + (1 - t) * y.blueF()), 1.0F);
}

// Reads the raw "why" instead of `kindOf`, because "kanji" and "zh" are one kind but need
// different sentences. A hub word with "via" 挨拶 gives 同樣和「挨拶」有關; any value not listed ends as 關聯.
QString relationText(const IdeaWord& word, const QString& lang) {
  const QString why = wordTextIf(word, QStringLiteral("why")).value_or(QStringLiteral("related"));
  const QString via = wordText(word, QStringLiteral("via"));
  if (why == QLatin1String("hub")) return QStringLiteral("同樣和「") + via + QStringLiteral("」有關");
  if (why == QLatin1String("kanji")) {
    return (lang == QLatin1String("en") ? QStringLiteral("日文詞共用漢字「") : QStringLiteral("共用漢字「")) + via +
           QStringLiteral("」");
  }
  if (why == QLatin1String("zh")) return QStringLiteral("中文共用「") + via + QStringLiteral("」");
  if (why == QLatin1String("synonym")) return QStringLiteral("同義");
  if (why == QLatin1String("antonym")) return QStringLiteral("反義");
  return QStringLiteral("關聯");
}

}  // namespace kivomar::words::idea
