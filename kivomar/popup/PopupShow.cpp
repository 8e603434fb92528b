// Showing and hiding the popup for the rest of the application: a lookup beside the line that was
// read, hiding, the search box, and the warm-up at launch.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPixmap>
#include <QTextDocument>

#include <cstdio>

#include "bridge/EngineCall.h"
#include "entry/EntryTextView.h"
#include "entry/RenderPayload.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "popup/SideColumn.h"
#include "toolkit/AppServices.h"

namespace kivomar::popup {
namespace {

// A missing or non-numeric value counts as 0.
double number(const QJsonObject& object, const char* key) {
  const QJsonValue v = object.value(QLatin1String(key));
  return v.isDouble() ? v.toDouble() : 0;
}

}  // namespace

void PopupController::showLookup(const QJsonObject& event) {
  QElapsedTimer started;
  started.start();
  const QJsonValue payloadValue = event.value(QLatin1String("payload"));
  // An event without a payload object leaves the popup exactly as it was.
  if (!payloadValue.isObject()) return;
  const QJsonObject payload = payloadValue.toObject();

  const QPointF point = fromEnginePoint(QPointF(number(event, "x"), number(event, "y")));
  std::optional<QRectF> line = lineRectOf(event.value(QLatin1String("lineRect")));
  if (line) line = fromEngineRect(*line);
  anchor_ = Anchor{point, line};

  // Ending the search mode also stops its delayed search, which could otherwise overwrite this
  // lookup's entry.
  if (searching_) exitSearchMode();
  stack_.clear();
  reloadSideList(true);
  layoutSide(width_);
  render(payload, false);

  if (windowed_) {
    // The pinned window keeps its place and size.
    layoutSide(panel_->width());
    layoutText(panel_->width());
    panel_->orderFront();
    reportFrame();
  } else {
    // The text is laid out at the full width first, because the placement needs its height.
    const qreal height = layoutText(width_);
    const QRectF frame = lookupPlacement(point, line, QSizeF(width_, height), currentScreens());
    panel_->setGeometry(frame.toRect());
    // Read back from the panel, since the rounded frame may still be enlarged to the panel's
    // minimum size.
    lookupFrame_ = panel_->geometry();
    layoutSide(frame.width());
    // A screen narrower than the popup makes it narrower.
    if (frame.width() != width_) layoutText(frame.width());
    reportFrame();
    panel_->orderFront();
  }

  if (traceEnabled()) {
    // Painting normally waits for the event loop; forcing it here makes the measured time include
    // the drawing.
    panel_->repaint();
    const QByteArray line8 = traceLine(payload, static_cast<double>(started.nsecsElapsed()) / 1e6).toUtf8() + '\n';
    std::fwrite(line8.constData(), 1, static_cast<size_t>(line8.size()), stderr);
    std::fflush(stderr);
  }
}

// A pinned window stays on screen and at most leaves the search mode; only the floating popup
// closes.
void PopupController::hidePopup() {
  if (windowed_) {
    if (searching_) exitSearchMode();
    return;
  }
  closePanel();
}

void PopupController::openSearchMode() {
  // A second call while the search box shows takes it away again.
  if (searching_ && panel_->isVisible()) {
    hidePopup();
    refitHeight();
    return;
  }
  stack_.clear();
  // The popup is about to be placed for searching, so the frame of the last lookup no longer
  // applies.
  lookupFrame_.reset();
  reloadSideList(true);
  layoutSide(width_);
  enterSearchMode();
  field_->setText(query_);
  // Shows the results for the last query again, without recording it.
  render(searchPayload(query_), false);

  if (windowed_) {
    if (panel_->isMinimized()) panel_->showNormal();
    layoutSide(panel_->width());
    layoutText(panel_->width());
    reportFrame();
    focusSearchField();
    return;
  }
  // The search popup is given the full `maxHeight_` by the pointer, not the measured text height
  // that a lookup uses.
  const QRectF frame = searchPlacement(currentPointer(), QSizeF(width_, maxHeight_), currentScreens());
  panel_->setGeometry(frame.toRect());
  layoutSide(frame.width());
  layoutText(frame.width());
  reportFrame();
  focusSearchField();
}

void PopupController::warmUp() {
  const CallResult r = engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), QStringLiteral("日本語")}});
  // A failed lookup still renders, with an empty result, so the warm-up goes on without the
  // engine's answer.
  const QJsonObject sample{{QStringLiteral("kind"), QStringLiteral("terms")},
                           {QStringLiteral("result"), r && r->isObject() ? r->toObject() : QJsonObject()}};
  const QRect frame = panel_->geometry();
  render(sample, false);
  layoutText(width_);

  // Drawn into an image off screen: the native window, the fonts, the text layout and every view
  // are made and used once, and nothing appears or takes the focus.
  (void)panel_->winId();
  // Only a pinned window gets its saved geometry back below; the floating popup is placed anew by
  // each lookup or search.
  if (!windowed_) panel_->resize(static_cast<int>(width_), 300);
  // The real rows are set aside while two samples are drawn, and must be put back before the
  // column is shown to the user.
  const QList<SideItem> items = side_->items;
  const qint64 total = side_->total;
  side_->items = {{0, true, QStringLiteral("ja"), QStringLiteral("日本語"), QStringLiteral("にほんご"), QStringLiteral("Japanese")},
                  {0, false, QStringLiteral("en"), QStringLiteral("warm"), QString(), QStringLiteral("溫暖")}};
  side_->total = 2;
  // `isVisible()` would be false for any child of a hidden panel; this tells whether the column
  // would show along with it.
  const bool sideShown = side_->isVisibleTo(panel_);
  side_->setVisible(true);
  // A column not yet laid out could have no width, and then its rows would not be drawn.
  side_->resize(std::max(side_->width(), 130), side_->height());
  (void)panel_->grab();
  side_->items = items;
  side_->total = total;
  side_->setVisible(sideShown);
  if (windowed_) panel_->setGeometry(frame);
  layoutSide(panel_->isVisible() ? panel_->width() : width_);

  // The sample is nothing the user looked up, so no trace of it may stay as the current entry.
  current_.reset();

  QJsonArray english;
  // English entries are rendered once as well, with the result dropped, because the sample above
  // covers only the "terms" kind.
  for (const QJsonObject& o : engineCallList(QStringLiteral("lookup_english_quiet"), {{QStringLiteral("word"), QStringLiteral("warm")}})) {
    english.push_back(o);
  }
  (void)entry::renderPayload({{QStringLiteral("kind"), QStringLiteral("english")}, {QStringLiteral("entries"), english}},
                             theme_, entry::EntryOptions{}, {}, zoom_);
}

}  // namespace kivomar::popup
