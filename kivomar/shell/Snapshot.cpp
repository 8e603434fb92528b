#include "shell/Snapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bridge/EngineCall.h"
#include "entry/EntryTextView.h"
#include "entry/RenderPayload.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "toolkit/Theme.h"
#include "words/WordsWindow.h"
#include "words/MapPaneHost.h"
#include "words/map/IdeaSnapshot.h"

namespace kivomar {
namespace {

double msSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

QJsonArray listOf(const QString& method, const QJsonObject& params) {
  QJsonArray out;
  for (const QJsonObject& o : engineCallList(method, params)) out.push_back(o);
  return out;
}

QJsonObject objectOf(const QString& method, const QJsonObject& params) {
  const CallResult r = engineCall(method, params);
  return r && r->isObject() ? r->toObject() : QJsonObject();
}

// An entry text view set up as the popup's: not editable, selectable, no background, insets 12 and 4.
std::unique_ptr<entry::EntryTextView> entryView(QWidget* parent = nullptr) {
  auto view = std::make_unique<entry::EntryTextView>(parent);
  view->setTextInsets(12, 4);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return view;
}

// Lays the view's document out at `width` and returns the height it needs, raised to a whole point.
int layOut(entry::EntryTextView& view, int width) {
  view.resize(width, 100);
  view.document()->setTextWidth(width);
  return static_cast<int>(std::ceil(view.contentHeight()));
}

// Prints how long the payload's entry takes to build, and to lay out and draw in a fresh view like
// the popup's, five times over, so that the first render's cost shows beside the later ones'.
void renderBenchmark(const QJsonObject& payload, const std::function<void(const QString&)>& print) {
  const Theme theme = themeNamed(QStringLiteral("dark"));
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer build;
    build.start();
    entry::RenderedEntry rendered = entry::renderPayload(payload, theme, entry::EntryOptions{}, {}, 1);
    const double buildMs = msSince(build);

    QElapsedTimer layout;
    layout.start();
    auto view = entryView();
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setEntryDocument(std::move(rendered.document));
    const int height = layOut(*view, kSnapshotEntryWidth);
    view->resize(kSnapshotEntryWidth, std::max(height, 1));
    QImage bitmap(view->size(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    view->render(&bitmap);
    const double layoutMs = msSince(layout);
    print(QString::asprintf("#%d build %.1f ms, layout %.1f ms (h=%.0f, %d chars)", i, buildMs, layoutMs,
                            static_cast<double>(height), static_cast<int>(rendered.length)));
  }
}

}  // namespace

QImage windowImage(QWidget* window, bool drawView) {
  if (!window) return {};
  if (drawView) {
    QImage view(window->size(), QImage::Format_ARGB32_Premultiplied);
    if (!view.isNull()) {
      view.fill(Qt::transparent);
      window->render(&view);
      return view;
    }
  }
  // What the window system shows of the window, once it has shown its pending paints.
  QCoreApplication::processEvents();
  window->repaint();
  QScreen* screen = window->screen();
  if (!screen || !window->isVisible()) return {};
  return screen->grabWindow(window->winId()).toImage();
}

std::optional<SnapshotArguments> parseSnapshotArguments(const QStringList& args) {
  if (args.size() < 3) return std::nullopt;
  return SnapshotArguments{args[0], args[1], args[2]};
}

QJsonObject snapshotPayload(const QString& kind, const QString& arg) {
  if (kind == QLatin1String("popup")) {
    return {{QStringLiteral("kind"), QStringLiteral("terms")},
            {QStringLiteral("result"), objectOf(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), arg}})}};
  }
  if (kind == QLatin1String("english")) {
    return {{QStringLiteral("kind"), QStringLiteral("english")},
            {QStringLiteral("entries"), listOf(QStringLiteral("lookup_english_quiet"), {{QStringLiteral("word"), arg}})}};
  }
  if (kind == QLatin1String("kanji")) {
    return {{QStringLiteral("kind"), QStringLiteral("kanji")},
            {QStringLiteral("entries"), listOf(QStringLiteral("lookup_kanji"), {{QStringLiteral("character"), arg}})}};
  }
  if (kind == QLatin1String("sentence")) return objectOf(QStringLiteral("analyze_sentence"), {{QStringLiteral("text"), arg}});
  return {};
}

QWidget* showEntryWindow(const QJsonObject& payload) {
  const Theme theme = themeNamed(QStringLiteral("dark"));
  auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window->setWindowTitle(QStringLiteral("Kivomar"));
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, theme.bg);
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  entry::EntryTextView* view = entryView(window).release();
  layout->addWidget(view);
  view->setEntryDocument(entry::renderPayload(payload, theme, entry::EntryOptions{}, {}, 1).document);
  const int height = std::clamp(layOut(*view, kSnapshotEntryWidth), 1, 4096);
  window->resize(kSnapshotEntryWidth, height);
  window->show();
  return window;
}

QMap<QString, SnapshotKind> defaultSnapshotKinds() {
  QMap<QString, SnapshotKind> kinds;
  for (const QString& name : {QStringLiteral("popup"), QStringLiteral("english"), QStringLiteral("kanji"),
                              QStringLiteral("sentence")}) {
    kinds.insert(name, SnapshotKind{[name](const QString& arg) { return snapshotPayload(name, arg); },
                                    [](const QString&, const QJsonObject& payload) { return showEntryWindow(payload); }});
  }
  kinds.insert(QStringLiteral("idea"),
               SnapshotKind{{}, [](const QString& arg, const QJsonObject&) {
                 // The map shows in the words window, as it does for the user.
                 words::installWordsWindowHooks();
                 words::installWordMapPane();
                 return words::idea::showIdeaSnapshot(arg);
               }});
  kinds.insert(QStringLiteral("history"),
               SnapshotKind{{}, [](const QString& arg, const QJsonObject&) {
                 words::installWordsWindowHooks();
                 words::installWordMapPane();
                 return words::showHistorySnapshot(arg);
               }});
  return kinds;
}

void usePopupForSnapshots(SnapshotSetup& setup) {
  using popup::PopupController;
  for (const QString& name : {QStringLiteral("popup"), QStringLiteral("english"), QStringLiteral("kanji"),
                              QStringLiteral("sentence")}) {
    setup.kinds[name].target = [](const QString&, const QJsonObject& payload) -> QWidget* {
      PopupController& popup = PopupController::shared();
      popup.showLookup({{QStringLiteral("x"), 220}, {QStringLiteral("y"), 260}, {QStringLiteral("payload"), payload}});
      return popup.panel();
    };
  }
  setup.kinds[QStringLiteral("search")] = SnapshotKind{{}, [](const QString& arg, const QJsonObject&) -> QWidget* {
    PopupController& popup = PopupController::shared();
    popup.openSearchMode();
    popup.searchFor(arg);
    return popup.panel();
  }};
  setup.warmUp = [] { PopupController::shared().warmUp(); };
  setup.showLookup = [](const QJsonObject& event) {
    PopupController& popup = PopupController::shared();
    popup.showLookup(event);
    popup.panel()->repaint();
  };
}

bool savesSettings(std::string_view method) {
  static constexpr std::string_view kSaving[] = {"set_settings",   "set_popup_windowed", "save_popup_window_rect",
                                                 "set_popup_zoom", "save_popup_size",    "set_popup_side",
                                                 "close_welcome"};
  return std::find(std::begin(kSaving), std::end(kSaving), method) != std::end(kSaving);
}

void setSnapshotEngineFunctions(EngineCallFunction call, EngineReleaseFunction release) {
  // The reply of a kept call: never released to the engine.
  static char kNothingSaved[] = R"({"ok":null})";
  setEngineFunctions(
      [call = std::move(call)](std::string_view method, std::string_view json) -> char* {
        return savesSettings(method) ? kNothingSaved : call(method, json);
      },
      [release = std::move(release)](char* reply) {
        if (reply != kNothingSaved) release(reply);
      });
}

void runSnapshotCommand(const SnapshotArguments& args, SnapshotSetup setup, std::function<void(const QString&)> print,
                        std::function<void(int)> finish) {
  if (!setup.kinds.contains(args.kind)) {
    print(QStringLiteral("error: unknown snapshot kind \"%1\" (the kinds are %2)")
              .arg(args.kind, QStringList(setup.kinds.keys()).join(QStringLiteral(", "))));
    finish(1);
    return;
  }
  const EngineStart start = setup.startEngine ? setup.startEngine() : EngineStart::Started;
  if (start != EngineStart::Started) {
    // Every lookup would be empty and every window blank: no image stands for that.
    print(start == EngineStart::Locked
              ? QStringLiteral("error: the engine did not start: another Kivomar is running (it holds the single-instance lock)")
              : QStringLiteral("error: the engine did not start (its log on standard error says why)"));
    finish(1);
    return;
  }
  QElapsedTimer started;
  started.start();

  QPointer<QWidget> target;
  const auto kind = setup.kinds.constFind(args.kind);
  if (kind != setup.kinds.constEnd()) {
    QJsonObject payload;
    if (kind->payload) {
      payload = kind->payload(args.arg);
      const double lookupMs = msSince(started);
      QElapsedTimer t0;
      t0.start();
      renderBenchmark(payload, print);
      if (setup.warmUp) {
        setup.warmUp();
        print(QString::asprintf("warm-up %.1f ms", msSince(t0)));
        if (setup.showLookup) {
          QElapsedTimer show;
          show.start();
          setup.showLookup({{QStringLiteral("x"), 200}, {QStringLiteral("y"), 200}, {QStringLiteral("payload"), payload}});
          print(QString::asprintf("first show after warm-up %.1f ms", msSince(show)));
          show.restart();
          setup.showLookup({{QStringLiteral("x"), 220}, {QStringLiteral("y"), 260}, {QStringLiteral("payload"), payload}});
          print(QString::asprintf("next show %.1f ms", msSince(show)));
        }
      }
      print(QString::asprintf("lookup %.1f ms", lookupMs));
    }
    if (kind->target) target = kind->target(args.arg, payload);
    if (target && setup.smallest && target->isWindow()) target->resize(target->minimumSize());
  }

  const bool drawView = setup.drawView;
  const QString path = args.outputPath;
  QTimer::singleShot(setup.delayMs, [target, drawView, path, print, finish] {
    if (!target) {
      finish(1);
      return;
    }
    const QImage image = windowImage(target, drawView);
    if (image.isNull()) {
      finish(1);
      return;
    }
    QImageWriter writer(path, "PNG");
    if (!writer.write(image)) {
      print(QStringLiteral("error: could not write ") + path + QStringLiteral(": ") + writer.errorString());
      finish(1);
      return;
    }
    print(QStringLiteral("wrote ") + path);
    finish(0);
  });
}

}  // namespace kivomar
