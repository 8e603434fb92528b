// The usage guide: a small window that tells the user in one screen how to use Kivomar. The icon,
// the name and the running version; one card per way of using it (look a word up with the trigger
// key, scan while holding it, open the search box, pause lookups, explore related words, find the
// tray icon), each showing the user's current keys; and a footer with the box "下次啟動不再顯示"
// and the buttons "設定" and "開始使用".
//
// The keys can be changed in the guide: the cards of the trigger and of the two global hot keys
// hold key recorders; a new key is stored at once (through `saveSettings`) and the guide is built
// again with it. Every show and reload builds the whole content from "welcome_info", so the guide
// always shows the stored keys. Closing the window in any way stores the box through
// "close_welcome".
//
// One shared controller, made on first use and kept for the process; closing only hides the
// window. Main thread only.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "onboarding/OnboardingRules.h"
#include "services/KeyRecorder.h"
#include "toolkit/ThemedView.h"
#include "toolkit/Theme.h"

class QCheckBox;
class QScrollArea;

namespace kivomar {
class WindowPlacement;
}  // namespace kivomar

namespace kivomar::onboarding {

class ControllerWindow;

// Said in the footer when a new key cannot be stored because the settings cannot be read.
inline constexpr char16_t kGuideSettingsUnreadable[] = u"讀不到目前的設定,新的按鍵沒有儲存,設定檔保持原樣。";

// The guide's content: its theme, and the keys it is offered first (Escape, Return and keypad
// Enter close the guide).
class WelcomeView : public ThemedView {
  Q_OBJECT
 public:
  explicit WelcomeView(QWidget* parent = nullptr);
  Theme theme;
};

class WelcomeWindowController : public QObject {
  Q_OBJECT
 public:
  explicit WelcomeWindowController(QObject* parent = nullptr);
  ~WelcomeWindowController() override;

  // The process's guide, made on first use.
  static WelcomeWindowController& shared();
  // The guide when it has been made, else null (asking makes nothing).
  static WelcomeWindowController* sharedIfMade();
  // The settings were stored elsewhere: an open guide is built again with the stored keys and
  // theme.
  void followStoredSettings();

  // Reads "welcome_info", builds the guide and brings it to the front.
  void show();
  // Reads "welcome_info" again and builds the guide with `message` in the footer.
  void reload(const std::optional<QString>& message);
  // "開始使用": closes the window. "設定": closes it and opens the settings window.
  void start();
  void settings();
  // What closing the window does: stores the box through "close_welcome".
  void windowWillClose();

  // The height the screen leaves the guide inside its decorations; the guide is never taller (its
  // page scrolls instead).
  std::function<int()> screenHeight;

  QWidget* window() const;
  WelcomeView* content() const { return content_; }
  QCheckBox* again() const { return again_; }
  // What the last build showed.
  const GuideInfo& info() const { return info_; }
  int cardCount() const { return cardCount_; }
  KeyRecorder* triggerRecorder() const { return triggerRecorder_; }
  KeyRecorder* searchRecorder() const { return searchRecorder_; }
  KeyRecorder* pauseRecorder() const { return pauseRecorder_; }
  QLabel* messageLabel() const { return message_; }
  QWidget* page() const { return page_; }
  // The footer under the page (the box, the message and the two buttons).
  ThemedView* footer() const { return footerHost_; }

 private:
  GuideInfo fetchInfo() const;
  void buildWelcomeContent(const GuideInfo& info, const Theme& theme, const std::optional<QString>& message);
  QWidget* makeGuideRow(QWidget* left, const QString& title, QWidget* text, const Theme& theme);
  KeyRecorder* makeRecorder(bool hotkey, const QString& value, const QString& settingsKey);
  // Stores `value` under `settingsKey` over the current settings; the message to show, none on
  // success.
  std::optional<QString> saveGuideKey(const QString& settingsKey, const QString& value);

  ControllerWindow* window_ = nullptr;
  WindowPlacement* placement_ = nullptr;
  WelcomeView* content_ = nullptr;
  QScrollArea* pageScroll_ = nullptr;
  ThemedView* footerHost_ = nullptr;
  QCheckBox* again_ = nullptr;
  QPointer<QWidget> page_;
  GuideInfo info_;
  int cardCount_ = 0;
  QPointer<KeyRecorder> triggerRecorder_;
  QPointer<KeyRecorder> searchRecorder_;
  QPointer<KeyRecorder> pauseRecorder_;
  QPointer<QLabel> message_;
};

}  // namespace kivomar::onboarding
