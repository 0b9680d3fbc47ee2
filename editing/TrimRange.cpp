/*
 * Keeps the trim range in whole seconds and converts between it and the range bar's thumb pixels.
 * FileOpened comes before Load, SetRange and the bar handlers, since they divide by its duration
 * and place thumbs within UsableWidth. Press and Drag share Step, which moves the left and then
 * the right thumb and recomputes the matching second. Ok turns the range back into microseconds
 * for the job record, and the free functions convert between the preview slider, microseconds and
 * seconds.
 */
#include "editing/TrimRange.h"

#include <algorithm>

#include "editing/CropGeometry.h"
#include "settings/TextUtil.h"

namespace qv {
namespace {

constexpr double kMicroseconds = 1000000.0;

}  // namespace

void TTrimRange::FileOpened(int64_t durationUs, int barWidth) {
  durationUs_ = durationUs;
  // Rounded half to even: 2.5 s gives 2 and 3.5 s gives 4, so a file of half a second or less has
  // no duration.
  durationSec_ = durationUs > 0 ? RoundHalfEven(static_cast<double>(durationUs) / kMicroseconds) : 0;
  barWidth_ = barWidth;
  usableWidth_ = barWidth - kTrimThumbWidth;
}

void TTrimRange::Load(int64_t trimStart, int64_t trimLength, bool rowWasSelected) {
  loaded_ = true;
  // Seconds are truncated: a start of 1,999,999 µs loads as second 1.
  startSec_ = trimStart / 1000000;
  endSec_ = trimLength > 0 ? (trimStart + trimLength) / 1000000 : durationSec_;
  PlaceThumbs(rowWasSelected);
}

void TTrimRange::SetRange(int64_t startSec, int64_t endSec) {
  startSec_ = startSec;
  endSec_ = endSec;
  PlaceThumbs(true);
}

void TTrimRange::PlaceThumbs(bool rowWasSelected) {
  if (HasDuration()) {
    auto thumbAt = [this](int64_t seconds) {
      return static_cast<int>(
          RoundHalfEven(static_cast<double>(seconds) / static_cast<double>(durationSec_) * usableWidth_));
    };
    // For 100 s on a 200-pixel bar (UsableWidth 184), a start of 25 s sits at 25 / 100 × 184 = 46.
    leftThumbX_ = thumbAt(startSec_);
    rightThumbX_ = thumbAt(endSec_);
  } else {
    // No duration to measure against: the thumbs mark the whole bar.
    leftThumbX_ = 0;
    rightThumbX_ = usableWidth_;
  }
  if (!rowWasSelected) {
    leftThumbX_ -= kTrimThumbHalf;
    rightThumbX_ -= kTrimThumbHalf;
  }
}

TTrimBarChange TTrimRange::Step(int x, int limit) {
  TTrimBarChange change;
  if (!HasDuration()) return change;
  // x ≤ 0 never moves the left thumb; below half a thumb it snaps to pixel 0 and second 0.
  if (x <= Midpoint() && x > 0 && x <= limit) {
    if (x < kTrimThumbHalf) {
      leftThumbX_ = 0;
      startSec_ = 0;
    } else {
      leftThumbX_ = x - kTrimThumbHalf;
      // Measured against the whole bar: on a 200-pixel bar for 100 s, x = 58 puts the thumb at 50
      // and the start at 50 / 200 × 100 = 25 s.
      startSec_ = barWidth_ > 0 ? RoundHalfEven(static_cast<double>(leftThumbX_) / barWidth_ *
                                                static_cast<double>(durationUs_) / kMicroseconds)
                                : 0;
    }
    change.start = true;
    change.previewPosition = startSec_;
  }
  // The midpoint is taken again after the left step, so with the thumbs close one x can move both:
  // left 40, right 50, x = 45 moves the left to 37, the new midpoint is 43.5, and the right moves
  // to 37 too; previewPosition then holds the end.
  if (x > Midpoint() && x <= limit) {
    rightThumbX_ = x - kTrimThumbHalf;
    endSec_ = usableWidth_ > 0 ? RoundHalfEven(static_cast<double>(rightThumbX_) / usableWidth_ *
                                               static_cast<double>(durationUs_) / kMicroseconds)
                               : 0;
    change.end = true;
    change.previewPosition = endSec_;
  }
  return change;
}

TTrimBarChange TTrimRange::Press(int x) {
  return Step(x, usableWidth_);
}

bool TTrimRange::DragAllowed() const {
  return HasDuration() && endSec_ - startSec_ >= kTrimMinimumDragSeconds;
}

TTrimBarChange TTrimRange::Drag(int x) {
  if (!DragAllowed()) return {};
  // Half a thumb beyond UsableWidth lets the right thumb, placed at x minus half a thumb, reach
  // UsableWidth, the last place it is drawn.
  return Step(x, usableWidth_ + kTrimThumbHalf);
}

int TTrimRange::BarPositionAt(int x, int max) const {
  if (barWidth_ <= 0) return 0;
  return static_cast<int>(RoundHalfEven(static_cast<double>(x) / barWidth_ * max));
}

void TTrimRange::Default() {
  startSec_ = 0;
  endSec_ = durationSec_;
}

TTrimResult TTrimRange::Ok() const {
  TTrimResult r;
  if (!loaded_) return r;  // these values belong to no file of this show
  r.write = true;
  const bool inOrder = startSec_ >= 0 && endSec_ > 0 && startSec_ < endSec_ && endSec_ <= durationSec_;
  // For 100 s with start 10 and end 40: length 30, trimStart 10,000,000 and trimLength 30,000,000
  // µs.
  const int64_t length = inOrder ? endSec_ - startSec_ : durationSec_;
  // No duration: write stays true with both trim values 0, so OK clears any trim.
  if (length <= 0) return r;
  r.trimStart = startSec_ > 0 ? startSec_ * 1000000 : 0;
  r.trimLength = length < durationSec_ ? length * 1000000 : 0;
  r.showLength = true;
  // Without a length the conversion runs from the start to the end of the
  // file: the list shows that part.
  r.listSeconds = r.trimLength > 0 ? length : std::max<int64_t>(0, durationSec_ - r.trimStart / 1000000);
  return r;
}

int TrimSliderValueAt(int x, int sliderWidth, int max) {
  // A width of 200 gives a span of 193.5, so x = 96.75 maps to half of max.
  const double span = sliderWidth - kTrimPreviewThumbWidth / 2.0;
  if (span <= 0) return 0;
  return static_cast<int>(RoundHalfEven(x / span * max));
}

int TrimSliderPositionFor(int64_t timeUs, int64_t durationUs, int max) {
  if (durationUs <= 0) return 0;
  return static_cast<int>(RoundHalfEven(static_cast<double>(max) * static_cast<double>(timeUs) /
                                        static_cast<double>(durationUs)));
}

int64_t TrimSeekTimeFor(int position, int max, int64_t durationUs) {
  if (max <= 0 || durationUs <= 0) return -1;
  // Position 250 of max 1000 for 10,000,000 µs seeks to 2,500,000 µs.
  return RoundHalfEven(static_cast<double>(position) / max * static_cast<double>(durationUs));
}

std::string TrimTimeText(int64_t timeUs) {
  return FormatSeconds(RoundHalfEven(static_cast<double>(timeUs) / kMicroseconds));
}

}  // namespace qv
