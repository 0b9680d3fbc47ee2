/*
 * Enforces the track bar's position limits, maps values to pixels and back, and turns keys and
 * left-button input into position changes. ThumbStart converts a value into a pixel offset along
 * the track. ThumbRect, CentreOf and the press logic all build on it, and ValueAt inverts it.
 * Every geometry call reads the size and orientation that Resize stores. A press on a thumb sets a
 * tracking flag, MouseMove follows that flag, and LeftButtonUp clears it.
 */
#include "widgets/TrackBarModel.h"

#include <algorithm>
#include <limits>

namespace qv {
namespace {

// Clamps a 64-bit intermediate into int range, so sums such as positionU_ - 1 at the int minimum
// do not wrap.
int Saturate(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

bool TTrackBarModel::SetPositionL(int value) {
  if (value == positionL_) return false;
  // The second-thumb rule comes before the Max/Min checks. Example: with positionU_ 10 and value
  // 15, the lower thumb goes to 9 and the call answers true.
  if (secondThumb_ && value >= positionU_)
    positionL_ = Saturate(int64_t{positionU_} - 1);
  else if (value > max_)
    positionL_ = max_;
  else if (value < min_)
    positionL_ = min_;
  else
    positionL_ = value;
  return true;
}

bool TTrackBarModel::SetPositionU(int value) {
  if (value == positionU_) return false;
  // Max is checked before the lower thumb. Example: with positionL_ 5 and value 3, the upper thumb
  // goes to 6.
  if (value > max_)
    positionU_ = max_;
  else if (value <= positionL_)
    positionU_ = Saturate(int64_t{positionL_} + 1);
  else
    positionU_ = value;
  return true;
}

void TTrackBarModel::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // A square size matches neither branch, so the previous orientation is kept.
  if (height_ > width_)
    orientation_ = TOrientation::toVertical;
  else if (width_ > height_)
    orientation_ = TOrientation::toHorizontal;
}

int TTrackBarModel::LengthAlong() const {
  return orientation_ == TOrientation::toHorizontal ? width_ : height_;
}

int TTrackBarModel::LengthAcross() const {
  return orientation_ == TOrientation::toHorizontal ? height_ : width_;
}

int TTrackBarModel::TrackLength() const {
  return LengthAlong() - thumbSize_;
}

int TTrackBarModel::ThumbOffset() const {
  return thumbStyle_ == TThumbStyle::tsUserDrawn ? thumbSize_ / 2 : thumbSize_ / 4;
}

int TTrackBarModel::ThumbLength() const {
  return thumbStyle_ == TThumbStyle::tsUserDrawn ? thumbSize_ : std::max(thumbSize_ / 2, 1);
}

int64_t TTrackBarModel::ThumbStart(int value) const {
  const int64_t range = int64_t{max_} - min_;
  const int64_t length = TrackLength();
  int64_t along = 0;
  // Example: Min 0, Max 20, a width of 220 and ThumbSize 20 give a length of 200. Value 5 gives
  // 200×5/20 = 50, plus 10 − 5 for a rectangle thumb, which is 55. Out-of-range values are
  // clamped, so they sit at the ends of the track.
  if (range > 0 && length > 0) along = length * std::clamp<int64_t>(int64_t{value} - min_, 0, range) / range;
  return along + (thumbSize_ / 2 - ThumbOffset());
}

TTrackRect TTrackBarModel::ThumbRect(int value) const {
  const int start = Saturate(ThumbStart(value));
  const int length = ThumbLength();
  const int across = LengthAcross();
  const int margin = across > 2 ? 1 : 0;
  if (orientation_ == TOrientation::toHorizontal) return {start, margin, length, across - 2 * margin};
  // A vertical track is measured from the bottom, so y is flipped.
  return {margin, height_ - start - length, across - 2 * margin, length};
}

int TTrackBarModel::CentreOf(int value) const {
  const int along = Saturate(ThumbStart(value) + ThumbLength() / 2);
  return orientation_ == TOrientation::toHorizontal ? along : height_ - 1 - along;
}

int TTrackBarModel::Along(int x, int y) const {
  return orientation_ == TOrientation::toHorizontal ? x : height_ - 1 - y;
}

int TTrackBarModel::ValueAt(int x, int y) const {
  const int64_t range = int64_t{max_} - min_;
  const int64_t length = TrackLength();
  if (range <= 0 || length <= 0) return min_;
  // Continuing the example above, x = 60 gives (60 − 5)×20/200 = 5. Truncation toward zero maps
  // pixels slightly before the offset to Min.
  return Saturate(min_ + (int64_t{Along(x, y)} - ThumbOffset()) * range / length);
}

bool TTrackBarModel::KeyDown(TTrackKey key, bool shift) {
  // Shift without a second thumb still moves the lower thumb.
  const bool upper = shift && secondThumb_;
  const int64_t current = upper ? positionU_ : positionL_;
  int64_t step = 0;
  switch (key) {
    case TTrackKey::kPageUp:
      step = largeChange_;
      break;
    case TTrackKey::kPageDown:
      step = -int64_t{largeChange_};
      break;
    case TTrackKey::kLeft:
    case TTrackKey::kDown:
      step = -int64_t{smallChange_};
      break;
    case TTrackKey::kRight:
    case TTrackKey::kUp:
      step = smallChange_;
      break;
    case TTrackKey::kNone:
      break;
  }
  // kNone leaves the step at 0, so the setter sees the current value and answers false.
  const int value = Saturate(current + step);
  return upper ? SetPositionU(value) : SetPositionL(value);
}

bool TTrackBarModel::LeftButtonDown(int x, int y, bool shift) {
  if (secondThumb_) {
    const int64_t lowerFar = ThumbStart(positionL_) + ThumbLength();
    const int64_t upperNear = ThumbStart(positionU_);
    // Example: a lower thumb at 5 ends at 65 and an upper thumb at 10 starts at 105. The midpoint
    // is 85, so a press at 86 goes to the upper thumb.
    if (Along(x, y) > (lowerFar + upperNear) / 2) return PressThumb(true, x, y, shift);
  }
  return PressThumb(false, x, y, shift);
}

bool TTrackBarModel::PressThumb(bool upper, int x, int y, bool shift) {
  const int value = upper ? positionU_ : positionL_;
  if (ThumbRect(value).Contains(x, y)) {
    (upper ? trackingU_ : trackingL_) = true;
    // Grabbing a thumb changes no value, so no change event is raised.
    return false;
  }
  int target = ValueAt(x, y);
  if (shift) {
    const int64_t along = Along(x, y);
    const int64_t start = ThumbStart(value);
    if (along >= start + ThumbLength())
      target = Saturate(int64_t{value} + smallChange_);
    else if (along < start)
      target = Saturate(int64_t{value} - smallChange_);
    else
      return false;
  }
  return upper ? SetPositionU(target) : SetPositionL(target);
}

bool TTrackBarModel::MouseMove(int x, int y) {
  // If both tracking flags are set, the upper thumb follows the pointer.
  if (trackingU_) return SetPositionU(ValueAt(x, y));
  if (trackingL_) return SetPositionL(ValueAt(x, y));
  return false;
}

void TTrackBarModel::LeftButtonUp() {
  trackingL_ = false;
  trackingU_ = false;
}

}  // namespace qv
