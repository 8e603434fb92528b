// The application: a background program with an icon in the desktop's system tray and no window at
// start.
//
// `launchModeFor` picks what the program does from its arguments: the snapshot mode, the call mode,
// or the application. `Application::launch` then starts the engine and builds what the user sees:
//   * the tray icon with its menu (the lookup key, "啟用", the search popup, the settings, the usage
//     guide, the setup wizard, quit), whose key hints `refreshStatusMenu` writes from "tray_keys";
//   * the application's commands on their keys in every window (MainMenu.h);
//   * the two global hot keys from the settings; the pause key switches lookups with a toast;
//   * the setup wizard on a first run, else the usage guide 0.9 seconds after launch; when the
//     engine could not use settings.json, neither, but a notice that says so with the file's path
//     (SettingsNotice.h), once;
//   * the frontmost application, told to the engine now and at every activation;
//   * desktop notices for the engine's "notify" events and the tray tool tip for "tooltip".
// A start that fails shows an alert and ends the program; a second copy ends at once, silently.
//
// The system (the engine's start, the alert, ending the process, the frontmost watcher, notices)
// and what the windows give (the popup's warm-up, which window has a search field) come in a
// `LaunchEnvironment` (filled by the program entry and Windows.h); the menu entries open the windows through `appServices()` and hide
// the popup through `eventTargets().hidePopup`. Tests fill all of them with recorders.
//
// Main thread only; one `Application` per process.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/Frontmost.h"
#include "app/MainMenu.h"
#include "app/SettingsNotice.h"
#include "toolkit/Timers.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kivomar {

// What the program was asked to do. The arguments include the program's path; the modes get the
// arguments after their flag. "--snapshot" anywhere wins over "--call" anywhere.
struct LaunchMode {
  enum Kind { Application, Snapshot, Call };
  Kind kind = Application;
  QStringList rest;
};
LaunchMode launchModeFor(const QStringList& arguments);

// Names the application for the desktop: its name "kivomar" (the user defaults' file, the window
// class), its desktop file and its icon. It sets no display name: Qt appends one to every window
// title ("Kivomar 設定 — Kivomar"), and each window's title is whole as it stands.
void setApplicationIdentity();

// The texts of the alert after a failed start.
inline constexpr const char* kStartFailedTitle = "Kivomar 無法啟動";
inline constexpr const char* kStartFailedDetail = "請查看系統日誌(journalctl)的記錄。";

// The three tray-menu titles that carry keys, from the "tray_keys" reply: the lookup key's line
// ("查字：輕按 Shift"), and the search and pause items, each followed by a tab and the short label
// of its hot key when it has one (the menu shows the part after the tab in its shortcut column).
struct StatusMenuTitles {
  QString lookup;
  QString search;
  QString enable;
};
StatusMenuTitles statusMenuTitles(const QJsonValue& trayKeys);

// The tray icon's tool tip: "Kivomar v1.0.103 — 英文日文即時辭典", or "… — 取詞已暫停" while paused.
QString statusToolTip(const QString& version, bool enabled);

struct LaunchEnvironment {
  // Starts the engine (kv_start_application with the front end's event callback); its result code.
  std::function<int32_t()> startEngine;
  // Tells the engine the frontmost application (kv_set_frontmost).
  std::function<void(const QByteArray& name)> setFrontmost;
  // Tell the engine that the popup was hidden and where it is (kv_popup_hidden,
  // kv_set_popup_frame); the popup calls them.
  std::function<void()> popupHidden;
  std::function<void(double x, double y, double width, double height)> setPopupFrame;
  // Shows a modal alert with a message and an informative text.
  std::function<void(const QString& message, const QString& informative)> alert;
  // Ends the process with a status (worker threads are never joined).
  std::function<void(int status)> terminate;
  // Switches the desktop's accessibility on, so that other applications show their text to the
  // capture helper (AT-SPI has no trust prompt to show).
  std::function<void()> switchAccessibilityOn;
  // The watcher of the frontmost application; none: nothing is reported.
  std::function<std::unique_ptr<FrontmostWatcher>()> makeFrontmostWatcher;
  // Posts a desktop notice.
  std::function<void(const QString& title, const QString& body)> notify;
  // Whether the desktop has a system tray now.
  std::function<bool()> trayAvailable;
  // Queued after launch: the popup's off-screen warm-up, then the speech voices' loading.
  std::function<void()> warmUpPopup;
  std::function<void()> warmUpSpeech;
  // The controller of a window that has a search field (for the find command).
  std::function<Searchable*(QWidget* window)> searchableFor;
};

class Application : public QObject {
  Q_OBJECT

 public:
  explicit Application(LaunchEnvironment env, QObject* parent = nullptr);
  ~Application() override;

  // The application object of the process (null before one exists).
  static Application* instance();

  // Runs the launch: accessibility, the event forwarder, the engine's start, the commands, the tray
  // icon and its menu, the queued warm-ups, the hot keys, the wizard or the usage guide, the
  // frontmost application. Returns false when the start failed or another copy runs; the process
  // has then been told to end.
  bool launch();

  // Menu actions.
  void toggleEnabled();  // without a toast
  void openSearch();
  void openSettings();
  void openWelcome();
  void openWizard();
  void quit();
  void menuWillOpen();  // hides the popup

  // Writes the lookup key's line and the two hot-key hints from "tray_keys"; nothing before the
  // menu exists.
  void refreshStatusMenu();
  // Pauses or resumes lookups: the "啟用" check mark, the tool tip, the engine, hiding the popup
  // when paused, and a toast ("取詞已恢復" / "取詞已暫停") when asked.
  void setEnabled(bool enabled, bool toast);
  bool isEnabled() const { return enabled_; }
  // Posts a desktop notice at once.
  void postNotification(const QString& title, const QString& body);
  // Tells the engine the frontmost application's name.
  void reportFrontmost(const QString& name);
  // The tray icon's tool tip from the engine's "tooltip" event; none removes it.
  void setTrayToolTip(const std::optional<QString>& text);

  // The tray icon: "tray/tray-32.png", "tray-40.png", "tray-24.png" of the resources, the first
  // that loads; else the icon theme's dictionary icon.
  static QIcon statusImage();

  QSystemTrayIcon* statusItem() const { return statusItem_; }
  // The notice about settings.json shown at launch, while it is open.
  SettingsNoticeWindow* settingsNotice() const { return settingsNotice_; }
  QMenu* statusMenu() const { return statusMenu_.get(); }
  QAction* lookupItem() const { return lookupItem_; }
  QAction* enableItem() const { return enableItem_; }
  QAction* searchItem() const { return searchItem_; }
  MainMenu* mainMenu() const { return mainMenu_; }

 private:
  void buildStatusItem();
  void showFirstWindows(const QJsonObject& settings, const std::optional<SettingsNoticeText>& notice);
  QString appVersion() const;

  LaunchEnvironment env_;
  bool enabled_ = true;
  QSystemTrayIcon* statusItem_ = nullptr;
  std::unique_ptr<QMenu> statusMenu_;
  QAction* enableItem_ = nullptr;
  QAction* lookupItem_ = nullptr;
  QAction* searchItem_ = nullptr;
  MainMenu* mainMenu_ = nullptr;
  std::unique_ptr<FrontmostWatcher> frontmost_;
  OneShotTimer welcomeTimer_;
  QPointer<SettingsNoticeWindow> settingsNotice_;
};

}  // namespace kivomar
