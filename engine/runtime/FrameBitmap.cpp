#include "engine/runtime/FrameBitmap.h"

#include <algorithm>

TFrameBitmap::TFrameBitmap(int width, int height) { SetSize(width, height); }

TFrameBitmap::TFrameBitmap(const TFrameBitmap& other)
    : width_(other.width_), height_(other.height_), stride_(other.stride_), pixels_(other.pixels_) {}

TFrameBitmap& TFrameBitmap::operator=(const TFrameBitmap& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    pixels_ = other.pixels_;
  }
  return *this;
}

void TFrameBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) width = height = 0;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  stride_ = StrideFor(width);
  // A little room past the last row: the scalers' vector code may touch a
  // few bytes beyond a row's end when they convert straight into or out of
  // the bitmap.
  pixels_.assign(static_cast<size_t>(stride_) * height_ + (height_ ? kTailRoom : 0), 0);
}
