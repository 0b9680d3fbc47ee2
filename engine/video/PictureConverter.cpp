/*
 * Moves pictures between library frames and the converter's 24-bit BGR bitmap, either by plain row
 * copies or through two cached scaler contexts, one per direction. PictureToBitmap sizes the
 * bitmap and records whether the scaler was used. BitmapToPicture only works while the bitmap
 * still has the requested size. Reset frees both scalers and empties the bitmap, and the
 * destructor calls it.
 */
#include "engine/video/PictureConverter.h"

#include <cstring>

namespace qv {
namespace {

// Copies `rows` rows of `bytes` bytes each.
void CopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytes, int rows) {
  // Row offsets are computed in pointer width, so the product of row and stride is not limited to
  // int.
  for (int y = 0; y < rows; ++y)
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
                bytes);
}

}  // namespace

TPictureConverter::TPictureConverter() = default;

TPictureConverter::~TPictureConverter() {
  Reset();
}

void TPictureConverter::Reset() {
  // The scaler functions are called only when the scaler library's entry points are loaded.
  if (ff::sws_freeContext) {
    ff::sws_freeContext(toRGB_);
    ff::sws_freeContext(fromRGB_);
  }
  toRGB_ = fromRGB_ = nullptr;
  bitmap_.SetSize(0, 0);
  converted_ = false;
}

bool PictureToBitmap(TPictureConverter& c, const AVFrame& picture, AVPixelFormat format, int height,
                     int width) {
  // A non-positive size fails before the bitmap is touched.
  if (width <= 0 || height <= 0) return false;
  c.bitmap_.SetSize(width, height);
  // Straight copy only for BGR pictures of even size; the rest, odd sizes
  // included, takes the scaler.
  c.converted_ = format != AV_PIX_FMT_BGR24 || (width & 1) || (height & 1);
  if (!c.converted_) {
    CopyRows(c.bitmap_.Bits(), c.bitmap_.Stride(), picture.data[0], picture.linesize[0], width * 3, height);
    return true;
  }
  // The cached call reuses the context while the parameters match, and replaces it when they
  // change.
  c.toRGB_ = ff::sws_getCachedContext(c.toRGB_, width, height, format, width, height, AV_PIX_FMT_BGR24,
                                      kBitmapScalerFlags, nullptr, nullptr, nullptr);
  if (!c.toRGB_) return false;
  // Into the bitmap's rows directly: its stride is the line size.
  uint8_t* rows[4] = {c.bitmap_.Bits(), nullptr, nullptr, nullptr};
  const int lines[4] = {c.bitmap_.Stride(), 0, 0, 0};
  ff::sws_scale(c.toRGB_, picture.data, picture.linesize, 0, height, rows, lines);
  return true;
}

bool BitmapToPicture(TPictureConverter& c, AVFrame& picture, AVPixelFormat format, int height, int width) {
  // The size must match the bitmap, e.g. 640x480 after a 640x480 PictureToBitmap.
  if (c.bitmap_.Width() != width || c.bitmap_.Height() != height) return false;
  // BGR is copied straight even at odd sizes, unlike in PictureToBitmap.
  if (format == AV_PIX_FMT_BGR24) {
    CopyRows(picture.data[0], picture.linesize[0], c.bitmap_.Bits(), c.bitmap_.Stride(), width * 3, height);
    return true;
  }
  c.fromRGB_ = ff::sws_getCachedContext(c.fromRGB_, width, height, AV_PIX_FMT_BGR24, width, height, format,
                                        kBitmapScalerFlags, nullptr, nullptr, nullptr);
  if (!c.fromRGB_) return false;
  const uint8_t* rows[4] = {c.bitmap_.Bits(), nullptr, nullptr, nullptr};
  const int lines[4] = {c.bitmap_.Stride(), 0, 0, 0};
  ff::sws_scale(c.fromRGB_, rows, lines, 0, height, picture.data, picture.linesize);
  return true;
}

}  // namespace qv
