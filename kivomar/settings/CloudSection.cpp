/*
 * Builds the two views of the account section once and switches between them according to the last
 * status rendered. An action checks its input, then goes to the engine, mostly through
 * `callAsync`, which renders a status object found in the reply before the action's own completion
 * sets messages. The device rows are thrown away and made again by each signed-in render, so no
 * pointer to a row's widget may be kept across renders without a guard. Messages go to
 * `loginStatus` in the signed-out view and to `moreStatus` in the signed-in one.
 */
#include "settings/CloudSection.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QAbstractButton>
#include <QPainter>

#include <cmath>

#include "bridge/EngineCall.h"
#include "settings/CloudRules.h"
#include "settings/SettingsWindow.h"
#include "toolkit/ThemedControls.h"
#include "toolkit/Timers.h"
#include "toolkit/Zoomable.h"

namespace kivomar::settings {
namespace {

constexpr int kDeleteArmMs = 5000;
const QString kDeleteTitle = QStringLiteral("刪除帳號");
const QString kDeleteArmedTitle = QStringLiteral("再按一次確認刪除");

// The disclosure triangle before "更多": pointing right while closed, down while open.
class Disclosure : public QAbstractButton, public Zoomable {
 public:
  // The size is set here at once, because the button has none of its own until `zoomChanged` has
  // run.
  Disclosure() {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    zoomChanged();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The secondary text colour of the window's theme.
    painter.setBrush(palette().color(QPalette::PlaceholderText));
    const QPointF c = QRectF(rect()).center();
    // The shape is placed around the centre in fractions of r. With r = 4 the closed triangle runs
    // from 2.4 left of the centre to 3.2 right of it, and 4 up and down.
    const qreal r = z(4);
    QPolygonF triangle;
    if (isChecked()) {
      triangle << QPointF(c.x() - r, c.y() - r * 0.6) << QPointF(c.x() + r, c.y() - r * 0.6) << QPointF(c.x(), c.y() + r * 0.8);
    } else {
      triangle << QPointF(c.x() - r * 0.6, c.y() - r) << QPointF(c.x() - r * 0.6, c.y() + r) << QPointF(c.x() + r * 0.8, c.y());
    }
    painter.drawPolygon(triangle);
  }
  void zoomChanged() override {
    // `setFixedSize` takes whole pixels, so the scaled side is rounded rather than cut off.
    setFixedSize(static_cast<int>(std::lround(z(16))), static_cast<int>(std::lround(z(16))));
    update();
  }
};

}  // namespace

CloudSection::CloudSection(SettingsWindowController* owner) : QObject(owner), owner_(owner) {}

QList<QWidget*> CloudSection::views() {
  if (views_.isEmpty()) build();
  return views_;
}

void CloudSection::build() {
  SettingsWindowController& o = *owner_;
  email = o.makeField(QStringLiteral("你的 Email"), 280, [this] { sendCode(); });
  send = o.makeButton(QStringLiteral("寄驗證碼"), [this] { sendCode(); });
  code = o.makeField(QStringLiteral("6 位數驗證碼"), 140, [this] { signIn(); });
  verify = o.makeButton(QStringLiteral("登入"), [this] { signIn(); });
  codeRow = o.hstack({code, verify});
  // The row appears once `sendCode` has succeeded and is hidden again by a successful `signIn`.
  codeRow->hide();
  loginStatus = o.makeMessageLine(12, Tone::Secondary, 600);
  QLabel* note = o.makeLabel(QStringLiteral("登入後,查過的單字會同步到 Kivomar 的手機 App,走到哪都能複習;紀錄也會在你的各台電腦之間同步。"),
                             12, QFont::Normal, Tone::Secondary, 600);
  outView = o.vstack({note, o.hstack({email, send}), codeRow, loginStatus}, 8);

  account = o.makeLabel(QString(), 13, QFont::Medium);
  syncLine = o.makeLabel(QString(), 12, QFont::Normal, Tone::Secondary);
  syncButton = o.makeButton(QStringLiteral("立即同步"), [this] { syncNow(); });
  signOut = o.makeButton(QStringLiteral("登出"), [this] { doSignOut(); });
  moreToggle = new Disclosure;
  connect(moreToggle, &QAbstractButton::toggled, this, [this] { toggleMore(); });
  deleteButton = o.makeButton(kDeleteTitle, [this] { doDelete(); });
  deleteButton->setDanger(true);
  devices = o.vstack({}, 4);
  moreStatus = o.makeMessageLine(12, Tone::Secondary);
  more = o.vstack({o.makeLabel(QStringLiteral("已登入的裝置:")), devices, o.hstack({deleteButton, moreStatus})}, 8);
  // Matches the unchecked toggle. `render` leaves this part alone, so an opened list stays open
  // when a new status arrives.
  more->hide();
  inView = o.vstack({account, syncLine, o.hstack({syncButton, signOut}), o.hstack({moreToggle, o.makeLabel(QStringLiteral("更多"))}), more}, 8);
  inView->hide();
  views_ = {outView, inView};
}

void CloudSection::render(const QJsonObject& status) {
  // Called for its side effect: a status may arrive before the views were asked for, and the
  // controls below must exist.
  views();
  const QJsonValue signedInValue = status.value(QLatin1String("signedIn"));
  // An object without a boolean "signedIn" falls back to the signed-out view and leaves the
  // account controls untouched.
  if (!signedInValue.isBool()) {
    outView->show();
    inView->hide();
    return;
  }
  const bool signedIn = signedInValue.toBool();
  outView->setVisible(!signedIn);
  inView->setVisible(signedIn);
  if (!signedIn) return;

  // Must be set before the rows are made, since they are compared with it for the mark and the
  // button.
  thisDevice = status.value(QLatin1String("thisDevice")).toString();
  account->setText(status.value(QLatin1String("email")).toString());
  const bool syncing = status.value(QLatin1String("syncing")).toBool();
  // `syncNow` does not disable the button itself; it follows the "syncing" flag here.
  syncButton->setEnabled(!syncing);
  syncLine->setText(syncLineText(status));
  syncLine->setVisible(!syncLine->text().isEmpty());

  // The device rows are made anew from the status.
  QLayout* rows = devices->layout();
  // `takeAt` hands the item over, so it is deleted here, and deleting it does not delete its
  // widget. The widget goes by `deleteLater`, which keeps it valid until control is back in the
  // event loop.
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The old entries point to widgets that are about to be deleted.
  deviceRows.clear();
  for (const QJsonValue& value : status.value(QLatin1String("devices")).toArray()) {
    const QJsonObject device = value.toObject();
    DeviceRow row;
    row.label = owner_->makeLabel(deviceRowText(device, thisDevice));
    QList<QWidget*> parts{row.label};
    const QString id = deviceId(device);
    if (id != thisDevice) {
      row.signOut = owner_->makeButton(QStringLiteral("登出"));
      row.signOut->setFontSize(11);
      // The object name carries the id to `removeDevice`, which receives only the button.
      row.signOut->setObjectName(id);
      PillButton* button = row.signOut;
      // Set after creation, because the handler has to capture the button it belongs to.
      row.signOut->handler = [this, button] { removeDevice(button); };
      parts << row.signOut;
    }
    rows->addWidget(owner_->hstack(parts));
    deviceRows << row;
  }
}

void CloudSection::refresh() {
  // This call returns its result directly, so the section is drawn from it before the slower
  // refresh starts. On failure the section stays as it was.
  const CallResult status = engineCall(QStringLiteral("cloud_status"));
  if (!status || !status->isObject()) return;
  render(status->toObject());
  if (!status->toObject().value(QLatin1String("signedIn")).toBool()) return;
  // `callAsync` already renders the reply, so the completion has nothing left to do.
  callAsync(QStringLiteral("cloud_refresh"), {}, nullptr, [](const CallResult&) {});
}

void CloudSection::callAsync(const QString& method, const QJsonObject& params, PillButton* button,
                             std::function<void(const CallResult&)> then) {
  if (button) button->setEnabled(false);
  // A device row's button can be deleted by another render while the call is running; the guard
  // then reads null and the enabling is skipped.
  QPointer<PillButton> guarded(button);
  engineCallAsync(method, params, this, [this, guarded, then = std::move(then)](CallResult result) {
    // Rendering comes first, so that texts and visibility set by `then` are the last word.
    if (result && result->isObject()) render(result->toObject());
    if (guarded) guarded->setEnabled(true);
    then(result);
  });
}

void CloudSection::sendCode() {
  const QString address = email->text().trimmed();
  if (!plausibleEmail(address)) {
    loginStatus->setText(QStringLiteral("請輸入 Email"));
    return;
  }
  loginStatus->setText(QStringLiteral("寄送中…"));
  // The address is captured, so the message names the one used for this call even if the field has
  // been edited since.
  callAsync(QStringLiteral("cloud_email_start"), {{QStringLiteral("email"), address}}, send,
            [this, address](const CallResult& result) {
              if (!result) {
                loginStatus->setText(result.error().message);
                return;
              }
              codeRow->show();
              // A reply that is a text fills the field; any other success empties it, which clears
              // a code typed earlier.
              code->setText(result->isString() ? result->toString() : QString());
              code->setFocus();
              loginStatus->setText(QStringLiteral("驗證碼已寄到 ") + address + QStringLiteral(",10 分鐘內有效。"));
            });
}

void CloudSection::signIn() {
  const QString address = email->text().trimmed();
  const QString typed = code->text().trimmed();
  // Checked before the call, so a code of the wrong length costs no request.
  if (!plausibleCode(typed)) {
    loginStatus->setText(QStringLiteral("請輸入 6 位數驗證碼"));
    return;
  }
  loginStatus->setText(QStringLiteral("登入中…"));
  callAsync(QStringLiteral("cloud_email_verify"), {{QStringLiteral("email"), address}, {QStringLiteral("code"), typed}},
            verify, [this](const CallResult& result) {
              if (!result) {
                loginStatus->setText(result.error().message);
                return;
              }
              // The form is emptied, so it starts afresh if the signed-out view shows again.
              loginStatus->clear();
              code->clear();
              codeRow->hide();
            });
}

void CloudSection::syncNow() {
  // Progress shows through the "cloud-changed" events of the sync itself.
  engineCallAsync(QStringLiteral("cloud_sync_now"), {}, this, [](CallResult) {});
}

void CloudSection::doSignOut() { callAsync(QStringLiteral("cloud_sign_out"), {}, signOut, [](const CallResult&) {}); }

void CloudSection::toggleMore() {
  more->setVisible(moreToggle->isChecked());
}

void CloudSection::removeDevice(PillButton* sender) {
  const QString id = sender->objectName();
  // A device listed without an id has a button with an empty name, and pressing it sends nothing.
  if (id.isEmpty()) return;
  callAsync(QStringLiteral("cloud_remove_device"), {{QStringLiteral("id"), id}}, sender,
            [this](const CallResult& result) {
              // Success needs no message, as a returned status has already rebuilt the rows.
              if (!result) moreStatus->setText(result.error().message);
            });
}

void CloudSection::doDelete() {
  // The first press only arms the button and returns; a press while it is armed goes on to the
  // request below.
  if (!deleteArmed) {
    deleteArmed = true;
    deleteButton->setTitle(kDeleteArmedTitle);
    deleteButton->setArmed(true);
    // The timer is given no owner object, so the callback has to check for itself that the section
    // still exists.
    QPointer<CloudSection> self(this);
    timerService().schedule(kDeleteArmMs, [self] {
      if (!self) return;
      self->deleteArmed = false;
      self->deleteButton->setTitle(kDeleteTitle);
      self->deleteButton->setArmed(false);
    });
    return;
  }
  // Disarmed before the request goes out, so after a failure deleting takes two presses again.
  deleteArmed = false;
  deleteButton->setTitle(kDeleteTitle);
  deleteButton->setArmed(false);
  callAsync(QStringLiteral("cloud_delete_account"), {}, deleteButton, [this](const CallResult& result) {
    if (!result) {
      moreStatus->setText(result.error().message);
      return;
    }
    // Written to the signed-out view, which is the one showing once a signed-out status has been
    // rendered.
    loginStatus->setText(QStringLiteral("帳號與雲端資料已刪除,這台電腦上的紀錄仍保留。"));
  });
}

}  // namespace kivomar::settings
