// The setup wizard "打造你的 Kivomar": six choices (colour theme, trigger key, search-box hot key,
// languages, popup size, everyday habits) in one window. The left half is a column of six step
// cards, the current one open; the right half a live preview of the popup in the chosen theme and
// size; a header shows the title and a row of step dots, a footer the status text and the buttons
// "上一步" and "下一步".
//
// Every choice is stored the moment it is made, through `saveSettings` like the settings window,
// so closing the window at any step keeps what was chosen. After the first stored choice, and at
// the latest when the window closes, "themeChosen" is true, so later launches show the usage guide
// instead of the wizard; closing shows the guide unless it is turned off.
//
// One shared controller, made on first use and kept for the process; closing only hides the
// window, and every `show` starts again at step 0 from freshly read settings. When the settings
// cannot be read, the wizard shows the defaults but stores nothing over the settings file: it says
// so instead. Main thread only; every engine call is synchronous.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "toolkit/Theme.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kivomar {
class KeyRecorder;
class PillButton;
class ThemedView;
class WindowPlacement;
}  // namespace kivomar

namespace kivomar::onboarding {

class CardView;
class ChoiceTile;
class ControllerWindow;
class PreviewView;
class RichLabel;
class Toggle;

// The text shown when the settings cannot be read, in place of storing a choice.
inline constexpr char16_t kSettingsUnreadable[] = u"讀不到目前的設定,這裡的選擇不會儲存,設定檔保持原樣。";
// The user default behind "突發奇想點字就發音".
inline constexpr char kAutoSpeakDefault[] = "kivomar.idea.autoSpeak";

class WizardWindowController : public QObject {
  Q_OBJECT
 public:
  // One step: its name, the current choice as a short text for its header, and what fills its
  // body when it is open.
  struct Card {
    QString title;
    std::function<QString()> now;
    std::function<void(QVBoxLayout* body)> build;
  };

  explicit WizardWindowController(QObject* parent = nullptr);
  ~WizardWindowController() override;

  // The process's wizard, made on first use.
  static WizardWindowController& shared();
  // The controller when it has been made, else null (asking makes nothing).
  static WizardWindowController* sharedIfMade();
  // The settings were stored elsewhere (the settings window): an open wizard shows them.
  void followStoredSettings();

  // Reads the settings, opens step 0 and brings the window to the front.
  void show();
  // Redraws the whole window from the settings and the open step.
  void renderStep();
  // Stores `changes` (with "themeChosen" true) over the wizard's settings; on success re-themes the
  // other windows and shows "已套用 ✓", on failure redraws the previous choice and shows the error.
  void applyWizardChoice(const QJsonObject& changes);
  // Shows `text` in the open step's error line, when it has one, and empties the status text.
  void showWizardError(const QString& text);
  void back();
  void next();
  // What closing the window does: "themeChosen" stored, then the usage guide unless turned off.
  void finishWizard();

  // Opens step `index` (brought into range) and redraws; what a click on a card's header does.
  void openStep(int index);

  // How the usage guide is shown after the wizard closed; the shared guide's `show` by default.
  std::function<void()> showGuide;

  QWidget* window() const;
  int step() const { return step_; }
  const QJsonObject& settings() const { return settings_; }
  const QList<Card>& cards() const { return cards_; }
  Theme theme() const;

  ThemedView* root() const { return root_; }
  ThemedView* header() const { return header_; }
  ThemedView* footer() const { return footer_; }
  RichLabel* titleLabel() const { return titleLabel_; }
  QLabel* subtitle() const { return subtitle_; }
  QWidget* dots() const { return dots_; }
  QScrollArea* cardScroll() const { return cardScroll_; }
  QVBoxLayout* cardStack() const { return cardStack_; }
  PreviewView* preview() const { return preview_; }
  QLabel* status() const { return status_; }
  PillButton* backButton() const { return backButton_; }
  PillButton* nextButton() const { return nextButton_; }
  KeyRecorder* triggerRecorder() const { return triggerRecorder_; }
  KeyRecorder* hotkeyRecorder() const { return hotkeyRecorder_; }
  QLabel* errorLabel() const { return errorLabel_; }
  // The step cards shown now, in order.
  const QList<CardView*>& cardViews() const { return cardViews_; }

 protected:
  // A resized card column scrolls the open step back into view.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWizardCards();
  // Scrolls the card column so the open step shows whole (its head first when it is taller).
  void bringOpenStepIntoView();
  void buildSteps();

  // The building blocks of a step's body.
  void addHelpText(QVBoxLayout* body, const QString& text);
  void addTileGrid(QVBoxLayout* body, const QList<ChoiceTile*>& tiles, int columns);
  void addCustomRow(QVBoxLayout* body, QWidget* control);
  void addErrorLine(QVBoxLayout* body);
  ChoiceTile* makeTile(const QString& title, const QString& note, bool on, std::optional<Theme> swatch,
                       const QJsonObject& changes);
  Toggle* makeToggle(const QString& title, const QString& note, bool on, std::function<void(bool)> changed);
  // Stores a choice from a toggle: {key: state}.
  std::function<void(bool)> writes(const QString& key);

  void renderDots(const Theme& theme);
  QWidget* cardHeader(int index, const Theme& theme, const QString& choice);
  void renderPreview(const Theme& theme);
  void setStatus(const QString& text, bool error = false);
  // Whether the wizard holds the settings it read; when not, it reads them again and says that
  // nothing can be stored when that fails too.
  bool settingsAvailable();

  QJsonObject settings_;
  bool settingsRead_ = false;
  int step_ = 0;
  QList<Card> cards_;

  ControllerWindow* window_ = nullptr;
  WindowPlacement* placement_ = nullptr;
  ThemedView* root_ = nullptr;
  ThemedView* header_ = nullptr;
  ThemedView* footer_ = nullptr;
  QLabel* icon_ = nullptr;
  RichLabel* titleLabel_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* dots_ = nullptr;
  QHBoxLayout* dotsLayout_ = nullptr;
  QScrollArea* cardScroll_ = nullptr;
  QWidget* cardDocument_ = nullptr;
  QVBoxLayout* cardStack_ = nullptr;
  PreviewView* preview_ = nullptr;
  QLabel* status_ = nullptr;
  PillButton* backButton_ = nullptr;
  PillButton* nextButton_ = nullptr;
  KeyRecorder* triggerRecorder_ = nullptr;
  KeyRecorder* hotkeyRecorder_ = nullptr;
  QPointer<QLabel> errorLabel_;
  QList<CardView*> cardViews_;
};

}  // namespace kivomar::onboarding
