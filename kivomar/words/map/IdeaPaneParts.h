// What the word-map pane's source files share beside the controller's own members: the user
// defaults it reads, the entries of a lookup reply, plain labels and the pane's fixed texts and
// sizes. Private to the pane (IdeaWindowController*.cpp, IdeaLoading.cpp, IdeaDetail.cpp,
// IdeaSearch.cpp). Main thread only.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "bridge/EngineCall.h"

class QLabel;
class QWidget;

namespace kivomar::words::idea {

// The back button is never wider than this (points at zoom 1); its title is cut to fit.
inline constexpr double kBackButtonMaxWidth = 220;

// A label of plain text.
QLabel* plainLabel(const QString& text, QWidget* parent);

// The auto-speak user default: on unless a false Boolean is stored.
bool readAutoSpeak();
// The stored ids of the words clicked on the map, oldest first.
QStringList readSeen();

// The "entries" of a lookup reply that are objects; none for an error or another shape.
QList<QJsonObject> entriesOf(const CallResult& reply);

}  // namespace kivomar::words::idea
