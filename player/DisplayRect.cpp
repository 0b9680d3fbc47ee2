/*
 * Places a picture on the drawing surface: ComputeDisplayRect picks a display aspect, fits the
 * tallest even-sized rectangle of that aspect inside the surface and centres it, while
 * ChooseSurfaceSize gives the surface size that rectangle is fitted into.
 */
#include "player/DisplayRect.h"

#include <cmath>

namespace qv {
namespace {

// Nearest integer (half to even) with the lowest bit cleared.
int EvenRound(double v) {
  if (!std::isfinite(v) || v <= 0) return 0;
  // The cap keeps the value inside int range before the cast; NaN, infinity and sizes of 0 or less
  // give 0.
  if (v > 1e9) v = 1e9;
  return static_cast<int>(std::nearbyint(v)) & ~1;
}

}  // namespace

TDisplayRect ComputeDisplayRect(double aspectSetting, AVRational sampleAspect, int slotWidth, int slotHeight,
                                int surfaceWidth, int surfaceHeight) {
  TDisplayRect r;
  const bool surfaceKnown = surfaceWidth > 0 && surfaceHeight > 0;
  if (!surfaceKnown) return r;
  double a;
  if (aspectSetting < 0) {
    a = static_cast<double>(surfaceWidth) / surfaceHeight;
  } else if (aspectSetting > 0) {
    a = aspectSetting;
  } else {
    double sar = (sampleAspect.num > 0 && sampleAspect.den > 0) ? av_q2d(sampleAspect) : 1.0;
    a = (slotWidth > 0 && slotHeight > 0) ? sar * slotWidth / slotHeight : 1.0;
  }
  int h = surfaceHeight;
  // Example: 1280 x 720 surface, aspect 2.35: 720 x 2.35 gives 1692, too wide, so w = 1280 and h =
  // EvenRound(544.68) = 544, centred at y = 88.
  int w = EvenRound(h * a);
  if (w > surfaceWidth) {
    w = surfaceWidth;
    h = EvenRound(w / a);
    if (h > surfaceHeight) h = surfaceHeight;
  }
  r.width = w;
  r.height = h;
  r.x = (surfaceWidth - w) / 2;
  r.y = (surfaceHeight - h) / 2;
  return r;
}

void ChooseSurfaceSize(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight, int& width,
                       int& height) {
  if (screenWidth > 0 && screenHeight > 0) {
    width = screenWidth;
    height = screenHeight;
  } else if (pictureWidth >= 2 && pictureHeight >= 2) {
    width = pictureWidth & ~1;
    height = pictureHeight & ~1;
  } else {
    width = 640;
    height = 480;
  }
}

}  // namespace qv
