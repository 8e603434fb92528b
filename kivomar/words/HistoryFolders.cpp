// The folder bar of the history pane and the folder operations: selecting a folder, creating,
// renaming and deleting folders in place, and the folder menu of a word.
#include <QActionGroup>
#include <QMenu>
#include <QTimer>

#include "bridge/EngineCall.h"
#include "toolkit/Chars.h"
#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemePalette.h"
#include "words/Folders.h"
#include "words/HistoryPane.h"
#include "words/PageColumn.h"
#include "words/WordsPalette.h"
#include "words/WordsWindow.h"

namespace kivomar::words {

namespace {

// Which edit a name field belongs to: "create" or "rename:<id>".
QString editKey(const HistoryWindowController::FolderEdit& edit) {
  return edit.kind == HistoryWindowController::FolderEdit::Kind::Create ? QStringLiteral("create")
                                                                        : QStringLiteral("rename:%1").arg(edit.id);
}

// A folder's pill and menu item: "📁 ", its name as the windows show a name (one line, no
// direction controls, which would move the count into the name) and its count of words.
QString folderTitle(const QJsonObject& entry) {
  return QStringLiteral("📁 ") + visibleText(textOf(entry.value(QLatin1String("name")))) + QStringLiteral("  ") +
         groupedNumber(integerOf(entry.value(QLatin1String("words"))));
}

PillButton* folderPill(const QString& title, const std::optional<QString>& tooltip, const Theme& theme,
                       std::function<void()> handler) {
  PillButton* pill = PillButton::make(title, tooltip, std::move(handler));
  pill->setPill(true);
  pill->setTheme(theme);
  return pill;
}

}  // namespace

void HistoryWindowController::rebuildFolderBar() {
  // A name being typed survives a rebuild (a reload that a lookup elsewhere set off, a focus
  // change): the field of the edit in progress stays, with its text and the keyboard focus.
  FolderNameField* editing = nullptr;
  for (auto* field : folderBar_->findChildren<FolderNameField*>(Qt::FindDirectChildrenOnly)) {
    if (!field->isHidden() && !field->finished() && folderEdit_ && field->property("folderEdit") == editKey(*folderEdit_)) {
      editing = field;
    }
  }
  // Pills remove themselves from the bar inside their own click: they go at the next turn of the
  // event loop, hidden until then.
  auto drop = [](QWidget* w) {
    w->hide();
    w->deleteLater();
  };
  for (QWidget* child : folderBar_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != editing) drop(child);
  }
  auto add = [this](QWidget* w) {
    w->setParent(folderBar_);
    if (auto* zoomable = dynamic_cast<Zoomable*>(w)) zoomable->setZoom(folderBar_->zoom());
    w->show();
    return w;
  };
  auto keepOrAddField = [&](const QString& text, const QString& placeholder,
                            std::function<void(const QString&)> done) -> QWidget* {
    if (editing) return editing;
    return addFolderNameField(text, placeholder, std::move(done));
  };

  PillButton* all = folderPill(QStringLiteral("全部單字"), std::nullopt, theme_, [this] { selectFolder(std::nullopt); });
  all->setActive(!folder_);
  add(all);

  // The bar's end: the pill of the folders that do not fit, then "＋ 新資料夾" or the new folder's
  // field.
  auto* more = static_cast<PillButton*>(add(folderPill(QString(), QStringLiteral("列出其他資料夾"), theme_, {})));
  QWidget* last = nullptr;
  if (folderEdit_ == FolderEdit::create()) {
    last = keepOrAddField(QString(), QStringLiteral("新資料夾的名稱"), [this](const QString& name) {
      folderEdit_.reset();
      const CallResult r = engineCall(QStringLiteral("create_folder"), {{"name", name}});
      // Beside the field the name was typed in.
      reportStatus(r ? QString() : historyFailureText(QStringLiteral("建立資料夾"), r.error().message), editedPlace());
      reload();
    });
  } else {
    last = add(folderPill(QStringLiteral("＋ 新資料夾"), QStringLiteral("建立一個資料夾來存單字，例如「生字」「多益」"), theme_, [this] {
      folderEdit_ = FolderEdit::create();
      rebuildFolderBar();
    }));
  }

  // One folder's widgets: its pill, and for the selected folder "✎" and the delete pill; or the
  // field that renames it.
  auto addFolder = [&](const QJsonObject& entry) -> QList<QWidget*> {
    const qint64 id = integerOf(entry.value(QLatin1String("id")));
    const QString name = textOf(entry.value(QLatin1String("name")));
    // As the rest of the windows show a name: on one line, no control moving the count before it.
    const QString shown = visibleText(name);
    if (folderEdit_ == FolderEdit::rename(id)) {
      return {keepOrAddField(name, QStringLiteral("資料夾名稱"), [this, id](const QString& text) {
        folderEdit_.reset();
        const CallResult r = engineCall(QStringLiteral("rename_folder"), {{"id", id}, {"name", text}});
        reportStatus(r ? QString() : historyFailureText(QStringLiteral("重新命名資料夾"), r.error().message), editedPlace());
        reload();
      })};
    }
    PillButton* pill = folderPill(folderTitle(entry), QStringLiteral("只看「") + shown + QStringLiteral("」裡的單字"), theme_,
                                  [this, id] { selectFolder(id); });
    pill->setActive(folder_ == id);
    QList<QWidget*> widgets{add(pill)};
    if (folder_ != id) return widgets;
    widgets << add(folderPill(QStringLiteral("✎"), QStringLiteral("重新命名這個資料夾"), theme_, [this, id] {
      folderEdit_ = FolderEdit::rename(id);
      rebuildFolderBar();
    }));
    const bool armed = removeFolderArmed_ == id;
    PillButton* remove = folderPill(armed ? QStringLiteral("再按一次確認刪除") : QStringLiteral("🗑"),
                                    QStringLiteral("刪除這個資料夾（裡面的單字仍留在查詢歷史）"), theme_,
                                    [this, id] { deleteFolderTapped(id); });
    remove->setDanger(true);
    remove->setArmed(armed);
    removeFolderPill_ = remove;
    widgets << add(remove);
    return widgets;
  };

  // The selected folder (or the one being renamed) shows in any case: in its place when the
  // folders before it fit, else after them.
  qsizetype keptAt = -1;
  QList<QWidget*> kept;
  for (qsizetype i = 0; i < folders_.size(); ++i) {
    const qint64 id = integerOf(folders_[i].value(QLatin1String("id")));
    if (folder_ == id || folderEdit_ == FolderEdit::rename(id)) {
      keptAt = i;
      kept = addFolder(folders_[i]);
      break;
    }
  }
  // The menu's pill is measured with the longest title it can have.
  const auto moreTitle = [](qsizetype folded) {
    return QStringLiteral("還有 ") + groupedNumber(folded) + QStringLiteral(" 個資料夾  ▾");
  };
  more->setTitle(moreTitle(folders_.size()));
  // The other folders in their order, as many as the bar's first lines hold with the selected one
  // and the bar's end; the rest are listed in the menu behind the end's first pill. Until the bar
  // has a width, every one of them is.
  const int width = folderBar_->width();
  foldedWidth_ = width;
  foldedZoom_ = folderBar_->zoom();
  QList<QWidget*> shown{all};
  QList<QJsonObject> folded;
  bool keptShown = false;
  for (qsizetype i = 0; i < folders_.size(); ++i) {
    if (i == keptAt) {
      shown << kept;
      keptShown = true;
      continue;
    }
    if (!folded.isEmpty()) {
      folded << folders_[i];
      continue;
    }
    const QList<QWidget*> widgets = addFolder(folders_[i]);
    QList<QWidget*> wanted = shown + widgets;
    if (!keptShown) wanted << kept;
    if (i + 1 < folders_.size()) wanted << more;
    wanted << last;
    if (width > 0 && folderBar_->linesAtWidth(width, wanted) <= kFolderBarLines) {
      shown << widgets;
      continue;
    }
    for (QWidget* w : widgets) drop(w);
    folded << folders_[i];
  }
  if (!keptShown) shown << kept;
  more->setVisible(!folded.isEmpty());
  more->setTitle(moreTitle(folded.size()));
  more->handler = [this, more, folded] { openFoldedFolders(more, folded); };
  QList<QWidget*> ends = folded.isEmpty() ? QList<QWidget*>{last} : QList<QWidget*>{more, last};
  // The height of the bar in this form, whichever form it shows: the pane chooses by it.
  const int fullHeight = folderBar_->heightAtWidth(width, shown + ends);
  if (foldersFolded_) {
    // One line, where the pane is short: what is chosen (全部單字, or the selected folder with its
    // ✎ and 🗑, or the field renaming it), then 「資料夾 ▾」 with every folder and ＋ 新資料夾, and the
    // new folder's field while one is named.
    const bool creating = folderEdit_ == FolderEdit::create();
    QList<QWidget*> line = kept.isEmpty() ? QList<QWidget*>{all} : kept;
    for (QWidget* w : shown + ends) {
      if (!line.contains(w) && !(creating && w == last)) drop(w);
    }
    auto* choose = static_cast<PillButton*>(add(folderPill(QStringLiteral("資料夾  ▾"),
                                                           QStringLiteral("換一個資料夾，或建立新資料夾"), theme_, {})));
    choose->handler = [this, choose] { openFolderChoices(choose); };
    line << choose;
    if (creating) line << last;
    shown = line;
    ends.clear();
  }
  // The bar places its children in their order among its children.
  for (QWidget* w : shown + ends) w->raise();
  if (fullHeight != fullBarHeight_) {
    fullBarHeight_ = fullHeight;
    if (page_) page_->relayout();
  }
}

void HistoryWindowController::selectFolder(std::optional<qint64> id) {
  folder_ = id;
  folderEdit_.reset();
  removeFolderArmed_.reset();
  reload();
}

void HistoryWindowController::refoldFolderBar() {
  if (refoldPosted_) return;
  refoldPosted_ = true;
  QTimer::singleShot(0, this, [this] {
    refoldPosted_ = false;
    if (folderBar_->width() != foldedWidth_ || folderBar_->zoom() != foldedZoom_) rebuildFolderBar();
  });
}

QMenu* HistoryWindowController::folderMenuUnder(PillButton* anchor, const QList<QJsonObject>& folders, bool choices) {
  // The menu belongs to the window: the pill goes with the bar's next rebuild.
  QMenu* menu = makeMenu(window_.window());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setFont(window_.zoom().font(fonts::system(13), 13));
  // One folder is shown at a time: the choices are one of a group, marked as such.
  QActionGroup* group = choices ? new QActionGroup(menu) : nullptr;
  if (group) group->setExclusive(true);
  auto choice = [&](const QString& title, std::optional<qint64> id) {
    QAction* action = menu->addAction(title);
    if (group) {
      action->setCheckable(true);
      action->setChecked(folder_ == id);
      group->addAction(action);
    }
    connect(action, &QAction::triggered, this, [this, id] { selectFolder(id); });
  };
  if (choices) choice(QStringLiteral("全部單字"), std::nullopt);
  for (const QJsonObject& entry : folders) {
    choice(folderTitle(entry), integerOf(entry.value(QLatin1String("id"))));
  }
  if (choices) {
    menu->addSeparator();
    QAction* create = menu->addAction(QStringLiteral("＋ 新資料夾"));
    connect(create, &QAction::triggered, this, [this] {
      folderEdit_ = FolderEdit::create();
      rebuildFolderBar();
    });
  }
  foldedMenu_ = menu;
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
  return menu;
}

void HistoryWindowController::openFoldedFolders(PillButton* anchor, const QList<QJsonObject>& folded) {
  folderMenuUnder(anchor, folded, false);
}

void HistoryWindowController::openFolderChoices(PillButton* anchor) { folderMenuUnder(anchor, folders_, true); }

FolderNameField* HistoryWindowController::addFolderNameField(const QString& text, const QString& placeholder,
                                                             std::function<void(const QString&)> done) {
  auto* field = new FolderNameField;
  field->setProperty("folderEdit", folderEdit_ ? editKey(*folderEdit_) : QString());
  field->setText(text);
  field->setPlaceholderText(placeholder);
  field->setFont(window_.zoom().font(fonts::system(13), 13));
  QPalette p = field->palette();
  p.setColor(QPalette::Text, theme_.fg);
  p.setColor(QPalette::Base, theme_.bg);
  p.setColor(QPalette::PlaceholderText, theme_.fgDim);
  p.setColor(QPalette::Highlight, theme_.accent);
  p.setColor(QPalette::HighlightedText, onAccent(theme_));
  field->setPalette(p);
  field->onDone = [this, field, done = std::move(done)](const QString& entered) {
    folderEdit_.reset();
    editedField_ = field;
    done(entered);
  };
  field->onCancel = [this] {
    if (!folderEdit_) return;
    folderEdit_.reset();
    rebuildFolderBar();
  };
  field->setFixedWidth(window_.zoom().px(170));
  field->setParent(folderBar_);
  field->show();
  QTimer::singleShot(0, field, [field] {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  });
  return field;
}

const QWidget* HistoryWindowController::editedPlace() const {
  if (const QWidget* field = editedField_.data()) return field;
  return folderBar_;
}

void HistoryWindowController::deleteFolderTapped(qint64 id) {
  if (removeFolderArmed_ != id) {
    removeFolderArmed_ = id;
    rebuildFolderBar();
    // Restarting the timer drops the previous arming's: each arming lasts its own 3 seconds.
    const auto held = [this] { return removeFolderPill_ && removeFolderPill_->isDown(); };
    disarmAfter(folderDeleteTimer_, kArmedMs, held, [this, id] {
      if (removeFolderArmed_ != id) return;
      removeFolderArmed_.reset();
      rebuildFolderBar();
    });
    return;
  }
  folderDeleteTimer_.stop();
  removeFolderArmed_.reset();
  folderEdit_.reset();
  const CallResult r = engineCall(QStringLiteral("delete_folder"), {{"id", id}});
  const QWidget* pill = removeFolderPill_.data();
  reportStatus(r ? QString() : historyFailureText(QStringLiteral("刪除資料夾"), r.error().message),
               pill ? pill : static_cast<const QWidget*>(folderBar_));
  reload();
}

void HistoryWindowController::openFolderMenu(const QJsonObject& item, const QRect& button) {
  if (folderPopover_) folderPopover_->close();
  auto* menu = new FolderMenu(theme_, item, folders_, window_.window());
  // A window of its own: it takes the words window's zoom here.
  menu->setZoom(window_.zoom().zoom());
  folderPopover_ = menu;
  const QPointer<FolderMenu> opened(menu);
  menu->onClose = [this, opened](bool changed) {
    if (folderPopover_ == opened) folderPopover_ = nullptr;
    if (changed) reload();
  };
  menu->popUpUnder(button);
}

}  // namespace kivomar::words
