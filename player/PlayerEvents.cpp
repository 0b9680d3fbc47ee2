/*
 * Implements the event ring under one mutex. Post either replaces the newest entry or appends one,
 * then wakes any waiter. Take and WaitTake remove the oldest entry. read_ == write_ means the ring
 * is empty.
 */
#include "player/PlayerEvents.h"

#include <chrono>

namespace qv {

void TPlayerEventQueue::Post(const TPlayerEvent& event) {
  {
    std::lock_guard lock(mutex_);
    // The newest entry sits in the slot just before write_; for example, write_ 0 gives slot 9.
    const int newest = (write_ + kSlots - 1) % kSlots;
    if (read_ != write_ && slots_[newest].kind == event.kind) {
      slots_[newest] = event;
    } else {
      write_ = (write_ + 1) % kSlots;
      // When the ring is full, read_ moves on so the oldest entry is dropped. This keeps at most
      // kSlots - 1 entries and keeps read_ == write_ meaning empty.
      if (write_ == read_) read_ = (read_ + 1) % kSlots;
      slots_[(write_ + kSlots - 1) % kSlots] = event;
    }
  }
  // Notified after the lock is released, so the woken taker does not block on the mutex.
  ready_.notify_all();
}

std::optional<TPlayerEvent> TPlayerEventQueue::Take() {
  std::lock_guard lock(mutex_);
  if (read_ == write_) return std::nullopt;
  TPlayerEvent e = slots_[read_];
  read_ = (read_ + 1) % kSlots;
  return e;
}

std::optional<TPlayerEvent> TPlayerEventQueue::WaitTake(int timeoutMs) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return read_ != write_; };
  if (timeoutMs < 0)
    ready_.wait(lock, ready);
  else if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return std::nullopt;
  TPlayerEvent e = slots_[read_];
  read_ = (read_ + 1) % kSlots;
  return e;
}

bool TPlayerEventQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return read_ == write_;
}

}  // namespace qv
