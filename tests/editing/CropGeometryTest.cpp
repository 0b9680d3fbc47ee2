// The crop dialog's arithmetic: fitting, even source margins, the spin
// edits' minimum-size rule, keeping the rectangle inside the picture, and
// crops applied to frames of another size.
#include <gtest/gtest.h>

#include "editing/CropGeometry.h"

namespace qv {
namespace {

TEST(FitRect, FullHdInThePreviewBox) {
  // 1920 x 1080 in 420 x 303: a = 4.571 >= b = 3.564, so the full width with
  // Round(33.375) = 33 above and below; the usable area is one pixel less
  // on every side.
  const TIntRect box{0, 0, 420, 303};
  EXPECT_EQ(FitRect(1920, 1080, box), (TIntRect{0, 33, 420, 270}));
  const TIntRect usable = FittedUsableArea(1920, 1080, box);
  EXPECT_EQ(usable, (TIntRect{1, 34, 419, 269}));
  EXPECT_EQ(usable.Width(), 418);
  EXPECT_EQ(usable.Height(), 235);
}

TEST(FitRect, TallPicturesAndDegenerateSizes) {
  struct Case {
    int pw, ph;
    TIntRect box, expected;
  };
  const Case cases[] = {
      {240, 320, {10, 20, 430, 323}, {106, 20, 334, 323}},  // bars left and right: Round(96.375)
      {420, 303, {0, 0, 420, 303}, {0, 0, 420, 303}},       // same size
      {100, 100, {0, 0, 101, 100}, {0, 0, 101, 100}},       // c = Round(0.5) = 0 (half to even)
      {100, 100, {0, 0, 103, 100}, {2, 0, 101, 100}},       // c = Round(1.5) = 2
      {0, 100, {0, 0, 420, 303}, {0, 0, 0, 0}},             // no area: empty
      {100, 100, {5, 5, 5, 5}, {5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph);
    EXPECT_EQ(FitRect(c.pw, c.ph, c.box), c.expected);
  }
  EXPECT_TRUE(FittedUsableArea(0, 0, {0, 0, 420, 303}).Empty());
  EXPECT_TRUE(FittedUsableArea(1000, 1, {0, 0, 420, 303}).Empty());  // a one-pixel strip leaves nothing
}

TEST(EvenRounded, RoundsHalfToEvenThenTruncates) {
  const std::pair<double, int> cases[] = {{44.5, 44}, {45.5, 46}, {47.4, 46}, {45.93, 46}, {46.5, 46},
                                          {1.0, 0},   {0.0, 0},   {2.5, 2},   {-3.0, -2}};
  for (const auto& [x, even] : cases) EXPECT_EQ(EvenRounded(x), even) << x;
}

TEST(SourceCrop, ScalesEachAxisByItsOwnFactor) {
  const TCropScale fullHd{1920, 1080, 418, 235};
  // 10 preview pixels on the left: EvenRounded(45.93) = 46 source pixels.
  EXPECT_EQ(SourceCrop({0, 10, 0, 0}, fullHd), (TCropMargins{0, 46, 0, 0}));
  // Vertical: 1080 / 235 = 4.596: 5 -> EvenRounded(22.98) = 22, 7 -> EvenRounded(32.17) = 32.
  EXPECT_EQ(SourceCrop({5, 0, 7, 0}, fullHd), (TCropMargins{22, 0, 32, 0}));
  // Equal sizes: the margins themselves, made even.
  EXPECT_EQ(SourceCrop({3, 4, 5, 6}, TCropScale{320, 240, 320, 240}), (TCropMargins{2, 4, 4, 6}));
  // No picture area yet: nothing to scale by.
  EXPECT_EQ(SourceCrop({3, 4, 5, 6}, TCropScale{1920, 1080, 0, 0}), TCropMargins{});
}

TEST(SourceCrop, ViewMarginWithinNeverExceedsTheSourceMargin) {
  for (double scale : {0.5, 0.766, 1.0, 2.0, 4.593, 4.596}) {
    EXPECT_EQ(ViewMarginWithin(0, scale), 0);
    for (int source = 1; source <= 80; ++source) {
      const int view = ViewMarginWithin(source, scale);
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", source " << source << ", view " << view);
      EXPECT_LE(EvenRounded(view * scale), source);
      EXPECT_GT(EvenRounded((view + 1) * scale), source);  // and the largest that does
    }
  }
}

TEST(SpinEdits, MinimumSizeRefusesGrowingMargins) {
  struct Case {
    int extent, value, last;
    bool accepted;
  };
  const Case cases[] = {
      {10, 11, 10, false},                     // at the minimum: Up again changes nothing
      {10, 10, 10, false}, {10, 9, 10, true},  // shrinking the margin is always allowed
      {9, 12, 11, false},  {11, 12, 11, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpinValueAccepted(c.extent, c.value, c.last), c.accepted) << c.extent << " " << c.value;
}

TEST(TrackerBounds, MarginsAndBoundsRoundTrip) {
  const TPictureArea area{1, 34, 418, 235};
  const TCropMargins view{5, 10, 7, 3};
  const TBounds b = TrackerBoundsFor(area, view);
  EXPECT_EQ(b, (TBounds{11, 39, 405, 223}));
  EXPECT_EQ(ViewMarginsOf(area, b), view);
  // Margins that leave less than the minimum keep the tracker at 10 x 10.
  EXPECT_EQ(TrackerBoundsFor(area, {200, 0, 100, 0}).height, kTrackerMinimum);
  // A tracker outside the area reads as no margin, not a negative one.
  EXPECT_EQ(ViewMarginsOf(area, TBounds{-1, 30, 420, 240}), TCropMargins{});
}

TEST(KeepTrackerInside, PinsWhatCrossedTheEdge) {
  const TPictureArea a{1, 34, 418, 235};  // right edge at 419, bottom at 269
  struct Case {
    const char* what;
    TBounds moved;
    TDragStart drag;
    TBounds expected;
  };
  const Case cases[] = {
      {"moved by its middle past the right edge keeps its size",
       {350, 100, 100, 50},
       {90, 250, 350, 140, true},
       {319, 100, 100, 50}},
      {"right handle past the edge pins only the right edge",
       {200, 100, 260, 50},
       {100, 200, 300, 150, false},
       {200, 100, 219, 50}},
      {"moved past the left edge", {-20, 100, 100, 50}, {100, 30, 130, 150, true}, {1, 100, 100, 50}},
      {"left handle past the left edge keeps the right edge",
       {-20, 100, 150, 50},
       {100, 40, 130, 150, false},
       {1, 100, 129, 50}},
      {"moved past the bottom-right corner",
       {380, 240, 100, 50},
       {150, 300, 400, 200, true},
       {319, 219, 100, 50}},
      {"corner handle past the bottom-right corner",
       {100, 60, 400, 250},
       {60, 100, 300, 200, false},
       {100, 60, 319, 209}},
      {"the frame touching the bottom counts as crossing",
       {100, 100, 50, 171},  // frame bottom 269 = top + height: pinned again to the same place
       {100, 100, 150, 271, true},
       {100, 98, 50, 171}},
      {"inside stays as it is", {50, 60, 100, 80}, {60, 50, 150, 140, true}, {50, 60, 100, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeepTrackerInside(a, c.moved, c.drag), c.expected);
  }
}

TEST(CroppedRegion, LimitsTheCropToTheFrame) {
  struct Case {
    int w, h;
    TCropMargins crop;
    TIntRect expected;
  };
  const Case cases[] = {
      {320, 240, {10, 20, 30, 40}, {20, 10, 280, 210}},
      {320, 240, {}, {0, 0, 320, 240}},
      {160, 120, {100, 0, 100, 0}, {}},  // a crop made for a larger frame leaves nothing
      {160, 120, {0, 200, 0, 0}, {}},
      {160, 120, {-4, -4, 0, 0}, {0, 0, 160, 120}},
      {0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    const TIntRect r = CroppedRegion(c.w, c.h, c.crop);
    EXPECT_EQ(r, c.expected) << c.w << "x" << c.h;
    if (!r.Empty()) {
      EXPECT_LE(r.right, c.w);
      EXPECT_LE(r.bottom, c.h);
    }
  }
}

TEST(CropValues, ResetsAndZoomChoices) {
  // The effect page's Reset gives the stored neutral 255, not the identity 256.
  EXPECT_EQ(kResetBrightness, 255);
  EXPECT_EQ(kResetSaturation, 255);
  EXPECT_TRUE(AdjustmentsNeutral(255, 0, 255, 0));
  EXPECT_FALSE(AdjustmentsNeutral(kInitialBrightness, 0, kInitialSaturation, 0));

  struct Case {
    const char* mode;
    int choice;
    const char* afterOk;  // with the choice left as shown
  };
  const Case cases[] = {{"full", 0, "full"}, {"lbox", 1, "lbox"},   {"orig", 2, "orig"},
                        {"cent", 3, "cent"}, {"center", 0, "full"}, {"", 0, "full"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomChoiceOf(c.mode), c.choice) << c.mode;
    EXPECT_EQ(ZoomModeForChoice(ZoomChoiceOf(c.mode), c.mode), c.afterOk) << c.mode;
  }
}

}  // namespace
}  // namespace qv
