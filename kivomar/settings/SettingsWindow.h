// The settings window ("Kivomar 設定"): a navigation column on the left, one settings page at a time
// in a scrolling area, and a footer with the button 儲存設定 and a status line. Its pages, in the
// order of the navigation column: account and sync, lookup method, appearance, history,
// dictionaries, AI connection, system and updates, about and data sources. Above them stands the
// welcome section while the user has not chosen a colour theme.
//
// `SettingsWindowController` owns the window, every control of every page and the settings
// object the window edits. `show` reads the settings from the engine into the controls and brings
// the window forward; `save` writes the controls back through the services' `saveSettings` (hot keys
// first, then "set_settings") and recolours the other windows. Nothing reaches the engine before
// the user saves, except the theme chosen on the welcome section, the dictionary actions, the
// account actions and the undo of AI changes, which act at once.
//
// One controller per process (`shared`), created on first use, also by an engine event before the
// window was ever shown; closing the window only hides it. The page methods live in one file per
// page (LookupPage.cpp, LooksPages.cpp, AiPage.cpp, DictionariesPage.cpp, SystemPage.cpp,
// AboutPage.cpp); the account section is `CloudSection`. Main thread only. Closures handed to
// timers and asynchronous calls hold the controller weakly.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "settings/SettingsRules.h"
#include "settings/ZoomMetrics.h"
#include "toolkit/Theme.h"

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace kivomar {
class KeyRecorder;
class MenuPill;
class PillButton;
class Segments;
class ThemedView;
class WindowPlacement;
class WindowZoom;
}  // namespace kivomar

namespace kivomar::settings {

class CloudSection;
class CodeBox;
class NavButton;

// The top-level window: closing hides it, becoming the active window is reported.
class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsWindow(QWidget* parent = nullptr);
  std::function<void()> onBecameKey;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Return that no field took saves (the footer button's key equivalent).
  void keyPressEvent(QKeyEvent* event) override;

 public:
  std::function<void()> onReturn;
};

// How a label's text is coloured.
enum class Tone { Normal, Secondary, Error };

class SettingsWindowController : public QObject {
  Q_OBJECT
 public:
  SettingsWindowController();
  ~SettingsWindowController() override;

  // The one controller of the application, made on first use (without showing the window).
  static SettingsWindowController& shared();
  // The controller when it has been made, else null (asking makes nothing).
  static SettingsWindowController* sharedIfMade();

  SettingsWindow* window() const { return window_; }

  // ---- window and navigation
  // Fills every control from "get_settings" and brings the window to the front.
  void show();
  // Writes every control into the settings and stores them; on failure the footer shows why and
  // the failure's message is returned.
  std::optional<QString> save();
  // The settings were stored elsewhere (the usage guide, the setup wizard): the controls the user
  // has not changed take the stored values, and the window the stored theme (or the one its theme
  // pop-up still previews).
  void followStoredSettings();
  void selectSettingsPage(int index);
  void highlightNav(int index);
  // Scrolls the navigation column (where the window is too short for all its items) to show the
  // selected page's item.
  void revealSelectedNav();
  // Colours this window in `theme` (the stored one, or the one the theme pop-up previews); the rest
  // of the application keeps the stored theme.
  void applyAppearance(const Theme& theme);
  // Shows `text` in `label` and clears it 4 seconds later if it still shows exactly `text`.
  void flashStatus(QLabel* label, const QString& text);
  // The titles of the cards in navigation order, and the index of a title (-1 when none).
  QStringList pageTitles() const;
  int pageIndex(const QString& title) const;
  int selected() const { return selected_; }
  const Theme& shownTheme() const { return shownTheme_; }
  const QList<NavButton*>& navButtons() const { return navButtons_; }
  QWidget* card(int index) const;
  QScrollArea* scrollArea() const { return scroll_; }
  QScrollArea* navScrollArea() const { return navScroll_; }

  // ---- building blocks of the pages
  QWidget* addCard(const QString& title, const QString& subtitle, const QList<QWidget*>& views);
  QWidget* settingRow(const QString& title, const QString& help, QWidget* control = nullptr,
                      const QList<QWidget*>& extras = {});
  QWidget* checkboxRow(QCheckBox* checkbox, const QString& title, const QString& help);
  // The check box over its help, which stands indented under the box's text: every page's help
  // of a check box has this one indent.
  QWidget* boxWithHelp(QCheckBox* checkbox, const QString& help);
  QLabel* helpLabel(const QString& text);
  // A label in the system font, coloured by `tone`; wrapping ones wrap at `wrapWidth` points.
  QLabel* makeLabel(const QString& text, qreal size = 13, QFont::Weight weight = QFont::Normal,
                    Tone tone = Tone::Normal, qreal wrapWidth = 0);
  void setTone(QLabel* label, Tone tone);
  // A status or error line (toolkit/MessageLine.h) in the system font, coloured by `tone`: it wraps
  // its whole text inside the width it gets, asking for at most `preferredWidth` points (0: its
  // text's width), and takes no room while empty.
  QLabel* makeMessageLine(qreal size = 13, Tone tone = Tone::Normal, qreal preferredWidth = 0);
  // A themed push button that runs `handler` when clicked.
  PillButton* makeButton(const QString& title, std::function<void()> handler = {},
                         const std::optional<QString>& tooltip = std::nullopt);
  QCheckBox* makeCheckbox(const QString& title = {});
  // A text field `width` points wide where there is room (0: its own width), narrower where there is
  // not; a text longer than the field is whole in its tool tip. With `onReturn`, Return in the field
  // runs it instead of saving the window.
  QLineEdit* makeField(const QString& placeholder, qreal width = 0, std::function<void()> onReturn = {});
  // Views left to right, `spacing` points apart and leading-aligned, that wrap onto more lines where
  // the column is too narrow for them (a row of rows wraps its inner rows last); the row takes the
  // column's width. A field made with a width narrows down to its least width before it goes onto a
  // line of its own.
  QWidget* hstack(const QList<QWidget*>& views, qreal spacing = 8);
  QWidget* vstack(const QList<QWidget*>& views, qreal spacing = 8);
  ZoomMetrics& metrics() { return metrics_; }
  WindowZoom* zoom() const { return zoom_; }

  // ---- lookup method page
  void resetTrigger();
  void clearHotkey();
  void clearToggleHotkey();
  void showRecorderError(QLabel* label, const std::optional<QString>& text);

  // ---- welcome section, appearance and history pages
  void pickTheme(int index);
  void themePreview();
  void openHistory();

  // ---- AI connection page
  void mcpSwitchesChanged();
  void mcpTabChanged();
  void mcpCopyTapped();
  void mcpUndoTapped();
  void refreshMcpChanges();
  void refreshMcpSnippet();

  // ---- dictionaries page
  void reloadDictionaryList();
  void toggleDict(QCheckBox* checkbox);
  void moveDict(int tag);
  void deleteDict(qint64 id);
  void importDictionary();
  void showImportProgress(const QJsonObject& payload);
  void dictionariesChanged();

  // ---- system and updates page
  void checkUpdate();
  void installUpdate();
  void showUpdateAvailable(const QString& version);
  void openWizard();

  // ---- about page
  void openNotice(const QString& name);

  // ---- the controls of the pages (for the page files and the tests)
  CloudSection* cloud = nullptr;
  KeyRecorder* trigger = nullptr;
  PillButton* triggerReset = nullptr;
  QLabel* triggerError = nullptr;
  KeyRecorder* hotkey = nullptr;
  PillButton* hotkeyClear = nullptr;
  QLabel* hotkeyError = nullptr;
  KeyRecorder* toggleHotkey = nullptr;
  PillButton* toggleHotkeyClear = nullptr;
  QLabel* toggleHotkeyError = nullptr;
  QCheckBox* popupWindowed = nullptr;
  QCheckBox* showWelcome = nullptr;
  QCheckBox* tapToggle = nullptr;
  QCheckBox* holdScan = nullptr;
  QCheckBox* englishLookup = nullptr;
  QPlainTextEdit* excluded = nullptr;
  MenuPill* theme = nullptr;
  QLineEdit* popupWidth = nullptr;
  QLineEdit* popupHeight = nullptr;
  QCheckBox* recordHistory = nullptr;
  QCheckBox* autostart = nullptr;
  QCheckBox* autoUpdate = nullptr;
  QLineEdit* updateURL = nullptr;
  QLabel* updateStatus = nullptr;
  PillButton* checkUpdateButton = nullptr;
  PillButton* installUpdateButton = nullptr;
  PillButton* wizardButton = nullptr;
  QCheckBox* mcpRead = nullptr;
  QCheckBox* mcpWrite = nullptr;
  Segments* mcpTabs = nullptr;
  QLabel* mcpHow = nullptr;
  CodeBox* mcpCode = nullptr;
  PillButton* mcpCopy = nullptr;
  QLabel* mcpChanges = nullptr;
  PillButton* mcpUndo = nullptr;
  QJsonObject mcpInfo;
  QWidget* welcome = nullptr;
  QList<QAbstractButton*> swatches;
  QLabel* welcomeStatus = nullptr;
  PillButton* importButton = nullptr;
  QLabel* importStatus = nullptr;
  QWidget* dictList = nullptr;
  QLabel* saveStatus = nullptr;
  PillButton* saveButton = nullptr;
  QLabel* versionLabel = nullptr;
  QJsonObject settings;
  QList<QJsonObject> dictCache;

  // One row of the dictionary list (a row of `dictList`'s grid).
  struct DictRow {
    QCheckBox* enable = nullptr;
    QLabel* title = nullptr;
    QLabel* detail = nullptr;
    PillButton* up = nullptr;
    PillButton* down = nullptr;
    PillButton* remove = nullptr;
  };
  QList<DictRow> dictRows;

  // The credit entries and licence buttons of the about page.
  QList<QLabel*> creditLabels;
  PillButton* licenseButton = nullptr;
  PillButton* openSourceButton = nullptr;

 private:
  void buildWindow();
  void buildPages();
  void sortCards();
  void buildNavigation();
  // The pages, in the order they are built.
  void buildWelcome();
  void buildCloudPage();
  void buildLookupPage();
  void buildAppearancePage();
  void buildHistoryPage();
  void buildDictionariesPage();
  void buildAiPage();
  void buildSystemPage();
  void buildAboutPage();
  // The settings after the store (theme of the window, other windows recoloured).
  void afterSave(const QJsonObject& stored);
  SettingsForm currentForm() const;
  void applyForm(const SettingsForm& form);
  void recolor(QLabel* label);

  SettingsWindow* window_ = nullptr;
  ThemedView* root_ = nullptr;
  ThemedView* nav_ = nullptr;
  QScrollArea* navScroll_ = nullptr;
  QVBoxLayout* navStack_ = nullptr;
  ThemedView* footer_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* doc_ = nullptr;
  QVBoxLayout* stack_ = nullptr;
  QList<std::pair<QString, ThemedView*>> cards_;
  QList<NavButton*> navButtons_;
  WindowZoom* zoom_ = nullptr;
  WindowPlacement* placement_ = nullptr;
  ZoomMetrics metrics_;
  Theme shownTheme_ = themeNamed(QStringLiteral("ocean"));
  int selected_ = 0;
  bool undoArmed_ = false;
  bool undoRunning_ = false;  // "mcp_undo" asked, its answer not yet in
};

// Points the engine events that concern the settings window at the shared controller (made on
// first use, without showing the window): "import-progress", "dictionaries-changed",
// "update-available" and "cloud-changed". The application's launch calls it once, before the
// engine starts.
void installSettingsEventTargets();

}  // namespace kivomar::settings
