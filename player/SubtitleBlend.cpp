/*
 * Alpha-blends one palettised bitmap subtitle rectangle into a 24-bit picture, clipped to fit
 * inside it.
 */
#include "player/SubtitleBlend.h"

#include <algorithm>
#include <cstring>

#include "engine/runtime/FFApi.h"

namespace qv {

void BlendSubtitleRect(TFrameBitmap& picture, const AVSubtitleRect& rect) {
  if (rect.type != SUBTITLE_BITMAP || !rect.data[0] || !rect.data[1] || picture.Empty()) return;
  const int w = std::min(rect.w, picture.Width());
  const int h = std::min(rect.h, picture.Height());
  if (w <= 0 || h <= 0) return;
  // For example, a picture 640 wide and a rectangle 200 wide at x 500 gives x0 = 440.
  const int x0 = std::clamp(rect.x, 0, picture.Width() - w);
  const int y0 = std::clamp(rect.y, 0, picture.Height() - h);
  // nb_colors above 256 is capped at 256, and zero or less reads 256 entries. Entries past colours
  // stay zero, which means alpha 0, so those pixels are skipped.
  const int colours = rect.nb_colors > 0 ? std::min(rect.nb_colors, 256) : 256;
  uint32_t palette[256] = {};
  std::memcpy(palette, rect.data[1], static_cast<size_t>(colours) * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = rect.data[0] + static_cast<ptrdiff_t>(y) * rect.linesize[0];
    uint8_t* dst = picture.ScanLine(y0 + y) + x0 * 3;
    for (int x = 0; x < w; ++x, dst += 3) {
      const uint32_t argb = palette[src[x]];
      const int a = static_cast<int>(argb >> 24);
      if (a == 0) continue;
      const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
      // Destination bytes are in B, G, R order. Each is (dst * (255 - a) + src * a) / 255; for
      // example, a = 128 with dst 0 and src 255 gives 128.
      dst[0] = static_cast<uint8_t>((dst[0] * (255 - a) + b * a) / 255);
      dst[1] = static_cast<uint8_t>((dst[1] * (255 - a) + g * a) / 255);
      dst[2] = static_cast<uint8_t>((dst[2] * (255 - a) + r * a) / 255);
    }
  }
}

}  // namespace qv
