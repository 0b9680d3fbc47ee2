// Hands the newest picture from a player's decoder thread to the thread
// that shows it. The producer copies into the slot under its lock; the
// consumer swaps the waiting picture out, so it never holds the lock while
// it draws, and the producer never writes into a picture being drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/runtime/FrameBitmap.h"

namespace qv {

class TFrameSlot {
 public:
  // Any thread: copies the picture (and its time, µs) in, replacing one
  // not yet taken.
  void Put(const TFrameBitmap& picture, int64_t pts = 0);
  // Swaps the waiting picture into `current` (created when null) and gives
  // its time; false, with `current` untouched, when nothing new came since
  // the last take.
  bool Take(std::unique_ptr<TFrameBitmap>& current, int64_t* pts = nullptr);
  // Forgets a waiting picture.
  void Clear();

 private:
  std::mutex lock_;
  std::unique_ptr<TFrameBitmap> waiting_;
  int64_t pts_ = 0;
  bool fresh_ = false;
};

}  // namespace qv
