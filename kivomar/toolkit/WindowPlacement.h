// Where the windows of the front end open. Every top-level window (the words window, the settings
// window, the usage guide, the setup wizard) opens inside the area windows may use on the screen it
// opens on, its decorations (title bar and borders) included; comes back inside the screens when
// they changed while it was hidden; and never has a least size that screen cannot hold, so a window
// whose content needs more room than the screen has scrolls that content instead. The fitting rule
// is the popup's (`fitToVisible`, toolkit/Screens.h).
//
// A window's controller makes one `WindowPlacement` with the window and the size the window opens
// with, and from then on only shows the window: the placement acts on every show, keeping the size
// the window has (the user's, or its controller's) as far as the screen allows. The window manager
// tells the decorations only once it has framed a window; until then the placement counts with the
// decorations last seen on any window of the application (a title bar of 32 and borders of 4
// pixels before the first), and once the window is on the screen it fits it again if they were
// larger. Main thread only.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

#include "toolkit/Screens.h"

class QWidget;

namespace kivomar {

// Qt's screens, the primary screen first and main.
ScreenLayout qtScreenLayout();

// The window manager's decorations as last measured on a window of the application (a title bar
// of 32 and borders of 4 pixels before the first), and a new measure of them.
QMargins lastWindowDecorations();
void noteWindowDecorations(const QMargins& measured);

// The content rectangle a window of `size` opens with: its frame (the content and `decorations`) at
// most the visible area of the screen under `pointer` and centred in it.
QRect centredContent(const ScreenLayout& screens, QPointF pointer, QSize size, const QMargins& decorations);
// The content rectangle a window shown at `content` comes back with: its frame fitted into the
// visible area it meets most (moved in as little as possible, shrunk only when larger), or, when it
// meets no screen any more, centred on the screen under `pointer`.
QRect keptContent(const ScreenLayout& screens, QPointF pointer, const QRect& content, const QMargins& decorations);
// `least` bounded by what the visible area `visible` holds inside `decorations`.
QSize leastSizeWithin(QSize least, const QRectF& visible, const QMargins& decorations);

class WindowPlacement : public QObject {
  Q_OBJECT
 public:
  enum class Opening {
    Centred,     // centred on the pointer's screen at every show
    WhereItWas,  // centred the first time, afterwards where the user left it
  };

  WindowPlacement(QWidget* window, QSize size, Opening opening);

  // The window's least size: `least`, at most what the window's screen holds. Applied at once and at
  // every show.
  void setLeastSize(QSize least);
  // Places the window now (a shown window too): as at a show.
  void place();
  // Fits the window where it is into the screen it meets most (after it changed its own size).
  void keepInside();
  // The size the window gets on its screen for `size`: at most the visible area inside the
  // decorations.
  QSize sizeWithin(QSize size) const;
  // Sizes the window for its content zoom: the size it has at zoom 1 (the opening size, or the size
  // the user gave it) times `zoom`, as far as its screen allows, with `least` as its least size. A
  // window the user sized keeps that size in points; one its screen held smaller than it was meant
  // to be keeps the size it was meant to have, so zooming out again gives it back.
  void sizeForZoom(double zoom, QSize least);

  // The decorations of the window as last measured or guessed.
  QMargins decorations() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The visible area of the screen the window is on (or opens on).
  QRectF visibleArea() const;
  // Gives the window the content rectangle `wanted`, its frame fitted into the screen it meets most
  // and its least size within that screen; `always` moves it even where it already is (a window
  // about to be shown, which the window manager would otherwise place itself).
  void fit(const QRect& wanted, bool always);
  // After the window manager framed the window: its real decorations, and a second fit when they
  // were larger than counted.
  void framed();

  QPointer<QWidget> window_;
  QSize least_;
  QSizeF points_;          // the window's size at zoom 1
  double sizedZoom_ = 0;   // the zoom it was last sized for (0: not yet)
  Opening opening_;
  bool placedOnce_ = false;
  bool watchingHandle_ = false;
  bool awaitingFrame_ = false;
};

}  // namespace kivomar
