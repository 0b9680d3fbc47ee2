// The values, limits and geometry of a track bar with one or two thumbs,
// and what its keys and mouse buttons do to them. No toolkit here: the
// widget TTrackBar2 (widgets/TrackBar2.h) feeds it sizes and input and
// raises its change event whenever a call answers true.
#pragma once

#include <cstdint>

namespace qv {

enum class TOrientation { toHorizontal, toVertical };

enum class TThumbStyle {
  tsUserDrawn,
  tsRectangle,
  tsRaisedRectangle,
  tsLoweredRectangle,
  tsSmallPointer,
  tsMediumPointer,
  tsLargePointer,
};

// The keys a track bar acts on; every other key is kNone.
enum class TTrackKey { kNone, kPageUp, kPageDown, kLeft, kRight, kUp, kDown };

// A rectangle in the control's pixels; right and bottom are exclusive.
struct TTrackRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  bool Contains(int px, int py) const { return px >= x && px < Right() && py >= y && py < Bottom(); }
  bool operator==(const TTrackRect&) const = default;
};

class TTrackBarModel {
 public:
  int Min() const { return min_; }
  int Max() const { return max_; }
  // The range does not move the thumbs; positions outside it are drawn at
  // the nearer end of the track.
  void SetMin(int value) { min_ = value; }
  void SetMax(int value) { max_ = value; }

  int PositionL() const { return positionL_; }
  int PositionU() const { return positionU_; }
  // Setting a thumb: nothing (false) when value is the current one.
  // Otherwise the lower thumb stays below the upper one when there is a
  // second thumb, else within Min..Max; the upper thumb stays at most Max
  // and above the lower one (Min does not limit it). Answers true, and the
  // change event follows, even when the limit gives back the old value.
  bool SetPositionL(int value);
  bool SetPositionU(int value);

  bool SecondThumb() const { return secondThumb_; }
  void SetSecondThumb(bool on) { secondThumb_ = on; }
  int SmallChange() const { return smallChange_; }
  void SetSmallChange(int step) { smallChange_ = step; }
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int step) { largeChange_ = step; }
  int ThumbSize() const { return thumbSize_; }
  void SetThumbSize(int size) { thumbSize_ = size < 1 ? 1 : size; }
  TThumbStyle ThumbStyle() const { return thumbStyle_; }
  void SetThumbStyle(TThumbStyle style) { thumbStyle_ = style; }

  // The control's size. Orientation follows the shape on every resize:
  // vertical when taller than wide, horizontal when wider, kept when square.
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  TOrientation Orientation() const { return orientation_; }
  void SetOrientation(TOrientation orientation) { orientation_ = orientation; }

  bool TrackingL() const { return trackingL_; }
  bool TrackingU() const { return trackingU_; }

  // Geometry. Track length: the control's length along the track less one
  // thumb. Thumb offset: a quarter of the thumb size for rectangles and
  // pointers, half of it for user-drawn thumbs. A thumb for v sits at
  // length × (v − Min) ÷ (Max − Min) + (ThumbSize ÷ 2 − offset) along the
  // track (from the left, or from the bottom of a vertical control). An
  // empty range or a track no longer than zero puts every thumb at the
  // start and every pointer at Min.
  int TrackLength() const;
  int ThumbOffset() const;
  // A thumb's extent along the track (ThumbSize for user-drawn thumbs, half
  // of it otherwise) and across it (the control's width less a pixel on
  // each side).
  int ThumbLength() const;
  TTrackRect ThumbRect(int value) const;
  TTrackRect LowerThumbRect() const { return ThumbRect(positionL_); }
  TTrackRect UpperThumbRect() const { return ThumbRect(positionU_); }
  // Where the centre of a thumb for value lies along the track, in control
  // pixels (x, or y of a vertical control); ticks are drawn there.
  int CentreOf(int value) const;
  // The value under a pointer: Min + (s − offset) × (Max − Min) ÷ length,
  // truncated toward zero, s being x (or the distance from the bottom edge
  // of a vertical control). Not limited to the range.
  int ValueAt(int x, int y) const;

  // A key while the control has the focus: Page Up / Page Down add or
  // subtract LargeChange, Right and Up add SmallChange, Left and Down
  // subtract it; with Shift and a second thumb the upper thumb moves, else
  // the lower one. Answers whether the change event follows.
  bool KeyDown(TTrackKey key, bool shift);

  // The left button went down at (x, y). With a second thumb, a press
  // beyond the midpoint between the lower thumb's far edge and the upper
  // thumb's near edge concerns the upper thumb, any other press the lower
  // one. On the thumb it starts dragging that thumb; beside it the thumb
  // jumps to the value under the pointer, or with Shift steps one
  // SmallChange toward the pointer (nothing within the thumb's own span).
  bool LeftButtonDown(int x, int y, bool shift);
  // The pointer moved: a dragged thumb follows it.
  bool MouseMove(int x, int y);
  // The left button went up: dragging ends.
  void LeftButtonUp();

 private:
  // Position along the track, growing with the value, of a pointer.
  int Along(int x, int y) const;
  int LengthAlong() const;
  int LengthAcross() const;
  // A thumb's start along the track (in Along's terms).
  int64_t ThumbStart(int value) const;
  bool PressThumb(bool upper, int x, int y, bool shift);

  int min_ = 0;
  int max_ = 20;
  int positionL_ = 0;
  int positionU_ = 10;
  bool secondThumb_ = false;
  int smallChange_ = 1;
  int largeChange_ = 2;
  int thumbSize_ = 20;
  TThumbStyle thumbStyle_ = TThumbStyle::tsRaisedRectangle;
  int width_ = 0;
  int height_ = 0;
  TOrientation orientation_ = TOrientation::toHorizontal;
  bool trackingL_ = false;
  bool trackingU_ = false;
};

}  // namespace qv
