// How the word-map pane moves between maps, apart from its widgets: the cache of maps the engine
// sent, the trail of centres visited, and the texts and states of the trail buttons, the back button
// and the language switch that follow from them. Pure (no widget); main thread, like the pane.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kivomar::words::idea {

// The most maps the pane keeps.
inline constexpr int kMapCacheLimit = 300;

// The maps fetched in this run, first in, first out: a key is appended only when its map was
// fetched (a hit does not move it), and the 301st fetched map pushes the oldest out. Keys are the
// language, ":" and the word id, so each language has its own maps.
class MapCache {
 public:
  static QString key(const QString& lang, const QString& id) { return lang + QLatin1Char(':') + id; }

  // The map under `key`, or null.
  const QJsonObject* find(const QString& key) const;
  bool contains(const QString& key) const { return maps_.contains(key); }
  // Stores a fetched map. A new key is appended, and when the cache held `kMapCacheLimit` maps or
  // more the oldest goes; a key already held only has its map replaced.
  void insert(const QString& key, const QJsonObject& map);

  // The keys, oldest first.
  const QStringList& order() const { return order_; }
  int size() const { return static_cast<int>(order_.size()); }

 private:
  QHash<QString, QJsonObject> maps_;
  QStringList order_;
};

// The word ids of the centres visited, oldest first; the last is the current centre. Once a word
// was shown the trail is never emptied: it grows by `push` and is cut back from its end.
class IdeaTrail {
 public:
  const QStringList& ids() const { return ids_; }
  bool isEmpty() const { return ids_.isEmpty(); }
  int size() const { return static_cast<int>(ids_.size()); }
  QString last() const { return ids_.isEmpty() ? QString() : ids_.last(); }

  // Appends `id` unless it already is the last entry; returns whether it was appended.
  bool push(const QString& id);
  // Keeps the entries up to and including `index`.
  void cutTo(int index);
  // With two or more entries, drops the last and returns true; otherwise changes nothing.
  bool back();

 private:
  QStringList ids_;
};

// The centre word's text in a language mode: the "center" object's "ja" ("ja" mode) or "en" (else)
// text, empty when missing.
QString centerLabel(const QJsonObject& map, const QString& lang);

// The title of the trail button of `id`: the centre label of its cached map, "…" when none is cached.
QString trailLabel(const MapCache& cache, const QString& lang, const QString& id);

// The back button: "← " and the previous centre's label when two or more words are in the trail and
// the previous one's map is cached with a centre object, "← 查詢歷史" otherwise.
QString backButtonTitle(const IdeaTrail& trail, const MapCache& cache, const QString& lang);
QString backButtonToolTip(const IdeaTrail& trail);

// The language switch: "EN" in Japanese mode, "日" in English mode; disabled in English mode when
// the centre is an English-side word ("en:" id), which has no Japanese map.
struct ModeButtonState {
  QString title;
  bool enabled = true;
  QString toolTip;
  bool accent = false;  // drawn in the accent colour (English mode)
  bool operator==(const ModeButtonState&) const = default;
};
ModeButtonState modeButtonState(const QString& lang, const IdeaTrail& trail);

}  // namespace kivomar::words::idea
