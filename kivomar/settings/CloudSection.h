// The account and sync section of the settings window: signing in with a code sent by e-mail,
// the signed-in account with the state of the sync, syncing at once, signing out, the devices of
// the account (each but this one can be signed out) and deleting the account with a second press.
//
// The section keeps no account data: it sends requests through the bridge and draws itself from
// the cloud status object that the engine returns from most cloud methods and sends with every
// "cloud-changed" event (`render`). The section belongs to the settings window's controller and
// lives as long as it; completions of its asynchronous calls do nothing once it is gone. Only the
// button pressed for a call is disabled while the call runs, so several calls may be in flight;
// each completion renders the status its reply carries. Main thread only.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "bridge/EngineCall.h"

class QLabel;
class QLineEdit;
class QAbstractButton;
class QWidget;

namespace kivomar {
class PillButton;
}

namespace kivomar::settings {

class SettingsWindowController;

class CloudSection : public QObject {
  Q_OBJECT
 public:
  explicit CloudSection(SettingsWindowController* owner);

  // The signed-out view and the signed-in view, built on first use; exactly one shows once a
  // status has been rendered (before that the signed-out view).
  QList<QWidget*> views();

  // Draws the section from a cloud status object.
  void render(const QJsonObject& status);
  // Reads the status (and, when signed in, fetches the account afresh); run when the window shows.
  void refresh();

  // Actions.
  void sendCode();
  void signIn();
  void syncNow();
  void doSignOut();
  void toggleMore();
  void removeDevice(PillButton* sender);
  void doDelete();

  // The controls (for the tests).
  QWidget* outView = nullptr;
  QLineEdit* email = nullptr;
  PillButton* send = nullptr;
  QWidget* codeRow = nullptr;
  QLineEdit* code = nullptr;
  PillButton* verify = nullptr;
  QLabel* loginStatus = nullptr;
  QWidget* inView = nullptr;
  QLabel* account = nullptr;
  QLabel* syncLine = nullptr;
  PillButton* syncButton = nullptr;
  PillButton* signOut = nullptr;
  QAbstractButton* moreToggle = nullptr;
  QWidget* more = nullptr;
  QWidget* devices = nullptr;
  QLabel* moreStatus = nullptr;
  PillButton* deleteButton = nullptr;
  bool deleteArmed = false;
  QString thisDevice;

  // The device rows of the last render: label, and the sign-out button (null for this device).
  struct DeviceRow {
    QLabel* label = nullptr;
    PillButton* signOut = nullptr;
  };
  QList<DeviceRow> deviceRows;

 private:
  void build();
  // Runs `method` on the thread pool with `button` disabled meanwhile; the reply is rendered when
  // it is a status object, the button enabled again, then `then` runs with the result.
  void callAsync(const QString& method, const QJsonObject& params, PillButton* button,
                 std::function<void(const CallResult&)> then);

  SettingsWindowController* owner_;
  QList<QWidget*> views_;
};

}  // namespace kivomar::settings
