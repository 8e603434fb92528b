#include "words/map/IdeaSnapshot.h"

#include <QJsonObject>

#include "bridge/EngineCall.h"
#include "words/map/IdeaModel.h"
#include "words/map/IdeaWindowController.h"

namespace kivomar::words::idea {

QWidget* showIdeaSnapshot(const QString& query) {
  const QList<QJsonObject> found = engineCallList(QStringLiteral("idea_search"), {{QStringLiteral("query"), query}});
  const QString id = found.isEmpty() ? QString() : wordText(found.first(), QStringLiteral("id"));
  IdeaWindowController& pane = IdeaWindowController::shared();
  pane.show(QStringLiteral("ja"), id);
  return pane.window();
}

}  // namespace kivomar::words::idea
