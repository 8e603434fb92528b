// The CSV file of the history export: UTF-8 with a byte-order mark, one header line and one line
// per word, CR LF after every line, every field in double quotes with inner quotes doubled (line
// feeds inside a field stay as they are). Twelve columns: word, reading, meaning, examples, their
// translations, language, level, count, first and latest lookup, context, folders.
//
// The texts come from the screen the user read and from synced devices, so a field that a
// spreadsheet would take for a formula (one that begins with "=", "+", "-", "@", a tab or a carriage
// return) is written with a leading apostrophe and opens as text. Pure functions.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kivomar::words {

// One field: the formula guard, then quoted.
QString csvField(const QString& value);

// The file's beginning: the byte-order mark and the header line.
QByteArray csvHead();
// The lines of `items` (in their order) with the folder names of `folders`: a file is its head
// followed by the lines of its words, written a page at a time.
QByteArray csvLines(const QList<QJsonObject>& items, const QList<QJsonObject>& folders);
// The whole file for `items`.
QByteArray historyCsv(const QList<QJsonObject>& items, const QList<QJsonObject>& folders);

// The file name the save panel proposes: "Kivomar-history.csv", or "Kivomar-<folder>.csv" for a
// folder (a "/" in the folder's name, which would make it a path, becomes "-").
QString exportFileName(const std::optional<QString>& folder);

}  // namespace kivomar::words
