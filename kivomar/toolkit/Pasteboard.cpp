#include "toolkit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "toolkit/Toast.h"

namespace kivomar {
namespace {

class SystemPasteboard final : public Pasteboard {
 public:
  bool writeText(const QString& text) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->clear();
    clipboard->setText(text);
    // X11 gives no write result: the clipboard is ours when it reads back our text.
    return clipboard->text() == text;
  }
};

Pasteboard* g_pasteboard = nullptr;

}  // namespace

void setPasteboard(Pasteboard* board) { g_pasteboard = board; }

Pasteboard& pasteboard() {
  if (g_pasteboard) return *g_pasteboard;
  static SystemPasteboard system;
  return system;
}

bool copyToPasteboard(const QString& text) {
  if (!pasteboard().writeText(text)) return false;
  showToast(QStringLiteral("已複製 ") + text);
  return true;
}

}  // namespace kivomar
