// The picture handed to frame hooks and previews: 24 bits per pixel in the
// byte order blue, green, red; row 0 at the top; every row padded to a
// multiple of 4 bytes. The Qt side wraps it as a QImage::Format_BGR888
// without copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class TFrameBitmap {
 public:
  TFrameBitmap() = default;
  // A black bitmap of the given size (negative sizes count as 0).
  TFrameBitmap(int width, int height);
  // Copies the pixels; the copy has a lock of its own.
  TFrameBitmap(const TFrameBitmap& other);
  TFrameBitmap& operator=(const TFrameBitmap& other);

  // Resizes to a black bitmap; an unchanged size keeps the pixels as they are.
  void SetSize(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Bytes from one row to the next: width * 3 rounded up to a multiple of 4.
  int Stride() const { return stride_; }
  static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

  // The first byte of a row, row 0 at the top.
  uint8_t* ScanLine(int row) { return pixels_.data() + static_cast<size_t>(row) * stride_; }
  const uint8_t* ScanLine(int row) const { return pixels_.data() + static_cast<size_t>(row) * stride_; }
  uint8_t* Bits() { return pixels_.data(); }
  const uint8_t* Bits() const { return pixels_.data(); }
  // Bytes of the rows (the storage ends a little further, see kTailRoom).
  size_t SizeInBytes() const { return static_cast<size_t>(stride_) * height_; }
  // Spare bytes after the last row, for library code that converts in
  // blocks of pixels.
  static constexpr size_t kTailRoom = 64;

  // The lock of the drawing surface, held while a hook handler draws on it.
  void Lock() { canvasLock_.lock(); }
  void Unlock() { canvasLock_.unlock(); }
  std::mutex& CanvasLock() { return canvasLock_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<uint8_t> pixels_;
  std::mutex canvasLock_;
};
