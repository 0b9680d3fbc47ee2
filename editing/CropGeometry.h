// The arithmetic of the crop dialog, without a window: fitting a picture
// into a preview box, turning preview margins into even source margins, the
// minimum-size rule of the margin spin edits, keeping the rubber-band
// rectangle inside the picture, and the part of a frame a crop leaves.
#pragma once

#include <cstdint>
#include <string>

// A rectangle by its edges; right and bottom are exclusive.
struct TIntRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const TIntRect&) const = default;
};

// The rectangle a picture of pw x ph takes inside `box` keeping its aspect:
// the full width with equal bars above and below, or the full height with
// bars left and right (bar size rounded half to even). A picture or box
// without area gives an empty rectangle.
TIntRect FitRect(int pw, int ph, const TIntRect& box);

// What DrawFitted reports after drawing a picture into `box`: the fitted
// rectangle less one pixel on every side; empty for a picture without area.
TIntRect FittedUsableArea(int pw, int ph, const TIntRect& box);

namespace qv {

// Round half to even.
int64_t RoundHalfEven(double x);
// 2 x (Round(x) div 2): the nearest even value, an odd rounding truncated
// toward zero (44.5 -> 44, 45.5 -> 46, 47.4 -> 46).
int EvenRounded(double x);

// Crop margins, in source or in preview pixels.
struct TCropMargins {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const TCropMargins&) const = default;
  bool Any() const { return top > 0 || left > 0 || bottom > 0 || right > 0; }
};

// The source size and the preview area the source is shown in; the scale of
// one preview pixel in source pixels on each axis.
struct TCropScale {
  int sourceWidth = 0, sourceHeight = 0;
  int pictureWidth = 0, pictureHeight = 0;
  bool Valid() const { return sourceWidth > 0 && sourceHeight > 0 && pictureWidth > 0 && pictureHeight > 0; }
  double Horizontal() const;  // sourceWidth / pictureWidth (1 when not Valid)
  double Vertical() const;
};

// Preview margins to source margins: EvenRounded(margin x scale) per side (the
// margin itself when the sizes are equal); all 0 without a valid scale.
TCropMargins SourceCrop(const TCropMargins& view, const TCropScale& scale);

// The largest preview margin whose source margin (as SourceCrop computes it)
// does not exceed `sourceMargin`: a detected border set through the preview
// never cuts into the picture.
int ViewMarginWithin(int sourceMargin, double scale);

// The rule of the margin spin edits: when the rectangle is already at its
// minimum extent (10 or less on that axis), a value that is not smaller than
// the last accepted one is refused.
inline constexpr int kTrackerMinimum = 10;
bool SpinValueAccepted(int trackerExtent, int newValue, int lastAccepted);

// The tracker's bounds (left, top, width, height in the preview panel).
struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  bool operator==(const TBounds&) const = default;
};

// The tracker is drawn 2 pixels outside the picture area it marks.
inline constexpr int kTrackerInset = 2;

// The usable picture area in the preview panel.
struct TPictureArea {
  int left = 0, top = 0, width = 0, height = 0;
};

// Tracker bounds for preview margins: (left + L, top + T, W - R - L, H - B - T),
// each size at least the tracker minimum.
TBounds TrackerBoundsFor(const TPictureArea& area, const TCropMargins& view);

// Preview margins from tracker bounds (negative values become 0).
TCropMargins ViewMarginsOf(const TPictureArea& area, const TBounds& bounds);

// What the dialog knows when the tracker was pressed.
struct TDragStart {
  int top = 0, left = 0, right = 0, bottom = 0;  // bounds at the press
  bool movingWhole = false;                      // the press was in the move zone
};

// Puts a tracker that a drag has moved or sized back inside the picture
// area: a whole-rectangle move keeps its size and is pinned to the edge it
// crossed, an edge or corner drag has only the crossing edge pinned. The
// frame tested is the bounds inset by kTrackerInset.
TBounds KeepTrackerInside(const TPictureArea& area, const TBounds& bounds, const TDragStart& drag);

// The part of a frame of frameWidth x frameHeight that a source crop leaves,
// with each margin limited to the frame: a crop computed for another frame
// size never reads outside the frame. Empty when nothing is left.
TIntRect CroppedRegion(int frameWidth, int frameHeight, const TCropMargins& crop);

// The job values the crop dialog reads and writes.
struct TCropValues {
  TCropMargins crop;      // source pixels, even
  TCropMargins viewCrop;  // preview pixels, as the spin edits showed them
  std::string zoomMode = "lbox";
  int brightness = 255;  // 0..512
  int contrast = 0;      // -100..100
  int saturation = 255;  // 0..512
  int exposure = 0;      // -255..512
  bool processText = false, processImage = false;
};

// The values of the effect page's Reset (255 is the stored neutral of
// brightness and saturation, not the identity 256).
inline constexpr int kResetBrightness = 255;
inline constexpr int kResetContrast = 0;
inline constexpr int kResetSaturation = 255;
inline constexpr int kResetExposure = 0;
// The track bars' positions before a file opens.
inline constexpr int kInitialBrightness = 256;
inline constexpr int kInitialSaturation = 256;

struct TAdjustRange {
  int minimum, maximum;
};
inline constexpr TAdjustRange kBrightnessRange{0, 512};
inline constexpr TAdjustRange kContrastRange{-100, 100};
inline constexpr TAdjustRange kSaturationRange{0, 512};
inline constexpr TAdjustRange kExposureRange{-255, 512};

// Whether the output preview must adjust colours at all.
bool AdjustmentsNeutral(int brightness, int contrast, int saturation, int exposure);

// The zoom choice shown for a job's zoom mode: "full" 0, "lbox" 1, "orig" 2,
// "cent" 3, anything else 0. The choice list holds only the first two.
int ZoomChoiceOf(const std::string& zoomMode);
// The zoom mode OK stores: "full" for choice 0, "lbox" for 1, else the old one.
std::string ZoomModeForChoice(int choice, const std::string& oldMode);

}  // namespace qv
