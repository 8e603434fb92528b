// Reading payload members by type, as the renderers do: a member that is missing or holds another
// type counts as absent, and a list counts as absent when one of its elements has another type.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivomar::entry::json {

inline std::optional<QString> text(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

inline QString textOr(const QJsonObject& object, const QString& key, const QString& fallback = {}) {
  return text(object, key).value_or(fallback);
}

inline std::optional<double> number(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

inline std::optional<QJsonObject> object(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (!value.isObject()) return std::nullopt;
  return value.toObject();
}

// The list of objects under `key`; empty when it is missing, not a list, or holds anything else.
inline QList<QJsonObject> objects(const QJsonValue& value) {
  QList<QJsonObject> out;
  if (!value.isArray()) return out;
  const QJsonArray array = value.toArray();
  out.reserve(array.size());
  for (const QJsonValue& element : array) {
    if (!element.isObject()) return {};
    out.push_back(element.toObject());
  }
  return out;
}
inline QList<QJsonObject> objects(const QJsonObject& object, const QString& key) { return objects(object.value(key)); }

// The list of strings under `key`; empty when it is missing, not a list, or holds anything else.
inline QStringList texts(const QJsonObject& object, const QString& key) {
  QStringList out;
  const QJsonValue value = object.value(key);
  if (!value.isArray()) return out;
  for (const QJsonValue& element : value.toArray()) {
    if (!element.isString()) return {};
    out.push_back(element.toString());
  }
  return out;
}

// The textual form of a number as the renderer prints it: whole numbers without a fraction.
inline QString numberText(double value) {
  if (value == static_cast<double>(static_cast<long long>(value)) && value > -1e15 && value < 1e15) {
    return QString::number(static_cast<long long>(value));
  }
  return QString::number(value, 'g', 15);
}

// A number read as a whole number, kept within [low, high] (NaN and infinities included).
inline int wholeNumber(double value, int low, int high) {
  if (!(value >= low)) return low;
  if (value >= high) return high;
  return static_cast<int>(value);
}

}  // namespace kivomar::entry::json
