// Readable GoogleTest failure messages for Qt values.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <ostream>

// GoogleTest finds both overloads by argument-dependent lookup, so they stand in Qt's own global
// namespace: strings print quoted, objects as compact JSON.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QJsonObject& o, std::ostream* os) {
  *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
