// The command-line snapshot mode: "--snapshot kind arg out.png" prepares a popup or a window, times
// the rendering of its payload, waits for it to settle and writes a PNG image of the window.
//
// Kinds are a table (`SnapshotKind`): a payload kind makes its payload through the engine-call
// wrapper and has a target function that shows the payload and returns the window whose image is
// taken; other kinds only have a target. The owners of the windows replace or add their kinds
// (`SnapshotSetup::kinds`). By default the four payload kinds ("popup", "english", "kanji",
// "sentence") show their payload in an entry text view in a frameless window, 420 wide, sized to
// the entry, in the dark theme; `usePopupForSnapshots` makes them show it in the real popup and
// adds the "search" kind. The kind "idea" opens the word map on the first word the word graph finds
// for its arg (words/map/IdeaSnapshot.h) and takes the map pane's window; the kind "history" opens
// the words window on the history, as a list or (arg "rings") as rings, with the first word's
// detail (words/WordsWindow.h).
//
// The image is what the window system shows of the window (its pixels on the screen, without the
// frame); with KV_SNAPSHOT_VIEW=1 the window's content is drawn into an image of its bounds.
//
// The mode only looks: it never saves settings.json (`setSnapshotEngineFunctions` keeps every
// saving call from the engine, so a pinned popup restored from the settings, a zoom or a window's
// frame leave the user's file as it was), and the program starts the engine with
// `kv_start_read_only`, so a damaged file is used as the defaults and left in place, not renamed.
// An engine that did not start, or an image that could not be written, ends the mode with an
// "error: " line and status 1, never with "wrote".
// Runs on the main thread inside the application's event loop; output goes to `print`, one line
// per call, and the mode ends through `finish` with its exit status.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

#include "bridge/EngineCall.h"

class QImage;
class QWidget;

namespace kivomar {

inline constexpr const char* kSnapshotUsage = "usage: --snapshot kind arg out.png";
// How long the mode waits after the preparation before it takes the image.
inline constexpr int kSnapshotDelayMs = 1600;
// The width of the entry window of the payload kinds.
inline constexpr int kSnapshotEntryWidth = 420;

struct SnapshotArguments {
  QString kind;
  QString arg;
  QString outputPath;
};

// The arguments after "--snapshot": kind, arg and output path (further arguments are ignored);
// none with fewer than three (the caller prints the usage line).
std::optional<SnapshotArguments> parseSnapshotArguments(const QStringList& args);

struct SnapshotKind {
  // Payload kinds: the payload for `arg`, made through the engine calls. Empty for other kinds.
  std::function<QJsonObject(const QString& arg)> payload;
  // Prepares the target (for a payload kind, shows `payload`) and returns the window whose image is
  // taken; null when there is none.
  std::function<QWidget*(const QString& arg, const QJsonObject& payload)> target;
};

// The payloads of the four payload kinds:
//   popup    "lookup_quiet" {"text"} → {"kind": "terms", "result": reply} (the empty object on error)
//   english  "lookup_english_quiet" {"word"} → {"kind": "english", "entries": list}
//   kanji    "lookup_kanji" {"character"} → {"kind": "kanji", "entries": list}
//   sentence "analyze_sentence" {"text"} → the reply (the empty object on error)
QJsonObject snapshotPayload(const QString& kind, const QString& arg);

// The entry window of the payload kinds until the popup exists: the payload rendered as the popup
// renders it (dark theme, all options, no trail, scale 1) in an entry text view with insets 12 and
// 4, in a frameless top-level window `kSnapshotEntryWidth` wide and as high as the entry (at most
// 4096). The window is shown and lives until the process ends.
QWidget* showEntryWindow(const QJsonObject& payload);

// The table of kinds: the four payload kinds with the entry window as their target, "idea" and
// "history".
QMap<QString, SnapshotKind> defaultSnapshotKinds();

// Whether a bridge method saves settings.json: the settings record, the popup's size, zoom, side
// column, pinned mode and pinned frame, and the usage guide's switch.
bool savesSettings(std::string_view method);

// Installs `call` and `release` as the engine functions (`setEngineFunctions`), except that a
// method that saves settings.json answers {"ok": null} without reaching the engine.
void setSnapshotEngineFunctions(EngineCallFunction call, EngineReleaseFunction release);

// The results of starting the engine (kv_start's): started, another copy of Kivomar holds the
// single-instance lock, failed.
enum class EngineStart : int { Started = 0, Locked = 1, Failed = 2 };

struct SnapshotSetup {
  QMap<QString, SnapshotKind> kinds = defaultSnapshotKinds();
  // Starts the engine (the application passes `kv_start` and the wait for the shipped
  // dictionaries) and gives its result; the time is noted after it returns. None counts as
  // started.
  std::function<EngineStart()> startEngine;
  // The popup's warm-up; when set, the render benchmark is followed by the "warm-up" line.
  std::function<void()> warmUp;
  // Shows a lookup event {"x", "y", "payload"} in the popup and displays it at once; when set, the
  // warm-up line is followed by the two show lines.
  std::function<void(const QJsonObject& event)> showLookup;
  int delayMs = kSnapshotDelayMs;
  // KV_SNAPSHOT_VIEW=1: draw the content view instead of taking the window's image.
  bool drawView = false;
  // The window (not a popup) shown at its minimum size, for pictures of the smallest window.
  bool smallest = false;
};

// The image of `window`: with `drawView` its content drawn into an image of its size (the screen's
// image when that cannot be made), else the window's pixels as the window system shows them. A
// null image when there is none (no window, or a hidden one).
QImage windowImage(QWidget* window, bool drawView);

// Shows the payload kinds in the popup (the shared popup controller): its warm-up and two lookup
// events are timed, and the image is the popup panel showing the payload as a lookup at (220, 260).
// Adds the kind "search": the popup opened as a search box, `arg` typed into its field and searched.
void usePopupForSnapshots(SnapshotSetup& setup);

// Runs the mode: prepares the kind, prints the render timings of a payload kind, and after
// `setup.delayMs` takes the image, writes it to the output path, prints "wrote " and the path and
// finishes with 0. It finishes with 1 when there is no window to take or no image could be made,
// and, after an "error: " line saying why, when the engine did not start (before anything else) or
// the image could not be written.
void runSnapshotCommand(const SnapshotArguments& args, SnapshotSetup setup,
                        std::function<void(const QString&)> print, std::function<void(int)> finish);

}  // namespace kivomar
