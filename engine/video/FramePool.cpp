/*
 * Hands out pictures whose planes all live in one buffer taken from a buffer pool sized for a
 * single format and size. When the format or size changes, Get rebuilds the layout and the pool.
 * It computes 64-aligned line sizes, aligned plane offsets within the buffer and a padded total.
 * It then points the frame's planes into a fresh pool buffer. Reset releases the pool, and the
 * destructor calls it.
 */
#include "engine/video/FramePool.h"

namespace qv {
namespace {

// Rows start on 64-byte boundaries, as the scalers' vector code likes them;
// the tail lets vector code read a little past the last row.
constexpr int kRowAlign = 64;
constexpr int kTailPadding = 64;

}  // namespace

TFramePool::~TFramePool() {
  Reset();
}

void TFramePool::Reset() {
  // Uninit lets the pool go once every outstanding buffer has been returned.
  if (pool_ && ff::av_buffer_pool_uninit) ff::av_buffer_pool_uninit(&pool_);
  pool_ = nullptr;
  format_ = AV_PIX_FMT_NONE;
  width_ = height_ = 0;
}

int TFramePool::Get(AVFrame* frame, AVPixelFormat format, int width, int height) {
  // Any difference from the current layout rebuilds the pool.
  if (!pool_ || format != format_ || width != width_ || height != height_) {
    Reset();
    int rc = ff::av_image_check_size(width, height, 0, nullptr);
    if (rc < 0) return rc;
    rc = ff::av_image_fill_linesizes(linesize_, format, width);
    if (rc < 0) return rc;
    ptrdiff_t lines[4];
    for (int i = 0; i < 4; ++i) {
      // Rounds up to 64: a line size of 100 becomes 128, while 0 stays 0.
      linesize_[i] = (linesize_[i] + kRowAlign - 1) & ~(kRowAlign - 1);
      lines[i] = linesize_[i];
    }
    size_t sizes[4] = {};
    rc = ff::av_image_fill_plane_sizes(sizes, format, height, lines);
    if (rc < 0) return rc;
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
      planeOffset_[i] = total;
      // Offsets are also 64-aligned: planes of 1000 and 300 bytes start at 0 and 1024, giving 1344
      // bytes, plus 64 of tail.
      total += (sizes[i] + kRowAlign - 1) & ~static_cast<size_t>(kRowAlign - 1);
    }
    total += kTailPadding;
    // The size is kept as an int, so anything beyond INT32_MAX is refused.
    if (total > static_cast<size_t>(INT32_MAX)) return AVERROR(EINVAL);
    bufferSize_ = static_cast<int>(total);
    pool_ = ff::av_buffer_pool_init(static_cast<size_t>(bufferSize_), nullptr);
    if (!pool_) return AVERROR(ENOMEM);
    format_ = format;
    width_ = width;
    height_ = height;
  }
  AVBufferRef* buffer = ff::av_buffer_pool_get(pool_);
  if (!buffer) return AVERROR(ENOMEM);
  // The single reference in buf[0] covers every plane; dropping it returns the buffer to the pool.
  frame->buf[0] = buffer;
  for (int i = 0; i < 4; ++i) {
    // Planes with a zero line size get a null pointer.
    frame->data[i] = linesize_[i] ? buffer->data + planeOffset_[i] : nullptr;
    frame->linesize[i] = linesize_[i];
  }
  // A palette format keeps its palette in the second plane.
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_PAL)) {
    // The palette pointer is set from its own offset, whatever the loop above gave, with 4 bytes
    // per entry.
    frame->data[1] = buffer->data + planeOffset_[1];
    frame->linesize[1] = 4;
  }
  frame->extended_data = frame->data;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  return 0;
}

}  // namespace qv
