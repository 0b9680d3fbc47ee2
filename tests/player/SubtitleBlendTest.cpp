/*
 * Checks BlendSubtitleRect by building one palette-indexed subtitle rectangle over a 16 x 10
 * picture filled with grey 100. For each case, it checks one pixel's colour and how many pixels
 * changed, which shows blending, transparency, moving and clipping.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime/FFApi.h"
#include "player/SubtitleBlend.h"

namespace qv {
namespace {

// A w x h rectangle at (x, y) whose pixels all use palette entry 1.
struct TRect {
  // The rectangle's data pointers point into this object's own members, so a TRect must stay where
  // it was built. A copy would still point at the original's storage.
  TRect(int x, int y, int w, int h, uint32_t argb) : indexes(static_cast<size_t>(w) * h, 1) {
    palette[1] = argb;
    rect.type = SUBTITLE_BITMAP;
    rect.x = x;
    rect.y = y;
    rect.w = w;
    rect.h = h;
    rect.nb_colors = 4;
    rect.data[0] = indexes.data();
    rect.linesize[0] = w;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
  }
  std::vector<uint8_t> indexes;
  uint32_t palette[4] = {};
  AVSubtitleRect rect{};
};

void Fill(TFrameBitmap& b, uint8_t v) {
  for (int y = 0; y < b.Height(); ++y) std::fill_n(b.ScanLine(y), b.Width() * 3, v);
}

TEST(SubtitleBlend, BlendsWithThePaletteAlphaInsideTheClippedRectangle) {
  struct Case {
    const char* name;
    int x, y, w, h;
    uint32_t argb;
    int px, py;  // a pixel to check
    uint8_t b, g, r;
    int covered;  // pixels changed
  };
  // Worked value for the half-green case: alpha 0x80 gives 100 + 155 x 128/255, about 178, for
  // green, and 100 x 127/255, about 50, for the others. At x = 14, the 4 x 2 rectangle is expected
  // to be moved fully inside, since 8 pixels change, not cut.
  const Case cases[] = {
      {"opaque red", 2, 2, 4, 3, 0xFFFF0000, 3, 3, 0, 0, 255, 12},
      {"half transparent green over grey", 0, 0, 2, 2, 0x8000FF00, 1, 1, 50, 178, 50, 4},
      {"transparent leaves the picture", 0, 0, 4, 4, 0x00FFFFFF, 1, 1, 100, 100, 100, 0},
      {"moved inside at the right edge", 14, 9, 4, 2, 0xFF0000FF, 15, 9, 255, 0, 0, 8},
      {"cut to the picture's size", -5, -5, 40, 40, 0xFFFFFFFF, 0, 0, 255, 255, 255, 16 * 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrameBitmap b(16, 10);
    Fill(b, 100);
    TRect r(c.x, c.y, c.w, c.h, c.argb);
    BlendSubtitleRect(b, r.rect);
    const uint8_t* p = b.ScanLine(c.py) + c.px * 3;
    EXPECT_NEAR(p[0], c.b, 1);
    EXPECT_NEAR(p[1], c.g, 1);
    EXPECT_NEAR(p[2], c.r, 1);
    int changed = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 16; ++x) changed += b.ScanLine(y)[x * 3 + 1] != 100 || b.ScanLine(y)[x * 3] != 100;
    EXPECT_EQ(changed, c.covered);
  }
}

}  // namespace
}  // namespace qv
