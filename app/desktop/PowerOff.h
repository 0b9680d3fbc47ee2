// Switching the computer off when a batch asks for it: a normal power-off
// request to the login manager (never a forced one), which may ask the user
// for permission or refuse. Tests replace the request with a hook; no test
// ever sends it.
#pragma once

#include <QString>
#include <functional>

namespace qv {

struct TPowerOffResult {
  bool accepted = false;
  QString reason;  // why it was refused
};

class TPowerOff {
 public:
  // Asks for the power-off and reports the answer through `done` on the
  // calling thread's event loop (at once when there is no login manager).
  static void Request(std::function<void(const TPowerOffResult&)> done);

  // Replaces the request (nullptr restores it); the hook's answer goes to
  // `done` as the login manager's would.
  using THook = std::function<TPowerOffResult()>;
  static void SetHook(THook hook);
};

}  // namespace qv
