// The entry renderer on the shipped dictionaries: building the document of a large entry (行く,
// every shipped dictionary enabled, and the kanji 日) and laying it out in an entry text view 420
// wide, as a popup does before it shows; and the same for a structured glossary with tags, boxes,
// lists and a forms table. The engine runs in a private data folder (the first start imports the
// shipped dictionaries). Figures are medians over 50 runs, printed as "name: value" lines.
// Then each payload of a hostile dictionary (entry/tests/HostilePayloads.h, at the sizes of the
// attacks), median over 5 runs: each must build and lay out in well under 100 ms; and a ruby cell
// over bases of 1,000 to 50,000 characters (the map and the rings draw words with it), whose
// measuring grows in proportion to the base.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bridge/EngineCall.h"
#include "core/kv.h"
#include "entry/Cells.h"
#include "entry/EntryTextView.h"
#include "entry/RenderPayload.h"
#include "entry/tests/HostilePayloads.h"
#include "frontend_bench.h"
#include "toolkit/Fonts.h"

namespace {

using frontend_bench::median;
using frontend_bench::msSince;
using kivomar::entry::EntryOptions;

// Builds and lays out `payload` `runs` times; prints the medians of the build, the layout and both.
void measure(const char* name, const QJsonObject& payload, int runs = 50) {
  const kivomar::Theme theme = kivomar::themeNamed(QStringLiteral("dark"));
  std::vector<double> build, layout, total;
  qsizetype length = 0;
  double height = 0;
  kivomar::entry::EntryTextView view;
  view.setTextInsets(12, 4);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.resize(420, 520);
  for (int i = 0; i < runs + 3; ++i) {
    QElapsedTimer t;
    t.start();
    kivomar::entry::RenderedEntry rendered = kivomar::entry::renderPayload(payload, theme, EntryOptions{}, {}, 1);
    const double b = msSince(t);
    t.restart();
    view.setEntryDocument(std::move(rendered.document));
    view.document()->setTextWidth(420);
    height = view.contentHeight();
    const double l = msSince(t);
    length = rendered.length;
    if (i < 3) continue;  // warm-up: fonts and glyph caches
    build.push_back(b);
    layout.push_back(l);
    total.push_back(b + l);
  }
  std::printf("%s_chars: %lld\n", name, static_cast<long long>(length));
  std::printf("%s_height_px: %.0f\n", name, height);
  std::printf("%s_build_ms: %.2f\n", name, median(build));
  std::printf("%s_layout_ms: %.2f\n", name, median(layout));
  std::printf("%s_build_and_layout_ms: %.2f\n", name, median(total));
}

const char* kStructured = R"({"kind": "terms", "result": {"entries": [{
  "expression": "行く", "reading": "いく", "jlpt": "N5", "idea": "ja:iku",
  "pitches": [{"reading": "いく", "accents": [{"position": 0}]}],
  "frequencies": [{"dictionary": "JPDB", "value": 95, "display": "95"}],
  "definitions": [{"dictionary": "Jitendex", "tags": [], "glossary": [{"type": "structured-content", "content": [
    {"tag": "span", "data": {"content": "part-of-speech-info"}, "content": "godan verb"},
    {"tag": "ol", "data": {"content": "sense-groups"}, "content": [
      {"tag": "li", "data": {"content": "sense"}, "content": [
        {"tag": "ul", "data": {"content": "glossary"}, "content": [{"tag": "li", "content": "to go"}, {"tag": "li", "content": "to move"}]},
        {"tag": "div", "data": {"class": "extra-box", "content": "sense-note"}, "content": [
          {"tag": "span", "lang": "ja", "content": ["学校に", {"tag": "ruby", "content": ["行", {"tag": "rt", "content": "い"}]}, "く。"]}]}]},
      {"tag": "li", "content": {"tag": "a", "href": "?query=%E8%A1%8C", "content": "see 行"}}]},
    {"tag": "table", "content": [
      {"tag": "tr", "content": [{"tag": "th", "content": ""}, {"tag": "th", "content": "行く"}, {"tag": "th", "content": "往く"}]},
      {"tag": "tr", "content": [{"tag": "th", "content": "いく"}, {"tag": "td", "data": {"class": "form-pri"}}, {"tag": "td", "data": {"class": "form-rare"}}]},
      {"tag": "tr", "content": [{"tag": "th", "content": "ゆく"}, {"tag": "td", "data": {"class": "form-out"}}, {"tag": "td", "data": {"class": "form-valid"}}]}]}]}]}]}]}})";

// Makes a ruby cell over a base of `length` kanji, median over 5 runs.
void measureRubyCell(int length) {
  const QString base = kivomar::entry::hostile::repeated(QStringLiteral("漢字語彙辞書"), length);
  const QFont font = kivomar::fonts::japanese(14);
  std::vector<double> times;
  for (int i = 0; i < 6; ++i) {
    QElapsedTimer t;
    t.start();
    kivomar::entry::RubyLineCell cell({{base, QStringLiteral("かんじ")}}, font, Qt::white, Qt::gray, 0.46);
    if (i > 0) times.push_back(msSince(t));
  }
  std::printf("ruby_cell_%d_ms: %.2f\n", length, median(times));
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  frontend_bench::usePrivateHome(home);
  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  if (!frontend_bench::startShippedEngine("entry_render_bench")) return 1;

  const kivomar::CallResult iku = kivomar::engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), QStringLiteral("行く")}});
  QJsonArray hi;
  for (const QJsonObject& o : kivomar::engineCallList(QStringLiteral("lookup_kanji"), {{QStringLiteral("character"), QStringLiteral("日")}})) hi.push_back(o);
  if (!iku || !iku->isObject() || hi.isEmpty()) {
    std::fprintf(stderr, "entry_render_bench: the shipped dictionaries gave no entries\n");
    return 1;
  }
  std::printf("entry_iku_entries: %lld\n", static_cast<long long>(iku->toObject().value(QStringLiteral("entries")).toArray().size()));
  measure("entry_iku", {{QStringLiteral("kind"), QStringLiteral("terms")}, {QStringLiteral("result"), iku->toObject()}});
  measure("entry_kanji_hi", {{QStringLiteral("kind"), QStringLiteral("kanji")}, {QStringLiteral("entries"), hi}});
  measure("entry_structured", QJsonDocument::fromJson(kStructured).object());
  for (const kivomar::entry::hostile::Case& c : kivomar::entry::hostile::cases(1)) {
    measure(("hostile_" + c.name).toUtf8().constData(), c.payload, 5);
  }
  for (int length : {1000, 8000, 50000}) measureRubyCell(length);
  std::fflush(stdout);
  std::_Exit(0);  // the engine's threads are never joined
}
