#include "editing/FrameSlot.h"

namespace qv {

void TFrameSlot::Put(const TFrameBitmap& picture) {
  std::lock_guard guard(lock_);
  if (!waiting_) waiting_ = std::make_unique<TFrameBitmap>();
  *waiting_ = picture;
  fresh_ = true;
}

bool TFrameSlot::Take(std::unique_ptr<TFrameBitmap>& current) {
  std::lock_guard guard(lock_);
  if (!fresh_) return false;
  current.swap(waiting_);
  fresh_ = false;
  return true;
}

void TFrameSlot::Clear() {
  std::lock_guard guard(lock_);
  fresh_ = false;
}

}  // namespace qv
