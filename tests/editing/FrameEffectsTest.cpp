// The pixel operations against worked examples: the pixel (B, G, R) =
// (10, 100, 200) under each colour setting, the exposure curves, and the
// blend with its clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "editing/FrameEffects.h"

namespace {

using TPixel = std::array<int, 3>;  // blue, green, red

// A 3 x 2 frame (rows padded to 12 bytes) filled with one pixel.
TFrameBitmap FrameOf(TPixel p, int width = 3, int height = 2) {
  TFrameBitmap f(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) f.ScanLine(y)[x * 3 + c] = static_cast<uint8_t>(p[c]);
  return f;
}

TPixel At(const TFrameBitmap& f, int x, int y) {
  const uint8_t* p = f.ScanLine(y) + x * 3;
  return {p[0], p[1], p[2]};
}

TEST(AdjustColors, ThePixelUnderEachSetting) {
  struct Case {
    int brightness, contrast, saturation;
    TPixel expected;
  };
  const Case cases[] = {
      {255, 0, 255, {9, 99, 199}},     // the stored neutral lowers levels from 2 up by one
      {256, 0, 255, {10, 100, 200}},   // the true identity
      {255, 0, 0, {102, 102, 102}},    // no saturation: the mean grey
      {255, 0, 512, {0, 96, 254}},     // double saturation
      {255, 50, 255, {0, 70, 211}},    // contrast pivots on 170
      {255, -100, 255, {170, 170, 170}},
      {255, 100, 255, {0, 0, 255}},    // 100 acts as 99
      {0, 0, 255, {1, 1, 1}},
      {512, 0, 255, {19, 199, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "brightness " << c.brightness << ", contrast " << c.contrast
                                    << ", saturation " << c.saturation);
    TFrameBitmap frame = FrameOf({10, 100, 200});
    AdjustColors(frame, c.brightness, c.contrast, c.saturation);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(At(frame, x, y), c.expected);
  }
}

TEST(AdjustColors, ValuesBeyondTheDialogRangesStayInBounds) {
  // Records are only written through the dialogs, but a stray value must
  // not read outside the tables.
  TFrameBitmap frame = FrameOf({10, 100, 200});
  AdjustColors(frame, 100000, -500, 100000);
  AdjustColors(frame, -100000, 500, -100000);
  SUCCEED();
}

TEST(AdjustExposure, Curves) {
  struct Case {
    float exposure;
    std::vector<std::pair<int, int>> mapping;  // level -> result
  };
  const Case cases[] = {
      {100, {{0, 0}, {64, 125}, {128, 196}, {200, 238}, {255, 255}}},
      {-100, {{0, 0}, {64, 0}, {128, 0}, {200, 69}, {254, 251}, {255, 255}}},
      {-255, {{128, 0}, {250, 11}, {254, 203}}},
      {0, {{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}}},
  };
  for (const Case& c : cases) {
    for (const auto& [level, result] : c.mapping) {
      TFrameBitmap frame = FrameOf({level, level, level});
      AdjustExposure(frame, c.exposure);
      EXPECT_EQ(At(frame, 2, 1), (TPixel{result, result, result}))
          << "exposure " << c.exposure << ", level " << level;
    }
  }
}

TEST(AdjustColorsAndExposure, OnePassEqualsTheTwoCalls) {
  TFrameBitmap frame(256, 3);  // every level in every channel, in varied company
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 3; ++c) frame.ScanLine(y)[x * 3 + c] = static_cast<uint8_t>((x + 85 * ((y + c) % 3)) & 255);
  for (const auto& [bri, con, sat, exp] : {std::array{300, 20, 300, 40}, {0, -100, 0, -255}, {512, 100, 512, 512}}) {
    TFrameBitmap twice = frame, once = frame;
    AdjustColors(twice, bri, con, sat);
    AdjustExposure(twice, static_cast<float>(exp));
    qv::AdjustColorsAndExposure(once, bri, con, sat, static_cast<float>(exp));
    for (int y = 0; y < 3; ++y)
      EXPECT_TRUE(std::equal(once.ScanLine(y), once.ScanLine(y) + 256 * 3, twice.ScanLine(y))) << bri << " " << exp;
  }
}

TEST(BlendBitmap, OpacityOfWhiteOverBlack) {
  const TFrameBitmap white = FrameOf({255, 255, 255}, 1, 1);
  for (const auto& [opacity, level] : {std::pair{128, 127}, {255, 254}, {0, 0}, {300, 254}}) {
    TFrameBitmap frame = FrameOf({0, 0, 0}, 1, 1);
    BlendBitmap(frame, white, 0, 0, opacity);
    EXPECT_EQ(At(frame, 0, 0), (TPixel{level, level, level})) << "opacity " << opacity;
  }
}

// A 40 x 30 overlay whose pixel (x, y) reads (x, y, 99).
TFrameBitmap Numbered(int width, int height) {
  TFrameBitmap overlay(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = overlay.ScanLine(y) + x * 3;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 99;
    }
  return overlay;
}

TEST(BlendBitmap, PlacementClipsAtEveryEdge) {
  const TFrameBitmap overlay = Numbered(40, 30);
  struct Case {
    int x, y;
    int firstX, firstY;  // the frame pixel that gets the overlay's first visible pixel
    int fromX, fromY;    // that overlay pixel
    int lastX, lastY;    // the last frame pixel covered
  };
  const Case cases[] = {
      {-20, -10, 0, 0, 20, 10, 19, 19},  // only the part from (20, 10) on shows
      {5, 0, 5, 0, 0, 0, 44, 29},        // a row of 0 is an ordinary placement
      {50, 40, 50, 40, 0, 0, 63, 47},    // cut at the right and bottom edges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
    TFrameBitmap frame(64, 48);
    BlendBitmap(frame, overlay, c.x, c.y, 255);
    // (0 * 1 + v * 255) >> 8 is v - 1 for v > 0.
    auto blended = [](int v) { return (v * 255) >> 8; };
    EXPECT_EQ(At(frame, c.firstX, c.firstY), (TPixel{blended(c.fromX), blended(c.fromY), blended(99)}));
    EXPECT_EQ(At(frame, c.lastX, c.lastY)[2], blended(99));
    // Untouched beyond the covered part.
    const TPixel black{0, 0, 0};
    if (c.firstX > 0) {
      EXPECT_EQ(At(frame, c.firstX - 1, c.firstY), black);
    }
    if (c.firstY > 0) {
      EXPECT_EQ(At(frame, c.firstX, c.firstY - 1), black);
    }
    if (c.lastX < 63) {
      EXPECT_EQ(At(frame, c.lastX + 1, c.lastY), black);
    }
    if (c.lastY < 47) {
      EXPECT_EQ(At(frame, c.lastX, c.lastY + 1), black);
    }
  }
  for (const auto& [x, y] : {std::pair{-40, 0}, {0, -30}, {64, 0}, {0, 48}, {-2'000'000'000, 2'000'000'000}}) {
    TFrameBitmap frame(64, 48);
    BlendBitmap(frame, overlay, x, y, 255);
    EXPECT_EQ(frame.ScanLine(0)[0] + frame.ScanLine(47)[63 * 3 + 2], 0) << "nothing overlaps at " << x << ", " << y;
  }
}

TEST(BlendBitmap, AlphaPlaneScalesTheOpacity) {
  const TFrameBitmap white = FrameOf({255, 255, 255}, 3, 1);
  const std::vector<uint8_t> alpha = {255, 128, 0};
  TFrameBitmap frame = FrameOf({0, 0, 0}, 3, 1);
  BlendBitmap(frame, white, alpha, 0, 0, 128);
  EXPECT_EQ(At(frame, 0, 0)[0], 127);  // opaque pixels blend exactly as without a plane
  EXPECT_EQ(At(frame, 1, 0)[0], 63);   // opacity 64
  EXPECT_EQ(At(frame, 2, 0)[0], 0);    // fully transparent
}

}  // namespace
