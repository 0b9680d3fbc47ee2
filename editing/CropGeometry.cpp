/*
 * Pure arithmetic for the crop dialog. FitRect places the picture in the preview, and SourceCrop
 * and ViewMarginWithin convert margins between preview and source pixels through EvenRounded.
 * TrackerBoundsFor and ViewMarginsOf convert between margins and rubber-band bounds.
 * KeepTrackerInside corrects the bounds after a drag, and CroppedRegion applies source margins to
 * a frame.
 */
#include "editing/CropGeometry.h"

#include <algorithm>
#include <cmath>

TIntRect FitRect(int pw, int ph, const TIntRect& box) {
  const int bw = box.Width(), bh = box.Height();
  if (pw <= 0 || ph <= 0 || bw <= 0 || bh <= 0) return TIntRect{box.left, box.top, box.left, box.top};
  const double a = static_cast<double>(pw) / bw;
  const double b = static_cast<double>(ph) / bh;
  TIntRect r = box;
  // The axis with the larger ratio fills the box. For 1920x1080 in a 640x480 box, a is 3 and b is
  // 2.25, so the picture height is 360 and c is 60, giving (0, 60, 640, 420).
  if (a >= b) {
    const auto c = static_cast<int>(qv::RoundHalfEven((bh - ph / a) / 2));
    r.top += c;
    r.bottom -= c;
  } else {
    const auto c = static_cast<int>(qv::RoundHalfEven((bw - pw / b) / 2));
    r.left += c;
    r.right -= c;
  }
  return r;
}

TIntRect FittedUsableArea(int pw, int ph, const TIntRect& box) {
  const TIntRect r = FitRect(pw, ph, box);
  if (r.Empty()) return TIntRect{r.left, r.top, r.left, r.top};
  TIntRect usable{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (usable.Empty()) return TIntRect{usable.left, usable.top, usable.left, usable.top};
  return usable;
}

namespace qv {

int64_t RoundHalfEven(double x) {
  // std::nearbyint rounds half to even under the default floating-point rounding mode.
  return static_cast<int64_t>(std::nearbyint(x));
}

int EvenRounded(double x) {
  // Integer division truncates toward zero: 45.2 rounds to 45, 45 / 2 is 22, giving 44; -3 gives
  // -2.
  return static_cast<int>(2 * (RoundHalfEven(x) / 2));
}

double TCropScale::Horizontal() const {
  return Valid() ? static_cast<double>(static_cast<long double>(sourceWidth) / pictureWidth) : 1.0;
}

double TCropScale::Vertical() const {
  return Valid() ? static_cast<double>(static_cast<long double>(sourceHeight) / pictureHeight) : 1.0;
}

namespace {

int Scaled(int margin, int source, int picture) {
  // Equal sizes still pass through EvenRounded, so an odd margin of 7 becomes 6.
  if (source == picture) return EvenRounded(margin);
  return EvenRounded(static_cast<double>(static_cast<long double>(margin) * source / picture));
}

}  // namespace

TCropMargins SourceCrop(const TCropMargins& view, const TCropScale& s) {
  if (!s.Valid()) return {};
  return TCropMargins{Scaled(view.top, s.sourceHeight, s.pictureHeight),
                      Scaled(view.left, s.sourceWidth, s.pictureWidth),
                      Scaled(view.bottom, s.sourceHeight, s.pictureHeight),
                      Scaled(view.right, s.sourceWidth, s.pictureWidth)};
}

int ViewMarginWithin(int sourceMargin, double scale) {
  if (sourceMargin <= 0 || !(scale > 0)) return 0;
  // The first guess lies above the answer, and the loop walks down. For sourceMargin 100 and scale
  // 3: 35 gives 104 and 34 gives 102, both too large; 33 gives 98, which fits.
  int v = static_cast<int>(std::floor((sourceMargin + 2) / scale)) + 1;
  while (v > 0 && EvenRounded(v * scale) > sourceMargin) --v;
  return v;
}

bool SpinValueAccepted(int trackerExtent, int newValue, int lastAccepted) {
  // Only a margin that does not shrink is refused, and only at minimum extent. With extent 10 and
  // last 40, a new value of 40 or 41 is refused and 39 is accepted.
  return !(trackerExtent <= kTrackerMinimum && newValue >= lastAccepted);
}

TBounds TrackerBoundsFor(const TPictureArea& a, const TCropMargins& v) {
  return TBounds{a.left + v.left, a.top + v.top, std::max(kTrackerMinimum, a.width - v.right - v.left),
                 std::max(kTrackerMinimum, a.height - v.bottom - v.top)};
}

TCropMargins ViewMarginsOf(const TPictureArea& a, const TBounds& b) {
  return TCropMargins{std::max(0, b.top - a.top), std::max(0, b.left - a.left),
                      std::max(0, a.height + a.top - b.height - b.top),
                      std::max(0, a.width + a.left - b.width - b.left)};
}

TBounds KeepTrackerInside(const TPictureArea& a, const TBounds& bounds, const TDragStart& drag) {
  // The frame lambdas read b by reference, so each test sees earlier corrections. wt and ht keep
  // the size from before any correction, so a whole move keeps its size. For an area 640 wide and
  // a 200-wide move to left 500, the frame's right edge 698 crosses, and left becomes 440.
  TBounds b = bounds;
  const int wt = bounds.width, ht = bounds.height;
  auto sized = [](int v) { return std::max(kTrackerMinimum, v); };
  // The frame the tracker draws, tested afresh before each step.
  auto frameLeft = [&] { return b.left + kTrackerInset; };
  auto frameTop = [&] { return b.top + kTrackerInset; };
  auto frameRight = [&] { return b.Right() - kTrackerInset; };
  auto frameBottom = [&] { return b.Bottom() - kTrackerInset; };

  if (frameLeft() < a.left) {
    b.left = a.left;
    // An edge drag keeps the right edge where it was at the press.
    b.width = sized(drag.movingWhole ? wt : drag.right - b.left);
  }
  if (frameTop() < a.top) {
    b.top = a.top;
    b.height = sized(drag.movingWhole ? ht : drag.bottom - b.top);
  }
  if (frameRight() - a.left > a.width && frameBottom() - a.top > a.height) {
    if (drag.movingWhole) {
      b = TBounds{a.width + a.left - wt, a.height + a.top - ht, wt, ht};
    } else {
      b.top = drag.top;
      b.left = drag.left;
      b.width = sized(a.width + a.left - b.left);
      b.height = sized(a.height + a.top - b.top);
    }
  }
  if (frameRight() - a.left > a.width) {
    if (drag.movingWhole) {
      b.left = a.width + a.left - wt;
      b.width = wt;
    } else {
      b.left = drag.left;
      b.width = sized(a.width + a.left - b.left);
    }
  }
  if (frameBottom() - a.top >= a.height) {
    if (drag.movingWhole) {
      b.top = a.height + a.top - ht;
      b.height = ht;
    } else {
      b.top = drag.top;
      b.height = sized(a.height + a.top - b.top);
    }
  }
  return b;
}

TIntRect CroppedRegion(int frameWidth, int frameHeight, const TCropMargins& c) {
  const int w = std::max(0, frameWidth), h = std::max(0, frameHeight);
  const int left = std::clamp(c.left, 0, w), right = std::clamp(c.right, 0, w);
  const int top = std::clamp(c.top, 0, h), bottom = std::clamp(c.bottom, 0, h);
  const TIntRect r{left, top, w - right, h - bottom};
  // A crop that leaves nothing gives the all-zero rectangle, as for frame width 100 with left and
  // right 60 each.
  return r.Empty() ? TIntRect{} : r;
}

bool AdjustmentsNeutral(int brightness, int contrast, int saturation, int exposure) {
  // The values are compared with the reset values, so the initial track-bar positions of 256 count
  // as an adjustment.
  return brightness == kResetBrightness && contrast == kResetContrast && saturation == kResetSaturation &&
         exposure == kResetExposure;
}

int ZoomChoiceOf(const std::string& zoomMode) {
  if (zoomMode == "lbox") return 1;
  if (zoomMode == "orig") return 2;
  if (zoomMode == "cent") return 3;
  return 0;
}

std::string ZoomModeForChoice(int choice, const std::string& oldMode) {
  if (choice == 0) return "full";
  if (choice == 1) return "lbox";
  // Choices 2 and 3 keep the old mode, so "orig" or "cent" survive OK.
  return oldMode;
}

}  // namespace qv
