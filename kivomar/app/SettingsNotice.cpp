#include "app/SettingsNotice.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "toolkit/Fonts.h"
#include "toolkit/ThemePalette.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/ThemedView.h"
#include "toolkit/WindowPlacement.h"

namespace kivomar {
namespace {

constexpr int kMinWidth = 480;
constexpr int kMargin = 24;

QString member(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

QLabel* label(const QString& text, const QFont& font, const QColor& color) {
  auto* l = new QLabel(text);
  l->setFont(font);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

}  // namespace

std::optional<SettingsNoticeText> settingsNoticeText(const QJsonValue& reply) {
  const QJsonObject o = reply.toObject();
  const QString path = member(o, "path");
  if (path.isEmpty()) return std::nullopt;
  const QString reason = member(o, "reason");
  const QString movedTo = member(o, "movedTo");
  if (member(o, "problem") == QLatin1String("invalid") && !movedTo.isEmpty()) {
    return SettingsNoticeText{
        QStringLiteral("Kivomar 的設定已回到預設值"),
        QStringLiteral("設定檔%1：\n%2\n\n原本的檔案已另存為：\n%3\n\n外觀、按鍵和視窗大小等設定都回到了預設值，請到「設定」重新調整；"
                       "需要時可以從另存的檔案找回原本的值。")
            .arg(reason, path, movedTo),
        {path, movedTo}};
  }
  return SettingsNoticeText{
      QStringLiteral("Kivomar 無法讀取設定檔"),
      QStringLiteral("設定檔%1：\n%2\n\n所以這次以預設設定啟動，外觀、按鍵和視窗大小等都暫時回到預設值。為免其中的設定遺失，"
                     "Kivomar 不會覆寫這個檔案，修正之前也無法儲存設定。請修正這個檔案後重新啟動 Kivomar。")
          .arg(reason, path),
      {path}};
}

SettingsNoticeWindow::SettingsNoticeWindow(const SettingsNoticeText& text, const Theme& theme)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("kvSettingsNotice"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Kivomar"));
  setPalette(themePalette(theme));

  auto* root = new ThemedView;
  root->setFill(theme.bg);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(root);

  title_ = label(text.title, fonts::system(16, QFont::Bold), theme.fg);
  title_->setWordWrap(false);
  body_ = label(text.body, fonts::system(13), theme.fg);
  close_ = PillButton::make(QStringLiteral("知道了"), std::nullopt, [this] { close(); });
  close_->setTheme(theme);
  close_->setPrimary(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(kMargin, 20, kMargin, 18);
  column->setSpacing(12);
  column->addWidget(title_);
  column->addWidget(body_);
  column->addSpacing(4);
  column->addLayout(buttons);

  // Wide enough for the longest path on its line (a path is not broken), within the screen.
  const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                      : QRect(0, 0, 1440, 900);
  int widest = 0;
  for (const QString& path : text.paths) widest = std::max(widest, body_->fontMetrics().horizontalAdvance(path));
  const int width = std::clamp(widest + 2 * kMargin + 8, kMinWidth, std::max(kMinWidth, area.width() * 4 / 5));
  setFixedWidth(width);
  // The wrapped text's height at that width (adjustSize would measure it narrower).
  // Centred on the screen, within it, like every window (the placement belongs to the window).
  new WindowPlacement(this, QSize(width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height()),
                      WindowPlacement::Opening::Centred);
}

QString SettingsNoticeWindow::title() const { return title_->text(); }
QString SettingsNoticeWindow::body() const { return body_->text(); }

void SettingsNoticeWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kivomar
