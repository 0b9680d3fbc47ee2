// Keeps the computer from suspending while a batch converts: a "block"
// inhibitor lock of the login manager, held as long as its file descriptor
// stays open. Without a login manager nothing is held.
#pragma once

#include <QString>
#include <memory>

namespace qv {

class TSleepInhibitor {
 public:
  TSleepInhibitor();
  // Releases the lock.
  ~TSleepInhibitor();
  TSleepInhibitor(const TSleepInhibitor&) = delete;
  TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

  // Takes the lock for `who` with the reason `why` (a second call keeps the
  // lock it has). False when the login manager gave none.
  bool Acquire(const QString& who, const QString& why);
  void Release();
  bool Held() const;

 private:
  struct TLock;
  std::unique_ptr<TLock> lock_;
};

}  // namespace qv
