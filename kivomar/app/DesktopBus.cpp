#include "app/DesktopBus.h"

#include <QDBusVariant>

#include <QStringList>
#include <QVariantMap>

namespace kivomar {

QDBusMessage noticeMessage(const QString& title, const QString& body) {
  QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(kNoticeService), QLatin1String(kNoticePath),
                                                  QLatin1String(kNoticeInterface), QStringLiteral("Notify"));
  m << QStringLiteral("Kivomar")     // app_name
    << uint(0)                       // replaces_id: a new notice
    << QStringLiteral("kivomar")     // app_icon: the name in the icon theme
    << title << body                 // summary, body
    << QStringList()                 // actions
    << QVariantMap()                 // hints
    << int(-1);                      // expire_timeout: the server's default
  return m;
}

void postNotice(const QString& title, const QString& body, QDBusConnection bus) {
  if (!bus.isConnected()) return;
  QDBusMessage m = noticeMessage(title, body);
  // The answer (the notice's id, or an error when no server runs) is of no use.
  m.setAutoStartService(true);
  (void)bus.send(m);
}

QDBusMessage accessibilityOnMessage() {
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
  m << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
  return m;
}

void switchAccessibilityOn(QDBusConnection bus) {
  if (!bus.isConnected()) return;
  (void)bus.send(accessibilityOnMessage());
}

}  // namespace kivomar
