#include "words/map/IdeaNavigation.h"

#include <QJsonValue>

#include "words/map/IdeaModel.h"

namespace kivomar::words::idea {

const QJsonObject* MapCache::find(const QString& key) const {
  const auto it = maps_.constFind(key);
  return it == maps_.constEnd() ? nullptr : &*it;
}

void MapCache::insert(const QString& key, const QJsonObject& map) {
  if (maps_.contains(key)) {
    maps_.insert(key, map);
    return;
  }
  if (order_.size() >= kMapCacheLimit) maps_.remove(order_.takeFirst());
  order_.push_back(key);
  maps_.insert(key, map);
}

bool IdeaTrail::push(const QString& id) {
  if (!ids_.isEmpty() && ids_.last() == id) return false;
  ids_.push_back(id);
  return true;
}

void IdeaTrail::cutTo(int index) {
  if (index >= 0 && index < ids_.size()) ids_.resize(index + 1);
}

bool IdeaTrail::back() {
  if (ids_.size() < 2) return false;
  ids_.removeLast();
  return true;
}

QString centerLabel(const QJsonObject& map, const QString& lang) {
  return wordText(map.value(QStringLiteral("center")).toObject(),
                  lang == QLatin1String("ja") ? QStringLiteral("ja") : QStringLiteral("en"));
}

QString trailLabel(const MapCache& cache, const QString& lang, const QString& id) {
  const QJsonObject* map = cache.find(MapCache::key(lang, id));
  return map ? centerLabel(*map, lang) : QStringLiteral("…");
}

QString backButtonTitle(const IdeaTrail& trail, const MapCache& cache, const QString& lang) {
  if (trail.size() >= 2) {
    const QJsonObject* map = cache.find(MapCache::key(lang, trail.ids()[trail.size() - 2]));
    if (map && map->value(QStringLiteral("center")).isObject()) return QStringLiteral("← ") + centerLabel(*map, lang);
  }
  return QStringLiteral("← 查詢歷史");
}

QString backButtonToolTip(const IdeaTrail& trail) {
  return trail.size() < 2 ? QStringLiteral("回到查過的單字 (Backspace)") : QStringLiteral("回到上一個中心字 (Backspace)");
}

ModeButtonState modeButtonState(const QString& lang, const IdeaTrail& trail) {
  ModeButtonState state;
  const bool japanese = lang == QLatin1String("ja");
  state.title = japanese ? QStringLiteral("EN") : QStringLiteral("日");
  state.accent = !japanese;
  if (!japanese && trail.last().startsWith(QLatin1String("en:"))) {
    state.enabled = false;
    state.toolTip = QStringLiteral("這個英文字沒有對應的日文關聯圖");
  } else {
    state.toolTip = japanese ? QStringLiteral("改看英文字的關聯圖（CEFR 級別）") : QStringLiteral("改看日文字的關聯圖（JLPT 級別）");
  }
  return state;
}

}  // namespace kivomar::words::idea
