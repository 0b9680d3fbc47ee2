// A message in the desktop's notification area, through the desktop's
// notification service; nothing happens when there is none. Tests catch the
// messages with a hook.
#pragma once

#include <QString>
#include <functional>

namespace qv {

class TDesktopNotification {
 public:
  // Sends the message without waiting for the service; false when no
  // service could take it.
  static bool Show(const QString& title, const QString& text);

  // Takes every message in place of the service (nullptr restores it).
  using THook = std::function<void(const QString& title, const QString& text)>;
  static void SetHook(THook hook);
};

}  // namespace qv
