// Black-border detection on decoded video: the bars of a letterboxed clip,
// encoded off the codec's block grid, and a dark clip without bars.
#include <gtest/gtest.h>

#include <cstring>

#include "editing/BorderDetector.h"
#include "support/Fixtures.h"

namespace qv {
namespace {

// Every fifth picture of the clip, as the dialog samples frames while playing.
std::vector<TFrameBitmap> SampledFrames(test::Fixture fixture) {
  std::vector<TFrameBitmap> frames;
  const auto pictures = test::DecodeBgrPictures(test::FixturePath(fixture));
  for (size_t i = 0; i < pictures.size(); i += 5) {
    const test::BgrPicture& p = pictures[i];
    TFrameBitmap f(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
      std::memcpy(f.ScanLine(y), p.bgr.data() + static_cast<size_t>(y) * p.width * 3,
                  static_cast<size_t>(p.width) * 3);
    frames.push_back(std::move(f));
  }
  return frames;
}

TEST(BorderDetectorMedia, FindsTheBarsOfALetterboxedClip) {
  const test::MediaSpec& media = test::FixtureFacts(test::Fixture::Letterbox).media;
  const std::vector<TFrameBitmap> frames = SampledFrames(test::Fixture::Letterbox);
  ASSERT_GE(frames.size(), 4u);
  TBorderDetector d;
  for (const TFrameBitmap& f : frames) d.AddFrame(f);
  EXPECT_EQ(d.FramesUsed(), static_cast<int>(frames.size()));
  const TCropMargins found = d.Borders();
  // Within 2 pixels of the bars, and never into the picture.
  EXPECT_LE(found.top, media.barTop);
  EXPECT_GE(found.top, media.barTop - 2);
  EXPECT_LE(found.bottom, media.barBottom);
  EXPECT_GE(found.bottom, media.barBottom - 2);
  EXPECT_EQ(found.left, 0);
  EXPECT_EQ(found.right, 0);
}

TEST(BorderDetectorMedia, CropsNothingOfADarkScene) {
  const std::vector<TFrameBitmap> frames = SampledFrames(test::Fixture::DarkScene);
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(DetectBlackBorders(frames), TCropMargins{});
}

}  // namespace
}  // namespace qv
