/*
 * Builds the guide window and remakes its whole content on every show, and again after a change
 * while it is open. The constructor makes the parts that last: the window, the scroll area, the
 * footer's host and the check box. buildWelcomeContent fills them from a fresh engine reply and
 * discards the previous page and footer row. A recorder's result goes through saveGuideKey and
 * comes back as a reload, with any failure text in the footer. Closing by key, button or title bar
 * leads to windowWillClose. The check box outlives the rebuilds, so it has to leave the old footer
 * before that is deleted.
 */
#include "onboarding/WelcomeWindow.h"

#include <QApplication>
#include <QCheckBox>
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
#include "entry/Cells.h"
#include "entry/Colors.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/PopupPreview.h"
#include "onboarding/RichLabel.h"
#include "services/Hotkey.h"
#include "services/HotkeyText.h"
#include "services/KeyRecorder.h"
#include "toolkit/AppServices.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Fonts.h"
#include "toolkit/MessageLine.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/WindowPlacement.h"

namespace kivomar::onboarding {

namespace {

// A build fixes the window at this width and at the height its content needs, so kGuideHeight
// serves only as the size handed to the placement. kLeftColumn is shared by the cards' left column
// and the key recorders, which keeps the cards' titles on one vertical line.
constexpr int kGuideWidth = 560;
constexpr int kGuideHeight = 640;
constexpr int kLeftColumn = 170;
// The room between the footer's line and its buttons over a page that scrolls.
constexpr int kFooterDividedTop = 12;

// The label comes back without a parent, as do the widgets from cardText, makeRecorder and
// makeGuideRow; the layout that takes it gives it one, and with it an owner.
QLabel* iconLabel(int size) {
  auto* label = new QLabel;
  label->setFixedSize(size, size);
  label->setAlignment(Qt::AlignCenter);
  // The icon drawn at the size shown, in the screen's pixels.
  label->setPixmap(QApplication::windowIcon().pixmap(QSize(size, size), qApp->devicePixelRatio()));
  return label;
}

// A plain card text: the system font 12.5 in the dimmed colour, wrapping.
RichLabel* cardText(const entry::RichText& text) {
  auto* label = new RichLabel(text);
  label->setWrapping(true);
  return label;
}

// The word-map chip "✦" in the idea colour, at `size`, with its own paddings and corners, sitting
// in a line of the system font at `lineSize`.
std::shared_ptr<entry::ChipCell> ideaChip(const QColor& background, qreal size, qreal lineSize, qreal strokeAlpha,
                                          qreal radius, qreal padX, qreal padY) {
  // One colour gives both the fill, at 0.16, and the outline, at `strokeAlpha`. `background` is
  // not painted: it only goes into choosing the star's colour, so it has to be the colour the chip
  // will stand on.
  const QColor idea = entry::kIdeaMagenta;
  return std::make_shared<entry::ChipCell>(
      entry::ChipText{QStringLiteral("✦"), fonts::system(size), entry::ideaStarColor(background)}, withAlpha(idea, 0.16),
      withAlpha(idea, strokeAlpha), radius, padX, padY, fonts::system(lineSize));
}

}  // namespace

// The theme set here only stands until the first build assigns the stored one. Strong focus lets
// the view accept the keyboard focus that each build gives it.
WelcomeView::WelcomeView(QWidget* parent) : ThemedView(parent), theme(themeNamed(QStringLiteral("ocean"))) {
  setFocusPolicy(Qt::StrongFocus);
}

WelcomeWindowController::WelcomeWindowController(QObject* parent) : QObject(parent) {
  // The window and the view keep the closures below. The guarded pointer turns null with the
  // controller, and each closure checks it before use.
  QPointer<WelcomeWindowController> self(this);
  again_ = new QCheckBox(QStringLiteral("下次啟動不再顯示"));
  content_ = new WelcomeView;

  // CustomizeWindowHint drops the default title bar controls, so just the title and the close
  // button are asked for, without minimising or maximising.
  window_ = new ControllerWindow(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  window_->setWindowTitle(QStringLiteral("Kivomar"));
  // Centred at every show, within the screen; its height follows its content.
  placement_ = new WindowPlacement(window_, QSize(kGuideWidth, kGuideHeight), WindowPlacement::Opening::Centred);
  // The width is fixed and the height is the largest Qt permits, so the height that comes back is
  // the screen's limit and not a wish of the guide's.
  screenHeight = [self] { return self ? self->placement_->sizeWithin(QSize(kGuideWidth, QWIDGETSIZE_MAX)).height() : 0; };
  window_->onClose = [self] {
    if (self) self->windowWillClose();
  };
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  moveWindowByBackground(content_);
  again_->setParent(content_);
  again_->hide();

  // The page scrolls only on a screen too short for it.
  pageScroll_ = new QScrollArea;
  pageScroll_->setFrameShape(QFrame::NoFrame);
  pageScroll_->setWidgetResizable(true);
  // A scroll area accepts the focus by default; refusing it leaves the keyboard with the content
  // view.
  pageScroll_->setFocusPolicy(Qt::NoFocus);
  pageScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pageScroll_->viewport()->setAutoFillBackground(false);
  // The footer (the box and the two buttons) stands under the page, never scrolled away; over a
  // page that scrolls it has a line along its top.
  footerHost_ = new ThemedView;
  footerHost_->setRadius(0);
  auto* footerLayout = new QVBoxLayout(footerHost_);
  footerLayout->setContentsMargins(26, 0, 26, 20);
  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  // The stretch gives the page all the height the footer leaves, so in a window too short for both
  // it is the page that shrinks.
  contentLayout->addWidget(pageScroll_, 1);
  contentLayout->addWidget(footerHost_);

  content_->onKey = [self](QKeyEvent* event) {
    if (!self) return false;
    // Closing goes through the window, so these keys store the box just as the title bar's button
    // does. Any other key is reported as not handled.
    const int key = event->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    self->window_->close();
    return true;
  };
}

// The window has no QObject parent, so it is deleted by hand. The content, the page and the box
// all sit below it in the widget tree and go with it.
WelcomeWindowController::~WelcomeWindowController() { delete window_; }

namespace {
// Nothing here resets this pointer, so the shared guide must not be deleted while either accessor
// can still be called.
WelcomeWindowController* sharedGuide = nullptr;
}  // namespace

WelcomeWindowController& WelcomeWindowController::shared() {
  if (!sharedGuide) sharedGuide = new WelcomeWindowController;
  return *sharedGuide;
}

WelcomeWindowController* WelcomeWindowController::sharedIfMade() { return sharedGuide; }

void WelcomeWindowController::followStoredSettings() {
  // A hidden guide can be left stale, because show() reads the stored settings again before it
  // appears. For an open one the box is not touched, so a tick the user has not yet stored by
  // closing survives the rebuild.
  if (!window_->isVisible()) return;
  const GuideInfo info = fetchInfo();
  setWindowAppearance(window_, themeNamed(info.theme));
  reload(std::nullopt);
}

QWidget* WelcomeWindowController::window() const { return window_; }

GuideInfo WelcomeWindowController::fetchInfo() const {
  // A failed call, or a reply that is not an object, is read as an empty object, so the guide is
  // still built, from whatever readGuideInfo gives for absent fields.
  CallResult reply = engineCall(QStringLiteral("welcome_info"));
  return readGuideInfo(reply && reply->isObject() ? reply->toObject() : QJsonObject());
}

void WelcomeWindowController::show() {
  const GuideInfo info = fetchInfo();
  const Theme theme = themeNamed(info.theme);
  setWindowAppearance(window_, theme);
  // The box says "do not show again" while the engine stores "show", hence the negation, undone in
  // windowWillClose. Only show() sets the box from the stored value; reload() leaves it as the
  // user has it.
  again_->setChecked(!info.showWelcome);
  // Built before the window is shown, so it appears at its final size and without the last
  // session's content.
  buildWelcomeContent(info, theme, std::nullopt);

  // A hidden window is centred as it is shown; a shown one now.
  if (window_->isVisible()) placement_->place();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void WelcomeWindowController::reload(const std::optional<QString>& message) {
  const GuideInfo info = fetchInfo();
  buildWelcomeContent(info, themeNamed(info.theme), message);
}

void WelcomeWindowController::start() { window_->close(); }

void WelcomeWindowController::settings() {
  // Closed first, so that the box is stored before the settings window opens.
  window_->close();
  runService(appServices().openSettings);
}

// A ticked box is sent as showAgain = false. The reply is dropped: a failure to store the box is
// not reported, since the window with the message line is closing.
void WelcomeWindowController::windowWillClose() {
  (void)engineCall(QStringLiteral("close_welcome"), QJsonObject{{QStringLiteral("showAgain"), !again_->isChecked()}});
}

KeyRecorder* WelcomeWindowController::makeRecorder(bool hotkey, const QString& value, const QString& settingsKey) {
  auto* recorder = new KeyRecorder;
  if (hotkey) recorder->setMode(KeyRecorder::Mode::Hotkey);
  recorder->setValue(value);
  recorder->setEmptyTitle(QStringLiteral("點這裡設定"));
  recorder->setToolTip(QStringLiteral("點一下,再按下新的按鍵(Esc 取消)"));
  // The guide's left column is 170 wide; the recorder fills it.
  recorder->setMinimumWidth(0);
  recorder->setFixedWidth(kLeftColumn);
  QPointer<WelcomeWindowController> self(this);
  QPointer<KeyRecorder> weak(recorder);
  // The result has three outcomes: a refusal is shown in the footer and nothing is stored, an
  // unchanged key does nothing, and a new key is saved and the guide rebuilt with the save's
  // message, if any.
  recorder->setOnResult([self, weak, value, settingsKey](const std::optional<QString>& refusal) {
    if (!self || !weak) return;
    if (refusal) {
      self->reload(*refusal);
      return;
    }
    // `value` is the key this recorder was made with. Recording the same key again needs neither a
    // save nor a rebuild.
    if (weak->value() == value) return;
    const std::optional<QString> message = self->saveGuideKey(settingsKey, weak->value());
    // The rebuild replaces the page that holds this recorder, so it waits for the event loop, when
    // the recorder's callback has returned. With `self` as context, the timer is dropped if the
    // controller goes first.
    QTimer::singleShot(0, self, [self, message] {
      if (self) self->reload(message);
    });
  });
  return recorder;
}

std::optional<QString> WelcomeWindowController::saveGuideKey(const QString& settingsKey, const QString& value) {
  CallResult current = engineCall(QStringLiteral("get_settings"));
  // Without the stored settings a save would replace them with an object of one key: nothing is
  // stored.
  if (!current || !current->isObject()) return QString::fromUtf16(kGuideSettingsUnreadable);
  // The whole object is read, one key is replaced and everything is written back, so the other
  // settings keep their values.
  QJsonObject settings = current->toObject();
  settings.insert(settingsKey, value);
  auto saved = saveSettings(settings);
  if (!saved) return saveFailureText(saved.error());
  // Reached only after a successful save, so the popup and the settings window are never told to
  // apply a key that was not stored.
  runService(appServices().applyPopupSettings);
  runService(appServices().applySettingsWindow);
  return std::nullopt;
}

QWidget* WelcomeWindowController::makeGuideRow(QWidget* left, const QString& title, QWidget* text, const Theme& t) {
  auto* card = new ThemedView;
  card->setFill(t.bg2);
  card->setBorder(t.border);

  auto* column = new QWidget;
  column->setFixedWidth(kLeftColumn);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->addWidget(left, 0, Qt::AlignCenter);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 11, 0, 11);
  texts->setSpacing(2);
  texts->addWidget(makeLabel(title, fonts::system(14.5, QFont::DemiBold), t.fg), 0, Qt::AlignLeft);
  // Added without an alignment, unlike the title, so the text gets the full column width and wraps
  // over it.
  texts->addWidget(text);

  auto* row = new QHBoxLayout(card);
  // While no scroll bar takes room, the texts get 560 - 52 (page margins) - 28 (card margins) - 14
  // (gap) - 170 (left column) = 296.
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(14);
  row->addWidget(column);
  row->addLayout(texts, 1);
  return card;
}

// The order matters: the old page goes first, then the new header, body and footer row are made,
// and the window is measured last, since a message in the footer or an extra card changes the
// height.
void WelcomeWindowController::buildWelcomeContent(const GuideInfo& info, const Theme& t,
                                                  const std::optional<QString>& message) {
  info_ = info;
  content_->theme = t;
  content_->setFill(t.bg);

  // Every part is made anew; the box keeps its state.
  again_->setParent(content_);
  again_->hide();
  // takeWidget hands the page back to the caller, who must delete it. It is null on the first
  // build. Deletion is deferred because a rebuild can start inside a callback of a recorder on
  // this very page.
  if (QWidget* old = pageScroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  styleThinScrollBar(pageScroll_->verticalScrollBar(), withAlpha(t.fgDim, 0.5));

  // Header.
  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(0);
  headerColumn->addWidget(iconLabel(84), 0, Qt::AlignHCenter);
  headerColumn->addSpacing(14);
  const QFont nameFont = fonts::system(28, QFont::Bold);
  headerColumn->addWidget(new RichLabel({textPiece(QStringLiteral("Kiv"), nameFont, t.fg),
                                         textPiece(QStringLiteral("omar"), nameFont, t.accent)}),
                          0, Qt::AlignHCenter);
  headerColumn->addSpacing(6);
  headerColumn->addWidget(makeLabel(QStringLiteral("英文日文即時辭典"), fonts::system(14), t.fgDim), 0, Qt::AlignHCenter);
  headerColumn->addSpacing(12);
  auto* badge = new RoundedView(13);
  badge->setFill(badgeFill(t));
  badge->setBorder(withAlpha(t.freqFg, 0.4));
  badge->setRadius(13);
  auto* badgeLayout = new QHBoxLayout(badge);
  badgeLayout->setContentsMargins(12, 5, 14, 5);
  badgeLayout->addWidget(
      makeLabel(QStringLiteral("●  執行中 · v") + info.version, fonts::system(13, QFont::DemiBold), badgeText(t)));
  headerColumn->addWidget(badge, 0, Qt::AlignHCenter);

  // Body: the hint, the cards and the zoom hint.
  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(10);
  bodyColumn->addWidget(makeLabel(QStringLiteral("想換按鍵?點左邊的按鍵,再按下你要用的。"), fonts::system(12.5), t.fgDim),
                        0, Qt::AlignLeft);

  const QFont textFont = fonts::system(12.5);
  auto plain = [&](const QString& text) { return cardText({textPiece(text, textFont, t.fgDim)}); };
  // Counted afresh in each build: five cards, or six when info.holdScan adds the scanning card.
  cardCount_ = 0;
  auto addCard = [&](QWidget* left, const QString& title, QWidget* text) {
    bodyColumn->addWidget(makeGuideRow(left, title, text, t));
    ++cardCount_;
  };

  // The last argument is the key under which saveGuideKey stores the result, so it must match the
  // name used in the stored settings. The trigger's recorder stays in its default mode; the two
  // global hot keys use Hotkey mode.
  triggerRecorder_ = makeRecorder(false, info.trigger, QStringLiteral("triggerKey"));
  addCard(triggerRecorder_, QStringLiteral("查字"),
          plain(QStringLiteral("滑鼠移到日文或英文上,輕按一下 ") + hotkeyDescription(info.trigger) +
                QStringLiteral(",釋義就出現在字旁邊。")));

  if (info.holdScan) {
    auto* keys = new QWidget;
    auto* keysRow = new QHBoxLayout(keys);
    keysRow->setContentsMargins(0, 0, 0, 0);
    keysRow->setSpacing(4);
    keysRow->addWidget(makeLabel(QStringLiteral("按住"), fonts::system(12), t.fgDim));
    const QStringList caps = hotkeyKeycaps(info.trigger);
    // A plus sign goes before every cap but the first, so a trigger of two keys shows cap, plus,
    // cap, and a single key shows no plus.
    for (qsizetype i = 0; i < caps.size(); ++i) {
      if (i > 0) keysRow->addWidget(makeLabel(QStringLiteral("+"), fonts::system(12), t.fgDim));
      auto* cap = new ThemedView;
      cap->setFill(t.bg2);
      cap->setBorder(t.border);
      auto* capLayout = new QHBoxLayout(cap);
      capLayout->setContentsMargins(8, 4, 8, 4);
      capLayout->addWidget(makeLabel(caps[i], fonts::system(12.5, QFont::DemiBold), t.fg));
      keysRow->addWidget(cap);
    }
    addCard(keys, QStringLiteral("連續查"), plain(QStringLiteral("按住不放、移動滑鼠,指到哪查到哪。")));
  }

  searchRecorder_ = makeRecorder(true, info.hotkey, QStringLiteral("searchHotkey"));
  addCard(searchRecorder_, QStringLiteral("查詢字典"), plain(QStringLiteral("打開查詢框,打英文、日文或中文來查。")));

  pauseRecorder_ = makeRecorder(true, info.toggleHotkey, QStringLiteral("toggleHotkey"));
  addCard(pauseRecorder_, QStringLiteral("暫停取詞"), plain(QStringLiteral("暫時不要查字時按一下,再按一下恢復。")));

  // The same chip twice: large on its own at the left of the card, and at 13 inside the 12.5 text,
  // with no vertical padding so that it fits the line.
  auto* bigChip = new RichLabel(entry::attachmentString(ideaChip(t.bg2, 24, 24, 0.75, 17, 16, 2)));
  entry::RichText related{textPiece(QStringLiteral("釋義裡的字旁邊有 "), textFont, t.fgDim)};
  related.append(entry::attachmentString(ideaChip(t.bg2, 13, 12.5, 0.7, 9, 7, 0)));
  related.push_back(textPiece(QStringLiteral(" 時,點它就展開這個字的關聯圖:同義、反義、相關的字。"), textFont, t.fgDim));
  addCard(bigChip, QStringLiteral("突發奇想"), cardText(related));

  addCard(iconLabel(30), QStringLiteral("查詢歷史、突發奇想、設定"),
          plain(QStringLiteral("Kivomar 沒有主視窗,平常待在桌面的系統匣裡。點這個圖示就能打開。")));

  auto* zoomHint = new RichLabel(keycapString(
      {QStringLiteral("字太小或太大?在彈出視窗或 Kivomar 的視窗裡,按住 "), Keycap{QStringLiteral("Ctrl")},
       QStringLiteral(" 滾動滑鼠滾輪就能放大縮小。")},
      t, 12.5));
  // The page's side margins leave 560 - 52 = 508, so a wrap at 500 stays inside them.
  zoomHint->setWrapping(true, 500);
  zoomHint->setCentered(true);
  bodyColumn->addWidget(zoomHint);

  // Footer: the box, the message, "設定" and "開始使用".
  if (QLayoutItem* old = footerHost_->layout()->takeAt(0)) {
    if (QWidget* w = old->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete old;
  }
  auto* footer = new QWidget;
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(0, 0, 0, 0);
  footerRow->setSpacing(12);
  setTextColor(again_, t.fg);
  footerRow->addWidget(again_);
  again_->show();
  // The message takes the free width and gives way first; it wraps at 220, whole.
  auto* line = new MessageLine(message.value_or(QString()));
  line->setFont(textFont);
  line->setPreferredWidth(220);
  setTextColor(line, errorText(t));
  message_ = line;
  footerRow->addWidget(message_, 1);
  QPointer<WelcomeWindowController> self(this);
  auto* settingsButton = PillButton::make(QStringLiteral("設定"), std::nullopt, [self] {
    if (self) self->settings();
  });
  auto* startButton = PillButton::make(QStringLiteral("開始使用"), std::nullopt, [self] {
    if (self) self->start();
  });
  startButton->setPrimary(true);
  for (PillButton* b : {settingsButton, startButton}) {
    b->setTheme(t);
    footerRow->addWidget(b);
  }

  footerHost_->layout()->addWidget(footer);

  // The page: header and body in one column (scrolling on a screen too short for it), the footer
  // under it.
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(26, 34, 26, 18);
  pageColumn->setSpacing(18);
  pageColumn->addWidget(header, 0, Qt::AlignHCenter);
  pageColumn->addWidget(body);
  page_ = page;
  // The page has its layout by now; QScrollArea needs it set before the widget is handed over.
  pageScroll_->setWidget(page);
  // Repeated because setWidget turns the fill on.
  page->setAutoFillBackground(false);  // the view's theme shows through
  // A widget given to a scroll area that is already visible stays hidden until it is shown
  // explicitly, which is the case when an open guide is rebuilt.
  page->show();

  // The widget that had the focus may have gone with the old page. Focus on the view, not on a
  // button or recorder, also sends Escape and Return straight to onKey.
  content_->setFocus(Qt::OtherFocusReason);

  // The window fits the page's height and the footer's (on a screen too short for them, the
  // screen's height, the page scrolling and the footer in view), its top edge staying where it is.
  pageColumn->activate();
  // The height depends on the width because the texts wrap. A result of 0 or less means the layout
  // has no such dependence, and the size hint is used.
  int height = page->heightForWidth(kGuideWidth);
  if (height <= 0) height = page->sizeHint().height();
  footerHost_->layout()->activate();
  int footerHeight = footerHost_->heightForWidth(kGuideWidth);
  if (footerHeight <= 0) footerHeight = footerHost_->sizeHint().height();
  height += footerHeight;
  // With 780 needed and 720 available, the window becomes 720 high and the page scrolls; an exact
  // fit does not scroll. An empty screenHeight means no limit.
  const bool scrolls = screenHeight && screenHeight() < height;
  if (scrolls) {
    footerHost_->layout()->setContentsMargins(26, kFooterDividedTop, 26, 20);
    height = screenHeight();
  } else {
    footerHost_->layout()->setContentsMargins(26, 0, 26, 20);
  }
  footerHost_->setTopBorder(scrolls ? std::optional<QColor>(t.border) : std::nullopt);
  // The position is read before the resize and restored after it, and keepInside comes last so
  // that it judges the new size at that position.
  const QPoint topLeft = window_->pos();
  window_->setFixedSize(kGuideWidth, height);
  window_->move(topLeft);
  placement_->keepInside();
  window_->update();
}

}  // namespace kivomar::onboarding
