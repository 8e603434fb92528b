// The welcome section (six theme swatches while no theme has been chosen), the page 外觀 (theme,
// popup size, windowed popup) and the page 查詢歷史 (recording, opening the history).
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

#include "settings/SettingsSeams.h"
#include "toolkit/AppServices.h"
#include "settings/SettingsWindow.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/Zoomable.h"

namespace kivomar::settings {
namespace {

// A theme sample: the theme's background with its border, "● " in its accent and the theme's
// label, then a line of Japanese and English text in its foreground. 92 × 48 at zoom 1.
class ThemeSwatch : public QAbstractButton, public Zoomable {
 public:
  // The theme and label are copied into the swatch, so it paints its own sample colours whatever
  // theme the window shows.
  ThemeSwatch(const Theme& theme, const QString& label) : theme_(theme), label_(label) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
    resize();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-pixel inset puts the centre of the one-pixel border on pixel centres, so the line
    // stays crisp and is not clipped at the widget's edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), z(8), z(8));
    painter.fillPath(outline, isDown() ? theme_.chip : theme_.bg);
    painter.setPen(QPen(theme_.border, 1));
    painter.drawPath(outline);
    const QFont font = fonts::system(z(12));
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const qreal lineHeight = fm.height();
    // Centres the two lines as one block: at a height of 48 and a line height of 15, the block
    // starts at 9 and the second line at 24.
    const qreal top = (height() - 2 * lineHeight) / 2;
    const QString bullet = QStringLiteral("● ");
    const qreal bulletWidth = fm.horizontalAdvance(bullet);
    const QString sample = QStringLiteral("猫 ねこ cat");
    // Both lines share one left edge, so the wider of the two decides where the block starts. The
    // label's line counts its bullet as well.
    const qreal width = std::max(bulletWidth + fm.horizontalAdvance(label_), fm.horizontalAdvance(sample));
    const qreal left = (this->width() - width) / 2;
    painter.setPen(theme_.accent);
    // Drawing at a point places the baseline there, not the top of the text, hence the added
    // ascent on every line.
    painter.drawText(QPointF(left, top + fm.ascent()), bullet);
    painter.setPen(theme_.fg);
    painter.drawText(QPointF(left + bulletWidth, top + fm.ascent()), label_);
    painter.drawText(QPointF(left, top + lineHeight + fm.ascent()), sample);
  }
  void zoomChanged() override { resize(); }

 private:
  // The size is fixed, so a zoom change has to set it again. The constructor calls this as well,
  // to give the swatch its first size.
  void resize() {
    setFixedSize(static_cast<int>(std::lround(z(92))), static_cast<int>(std::lround(z(48))));
    update();
  }

  Theme theme_;
  QString label_;
};

}  // namespace

// Builds the section hidden and puts it above everything else in the stack. Swatches are made in
// the order of settingsThemes(), and pickTheme relies on that order because a click passes only
// the index.
void SettingsWindowController::buildWelcome() {
  QList<QWidget*> row;
  const auto& themes = settingsThemes();
  for (int i = 0; i < themes.size(); ++i) {
    auto* swatch = new ThemeSwatch(themeNamed(themes[i].name), themes[i].label);
    // The index is captured by value, since the loop variable is gone by the time of a click.
    connect(swatch, &QAbstractButton::clicked, this, [this, i] { pickTheme(i); });
    swatches << swatch;
    row << swatch;
  }
  welcomeStatus = makeMessageLine(13);
  welcome = vstack({makeLabel(QStringLiteral("歡迎使用 Kivomar"), 15, QFont::DemiBold),
                    helpLabel(QStringLiteral("先挑一個喜歡的配色,彈出視窗和各個視窗都會用它。之後可以在「外觀」裡更換。")),
                    hstack(row), welcomeStatus},
                   8);
  welcome->hide();
  stack_->insertWidget(0, welcome);
}

// Chooses, stores and applies a theme in one step, unlike themePreview, which only applies it. The
// order matters: the pop-up is set first because the save reads the controls, and the window
// changes its look only after the save has succeeded.
void SettingsWindowController::pickTheme(int index) {
  const auto& themes = settingsThemes();
  if (index < 0 || index >= themes.size()) return;
  // Kept for the way back: with entry 0 selected and swatch 3 clicked, the pop-up goes to 3, and a
  // failed save returns it to 0.
  const int before = theme->indexOfSelectedItem();
  theme->setIndexOfSelectedItem(index);
  // The save stores every control of the window, the new theme among them.
  if (const std::optional<QString> failure = save()) {
    // Nothing was stored: the choice is not applied, and the pop-up shows the stored theme again.
    theme->setIndexOfSelectedItem(before);
    welcomeStatus->setText(QStringLiteral("儲存失敗: ") + *failure);
    return;
  }
  welcomeStatus->setText(QStringLiteral("已套用「") + themes[index].label + QStringLiteral("」。彈出視窗也會用這個配色。"));
  applyAppearance(themeNamed(themes[index].name));
}

// Shows the theme selected in the pop-up at once without storing it; nothing here calls save().
void SettingsWindowController::themePreview() {
  const auto& themes = settingsThemes();
  int index = theme->indexOfSelectedItem();
  // An index outside the list, such as -1 for no selection, falls back to the first theme. This
  // needs the list to hold at least one.
  if (index < 0 || index >= themes.size()) index = 0;
  applyAppearance(themeNamed(themes[index].name));
}

void SettingsWindowController::openHistory() {
  // The service is a hook that may be unset, in which case the button does nothing.
  if (appServices().openHistory) appServices().openHistory();
}

void SettingsWindowController::buildAppearancePage() {
  QStringList labels;
  // The labels keep the order of settingsThemes(), so a pop-up index can be used directly as an
  // index into that list. Sorting or filtering the labels here would make pickTheme and
  // themePreview apply the wrong theme.
  for (const SettingsTheme& t : settingsThemes()) labels << t.label;
  theme = MenuPill::make(labels);
  theme->setTheme(shownTheme_);
  theme->onChange = [this](int) { themePreview(); };

  // Whole numbers only; what the field holds when saved is read by the settings rules.
  auto sizeField = [this] {
    QLineEdit* field = makeField(QString(), 70);
    // The pattern limits what can be typed, not the range: "5", "-20" and an empty field all pass,
    // although the help text speaks of 260 to 1600. Nine digits at most keep the number within a
    // 32-bit int.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")), field));
    return field;
  };
  popupWidth = sizeField();
  popupHeight = sizeField();
  popupWindowed = makeCheckbox();

  addCard(QStringLiteral("外觀"),
          QStringLiteral("彈出視窗的配色和大小。字的大小在彈出視窗裡用 Ctrl + 滾輪調整(或在觸控板上雙指捏合)。"),
          {
              settingRow(QStringLiteral("配色主題"), QStringLiteral("設定視窗、彈出視窗和查詢歷史都會跟著換。"), theme),
              settingRow(QStringLiteral("彈出視窗寬度"), QStringLiteral("單位是點,260 到 1600。也可以直接拖彈出視窗的邊框。"),
                         popupWidth),
              settingRow(QStringLiteral("彈出視窗最大高度"), QStringLiteral("內容超過這個高度時改用捲動,180 到 1600。"),
                         popupHeight),
              checkboxRow(popupWindowed, QStringLiteral("釋義顯示在一般視窗"),
                          QStringLiteral("不再是跟著游標出現、點別處就消失的彈出視窗,而是一個有標題列的視窗:可以移動、縮放、縮到工作列,查到的字都顯示在裡面,直到你關掉它。彈出視窗工具列上的「固定」也能切換。")),
          });
}

void SettingsWindowController::buildHistoryPage() {
  // Created without a state; this function only builds the control and does not load the stored
  // setting into it.
  recordHistory = makeCheckbox();
  addCard(QStringLiteral("查詢歷史"), QStringLiteral("查過的字留下來,之後可以回頭看、搜尋,或展開成關聯圖。"),
          {
              checkboxRow(recordHistory, QStringLiteral("記錄查過的單字"),
                          QStringLiteral("只存在這台電腦上。關閉後不再新增紀錄,已經記下的不會刪除。")),
              settingRow(QStringLiteral("查詢歷史與突發奇想"),
                         QStringLiteral("左邊是查過的字(清單或圓形的關聯圖),右邊是完整釋義。"),
                         makeButton(QStringLiteral("開啟"), [this] { openHistory(); })),
          });
}

}  // namespace kivomar::settings
