// The notice the launch shows once when the engine could not use settings.json (its
// "settings_problem" reply): that the settings went back to the defaults for this run, why, the
// file's path, and what becomes of the file: kept aside under a new name when it was damaged, or
// left untouched (and never overwritten) when it could not be read.
//
// It is a small window in the theme of the settings in force that stays until it is closed: a
// desktop notice may never be seen on a desktop without a notification server, and a toast is gone
// before a path can be read. Its text can be selected, so the paths can be copied. Main thread only.
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "toolkit/Theme.h"

class QLabel;

namespace kivomar {

class PillButton;

struct SettingsNoticeText {
  QString title;
  QString body;
  QStringList paths;  // the paths the body names, each on a line of its own
};

// The texts for the engine's "settings_problem" reply; none when there is nothing to tell (null,
// or a reply without a path).
std::optional<SettingsNoticeText> settingsNoticeText(const QJsonValue& reply);

class SettingsNoticeWindow : public QWidget {
  Q_OBJECT
 public:
  SettingsNoticeWindow(const SettingsNoticeText& text, const Theme& theme);

  QString title() const;
  QString body() const;
  PillButton* closeButton() const { return close_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* title_;
  QLabel* body_;
  PillButton* close_;
};

}  // namespace kivomar
