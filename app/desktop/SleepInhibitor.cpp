#include "app/desktop/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace qv {

// The lock lasts as long as this copy of the descriptor is open.
struct TSleepInhibitor::TLock {
  QDBusUnixFileDescriptor fd;
};

TSleepInhibitor::TSleepInhibitor() = default;
TSleepInhibitor::~TSleepInhibitor() = default;

bool TSleepInhibitor::Acquire(const QString& who, const QString& why) {
  if (Held()) return true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"), bus);
  if (!manager.isValid()) return false;
  // "sleep" stops suspend and hibernation, "idle" the automatic ones.
  const QDBusReply<QDBusUnixFileDescriptor> reply = manager.call(
      QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), who, why, QStringLiteral("block"));
  if (!reply.isValid() || !reply.value().isValid()) return false;
  lock_ = std::make_unique<TLock>(TLock{reply.value()});
  return true;
}

void TSleepInhibitor::Release() {
  lock_.reset();
}

bool TSleepInhibitor::Held() const {
  return lock_ != nullptr;
}

}  // namespace qv
