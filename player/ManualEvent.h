// A manual-reset event: stays signalled until reset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qv {

class TManualEvent {
 public:
  explicit TManualEvent(bool signalled = false) : set_(signalled) {}
  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    cond_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  // True when signalled within `ms` milliseconds.
  bool Wait(int ms) {
    std::unique_lock lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  bool set_;
};

}  // namespace qv
