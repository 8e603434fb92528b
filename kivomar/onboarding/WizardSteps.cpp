// The six steps of the setup wizard and the blocks their bodies are built from: help texts, grids
// of choice tiles, a custom key row, toggles and an error line. Every click stores at once through
// `applyWizardChoice`, which redraws the window, so the selected tile, the header text and the
// preview always show the stored value.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "onboarding/OnboardingRules.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/RichLabel.h"
#include "onboarding/WizardControls.h"
#include "onboarding/WizardWindow.h"
#include "services/HotkeyText.h"
#include "services/KeyRecorder.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Fonts.h"
#include "toolkit/MessageLine.h"
#include "toolkit/UserDefaults.h"

namespace kivomar::onboarding {

namespace {

// The auto-speak user default: true when missing or not a Boolean (a Boolean written to the
// defaults file reads back as the text "true" or "false").
bool autoSpeak() {
  // A missing key gives an invalid QVariant, whose type is neither Bool nor QString, so it falls
  // through both tests to the default of true.
  const QVariant v = userDefaults().value(QLatin1String(kAutoSpeakDefault));
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) {
    // Only the exact lower-case text "false" turns speech off; "False", "0" or an empty text all
    // count as true.
    if (v.toString() == QLatin1String("false")) return false;
  }
  return true;
}

// Tells a stored key that has its own tile from a custom one. The steps with a key recorder use it
// to decide whether the recorder shows the key, by the same exact comparison that selects a tile.
bool isOneOf(const QString& key, const QList<KeyChoice>& choices) {
  for (const KeyChoice& c : choices) {
    if (c.key == key) return true;
  }
  return false;
}

}  // namespace

void WizardWindowController::addHelpText(QVBoxLayout* body, const QString& text) {
  body->addWidget(makeWrappingLabel(text, fonts::system(12.5), theme().fgDim, 370), 0, Qt::AlignLeft);
}

// Places the tiles row by row, left to right. All tiles have one width, while the height is worked
// out for each row from its own notes, so one long note makes only its own row taller. `columns`
// must be above zero, because the loop steps by it and divides by it.
void WizardWindowController::addTileGrid(QVBoxLayout* body, const QList<ChoiceTile*>& tiles, int columns) {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(static_cast<int>(kTileSpacing));
  layout->setVerticalSpacing(static_cast<int>(kTileSpacing));
  const qreal w = tileWidth(columns);
  // With five tiles in two columns `start` is 0, 2 and 4; mid() stops at the end of the list, so
  // the last row simply holds one tile.
  for (qsizetype start = 0; start < tiles.size(); start += columns) {
    const QList<ChoiceTile*> row = tiles.mid(start, columns);
    QList<qreal> notes;
    for (const ChoiceTile* tile : row) {
      // The note is measured at the width left for it inside the tile, which is 22 less when there
      // is a swatch. A tile without a note passes -1, which keeps it apart from any measured
      // height.
      notes.push_back(tile->note() ? ChoiceTile::noteHeight(*tile->note(), w - (tile->swatch() ? 48 : 26)) : -1);
    }
    const int h = tileRowHeight(notes);
    for (qsizetype i = 0; i < row.size(); ++i) {
      row[i]->setFixedSize(static_cast<int>(w), h);
      // The grid row comes from whole division: `start` 4 with two columns gives row 2.
      layout->addWidget(row[i], static_cast<int>(start / columns), static_cast<int>(i));
    }
  }
  body->addWidget(grid, 0, Qt::AlignLeft);
}

// Takes a control that outlives the card, here one of the two key recorders. Adding it to the
// layout makes the new row its parent, so renderStep has to move it out again before it clears the
// cards.
void WizardWindowController::addCustomRow(QVBoxLayout* body, QWidget* control) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(makeLabel(QStringLiteral("或自訂:"), fonts::system(12.5), theme().fgDim));
  control->setFixedWidth(300);
  layout->addWidget(control);
  // renderStep hid the recorder explicitly, and such a widget stays hidden when its parent is
  // shown, so it has to be shown by name.
  control->show();
  body->addWidget(row, 0, Qt::AlignLeft);
}

// Gives the open step a place for its errors. The line belongs to the card body and goes with it
// at the next redraw; `errorLabel_` is valid only until then, which is why renderStep resets it
// first.
void WizardWindowController::addErrorLine(QVBoxLayout* body) {
  auto* line = new MessageLine;
  line->setFont(fonts::system(12.5));
  line->setPreferredWidth(370);
  setTextColor(line, errorText(theme()));
  // Takes no room in the card until showWizardError fills it and shows it.
  line->hide();
  body->addWidget(line);
  errorLabel_ = line;
}

// The tile holds its own copy of `changes`, since callers pass temporaries, and reaches the wizard
// through a QPointer, so a click that comes after the wizard is gone does nothing. `on` is fixed
// when the tile is made: the selection moves because the redraw makes new tiles.
ChoiceTile* WizardWindowController::makeTile(const QString& title, const QString& note, bool on,
                                             std::optional<Theme> swatch, const QJsonObject& changes) {
  QPointer<WizardWindowController> self(this);
  return new ChoiceTile(title, note, on, theme(), std::move(swatch), [self, changes] {
    if (self) self->applyWizardChoice(changes);
  });
}

Toggle* WizardWindowController::makeToggle(const QString& title, const QString& note, bool on,
                                           std::function<void(bool)> changed) {
  return new Toggle(title, note, on, theme(), std::move(changed));
}

// Makes the callback for a toggle that stands for one Boolean setting: switching "holdScan" off
// sends {"holdScan": false} to applyWizardChoice.
std::function<void(bool)> WizardWindowController::writes(const QString& key) {
  QPointer<WizardWindowController> self(this);
  return [self, key](bool on) {
    if (self) self->applyWizardChoice(QJsonObject{{key, on}});
  };
}

// Only registers the steps; no body is built here. buildWizardCards calls this before the window
// and the recorders exist, so code outside the body lambdas must not touch them. renderStep runs
// the lambda of the open step at each redraw, by which time they are made.
void WizardWindowController::buildSteps() {
  QPointer<WizardWindowController> self(this);
  // Reads `settings_` at the time of the call, not when the steps are registered, so each redraw
  // sees the values stored last.
  auto values = [self] { return self ? readWizardValues(self->settings_) : WizardValues{}; };
  // Turns a step index into the function that gives its header text. The index passed has to match
  // the position in `cards_` and in the titles, since all three are looked up by number.
  auto now = [self, values](int step) {
    return [self, values, step] { return self ? stepHeaderText(step, values()) : QString(); };
  };
  const QList<QString>& titles = stepTitles();

  // 配色
  cards_.push_back({titles[0], now(0), [this, values](QVBoxLayout* body) {
                      const WizardValues v = values();
                      addHelpText(body, QStringLiteral("彈出視窗和所有視窗都用這個配色。"));
                      QList<ChoiceTile*> tiles;
                      for (const ThemeTileChoice& t : wizardThemes()) {
                        tiles.push_back(makeTile(t.label, QString(), t.name == v.theme, themeNamed(t.name),
                                                 QJsonObject{{QStringLiteral("theme"), t.name}}));
                      }
                      addTileGrid(body, tiles, 3);
                    }});

  // 查字按鍵
  cards_.push_back({titles[1], now(1), [this, values](QVBoxLayout* body) {
                      const WizardValues v = values();
                      addHelpText(body, QStringLiteral("滑鼠移到字上,輕按一下這個鍵,釋義就出現在字旁邊。"));
                      QList<ChoiceTile*> tiles;
                      for (const KeyChoice& c : triggerChoices()) {
                        tiles.push_back(makeTile(hotkeyDescription(c.key), c.note, c.key == v.triggerKey, std::nullopt,
                                                 QJsonObject{{QStringLiteral("triggerKey"), c.key}}));
                      }
                      addTileGrid(body, tiles, 2);
                      // A custom key is shown in the recorder and a key from the list by its tile,
                      // so the choice appears in one place. The recorder is emptied when a tile
                      // matches, or it would go on showing an older custom key.
                      triggerRecorder_->setValue(isOneOf(v.triggerKey, triggerChoices()) ? QString() : v.triggerKey);
                      triggerRecorder_->refreshTitle();
                      addCustomRow(body, triggerRecorder_);
                      body->addWidget(makeToggle(QStringLiteral("按住連續查"),
                                                 QStringLiteral("按住不放、移動滑鼠,指到哪查到哪。"), v.holdScan,
                                                 writes(QStringLiteral("holdScan"))),
                                      0, Qt::AlignLeft);
                      addErrorLine(body);
                    }});

  // 查詢框快捷鍵
  cards_.push_back({titles[2], now(2), [this, values](QVBoxLayout* body) {
                      const WizardValues v = values();
                      addHelpText(body, QStringLiteral("在任何地方按這組鍵,打開查詢框自己輸入英文、日文或中文。"));
                      QList<ChoiceTile*> tiles;
                      for (const KeyChoice& c : searchHotkeyChoices()) {
                        // An empty key is the choice of having no shortcut. It keeps this title
                        // and its own note, and is stored as an empty text, for which
                        // renderPreview leaves out the search row.
                        QString title = QStringLiteral("不使用");
                        QString note = c.note;
                        if (!c.key.isEmpty()) {
                          title = shortcutLabel(c.key);
                          // The full key name follows the note, if there is one: note "A" and name
                          // "B" give "A · B", and without a note just "B".
                          note = (c.note.isEmpty() ? QString() : c.note + QStringLiteral(" · ")) + hotkeyFullName(c.key);
                        }
                        tiles.push_back(makeTile(title, note, c.key == v.searchHotkey, std::nullopt,
                                                 QJsonObject{{QStringLiteral("searchHotkey"), c.key}}));
                      }
                      addTileGrid(body, tiles, 2);
                      hotkeyRecorder_->setValue(isOneOf(v.searchHotkey, searchHotkeyChoices()) ? QString()
                                                                                               : v.searchHotkey);
                      hotkeyRecorder_->refreshTitle();
                      addCustomRow(body, hotkeyRecorder_);
                      addErrorLine(body);
                    }});

  // 查哪些語言
  cards_.push_back({titles[3], now(3), [this, values](QVBoxLayout* body) {
                      const WizardValues v = values();
                      // Both tiles write the same key with opposite values and read the same
                      // Boolean, so exactly one of them is selected.
                      addTileGrid(body,
                                  {makeTile(QStringLiteral("日文＋英文"), QStringLiteral("英文字也查,附 KK 音標、例句和難度"),
                                            v.englishLookup, std::nullopt,
                                            QJsonObject{{QStringLiteral("englishLookup"), true}}),
                                   makeTile(QStringLiteral("只查日文"), QStringLiteral("指到英文時不跳出視窗"),
                                            !v.englishLookup, std::nullopt,
                                            QJsonObject{{QStringLiteral("englishLookup"), false}})},
                                  2);
                    }});

  // 彈出視窗大小
  cards_.push_back({titles[4], now(4), [this, values](QVBoxLayout* body) {
                      const WizardValues v = values();
                      addHelpText(body, QStringLiteral("之後也可以直接拖視窗邊緣調整大小。"));
                      QList<ChoiceTile*> tiles;
                      for (const SizePreset& p : sizePresets()) {
                        // Width and height must both match, so a stored size that fits no preset
                        // leaves every tile unselected. Both go into one change and are saved
                        // together, so a failed save cannot leave a mix of two presets.
                        tiles.push_back(makeTile(p.title, p.note, p.width == v.popupWidth && p.height == v.popupMaxHeight,
                                                 std::nullopt,
                                                 QJsonObject{{QStringLiteral("popupWidth"), p.width},
                                                             {QStringLiteral("popupMaxHeight"), p.height}}));
                      }
                      addTileGrid(body, tiles, 3);

                      const Theme t = theme();
                      auto* tip = new RoundedView(8);
                      tip->setFill(tipFill(t));
                      tip->setFixedWidth(370);
                      // Changes the dim text colour in a copy only, so the tip can differ from the
                      // rest of the card without touching the theme used elsewhere.
                      Theme onTip = t;
                      onTip.fgDim = tipText(t);
                      auto* text = new RichLabel(keycapString(
                          {QStringLiteral("字的大小:在彈出視窗、查詢歷史或突發奇想視窗裡,按住 "), Keycap{QStringLiteral("Ctrl")},
                           QStringLiteral(" 滾動滑鼠滾輪(或在觸控板上雙指捏合)就能放大或縮小,會記住。")},
                          onTip, 12.5));
                      // The wrap width is the tip's 370 less the left and right margins of 10
                      // each.
                      text->setWrapping(true, 350);
                      auto* inside = new QVBoxLayout(tip);
                      inside->setContentsMargins(10, 8, 10, 8);
                      inside->addWidget(text);
                      body->addWidget(tip, 0, Qt::AlignLeft);
                    }});

  // 使用習慣
  cards_.push_back({titles[5], now(5), [this, values, self](QVBoxLayout* body) {
                      const WizardValues v = values();
                      // Captures by reference, which is fine only because it is used within this
                      // call. The `changed` callbacks are kept by the toggles and must hold their
                      // own guarded pointer.
                      auto add = [&](const char16_t* title, const char16_t* note, bool on, std::function<void(bool)> changed) {
                        body->addWidget(makeToggle(QString::fromUtf16(title), QString::fromUtf16(note), on, std::move(changed)),
                                        0, Qt::AlignLeft);
                      };
                      add(u"登入時自動啟動", u"登入電腦後自動在系統匣待命。", v.autostart, writes(QStringLiteral("autostart")));
                      add(u"記錄查過的單字", u"查過的字進「查詢歷史」,可以分資料夾、匯出。", v.recordHistory,
                          writes(QStringLiteral("recordHistory")));
                      // This toggle reads and writes the user defaults instead of `settings_`, so
                      // it works even when the settings could not be read.
                      add(u"突發奇想點字就發音", u"關掉的話,只有按 🔊 才會念出來。", autoSpeak(), [self](bool on) {
                        // A preference of the word map only: stored in the user defaults, nothing redrawn.
                        if (!self) return;
                        userDefaults().setValue(QLatin1String(kAutoSpeakDefault), on);
                        self->setStatus(QStringLiteral("已套用 ✓"));
                      });
                      add(u"自動檢查更新", u"有新版本時通知你;更新檔通過簽章驗證才會安裝。", v.autoUpdateCheck,
                          writes(QStringLiteral("autoUpdateCheck")));
                      addErrorLine(body);
                    }});
}

}  // namespace kivomar::onboarding
