// A small word graph for the word map's tests: 猫 with eleven related words on three rings (every
// relation kind, parts of speech, levels of both scales, a word without "pos", an English-side
// word), 犬 with one ring, and the engine replies built from them ("idea_map", "idea_search",
// "idea_random").
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kivomar::words::idea::maptest {

// Builds one word as the engine sends it. A level left out stays in the object as a null, so a
// test sees the key without a value; "category" is null for every word.
inline QJsonObject node(const QString& id, const QString& ja, const QString& reading, const QString& en,
                        const QString& zh, const QJsonValue& pos, const QJsonValue& jlpt = QJsonValue(),
                        const QJsonValue& cefr = QJsonValue()) {
  QJsonObject n{{"id", id}, {"ja", ja}, {"reading", reading}, {"en", en}, {"zh", zh}, {"jlpt", jlpt},
                {"cefr", cefr}, {"category", QJsonValue()}};
  // Null and Undefined differ here: a null pos would still write the key, while Undefined leaves
  // "pos" out altogether, as ペット in ring 2 needs.
  if (!pos.isUndefined()) n.insert("pos", pos);
  return n;
}

// Takes the word by value, so the caller's object stays without "why" and "via". With no via given
// the key is still written, as null.
inline QJsonObject related(QJsonObject n, const QString& why, const QJsonValue& via = QJsonValue()) {
  n.insert("why", why);
  n.insert("via", via);
  return n;
}

inline QJsonObject cat() { return node("ja:猫:ねこ", "猫", "ねこ", "cat", "貓", "noun", "N4", "A1"); }
inline QJsonObject dog() { return node("ja:犬:いぬ", "犬", "いぬ", "dog", "狗", "noun", "N5", "A1"); }
inline QJsonObject kitten() { return node("ja:子猫:こねこ", "子猫", "こねこ", "kitten", "小貓", "noun", "N2", "B1"); }

// lang only fills the "lang" field; the words and their order are the same for every language.
inline QJsonObject catMap(const QString& lang = "ja") {
  // 犬 is also the centre of dogMap, whose ring holds 猫, so a test can go from one map to the other
  // and back.
  const QJsonArray ring0{
      related(dog(), "related"),
      related(kitten(), "kanji", "猫"),
      related(node("ja:ライオン:ライオン", "ライオン", "ライオン", "lion", "獅子", "noun", QJsonValue(), "B1"), "hub", "動物"),
      related(node("ja:愛猫:あいびょう", "愛猫", "あいびょう", "pet cat", "愛貓", "noun"), "synonym"),
  };
  // purr has empty "ja" and "reading" strings, not missing keys, and its id has no reading part.
  const QJsonArray ring1{
      related(node("ja:鼠:ねずみ", "鼠", "ねずみ", "mouse", "老鼠", "noun", "N2", "A2"), "antonym"),
      related(node("ja:可愛い:かわいい", "可愛い", "かわいい", "cute", "可愛", "adj", "N4", "A2"), "related"),
      related(node("ja:飼う:かう", "飼う", "かう", "keep", "飼養", "verb", "N3", "B1"), "related"),
      related(node("en:purr", "", "", "purr", "呼嚕", "verb"), "zh", "貓"),
  };
  const QJsonArray ring2{
      related(node("ja:猫舌:ねこじた", "猫舌", "ねこじた", "cat's tongue", "怕燙", "phrase"), "kanji", "猫"),
      related(node("ja:そっと:そっと", "そっと", "そっと", "softly", "", "adv", "N3"), "hub", "動物"),
      related(node("ja:ペット:ペット", "ペット", "ペット", "pet", "寵物", QJsonValue::Undefined), "related"),
  };
  // "more" is a fixed number, not counted from the 4 + 4 + 3 words in the rings.
  return {{"lang", lang}, {"center", cat()}, {"rings", QJsonArray{ring0, ring1, ring2}}, {"more", 7}};
}

inline QJsonObject dogMap(const QString& lang = "ja") {
  const QJsonArray ring0{related(cat(), "related"),
                         related(node("ja:子犬:こいぬ", "子犬", "こいぬ", "puppy", "小狗", "noun"), "kanji", "犬")};
  return {{"lang", lang}, {"center", dog()}, {"rings", QJsonArray{ring0}}, {"more", 0}};
}

}  // namespace kivomar::words::idea::maptest
