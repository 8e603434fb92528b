// The word-map pane's maps: opening the pane, loading a map from the cache or the engine (a reply
// is used only while no other load started since), showing it with the trail of centres visited,
// the back button and the language switch, and the keys of the map.
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "bridge/EngineCall.h"
#include "toolkit/FailureReason.h"
#include "entry/Style.h"
#include "toolkit/AppServices.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/WindowPlacement.h"
#include "words/WordsPalette.h"
#include "words/map/IdeaHooks.h"
#include "words/map/IdeaPaneParts.h"
#include "words/map/IdeaWindowController.h"
#include "words/map/MapView.h"
#include "words/map/ResultsView.h"
#include "words/map/TrailButton.h"

namespace kivomar::words::idea {
namespace {

const QString kWindowTitle = QStringLiteral("Kivomar 查詢歷史 · 突發奇想");
const QString kNoGraph = QStringLiteral("突發奇想的資料檔 idea.db 不在");

}  // namespace

// Opens the pane on the given word, else on the centre last shown, else on a random word. The host
// or the pane's own window is settled first, then the theme and the language, and only then is a
// map loaded.
void IdeaWindowController::show(const std::optional<QString>& lang, const std::optional<QString>& id) {
  const IdeaHost& host = ideaHost();
  if (host.selectMapTab) {
    host.selectMapTab();
  } else if (!ownWindow_) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(kWindowTitle);
    // Both heights leave out 52 points, the height of the words window's bar, which this plain
    // window lacks: 668 and 428 remain.
    auto* placement = new WindowPlacement(window, QSize(1100, 720 - 52), WindowPlacement::Opening::WhereItWas);
    placement->setLeastSize(QSize(640, 480 - 52));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_.data());
    ownWindow_ = window;
    root_->show();
  }
  applyTheme();

  // The language must change before the load below, since it is part of the cache key and of the
  // request.
  if (lang && *lang != lang_) {
    lang_ = *lang;
    updateModeButton();
  }
  if (id) {
    // This comes before `showWord`, because a cached map is presented at once and `record` then
    // already asks for the id.
    unrecorded_.insert(*id);
    showWord(*id);
  } else if (!trail_.isEmpty()) {
    // The centre is loaded again without a new step on the trail; the panel opens only if a word
    // was selected.
    loadMap(trail_.last(), sel_.has_value());
  } else {
    const CallResult reply = engineCall(QStringLiteral("idea_random"), QJsonObject());
    const QJsonValue random = reply && reply->isObject() ? reply->toObject().value(QStringLiteral("id")) : QJsonValue();
    if (random.isString()) {
      unrecorded_.insert(random.toString());
      showWord(random.toString());
    } else if (!reply) {
      // The engine tells a missing word-graph file from a damaged one.
      mapView_->showMessage(failureReason(reply.error().message, QStringLiteral("突發奇想的資料"), Access::Read, kNoGraph));
    } else {
      mapView_->showMessage(kNoGraph);
    }
  }

  if (QWidget* w = window()) {
    w->show();
    w->raise();
    w->activateWindow();
  }
  mapView_->setFocus(Qt::OtherFocusReason);
}

// The trail grows before the load, because the trail bar, the back button and `currentMap` all
// take its last id as the centre.
void IdeaWindowController::showWord(const QString& id) {
  trail_.push(id);
  loadMap(id, true);
}

// Presents a cached map at once; otherwise shows a waiting message and asks the engine. The trail
// must already end in `id`.
void IdeaWindowController::loadMap(const QString& id, bool openDetail) {
  stopSpeech();
  // The number rises for cached maps too, so a slow reply cannot replace a map shown later. If
  // load 4 still waits when a cached map makes it 5, reply 4 is dropped and not cached.
  const int token = ++renderToken_;
  const QString key = MapCache::key(lang_, id);
  if (const QJsonObject* cached = cache_.find(key)) {
    presentMap(QJsonObject(*cached), openDetail);
    return;
  }
  mapView_->showMessage(QStringLiteral("展開中…"));
  engineCallAsync(QStringLiteral("idea_map"), {{QStringLiteral("id"), id}, {QStringLiteral("lang"), lang_}}, this,
                  [this, token, key, openDetail](const CallResult& reply) {
                    // Only the latest load's reply is wanted, whatever it holds.
                    if (token != renderToken_) return;
                    // A failure is not cached, so the next load of this word asks the engine
                    // again.
                    if (!reply) {
                      mapView_->showMessage(failureReason(reply.error().message, QStringLiteral("關聯圖的資料"), Access::Read));
                      return;
                    }
                    if (!reply->isObject()) return;
                    const QJsonObject map = reply->toObject();
                    // The key was made when the load began, so the map is stored under the
                    // language and id that were asked for.
                    cache_.insert(key, map);
                    presentMap(map, openDetail);
                  });
}

// The map is shown first with the old selection; `showDetail` then moves the selection to the new
// centre or clears it. Without `openDetail`, or without a centre object, the panel stays as it is.
void IdeaWindowController::presentMap(const QJsonObject& map, bool openDetail) {
  showMap(map);
  const QJsonValue center = map.value(QStringLiteral("center"));
  if (!openDetail || !center.isObject()) return;
  if (panelBesideMap()) {
    showDetail(center.toObject(), false);
    return;
  }
  // A window too narrow for the map beside the panel (a large zoom on a small screen) shows the new
  // map whole: the panel opens when a word is clicked. The centre is recorded all the same.
  showDetail(std::nullopt);
  record(center.toObject());
}

void IdeaWindowController::showMap(const QJsonObject& map) {
  mapView_->lang = lang_;
  mapView_->seen = seen_;
  if (sel_) {
    mapView_->selected = wordText(*sel_, QStringLiteral("id"));
  } else {
    mapView_->selected.reset();
  }
  mapView_->setMap(map);

  // The trail: shown from two centres on.
  const bool showTrail = trail_.size() >= 2;
  while (QLayoutItem* item = trailStack_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const double z = zoomFactor();
  if (showTrail) {
    // For centres A, B and C the bar reads A › B › C: A and B lead back to their maps, while C,
    // the present centre, is disabled and in the plain text colour.
    for (int i = 0; i < trail_.size(); ++i) {
      if (i > 0) {
        QLabel* separator = plainLabel(QStringLiteral(" › "), trailBar_);
        separator->setFont(entry::hiraginoFont(false, 12.5 * z));
        setTextColor(separator, theme_.fgDim);
        trailStack_->addWidget(separator);
      }
      const bool last = i == trail_.size() - 1;
      auto* button = new TrailButton(trailBar_);
      button->index = i;
      button->handler = [this](int index) { jumpTo(index); };
      // The label is looked up through the cache in the present language, so switching the
      // language renames the trail.
      button->setText(trailLabel(cache_, lang_, trail_.ids()[i]));
      button->setLook(last, last ? theme_.fg : theme_.accent);
      button->setEnabled(!last);
      button->setZoom(z);
      trailStack_->addWidget(button);
    }
    trailStack_->addStretch(1);
  }
  trailBar_->setVisible(showTrail);

  rebuildLegend(map);
  // The new map may need more room than is in sight, or less.
  fitColumn();

  backTitle_ = backButtonTitle(trail_, cache_, lang_);
  backButton_->setToolTip(backButtonToolTip(trail_));
  const QFontMetricsF metrics(backButton_->titleFont());
  // Only the button's text is cut to the zoomed width; `backTitle_` keeps the whole title.
  backButton_->setTitle(metrics.elidedText(backTitle_, Qt::ElideRight, (kBackButtonMaxWidth - 22) * z));
  updateModeButton();
}

// Null while the trail is empty, and also while the centre's map is loading or has failed, since
// only maps that arrived are cached. The object belongs to the cache.
const QJsonObject* IdeaWindowController::currentMap() const {
  if (trail_.isEmpty()) return nullptr;
  return cache_.find(MapCache::key(lang_, trail_.last()));
}

// Title, state and tool tip depend on the language and the trail, so this must run after either
// changes.
void IdeaWindowController::updateModeButton() {
  const ModeButtonState state = modeButtonState(lang_, trail_);
  modeButton_->setTitle(state.title);
  modeButton_->setEnabled(state.enabled);
  modeButton_->setToolTip(state.toolTip);
  modeButton_->setPrimary(state.accent);
}

// The trail is cut first, so that its last id is the centre to load.
void IdeaWindowController::jumpTo(int index) {
  trail_.cutTo(index);
  loadMap(trail_.last(), true);
}

// Goes one centre back on the trail; when there is none, it opens the history instead.
void IdeaWindowController::back() {
  if (trail_.back()) {
    loadMap(trail_.last(), true);
    return;
  }
  runService(appServices().openHistory);
}

void IdeaWindowController::toggleMode() {
  lang_ = lang_ == QLatin1String("ja") ? QStringLiteral("en") : QStringLiteral("ja");
  // Levels are N5 to N1 in Japanese and A1 to C1 in English. A leftover N3 would match no English
  // level and hide the words, so only this part of the filter is cleared.
  mapView_->filter.level.clear();
  mapView_->update();
  updateModeButton();
  if (!trail_.isEmpty()) loadMap(trail_.last(), sel_.has_value());
}

// `showDetail` and `handleAction` hide the button for the centre and for words that are not on the
// map.
void IdeaWindowController::recenterTapped() {
  if (sel_) showWord(wordText(*sel_, QStringLiteral("id")));
}

void IdeaWindowController::closeWindow() {
  if (QWidget* w = window()) w->close();
}

void IdeaWindowController::focusSearch() {
  if (!window()) return;
  search_->field()->setFocus(Qt::ShortcutFocusReason);
}

void IdeaWindowController::windowWillClose() { results_->close(); }

// True means the key was taken. Escape works in two steps: it closes the detail panel if a word is
// selected, and the window only at the next press. The left arrow counts only with Alt.
bool IdeaWindowController::mapKey(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Backspace || (key == Qt::Key_Left && (event->modifiers() & Qt::AltModifier))) {
    back();
    return true;
  }
  if (key == Qt::Key_Escape) {
    if (sel_) {
      closePanel();
    } else {
      closeWindow();
    }
    return true;
  }
  // The typed text is compared, not the key code, so the slash works on keyboards that need Shift
  // for it.
  if (event->text() == QLatin1String("/")) {
    focusSearch();
    return true;
  }
  return false;
}

// Separators and the closing stretch also sit in this layout; the cast gives null for both, so
// they are left out.
QList<TrailButton*> IdeaWindowController::trailButtons() const {
  QList<TrailButton*> buttons;
  for (int i = 0; i < trailStack_->count(); ++i) {
    if (auto* button = qobject_cast<TrailButton*>(trailStack_->itemAt(i)->widget())) buttons.push_back(button);
  }
  return buttons;
}

}  // namespace kivomar::words::idea
