// Rendered entries as a person sees them: payloads with the features the shipped dictionaries lack
// (pitch accents, frequency and level chips, the word-map chip, structured glossaries with tags,
// boxes, lists and a forms table) drawn in an entry text view 420 wide and written as PNG files
// (KIVOMAR_TEST_OUTPUT), with checks that their colours are where the chips are.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "EntryTestSupport.h"
#include "entry/Colors.h"
#include "entry/EntryTextView.h"
#include "toolkit/Contrast.h"

namespace kivomar::entry {
namespace {

using namespace entrytest;

// Carries a payload through the whole path to pixels: renderPayload builds the document, the view
// lays it out at a fixed width, and the result is painted into an image. The same image is saved
// and returned, so what the checks count is what the PNG shows. The name becomes part of the file
// name, so two calls with the same name overwrite one picture.
QImage draw(const QJsonObject& payload, const QString& name, const Theme& theme = dark()) {
  EntryTextView view;
  view.setTextInsets(12, 4);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The trail holds one label, so every picture also has a row of link text in the accent colour
  // above its entry.
  view.setEntryDocument(renderPayload(payload, theme, {}, {QStringLiteral("食べる")}, 1).document);
  // The height of 100 is provisional. Lines wrap by width, so the content height can be read only
  // once the text width is set; the second resize then takes it, rounded up so that a height such
  // as 310.2 gets 311 rows and the last one is not cut.
  view.resize(420, 100);
  view.document()->setTextWidth(420);
  view.resize(420, static_cast<int>(std::ceil(view.contentHeight())));
  QImage image(view.size(), QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so without this fill stray values could be counted as a
  // chip's colour.
  image.fill(theme.bg);
  // DrawChildren is needed because a scroll area's text is painted by its viewport, which is a
  // child widget.
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // the view itself has no background
  const QString dir = qEnvironmentVariable("KIVOMAR_TEST_OUTPUT", QDir::tempPath());
  // save does not create directories; mkpath makes missing parents too and also succeeds when the
  // directory is already there.
  QDir().mkpath(dir);
  image.save(dir + QStringLiteral("/entry-") + name + QStringLiteral(".png"));
  return image;
}

// Counts exact matches only. QColor::rgb() reports full opacity on both sides, so alpha plays no
// part, and the blended pixels at the smoothed edges of glyphs and chips are left out.
int count(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).rgb() == colour.rgb();
  }
  return n;
}

// Shared by the dark and the light picture. The second frequency has a display text but no value,
// and the accents cover positions 0 and 1. The raw string ends at the first closing parenthesis
// followed by a quote, so added text must not contain that pair.
const char* kRichTerm = R"({"kind": "terms", "sentence": "日本へ行くのが楽しみです。", "result": {"entries": [{
  "expression": "行く", "reading": "いく", "furigana": [{"text": "行", "reading": "い"}, {"text": "く"}],
  "jlpt": "N5", "idea": "ja:iku",
  "pitches": [{"reading": "いく", "accents": [{"position": 0}]}, {"reading": "ゆく", "accents": [{"position": 1}]}],
  "frequencies": [{"dictionary": "JPDB", "value": 95, "display": "95"}, {"dictionary": "BCCWJ", "display": "1,204"}],
  "inflectionChains": [[{"name": "辭書形", "description": "dictionary form"}]],
  "definitions": [
    {"dictionary": "Jitendex.org [2024-05-01]", "tags": [{"name": "★", "category": "popular", "notes": "common"}],
     "glossary": [{"type": "structured-content", "content": [
       {"tag": "span", "data": {"content": "part-of-speech-info"}, "content": "godan verb"},
       {"tag": "span", "data": {"content": "misc-info"}, "content": "usu. kana"},
       {"tag": "ol", "data": {"content": "sense-groups"}, "content": [
         {"tag": "li", "data": {"content": "sense"}, "content": [
           {"tag": "ul", "data": {"content": "glossary"}, "content": [{"tag": "li", "content": "to go; to move"}, {"tag": "li", "content": "to head towards"}]},
           {"tag": "div", "data": {"class": "extra-box", "content": "sense-note"}, "content": [
             {"tag": "span", "lang": "ja", "content": ["学校に", {"tag": "ruby", "content": ["行", {"tag": "rt", "content": "い"}]}, "く。"]},
             {"tag": "br"}, {"tag": "span", "data": {"content": "example-sentence-b"}, "content": "I go to school."}]}]},
         {"tag": "li", "content": [{"tag": "a", "href": "?query=%E8%A1%8C%E3%81%8F&wildcards=off", "content": "see 行く"},
                                  {"tag": "span", "data": {"content": "extra-label"}, "content": " literary"}]}]},
       {"tag": "table", "content": [
         {"tag": "tr", "content": [{"tag": "th", "content": ""}, {"tag": "th", "content": "行く"}, {"tag": "th", "content": "往く"}]},
         {"tag": "tr", "content": [{"tag": "th", "content": "いく"}, {"tag": "td", "data": {"class": "form-pri"}, "content": {"tag": "span", "title": "high priority", "content": "△"}},
                                  {"tag": "td", "data": {"class": "form-rare"}, "content": {"tag": "span", "title": "rarely used", "content": "▽"}}]},
         {"tag": "tr", "content": [{"tag": "th", "content": "ゆく"}, {"tag": "td", "data": {"class": "form-out"}, "content": {"tag": "span", "title": "out-dated", "content": "古"}},
                                  {"tag": "td", "data": {"class": "form-valid"}, "content": "◇"}]}]}]}]},
    {"dictionary": "EDICT", "tags": [{"name": "v5k-s", "category": "partOfSpeech", "notes": "Godan verb"}], "glossary": ["to go", "to proceed"]}]}]}})";

// The limits are low floors rather than exact counts, because the number of solid pixels depends
// on the fonts and the platform's text drawing.
TEST(EntryImages, TermWithEveryFeature) {
  const Theme theme = dark();
  const QImage image = draw(parse(kRichTerm), QStringLiteral("term"));
  EXPECT_GT(count(image, levelChipFill(QStringLiteral("N5"))), 40);
  EXPECT_GT(count(image, smallTextFill(kSentenceBlue, Qt::white)), 40);                 // the sentence link's chip
  EXPECT_GT(count(image, theme.freq), 40);                    // the frequency chip
  EXPECT_GT(count(image, theme.accent), 20);                  // pitch lines, links, the trail
  // This colour and the next are written as plain RGB values, so unlike the checks above they do
  // not follow a change of theme.
  EXPECT_GT(count(image, QColor(0xA5, 0x2A, 0x2A)), 40);      // the misc-info tag chip
  EXPECT_GT(count(image, QColor(0x56, 0x56, 0x56)), 40);      // the part-of-speech tag chip
  EXPECT_GT(count(image, theme.fg), 100);                     // text
}

TEST(EntryImages, OtherKindsAndThemes) {
  const QImage english = draw(parse(R"({"kind": "english", "entries": [{"word": "go", "cefr": "A1", "rank": 35, "kk": "ɡo",
      "idea": "en:go", "baseOf": "went", "translation": ["去", "走"], "sentences": [{"en": "Let's go.", "zh": "走吧。"}]}]})"),
                              QStringLiteral("english"));
  EXPECT_GT(count(english, levelChipFill(QStringLiteral("A1"))), 40);
  // The two word lists carry different levels, N4 and B2, so each check below shows that its own
  // list was drawn.
  const QImage search = draw(parse(R"({"kind": "search", "query": "吃", "jaWords": [{"ja": "食べる", "reading": "たべる",
      "jlpt": "N4", "zh": "吃", "en": "to eat"}], "enWords": [{"word": "eat", "cefr": "B2", "gloss": "吃"}]})"),
                             QStringLiteral("search"));
  EXPECT_GT(count(search, levelChipFill(QStringLiteral("N4"))), 40);
  EXPECT_GT(count(search, levelChipFill(QStringLiteral("B2"))), 40);
  const Theme light = themeNamed(QStringLiteral("light"));
  const QImage lightTerm = draw(parse(kRichTerm), QStringLiteral("term-light"), light);
  // The image was filled with this colour before painting, so the check shows that text, chips and
  // boxes leave over a third of it bare. At 420 by 600, for example, more than 84000 of 252000
  // pixels must match.
  EXPECT_GT(count(lightTerm, light.bg), lightTerm.width() * lightTerm.height() / 3);
  EXPECT_GT(count(lightTerm, light.fg), 100);
}

}  // namespace
}  // namespace kivomar::entry
