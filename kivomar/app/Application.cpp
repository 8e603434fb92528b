#include "app/Application.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonObject>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include "app/AppIcon.h"
#include "bridge/EngineCall.h"
#include "bridge/EventDispatcher.h"
#include "common/log.h"
#include "common/system.h"
#include "services/Hotkey.h"
#include "services/HotkeyText.h"
#include "services/Speech.h"
#include "toolkit/AppServices.h"
#include "toolkit/Toast.h"

namespace kivomar {
namespace {

constexpr std::string_view kAppLog = "kivomar::app";

// The usage guide shows this long after launch.
constexpr int kWelcomeDelayMs = 900;

Application* gInstance = nullptr;

QString textMember(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

// A base title and, when the hot key is set, a tab and its short label.
QString withHint(const QString& base, const QString& keys) {
  return keys.isEmpty() ? base : base + QLatin1Char('\t') + shortcutLabel(keys);
}

template <class F, class... Args>
void run(const F& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

void setApplicationIdentity() {
  QGuiApplication::setApplicationName(QStringLiteral("kivomar"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kivomar"));
  QGuiApplication::setWindowIcon(applicationIcon());
}

LaunchMode launchModeFor(const QStringList& arguments) {
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--snapshot")); at >= 0) {
    return {LaunchMode::Snapshot, arguments.mid(at + 1)};
  }
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--call")); at >= 0) {
    return {LaunchMode::Call, arguments.mid(at + 1)};
  }
  return {LaunchMode::Application, {}};
}

StatusMenuTitles statusMenuTitles(const QJsonValue& trayKeys) {
  const QJsonObject keys = trayKeys.toObject();
  StatusMenuTitles titles;
  const QJsonValue trigger = keys.value(QLatin1String("trigger"));
  if (trigger.isString()) {
    const QJsonValue tap = keys.value(QLatin1String("tap"));
    const bool tapping = !tap.isBool() || tap.toBool();
    titles.lookup = QStringLiteral("查字：") + (tapping ? QStringLiteral("輕按") : QStringLiteral("按")) +
                    QLatin1Char(' ') + shortcutLabel(trigger.toString());
  } else {
    titles.lookup = QStringLiteral("查字");
  }
  titles.search = withHint(QStringLiteral("查詢・查詢歷史・突發奇想"), textMember(keys, "searchHotkey"));
  titles.enable = withHint(QStringLiteral("啟用"), textMember(keys, "toggleHotkey"));
  return titles;
}

QString statusToolTip(const QString& version, bool enabled) {
  return QStringLiteral("Kivomar v") + version +
         (enabled ? QStringLiteral(" — 英文日文即時辭典") : QStringLiteral(" — 取詞已暫停"));
}

Application::Application(LaunchEnvironment env, QObject* parent) : QObject(parent), env_(std::move(env)) {
  gInstance = this;
}

Application::~Application() {
  if (gInstance == this) gInstance = nullptr;
  delete statusItem_;
  delete settingsNotice_.data();
}

Application* Application::instance() { return gInstance; }

QString Application::appVersion() const {
  const CallResult v = engineCall(QStringLiteral("app_version"));
  return v && v->isString() ? v->toString() : QString();
}

bool Application::launch() {
  // The engine reports to the tray and the desktop; the windows fill in their own targets.
  EventTargets& targets = eventTargets();
  targets.postNotification = [this](const QString& title, const QString& body) { postNotification(title, body); };
  targets.setTrayToolTip = [this](const std::optional<QString>& text) { setTrayToolTip(text); };

  // Speech for every window (the voices load after launch, see below).
  AppServices& services = appServices();
  services.speak = [](const QString& text) { Speech::shared().speak(text); };
  services.speakEnglishWord = [](const QString& word) { Speech::shared().speakEnglishWord(word); };
  services.speakJapanese = [](const QString& text) { Speech::shared().speakJapanese(text); };
  services.stopSpeech = [] { Speech::shared().stop(); };

  run(env_.switchAccessibilityOn);
  installEngineEventForwarder();
  const int32_t started = env_.startEngine ? env_.startEngine() : 2;
  if (started == 2) {
    common::log::error(kAppLog, "the engine did not start");
    run(env_.alert, QString::fromUtf8(kStartFailedTitle), QString::fromUtf8(kStartFailedDetail));
    run(env_.terminate, 1);
    return false;
  }
  if (started == 1) {
    // Another copy runs: it keeps the tray icon and the hot keys.
    run(env_.terminate, 0);
    return false;
  }

  mainMenu_ = new MainMenu({[this] { quit(); }, env_.searchableFor}, this);
  mainMenu_->install();

  buildStatusItem();

  // After launch has returned: the popup's warm-up, then the voices (they take seconds to list).
  QMetaObject::invokeMethod(this, [this] { run(env_.warmUpPopup); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(this, [this] { run(env_.warmUpSpeech); }, Qt::QueuedConnection);

  const CallResult reply = engineCall(QStringLiteral("get_settings"));
  const QJsonObject settings = reply && reply->isObject() ? reply->toObject() : QJsonObject();

  setHotkeyActions({[this] { setEnabled(!enabled_, true); }, [this] { openSearch(); }, [this] { refreshStatusMenu(); }});
  if (auto done = Hotkey::search().set(textMember(settings, "searchHotkey")); !done) {
    common::log::warn(kAppLog, "search hotkey: {}", failureText(done.error()).toStdString());
  }
  if (auto done = Hotkey::toggle().set(textMember(settings, "toggleHotkey")); !done) {
    common::log::warn(kAppLog, "toggle hotkey: {}", failureText(done.error()).toStdString());
  }

  const CallResult problem = engineCall(QStringLiteral("settings_problem"));
  showFirstWindows(settings, settingsNoticeText(problem ? *problem : QJsonValue()));

  if (env_.makeFrontmostWatcher) frontmost_ = env_.makeFrontmostWatcher();
  if (frontmost_) {
    reportFrontmost(frontmost_->current());
    frontmost_->setHandler([this](const QString& name) { reportFrontmost(name); });
  }
  // Desktop notices need no permission on Linux: nothing to ask for.
  return true;
}

void Application::buildStatusItem() {
  statusMenu_ = std::make_unique<QMenu>();
  statusMenu_->setObjectName(QStringLiteral("kvStatusMenu"));
  lookupItem_ = statusMenu_->addAction(QStringLiteral("查字"));
  lookupItem_->setEnabled(false);
  enableItem_ = statusMenu_->addAction(QStringLiteral("啟用"), this, [this] { toggleEnabled(); });
  enableItem_->setCheckable(true);
  enableItem_->setChecked(true);
  statusMenu_->addSeparator();
  searchItem_ = statusMenu_->addAction(QStringLiteral("查詢・查詢歷史・突發奇想"), this, [this] { openSearch(); });
  statusMenu_->addAction(QStringLiteral("設定"), this, [this] { openSettings(); });
  statusMenu_->addAction(QStringLiteral("快捷鍵說明"), this, [this] { openWelcome(); });
  statusMenu_->addAction(QStringLiteral("初始設定引導…"), this, [this] { openWizard(); });
  statusMenu_->addSeparator();
  QAction* quitItem = statusMenu_->addAction(QStringLiteral("結束"), this, [this] { quit(); });
  quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(statusMenu_.get(), &QMenu::aboutToShow, this, &Application::menuWillOpen);

  statusItem_ = new QSystemTrayIcon(statusImage());
  statusItem_->setToolTip(statusToolTip(appVersion(), true));
  statusItem_->setContextMenu(statusMenu_.get());
  // A click on the icon opens the menu too, as a menu-bar item does (a right click opens it by
  // itself).
  connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) statusMenu_->popup(QCursor::pos());
  });
  const bool tray = env_.trayAvailable ? env_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
  // Shown also without a tray: the icon docks by itself when a tray appears later.
  statusItem_->show();
  if (!tray) {
    common::log::warn(kAppLog, "this desktop has no system tray; Kivomar runs without its icon");
    postNotification(QStringLiteral("Kivomar 已在背景執行"),
                     QStringLiteral("這個桌面沒有系統匣,所以看不到 Kivomar 的圖示;查字和快捷鍵照常可用。"));
  }
  refreshStatusMenu();
}

void Application::showFirstWindows(const QJsonObject& settings, const std::optional<SettingsNoticeText>& notice) {
  // Settings that could not be read are the defaults: neither the first run's wizard nor the guide
  // that the user may have turned off, but the reason, once.
  if (notice) {
    const QJsonValue theme = settings.value(QLatin1String("theme"));
    const Theme palette = themeNamed(theme.isString() ? theme.toString() : QStringLiteral("ocean"));
    QMetaObject::invokeMethod(
        this,
        [this, text = *notice, palette] {
          settingsNotice_ = new SettingsNoticeWindow(text, palette);
          settingsNotice_->show();
          settingsNotice_->raise();
          settingsNotice_->activateWindow();
        },
        Qt::QueuedConnection);
    return;
  }
  const QJsonValue themeChosen = settings.value(QLatin1String("themeChosen"));
  if (themeChosen.isBool() && !themeChosen.toBool()) {
    QMetaObject::invokeMethod(this, [this] { openWizard(); }, Qt::QueuedConnection);
    return;
  }
  const QJsonValue showWelcome = settings.value(QLatin1String("showWelcome"));
  if (showWelcome.isBool() && !showWelcome.toBool()) return;
  welcomeTimer_.start(kWelcomeDelayMs, [this] { openWelcome(); });
}

void Application::toggleEnabled() { setEnabled(!enabled_, false); }
void Application::openSearch() { run(appServices().openSearch); }
void Application::openSettings() { run(appServices().openSettings); }
void Application::openWelcome() { run(appServices().openWelcome); }
void Application::openWizard() { run(appServices().openWizard); }

void Application::quit() { run(env_.terminate, 0); }

void Application::menuWillOpen() { run(eventTargets().hidePopup); }

void Application::refreshStatusMenu() {
  if (!lookupItem_) return;
  const CallResult reply = engineCall(QStringLiteral("tray_keys"));
  const StatusMenuTitles titles = statusMenuTitles(reply ? *reply : QJsonValue());
  lookupItem_->setText(titles.lookup);
  searchItem_->setText(titles.search);
  enableItem_->setText(titles.enable);
}

void Application::setEnabled(bool enabled, bool toast) {
  enabled_ = enabled;
  if (enableItem_) enableItem_->setChecked(enabled);
  if (statusItem_) statusItem_->setToolTip(statusToolTip(appVersion(), enabled));
  (void)engineCall(QStringLiteral("set_enabled"), QJsonObject{{QStringLiteral("enabled"), enabled}});
  if (!enabled) run(eventTargets().hidePopup);
  if (toast) showToast(enabled ? QStringLiteral("取詞已恢復") : QStringLiteral("取詞已暫停"));
}

void Application::postNotification(const QString& title, const QString& body) { run(env_.notify, title, body); }

void Application::reportFrontmost(const QString& name) { run(env_.setFrontmost, name.toUtf8()); }

void Application::setTrayToolTip(const std::optional<QString>& text) {
  if (!statusItem_) return;
  statusItem_->setToolTip(text.value_or(QString()));
}

QIcon Application::statusImage() {
  const std::filesystem::path folder = common::resources_dir() / "tray";
  for (const char* name : {"tray-32.png", "tray-40.png", "tray-24.png"}) {
    const QString path = QString::fromStdString((folder / name).string());
    QImageReader reader(path);
    const QImage image = reader.read();
    if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
  }
  return QIcon::fromTheme(QStringLiteral("accessories-dictionary"));
}

}  // namespace kivomar
