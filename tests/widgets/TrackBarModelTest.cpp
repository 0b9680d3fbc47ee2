// The track bar's values, limits, geometry, keys and mouse rules, without a
// window.
#include <gtest/gtest.h>

#include <limits>

#include "widgets/TrackBarModel.h"

namespace {

using qv::TOrientation;
using qv::TThumbStyle;
using qv::TTrackBarModel;
using qv::TTrackKey;

// A horizontal bar 220 x 20 pixels with user-drawn thumbs of 20 pixels:
// track length 200, offset 10, so x = 10 + v × 10 for 0..20.
TTrackBarModel UserDrawnBar(int min = 0, int max = 20) {
  TTrackBarModel bar;
  bar.SetThumbStyle(TThumbStyle::tsUserDrawn);
  bar.SetMin(min);
  bar.SetMax(max);
  bar.Resize(220, 20);
  return bar;
}

TTrackBarModel RangeBar(int lower, int upper) {
  TTrackBarModel bar = UserDrawnBar();
  bar.SetSecondThumb(true);
  bar.SetPositionU(upper);
  bar.SetPositionL(lower);
  return bar;
}

TEST(TrackBarModel, DefaultsOfANewBar) {
  TTrackBarModel bar;
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 20);
  EXPECT_EQ(bar.PositionL(), 0);
  EXPECT_EQ(bar.PositionU(), 10);
  EXPECT_FALSE(bar.SecondThumb());
  EXPECT_EQ(bar.SmallChange(), 1);
  EXPECT_EQ(bar.LargeChange(), 2);
  EXPECT_EQ(bar.ThumbSize(), 20);
  EXPECT_EQ(bar.ThumbStyle(), TThumbStyle::tsRaisedRectangle);
}

TEST(TrackBarModel, PositionLimits) {
  struct Case {
    bool second;
    int lower, upper;  // start values (with a second thumb)
    bool setUpper;
    int value;
    int expectL, expectU;
    bool raised;
  };
  const Case cases[] = {
      // Second thumb: the lower thumb stays below the upper one ...
      {true, 2, 8, false, 8, 7, 8, true},
      {true, 2, 8, false, 15, 7, 8, true},
      {true, 2, 8, false, -4, 0, 8, true},
      // ... and the upper one above the lower one, without a limit by Min.
      {true, 2, 8, true, 2, 2, 3, true},
      {true, 2, 8, true, -6, 2, 3, true},
      {true, 2, 8, true, 25, 2, 20, true},
      {true, 2, 8, true, 12, 2, 12, true},
      {true, 2, 8, true, 8, 2, 8, false},
      // One thumb: Min..Max.
      {false, 0, 10, false, -3, 0, 10, true},  // at Min already: still a change
      {false, 5, 10, false, -3, 0, 10, true},
      {false, 5, 10, false, 21, 20, 10, true},
      {false, 5, 10, false, 13, 13, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "second " << c.second << " set " << (c.setUpper ? "U" : "L") << " "
                                    << c.value);
    TTrackBarModel bar = c.second ? RangeBar(c.lower, c.upper) : UserDrawnBar();
    if (!c.second) bar.SetPositionL(c.lower);
    const bool raised = c.setUpper ? bar.SetPositionU(c.value) : bar.SetPositionL(c.value);
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(bar.PositionL(), c.expectL);
    EXPECT_EQ(bar.PositionU(), c.expectU);
  }
}

TEST(TrackBarModel, BeyondMaxAtMaxStillRaisesTheChangeButTheSameValueDoesNot) {
  TTrackBarModel bar = UserDrawnBar();
  ASSERT_TRUE(bar.SetPositionL(20));
  EXPECT_TRUE(bar.SetPositionL(25));
  EXPECT_EQ(bar.PositionL(), 20);
  EXPECT_FALSE(bar.SetPositionL(20));
}

TEST(TrackBarModel, ThumbPlacesAndValuesUnderThePointer) {
  struct Case {
    TThumbStyle style;
    int min, max;
    int value, thumbX;  // thumb drawn at
    int pointerX, valueAt;
  };
  const Case cases[] = {
      // User drawn: offset 10, x = 200 × (v − Min) ÷ range.
      {TThumbStyle::tsUserDrawn, 0, 20, 0, 0, 10, 0},
      {TThumbStyle::tsUserDrawn, 0, 20, 20, 200, 210, 20},
      {TThumbStyle::tsUserDrawn, 0, 20, 7, 70, 84, 7},
      {TThumbStyle::tsUserDrawn, 0, 20, 7, 70, 0, -1},    // left of the track: not limited
      {TThumbStyle::tsUserDrawn, 0, 20, 7, 70, 219, 20},  // the last pixel
      {TThumbStyle::tsUserDrawn, 0, 20, 7, 70, -40, -5},  // a drag beyond the left end
      {TThumbStyle::tsUserDrawn, 100, 300, 100, 0, 10, 100},
      {TThumbStyle::tsUserDrawn, 100, 300, 200, 100, 110, 200},
      {TThumbStyle::tsUserDrawn, -10, 10, 0, 100, 110, 0},
      // Rectangles: offset 5, thumbs half as long, centred in the thumb size.
      {TThumbStyle::tsRaisedRectangle, 0, 20, 0, 5, 5, 0},
      {TThumbStyle::tsRaisedRectangle, 0, 20, 10, 105, 105, 10},
      {TThumbStyle::tsRectangle, 0, 200, 150, 155, 55, 50},
      // Values outside the range are drawn at the nearer end.
      {TThumbStyle::tsUserDrawn, 0, 20, 30, 200, 210, 20},
      {TThumbStyle::tsUserDrawn, 0, 20, -3, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.min << ".." << c.max << " value " << c.value << " x "
                                    << c.pointerX);
    TTrackBarModel bar = UserDrawnBar(c.min, c.max);
    bar.SetThumbStyle(c.style);
    EXPECT_EQ(bar.ThumbRect(c.value).x, c.thumbX);
    EXPECT_EQ(bar.ValueAt(c.pointerX, 10), c.valueAt);
  }
}

TEST(TrackBarModel, EmptyRangeOrNarrowTrackPutsThumbsAtTheStartAndPointersAtMin) {
  struct Case {
    int min, max, width;
  };
  // An empty range (a clip shorter than a second, an unknown length), a
  // range upside down, and bars no longer than their thumb.
  const Case cases[] = {{0, 0, 220}, {5, 5, 220}, {10, 3, 220}, {0, 20, 20}, {0, 20, 12}, {0, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " width " << c.width);
    TTrackBarModel bar = UserDrawnBar(c.min, c.max);
    bar.Resize(c.width, 10);
    bar.SetSecondThumb(true);
    EXPECT_EQ(bar.LowerThumbRect().x, 0);
    EXPECT_EQ(bar.UpperThumbRect().x, 0);
    for (int x : {-5, 0, 7, 100, 500}) EXPECT_EQ(bar.ValueAt(x, 5), c.min);
    // Pressing and dragging never fails either.
    bar.LeftButtonDown(3, 5, false);
    bar.MouseMove(150, 5);
    bar.LeftButtonUp();
  }
}

TEST(TrackBarModel, WideRangesDoNotOverflow) {
  const int lo = std::numeric_limits<int>::min();
  const int hi = std::numeric_limits<int>::max();
  TTrackBarModel bar = UserDrawnBar(lo, hi);
  EXPECT_EQ(bar.ValueAt(10, 5), lo);
  EXPECT_EQ(bar.ValueAt(210, 5), hi);
  EXPECT_EQ(bar.ThumbRect(hi).x, 200);
  EXPECT_EQ(bar.ThumbRect(0).x, 100);
  // Large media times with a bar a few hundred pixels long.
  TTrackBarModel time = UserDrawnBar(0, 2'000'000'000);
  EXPECT_EQ(time.ThumbRect(1'000'000'000).x, 100);
  // Steps that would pass the int range stop at its end.
  bar.SetPositionL(hi);
  bar.SetLargeChange(hi);
  bar.KeyDown(TTrackKey::kPageUp, false);
  EXPECT_EQ(bar.PositionL(), hi);
}

TEST(TrackBarModel, Keys) {
  struct Case {
    TTrackKey key;
    bool shift;
    int expectL, expectU;
  };
  // Starting from PositionL 5 and PositionU 12, SmallChange 1, LargeChange 3.
  const Case cases[] = {
      {TTrackKey::kPageUp, false, 8, 12}, {TTrackKey::kPageDown, false, 2, 12},
      {TTrackKey::kLeft, false, 4, 12},   {TTrackKey::kDown, false, 4, 12},
      {TTrackKey::kRight, false, 6, 12},  {TTrackKey::kUp, false, 6, 12},
      {TTrackKey::kPageUp, true, 5, 15},  {TTrackKey::kLeft, true, 5, 11},
      {TTrackKey::kNone, false, 5, 12},   {TTrackKey::kNone, true, 5, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(c.key) << " shift " << c.shift);
    TTrackBarModel bar = RangeBar(5, 12);
    bar.SetLargeChange(3);
    EXPECT_EQ(bar.KeyDown(c.key, c.shift), c.key != TTrackKey::kNone);
    EXPECT_EQ(bar.PositionL(), c.expectL);
    EXPECT_EQ(bar.PositionU(), c.expectU);
  }
  // Without a second thumb Shift moves the one thumb.
  TTrackBarModel single = UserDrawnBar();
  single.SetPositionL(5);
  single.KeyDown(TTrackKey::kRight, true);
  EXPECT_EQ(single.PositionL(), 6);
  EXPECT_EQ(single.PositionU(), 10);
}

TEST(TrackBarModel, ClicksBesideAndOnTheThumb) {
  struct Case {
    int x;
    bool shift;
    int expect;
    bool tracking;
  };
  // One thumb at 7: drawn over x 70..89.
  const Case cases[] = {
      {150, false, 14, false},                         // jumps to the value under the pointer
      {30, false, 2, false},   {150, true, 8, false},  // Shift steps toward the pointer
      {30, true, 6, false},    {75, true, 7, true},    // on the thumb: dragging starts, Shift or not
      {75, false, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " shift " << c.shift);
    TTrackBarModel bar = UserDrawnBar();
    bar.SetPositionL(7);
    bar.LeftButtonDown(c.x, 10, c.shift);
    EXPECT_EQ(bar.PositionL(), c.expect);
    EXPECT_EQ(bar.TrackingL(), c.tracking);
    EXPECT_FALSE(bar.TrackingU());
  }
  // A shift-click within the thumb's span but off its rectangle (the pixel
  // rows above and below it) changes nothing.
  TTrackBarModel bar = UserDrawnBar();
  bar.SetPositionL(7);
  EXPECT_FALSE(bar.LeftButtonDown(75, 0, true));
  EXPECT_EQ(bar.PositionL(), 7);
  EXPECT_FALSE(bar.TrackingL());
}

TEST(TrackBarModel, ASecondThumbTakesThePressesBeyondTheMidpoint) {
  // Lower thumb at 4 (x 40..59), upper at 14 (x 140..159): midpoint 100.
  struct Case {
    int x;
    int expectL, expectU;
    bool trackingL, trackingU;
  };
  const Case cases[] = {
      {100, 9, 14, false, false}, {101, 4, 9, false, false},  {145, 4, 14, false, true},
      {45, 4, 14, true, false},   {200, 4, 19, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x);
    TTrackBarModel bar = RangeBar(4, 14);
    bar.LeftButtonDown(c.x, 10, false);
    EXPECT_EQ(bar.PositionL(), c.expectL);
    EXPECT_EQ(bar.PositionU(), c.expectU);
    EXPECT_EQ(bar.TrackingL(), c.trackingL);
    EXPECT_EQ(bar.TrackingU(), c.trackingU);
  }
}

TEST(TrackBarModel, DraggingFollowsThePointerUntilTheLeftButtonIsUp) {
  TTrackBarModel bar = RangeBar(4, 14);
  bar.LeftButtonDown(150, 10, false);  // on the upper thumb
  ASSERT_TRUE(bar.TrackingU());
  EXPECT_TRUE(bar.MouseMove(180, 10));
  EXPECT_EQ(bar.PositionU(), 17);
  bar.MouseMove(20, 10);  // not below the lower thumb
  EXPECT_EQ(bar.PositionU(), 5);
  bar.LeftButtonUp();
  EXPECT_FALSE(bar.MouseMove(200, 10));
  EXPECT_EQ(bar.PositionU(), 5);
}

TEST(TrackBarModel, OrientationFollowsTheShape) {
  TTrackBarModel bar;
  bar.Resize(100, 20);
  EXPECT_EQ(bar.Orientation(), TOrientation::toHorizontal);
  bar.Resize(20, 100);
  EXPECT_EQ(bar.Orientation(), TOrientation::toVertical);
  bar.Resize(50, 50);
  EXPECT_EQ(bar.Orientation(), TOrientation::toVertical);
  bar.Resize(60, 40);
  EXPECT_EQ(bar.Orientation(), TOrientation::toHorizontal);
  bar.Resize(50, 50);
  EXPECT_EQ(bar.Orientation(), TOrientation::toHorizontal);
}

TEST(TrackBarModel, AVerticalBarHasMinAtTheBottom) {
  TTrackBarModel bar;
  bar.SetThumbStyle(TThumbStyle::tsUserDrawn);
  bar.Resize(20, 220);
  ASSERT_EQ(bar.Orientation(), TOrientation::toVertical);
  EXPECT_EQ(bar.ThumbRect(0).Bottom(), 220);
  EXPECT_EQ(bar.ThumbRect(20).y, 0);
  EXPECT_EQ(bar.ValueAt(10, 209), 0);
  EXPECT_EQ(bar.ValueAt(10, 9), 20);
  // A thumb's centre maps back to its value.
  for (int v : {0, 3, 11, 20}) EXPECT_EQ(bar.ValueAt(10, bar.CentreOf(v)), v) << v;
  bar.SetPositionL(5);
  bar.LeftButtonDown(10, 30, false);
  EXPECT_EQ(bar.PositionL(), 17);
}

}  // namespace
