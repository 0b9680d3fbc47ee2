/*
 * Asks the system's login manager over the system D-Bus to switch the computer off, and reports
 * the outcome to the caller's done callback. A hook set through SetHook replaces the whole
 * exchange. done runs before Request returns when the hook answers or an early check fails.
 * Otherwise it runs later from the event loop, once the PowerOff call is answered.
 */
#include "app/desktop/PowerOff.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <utility>

namespace qv {
namespace {

TPowerOff::THook& Hook() {
  static TPowerOff::THook hook;
  return hook;
}

const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kManager = "org.freedesktop.login1.Manager";

}  // namespace

void TPowerOff::SetHook(THook hook) {
  Hook() = std::move(hook);
}

void TPowerOff::Request(std::function<void(const TPowerOffResult&)> done) {
  if (Hook()) {
    done(Hook()());
    return;
  }
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    done({false, QStringLiteral("The system's login manager cannot be reached.")});
    return;
  }
  QDBusInterface manager(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                         QString::fromLatin1(kManager), bus);
  // "yes": allowed; "challenge": allowed after the user authenticates.
  const QDBusReply<QString> can = manager.call(QStringLiteral("CanPowerOff"));
  if (!can.isValid()) {
    done({false, can.error().message()});
    return;
  }
  // Any other answer, such as "no", ends the request without calling PowerOff.
  if (can.value() != QLatin1String("yes") && can.value() != QLatin1String("challenge")) {
    done({false, QStringLiteral("The login manager does not allow this user to switch the computer off.")});
    return;
  }
  // Interactive: the login manager may ask the user for permission, so the
  // answer arrives later.
  auto* watcher = new QDBusPendingCallWatcher(manager.asyncCall(QStringLiteral("PowerOff"), true));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [done = std::move(done)](QDBusPendingCallWatcher* w) {
                     const QDBusPendingReply<> reply = *w;
                     if (reply.isError())
                       done({false, reply.error().message()});
                     else
                       done({true, {}});
                     // deleteLater removes the watcher after the handler returns, rather than
                     // during its own signal.
                     w->deleteLater();
                   });
}

}  // namespace qv
