/*
 * Put copies a picture into the waiting bitmap under the lock and marks it fresh; Take swaps it
 * out, so the taker's previous bitmap becomes the next waiting buffer.
 */
#include "editing/FrameSlot.h"

namespace qv {

void TFrameSlot::Put(const TFrameBitmap& picture, int64_t pts) {
  std::lock_guard guard(lock_);
  // Null again after a Take that swapped in a null current.
  if (!waiting_) waiting_ = std::make_unique<TFrameBitmap>();
  *waiting_ = picture;
  pts_ = pts;
  fresh_ = true;
}

bool TFrameSlot::Take(std::unique_ptr<TFrameBitmap>& current, int64_t* pts) {
  std::lock_guard guard(lock_);
  if (!fresh_) return false;
  current.swap(waiting_);
  if (pts) *pts = pts_;
  fresh_ = false;
  return true;
}

void TFrameSlot::Clear() {
  std::lock_guard guard(lock_);
  fresh_ = false;
}

}  // namespace qv
