/*
 * Sends desktop notifications over the session D-Bus to the freedesktop notification service, or
 * hands them to a process-wide hook when one is set. Hook is a function-local static, created on
 * first use and shared by SetHook and Show.
 */
#include "app/desktop/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace qv {
namespace {

TDesktopNotification::THook& Hook() {
  static TDesktopNotification::THook hook;
  return hook;
}

const char* const kService = "org.freedesktop.Notifications";

}  // namespace

void TDesktopNotification::SetHook(THook hook) {
  Hook() = std::move(hook);
}

bool TDesktopNotification::Show(const QString& title, const QString& text) {
  if (Hook()) {
    Hook()(title, text);
    return true;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The service name must be registered on the bus; otherwise no call is made and Show reports
  // false.
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
                                                     QStringLiteral("/org/freedesktop/Notifications"),
                                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, timeout
  // (-1: the server's default).
  call << QStringLiteral("quorvex") << 0u << QStringLiteral("video-x-generic") << title << text
       << QStringList() << QVariantMap() << -1;
  // send only queues the call without waiting for a reply, so true means the message was handed to
  // the bus, not that it was shown.
  return bus.send(call);
}

}  // namespace qv
