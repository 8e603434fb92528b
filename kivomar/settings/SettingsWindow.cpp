#include "settings/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "bridge/EngineCall.h"
#include "bridge/EventDispatcher.h"
#include "common/ai_settings_labels.h"
#include "settings/CloudSection.h"
#include "settings/LinkButton.h"
#include "settings/NavButton.h"
#include "settings/SettingsLabel.h"
#include "settings/SettingsSeams.h"
#include "services/Hotkey.h"
#include "services/KeyRecorder.h"
#include "toolkit/AppServices.h"
#include "toolkit/ControlRules.h"
#include "toolkit/FlowRow.h"
#include "toolkit/Fonts.h"
#include "toolkit/MessageLine.h"
#include "toolkit/ThemePalette.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/Timers.h"
#include "toolkit/UserDefaults.h"
#include "toolkit/WindowPlacement.h"
#include "toolkit/WindowZoom.h"

namespace kivomar::settings {
namespace {

constexpr int kStatusMs = 4000;
// The smallest window at zoom 100 %.
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 460;
const char kFillProperty[] = "kvFill";
const char kReturnActionProperty[] = "kvReturnAction";
const char kToneProperty[] = "kvTone";
const char kFieldWidthProperty[] = "kvFieldWidth";
// The least width of a text field that would otherwise be wider, at zoom 1.
constexpr qreal kLeastField = 160;

// Adds `view` to a vertical stack: compact views (rows of controls, buttons, fields, one-line
// labels) keep their own width at the leading edge; wrapping texts and columns take the width.
void addLeading(QBoxLayout* layout, QWidget* view) {
  if (view->property(kFillProperty).toBool()) {
    layout->addWidget(view);
  } else {
    layout->addWidget(view, 0, Qt::AlignLeft);
  }
}

void markFill(QWidget* view) { view->setProperty(kFillProperty, true); }

QString textOf(const CallResult& result) { return result && result->isString() ? result->toString() : QString(); }

}  // namespace

// ---- the window

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

void SettingsWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

void SettingsWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && onBecameKey) onBecameKey();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // A field with an action of its own (the account section's e-mail and code) keeps its Return.
  QWidget* focus = focusWidget();
  const bool fieldAction = focus && focus->property(kReturnActionProperty).toBool();
  if (isReturn && event->modifiers() == Qt::NoModifier && !fieldAction && onReturn) {
    onReturn();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- the controller

SettingsWindowController::SettingsWindowController() {
  buildWindow();
  buildPages();
  sortCards();
  buildNavigation();

  const CallResult stored = engineCall(QStringLiteral("get_settings"));
  QString themeName = QStringLiteral("ocean");
  if (stored && stored->isObject()) themeName = storedThemeName(stored->toObject());
  applyApplicationTheme(themeNamed(themeName));
  applyAppearance(themeNamed(themeName));
  const QString tab = userDefaults().value(QStringLiteral("settings.tab"), QStringLiteral("帳號與同步")).toString();
  selectSettingsPage(std::max(0, pageIndex(tab)));

  zoom_ = new WindowZoom(window_, QStringLiteral("settings"), this);
  zoom_->setOnZoom([this](double zoom) {
    metrics_.apply(zoom);
    // The window grows and shrinks with its zoom, as far as its screen allows (a size the user gave
    // it is kept in points, so zooming back gives it back), and is never narrower than 760 points
    // of the zoom: the pages keep the room they have in the smallest window at 100 %.
    placement_->sizeForZoom(zoom, QSize(metrics_.px(kMinimumWidth), kMinimumHeight));
  });
  // The badge stands above the footer, clear of 儲存設定.
  zoom_->setBadgeArea([this] { return QRect(0, 0, window_->width(), window_->height() - footer_->height()); });
}

SettingsWindowController::~SettingsWindowController() { delete window_; }

namespace {
SettingsWindowController* sharedController = nullptr;
}  // namespace

SettingsWindowController& SettingsWindowController::shared() {
  // Lives until the process ends, like the application's other window controllers.
  if (!sharedController) sharedController = new SettingsWindowController;
  return *sharedController;
}

SettingsWindowController* SettingsWindowController::sharedIfMade() { return sharedController; }

void SettingsWindowController::buildWindow() {
  window_ = new SettingsWindow;
  window_->setWindowTitle(QStringLiteral("Kivomar 設定"));
  // 860 × 680, centred the first time, then where the user left it; always inside the screen.
  placement_ = new WindowPlacement(window_, QSize(860, 680), WindowPlacement::Opening::WhereItWas);
  placement_->setLeastSize(QSize(kMinimumWidth, kMinimumHeight));
  window_->onBecameKey = [this] { refreshMcpChanges(); };
  window_->onReturn = [this] { save(); };

  auto* outer = new QVBoxLayout(window_);
  outer->setContentsMargins(0, 0, 0, 0);
  root_ = new ThemedView;
  outer->addWidget(root_);
  auto* columns = new QHBoxLayout(root_);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  nav_ = new ThemedView;
  nav_->setRadius(0);
  metrics_.fixedWidth(nav_, 172);
  // The column scrolls when the window is too short for its items (a large zoom, the least height),
  // so they never overlap.
  navScroll_ = new QScrollArea;
  navScroll_->setFrameShape(QFrame::NoFrame);
  navScroll_->setWidgetResizable(true);
  navScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  navScroll_->viewport()->setAutoFillBackground(false);
  auto* navDocument = new QWidget;
  navScroll_->setWidget(navDocument);
  navDocument->setAutoFillBackground(false);  // the column's fill shows through (set after setWidget)
  auto* navColumn = new QVBoxLayout(nav_);
  navColumn->setContentsMargins(0, 0, 0, 0);
  navColumn->addWidget(navScroll_);
  navStack_ = new QVBoxLayout(navDocument);
  metrics_.margins(navStack_, 14, 20, 12, 14);
  metrics_.spacing(navStack_, 2);
  // Whenever the column becomes too short for its items (the window opens on a small screen, a
  // zoom, a resize), the selected page's item stays in sight.
  connect(navScroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { revealSelectedNav(); });
  columns->addWidget(nav_);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  columns->addLayout(right, 1);

  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  // Rows of controls wrap (hstack), so a page narrows to the room beside the navigation column down
  // to a 1024 × 600 screen at 200 %; on a smaller screen still, a page that cannot narrow further
  // scrolls sideways rather than being cut.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->viewport()->setAutoFillBackground(false);
  doc_ = new QWidget;
  doc_->setAutoFillBackground(false);
  stack_ = new QVBoxLayout(doc_);
  metrics_.margins(stack_, 24, 20, 24, 24);
  metrics_.spacing(stack_, 16);
  stack_->addStretch(1);
  scroll_->setWidget(doc_);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { highlightNav(selected_); });
  right->addWidget(scroll_, 1);

  // The footer is 52 high, taller when the status wraps onto more lines beside the button.
  footer_ = new ThemedView;
  footer_->setRadius(0);
  metrics_.custom(footer_, [this](qreal zoom) { footer_->setMinimumHeight(static_cast<int>(std::lround(52 * zoom))); });
  auto* footerRow = new QHBoxLayout(footer_);
  metrics_.margins(footerRow, 24, 8, 24, 8);
  metrics_.spacing(footerRow, 8);
  saveStatus = makeMessageLine();
  // The AI server's refusals name this button (common/ai_settings_labels.h).
  saveButton = makeButton(QString::fromUtf8(common::ai_settings::kSave.data(), static_cast<qsizetype>(common::ai_settings::kSave.size())),
                          [this] { save(); });
  saveButton->setPrimary(true);
  footerRow->addStretch(1);
  footerRow->addWidget(saveStatus, 0, Qt::AlignVCenter);
  footerRow->addWidget(saveButton, 0, Qt::AlignVCenter);
  right->addWidget(footer_);
}

void SettingsWindowController::buildPages() {
  buildWelcome();
  buildCloudPage();
  buildLookupPage();
  buildAppearancePage();
  buildHistoryPage();
  buildDictionariesPage();
  buildAiPage();
  buildSystemPage();
  buildAboutPage();
}

void SettingsWindowController::sortCards() {
  QStringList titles;
  for (const auto& [title, card] : cards_) titles << title;
  QList<std::pair<QString, ThemedView*>> sorted;
  for (int i : sortedCardOrder(titles)) sorted << cards_[i];
  cards_ = sorted;
  // Taken out and put back in order, before the closing stretch; the welcome section stays first.
  for (const auto& [title, card] : cards_) stack_->removeWidget(card);
  for (const auto& [title, card] : cards_) stack_->insertWidget(stack_->count() - 1, card);
}

void SettingsWindowController::buildNavigation() {
  QLabel* title = makeLabel(QStringLiteral("Kivomar 設定"), 15, QFont::Bold);
  navStack_->addWidget(title);
  const CallResult version = engineCall(QStringLiteral("app_version"));
  versionLabel = makeLabel(QStringLiteral("v") + textOf(version), 11, QFont::Normal, Tone::Secondary);
  navStack_->addWidget(versionLabel);
  auto* gap = new QWidget;
  metrics_.fixedHeight(gap, 14 - 2);  // the stack's own spacing of 2 comes on top
  navStack_->addWidget(gap);
  for (int i = 0; i < cards_.size(); ++i) {
    auto* item = new NavButton(cards_[i].first);
    QPointer<SettingsWindowController> self(this);
    item->pick = [self, i] {
      if (self) self->selectSettingsPage(i);
    };
    navButtons_ << item;
    navStack_->addWidget(item);
  }
  navStack_->addStretch(1);
}

// ---- building blocks

QLabel* SettingsWindowController::makeLabel(const QString& text, qreal size, QFont::Weight weight, Tone tone,
                                            qreal wrapWidth) {
  auto* label = new SettingsLabel(text);
  label->setTextFormat(Qt::PlainText);
  metrics_.font(label, size, weight);
  if (wrapWidth > 0) {
    label->setWordWrap(true);
    metrics_.maximumWidth(label, wrapWidth);
    markFill(label);
  }
  setTone(label, tone);
  return label;
}

QLabel* SettingsWindowController::makeMessageLine(qreal size, Tone tone, qreal preferredWidth) {
  auto* line = new MessageLine;
  metrics_.font(line, size);
  if (preferredWidth > 0) {
    metrics_.custom(line, [line, preferredWidth](qreal zoom) { line->setPreferredWidth(static_cast<int>(std::lround(preferredWidth * zoom))); });
  }
  markFill(line);
  setTone(line, tone);
  return line;
}

void SettingsWindowController::setTone(QLabel* label, Tone tone) {
  label->setProperty(kToneProperty, static_cast<int>(tone));
  recolor(label);
}

void SettingsWindowController::recolor(QLabel* label) {
  const QVariant tone = label->property(kToneProperty);
  if (!tone.isValid()) return;  // not one of the window's own labels
  QColor color = shownTheme_.fg;
  if (tone.toInt() == static_cast<int>(Tone::Secondary)) color = shownTheme_.fgDim;
  if (tone.toInt() == static_cast<int>(Tone::Error)) color = errorText(shownTheme_);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

QLabel* SettingsWindowController::helpLabel(const QString& text) {
  QLabel* label = makeLabel(text, 12, QFont::Normal, Tone::Secondary, 560);
  label->setVisible(!text.isEmpty());
  return label;
}

PillButton* SettingsWindowController::makeButton(const QString& title, std::function<void()> handler,
                                                 const std::optional<QString>& tooltip) {
  PillButton* button = PillButton::make(title, tooltip, std::move(handler));
  button->setTheme(shownTheme_);
  return button;
}

QCheckBox* SettingsWindowController::makeCheckbox(const QString& title) {
  auto* box = new QCheckBox(title);
  metrics_.font(box, 13);
  return box;
}

QLineEdit* SettingsWindowController::makeField(const QString& placeholder, qreal width, std::function<void()> onReturn) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(placeholder);
  metrics_.font(field, 13);
  if (width > 0) {
    // `width` wide where the row has room, narrower where it has not (down to kLeastField points).
    field->setProperty(kFieldWidthProperty, width);
    metrics_.maximumWidth(field, width);
    metrics_.minimumWidth(field, std::min(width, kLeastField));
    markFill(field);
  }
  // A text longer than a narrowed field is whole in its tool tip.
  connect(field, &QLineEdit::textChanged, field, [field](const QString& text) { field->setToolTip(text); });
  if (onReturn) {
    field->setProperty(kReturnActionProperty, true);
    connect(field, &QLineEdit::returnPressed, this, std::move(onReturn));
  }
  return field;
}

QWidget* SettingsWindowController::hstack(const QList<QWidget*>& views, qreal spacing) {
  auto* row = new FlowRow;
  markFill(row);
  row->setSpacing(spacing);
  row->setLineSpacing(spacing);
  for (QWidget* view : views) {
    // As a layout does: a view hidden on purpose (shown later) stays hidden.
    const bool hidden = view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->isHidden();
    view->setParent(row);
    if (!hidden) view->show();
    // A field of a given width narrows to its least width before it goes onto a line of its own.
    const QVariant width = view->property(kFieldWidthProperty);
    if (width.isValid()) row->setGrow(view, width.toReal(), std::min(width.toReal(), kLeastField), width.toReal());
  }
  return row;
}

QWidget* SettingsWindowController::vstack(const QList<QWidget*>& views, qreal spacing) {
  auto* column = new QWidget;
  markFill(column);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  metrics_.spacing(layout, spacing);
  for (QWidget* view : views) addLeading(layout, view);
  return column;
}

QWidget* SettingsWindowController::settingRow(const QString& title, const QString& help, QWidget* control,
                                              const QList<QWidget*>& extras) {
  QList<QWidget*> row{makeLabel(title, 13, QFont::Medium)};
  if (control) row << control;
  QList<QWidget*> column{hstack(row, 12), helpLabel(help)};
  column << extras;
  return vstack(column, 3);
}

QWidget* SettingsWindowController::checkboxRow(QCheckBox* checkbox, const QString& title, const QString& help) {
  checkbox->setText(title);
  metrics_.font(checkbox, 13, QFont::Medium);
  return boxWithHelp(checkbox, help);
}

QWidget* SettingsWindowController::boxWithHelp(QCheckBox* checkbox, const QString& help) {
  // The help stands indented under the box's text. Where the row is wider than the help's
  // greatest width (a small zoom, a wide window), the room left over stays at the right, rather
  // than around a help the layout would otherwise centre in it.
  auto* indented = new QWidget;
  markFill(indented);
  auto* layout = new QHBoxLayout(indented);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* indent = new QWidget;
  metrics_.fixedWidth(indent, 20);
  layout->addWidget(indent);
  layout->addWidget(helpLabel(help), 1);
  layout->addStretch(0);
  return vstack({checkbox, indented}, 2);
}

QWidget* SettingsWindowController::addCard(const QString& title, const QString& subtitle,
                                           const QList<QWidget*>& views) {
  // Its fill follows the rounded border (no square corners outside it).
  auto* card = new RoundedView(12);
  card->setRadius(12);
  auto* body = new QVBoxLayout(card);
  metrics_.margins(body, 18, 16, 18, 18);
  metrics_.spacing(body, 12);
  addLeading(body, vstack({makeLabel(title, 17, QFont::Bold), helpLabel(subtitle)}, 3));
  for (QWidget* view : views) addLeading(body, view);
  stack_->insertWidget(stack_->count() - 1, card);
  cards_.push_back({title, card});
  return card;
}

// ---- navigation

QStringList SettingsWindowController::pageTitles() const {
  QStringList titles;
  for (const auto& [title, card] : cards_) titles << title;
  return titles;
}

int SettingsWindowController::pageIndex(const QString& title) const {
  for (int i = 0; i < cards_.size(); ++i) {
    if (cards_[i].first == title) return i;
  }
  return -1;
}

QWidget* SettingsWindowController::card(int index) const {
  return index >= 0 && index < cards_.size() ? cards_[index].second : nullptr;
}

void SettingsWindowController::selectSettingsPage(int index) {
  if (cards_.isEmpty()) return;
  const int i = std::clamp(index, 0, static_cast<int>(cards_.size()) - 1);
  selected_ = i;
  for (int k = 0; k < cards_.size(); ++k) cards_[k].second->setVisible(k == i);
  for (NavButton* item : navButtons_) item->setVisible(true);
  scroll_->verticalScrollBar()->setValue(0);
  highlightNav(i);
  revealSelectedNav();
  userDefaults().setValue(QStringLiteral("settings.tab"), cards_[i].first);
}

void SettingsWindowController::revealSelectedNav() {
  if (selected_ < 0 || selected_ >= navButtons_.size()) return;
  // The items take their places in the column first: a zoom or a new size lays them out anew.
  if (QLayout* layout = navScroll_->widget()->layout()) layout->activate();
  navScroll_->ensureWidgetVisible(navButtons_[selected_], 0, metrics_.px(8));
}

void SettingsWindowController::highlightNav(int index) {
  for (int i = 0; i < navButtons_.size(); ++i) navButtons_[i]->setOn(i == index, shownTheme_);
}

void SettingsWindowController::applyAppearance(const Theme& theme) {
  shownTheme_ = theme;
  // This window only: what belongs to no window (tool tips, menus, Qt's dialogs) keeps the stored
  // theme, which a preview must not change.
  window_->setPalette(themePalette(theme));
  root_->setFill(theme.bg);
  nav_->setFill(theme.bg2);
  nav_->setBorder(std::nullopt);
  footer_->setFill(theme.bg2);
  footer_->setTopBorder(theme.border);
  for (const auto& [title, card] : cards_) {
    card->setFill(theme.bg2);
    card->setBorder(theme.border);
  }
  for (PillButton* button : window_->findChildren<PillButton*>()) button->setTheme(theme);
  for (Segments* segments : window_->findChildren<Segments*>()) segments->setTheme(theme);
  for (QLabel* label : window_->findChildren<QLabel*>()) recolor(label);
  for (LinkButton* link : window_->findChildren<LinkButton*>()) link->setLinkColor(theme.accent);
  highlightNav(selected_);
}

void SettingsWindowController::flashStatus(QLabel* label, const QString& text) {
  label->setText(text);
  QPointer<QLabel> guarded(label);
  timerService().schedule(kStatusMs, [guarded, text] {
    if (guarded && guarded->text() == text) guarded->clear();
  });
}

// ---- load and save

void SettingsWindowController::applyForm(const SettingsForm& f) {
  trigger->setValue(f.triggerKey);
  hotkey->setValue(f.searchHotkey);
  toggleHotkey->setValue(f.toggleHotkey);
  trigger->refreshTitle();
  hotkey->refreshTitle();
  toggleHotkey->refreshTitle();
  triggerError->hide();
  showRecorderError(hotkeyError, Hotkey::search().errorFor(f.searchHotkey));
  showRecorderError(toggleHotkeyError, Hotkey::toggle().errorFor(f.toggleHotkey));
  popupWindowed->setChecked(f.popupWindowed);
  showWelcome->setChecked(f.showWelcome);
  tapToggle->setChecked(f.tapTogglesPopup);
  holdScan->setChecked(f.holdScan);
  englishLookup->setChecked(f.englishLookup);
  excluded->setPlainText(f.excludedText);
  theme->setIndexOfSelectedItem(f.themeIndex);
  popupWidth->setText(f.popupWidth);
  popupHeight->setText(f.popupMaxHeight);
  autostart->setChecked(f.autostart);
  autoUpdate->setChecked(f.autoUpdateCheck);
  updateURL->setText(f.updateUrl);
  updateURL->setCursorPosition(0);  // a long address shows its start (its tool tip has it whole)
  recordHistory->setChecked(f.recordHistory);
  mcpRead->setChecked(f.mcpRead);
  mcpWrite->setChecked(f.mcpWrite);
  mcpWrite->setEnabled(f.mcpRead);
  welcome->setVisible(!f.themeChosen);
}

SettingsForm SettingsWindowController::currentForm() const {
  SettingsForm f;
  f.triggerKey = trigger->value();
  f.searchHotkey = hotkey->value();
  f.toggleHotkey = toggleHotkey->value();
  f.popupWindowed = popupWindowed->isChecked();
  f.showWelcome = showWelcome->isChecked();
  f.tapTogglesPopup = tapToggle->isChecked();
  f.holdScan = holdScan->isChecked();
  f.englishLookup = englishLookup->isChecked();
  f.excludedText = excluded->toPlainText();
  f.themeIndex = theme->indexOfSelectedItem();
  f.popupWidth = popupWidth->text();
  f.popupMaxHeight = popupHeight->text();
  f.autostart = autostart->isChecked();
  f.autoUpdateCheck = autoUpdate->isChecked();
  f.updateUrl = updateURL->text();
  f.recordHistory = recordHistory->isChecked();
  f.mcpRead = mcpRead->isChecked();
  f.mcpWrite = mcpWrite->isChecked();
  return f;
}

void SettingsWindowController::show() {
  const CallResult stored = engineCall(QStringLiteral("get_settings"));
  settings = stored && stored->isObject() ? stored->toObject() : QJsonObject();
  const SettingsForm form = formFromSettings(settings);
  applyForm(form);
  // A theme previewed and not saved is gone: the window shows the theme its pop-up selects.
  applyAppearance(themeNamed(settingsThemes()[form.themeIndex].name));
  refreshMcpChanges();
  reloadDictionaryList();
  cloud->refresh();
  const CallResult pending = engineCall(QStringLiteral("pending_update"));
  if (pending && pending->isString()) showUpdateAvailable(pending->toString());

  window_->show();
  window_->raise();
  window_->activateWindow();
  highlightNav(selected_);
}

std::optional<QString> SettingsWindowController::save() {
  const QJsonObject outgoing = settingsFromForm(settings, currentForm());
  const auto stored = saveSettings(outgoing);
  if (!stored) {
    const QString message = failureText(stored.error());
    flashStatus(saveStatus, QStringLiteral("儲存失敗: ") + message);
    return message;
  }
  afterSave(*stored);
  return std::nullopt;
}

void SettingsWindowController::afterSave(const QJsonObject& stored) {
  settings = stored;
  // The controls show what was stored: the engine keeps the popup's size within its limits and the
  // trigger in its canonical form. The welcome section keeps its place until the window is shown
  // again.
  SettingsForm shown = formFromSettings(stored);
  shown.themeChosen = !welcome->isVisible();
  applyForm(shown);
  flashStatus(saveStatus, QStringLiteral("已儲存 ✓"));
  applyApplicationTheme(themeNamed(storedThemeName(stored)));
  applyAppearance(themeNamed(storedThemeName(stored)));
  const AppServices& hooks = appServices();
  runService(hooks.applyPopupSettings);
  runService(hooks.applyHistoryTheme);
  runService(hooks.applyIdeaTheme);
  runService(hooks.applyOnboardingTheme);
}

void SettingsWindowController::followStoredSettings() {
  const CallResult stored = engineCall(QStringLiteral("get_settings"));
  if (!stored || !stored->isObject()) return;
  const SettingsForm shown = followStoredForm(formFromSettings(settings), formFromSettings(stored->toObject()), currentForm());
  settings = stored->toObject();
  applyForm(shown);
  applyApplicationTheme(themeNamed(storedThemeName(settings)));
  const int index = shown.themeIndex >= 0 ? shown.themeIndex : 0;
  applyAppearance(themeNamed(settingsThemes()[index].name));
}

void installSettingsEventTargets() {
  EventTargets& targets = eventTargets();
  targets.showImportProgress = [](const QJsonObject& payload) { SettingsWindowController::shared().showImportProgress(payload); };
  targets.dictionariesChanged = [] { SettingsWindowController::shared().dictionariesChanged(); };
  targets.showUpdateAvailable = [](const QString& version) { SettingsWindowController::shared().showUpdateAvailable(version); };
  targets.renderCloud = [](const QJsonObject& payload) { SettingsWindowController::shared().cloud->render(payload); };
}

}  // namespace kivomar::settings
