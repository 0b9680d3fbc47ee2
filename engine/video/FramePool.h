// Pictures of one size and pixel format whose buffers are recycled: a buffer
// returns to the pool when the last reference to it goes (the encoder may
// hold a picture for a while), so a steady stream of pictures allocates
// nothing once the pool has as many buffers as are in flight.
#pragma once

#include "engine/runtime/FFApi.h"

namespace qv {

class TFramePool {
 public:
  TFramePool() = default;
  ~TFramePool();
  TFramePool(const TFramePool&) = delete;
  TFramePool& operator=(const TFramePool&) = delete;

  // Gives `frame` (which must hold no buffer) a writable picture of the
  // format and size, its rows aligned for the scalers. A new size or format
  // starts a new pool; pictures of the old one stay valid. Returns 0 or a
  // negative error code.
  int Get(AVFrame* frame, AVPixelFormat format, int width, int height);
  // Lets go of the pool (pictures still referenced stay valid).
  void Reset();

 private:
  AVBufferPool* pool_ = nullptr;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  int width_ = 0, height_ = 0;
  int linesize_[4] = {};
  size_t planeOffset_[4] = {};
  int bufferSize_ = 0;
};

}  // namespace qv
