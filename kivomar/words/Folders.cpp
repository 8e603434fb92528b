/*
 * Two widgets for sorting words into folders: a one-line name field whose edit ends once, by
 * Return, Escape or lost focus, and a pop-up menu of folder check boxes with a row for making a
 * new folder. The menu holds its own copies of the word and folder list. Each action calls the
 * engine first, and membership and the changed flag follow from its reply; the content is then
 * rebuilt or the failure shown, and size and position are worked out again. Hiding the menu
 * reports once whether anything changed.
 */
#include "words/Folders.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "bridge/EngineCall.h"
#include "toolkit/Chars.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Fonts.h"
#include "toolkit/MessageLine.h"
#include "words/HistoryRules.h"
#include "words/WordsPalette.h"

namespace kivomar::words {

QString normalizedFolderName(const QString& name) {
  // Empty parts are skipped, so leading and trailing whitespace goes too: "  a   b " gives "a b",
  // and a name of whitespace alone gives an empty string.
  return name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
}

// ---- FolderNameField

FolderNameField::FolderNameField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textEdited, this, &FolderNameField::textWasEdited);
}

QSize FolderNameField::sizeHint() const {
  const QSize natural = QLineEdit::sizeHint();
  // With a fixed width, minimum and maximum are equal, so the hint is that width whatever the line
  // edit would prefer.
  return {std::clamp(natural.width(), minimumWidth(), maximumWidth()), natural.height()};
}

void FolderNameField::textWasEdited(const QString& text) {
  // textEdited fires for user edits and not for setText, so the cut does not call this slot again.
  // A paste of 45 characters keeps the first 40, and setText leaves the cursor at the end.
  if (scalarCount(text) > kFolderNameLimit) setText(scalarPrefix(text, kFolderNameLimit));
}

void FolderNameField::inputMethodEvent(QInputMethodEvent* event) {
  // While preedit text exists, Return and Escape belong to the input method, so keyPressEvent
  // leaves them to the base class. An event with empty preedit text, such as a final commit,
  // clears the flag.
  composing_ = !event->preeditString().isEmpty();
  QLineEdit::inputMethodEvent(event);
}

void FolderNameField::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !composing_) {
    // Set before the callback: if the handler hides or removes the field, the resulting loss of
    // focus must not also cancel the edit.
    finished_ = true;
    if (onDone) onDone(text());
    return;
  }
  if (key == Qt::Key_Escape && !composing_) {
    finished_ = true;
    if (onCancel) onCancel();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void FolderNameField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Another application or a pop-up taking the focus does not end the edit.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  if (finished_) return;
  finished_ = true;
  // The cancel waits for the event loop, so the handler does not run inside focus handling. With
  // this as the context object, the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (onCancel) onCancel();
  });
}

// ---- FolderMenu

FolderMenu::FolderMenu(const Theme& theme, const QJsonObject& item, const QList<QJsonObject>& folders, QWidget* parent)
    : QWidget(parent, Qt::Popup),
      theme_(theme),
      item_(item),
      folders_(folders),
      stack_(new QVBoxLayout(this)),
      field_(new QLineEdit),
      create_(new QPushButton(QStringLiteral("建立"))),
      error_(new MessageLine),
      fieldRow_(new QWidget) {
  // Closing destroys the menu, so a pointer to it must not be used after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  for (const qint64 id : folderIdsOf(item_)) mine_.insert(id);
  applyThemePalette(this, theme_);
  setAutoFillBackground(true);
  connect(field_, &QLineEdit::returnPressed, this, &FolderMenu::make);
  connect(create_, &QPushButton::clicked, this, &FolderMenu::make);
  setTextColor(error_, errorText(theme_));
  auto* row = new QHBoxLayout(fieldRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(field_, 1);
  row->addWidget(create_);
  // Builds the first content. It comes last because zoomChanged uses the layout of fieldRow_, and
  // rebuild gives fieldRow_ and error_ their place in the menu.
  zoomChanged();
}

void FolderMenu::zoomChanged() {
  auto px = [this](qreal length) { return static_cast<int>(std::lround(z(length))); };
  stack_->setContentsMargins(px(6), px(8), px(6), px(8));
  stack_->setSpacing(px(2));
  setMinimumWidth(px(190));
  setMaximumWidth(px(280));
  field_->setFont(fonts::system(z(13)));
  create_->setFont(fonts::system(z(13)));
  error_->setFont(fonts::system(z(12)));
  fieldRow_->layout()->setSpacing(px(6));
  // rebuild clears the field, so a half-typed name is carried across a zoom change by hand.
  const QString typed = field_->text();
  rebuild();
  field_->setText(typed);
}

FolderMenu::~FolderMenu() = default;

qint64 FolderMenu::itemId() const { return integerOf(item_.value(QLatin1String("id"))); }

void FolderMenu::rebuild() {
  while (QLayoutItem* entry = stack_->takeAt(0)) {
    // Taking an entry from the layout does not delete its widget. The field row and failure line
    // are reused; the others are hidden at once because deleteLater leaves them alive until the
    // event loop runs.
    if (QWidget* w = entry->widget(); w && w != fieldRow_ && w != error_) {
      w->hide();
      w->deleteLater();
    }
    delete entry;
  }
  boxes_.clear();
  // The widest menu, 280, less its two side margins of 6 and a further 24, leaves 244 before zoom;
  // longer names are elided, so they cannot push the menu past its maximum.
  const int textRoom = static_cast<int>(std::lround(z(280 - 12 - 24)));
  title_ = new QLabel(QStringLiteral("把「") + visibleText(textOf(item_.value(QLatin1String("word")))) + QStringLiteral("」放進資料夾"));
  title_->setFont(fonts::system(z(11)));
  title_->setTextFormat(Qt::PlainText);
  setTextColor(title_, theme_.fgDim);
  stack_->addWidget(title_);
  stack_->addSpacing(static_cast<int>(std::lround(z(4))));  // 6 after the title
  for (const QJsonObject& folder : folders_) {
    const qint64 id = integerOf(folder.value(QLatin1String("id")));
    auto* box = new QCheckBox;
    box->setFont(fonts::system(z(13)));
    box->setText(QFontMetrics(box->font())
                     .elidedText(visibleText(textOf(folder.value(QLatin1String("name")))), Qt::ElideRight, textRoom));
    box->setChecked(mine_.contains(id));
    box->setProperty("folderId", id);
    // clicked comes from the user and not from setChecked, so setting the initial state or undoing
    // a failed change sends nothing to the engine.
    connect(box, &QCheckBox::clicked, this, [this, box](bool on) { toggle(box, on); });
    stack_->addWidget(box);
    boxes_ << box;
  }
  auto* separator = new QFrame;
  separator->setFrameShape(QFrame::HLine);
  setTextColor(separator, theme_.border);
  stack_->addWidget(separator);
  field_->setPlaceholderText(folders_.isEmpty() ? QStringLiteral("先取個資料夾名稱") : QStringLiteral("新資料夾…"));
  field_->clear();
  stack_->addWidget(fieldRow_);
  stack_->addWidget(error_);
  // A failure's text outlives a rebuild, so a zoom change keeps it visible; an empty line is
  // hidden and takes no room.
  error_->setVisible(!error_->text().isEmpty());
  fitSize();
}

void FolderMenu::fitSize() {
  const QSize natural = sizeHint();
  const int width = std::clamp(natural.width(), minimumWidth(), maximumWidth());
  // A failure wraps at the width the menu keeps to, and the menu is as tall as its lines.
  resize(width, stack_->hasHeightForWidth() ? stack_->totalHeightForWidth(width) : natural.height());
  // A new size shifts the centring and may no longer fit below the button, so the position is
  // worked out again. Before popUpUnder there is no button and only the size is set.
  if (button_) place(*button_);
}

void FolderMenu::place(const QRect& button) {
  // Under the button, or over it where the screen has no room under it; grown by a failure, it
  // moves to stay inside the screen.
  QPoint at(button.center().x() - width() / 2, button.bottom() + 4);
  if (const QScreen* screen = QGuiApplication::screenAt(button.center())) {
    const QRect free = screen->availableGeometry();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow, when the menu is wider than the screen. With a screen from 0 to 1919, a menu 280
    // wide and a button centred at 1900, x goes from 1760 to 1639.
    at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - width())));
    if (at.y() + height() > free.bottom()) at.setY(button.top() - 4 - height());
    // If the menu does not fit above the button either, its top edge wins and stays on the screen.
    at.setY(std::max(at.y(), free.top()));
  }
  move(at);
}

void FolderMenu::showError(const QString& text) {
  error_->setText(text);
  // Shown before fitting, because a layout leaves hidden widgets out of its size.
  error_->show();
  fitSize();
}

void FolderMenu::toggle(QCheckBox* box, bool on) {
  const qint64 folder = box->property("folderId").toLongLong();
  const CallResult r = engineCall(QStringLiteral("set_folder_word"),
                                  {{"folder", folder}, {"id", itemId()}, {"member", on}});
  if (!r) {
    const QSignalBlocker blocker(box);
    // The box had already switched when clicked arrived, so a refusal puts it back; mine_ and
    // changed_ stay as they were.
    box->setChecked(!on);
    showError(historyFailureText(on ? QStringLiteral("放進資料夾") : QStringLiteral("移出資料夾"), r.error().message));
    return;
  }
  if (on) {
    mine_.insert(folder);
  } else {
    mine_.remove(folder);
  }
  changed_ = true;
}

void FolderMenu::make() {
  const QString name = field_->text();
  const CallResult created = engineCall(QStringLiteral("create_folder"), {{"name", name}});
  if (!created) {
    // Returning before rebuild keeps the typed name in the field for another try.
    showError(historyFailureText(QStringLiteral("建立資料夾"), created.error().message));
    return;
  }
  const qint64 id = created->isDouble() ? integerOf(*created) : 0;
  const CallResult put = engineCall(QStringLiteral("set_folder_word"), {{"folder", id}, {"id", itemId()}, {"member", true}});
  // The folder exists now whatever the second call says: it is listed, and the pane reloads when
  // the menu closes, so the folder bar shows it.
  folders_.append(QJsonObject{{"id", id}, {"name", normalizedFolderName(name)}, {"words", put ? 1 : 0}});
  changed_ = true;
  if (put) {
    // Added before rebuild, which reads mine_ to tick the new folder's box. If the second call
    // failed, the folder is listed unticked.
    mine_.insert(id);
    error_->clear();
  }
  rebuild();
  if (!put) showError(historyFailureText(QStringLiteral("放進資料夾"), put.error().message));
}

void FolderMenu::popUpUnder(const QRect& button) {
  // Stored first, since fitSize places the menu by it, and kept so that later growth can place it
  // again.
  button_ = button;
  fitSize();
  show();
  // With no folders, naming one is all the menu offers, so the field gets the focus, once the
  // event loop runs after show.
  if (folders_.isEmpty()) QTimer::singleShot(0, field_, [this] { field_->setFocus(Qt::PopupFocusReason); });
}

void FolderMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme_.bg);
  painter.setPen(theme_.border);
  // A one-pixel outline drawn by drawRect covers one pixel more than the rectangle's size, so the
  // right and bottom edges are pulled in by 1 to stay visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FolderMenu::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A widget can be hidden more than once, and the owner must hear of the close a single time.
  if (closed_) return;
  closed_ = true;
  if (onClose) onClose(changed_);
}

}  // namespace kivomar::words
