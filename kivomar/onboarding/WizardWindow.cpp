/*
 * Runs the setup wizard window: a column of step cards beside a live preview, with status, back
 * and next below. The frame is built once, while renderStep makes the cards, dots and preview rows
 * anew from `settings_` and `step_` at each change. A choice passes through applyWizardChoice,
 * which makes sure the settings were read, checks a new lookup key, saves the whole record, tells
 * the other windows and redraws. An error must be shown after the redraw, because the redraw
 * replaces the open step's error line. Closing the window, by its button or by the last step, ends
 * in finishWizard.
 */
#include "onboarding/WizardWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "bridge/EngineCall.h"
#include "onboarding/OnboardingRules.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/PopupPreview.h"
#include "onboarding/RichLabel.h"
#include "onboarding/WelcomeWindow.h"
#include "onboarding/WizardControls.h"
#include "services/Hotkey.h"
#include "services/HotkeyText.h"
#include "services/KeyRecorder.h"
#include "toolkit/AppServices.h"
#include "toolkit/Contrast.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Fonts.h"
#include "toolkit/MessageLine.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/WindowPlacement.h"

namespace kivomar::onboarding {

namespace {

constexpr int kContentWidth = 900;
constexpr int kContentHeight = 640;
constexpr int kCardColumnWidth = 430;
// The column width less the left and right margins of `cardStack_`: 430 - 18 - 14 = 398. Change
// them together, as the horizontal scroll bar is off and wider cards would be cut.
constexpr int kCardWidth = 398;

const QString kApplied = QStringLiteral("已套用 ✓");

// Reads "get_settings"; none when the call fails or does not answer an object.
std::optional<QJsonObject> readSettings() {
  CallResult reply = engineCall(QStringLiteral("get_settings"));
  if (!reply || !reply->isObject()) return std::nullopt;
  return reply->toObject();
}

// Removes every item of `layout`, hiding its widgets and deleting them once control is back in the
// event loop (a tile or toggle may be the sender of the click that redraws the wizard).
void clearLayout(QLayout* layout) {
  // takeAt hands the item over to the caller and returns null once the layout is empty, which ends
  // the loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Until the deferred delete runs, the widget is still a child of its parent and would be
      // drawn among the new ones.
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    // Deletes the layout item only; a widget is not owned by its item. For a nested layout the
    // item is the layout itself, emptied just before.
    delete item;
  }
}

}  // namespace

// Builds the whole window but neither shows it nor reads the settings; show() does both.
// `showGuide` is what finishWizard calls at the end.
WizardWindowController::WizardWindowController(QObject* parent) : QObject(parent) {
  showGuide = [] { WelcomeWindowController::shared().show(); };
  buildWizardCards();
}

// The window has no parent, so nothing else deletes it. The recorders go with it, as they are
// always somewhere below `root_`.
WizardWindowController::~WizardWindowController() { delete window_; }

namespace {
WizardWindowController* sharedWizard = nullptr;
}  // namespace

// Made at first use and kept from then on. The pointer is not reset, so the object must not be
// deleted by a caller.
WizardWindowController& WizardWindowController::shared() {
  if (!sharedWizard) sharedWizard = new WizardWindowController;
  return *sharedWizard;
}

// Null until shared() has been called, so a caller can update an existing wizard without building
// one.
WizardWindowController* WizardWindowController::sharedIfMade() { return sharedWizard; }

// Takes over settings stored elsewhere while the wizard is open. A hidden wizard needs nothing,
// since show() reads again, and a failed read leaves the present copy in use. The open step and
// the status text stay as they are.
void WizardWindowController::followStoredSettings() {
  if (!window_->isVisible()) return;
  const std::optional<QJsonObject> read = readSettings();
  if (!read) return;
  settings_ = *read;
  settingsRead_ = true;
  renderStep();
}

QWidget* WizardWindowController::window() const { return window_; }

Theme WizardWindowController::theme() const {
  return themeNamed(settingText(settings_, QStringLiteral("theme"), QStringLiteral("ocean")));
}

// Builds the parts that last as long as the window. Most colours are left to renderStep, which
// sets them again from the theme at each redraw, so a new widget with theme colours has to be
// added there too.
void WizardWindowController::buildWizardCards() {
  buildSteps();
  QPointer<WizardWindowController> self(this);

  window_ = new ControllerWindow(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  window_->setWindowTitle(QStringLiteral("打造你的 Kivomar"));
  // Centred at every show, within the screen.
  placement_ = new WindowPlacement(window_, QSize(kContentWidth, kContentHeight), WindowPlacement::Opening::Centred);
  placement_->setLeastSize(QSize(760, 520));
  // next() on the last step closes the window as well, so both ways out share this handler.
  window_->onClose = [self] {
    if (self) self->finishWizard();
  };

  root_ = new ThemedView;
  auto* windowLayout = new QVBoxLayout(window_);
  windowLayout->setContentsMargins(0, 0, 0, 0);
  windowLayout->addWidget(root_);
  moveWindowByBackground(root_);

  // Header: icon, title and subtitle, the step dots.
  header_ = new ThemedView;
  icon_ = new QLabel;
  icon_->setFixedSize(40, 40);
  icon_->setPixmap(QApplication::windowIcon().pixmap(QSize(40, 40), qApp->devicePixelRatio()));
  titleLabel_ = new RichLabel;
  subtitle_ = makeLabel(QStringLiteral("依你的習慣挑選,每個選擇立刻生效;之後都能在「設定」裡再改。"), fonts::system(12.5),
                        QColor());
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(titleLabel_, 0, Qt::AlignLeft);
  titles->addWidget(subtitle_, 0, Qt::AlignLeft);
  dots_ = new QWidget;
  dotsLayout_ = new QHBoxLayout(dots_);
  dotsLayout_->setContentsMargins(0, 0, 0, 0);
  dotsLayout_->setSpacing(6);
  auto* headerRow = new QHBoxLayout(header_);
  // The window has a real title bar above: the header starts under it without a band of its own.
  headerRow->setContentsMargins(22, 12, 22, 12);
  headerRow->setSpacing(14);
  headerRow->addWidget(icon_, 0, Qt::AlignVCenter);
  headerRow->addLayout(titles);
  headerRow->addStretch(1);
  headerRow->addWidget(dots_, 0, Qt::AlignVCenter);

  // The card column, scrolling when the cards are taller than the window.
  cardDocument_ = new QWidget;
  cardStack_ = new QVBoxLayout(cardDocument_);
  cardStack_->setContentsMargins(18, 14, 14, 14);
  cardStack_->setSpacing(8);
  cardStack_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  cardScroll_ = new QScrollArea;
  cardScroll_->setFrameShape(QFrame::NoFrame);
  cardScroll_->setWidgetResizable(true);
  cardScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cardScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cardScroll_->setWidget(cardDocument_);
  cardScroll_->viewport()->setAutoFillBackground(false);
  // Sends the viewport's resize events to eventFilter, which keeps the open card in view.
  cardScroll_->viewport()->installEventFilter(this);
  // Has to come after setWidget, because QScrollArea turns the background fill of its widget on
  // there; the fill would cover the colour of `root_`.
  cardDocument_->setAutoFillBackground(false);
  cardScroll_->setFixedWidth(kCardColumnWidth);

  preview_ = new PreviewView;

  // Footer: status, back and next.
  footer_ = new ThemedView;
  // The status takes the free width beside the buttons and wraps there, the footer growing with it.
  status_ = new MessageLine;
  status_->setFont(fonts::system(12));
  backButton_ = PillButton::make(QStringLiteral("上一步"), std::nullopt, [self] {
    if (self) self->back();
  });
  nextButton_ = PillButton::make(QStringLiteral("下一步"), std::nullopt, [self] {
    if (self) self->next();
  });
  auto* footerRow = new QHBoxLayout(footer_);
  footerRow->setContentsMargins(22, 12, 22, 12);
  footerRow->setSpacing(10);
  footerRow->addWidget(status_, 1);
  footerRow->addWidget(backButton_);
  footerRow->addWidget(nextButton_);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(cardScroll_);
  middle->addWidget(preview_, 1);
  auto* rootColumn = new QVBoxLayout(root_);
  rootColumn->setContentsMargins(0, 0, 0, 0);
  rootColumn->setSpacing(0);
  rootColumn->addWidget(header_);
  rootColumn->addLayout(middle, 1);
  rootColumn->addWidget(footer_);

  // Return (and Enter) is the next button's key, unless a key recorder is taking keys.
  root_->onKey = [self](QKeyEvent* event) {
    if (!self || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)) return false;
    // Shift is not in the mask, so Shift+Return also goes on to the next step, while Ctrl, Alt and
    // Meta combinations are left alone.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    self->next();
    return true;
  };

  // The two key recorders live as long as the wizard; each redraw of their step places them anew.
  triggerRecorder_ = new KeyRecorder(root_);
  triggerRecorder_->setEmptyTitle(QStringLiteral("點這裡,再按下想用的按鍵"));
  // A result is either a refusal text or nothing, and in the second case the new key is read from
  // the recorder. After the save the redraw empties the recorder again if the key turns out to
  // have a tile of its own.
  triggerRecorder_->setOnResult([self](const std::optional<QString>& refusal) {
    if (!self) return;
    if (refusal) {
      self->showWizardError(*refusal);
    } else {
      self->applyWizardChoice(QJsonObject{{QStringLiteral("triggerKey"), self->triggerRecorder_->value()}});
    }
  });
  hotkeyRecorder_ = new KeyRecorder(root_);
  hotkeyRecorder_->setMode(KeyRecorder::Mode::Hotkey);
  hotkeyRecorder_->setEmptyTitle(QStringLiteral("點這裡,再按下想用的按鍵"));
  hotkeyRecorder_->setOnResult([self](const std::optional<QString>& refusal) {
    if (!self) return;
    if (refusal) {
      self->showWizardError(*refusal);
    } else {
      self->applyWizardChoice(QJsonObject{{QStringLiteral("searchHotkey"), self->hotkeyRecorder_->value()}});
    }
  });
  // As children of `root_` outside any layout they would show up over the window; addCustomRow
  // shows each one in its own step.
  triggerRecorder_->hide();
  hotkeyRecorder_->hide();
  triggerRecorder_->refreshTitle();
  hotkeyRecorder_->refreshTitle();
}

// Starts again at the first step with freshly read settings. When the read fails the record is
// left empty, so the controls show their defaults, and `settingsRead_` being false keeps those
// defaults from being saved.
void WizardWindowController::show() {
  const std::optional<QJsonObject> read = readSettings();
  settingsRead_ = read.has_value();
  settings_ = read.value_or(QJsonObject());
  step_ = 0;
  setStatus(settingsRead_ ? QString() : QString::fromUtf16(kSettingsUnreadable), !settingsRead_);
  renderStep();

  // A hidden window is centred as it is shown; a shown one now.
  if (window_->isVisible()) placement_->place();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void WizardWindowController::openStep(int index) {
  // Keeps the index within the cards: with six steps, 9 becomes 5 and -1 becomes 0. There must be
  // at least one card, or the upper limit would lie below the lower one.
  step_ = std::clamp(index, 0, static_cast<int>(cards_.size()) - 1);
  setStatus(QString());
  renderStep();
  bringOpenStepIntoView();
}

void WizardWindowController::bringOpenStepIntoView() {
  // No card views exist before the first renderStep, and a resize can arrive earlier than that.
  if (step_ < 0 || step_ >= cardViews_.size()) return;
  QWidget* card = cardViews_[step_];
  QScrollBar* bar = cardScroll_->verticalScrollBar();
  const int top = card->y() - cardStack_->contentsMargins().top();
  const int bottom = card->y() + card->height() + cardStack_->contentsMargins().bottom();
  const int view = cardScroll_->viewport()->height();
  // Scrolls down just far enough to show the card's end. With margins of 14, a card at y 300 and
  // 400 high spans 286 to 714; a view of 500 at scroll 0 moves to 214.
  if (bottom - bar->value() > view) bar->setValue(bottom - view);
  // Comes second so that the top wins for a card taller than the view. At 600 high, the same card
  // would first move the scroll to 414, and this brings it back to 286, with the header in sight.
  if (top < bar->value()) bar->setValue(top);
}

bool WizardWindowController::eventFilter(QObject* watched, QEvent* event) {
  // The column keeps its width, so the cards keep their places: only the view's height changed.
  // The scroll bar takes its new range after the view's resize, so the scroll waits for it.
  if (event->type() == QEvent::Resize && watched == cardScroll_->viewport()) {
    // With `this` as the context the timer is dropped if the wizard is deleted first, so the plain
    // pointer is enough here.
    QTimer::singleShot(0, this, [this] { bringOpenStepIntoView(); });
  }
  return QObject::eventFilter(watched, event);
}

void WizardWindowController::back() {
  if (step_ <= 0) return;
  openStep(step_ - 1);
}

void WizardWindowController::next() {
  if (step_ + 1 >= cards_.size()) {
    window_->close();
    return;
  }
  openStep(step_ + 1);
}

// The error flag is kept on the label as a property, so that renderStep can pick the right colour
// again when the theme changes under a standing message.
void WizardWindowController::setStatus(const QString& text, bool error) {
  status_->setText(text);
  status_->setProperty("error", error);
  setTextColor(status_, error ? errorText(theme()) : theme().fgDim);
}

// Redraws everything from `settings_` and `step_`. It keeps the footer status but drops a shown
// error line, so callers report an error after it, not before.
void WizardWindowController::renderStep() {
  const Theme t = theme();
  setWindowAppearance(window_, t);

  root_->setFill(t.bg);
  header_->setFill(t.bg2);
  header_->setBottomBorder(t.border);
  footer_->setFill(t.bg2);
  footer_->setTopBorder(t.border);

  const QFont titleFont = fonts::system(19, QFont::Bold);
  titleLabel_->setRichText({textPiece(QStringLiteral("打造你的 Kiv"), titleFont, t.fg),
                            textPiece(QStringLiteral("omar"), titleFont, t.accent)});
  setTextColor(subtitle_, t.fgDim);
  setTextColor(status_, status_->property("error").toBool() ? errorText(t) : t.fgDim);

  renderDots(t);
  styleThinScrollBar(cardScroll_->verticalScrollBar(), withAlpha(t.fgDim, 0.5));

  // The cards are made anew; the column keeps its scroll position.
  const int scrolled = cardScroll_->verticalScrollBar()->value();
  // The old line is deleted with its card. Null means that the open step has none, until its body
  // calls addErrorLine.
  errorLabel_ = nullptr;
  // The recorders may sit in a row of the old card. They go back to `root_` before clearLayout, or
  // they would be deleted along with that card.
  for (KeyRecorder* recorder : {triggerRecorder_, hotkeyRecorder_}) {
    recorder->hide();
    recorder->setParent(root_);
  }
  clearLayout(cardStack_);
  cardViews_.clear();

  QPointer<WizardWindowController> self(this);
  for (int i = 0; i < cards_.size(); ++i) {
    const bool open = i == step_;
    auto* card = new CardView([self, i] {
      if (self) self->openStep(i);
    });
    card->setRadius(12);
    card->setFill(open ? t.bg2 : withAlpha(t.fg, 0.04));
    card->setBorder(open ? withAlpha(t.accent, 0.6) : t.border);

    QWidget* head = cardHeader(i, t, cards_[i].now ? cards_[i].now() : QString());
    QVBoxLayout* body = card->bodyLayout();
    body->setContentsMargins(14, 0, 14, 14);
    body->setSpacing(10);
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    card->body()->setVisible(open);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(head);
    column->addWidget(card->body());
    card->setHeadView(head);

    // Only the open step gets a body, so there is at most one error line, and a recorder is placed
    // in one card at a time.
    if (open && cards_[i].build) cards_[i].build(body);
    card->setFixedWidth(kCardWidth);
    cardStack_->addWidget(card);
    // Shown now, not on the next turn of the event loop, so the column measures it below.
    card->show();
    cardViews_.push_back(card);
  }

  // Lay the column out now and put it back where it was scrolled to.
  cardStack_->activate();
  // Handling a layout request can post another one for the parent, which the second pass delivers.
  // Only this event type is sent, so the deferred deletes of the old cards still wait for the
  // event loop.
  for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Gives the scroll bar its new range before the value is put back, or the value would be cut to
  // the old range. The document is at least as high as the view: a hint of 300 in a view of 460
  // gives 460.
  cardDocument_->resize(cardScroll_->viewport()->width(),
                        std::max(cardDocument_->sizeHint().height(), cardScroll_->viewport()->height()));
  cardScroll_->verticalScrollBar()->setValue(scrolled);

  backButton_->setEnabled(step_ > 0);
  // With six cards the title changes at `step_` 5, the same test by which next() closes the
  // window.
  nextButton_->setTitle(step_ + 1 == cards_.size() ? QStringLiteral("完成") : QStringLiteral("下一步"));
  nextButton_->setPrimary(true);
  for (PillButton* b : {backButton_, nextButton_}) b->setTheme(t);

  renderPreview(t);
}

// With `step_` at 2, dots 0 and 1 are in faded accent, dot 2 is larger and in full accent, and the
// rest have the border colour.
void WizardWindowController::renderDots(const Theme& t) {
  clearLayout(dotsLayout_);
  for (int i = 0; i < cards_.size(); ++i) {
    const int size = i == step_ ? 10 : 8;
    auto* dot = new RoundedView(size / 2.0);
    dot->setFixedSize(size, size);
    dot->setFill(i == step_ ? t.accent : i < step_ ? withAlpha(t.accent, 0.55) : t.border);
    dotsLayout_->addWidget(dot, 0, Qt::AlignVCenter);
    dot->show();
  }
}

QWidget* WizardWindowController::cardHeader(int index, const Theme& t, const QString& choice) {
  const bool open = index == step_;
  auto* head = new QWidget;
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(10);

  auto* badge = new RoundedView(11);
  badge->setFixedSize(22, 22);
  badge->setFill(open ? t.accent : t.chip);
  auto* number = makeLabel(QString::number(index + 1), fonts::system(12, QFont::Bold), open ? onAccent(t) : t.fgDim);
  number->setAlignment(Qt::AlignCenter);
  auto* badgeLayout = new QVBoxLayout(badge);
  badgeLayout->setContentsMargins(0, 0, 0, 0);
  badgeLayout->addWidget(number);

  auto* title = makeLabel(cards_[index].title, fonts::system(14.5, QFont::DemiBold), t.fg);
  // The title keeps its full width, so when the row is too narrow it is the choice text at the
  // right that gives way.
  title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* now = new ElidedLabel(choice, fonts::system(12.5), t.fgDim);

  row->addWidget(badge, 0, Qt::AlignVCenter);
  row->addWidget(title, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(now, 0, Qt::AlignVCenter);
  head->setCursor(Qt::PointingHandCursor);
  return head;
}

// Brings the preview in line with `settings_`. The fallbacks given here are what it shows for a
// setting that is missing, or for all of them after a failed read.
void WizardWindowController::renderPreview(const Theme& t) {
  preview_->theme = t;
  setTextColor(preview_->caption(), t.fgDim);

  const QFont sample = fonts::japanese(15);
  entry::RichPiece word = textPiece(QStringLiteral("猫"), sample, t.fg);
  word.attributes.background = withAlpha(t.accent, 0.28);
  preview_->line()->setRichText({textPiece(QStringLiteral("うちの"), sample, t.fgDim), word,
                                 textPiece(QStringLiteral("は cat food が好きです。"), sample, t.fgDim)});

  preview_->setMockSize(samplePopupSize(settings_));
  preview_->mock()->theme = t;
  preview_->mock()->english = settingBool(settings_, QStringLiteral("englishLookup"), true);
  preview_->mock()->update();

  clearLayout(preview_->keysLayout());
  auto addRow = [&](const QList<KeycapItem>& items) {
    auto* row = new RichLabel(keycapString(items, t, 12.5));
    row->setCentered(true);
    preview_->keysLayout()->addWidget(row, 0, Qt::AlignHCenter);
    // A widget added to the layout of a visible parent is otherwise shown only on a later turn of
    // the event loop, too late for the relayout below.
    row->show();
  };
  const QString trigger = settingText(settings_, QStringLiteral("triggerKey"), QStringLiteral("Shift"));
  const bool holdScan = settingBool(settings_, QStringLiteral("holdScan"), true);
  // With "Shift" and holdScan on, the row reads 輕按 Shift 查字,按住連續查; with holdScan off it ends after
  // 查字.
  addRow(QList<KeycapItem>{QStringLiteral("輕按 ")} + keycapItems(trigger) +
         QList<KeycapItem>{holdScan ? QStringLiteral(" 查字,按住連續查") : QStringLiteral(" 查字")});
  const QString search = settingText(settings_, QStringLiteral("searchHotkey"), QString());
  if (!search.isEmpty()) {
    addRow(QList<KeycapItem>{QStringLiteral("按 ")} + keycapItems(search) + QList<KeycapItem>{QStringLiteral(" 開查詢框")});
  }
  addRow(QList<KeycapItem>{QStringLiteral("字太小或太大?在視窗裡按住 "), Keycap{QStringLiteral("Ctrl")},
                           QStringLiteral(" 滾動滑鼠滾輪")});
  preview_->relayout();
  preview_->update();
}

// Tells whether `settings_` holds the stored record. After a failed read it tries again at each
// call, so a choice made once the engine answers goes through without reopening the window.
bool WizardWindowController::settingsAvailable() {
  if (!settingsRead_) {
    if (std::optional<QJsonObject> read = readSettings()) {
      settings_ = *read;
      settingsRead_ = true;
    }
  }
  return settingsRead_;
}

void WizardWindowController::applyWizardChoice(const QJsonObject& changes) {
  // Without the stored settings a save would replace them with defaults: nothing is stored.
  if (!settingsAvailable()) {
    // Every way out of this method redraws, so a control that already shows the refused choice
    // goes back to the value in `settings_`.
    renderStep();
    setStatus(QString::fromUtf16(kSettingsUnreadable), true);
    return;
  }
  // A new lookup key another program holds is refused by name, as a taken hot key is by the save
  // (the F8 tile; a recorded key was checked by its recorder already). The key the input trigger
  // holds now is Kivomar's own and is not asked about.
  const QJsonValue trigger = changes.value(QLatin1String("triggerKey"));
  if (trigger.isString() && trigger != settings_.value(QLatin1String("triggerKey"))) {
    if (const std::optional<QString> taken = triggerKeyTaken(trigger.toString())) {
      renderStep();
      showWizardError(*taken);
      return;
    }
  }
  // Works on a copy, so `settings_` stays equal to what is stored if the save fails. The whole
  // record is sent, with just the keys in `changes` replaced.
  QJsonObject copy = settings_;
  for (auto it = changes.begin(); it != changes.end(); ++it) copy.insert(it.key(), it.value());
  copy.insert(QStringLiteral("themeChosen"), true);

  auto saved = saveSettings(copy);
  if (saved) {
    // Takes the record the save returned, not the one sent, so the redraw shows what was really
    // stored.
    settings_ = *saved;
    const AppServices& services = appServices();
    runService(services.applyPopupSettings);
    runService(services.applyHistoryTheme);
    runService(services.applyIdeaTheme);
    runService(services.applySettingsWindow);
    if (WelcomeWindowController* guide = WelcomeWindowController::sharedIfMade()) guide->followStoredSettings();
    renderStep();
    setStatus(kApplied);
  } else {
    renderStep();
    showWizardError(saveFailureText(saved.error()));
  }
}

void WizardWindowController::showWizardError(const QString& text) {
  if (errorLabel_) {
    errorLabel_->setText(text);
    errorLabel_->show();
    // Clears the footer, where 已套用 ✓ from an earlier choice would contradict the error in the
    // card.
    setStatus(QString());
    return;
  }
  // A step without an error line (配色, 查哪些語言, 彈出視窗大小) says it in the footer.
  setStatus(text, true);
}

void WizardWindowController::finishWizard() {
  // Comes before the read below, so anything the focused control does on losing the focus is done
  // first.
  if (QWidget* focused = window_->focusWidget()) focused->clearFocus();

  // Reads again instead of trusting `settings_`, since another window may have stored something in
  // the meantime and the whole record is written back.
  std::optional<QJsonObject> current = readSettings();
  // The wizard's own copy stands in only when it is the stored settings; an empty record is never
  // written over them.
  if (!current && settingsRead_) current = settings_;
  // A missing key differs from true as well, so it is written too. After any saved choice the flag
  // is already set and nothing is sent.
  if (current && current->value(QStringLiteral("themeChosen")) != QJsonValue(true)) {
    current->insert(QStringLiteral("themeChosen"), true);
    (void)engineCall(QStringLiteral("set_settings"), QJsonObject{{QStringLiteral("settings"), *current}});
  }
  // Only a stored false holds the guide back; a missing value or unreadable settings still open
  // it.
  if (current && current->value(QStringLiteral("showWelcome")) == QJsonValue(false)) return;
  QPointer<WizardWindowController> self(this);
  // Waits for the next turn of the event loop, so the guide opens after this window has finished
  // closing.
  QTimer::singleShot(0, this, [self] {
    if (self && self->showGuide) self->showGuide();
  });
}

}  // namespace kivomar::onboarding
