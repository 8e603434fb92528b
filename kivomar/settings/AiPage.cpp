// The page AI 連接: the two permissions the MCP server reads from the settings, the set-up text
// for the chosen AI assistant with the server's path, and the counter and undo of the changes AI
// clients made to the history.
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTextEdit>

#include <cmath>
#include <string_view>

#include "bridge/EngineCall.h"
#include "toolkit/FailureReason.h"
#include "common/ai_settings_labels.h"
#include "settings/CodeBox.h"
#include "settings/McpSnippets.h"
#include "settings/SettingsWindow.h"
#include "toolkit/FlowRow.h"
#include "toolkit/Pasteboard.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/Timers.h"

namespace kivomar::settings {
namespace {

constexpr int kCopiedMs = 2000;
constexpr int kUndoArmMs = 5000;
// The page's names the AI server sends the user to (common/ai_settings_labels.h).
QString aiPageLabel(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kCopyTitle = QStringLiteral("複製");
const QString kUndoTitle = aiPageLabel(common::ai_settings::kUndo);
const QString kUndoArmedTitle = QStringLiteral("再按一次確認復原");
const QString kUndoingText = QStringLiteral("正在復原 AI 的修改…");

// The code box: as high as its text wrapped at the box's width now.
void fitCodeBox(QTextEdit* box) {
  box->setFixedHeight(static_cast<int>(std::ceil(box->document()->size().height())) + 2 * box->frameWidth());
}

}  // namespace

void SettingsWindowController::buildAiPage() {
  mcpRead = makeCheckbox(aiPageLabel(common::ai_settings::kAllowRead));
  mcpWrite = makeCheckbox(aiPageLabel(common::ai_settings::kAllowWrite));
  connect(mcpRead, &QCheckBox::clicked, this, [this] { mcpSwitchesChanged(); });
  mcpTabs = new Segments(mcpAssistants());
  mcpTabs->setTheme(shownTheme_);
  mcpTabs->setSelectedSegment(0);
  mcpTabs->onChange = [this](int) { mcpTabChanged(); };
  mcpHow = makeLabel(QString(), 13, QFont::Normal, Tone::Normal, 600);
  mcpCode = new CodeBox;
  mcpCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mcpCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mcpCode->setFrameShape(QFrame::NoFrame);
  mcpCode->document()->setDocumentMargin(6);
  metrics_.font(mcpCode, 12, QFont::Normal, ZoomMetrics::Family::Monospace);
  // At most 520 wide, narrower in a narrower window; always as high as its wrapped text.
  metrics_.maximumWidth(mcpCode, 520);
  metrics_.minimumWidth(mcpCode, 200);
  mcpCode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(mcpCode->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitCodeBox(mcpCode); });
  mcpCopy = makeButton(kCopyTitle, [this] { mcpCopyTapped(); });
  mcpChanges = makeMessageLine(13, Tone::Secondary);
  mcpUndo = makeButton(kUndoTitle, [this] { mcpUndoTapped(); });
  mcpUndo->setDanger(true);

  // The box takes the row's width up to its 520 points before its text wraps; where 200 points of it
  // leave no room for 複製, the button goes under it.
  auto* codeRow = static_cast<FlowRow*>(hstack({mcpCode, mcpCopy}));
  codeRow->setGrow(mcpCode, 520, 200, 520);
  addCard(aiPageLabel(common::ai_settings::kPage),
          QStringLiteral("把 Kivomar 接到你電腦上的 AI 助手,就能直接對它說「用我這週查的字考我」「這篇文章我哪些字不會」。"),
          {
              boxWithHelp(mcpRead, QStringLiteral("你查過的字、查字時的原句和複習紀錄,會交給你使用的 AI 服務。")),
              boxWithHelp(mcpWrite, QStringLiteral("加字、標記已熟、釘選、刪除。改錯了可以在下面復原。")),
              helpLabel(QStringLiteral("勾選後按右下角的「儲存設定」才會生效;取消勾選並儲存,AI 就立刻讀不到。")),
              makeLabel(QStringLiteral("接到哪一個 AI 助手?(只需做一次)")),
              mcpTabs,
              mcpHow,
              codeRow,
              hstack({mcpChanges, mcpUndo}),
          });
  refreshMcpSnippet();
}

void SettingsWindowController::mcpSwitchesChanged() {
  const bool read = mcpRead->isChecked();
  mcpWrite->setEnabled(read);
  if (!read) mcpWrite->setChecked(false);
}

void SettingsWindowController::mcpTabChanged() { refreshMcpSnippet(); }

void SettingsWindowController::refreshMcpChanges() {
  // While an undo runs, the counter says so, and the engine is not asked (its answer would wait for
  // the undo): the undo's end refreshes the page.
  if (undoRunning_) return;
  const CallResult info = engineCall(QStringLiteral("mcp_info"));
  mcpInfo = info && info->isObject() ? info->toObject() : QJsonObject();
  const QJsonValue changes = mcpInfo.value(QLatin1String("changes"));
  if (changes.isDouble() && changes.toDouble() > 0) {
    mcpChanges->setText(QStringLiteral("AI 修改了 ") + QString::number(changes.toInteger()) + QStringLiteral(" 筆資料"));
    mcpUndo->setEnabled(true);
  } else {
    mcpChanges->setText(QStringLiteral("AI 還沒有修改過資料"));
    mcpUndo->setEnabled(false);
  }
  refreshMcpSnippet();
}

void SettingsWindowController::refreshMcpSnippet() {
  const QJsonValue path = mcpInfo.value(QLatin1String("path"));
  const QJsonValue installed = mcpInfo.value(QLatin1String("installed"));
  const McpSnippet snippet = mcpSnippet(mcpTabs->selectedSegment(), path.isString() ? path.toString() : QString(),
                                        installed.isBool() && installed.toBool());
  mcpHow->setText(snippet.how);
  mcpCode->setCode(snippet.code);
  fitCodeBox(mcpCode);
  mcpCopy->setEnabled(installed.isBool() && installed.toBool());
}

void SettingsWindowController::mcpCopyTapped() {
  // Only a text that really reached the clipboard is reported as copied.
  if (!pasteboard().writeText(mcpCode->code())) return;
  mcpCopy->setTitle(QStringLiteral("已複製 ✓"));
  QPointer<SettingsWindowController> self(this);
  timerService().schedule(kCopiedMs, [self] {
    if (self) self->mcpCopy->setTitle(kCopyTitle);
  });
}

void SettingsWindowController::mcpUndoTapped() {
  // Undoing every AI change at once is destructive: the first press arms the button, a second
  // press within 5 seconds undoes.
  if (!undoArmed_) {
    undoArmed_ = true;
    mcpUndo->setTitle(kUndoArmedTitle);
    mcpUndo->setArmed(true);
    QPointer<SettingsWindowController> self(this);
    timerService().schedule(kUndoArmMs, [self] {
      if (!self) return;
      self->undoArmed_ = false;
      self->mcpUndo->setTitle(kUndoTitle);
      self->mcpUndo->setArmed(false);
    });
    return;
  }
  undoArmed_ = false;
  mcpUndo->setTitle(kUndoTitle);
  mcpUndo->setArmed(false);
  mcpUndo->setEnabled(false);
  // A long journal takes a while to undo: the engine works on it off this thread, and the window
  // goes on answering meanwhile.
  undoRunning_ = true;
  mcpChanges->setText(kUndoingText);
  engineCallAsync(QStringLiteral("mcp_undo"), {}, this, [this](CallResult undone) {
    undoRunning_ = false;
    if (!undone) {
      mcpChanges->setText(failureReason(undone.error().message, QStringLiteral("查詢歷史")));
      return;
    }
    const qint64 count = undone->isDouble() ? undone->toInteger() : 0;
    refreshMcpChanges();
    mcpChanges->setText(QStringLiteral("已復原 ") + QString::number(count) + QStringLiteral(" 筆"));
  });
}

}  // namespace kivomar::settings
