// Hands the newest picture from a player's decoder thread to the thread
// that shows it. The producer copies into the slot under its lock; the
// consumer swaps the waiting picture out, so it never holds the lock while
// it draws, and the producer never writes into a picture being drawn.
#pragma once

#include <memory>
#include <mutex>

#include "engine/runtime/FrameBitmap.h"

namespace qv {

class TFrameSlot {
 public:
  // Any thread: copies the picture in, replacing one not yet taken.
  void Put(const TFrameBitmap& picture);
  // Swaps the waiting picture into `current` (created when null); false,
  // with `current` untouched, when nothing new came since the last take.
  bool Take(std::unique_ptr<TFrameBitmap>& current);
  // Forgets a waiting picture.
  void Clear();

 private:
  std::mutex lock_;
  std::unique_ptr<TFrameBitmap> waiting_;
  bool fresh_ = false;
};

}  // namespace qv
