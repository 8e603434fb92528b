// Payloads made from a hostile dictionary, the one place the renderer's tests and its benchmark
// take them from: huge ruby bases, unbroken and kana text of hundreds of thousands of characters,
// thousands of example sentences, definitions, entries and tags, deep and wide content, a title of
// millions of characters, a huge table. At `size` 1 they have the sizes of the attacks they stand
// for; the tests use a small size, still past every bound of the renderer.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>

namespace kivomar::entry::hostile {

struct Case {
  QString name;
  QJsonObject payload;
};

// `n` at `size`, but never below `least`.
inline int scaledCount(int n, double size, int least) {
  return std::max(least, static_cast<int>(std::lround(n * size)));
}

// `count` characters cycling through `alphabet`.
inline QString repeated(const QString& alphabet, int count) {
  QString out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out += alphabet.at(i % alphabet.size());
  return out;
}

inline QJsonObject termsPayload(const QJsonArray& entries) {
  return {{QStringLiteral("kind"), QStringLiteral("terms")}, {QStringLiteral("result"), QJsonObject{{QStringLiteral("entries"), entries}}}};
}

inline QJsonObject termEntry(const QString& expression, const QString& reading, const QJsonArray& definitions) {
  return {{QStringLiteral("expression"), expression}, {QStringLiteral("reading"), reading},
          {QStringLiteral("definitions"), definitions}};
}

inline QJsonObject definition(const QJsonValue& glossary, const QString& dictionary = QStringLiteral("Hostile")) {
  return {{QStringLiteral("dictionary"), dictionary}, {QStringLiteral("glossary"), glossary}};
}

inline QJsonObject structured(const QJsonValue& content) {
  return {{QStringLiteral("type"), QStringLiteral("structured-content")}, {QStringLiteral("content"), content}};
}

inline QJsonObject node(const QString& tag, const QJsonValue& content) {
  return {{QStringLiteral("tag"), tag}, {QStringLiteral("content"), content}};
}

// One term entry of 行く whose only definition has `glossary`.
inline QJsonObject oneGlossary(const QJsonValue& glossary) {
  return termsPayload({termEntry(QStringLiteral("行く"), QStringLiteral("いく"), {definition(glossary)})});
}

inline QList<Case> cases(double size) {
  const QString kanji = QStringLiteral("漢字語彙辞書");
  const QString kana = QStringLiteral("あいうえおかきくけこさしすせそ");
  QList<Case> out;

  // A ruby whose base is a whole dictionary row (218 KB held the application for minutes).
  out.push_back({QStringLiteral("long_ruby_base"),
                 oneGlossary(structured(node(QStringLiteral("ruby"),
                                             QJsonArray{repeated(kanji, scaledCount(50000, size, 2500)),
                                                        node(QStringLiteral("rt"), repeated(kana, scaledCount(1000, size, 300)))})))});
  // Text without a place to break a line, and a long run of kana.
  out.push_back({QStringLiteral("long_unbroken_text"), oneGlossary(repeated(QStringLiteral("x"), scaledCount(1040000, size, 25000)))});
  out.push_back({QStringLiteral("long_kana_text"), oneGlossary(repeated(kana, scaledCount(340000, size, 25000)))});

  // Example sentences, each with its speak chip.
  {
    QJsonArray items;
    const int n = scaledCount(2000, size, 60);
    for (int i = 0; i < n; ++i) {
      items.push_back(node(QStringLiteral("li"), QJsonObject{{QStringLiteral("tag"), QStringLiteral("span")},
                                                              {QStringLiteral("lang"), QStringLiteral("ja")},
                                                              {QStringLiteral("content"), QStringLiteral("これは例文です。")}}));
    }
    out.push_back({QStringLiteral("many_examples"), oneGlossary(structured(node(QStringLiteral("ul"), items)))});
  }

  // Many rows of one head word: one entry with thousands of definitions, and thousands of entries.
  {
    QJsonArray definitions;
    const int n = scaledCount(5000, size, 60);
    for (int i = 0; i < n; ++i) definitions.push_back(definition(QStringLiteral("to go; to move (%1)").arg(i)));
    out.push_back({QStringLiteral("many_rows_one_headword"),
                   termsPayload({termEntry(QStringLiteral("行く"), QStringLiteral("いく"), definitions)})});
    QJsonArray entries;
    for (int i = 0; i < n; ++i) {
      entries.push_back(termEntry(QStringLiteral("行く"), QStringLiteral("いく%1").arg(i), {definition(QStringLiteral("to go"))}));
    }
    out.push_back({QStringLiteral("many_entries"), termsPayload(entries)});
    // Entries that each fill their own bound: the payload's bound ends the list.
    QJsonArray meanings;
    for (int i = 0; i < 300; ++i) meanings.push_back(repeated(QStringLiteral("to go somewhere far away "), 100));
    QJsonArray full;
    const int entryCount = scaledCount(50, size, 8);
    for (int i = 0; i < entryCount; ++i) {
      full.push_back(termEntry(QStringLiteral("行く"), QStringLiteral("いく%1").arg(i), {definition(meanings)}));
    }
    out.push_back({QStringLiteral("many_long_entries"), termsPayload(full)});
  }

  // Deep and wide structured content.
  {
    QJsonValue deep = QStringLiteral("底");
    const int depth = scaledCount(1000, size, 3000);
    for (int i = 0; i < depth; ++i) deep = node(i % 2 ? QStringLiteral("span") : QStringLiteral("div"), QJsonArray{QStringLiteral("層"), deep});
    out.push_back({QStringLiteral("deep_content"), oneGlossary(structured(deep))});
    QJsonArray wide;
    const int width = scaledCount(100000, size, 6000);
    for (int i = 0; i < width; ++i) wide.push_back(node(QStringLiteral("li"), QStringLiteral("項")));
    out.push_back({QStringLiteral("wide_content"), oneGlossary(structured(node(QStringLiteral("ul"), wide)))});
  }

  // A dictionary title of millions of characters (chip and tool tip), and a head word and reading
  // of tens of thousands, with furigana and a pitch pattern over all of it.
  {
    const QString title = repeated(QStringLiteral("T"), scaledCount(5000000, size, 2000));
    out.push_back({QStringLiteral("huge_title"), termsPayload({termEntry(QStringLiteral("行く"), QStringLiteral("いく"),
                                                                          {definition(QStringLiteral("to go"), title)})})});
    const QString expression = repeated(kanji, scaledCount(50000, size, 400));
    const QString reading = repeated(kana, scaledCount(100000, size, 800));
    QJsonObject entry = termEntry(expression, reading, {definition(QStringLiteral("to go"))});
    QJsonArray furigana;
    for (int i = 0; i < expression.size(); ++i) {
      furigana.push_back(QJsonObject{{QStringLiteral("text"), expression.mid(i, 1)}, {QStringLiteral("reading"), reading.mid(2 * i, 2)}});
    }
    entry.insert(QStringLiteral("furigana"), furigana);
    entry.insert(QStringLiteral("pitches"), QJsonArray{QJsonObject{{QStringLiteral("reading"), reading},
                                                                   {QStringLiteral("accents"), QJsonArray{QJsonObject{{QStringLiteral("position"), 2}}}}}});
    out.push_back({QStringLiteral("long_headword"), termsPayload({entry})});
  }

  // Thousands of tags with long names and notes.
  {
    QJsonArray tags;
    const int n = scaledCount(10000, size, 3000);
    const QString longName = repeated(QStringLiteral("tag"), scaledCount(900, size, 100));
    const QString longNote = repeated(QStringLiteral("note "), scaledCount(10000, size, 600));
    for (int i = 0; i < n; ++i) {
      tags.push_back(QJsonObject{{QStringLiteral("name"), longName}, {QStringLiteral("category"), QStringLiteral("popular")},
                                 {QStringLiteral("notes"), longNote}});
    }
    QJsonObject d = definition(QStringLiteral("to go"));
    d.insert(QStringLiteral("tags"), tags);
    out.push_back({QStringLiteral("many_tags"), termsPayload({termEntry(QStringLiteral("行く"), QStringLiteral("いく"), {d})})});
  }

  // A table of hundreds of rows and columns.
  {
    QJsonArray rows;
    const int n = scaledCount(300, size, 40);
    for (int r = 0; r < n; ++r) {
      QJsonArray cells;
      for (int c = 0; c < n; ++c) cells.push_back(node(QStringLiteral("td"), QStringLiteral("格")));
      rows.push_back(node(QStringLiteral("tr"), cells));
    }
    out.push_back({QStringLiteral("big_table"), oneGlossary(structured(node(QStringLiteral("table"), rows)))});
  }

  // An English word with thousands of translations and sentences, and a kanji with thousands of
  // meanings.
  {
    QJsonArray translations, sentences;
    const int n = scaledCount(10000, size, 200);
    for (int i = 0; i < n; ++i) {
      translations.push_back(QStringLiteral("去；走；前往（%1）").arg(i));
      sentences.push_back(QJsonObject{{QStringLiteral("en"), QStringLiteral("Let us go there now, number %1.").arg(i)},
                                      {QStringLiteral("zh"), QStringLiteral("我們現在就去那裡。")}});
    }
    out.push_back({QStringLiteral("english_many_sentences"),
                   {{QStringLiteral("kind"), QStringLiteral("english")},
                    {QStringLiteral("entries"), QJsonArray{QJsonObject{{QStringLiteral("word"), QStringLiteral("go")},
                                                                       {QStringLiteral("translation"), translations},
                                                                       {QStringLiteral("sentences"), sentences}}}}}});
    QJsonArray meanings;
    for (int i = 0; i < n; ++i) meanings.push_back(QStringLiteral("sun; day; Japan (%1)").arg(i));
    out.push_back({QStringLiteral("kanji_many_meanings"),
                   {{QStringLiteral("kind"), QStringLiteral("kanji")},
                    {QStringLiteral("entries"), QJsonArray{QJsonObject{{QStringLiteral("character"), QStringLiteral("日")},
                                                                       {QStringLiteral("dictionary"), QStringLiteral("Hostile")},
                                                                       {QStringLiteral("meanings"), meanings},
                                                                       {QStringLiteral("onyomi"), QJsonArray{repeated(kana, 5000)}}}}}}});
  }
  return out;
}

}  // namespace kivomar::entry::hostile
