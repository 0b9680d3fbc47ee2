// Bitmap subtitles drawn onto a picture.
#pragma once

#include "engine/runtime/FrameBitmap.h"

struct AVSubtitleRect;

namespace qv {

// Blends a palettised subtitle rectangle (data[0]: one palette index per
// pixel, data[1]: 32-bit ARGB palette entries) onto the picture with each
// entry's alpha. The rectangle is clipped into the picture: its size is
// limited to the picture's and its position moved so that it fits.
void BlendSubtitleRect(TFrameBitmap& picture, const AVSubtitleRect& rect);

}  // namespace qv
