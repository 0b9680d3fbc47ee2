// The trim dialog's arithmetic without a window: the duration in seconds,
// where the record's trim puts the thumbs, presses and drags on the range
// bar, what OK stores, and the preview slider's values.
#include <gtest/gtest.h>

#include "editing/TrimRange.h"

namespace qv {
namespace {

constexpr int kBar = 838;  // the dialog's range bar
constexpr int64_t kSecond = 1'000'000;

TTrimRange Opened(int64_t durationUs, int64_t trimStart = 0, int64_t trimLength = 0) {
  TTrimRange r;
  r.BeginShow();
  r.FileOpened(durationUs, kBar);
  r.Load(trimStart, trimLength, true);
  return r;
}

TEST(TrimRange, DurationInWholeSecondsRoundsHalfToEven) {
  const struct {
    int64_t us, seconds;
  } cases[] = {{300 * kSecond, 300},
               {300'500'000, 300},
               {301'500'000, 302},
               {1'500'000, 2},
               {500'000, 0},
               {300'000, 0},
               {0, 0},
               {-1, 0}};
  for (const auto& c : cases) {
    TTrimRange r;
    r.FileOpened(c.us, kBar);
    EXPECT_EQ(r.DurationSec(), c.seconds) << c.us;
    EXPECT_EQ(r.HasDuration(), c.seconds > 0) << c.us;
    EXPECT_EQ(r.UsableWidth(), 822);
  }
}

TEST(TrimRange, TheRecordsTrimPlacesTheThumbs) {
  const struct {
    int64_t duration, trimStart, trimLength;
    bool rowWasSelected;
    int64_t start, end;
    int left, right;
  } cases[] = {
      {300 * kSecond, 0, 0, true, 0, 300, 0, 822},
      {300 * kSecond, 10 * kSecond, 60 * kSecond, true, 10, 70, 27, 192},  // 27.4 and 191.8
      // The first row had to be taken: half a thumb further left.
      {300 * kSecond, 10 * kSecond, 60 * kSecond, false, 10, 70, 19, 184},
      {300 * kSecond, 0, 0, false, 0, 300, -8, 814},
      // Fractions of a second from elsewhere are cut off; no length runs to the end.
      {300 * kSecond, 2'700'000, 0, true, 2, 300, 5, 822},
      {300 * kSecond, 2'700'000, 1'600'000, true, 2, 4, 5, 11},
      // Without a duration nothing is divided by it: the thumbs mark the whole bar.
      {-1, 0, 0, true, 0, 0, 0, 822},
      {300'000, 0, 0, true, 0, 0, 0, 822},
  };
  for (const auto& c : cases) {
    TTrimRange r;
    r.FileOpened(c.duration, kBar);
    r.Load(c.trimStart, c.trimLength, c.rowWasSelected);
    SCOPED_TRACE(testing::Message() << c.duration << " " << c.trimStart << " " << c.trimLength);
    EXPECT_EQ(r.StartSec(), c.start);
    EXPECT_EQ(r.EndSec(), c.end);
    EXPECT_EQ(r.LeftThumbX(), c.left);
    EXPECT_EQ(r.RightThumbX(), c.right);
    EXPECT_EQ(r.LeftThumbShown(), c.left >= 0);
  }
}

// Presses on a fresh 300-second range (thumbs at 0 and 822, midpoint 411):
// the half nearer to the pointer moves; the start counts against the whole
// bar, the end against the usable width.
TEST(TrimRange, APressMovesTheNearerThumb) {
  const struct {
    int x;
    bool start, end;
    int left, right;
    int64_t startSec, endSec, preview;
  } cases[] = {
      {36, true, false, 28, 822, 10, 300, 10},      // 28 / 838 × 300 = 10.02
      {5, true, false, 0, 822, 0, 300, 0},          // within half a thumb of the left end
      {0, false, false, 0, 822, 0, 300, -1},        // not on the bar
      {411, true, false, 403, 822, 144, 300, 144},  // the midpoint itself: the left thumb
      {412, false, true, 0, 404, 0, 147, 147},      // 404 / 822 × 300 = 147.4
      {820, false, true, 0, 812, 0, 296, 296},     {822, false, true, 0, 814, 0, 297, 297},
      {823, false, false, 0, 822, 0, 300, -1},  // beyond the usable width
  };
  for (const auto& c : cases) {
    TTrimRange r = Opened(300 * kSecond);
    const TTrimBarChange change = r.Press(c.x);
    SCOPED_TRACE(c.x);
    EXPECT_EQ(change.start, c.start);
    EXPECT_EQ(change.end, c.end);
    EXPECT_EQ(change.previewPosition, c.preview);
    EXPECT_EQ(r.LeftThumbX(), c.left);
    EXPECT_EQ(r.RightThumbX(), c.right);
    EXPECT_EQ(r.StartSec(), c.startSec);
    EXPECT_EQ(r.EndSec(), c.endSec);
  }
}

TEST(TrimRange, DraggingTheRightThumbThenPressingForTheStartKeepsTenToSeventy) {
  TTrimRange r = Opened(300 * kSecond);
  // A drag reaches half a thumb further than a press: the end of the file.
  EXPECT_FALSE(r.Press(826).Any());
  EXPECT_TRUE(r.Drag(830).end);
  EXPECT_EQ(r.RightThumbX(), 822);
  EXPECT_EQ(r.EndSec(), 300);
  EXPECT_FALSE(r.Drag(831).Any());
  // Step by step to the left: the right thumb follows the pointer all the way.
  for (int x = 820; x >= 200; x -= 10) {
    const TTrimBarChange change = r.Drag(x);
    ASSERT_TRUE(change.end && !change.start) << x;
    EXPECT_EQ(change.previewPosition, r.EndSec());
  }
  EXPECT_EQ(r.RightThumbX(), 192);
  EXPECT_EQ(r.EndSec(), 70);  // 192 / 822 × 300 = 70.07
  EXPECT_TRUE(r.Press(36).start);
  EXPECT_EQ(r.StartSec(), 10);
  EXPECT_EQ(r.BarPositionAt(419, 300), 150);

  const TTrimResult ok = r.Ok();
  EXPECT_TRUE(ok.write);
  EXPECT_EQ(ok.trimStart, 10'000'000);
  EXPECT_EQ(ok.trimLength, 60'000'000);
  EXPECT_TRUE(ok.showLength);
  EXPECT_EQ(ok.listSeconds, 60);
}

TEST(TrimRange, ADragStopsOnceTheThumbsAreCloserThanTwoSeconds) {
  TTrimRange r = Opened(300 * kSecond);
  r.SetRange(100, 102);
  EXPECT_TRUE(r.DragAllowed());
  r.SetRange(100, 101);
  EXPECT_FALSE(r.DragAllowed());
  const int left = r.LeftThumbX(), right = r.RightThumbX();
  EXPECT_FALSE(r.Drag(right + kTrimThumbHalf + 50).Any());
  EXPECT_EQ(r.RightThumbX(), right);
  EXPECT_EQ(r.LeftThumbX(), left);
  // A new press still moves a thumb.
  EXPECT_TRUE(r.Press(right + kTrimThumbHalf + 50).end);
  EXPECT_TRUE(r.DragAllowed());
  // Without a duration nothing moves at all.
  TTrimRange none = Opened(0);
  EXPECT_FALSE(none.Press(100).Any());
  EXPECT_FALSE(none.Drag(100).Any());
}

TEST(TrimRange, DefaultTakesTheWholeFileAndLeavesTheThumbs) {
  TTrimRange r = Opened(300 * kSecond, 10 * kSecond, 60 * kSecond);
  r.Default();
  EXPECT_EQ(r.StartSec(), 0);
  EXPECT_EQ(r.EndSec(), 300);
  EXPECT_EQ(r.LeftThumbX(), 27);
  EXPECT_EQ(r.RightThumbX(), 192);
}

TEST(TrimRange, OkStoresWhatWillBeConverted) {
  const struct {
    int64_t duration, start, end;
    bool showLength;
    int64_t trimStart, trimLength, listSeconds;
  } cases[] = {
      {300 * kSecond, 10, 70, true, 10 * kSecond, 60 * kSecond, 60},
      {300 * kSecond, 0, 300, true, 0, 0, 300},  // the whole file: no trim
      {300 * kSecond, 10, 300, true, 10 * kSecond, 290 * kSecond, 290},
      {300 * kSecond, 0, 70, true, 0, 70 * kSecond, 70},
      // Not an ordered range: the start stays and the rest of the file is
      // converted, which the list shows.
      {300 * kSecond, 70, 70, true, 70 * kSecond, 0, 230},
      {300 * kSecond, 80, 70, true, 80 * kSecond, 0, 220},
      {300 * kSecond, 10, 310, true, 10 * kSecond, 0, 290},
      {300 * kSecond, 0, 0, true, 0, 0, 300},
      // No duration: the trim is cleared and the list keeps its text.
      {300'000, 0, 0, false, 0, 0, 0},
      {-1, 5, 0, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TTrimRange r = Opened(c.duration);
    r.SetRange(c.start, c.end);
    const TTrimResult ok = r.Ok();
    SCOPED_TRACE(testing::Message() << c.duration << " " << c.start << " " << c.end);
    EXPECT_TRUE(ok.write);
    EXPECT_EQ(ok.showLength, c.showLength);
    EXPECT_EQ(ok.trimStart, c.trimStart);
    EXPECT_EQ(ok.trimLength, c.trimLength);
    EXPECT_EQ(ok.listSeconds, c.listSeconds);
  }
}

TEST(TrimRange, OkWritesNothingWhenTheShowsFileDidNotOpen) {
  TTrimRange r = Opened(300 * kSecond, 10 * kSecond, 60 * kSecond);
  EXPECT_TRUE(r.Ok().write);
  // The next show's file does not open: the values are still the last file's.
  r.BeginShow();
  EXPECT_FALSE(r.Loaded());
  EXPECT_FALSE(r.Ok().write);
  EXPECT_FALSE(TTrimRange().Ok().write);
}

TEST(TrimRange, PreviewSliderValues) {
  // 13-pixel thumb: the pointer counts against the width less 6.5.
  EXPECT_EQ(TrimSliderValueAt(100, 213, 300), 145);  // 100 / 206.5 × 300 = 145.3
  EXPECT_EQ(TrimSliderValueAt(0, 213, 300), 0);
  EXPECT_EQ(TrimSliderValueAt(50, 6, 300), 0);
  EXPECT_EQ(TrimSliderPositionFor(150 * kSecond, 300 * kSecond, 300), 150);
  EXPECT_EQ(TrimSliderPositionFor(250'000, 300'000, 0), 0);
  EXPECT_EQ(TrimSliderPositionFor(5 * kSecond, 0, 300), 0);
  EXPECT_EQ(TrimSliderPositionFor(5 * kSecond, -1, 300), 0);
  EXPECT_EQ(TrimSeekTimeFor(150, 300, 300 * kSecond), 150 * kSecond);
  EXPECT_EQ(TrimSeekTimeFor(1, 3, 1'000'000), 333'333);
  EXPECT_EQ(TrimSeekTimeFor(0, 0, 300'000), -1);
  EXPECT_EQ(TrimSeekTimeFor(10, 300, -1), -1);
}

TEST(TrimRange, TimeTexts) {
  EXPECT_EQ(TrimTimeText(59 * kSecond), "0:00:59");
  EXPECT_EQ(TrimTimeText(58'500'000), "0:00:58");
  EXPECT_EQ(TrimTimeText(59'500'000), "0:01:00");
  EXPECT_EQ(TrimTimeText(3725 * kSecond), "1:02:05");
  EXPECT_EQ(TrimTimeText(-5), "0:00:00");
}

}  // namespace
}  // namespace qv
