// The word map's part of the command-line snapshot mode ("--snapshot idea <query> out.png"): the
// first word the word graph finds for the query becomes the centre of the map pane, in Japanese.
// Main thread only.
#pragma once

#include <QString>

class QWidget;

namespace kivomar::words::idea {

// Searches the word graph for `query` ("idea_search"), opens the map pane on the first result's id
// (the empty id when nothing is found, which shows the engine's message) in Japanese mode, and
// returns the window the pane is in: the words window, or the pane's own window without one.
QWidget* showIdeaSnapshot(const QString& query);

}  // namespace kivomar::words::idea
