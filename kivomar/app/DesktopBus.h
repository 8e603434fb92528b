// What the application asks of the desktop session over D-Bus.
//
// Notices: freedesktop notifications (org.freedesktop.Notifications on the session bus), shown by
// whatever notification server the desktop runs.
// `postNotice` sends one Notify call and does not wait for the answer: a desktop without a
// notification server, or without a session bus, simply shows nothing. Each notice is new (it
// replaces none) and goes away after the server's usual time. The application's icon name
// ("kivomar", installed in the icon theme) goes with it.
//
// Accessibility: applications show their text to assistive tools (the capture helper reads it over
// AT-SPI) once the session's accessibility status (org.a11y.Status IsEnabled, kept by the AT-SPI bus
// launcher) is on. AT-SPI has no per-application trust to grant, so switching that status on is
// the whole of the step; it stays on in the desktop's settings.
//
// Main thread only.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace kivomar {

inline constexpr const char* kNoticeService = "org.freedesktop.Notifications";
inline constexpr const char* kNoticePath = "/org/freedesktop/Notifications";
inline constexpr const char* kNoticeInterface = "org.freedesktop.Notifications";

// The Notify call of one notice: application "Kivomar", replacing none, the application's icon, the
// title and body, no actions, no hints, the server's default time-out.
QDBusMessage noticeMessage(const QString& title, const QString& body);

// Sends the notice on `bus` (the session bus by default); failures are not reported.
void postNotice(const QString& title, const QString& body, QDBusConnection bus = QDBusConnection::sessionBus());

// The Set call that switches the session's accessibility status on.
QDBusMessage accessibilityOnMessage();
// Sends it on `bus` without waiting; a session without the accessibility bus ignores it.
void switchAccessibilityOn(QDBusConnection bus = QDBusConnection::sessionBus());

}  // namespace kivomar
