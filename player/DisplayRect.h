// Where a picture goes on the drawing surface.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

namespace qv {

struct TDisplayRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TDisplayRect&) const = default;
};

// The rectangle of a slotWidth x slotHeight picture with sample aspect
// `sampleAspect` on a surfaceWidth x surfaceHeight surface:
// - aspectSetting > 0 forces that display aspect, 0 takes the picture's own
//   (a sample aspect of 0 counts as square pixels), both centred with bars on
//   two sides;
// - aspectSetting < 0 fills the surface (when its size is known).
// Width and height are even; the rectangle never leaves the surface.
TDisplayRect ComputeDisplayRect(double aspectSetting, AVRational sampleAspect, int slotWidth, int slotHeight,
                                int surfaceWidth, int surfaceHeight);

// The surface size for a screen size set by the host (0: automatic) and a
// picture size: the screen size when set, else the picture's reduced to even
// numbers, else 640 x 480.
void ChooseSurfaceSize(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight, int& width,
                       int& height);

}  // namespace qv
