// A frame bitmap seen as a QImage without copying its pixels.
#pragma once

#include <QImage>

#include "engine/runtime/FrameBitmap.h"

namespace qv {

// A QImage::Format_BGR888 over the bitmap's own pixels: drawing on it draws
// on the bitmap. It must not outlive the bitmap nor a change of its size.
// An empty bitmap gives a null image.
QImage WrapFrameBitmap(TFrameBitmap& bitmap);
// Read-only view: writing to the image detaches it into a copy.
QImage WrapFrameBitmap(const TFrameBitmap& bitmap);

}  // namespace qv
