// The popup as a search box: the bar under the toolbar with its field, the completions asked for on
// every edit, the search 0.14 seconds after the last keystroke, the recorded search on Return, and
// the keys of the field.
#include <QScrollBar>
#include <QTimer>

#include "bridge/EngineCall.h"
#include "entry/EntryTextView.h"
#include "entry/ViewRoutines.h"
#include "popup/GlyphButton.h"
#include "popup/PopupController.h"
#include "popup/PopupGeometry.h"
#include "popup/PopupPanel.h"
#include "popup/SearchViews.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedView.h"

namespace kivomar::popup {

// Toggles the search mode. `query_` outlives the mode, so the field opens again with the last
// query, selected so that typing replaces it.
void PopupController::searchTapped() {
  if (searching_) {
    exitSearchMode();
    refitHeight();
    return;
  }
  enterSearchMode();
  field_->setText(query_);
  focusSearchField();
}

void PopupController::applySearchZoom() {
  field_->setFont(fonts::japanese(14 * zoom_));
  suggestBox_->setZoom(zoom_);
  layoutViews();
}

void PopupController::enterSearchMode() {
  searching_ = true;
  searchBar_->show();
  layoutViews();
  setSearchButtonColor();
  holdEscapeWhileShown();
  (void)engineCall(QStringLiteral("set_searching"), {{QStringLiteral("on"), true}});
}

void PopupController::exitSearchMode() {
  // Stopped first, so that a search still waiting for its delay cannot replace the entry after the
  // mode has ended.
  searchTimer_.stop();
  hideSuggestions();
  searching_ = false;
  searchBar_->hide();
  layoutViews();
  setSearchButtonColor();
  // An inactive panel still remembers its focus child, so `hasFocus()` alone would miss a field
  // that would get the keyboard back at the next activation.
  if (field_->hasFocus() || panel_->focusWidget() == field_) field_->clearFocus();
  // The floating popup gives the keyboard back: it takes it only for typing.
  if (!windowed_) panel_->setAcceptsFocus(false);
  holdEscapeWhileShown();
  (void)engineCall(QStringLiteral("set_searching"), {{QStringLiteral("on"), false}});
}

void PopupController::focusSearchField() {
  takeKeyboard();
  field_->selectAll();
}

void PopupController::takeKeyboard() {
  if (!panel_->isVisible()) panel_->orderFront();
  panel_->makeKey();
  field_->setFocus(Qt::OtherFocusReason);
  // The window manager may take a moment to hand the focus over; ask once more.
  QTimer::singleShot(0, this, [this] {
    // Checked again because the mode may have ended or the panel been hidden before this runs;
    // asking regardless would take the keyboard back from the user's program.
    if (searching_ && panel_->isVisible() && !panel_->isActiveWindow()) {
      panel_->makeKey();
      field_->setFocus(Qt::OtherFocusReason);
    }
  });
}

// Completions are asked for at once, while the search waits for a pause in the typing and is not
// recorded.
void PopupController::searchTextChanged() {
  query_ = field_->text();
  updateSuggestions();
  searchTimer_.start(searchDelayMs_, [this] { runSearch(false); });
}

void PopupController::updateSuggestions() {
  suggestions_.clear();
  // Completions extend the end of the text, so there are none while the caret stands inside it or
  // an input method is still composing.
  const bool caretAtEnd = field_->caret() == field_->text().size() && !field_->hasMarkedText();
  if (caretAtEnd && !entry::trimSpacesAndTabs(query_).isEmpty()) {
    const CallResult reply =
        engineCall(QStringLiteral("complete"), {{QStringLiteral("text"), query_}, {QStringLiteral("limit"), suggestMax_}});
    suggestions_ = completionsOf(reply ? *reply : QJsonValue());
    // A single completion equal to the query would offer nothing new.
    if (suggestions_.size() == 1 && suggestions_.first().first == query_) suggestions_.clear();
    // At a large zoom, the rows that leave the first result's head line in sight.
    const qreal room = root_->height() - (toolbarHeight_ + searchBarHeight(zoom_));
    suggestions_ = suggestions_.first(suggestRowsThatFit(suggestions_.size(), room, zoom_));
  }
  // The highlight is an index into the old list, so it must not survive a new one.
  suggestSel_.reset();
  suggestBox_->setItems(suggestions_, std::nullopt);
  showSuggestions(!suggestions_.isEmpty());
}

void PopupController::showSuggestions(bool shown) {
  suggestBox_->setVisible(shown);
  layoutViews();
}

// Searches for the field's text now, dropping the delayed search so that Return soon after a
// keystroke does not search twice. `query_` keeps the text as typed; the engine gets it without
// the spaces and tabs around it.
void PopupController::runSearch(bool record) {
  searchTimer_.stop();
  query_ = field_->text();
  const QString q = entry::trimSpacesAndTabs(query_);
  const QJsonObject payload = searchPayload(q);
  if (record) {
    (void)engineCall(QStringLiteral("record_search"), {{QStringLiteral("payload"), payload}});
    // Reloaded after the recording call, so that the list can take in the new entry.
    reloadSideList(true);
    field_->selectAll();
  }
  render(payload, false);
}

QJsonObject PopupController::searchPayload(const QString& query) {
  const CallResult reply = engineCall(QStringLiteral("search"), {{QStringLiteral("query"), query}});
  return searchPayloadOf(reply ? *reply : QJsonValue(), query);
}

// An index outside the list is ignored. The word goes into the field before `hideSuggestions()`
// clears the list it comes from.
void PopupController::pickSuggestion(qsizetype index) {
  if (index < 0 || index >= suggestions_.size()) return;
  field_->setText(suggestions_[index].first);
  query_ = field_->text();
  field_->setCursorPosition(static_cast<int>(field_->text().size()));
  hideSuggestions();
  runSearch(true);
}

void PopupController::hideSuggestions() {
  suggestions_.clear();
  suggestSel_.reset();
  suggestBox_->setItems({}, std::nullopt);
  showSuggestions(false);
}

void PopupController::searchFor(const QString& text) {
  field_->setText(text);
  field_->setCursorPosition(static_cast<int>(text.size()));
  // Run for the completions; the delayed search it starts is dropped by the immediate one below.
  searchTextChanged();
  runSearch(false);
}

void PopupController::scrollEntryBy(qreal delta) {
  QScrollBar* bar = text_->verticalScrollBar();
  const qreal y = scrolledTo(bar->value(), delta, text_->contentHeight(), text_->viewport()->height());
  bar->setValue(static_cast<int>(std::lround(y)));
}

// True means that the command was dealt with here; false leaves it to the field, as the caret keys
// need.
bool PopupController::handleFieldCommand(FieldCommand command) {
  switch (command) {
    case FieldCommand::InsertNewline:
      if (suggestSel_) {
        pickSuggestion(*suggestSel_);
      } else {
        hideSuggestions();
        runSearch(true);
      }
      return true;
    case FieldCommand::InsertTab:
      // Without a highlight Tab takes the first row; without a list it does nothing, yet still
      // counts as handled.
      if (!suggestions_.isEmpty()) pickSuggestion(suggestSel_.value_or(0));
      return true;
    case FieldCommand::Cancel:
      // Escape goes back one step at a time: first the completions, then the search mode when
      // pinned, or the whole popup when floating.
      if (!suggestions_.isEmpty()) {
        hideSuggestions();
      } else if (windowed_) {
        exitSearchMode();
        refitHeight();
      } else {
        closePanel();
      }
      return true;
    case FieldCommand::MoveDown:
    case FieldCommand::MoveUp: {
      const bool down = command == FieldCommand::MoveDown;
      if (suggestions_.isEmpty()) {
        scrollEntryBy(down ? kEntryLineStep : -kEntryLineStep);
        return true;
      }
      // The highlight leaves the typed text alone; Return or Tab then puts the chosen word into
      // the field.
      suggestSel_ = movedHighlight(suggestSel_, suggestions_.size(), down);
      suggestBox_->setItems(suggestions_, suggestSel_);
      showSuggestions(true);
      return true;
    }
    case FieldCommand::PageDown: scrollEntryBy(kEntryPageStep); return true;
    case FieldCommand::PageUp: scrollEntryBy(-kEntryPageStep); return true;
    // Moving the caret off the end closes the completions, and moving it back there can bring them
    // up again.
    case FieldCommand::MoveLeft:
    case FieldCommand::MoveRight:
    case FieldCommand::MoveToBeginningOfLine:
    case FieldCommand::MoveToEndOfLine:
      // After the field has moved the caret.
      QTimer::singleShot(0, this, [this] { updateSuggestions(); });
      return false;
    case FieldCommand::None: return false;
  }
  return false;
}

}  // namespace kivomar::popup
