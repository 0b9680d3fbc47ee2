/*
 * Presents a frame bitmap's pixels, three bytes per pixel in B, G, R order with the bitmap's
 * stride, as a QImage that shares the pixels instead of copying them.
 */
#include "app/qtsupport/FrameBitmapImage.h"

namespace qv {

QImage WrapFrameBitmap(TFrameBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_BGR888);
}

QImage WrapFrameBitmap(const TFrameBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_BGR888);
}

}  // namespace qv
