// The pixel operations of a job's picture settings, on 24-bit frames (blue,
// green, red): colour adjustment, the exposure curve and the blend of an
// overlay. Each call builds its lookup tables afresh and then maps every
// pixel through them, without floating point per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/runtime/FrameBitmap.h"

// Brightness 0..512 (255 neutral), contrast -100..100 (0 neutral),
// saturation 0..512 (255 neutral). Contrast pivots on the level 170; each
// channel moves away from the pixel's mean grey by about saturation / 256,
// then passes the brightness and contrast curve. Changes the frame in place.
void AdjustColors(TFrameBitmap& frame, int brightness, int contrast, int saturation);

// Exposure -255..512 (0 is the identity): positive values lift dark levels
// most, negative ones pull everything below white down. Changes the frame in
// place.
void AdjustExposure(TFrameBitmap& frame, float exposure);

// Blends a 24-bit overlay onto the frame with its top-left corner at (x, y),
// which may lie outside the frame (only the overlapping part is drawn): each
// byte becomes (frame * (256 - opacity) + overlay * opacity) >> 8, opacity
// 0..255 (values outside are limited to it).
void BlendBitmap(TFrameBitmap& frame, const TFrameBitmap& overlay, int x, int y, int opacity);

// The same with a per-pixel alpha plane (overlay width x height bytes, 255
// opaque) scaling the opacity: a pixel of alpha 255 blends exactly as above,
// one of alpha 0 leaves the frame as it is. An empty plane means opaque.
void BlendBitmap(TFrameBitmap& frame, const TFrameBitmap& overlay, const std::vector<uint8_t>& alpha, int x,
                 int y, int opacity);

namespace qv {

// AdjustColors followed by AdjustExposure in a single pass over the pixels,
// with the same result as the two calls.
void AdjustColorsAndExposure(TFrameBitmap& frame, int brightness, int contrast, int saturation, float exposure);

// The part of the frame an overlay of the given size at (x, y) covers, in
// frame coordinates; empty (width or height 0) when nothing overlaps.
struct TOverlap {
  int left = 0, top = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};
TOverlap OverlapOf(int frameWidth, int frameHeight, int x, int y, int width, int height);

}  // namespace qv
