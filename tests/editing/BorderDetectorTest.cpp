// Black-border detection on drawn frames: bars on any side, noise inside
// bars, dark content, fades, and frames that disagree.
#include <gtest/gtest.h>

#include <vector>

#include "editing/BorderDetector.h"

namespace qv {
namespace {

// A frame of grey `level` with a texture that never reaches black, inside
// black bars of the given sizes.
TFrameBitmap Letterboxed(int w, int h, TCropMargins bars, int level = 120, int seed = 0) {
  TFrameBitmap f(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const bool bar = y < bars.top || y >= h - bars.bottom || x < bars.left || x >= w - bars.right;
      const int v = bar ? 0 : level + ((x * 7 + y * 3 + seed) % 40);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(std::min(v, 255));
    }
  }
  return f;
}

void SetPixel(TFrameBitmap& f, int x, int y, uint8_t v) {
  uint8_t* p = f.ScanLine(y) + 3 * x;
  p[0] = p[1] = p[2] = v;
}

TEST(BorderDetector, FindsBarsOnEverySide) {
  const TCropMargins cases[] = {{30, 0, 34, 0}, {0, 40, 0, 40}, {12, 8, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  for (const TCropMargins& bars : cases) {
    SCOPED_TRACE(testing::Message() << bars.top << " " << bars.left << " " << bars.bottom << " "
                                    << bars.right);
    std::vector<TFrameBitmap> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(Letterboxed(320, 240, bars, 100, i * 11));
    EXPECT_EQ(DetectBlackBorders(frames), bars);
  }
}

TEST(BorderDetector, NoiseInsideABarIsStillBar) {
  TFrameBitmap f = Letterboxed(400, 240, {30, 0, 30, 0});
  SetPixel(f, 17, 5, 255);  // one bright speck per row is let through (400 / 200 = 2)
  SetPixel(f, 300, 5, 90);
  for (int x = 0; x < 400; ++x) SetPixel(f, x, 10, 20);  // a row of near-black compression noise
  EXPECT_EQ(DetectBlackBorders({f}), (TCropMargins{30, 0, 30, 0}));
  SetPixel(f, 200, 5, 255);  // three: this row is picture
  EXPECT_EQ(DetectBlackBorders({f}).top, 5);
}

TEST(BorderDetector, ALineMustBeBlackInEveryFrame) {
  // A scene whose top part is dark in one frame only (a shadow, a cut): that
  // frame alone would crop it, the others keep it.
  std::vector<TFrameBitmap> frames{Letterboxed(320, 240, {20, 0, 20, 0}),
                                   Letterboxed(320, 240, {60, 0, 20, 0}),
                                   Letterboxed(320, 240, {20, 0, 26, 0})};
  EXPECT_EQ(DetectBlackBorders(frames), (TCropMargins{20, 0, 20, 0}));
}

TEST(BorderDetector, DarkSceneWithoutBarsKeepsEverything) {
  std::vector<TFrameBitmap> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(Letterboxed(320, 240, {}, 12, i * 9));  // levels 12..51
  EXPECT_EQ(DetectBlackBorders(frames), TCropMargins{});
}

TEST(BorderDetector, BlackFramesAndOtherSizesTellNothing) {
  TBorderDetector d;
  d.AddFrame(TFrameBitmap(320, 240));  // a fade to black
  EXPECT_EQ(d.FramesUsed(), 0);
  EXPECT_EQ(d.Borders(), TCropMargins{});
  d.AddFrame(Letterboxed(320, 240, {24, 0, 24, 0}));
  d.AddFrame(TFrameBitmap(320, 240));
  d.AddFrame(Letterboxed(160, 120, {}));  // another size is ignored
  d.AddFrame(TFrameBitmap());
  EXPECT_EQ(d.FramesUsed(), 1);
  EXPECT_EQ(d.Borders(), (TCropMargins{24, 0, 24, 0}));
}

TEST(BorderDetector, AThinBrightLineIsPicture) {
  // Black but for one bright row: the row stays, and columns that each hold
  // a single bright pixel are no reason to cut at the sides.
  TFrameBitmap f(64, 48);
  for (int x = 0; x < 64; ++x) SetPixel(f, x, 20, 200);
  EXPECT_EQ(DetectBlackBorders({f}), (TCropMargins{20, 0, 27, 0}));
  TFrameBitmap dot(64, 48);
  for (int i = 0; i < 3; ++i) SetPixel(dot, 30 + i, 20, 200);
  const TCropMargins m = DetectBlackBorders({dot});
  EXPECT_LT(m.top + m.bottom, 48);
  EXPECT_LT(m.left + m.right, 64);
}

}  // namespace
}  // namespace qv
